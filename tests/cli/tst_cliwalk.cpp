/*
 * Builds a long but well-formed script, writes it to a temporary folder and runs it both through
 * runCommandOnFile and through loadAndWalk, so that the command-line results can be held against
 * the walk itself. One test gives five commands the same tiny output limit and expects just the
 * printing one to stop. Another makes loading fail and checks the reason given and that the
 * caller's data stays as it was. The last feeds the same bytes from disk, from memory and into
 * UTF-8 text, and expects equal results.
 */
#include "ScriptBuilder.h"
#include "cli/Commands.h"
#include "parser/ScriptLoader.h"
#include "script/Utf8Text.h"
#include "script/DatObject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// The walk behind every command: only `walk` prints it, so only `walk` stops at the limit of
// printed text; the commands that dump, extract, list or rebuild work on the whole script.

namespace {

// The file closes when the function returns, so the caller can hand the path straight to a
// command.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives an empty array, just as an empty file does.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr int Records = 3000;

QByteArray scriptOfRecords()
{
    ScriptBuilder b;
    // Record 0 takes 15 bytes: 12 for the dialogue with voice V0 and 3 for the jump. A jump of
    // distance 0 lands on the command right after it, so the walk meets the same commands whether
    // or not it follows jumps.
    for (int i = 0; i < Records; ++i)
        b.dialogue("V" + QByteArray::number(i), ScriptBuilder::sjis(QStringLiteral("台詞")))
            .jump(0);
    b.end();
    return b.script();
}

} // namespace

// Qt Test runs each slot once per row of its _data partner. Every test makes its own temporary
// folder, so no test leans on the files of another.
class CliWalkTest : public QObject {
    Q_OBJECT

private slots:
    void printedTextLimitStopsOnlyTheWalk_data();
    void printedTextLimitStopsOnlyTheWalk();
    void loadGivesTheSystemsReason_data();
    void loadGivesTheSystemsReason();
    void bytesWalkAsTheFileDoes_data();
    void bytesWalkAsTheFileDoes();
};

void CliWalkTest::printedTextLimitStopsOnlyTheWalk_data()
{
    QTest::addColumn<int>("kind");
    // The kind travels as an int, which QFETCH can read without a metatype declared for the enum.
    QTest::addRow("walk") << int(CommandKind::Walk);
    QTest::addRow("dump") << int(CommandKind::Dump);
    QTest::addRow("extract") << int(CommandKind::Extract);
    QTest::addRow("apply") << int(CommandKind::Apply);
    QTest::addRow("records") << int(CommandKind::Records);
}

void CliWalkTest::printedTextLimitStopsOnlyTheWalk()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray script = scriptOfRecords();
    FileJob job;
    job.scriptPath = dir.filePath(QStringLiteral("script.dat"));
    QVERIFY(writeFile(job.scriptPath, script));

    CommandOptions options;
    options.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    options.codec = options.sourceCodec;
    // The walk's text of the whole script is some 300 times longer.
    options.walkOutputLimit = 1000;

    // The patch that apply reads: every record's own text, made without the limit.
    CommandOptions extract = options;
    extract.kind = CommandKind::Extract;
    extract.walkOutputLimit = DefaultWalkOutputLimit;
    FileJob extractJob = job;
    extractJob.outputPath = dir.filePath(QStringLiteral("texts.ztp"));
    // Runs in every row, with the default limit, since the extract row compares against this file
    // and the apply row reads it.
    QCOMPARE(runCommandOnFile(extract, extractJob, false).exitCode, ExitCode::Success);

    options.kind = CommandKind(kind);
    if (options.kind == CommandKind::Extract)
        job.outputPath = dir.filePath(QStringLiteral("out.ztp"));
    if (options.kind == CommandKind::Apply) {
        // The output has a name of its own, so the source script stays apart from the rebuilt one.
        job.companionPath = extractJob.outputPath;
        job.outputPath = dir.filePath(QStringLiteral("out.dat"));
    }
    const FileOutcome outcome = runCommandOnFile(options, job, false);
    const QString printed = QString::fromUtf8(outcome.standardOutput);

    switch (options.kind) {
    case CommandKind::Walk: {
        QCOMPARE(outcome.exitCode, ExitCode::BrokenWalk);
        QVERIFY(printed.contains(QStringLiteral("(!)Error: the output is too long!")));
        // Twice the limit of 1000, which leaves room for the error line that ends the text.
        QVERIFY(printed.size() < 2000);
        // Stopped at the command at which the parser window's walk stops, which counts the
        // same characters: its text, byte for byte.
        ScriptSession session;
        DatObject model;
        QString windowText;
        WalkOptions window;
        window.outputLimit = options.walkOutputLimit;
        QVERIFY(loadAndWalk(job.scriptPath, options.sourceCodec, window, session, model, windowText,
                            nullptr)
                    .loaded);
        QCOMPARE(outcome.standardOutput, windowText.toUtf8());
        break;
    }
    case CommandKind::Dump:
        QCOMPARE(outcome.exitCode, ExitCode::Success);
        // Two commands a record, the dialogue and the jump, and the one end command: 6001 for 3000
        // records.
        QCOMPARE(printed.count(QStringLiteral("command №")), 2 * Records + 1);
        break;
    case CommandKind::Extract:
        QCOMPARE(outcome.exitCode, ExitCode::Success);
        QCOMPARE(outcome.records, Records);
        // The same texts come out under the limit of 1000 as under the default one.
        QCOMPARE(readFile(job.outputPath), readFile(extractJob.outputPath));
        break;
    case CommandKind::Apply:
        // Every record keeps its own text: the rebuilt script is the script.
        QCOMPARE(outcome.exitCode, ExitCode::Success);
        QCOMPARE(readFile(job.outputPath), script);
        break;
    default:
        QCOMPARE(outcome.exitCode, ExitCode::Success);
        QCOMPARE(outcome.records, Records);
        // One line for each dialogue; the jumps and the end command add none.
        QCOMPARE(printed.count(QLatin1Char('\n')), Records);
        break;
    }
}

void CliWalkTest::loadGivesTheSystemsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::addRow("missing") << "missing.dat"
                             << "Can't open this file. (No such file or directory)";
    QTest::addRow("a folder") << "folder"
                              << "Can't open this file. (Is a directory)";
    // s.dat is a plain file here, so the system refuses to look for a name beneath it.
    QTest::addRow("below a file") << "s.dat/x.dat"
                                  << "Can't open this file. (Not a directory)";
}

void CliWalkTest::loadGivesTheSystemsReason()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("s.dat")), scriptOfRecords()));
    ScriptSession session;
    // Marks the session, as "before" marks the output below: a load that fails must change
    // neither.
    session.data = "kept";
    DatObject model;
    QString output = QStringLiteral("before");
    QString given;
    const OpenResult opened = loadAndWalk(dir.filePath(name), QTextCodec::codecForName("Shift-JIS"),
                                          WalkOptions(), session, model, output, &given);
    QVERIFY(!opened.loaded);
    QCOMPARE(given, error);
    QCOMPARE(session.data, QByteArray("kept"));
    QCOMPARE(output, QStringLiteral("before"));
}

void CliWalkTest::bytesWalkAsTheFileDoes_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("quiet");
    QTest::addRow("records") << scriptOfRecords() << false;
    QTest::addRow("records, quiet") << scriptOfRecords() << true;
    // The length is passed because the bytes hold a zero, at which a plain literal would end. Five
    // bytes are fewer than the 8 of a header, yet the test expects the file to load.
    QTest::addRow("shorter than the header") << QByteArray("OBJ\0\x05", 5) << false;
    // The size field says 12 while the array has 10 bytes, 8 of header and 2 of commands.
    QTest::addRow("broken") << QByteArray("OBJ\0\x0c\0\0\0\xff\x01", 10) << false;
}

void CliWalkTest::bytesWalkAsTheFileDoes()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, quiet);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.dat"));
    QVERIFY(writeFile(path, script));
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    WalkOptions options;
    options.quiet = quiet;

    ScriptSession fromFile, fromBytes;
    DatObject fileModel, bytesModel;
    QString fileText, bytesText;
    QString error;
    const OpenResult file =
        loadAndWalk(path, codec, options, fromFile, fileModel, fileText, &error);
    QVERIFY2(file.loaded, qPrintable(error));
    const OpenResult bytes =
        loadAndWalk(path, script, codec, options, fromBytes, bytesModel, bytesText);
    QVERIFY(bytes.loaded);
    QCOMPARE(bytesText, fileText);
    // Checks both ways: a quiet walk prints nothing, and a walk that isn't quiet must print
    // something, even for the five-byte script.
    QCOMPARE(quiet, fileText.isEmpty());
    QCOMPARE(bytes.headerCut, file.headerCut);
    QCOMPARE(int(bytes.walk.status), int(file.walk.status));
    QCOMPARE(fromBytes.data, fromFile.data);
    QCOMPARE(fromBytes.cursor, fromFile.cursor);
    // Compares how many commands were stored, not what they hold.
    QCOMPARE(bytesModel.commands.size(), fileModel.commands.size());
    // The UTF-8 walk of the same bytes: the same text.
    ScriptSession utf8Session;
    DatObject utf8Model;
    Utf8Text utf8;
    loadAndWalk(path, script, codec, options, utf8Session, utf8Model, utf8);
    QCOMPARE(QByteArray(utf8.constData(), int(utf8.byteCount())), fileText.toUtf8());
}

// Needs no display, as it starts a QCoreApplication. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(CliWalkTest)
#include "tst_cliwalk.moc"
