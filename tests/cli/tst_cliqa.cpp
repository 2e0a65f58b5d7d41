/*
 * Writes small scripts and patches into temporary folders, runs the program's qa command on them
 * as a separate process and compares findings, exit codes and messages with the expected ones.
 * scriptOf() and writeFile() prepare the input, runCli() captures the result, and findings()
 * shortens the tab-separated rows to strings the tests can list. What help, README and the
 * untranslated row must say is taken from QualityChecks::checks(), so those expectations follow
 * that table when it changes.
 */
#include "ScriptBuilder.h"
#include "TextPatchBytes.h"
#include "script/QualityChecks.h"
#include "script/ReviewMarks.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZELVAR_CLI_PATH), arguments);
    Run run;
    // A program that cannot start or runs longer than 60 seconds leaves the exit code at -1, which
    // differs from the 0, 1 and 2 the tests expect.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A script of the given lines, one dialogue record each.
QByteArray scriptOf(const QStringList &lines)
{
    ScriptBuilder b;
    // The counter rises before it is used, so the labels run V0001, V0002 and so on, padded to
    // four digits.
    int n = 0;
    for (const QString &line : lines)
        b.dialogue("V" + QByteArray::number(++n).rightJustified(4, '0'), ScriptBuilder::sjis(line));
    b.end();
    return b.script();
}

// The rows of qa's standard output as "script record check".
QStringList findings(const QString &out)
{
    QStringList rows;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Rows of any other width are dropped. The path is cut to its file name because the
        // temporary folder changes from run to run: a path ending in sub/b.dat with record 1 and
        // check inconsistent becomes "b.dat 1 inconsistent".
        if (cells.size() == 6)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(QFileInfo(cells[0]).fileName(), cells[2], cells[4]);
    }
    return rows;
}

// Finds the check by name and gives its index in checks(), so the test does not depend on the
// table's order.
int untranslatedCheck()
{
    for (int i = 0; i < QualityChecks::checks().size(); ++i) {
        if (QualityChecks::checks().at(i).name == QLatin1String("untranslated"))
            return i;
    }
    return -1;
}

} // namespace

class TestCliQa : public QObject {
    Q_OBJECT

private slots:
    void folderOfScripts_data();
    void folderOfScripts();
    void jsonAndSilencedChecks();
    void helpAndReadmeNameEveryCheck();
    void unreadablePatchFails();
};

void TestCliQa::folderOfScripts_data()
{
    QTest::addColumn<QString>("translationOfFirst");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");
    // The guillemets cannot be encoded, an error that makes the exit code 1. In both rows はい is
    // left as it is, hence untranslated, and 待って！ is translated differently in a.dat and b.dat,
    // hence inconsistent in each.
    QTest::newRow("an error: unencodable")
        << QStringLiteral("«Стой»!") << 1
        << QStringList({"a.dat 1 unencodable", "a.dat 2 untranslated", "a.dat 1 inconsistent",
                        "b.dat 1 inconsistent"});
    // Here the exclamation mark of 待って！ became a full stop, which is only a punctuation warning,
    // so the exit code stays 0.
    QTest::newRow("warnings only") << QStringLiteral("Стой.") << 0
                                   << QStringList({"a.dat 1 punctuation", "a.dat 2 untranslated",
                                                   "a.dat 1 inconsistent", "b.dat 1 inconsistent"});
}

void TestCliQa::folderOfScripts()
{
    QFETCH(QString, translationOfFirst);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString game = dir.filePath(QStringLiteral("game"));
    writeFile(game + QStringLiteral("/a.dat"),
              scriptOf({QStringLiteral("待って！"), QStringLiteral("はい")}));
    writeFile(game + QStringLiteral("/a.ztp"),
              TextPatchBytes::patchOf({translationOfFirst, QStringLiteral("はい\n")}));
    writeFile(game + QStringLiteral("/sub/b.dat"), scriptOf({QStringLiteral("待って！")}));
    writeFile(game + QStringLiteral("/sub/b.ztp"),
              TextPatchBytes::patchOf({QStringLiteral("Подожди!\n")}));
    const Run run = runCli({QStringLiteral("qa"), game});
    QCOMPARE(run.exitCode, exitCode);
    QStringList got = findings(run.out);
    // Both lists are sorted, so the test fixes which findings appear but not their order.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    QVERIFY2(run.err.contains(QStringLiteral("2 scripts, 3 records checked")), qPrintable(run.err));
    // Every row says what it found, in the words of the Checks window: the untranslated record
    // its check's sentence.
    const QString untranslated = QualityChecks::checks().at(untranslatedCheck()).sentence;
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // findings() passes over rows of another width, so it is this check that fails on them.
        QCOMPARE(cells.size(), 6);
        QVERIFY2(!cells[5].isEmpty(), qPrintable(line));
        if (cells[4] == QLatin1String("untranslated"))
            QCOMPARE(cells[5], untranslated);
    }
}

void TestCliQa::jsonAndSilencedChecks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("s.dat"));
    writeFile(script, scriptOf({QStringLiteral("アランが来た！"), QStringLiteral("第３話")}));
    const QString patch = dir.filePath(QStringLiteral("s.ztp"));
    // The first translation lacks Алан, the glossary's word for アラン, and ends in a full stop where
    // the source has ！. The second says 4 where the source has a full-width ３. That makes three
    // warnings and no error, hence exit code 0.
    const QByteArray patchBytes =
        TextPatchBytes::patchOf({QStringLiteral("Он пришёл."), QStringLiteral("Глава 4")});
    writeFile(patch, patchBytes);
    const QString glossary = dir.filePath(QStringLiteral("terms.csv"));
    writeFile(glossary, "term,translation,note\r\nアラン,Алан,hero\r\n");
    Run run = runCli({QStringLiteral("qa"), script, QStringLiteral("--json"),
                      QStringLiteral("--glossary"), glossary});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QStringList checks;
    for (const QJsonValue &issue : root.value(QStringLiteral("issues")).toArray())
        checks << QStringLiteral("%1 %2")
                      .arg(issue[QStringLiteral("record")].toInt())
                      .arg(issue[QStringLiteral("check")].toString());
    // Unlike in folderOfScripts(), the list is not sorted, so the order of the issues is tested
    // too.
    QCOMPARE(checks, QStringList({"1 glossary", "1 punctuation", "2 digits"}));
    QCOMPARE(root.value(QStringLiteral("total"))[QStringLiteral("warnings")].toInt(), 3);
    QCOMPARE(root.value(QStringLiteral("issues"))[0][QStringLiteral("detail")].toString(),
             QStringLiteral("アラン → Алан"));

    // The review marks beside the patch silence a check for their record.
    ReviewMarks marks;
    // The index counts from 0 while the output counts from 1, so index 1 silences the record
    // printed as 2.
    marks.setCheckSilenced(1, QStringLiteral("digits"), true);
    QString error;
    QVERIFY2(writePatchWithReview(patch, patchBytes, marks, &error), qPrintable(error));
    run = runCli({QStringLiteral("qa"), script, QStringLiteral("--glossary"), glossary});
    QCOMPARE(findings(run.out), QStringList({"s.dat 1 glossary", "s.dat 1 punctuation"}));
}

void TestCliQa::helpAndReadmeNameEveryCheck()
{
    const Run help = runCli({QStringLiteral("qa"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const Run program = runCli({QStringLiteral("--help")});
    QFile readmeFile(QStringLiteral(ZELVAR_README_PATH));
    QVERIFY(readmeFile.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(readmeFile.readAll());
    for (const QualityChecks::Check &check : QualityChecks::checks()) {
        const QString entry = QStringLiteral("%1 (%2): ")
                                  .arg(check.name, QualityChecks::severityName(check.severity));
        // section() keeps words 0 to 3, so the help is matched on the first four words of the
        // sentence and may break the line after them. The README row must carry the whole
        // sentence.
        QVERIFY2(help.out.contains(entry + check.sentence.section(QLatin1Char(' '), 0, 3)),
                 qPrintable(check.name));
        QVERIFY2(program.out.contains(QStringLiteral("zelvar-cli qa")), "program help");
        QVERIFY2(readme.contains(QStringLiteral("| `%1` | %2 | %3 |")
                                     .arg(check.name, QualityChecks::severityName(check.severity),
                                          check.sentence)),
                 qPrintable(check.name));
    }
}

void TestCliQa::unreadablePatchFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("s.dat"));
    writeFile(script, scriptOf({QStringLiteral("はい")}));
    writeFile(dir.filePath(QStringLiteral("s.ztp")), "not a patch");
    const Run run = runCli({QStringLiteral("qa"), script});
    // A patch that cannot be read gives 2, as distinct from the 1 for errors found in a
    // translation, and the message must name the patch file.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("s.ztp")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCliQa)
#include "tst_cliqa.moc"
