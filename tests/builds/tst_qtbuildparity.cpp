/*
 * Crosses every fixture script with every command line and runs each pair through two programs in
 * one temporary folder. sameBytes_data makes the rows, sameBytes writes the input files and
 * compares two Outcomes, and runIn does a single run. initTestCase goes first and stops the test
 * when a missing program or sample would make the comparison say nothing. The program and sample
 * paths come from macros set by the build.
 */
#include "../cli/CliFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// The same commands, run by this build's zelvar-cli and by a reference build against the other
// major version of Qt, on the same fixtures in the same folder: standard output, standard error,
// the exit code and the file written must be equal byte for byte.

namespace {

// An exitCode of -1 marks a run that did not start, crashed or took too long; its other fields are
// then empty.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArray written;
};

Outcome runIn(const QString &program, const QStringList &arguments, const QString &dir,
              const QString &outputName)
{
    // Both programs write to the same path, so a leftover file from the first run would pass for
    // output of the second. With an empty outputName the path is the folder itself, which can be
    // neither removed nor read as a file, so written stays empty.
    QFile::remove(QDir(dir).filePath(outputName));
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    Outcome outcome;
    // Waits at most 60 seconds; a program that cannot be started ends up here too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    outcome.written = readFile(QDir(dir).filePath(outputName));
    return outcome;
}

// A text patch of the given texts: the magic, the 16-bit count, the UTF-8 texts each ended by a
// zero byte.
QByteArray forgePatch(const QStringList &texts)
{
    // The length 4 takes in the literal's closing zero, so the magic is Z, T, P and a zero byte. A
    // patch with the one text "a" is 5A 54 50 00 01 00 61 00.
    QByteArray patch("ZTP", 4);
    uchar count[2];
    qToLittleEndian<quint16>(quint16(texts.size()), count);
    patch.append(reinterpret_cast<const char *>(count), 2);
    for (const QString &text : texts)
        patch += text.toUtf8() + QByteArray(1, '\0');
    return patch;
}

// Puts a counter from 0 in place of %1, so that each text differs and a mix-up of records shows:
// "Только %1" with count 2 gives "Только 0" and "Только 1".
QStringList numbered(const char *utf8, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::fromUtf8(utf8).arg(i);
    return texts;
}

QVector<CliFixture> parityFixtures()
{
    QVector<CliFixture> fixtures = walkFixtures();
    fixtures.append({"demo", readFile(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat"))});
    return fixtures;
}

} // namespace

class QtBuildParityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytes_data();
    void sameBytes();
};

void QtBuildParityTest::initTestCase()
{
    const QFileInfo reference(QStringLiteral(ZELVAR_REFERENCE_CLI_PATH));
    QVERIFY2(reference.isExecutable(), qPrintable(reference.filePath() + " is no program"));
    // Canonical paths resolve links, so two names for one program are caught; comparing it with
    // itself would prove nothing.
    QVERIFY(reference.canonicalFilePath() !=
            QFileInfo(QStringLiteral(ZELVAR_CLI_PATH)).canonicalFilePath());
    // readFile gives empty bytes for a missing file, so without this check a lost sample would
    // quietly become one more empty script.
    QVERIFY(!readFile(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat")).isEmpty());
}

void QtBuildParityTest::sameBytes_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputName");

    // An empty outputName stands for a command that writes no file; an empty patch still becomes
    // an empty patch.ztp.
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray patch;
        const char *outputName;
    };
    // Relative names, found through the working directory that runIn sets, so both programs get
    // identical arguments and no temporary path enters them.
    const QString script = QStringLiteral("script.dat");
    const QString patch = QStringLiteral("patch.ztp");
    const QVector<Case> cases{
        {"walk", {"walk", script}, {}, ""},
        {"walk --goto", {"walk", "--goto", script}, {}, ""},
        {"walk --no-fill", {"walk", "--no-fill", script}, {}, ""},
        {"walk, CP1251 source", {"walk", "--source-codec", "CP1251", script}, {}, ""},
        {"dump", {"dump", script}, {}, ""},
        {"extract", {"extract", script, "-o", "out.ztp"}, {}, "out.ztp"},
        {"apply, Japanese",
         {"apply", script, patch, "-o", "out.dat"},
         forgePatch(numbered("訳文%1です。\n", 9)),
         "out.dat"},
        {"apply, Cyrillic in CP1251",
         {"apply", script, patch, "-o", "out.dat", "--codec", "CP1251"},
         forgePatch(numbered("Перевод номер %1, «ёж»\n", 9)),
         "out.dat"},
        {"apply, fewer texts than records",
         {"apply", script, patch, "-o", "out.dat"},
         forgePatch(numbered("Только %1", 2)),
         "out.dat"},
        {"apply, text CP1251 cannot hold",
         {"apply", script, patch, "-o", "out.dat", "--codec", "CP1251"},
         forgePatch(numbered("日本語 %1", 9)),
         "out.dat"},
        {"apply, no text patch",
         {"apply", script, patch, "-o", "out.dat"},
         "not a patch",
         "out.dat"},
    };
    // Nine fixtures by eleven cases make 99 rows, named like "empty file: dump". The values must
    // follow the order of the columns above.
    for (const CliFixture &fixture : parityFixtures()) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", fixture.name, c.name)
                << fixture.bytes << c.patch << c.arguments << QString::fromUtf8(c.outputName);
        }
    }
}

void QtBuildParityTest::sameBytes()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, patch);
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("script.dat"), script));
    QVERIFY(writeFile(dir.filePath("patch.ztp"), patch));

    // The reference runs first, but the order is free: runIn clears the output file each time, and
    // neither script.dat nor patch.ztp is an output name.
    const Outcome reference =
        runIn(QStringLiteral(ZELVAR_REFERENCE_CLI_PATH), arguments, dir.path(), outputName);
    const Outcome ours = runIn(QStringLiteral(ZELVAR_CLI_PATH), arguments, dir.path(), outputName);
    // Must come before the comparisons: two failed runs would both have -1 and empty output, and
    // so pass as equal.
    QVERIFY(reference.exitCode >= 0);
    QCOMPARE(ours.exitCode, reference.exitCode);
    QCOMPARE(ours.err, reference.err);
    QCOMPARE(ours.out, reference.out);
    QCOMPARE(ours.written, reference.written);
    // Each command gives something to compare: its text, its report or its file.
    QVERIFY(!reference.out.isEmpty() || !reference.err.isEmpty() || !reference.written.isEmpty());
}

// Makes a QCoreApplication without a GUI, which is enough for QProcess. The moc include after it
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(QtBuildParityTest)
#include "tst_qtbuildparity.moc"
