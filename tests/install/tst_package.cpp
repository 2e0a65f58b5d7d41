/*
 * Builds the Debian package from the configured build tree, unpacks it without installing it, and
 * checks its control fields, dependencies, programs and lintian result. The set-up slot runs once
 * before the tests and leaves the package path in deb and the unpacked tree in root, which the
 * tests only read. If it fails, Qt Test runs none of them, so no test works on an empty path.
 * Expected values come from build macros and so follow the configured version, Qt major and
 * options.
 */
#include "InstallSupport.h"

#include "ZelvarVersion.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// cpack -G DEB builds the Debian package; unpacked with dpkg -x into a scratch root, as a
// packager's check would, its programs run from there.

class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void dependenciesComeFromTheLibraries();
    void unpackedProgramsRun_data();
    void unpackedProgramsRun();
    void lintianFindsNoErrorOrWarning();

private:
    // Holds both the built package and the unpacked tree, and deletes them when the test object is
    // destroyed, so it has to be a member rather than a local of the set-up.
    QTemporaryDir scratch;
    QString deb;
    QString root;
    QString controlField(const QString &name) const;
};

void PackageTest::initTestCase()
{
    QVERIFY(scratch.isValid());
    const QString output = scratch.filePath(QStringLiteral("packages"));
    const ProgramRun cpack = runProgram(QStringLiteral(ZELVAR_CPACK),
                                        {QStringLiteral("-G"), QStringLiteral("DEB"),
                                         QStringLiteral("-B"), output, QStringLiteral("--config"),
                                         QStringLiteral(ZELVAR_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(cpack.finished && cpack.exitCode == 0, (cpack.out + cpack.err).constData());
    const QStringList debs = QDir(output).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one file is required before first() is taken: none would leave nothing to take, and
    // several would make the choice arbitrary.
    QCOMPARE(debs.size(), 1);
    deb = QDir(output).filePath(debs.first());

    root = scratch.filePath(QStringLiteral("root"));
    const ProgramRun unpack = runProgram(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    QVERIFY2(unpack.finished && unpack.exitCode == 0, unpack.err.constData());
}

// Runs dpkg-deb on the package for one field and trims the newline that ends its output. A failed
// run gives "<no field>", which no expected value equals, so a comparison shows it.
QString PackageTest::controlField(const QString &name) const
{
    const ProgramRun field =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, name});
    return field.finished && field.exitCode == 0 ? QString::fromUtf8(field.out).trimmed()
                                                 : QStringLiteral("<no field>");
}

void PackageTest::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::addRow("package") << "Package"
                             << "zelvar";
    QTest::addRow("version") << "Version" << ZELVAR_VERSION;
    QTest::addRow("section") << "Section"
                             << "devel";
    // The option is tested in ordinary code, not by the preprocessor, so the macro has to be
    // defined with a value even when spelling is off.
    if (ZELVAR_WITH_SPELLING)
        QTest::addRow("spelling recommends the Russian dictionary")
            << "Recommends"
            << "hunspell-ru, sonnet-plugins";
}

void PackageTest::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QCOMPARE(controlField(field), expected);
    QVERIFY(!controlField(QStringLiteral("Maintainer")).isEmpty());
}

void PackageTest::dependenciesComeFromTheLibraries()
{
    // dpkg-shlibdeps names the package of every shared library the programs link, with the
    // version their symbols need; nothing is written by hand.
    const QString depends = controlField(QStringLiteral("Depends"));
    // The opening of the version bound is part of the match: "libc6" with no minimum version would
    // fail.
    QVERIFY2(depends.contains(QStringLiteral("libc6 (>= ")), qPrintable(depends));
    QVERIFY2(depends.contains(QStringLiteral("libstdc++6 (>= ")), qPrintable(depends));
    const QString qtCore =
        ZELVAR_QT_MAJOR == 6 ? QStringLiteral("libqt6core6") : QStringLiteral("libqt5core5a");
    QVERIFY2(depends.contains(qtCore + QStringLiteral(" (>= ")), qPrintable(depends));
    if (ZELVAR_WITH_GUI) {
        const QString qtWidgets = ZELVAR_QT_MAJOR == 6 ? QStringLiteral("libqt6widgets6")
                                                       : QStringLiteral("libqt5widgets5");
        QVERIFY2(depends.contains(qtWidgets), qPrintable(depends));
    }
}

// expectedStart is only a prefix. The walk row leaves it empty, which any output matches, so that
// row rests on the exit code and on some output being printed.
void PackageTest::unpackedProgramsRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expectedStart");
    // The newline ends the version: with 1.1 expected, a program printing 1.10 fails.
    QTest::addRow("zelvar-cli --version") << "zelvar-cli" << QStringList{"--version"}
                                          << QByteArray("zelvar-cli " ZELVAR_VERSION_TEXT "\n");
    QTest::addRow("zelvar-cli walk of the demo")
        << "zelvar-cli" << QStringList{"walk", ZELVAR_SAMPLES_DIR "/demo.dat"} << QByteArray();
    if (ZELVAR_WITH_GUI) {
        QTest::addRow("zelvar-tool --version")
            << "zelvar-tool" << QStringList{"--version"}
            << QByteArray("zelvar-tool " ZELVAR_VERSION_TEXT "\n");
    }
}

void PackageTest::unpackedProgramsRun()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expectedStart);
    const QString installed = root + QStringLiteral("/usr/bin/") + program;
    QVERIFY(QFileInfo(installed).isExecutable());
    const ProgramRun run = runProgram(installed, arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.isEmpty());
    QVERIFY2(run.out.startsWith(expectedStart), run.out.constData());
}

void PackageTest::lintianFindsNoErrorOrWarning()
{
    // Debian's own check of a package: stripped programs, compressed man pages, a copyright file
    // and a changelog, a description in the control file's form.
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian (Debian: lintian) is not installed");
    // A display limit of 0 lifts the cap on repeated tags, and --no-cfg keeps a user's lintian
    // configuration from changing the result.
    const ProgramRun lintian = runProgram(QStringLiteral("lintian"),
                                          {QStringLiteral("--tag-display-limit"),
                                           QStringLiteral("0"), QStringLiteral("--no-cfg"), deb});
    QVERIFY(lintian.finished);
    QStringList findings;
    for (const QByteArray &line : lintian.out.split('\n')) {
        if (line.startsWith("E: ") || line.startsWith("W: "))
            findings << QString::fromUtf8(line);
    }
    // Checked ahead of the exit code so that a failure lists just the errors and warnings; the
    // exit code then catches a run that failed without printing either.
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    QVERIFY2(lintian.exitCode == 0, (lintian.out + lintian.err).constData());
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
