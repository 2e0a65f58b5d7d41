/*
 * Runs the built command line tool as a child process on small scripts assembled in memory, and
 * checks its exit code, both output streams and the files it writes. A typical test builds a
 * script, stores it under a shared temporary folder, runs one or more commands on it and compares
 * the results. Rebuilt scripts are read back in-process through the interpreter, so a round trip
 * is judged by the decoded texts as well as by bytes. Helpers stand in for a translator's editor,
 * a spreadsheet and a terminal. Tests keep to file names of their own, because the folder lives as
 * long as the test object.
 */
#include "CliFixtures.h"
#include "parser/ScriptInterpreter.h"
#include "script/DatObject.h"
#include "script/ReviewMarks.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A script walked the way the tool walks it, for checking what the tool wrote.
struct WalkedFile {
    QByteArray data;
    // Commands start at offset 8, after the header; the dump test shows the first command at
    // address 0x8.
    int cursor = 8;
    QVector<int> returnStack;
    DatObject model;
    WalkResult result;

    // The whole walk happens during construction, so a WalkedFile is ready to query at once. A
    // walk that stops early still leaves the commands gathered so far in the model; callers that
    // need a complete one compare result.status.
    explicit WalkedFile(const QByteArray &bytes) : data(bytes)
    {
        // The codec has to be in the model before the state is built, because the state takes its
        // codec from there.
        model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
        QString discarded;
        WalkState state{data, cursor, model.sourceCodec, returnStack, false, true, model};
        result = runInterpreter(state, discarded);
    }

    // Returns positions in the model's command list, not a count from 0 over the records. In the
    // fixture from recordsScript the third record is command 4, so the result has to be indexed
    // twice: records()[2] is 4, and 4 is what the model's methods take.
    QVector<int> records() const
    {
        QVector<int> indices;
        for (int i = 0; i < model.commands.size(); ++i) {
            if (model.isTextCommand(i))
                indices << i;
        }
        return indices;
    }

    // The texts in script order, so that entry n belongs to records()[n] and to the nth text of a
    // patch.
    QStringList sourceTexts() const
    {
        QStringList texts;
        for (int i : records())
            texts << model.sourceText(i);
        return texts;
    }
};

// The PO string literal of a text, as a translator's tool would write it on one line.
QString poLiteral(const QString &text)
{
    // Escaping goes character by character, so a backslash added for a quote or a line feed is not
    // escaped a second time, as could happen with a chain of replacements.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Fills the msgstr of the entry whose msgctxt is index, as a translator does in an editor.
bool translatePoEntry(QString &po, int index, const QString &translation, bool fuzzy = false)
{
    // The entry of a record is found by its reference, FILE:index.
    const QRegularExpression reference(QStringLiteral("^#: .*:%1$").arg(index),
                                       QRegularExpression::MultilineOption);
    // The colon before the number and the line end after it make the match exact: index 4 finds a
    // reference ending in :4, but neither :14 nor :40. Without the multiline option the anchors
    // would stand for the ends of the whole text.
    const int at = int(reference.match(po).capturedStart());
    if (at < 0)
        return false;
    // Searching from the reference onward skips the header entry, whose msgstr also begins with an
    // empty string. It takes the first msgstr that is still empty, so an entry should be filled
    // once only.
    const int msgstr = po.indexOf(QStringLiteral("\nmsgstr \"\"\n"), at);
    if (msgstr < 0)
        return false;
    po.replace(msgstr, 12,
               QStringLiteral("\nmsgstr ") + poLiteral(translation) + QLatin1Char('\n'));
    // Inserted last on purpose: the reference stands before the msgstr, so the replacement above
    // leaves its position valid, while inserting first would shift the msgstr position by the nine
    // characters of the flag line.
    if (fuzzy)
        po.insert(at, QStringLiteral("#, fuzzy\n"));
    return true;
}

// A CSV field quoted the way a spreadsheet writes it: always, quotes doubled.
QString csvQuoted(const QString &text)
{
    // For example a"b becomes "a""b". Commas and line feeds need no treatment of their own once
    // the field is quoted.
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Texts a translation keeps exactly through every exchange format.
QStringList hardTranslations()
{
    // The tests pair these by position with the nine records of recordsScript, so the count has to
    // stay equal to the number of records there. The fifth entry is empty on purpose and stands
    // for an untranslated record; the round trips expect the source text back at index 4. The
    // others cover quotes, backslashes at both ends, a tab, and line feeds at the start, in the
    // middle and at the end.
    return {
        QStringLiteral("Глава первая: утро в порту"),
        QStringLiteral("Доброе утро!"),
        QStringLiteral("Первая строка\nвторая \"строка\"\n"),
        QStringLiteral("\\путь\\к\\файлу\\"),
        QString(),
        QStringLiteral("табуляция\tи 『кавычки』"),
        QStringLiteral("日本語のまま"),
        QStringLiteral("\nс переводом строки в начале"),
        QStringLiteral("Конец"),
    };
}

// The rows of a Markdown table in README.md whose first cell matches firstCell: each row's cells
// with code marks removed and escaped bars restored.
QVector<QStringList> readmeTableRows(const QRegularExpression &firstCell)
{
    QFile file(QStringLiteral(ZELVAR_README_PATH));
    // A README that cannot be read gives no rows; the caller notices because it compares the
    // number of rows with a fixed count.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVector<QStringList> rows;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| ")) || !line.endsWith(QLatin1String(" |")))
            continue;
        // Cuts the leading bar and blank and the trailing blank and bar. Escaped bars are swapped
        // for a private use character before the line is split, so that they cannot be taken for
        // cell borders, and turned back into plain bars in each cell afterwards.
        line = line.mid(2, line.size() - 4).replace(QLatin1String("\\|"), QChar(0xE000));
        QStringList cells = line.split(QLatin1String(" | "));
        for (QString &cell : cells)
            cell = cell.remove(QLatin1Char('`')).replace(QChar(0xE000), '|').simplified();
        // The pattern is matched after the code marks are gone, so it is written against the bare
        // text of the cell.
        if (firstCell.match(cells.first()).hasMatch())
            rows << cells;
    }
    return rows;
}

// A run of the built tool with its standard error on a terminal of the given width; what the
// terminal received, line ends as the terminal turns them (CR LF).
struct TerminalRun {
    // Stays false when the machine offers no pseudo-terminal, which lets the caller skip the test
    // instead of failing it.
    bool terminalOpened = false;
    // Keeps -1 when the child did not exit normally, for instance when a signal ended it.
    int exitCode = -1;
    QByteArray terminal;
};

// Makes a pseudo-terminal, starts the tool with standard error on its slave side and collects what
// arrives at the master side until the child is gone. Standard input and output go to /dev/null,
// so the result holds standard error alone.
TerminalRun runCliOnTerminal(const QStringList &arguments, int columns)
{
    TerminalRun run;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return run;
    // ptsname returns a pointer to static storage, so the name is copied into a byte array
    // straight away.
    const QByteArray slaveName = ::ptsname(master);
    // A machine without /dev/pts mounted (a bare chroot) hands out names that do not exist.
    if (!QFileInfo::exists(QFile::decodeName(slaveName))) {
        ::close(master);
        return run;
    }
    run.terminalOpened = true;
    // The size is set before the fork, so the tool finds the requested width from its first query
    // on.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
    // argv points into these byte arrays, so they are all appended before the first pointer is
    // taken, and they have to live until the child has called execv.
    QVector<QByteArray> argumentBytes{QByteArray(ZELVAR_CLI_PATH)};
    for (const QString &argument : arguments)
        argumentBytes << QFile::encodeName(argument);
    QVector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv << argument.data();
    // execv finds the end of the arguments by this null pointer.
    argv << nullptr;

    // The argument list and the terminal's name are prepared before this point, so between fork
    // and execv the child does little more than open, dup2 and execv. If execv fails, _exit ends
    // the child with 127 without running the exit handlers it inherited from the test.
    const pid_t child = ::fork();
    if (child == 0) {
        const int slave = ::open(slaveName.constData(), O_RDWR);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The output is drained before waitpid is called. Waiting first could hang: a child that fills
    // the terminal's buffer blocks in its write until somebody reads.
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.terminal.append(buffer, int(got));
            continue;
        }
        // The child's end of the terminal closed: it has exited.
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    // Reaps the child and takes the exit code only from a normal exit.
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    ::close(master);
    return run;
}

// A process whose address space is limited, so that it cannot have many threads: each one's
// stack takes megabytes of it.
class LimitedProcess : public QProcess {
public:
    // Both Qt branches end in limitAddressSpace, which runs in the child between fork and exec.
    // The limit therefore binds the started program and leaves the test process as it was.
    explicit LimitedProcess(rlim_t addressSpace) : addressSpace(addressSpace)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt 6 takes the child's set-up as a function instead of a virtual one.
        setChildProcessModifier([this] { limitAddressSpace(); });
#endif
    }

protected:
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 calls this virtual in the child, just before the program is executed.
    void setupChildProcess() override
    {
        limitAddressSpace();
    }
#endif

private:
    void limitAddressSpace() const
    {
        // Soft and hard limit are equal, so an unprivileged child cannot raise its limit again.
        // Resource limits survive exec, which is what carries this one over to the tool.
        const rlimit limit{addressSpace, addressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    }

    // In bytes.
    const rlim_t addressSpace;
};

} // namespace

// Qt Test calls the private slots in the order of their declaration, after initTestCase, and a
// slot ending in _data supplies the rows for the test of the same name. The exit codes expected
// here are 0 for success, 1 for over-long records, 2 for usage errors and failed jobs, 3 for a
// walk that broke off, 4 for unresolved links and 5 for translations left out because their source
// differs.
class CliCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void walkExitCodes_data();
    void walkExitCodes();
    void walkPrintsTheLoadLinesAndOneLinePerCommand();
    void walkOptions();
    void sourceCodecDecodesTheScriptsTexts_data();
    void sourceCodecDecodesTheScriptsTexts();
    void dumpPrintsTheModel();
    void usageErrors_data();
    void usageErrors();

    void extractThenApplyRebuildsTheSourceCommands();
    void applyRefusals_data();
    void applyRefusals();
    void applyStillWritesAfterABrokenWalk();
    void applyCodecMeasuresAndWritesTheTranslation();

    void recordsListsEveryRecord();
    void checkFindsTheOverLongRecords_data();
    void checkFindsTheOverLongRecords();

    void poRoundTripKeepsEveryText();
    void poPassesMsgfmtCheck();
    void csvRoundTripKeepsEveryText();
    void importReportsAMismatchedSource();
    void importRefusesMalformedTranslations();

    void batchReportsTheBrokenScriptAndFinishesTheRest();
    void batchOutDirKeepsFoldersAndExtensions();
    void batchCompanionFolders();
    void batchOutputIsInInputOrderWhateverTheThreads();
    void batchRefusesOutputsThatCollide();
    void batchShowsProgressOnlyOnATerminal();
    void batchGetsByWithTheThreadsTheSystemGrants();

    void helpHoldsTheTablesOfCommandsAndExitCodes();

private:
    QString writeScript(const QString &name, const QByteArray &bytes);
    // Returns its result through texts because the Qt Test macros leave a function with a plain
    // return, which needs a void function. A failed check leaves only this helper, so callers have
    // to ask QTest::currentTestFailed() before they use texts.
    void importAndApply(const QString &script, const QString &translations, const QString &patch,
                        const char *summary, QStringList *texts);
    // Shared by all tests and removed with its contents when the object is destroyed. Tests that
    // hand a whole folder to the tool use a subfolder of their own; a script of another test in it
    // would change their file counts.
    QTemporaryDir dir;
};

void CliCommandsTest::initTestCase()
{
    // If either check fails, Qt Test does not run the tests, which would otherwise all fail for
    // the same reason.
    QVERIFY(dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(ZELVAR_CLI_PATH)).isExecutable());
}

// Takes a name relative to the temporary folder, which may contain subfolders, and returns the
// full path. That full path is what the tool prints back, so the tests build their expected
// messages from it.
QString CliCommandsTest::writeScript(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // qFatal is used because QVERIFY cannot return from a function with a result; a script that
    // cannot be written ends the whole run.
    if (!writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Imports the translations into the patch, applies it to the script and walks the result: the
// records' texts of the rebuilt script.
void CliCommandsTest::importAndApply(const QString &script, const QString &translations,
                                     const QString &patch, const char *summary, QStringList *texts)
{
    const CliRun imported =
        runCli({QStringLiteral("import"), script, translations, QStringLiteral("-o"), patch});
    QCOMPARE(imported.exitCode, 0);
    // The whole of standard error is compared, so an unexpected extra message fails the test as
    // well.
    QCOMPARE(imported.errText(),
             script + QStringLiteral(": ") + QString::fromUtf8(summary) + QLatin1Char('\n'));
    // The rebuilt script goes beside the patch: game.dat gives game-out.dat, and the source script
    // stays untouched.
    const QString out = QFileInfo(patch).dir().filePath(QFileInfo(script).baseName() + "-out.dat");
    const CliRun applied =
        runCli({QStringLiteral("apply"), script, patch, QStringLiteral("-o"), out});
    QCOMPARE(applied.exitCode, 0);
    const WalkedFile result(readFile(out));
    // Comparing texts would be no proof if the rebuilt file broke off after the last record, so
    // the walk has to complete and its links have to resolve first.
    QCOMPARE(result.result.status, WalkStatus::Completed);
    QVERIFY(result.model.unresolvedLinks.isEmpty());
    *texts = result.sourceTexts();
}

// Pairs a fixture, by its name in walkFixtures(), with the exit code and with whether the warning
// about unresolved links appears. The number at the end of a row's name is the same exit code, for
// the test log.
void CliCommandsTest::walkExitCodes_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("warns");

    QTest::newRow("complete: 0") << "complete" << 0 << false;
    QTest::newRow("unknown opcode: 3") << "unknown opcode" << 3 << false;
    QTest::newRow("dialogue cut short: 3") << "dialogue cut short" << 3 << false;
    QTest::newRow("jump into a command: 4 and the warning") << "jump into a command" << 4 << true;
    // Both conditions hold in this fixture. The broken walk decides the exit code, yet the link
    // warning is still printed.
    QTest::newRow("unresolved and broken: 3 wins") << "unresolved and broken" << 3 << true;
    QTest::newRow("shorter than the header: 3") << "shorter than the header" << 3 << false;
    QTest::newRow("empty file: 3") << "empty file" << 3 << false;
    QTest::newRow("call and return: 0") << "call and return" << 0 << false;
}

// Runs walk, dump, records and extract on the same script, since all four walk it first and have
// to agree on the exit code and on standard error.
void CliCommandsTest::walkExitCodes()
{
    QFETCH(QString, fixture);
    QFETCH(int, exitCode);
    QFETCH(bool, warns);
    QByteArray bytes;
    // The name in the row has to match a fixture exactly; otherwise the bytes stay empty and the
    // row tests an empty file.
    for (const CliFixture &f : walkFixtures()) {
        if (fixture == QLatin1String(f.name))
            bytes = f.bytes;
    }
    const QString path = writeScript(QStringLiteral("walk/%1.dat").arg(fixture), bytes);

    // Every command names the file on each line: the walk's error report, then the warning.
    const QString stop = QStringLiteral("^%1: ((\\(!\\)Error: .* cursor=0x[0-9a-f]+ \\(\\d+\\))|"
                                        "(Неизвестная комбинация cursor=0x[0-9a-f]+ \\(\\d+\\): "
                                        "[0-9A-F ]+))\n")
                             .arg(QRegularExpression::escape(path));
    const QString warning =
        path +
        QStringLiteral(": Warning! I can't resolve some links! Result file will be broken!\n");
    const QString patch = dir.filePath(QStringLiteral("walk/%1.ztp").arg(fixture));
    // The output option is given to extract alone; the other three print to standard output.
    const QList<QStringList> commands{
        {"walk", path}, {"dump", path}, {"records", path}, {"extract", path, "-o", patch}};
    for (const QStringList &command : commands) {
        const CliRun run = runCli(command);
        QCOMPARE(run.exitCode, exitCode);
        QString err = run.errText();
        // The error line has to come first. It is cut off after the match, so the comparison below
        // sees only what follows it: the link warning or nothing at all.
        if (exitCode == 3) {
            const QRegularExpressionMatch line = QRegularExpression(stop).match(err);
            QVERIFY2(line.hasMatch(), qPrintable(command.first() + ": " + err));
            err.remove(0, line.capturedLength());
        }
        QCOMPARE(err, warns ? warning : QString());
    }
    // A walk that ends in error ends its text with the maximum length line all the same.
    const CliRun run = runCli({QStringLiteral("walk"), path});
    QVERIFY(run.outText().contains(
        QRegularExpression(QStringLiteral("Максимальная длина сообщения: \\d+\n$"))));
}

// Checks the text of a walk against an independent walk of the same bytes: the load lines at the
// top, one address prefix for each command and the maximum length at the end.
void CliCommandsTest::walkPrintsTheLoadLinesAndOneLinePerCommand()
{
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("records.dat"), script);
    const CliRun run = runCli({QStringLiteral("walk"), path});
    QCOMPARE(run.exitCode, 0);
    const QString text = run.outText();
    // The expected head ends in 0008| because the first command follows the load lines directly.
    const QString head = QStringLiteral("Файл \"%1\"\n\nOBJ\nДлина файла %2 байт\n0008|")
                             .arg(path)
                             .arg(script.size());
    QVERIFY2(text.startsWith(head), qPrintable(text.left(200)));
    // The longest dialogue text of the fixture is the two-line one: 14 bytes in Shift-JIS.
    int longest = 0;
    const WalkedFile walked(script);
    for (int i : walked.records()) {
        // Commands whose first byte is 0x75 are scene titles, and these do not count toward the
        // maximum message length. The rest are measured in Shift-JIS bytes, not in characters.
        if (walked.model.commands[i].bytes.at(0) != 0x75)
            longest = qMax(longest, sjis(walked.model.sourceText(i).toUtf8()).size());
    }
    QVERIFY(text.endsWith(QStringLiteral("Максимальная длина сообщения: %1\n").arg(longest)));
    // One prefix per command at the start of a line.
    for (const DatCommand &command : walked.model.commands) {
        // Four hexadecimal digits padded with zeros: offset 10 gives 000a|, raised to 000A| for
        // the comparison. The line feed put in front makes sure that the prefix begins a line.
        const QString prefix = QStringLiteral("%1|").arg(command.offset, 4, 16, QLatin1Char('0'));
        QVERIFY2(text.contains(QLatin1Char('\n') + prefix.toUpper()), qPrintable(prefix));
    }
    QVERIFY(text.contains(QStringLiteral("Привет, мир")));
}

// Covers --goto, --no-fill and --source-codec, each against a run without the option or against a
// text that shows its effect.
void CliCommandsTest::walkOptions()
{
    ScriptBuilder b;
    // The jump passes over the dialogue, so that text shows whether the walk went straight through
    // the commands or followed the jump.
    b.jumpTo("over")
        .dialogue("V1", sjis("飛ばされる"))
        .label("over")
        .sceneTitle(sjis("着地"))
        .end();
    const QString path = writeScript(QStringLiteral("options.dat"), b.script());

    // A plain walk reads the commands one after another and prints the skipped dialogue too; with
    // --goto the walk continues at the jump's target and the dialogue does not appear.
    const CliRun plain = runCli({QStringLiteral("walk"), path});
    const CliRun withGoto = runCli({QStringLiteral("walk"), QStringLiteral("--goto"), path});
    QCOMPARE(plain.exitCode, 0);
    QVERIFY(plain.outText().contains(QStringLiteral("飛ばされる")));
    QVERIFY(!withGoto.outText().contains(QStringLiteral("飛ばされる")));
    QVERIFY(withGoto.outText().contains(QStringLiteral("着地")));

    // Without the model nothing stays unresolved: a script with a dangling jump exits 0.
    ScriptBuilder dangling;
    // The jump occupies offsets 8 to 0xA and its distance counts from its end, so the target is
    // 0xB + 2 = 0xD. That lies inside the scene title command, which begins at 0xB, and no command
    // starts there.
    dangling.jump(2).sceneTitle(sjis("x")).end();
    const QString danglingPath = writeScript(QStringLiteral("dangling.dat"), dangling.script());
    QCOMPARE(runCli({QStringLiteral("walk"), danglingPath}).exitCode, 4);
    const CliRun noFill =
        runCli({QStringLiteral("walk"), QStringLiteral("--no-fill"), danglingPath});
    QCOMPARE(noFill.exitCode, 0);
    QVERIFY(noFill.err.isEmpty());
    // Leaving out the model changes the exit code and the warning, but not a byte of the printed
    // text.
    QCOMPARE(noFill.out, runCli({QStringLiteral("walk"), danglingPath}).out);

    // The source codec decodes the texts and the load lines alike.
    ScriptBuilder cyrillic;
    // The builder gets the title already encoded, so the script's bytes really are CP1251 and not
    // the tool's default.
    cyrillic.sceneTitle(QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Сцена")))
        .end();
    const QString cyrillicPath = writeScript(QStringLiteral("cp1251.dat"), cyrillic.script());
    const CliRun decoded = runCli({QStringLiteral("walk"), QStringLiteral("--source-codec"),
                                   QStringLiteral("CP1251"), cyrillicPath});
    QVERIFY(decoded.outText().contains(QStringLiteral("\"Сцена\"")));
}

// Each row is a command line whose codec option is added by the test. writesFile tells whether the
// texts have to be looked for in the output file or on standard output.
void CliCommandsTest::sourceCodecDecodesTheScriptsTexts_data()
{
    QTest::addColumn<QStringList>("arguments"); // SCRIPT and OUT stand for the paths
    QTest::addColumn<bool>("writesFile");
    QTest::newRow("walk") << QStringList{"walk", "SCRIPT"} << false;
    QTest::newRow("records") << QStringList{"records", "SCRIPT"} << false;
    QTest::newRow("records --json") << QStringList{"records", "--json", "SCRIPT"} << false;
    QTest::newRow("extract") << QStringList{"extract", "SCRIPT", "-o", "OUT"} << true;
    QTest::newRow("export po") << QStringList{"export", "SCRIPT", "-o", "OUT"} << true;
    QTest::newRow("export csv") << QStringList{"export", "SCRIPT", "--format", "csv", "-o", "OUT"}
                                << true;
}

// Runs each command twice on a CP1251 script, once with the right codec and once with Shift-JIS.
// The second run is the counter-check: the Cyrillic words must not appear, which shows that the
// option, and not some guess of the tool, decides the decoding.
void CliCommandsTest::sourceCodecDecodesTheScriptsTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, writesFile);
    QTextCodec *const cp1251 = QTextCodec::codecForName("CP1251");
    ScriptBuilder b;
    b.sceneTitle(cp1251->fromUnicode(QStringLiteral("Сцена")))
        .dialogue("V1", cp1251->fromUnicode(QStringLiteral("Ёлка, \"ёж\"")))
        .end();
    const QString script = writeScript(QStringLiteral("source-codec.dat"), b.script());
    const QString out = dir.filePath(QStringLiteral("source-codec.out"));
    // The replacement is case-sensitive, so command names such as extract are left alone.
    arguments.replaceInStrings(QStringLiteral("SCRIPT"), script);
    arguments.replaceInStrings(QStringLiteral("OUT"), out);
    for (const bool cyrillic : {true, false}) {
        // Both passes write to the same path, so the file of the first is removed lest the second
        // be judged by it.
        QFile::remove(out);
        const QStringList codec{QStringLiteral("--source-codec"),
                                cyrillic ? QStringLiteral("CP1251") : QStringLiteral("Shift-JIS")};
        // Puts the option directly behind the command name, for example extract --source-codec
        // CP1251 followed by the script, -o and the output.
        const CliRun run = runCli(QStringList{arguments.first()} + codec + arguments.mid(1));
        QCOMPARE(run.exitCode, 0);
        const QByteArray written = readFile(out);
        // Decoded whole: a text patch holds zero bytes.
        const QString text =
            writesFile ? QString::fromUtf8(written.constData(), written.size()) : run.outText();
        QCOMPARE(text.contains(QStringLiteral("Сцена")), cyrillic);
        QCOMPARE(text.contains(QStringLiteral("Ёлка")), cyrillic);
    }
}

// Compares the whole printed model, which fixes the order of its three parts: commands, resolved
// links, unresolved links.
void CliCommandsTest::dumpPrintsTheModel()
{
    ScriptBuilder b;
    // The jump is stored as 13 03 00, its distance in little-endian order. It ends at 0xB, so the
    // target is 0xB + 3 = 0xE, the end command at index 4. That is why the expected link reads
    // to_address=E, from=0, to=4.
    b.jump(3).byte(0x1A).byte(0x1B).byte(0x17).end();
    const QByteArray script = b.script();
    const QString path = writeScript(QStringLiteral("dump.dat"), script);
    const CliRun run = runCli({QStringLiteral("dump"), path});
    QCOMPARE(run.exitCode, 0);
    const QString expected = QStringLiteral("\n\n\n_______________printing dat____________\n"
                                            "command №0|address=0x8 \"130300\"\n"
                                            "command №1|address=0xB \"1A\"\n"
                                            "command №2|address=0xC \"1B\"\n"
                                            "command №3|address=0xD \"17\"\n"
                                            "command №4|address=0xE \"00\"\n"
                                            "\n_______________printing dat links____________\n"
                                            "count=1\n"
                                            "link(0),to_address=E, from=0, to=4\n"
                                            "\n_______________ not resolved links_______________\n"
                                            "count=0\n");
    QCOMPARE(run.outText(), expected);
}

// Each row breaks one rule of the command line. None of the tests creates x.dat, so the rows do
// not depend on the content of a script.
void CliCommandsTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"translate", "x.dat"};
    QTest::newRow("walk without a file") << QStringList{"walk"};
    QTest::newRow("unknown option") << QStringList{"walk", "--fast", "x.dat"};
    QTest::newRow("goto is walk's own") << QStringList{"dump", "--goto", "x.dat"};
    // Qt itself knows KOI8-R, as it knows UTF-8 in the next row. Both are refused all the same,
    // because the tool accepts only codecs from its own choice.
    QTest::newRow("unknown codec")
        << QStringList{"apply", "x.dat", "x.ztp", "-o", "y.dat", "--codec", "KOI8-R"};
    QTest::newRow("unknown source codec")
        << QStringList{"walk", "--source-codec", "UTF-8", "x.dat"};
    QTest::newRow("apply without a patch") << QStringList{"apply", "x.dat", "-o", "y.dat"};
    QTest::newRow("extract without an output") << QStringList{"extract", "x.dat"};
    QTest::newRow("-j 0") << QStringList{"walk", "-j", "0", "x.dat"};
    QTest::newRow("-j not a number") << QStringList{"walk", "-j", "many", "x.dat"};
    QTest::newRow("-o and --out-dir")
        << QStringList{"extract", "x.dat", "-o", "a", "--out-dir", "b"};
    QTest::newRow("-o for several scripts") << QStringList{"extract", "x.dat", "y.dat", "-o", "a"};
    QTest::newRow("unknown format")
        << QStringList{"export", "x.dat", "--format", "xliff", "-o", "a"};
}

// Exit code 2 is shared with jobs that fail, such as a patch that is refused. Standard output has
// to stay empty, so that a pipe reading it receives nothing, and the reason goes to standard
// error.
void CliCommandsTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliRun run = runCli(arguments, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

// Extracting the texts and applying them unchanged has to give back the same script byte for byte.
// On the way the test fixes the layout of a patch: four signature bytes, a count of two bytes,
// then UTF-8 texts that each end in a zero byte.
void CliCommandsTest::extractThenApplyRebuildsTheSourceCommands()
{
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("roundtrip.dat"), script);
    const QString patch = dir.filePath(QStringLiteral("roundtrip.ztp"));
    const QString out = dir.filePath(QStringLiteral("roundtrip-out.dat"));

    const CliRun extract = runCli({QStringLiteral("extract"), path, QStringLiteral("-o"), patch});
    QCOMPARE(extract.exitCode, 0);
    QVERIFY(extract.out.isEmpty());
    // The patch holds every source text exactly, no line feed added.
    const QByteArray patchBytes = readFile(patch);
    // The length is given explicitly because the signature includes a zero byte, at which a plain
    // C string would end.
    QVERIFY(patchBytes.startsWith(QByteArray("ZTP\0", 4)));
    const WalkedFile source(script);
    QByteArray expectedTexts;
    for (const QString &text : source.sourceTexts())
        expectedTexts += text.toUtf8() + '\0';
    // The texts begin at offset 6, after signature and count. Comparing all the remaining bytes
    // also proves that nothing follows the last text.
    QCOMPARE(patchBytes.mid(6), expectedTexts);
    // The low byte of the little-endian count is enough here, as the fixture has far fewer than
    // 256 records.
    QCOMPARE(int(uchar(patchBytes[4])), source.records().size());

    const CliRun apply = runCli({QStringLiteral("apply"), path, patch, QStringLiteral("-o"), out});
    QCOMPARE(apply.exitCode, 0);
    const QByteArray rebuilt = readFile(out);
    QCOMPARE(apply.out, "length=" + QByteArray::number(rebuilt.size()) + '\n');
    QCOMPARE(rebuilt, script);
}

// Each row gives the content of a patch, whether the file exists at all, and the message expected
// after its path. An empty message means that some text is required but its wording is left open.
void CliCommandsTest::applyRefusals_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<bool>("patchExists");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing patch")
        << QByteArray() << false << "Can't open this file. (No such file or directory)";
    // Well formed apart from the lower-case signature: the count is 1 and one text, a, follows
    // with its zero byte. The refusal therefore rests on the signature alone.
    QTest::newRow("not a patch") << QByteArray("ztp\0\1\0a\0", 8) << true
                                 << "This is not 'Zelvar Text Patch' file!";
    QTest::newRow("empty patch file")
        << QByteArray() << true << "This is not 'Zelvar Text Patch' file!";
    // The count promises three texts, but the data holds one whole text and the start of a second
    // without its zero byte.
    QTest::newRow("patch cut inside its texts") << QByteArray("ZTP\0\3\0a\0b", 9) << true << "";
}

// A refused patch has to leave no output behind, not even an empty file, and the message has to
// name the patch rather than the script.
void CliCommandsTest::applyRefusals()
{
    QFETCH(QByteArray, patch);
    QFETCH(bool, patchExists);
    QFETCH(QString, message);
    const QString path = writeScript(QStringLiteral("refusal.dat"), recordsScript());
    const QString patchPath =
        dir.filePath(QStringLiteral("refusal-%1.ztp").arg(QTest::currentDataTag()));
    if (patchExists)
        QVERIFY(writeFile(patchPath, patch));
    const QString out = dir.filePath(QStringLiteral("refusal-out.dat"));
    // The rows share one output path, so a file left by an earlier row would spoil the last check.
    QFile::remove(out);
    const CliRun run =
        runCli({QStringLiteral("apply"), path, patchPath, QStringLiteral("-o"), out});
    QCOMPARE(run.exitCode, 2);
    if (!message.isEmpty())
        QCOMPARE(run.errText(), patchPath + QStringLiteral(": ") + message + QLatin1Char('\n'));
    else
        QVERIFY(!run.err.isEmpty());
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(out));
}

// A script that walks only in part, or with dangling links, is still extracted and rebuilt. The
// exit code reports the trouble, but it does not mean that no file was written.
void CliCommandsTest::applyStillWritesAfterABrokenWalk()
{
    for (const char *name : {"unknown opcode", "jump into a command"}) {
        QByteArray bytes;
        for (const CliFixture &f : walkFixtures()) {
            if (qstrcmp(f.name, name) == 0)
                bytes = f.bytes;
        }
        const QString path = writeScript(QStringLiteral("still/%1.dat").arg(name), bytes);
        const QString patch = dir.filePath(QStringLiteral("still/%1.ztp").arg(name));
        const QString out = dir.filePath(QStringLiteral("still/%1-out.dat").arg(name));
        // 3 for the walk that breaks off, 4 for the jump that resolves to no command. Extract and
        // apply have to return the same code.
        const int code = qstrcmp(name, "unknown opcode") == 0 ? 3 : 4;
        QCOMPARE(runCli({QStringLiteral("extract"), path, QStringLiteral("-o"), patch}).exitCode,
                 code);
        QVERIFY(QFile::exists(patch));
        const CliRun apply =
            runCli({QStringLiteral("apply"), path, patch, QStringLiteral("-o"), out});
        QCOMPARE(apply.exitCode, code);
        QVERIFY(QFile::exists(out));
        QCOMPARE(apply.out, "length=" + QByteArray::number(readFile(out).size()) + '\n');
    }
    // An output that cannot be written is a failure, with the system's reason; a missing folder
    // is made when the job runs.
    const QString path = writeScript(QStringLiteral("still/good.dat"), recordsScript());
    // The path treats good.dat, a regular file, as a folder, so the folder cannot be made and the
    // system answers that it is not a directory.
    const QString below = dir.filePath(QStringLiteral("still/good.dat/x.ztp"));
    const CliRun run = runCli({QStringLiteral("extract"), path, QStringLiteral("-o"), below});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errText(),
             below + QStringLiteral(": Error opening file for writing. (Not a directory)\n"));
    const QString made = dir.filePath(QStringLiteral("still/made/for/it.ztp"));
    QCOMPARE(runCli({QStringLiteral("extract"), path, QStringLiteral("-o"), made}).exitCode, 0);
    QVERIFY(QFile::exists(made));
}

// The codec of the translation is separate from that of the source: the script holds Shift-JIS,
// while the new text has to be encoded and measured in CP1251.
void CliCommandsTest::applyCodecMeasuresAndWritesTheTranslation()
{
    ScriptBuilder b;
    b.dialogue("V1", sjis("こんにちは")).end();
    const QString path = writeScript(QStringLiteral("codec.dat"), b.script());
    const QString patch = dir.filePath(QStringLiteral("codec.ztp"));
    // A patch written by hand: signature, count 1, one UTF-8 text and its zero byte.
    QVERIFY(
        writeFile(patch, QByteArray("ZTP\0\1\0", 6) + QStringLiteral("Привет\n").toUtf8() + '\0'));
    const QString out = dir.filePath(QStringLiteral("codec-out.dat"));
    const CliRun run = runCli({QStringLiteral("apply"), path, patch, QStringLiteral("-o"), out,
                               QStringLiteral("--codec"), QStringLiteral("CP1251")});
    QCOMPARE(run.exitCode, 0);
    const QByteArray written = readFile(out);
    const QByteArray text =
        QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Привет\n"));
    // The length before the text counts encoded bytes. Six letters and a line feed make 7 in
    // CP1251, against 13 in Shift-JIS, where a Cyrillic letter takes two, so measuring with the
    // wrong codec would be caught here.
    QVERIFY(
        written.contains(QByteArray("\x03\x02\x00V1\x00", 6) + char(text.size()) + '\0' + text));
    QCOMPARE(run.out, "length=" + QByteArray::number(written.size()) + '\n');
}

// Holds the JSON form and the table form against a separate walk of the same script.
void CliCommandsTest::recordsListsEveryRecord()
{
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("records-list.dat"), script);
    const WalkedFile walked(script);

    const CliRun json = runCli({QStringLiteral("records"), QStringLiteral("--json"), path});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), walked.records().size());
    for (int n = 0; n < array.size(); ++n) {
        // The index printed by the tool is the position of the command, so n has to be translated
        // through records() first.
        const int i = walked.records()[n];
        const QJsonObject object = array[n].toObject();
        QCOMPARE(object.value("index").toInt(), i);
        QCOMPARE(object.value("source").toString(), walked.model.sourceText(i));
        QCOMPARE(object.value("voice").toString(), walked.model.audioFileName(i));
        QCOMPARE(object.value("bytes").toInt(), sjis(walked.model.sourceText(i).toUtf8()).size());
        QCOMPARE(object.value("file").toString(), path);
    }
    // These three entries cover the text commands 0x75, 0x03 and 0x69.
    QCOMPARE(array[0].toObject().value("kind").toString(), QStringLiteral("scene title 0x75"));
    QCOMPARE(array[1].toObject().value("kind").toString(), QStringLiteral("dialogue 0x03"));
    QCOMPARE(array[4].toObject().value("kind").toString(), QStringLiteral("dialogue 0x69"));

    // The table: one row per record, texts escaped so that each row stays one line.
    const CliRun table = runCli({QStringLiteral("records"), path});
    QCOMPARE(table.exitCode, 0);
    const QStringList rows = table.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), walked.records().size());
    // Six Japanese characters at two bytes each and the line feed make 13 bytes. The line feed is
    // shown as a backslash and n, but counted as the single byte that is stored.
    QCOMPARE(rows[2], QStringLiteral("4\tdialogue 0x03\tV0002\t一行目\\n二行目\t13"));
    // The tab inside the text is escaped, since the columns are separated by tabs. The length is 4
    // + 1 + 4 = 9 bytes.
    QCOMPARE(rows[5], QStringLiteral("8\tdialogue 0x03\tV0005\tタブ\\tの後\t9"));

    // The length in CP1251: a Cyrillic letter is one byte there, two in Shift-JIS.
    const CliRun cp1251 = runCli(
        {QStringLiteral("records"), QStringLiteral("--codec"), QStringLiteral("CP1251"), path});
    QVERIFY(cp1251.outText().contains(QStringLiteral("\tПривет, мир\t11\n")));
    QVERIFY(table.outText().contains(QStringLiteral("\tПривет, мир\t20\n")));
}

// The limit is 156 bytes in the target codec. Each expected line gives the command index, the
// length and the number of bytes above the limit, and any such line turns the exit code into 1.
void CliCommandsTest::checkFindsTheOverLongRecords_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("exitCode");

    // With a line feed this makes exactly 156 bytes, the longest text that still fits. One more
    // letter gives 157 and an excess of 1; four more give 160 and an excess of 4.
    const QString a155(155, QLatin1Char('a'));
    QTest::newRow("155 bytes and the line feed fit")
        << "Shift-JIS" << QStringList{a155, a155 + "\n", "short"} << QString() << 0;
    // Measured as written: the text as the patch holds it, no line feed added.
    QTest::newRow("156 bytes fit, with a line feed one too long")
        << "Shift-JIS" << QStringList{a155 + "a", a155 + "a\n", a155 + "aaaa\n"}
        << "1\t157\t1\n2\t160\t4\n"
        << 1;
    // 79 Cyrillic letters: 158 bytes in Shift-JIS, 79 in CP1251.
    const QString cyrillic(79, QChar(0x0416));
    QTest::newRow("Cyrillic in Shift-JIS") << "Shift-JIS" << QStringList{cyrillic} << "0\t158\t2\n"
                                           << 1;
    QTest::newRow("Cyrillic in CP1251") << "CP1251" << QStringList{cyrillic} << QString() << 0;
    // The patch holds one text for three records, and the other two are measured by their own
    // short source texts.
    QTest::newRow("records the patch does not reach keep their source")
        << "Shift-JIS" << QStringList{"x"} << QString() << 0;
}

// The script has three records at commands 0, 1 and 2, so in this test the nth text of the patch
// and the index in the output are the same number.
void CliCommandsTest::checkFindsTheOverLongRecords()
{
    QFETCH(QString, codec);
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QFETCH(int, exitCode);
    ScriptBuilder b;
    b.dialogue("V1", "a").sceneTitle("b").dialogue("V3", "c").end();
    const QString path = writeScript(QStringLiteral("check.dat"), b.script());
    // Builds the patch with a one-byte count and a zero high byte, which is enough for the few
    // texts in these rows.
    QByteArray patch("ZTP\0", 4);
    patch += char(texts.size()) + QByteArray(1, '\0');
    for (const QString &text : texts)
        patch += text.toUtf8() + '\0';
    const QString patchPath = dir.filePath(QStringLiteral("check.ztp"));
    QVERIFY(writeFile(patchPath, patch));
    // The patches of fewer texts are loaded as far as they go.
    const CliRun run = runCli({QStringLiteral("check"), path, patchPath, QStringLiteral("--codec"),
                               codec, QStringLiteral("--force")});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.outText(), expected);
}

// Follows the texts through export, an edit of the PO file, import and apply, and then through a
// second export that includes the patch.
void CliCommandsTest::poRoundTripKeepsEveryText()
{
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("po/game.dat"), script);
    const QString po = dir.filePath(QStringLiteral("po/game.po"));
    const CliRun exported = runCli({QStringLiteral("export"), path, QStringLiteral("-o"), po});
    QCOMPARE(exported.exitCode, 0);
    QString text = QString::fromUtf8(readFile(po));
    QVERIFY(text.contains(QStringLiteral("charset=UTF-8")));
    // The limit and the length of the source are comments for the translator. The reference ends
    // in the command index, here 4, and translatePoEntry relies on that ending.
    QVERIFY2(text.contains(QStringLiteral("#. voice: V0002\n#. limit: 156 bytes in Shift-JIS; "
                                          "source: 13 bytes\n#: %1:4\nmsgid \"\"\n")
                               .arg(path)),
             qPrintable(text));
    // A text with line feeds starts with an empty string and goes on with one literal for each
    // line. The edit below writes its translation in a single literal, so the import has to take
    // both forms.
    QVERIFY(text.contains(QStringLiteral("msgid \"\"\n\"一行目\\n\"\n\"二行目\"\nmsgstr \"\"\n")));

    const WalkedFile source(script);
    const QVector<int> records = source.records();
    const QStringList translations = hardTranslations();
    QCOMPARE(translations.size(), records.size());
    // The last record is marked fuzzy: its translation is taken, and the record needs review.
    for (int n = 0; n < records.size(); ++n) {
        // The empty translation leaves its entry as exported, which is how an untranslated record
        // looks.
        if (!translations[n].isEmpty())
            QVERIFY(translatePoEntry(text, records[n], translations[n], n == records.size() - 1));
    }
    QVERIFY(writeFile(po, text.toUtf8()));

    const QString patch = dir.filePath(QStringLiteral("po/game.ztp"));
    QStringList texts;
    // Nine records in all: the fuzzy one is counted apart from the seven translated ones, although
    // its text is applied like theirs.
    importAndApply(path, po, patch, "translated 7, untranslated 1, fuzzy 1, moved 0, left out 0",
                   &texts);
    if (QTest::currentTestFailed())
        return;
    QStringList expected = translations;
    expected[4] = source.sourceTexts()[4]; // the empty translation: untranslated
    QCOMPARE(texts, expected);
    ReviewMarks marks;
    QString error;
    // Marks count records from 0 in the order of the patch, not by command index, so the last of
    // nine is 8.
    const int last = int(records.size()) - 1;
    QVERIFY2(loadReviewMarks(patch, readFile(patch), last + 1, &marks, nullptr, &error),
             qPrintable(error));
    QCOMPARE(marks.records(), QList<int>{last});
    QVERIFY(marks.needsReview(last));

    // Exporting the script with its patch gives the translations back as msgstr.
    const CliRun again = runCli({QStringLiteral("export"), path, patch, QStringLiteral("-o"),
                                 dir.filePath(QStringLiteral("po/again.po"))});
    // In the PO file each backslash of the translation has to be doubled, the last one too;
    // undoubled it would swallow the closing quote.
    QCOMPARE(again.exitCode, 0);
    const QString againText =
        QString::fromUtf8(readFile(dir.filePath(QStringLiteral("po/again.po"))));
    QVERIFY(againText.contains(QStringLiteral("msgstr \"\\\\путь\\\\к\\\\файлу\\\\\"\n")));
}

// Lets gettext judge the exported files, once without and once with translations. Where msgfmt is
// not installed the test is skipped.
void CliCommandsTest::poPassesMsgfmtCheck()
{
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    if (msgfmt.isEmpty())
        QSKIP("msgfmt (gettext) is not installed");
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("msgfmt/game.dat"), script);
    const WalkedFile source(script);
    // A patch that translates every record, keeping the line feeds where the source has them.
    QByteArray patch("ZTP\0", 4);
    const QStringList sources = source.sourceTexts();
    patch += char(sources.size()) + QByteArray(1, '\0');
    const QStringList translations = hardTranslations();
    for (int n = 0; n < sources.size(); ++n) {
        QString text = translations[n];
        // msgfmt --check demands that msgid and msgstr agree on whether they begin and end with a
        // line feed. The translations are bent to match: the third loses its final line feed,
        // because its source has none at the end, and keeps the one in the middle.
        if (sources[n].endsWith(QLatin1Char('\n')) != text.endsWith(QLatin1Char('\n')))
            text = sources[n].endsWith(QLatin1Char('\n')) ? text + "\n" : text.chopped(1);
        if (sources[n].startsWith(QLatin1Char('\n')) != text.startsWith(QLatin1Char('\n')))
            text = sources[n].startsWith(QLatin1Char('\n')) ? "\n" + text : text.mid(1);
        patch += text.toUtf8() + '\0';
    }
    const QString patchPath = dir.filePath(QStringLiteral("msgfmt/game.ztp"));
    QVERIFY(writeFile(patchPath, patch));

    // The first pass exports the script alone as game0.po, the second adds the patch and writes
    // game1.po.
    for (const QStringList &extra : {QStringList(), QStringList{patchPath}}) {
        const QString po = dir.filePath(QStringLiteral("msgfmt/game%1.po").arg(extra.size()));
        const CliRun exported = runCli(QStringList{QStringLiteral("export"), path} + extra +
                                       QStringList{QStringLiteral("-o"), po});
        QCOMPARE(exported.exitCode, 0);
        QVERIFY2(exported.err.isEmpty(), exported.err.constData());
        QProcess check;
        check.start(msgfmt, {QStringLiteral("--check"), QStringLiteral("-o"),
                             dir.filePath(QStringLiteral("msgfmt/game.mo")), po});
        QVERIFY(check.waitForFinished(30000));
        // msgfmt can print a warning and still exit with 0, so its error output has to be empty as
        // well.
        const QByteArray complaints = check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0, complaints.constData());
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }
}

// The same round trip as for PO, but through a file rearranged the way a spreadsheet might save
// it.
void CliCommandsTest::csvRoundTripKeepsEveryText()
{
    const QByteArray script = recordsScript();
    const QString path = writeScript(QStringLiteral("csv/game.dat"), script);
    const QString csv = dir.filePath(QStringLiteral("csv/game.csv"));
    // No format is named here; the .csv extension of the output selects it.
    const CliRun exported = runCli({QStringLiteral("export"), path, QStringLiteral("-o"), csv});
    QCOMPARE(exported.exitCode, 0);
    const QString text = QString::fromUtf8(readFile(csv));
    QVERIFY(text.startsWith(
        QStringLiteral("index,kind,voice,source,translation,bytes,speaker,translation_bytes,"
                       "needs_review,note\r\n")));
    // A line feed inside a text stays a bare LF within the quotes, while rows end in CR LF. The
    // empty fields between the commas are translation, speaker, translation_bytes, needs_review
    // and note.
    QVERIFY(
        text.contains(QStringLiteral("\r\n4,dialogue 0x03,V0002,\"一行目\n二行目\",,13,,,,\r\n")));
    QVERIFY(text.contains(
        QStringLiteral("\r\n5,dialogue 0x03,,\"\"\"引用\"\" と 'quote'\",,17,,,,\r\n")));

    // A spreadsheet's copy: columns moved, every field quoted, LF between rows.
    const WalkedFile source(script);
    const QVector<int> records = source.records();
    const QStringList translations = hardTranslations();
    // The columns stand in a different order and several are gone, so the import has to find them
    // by the names in the header and not by position.
    QString edited = QStringLiteral("\"translation\",\"note\",\"source\",\"index\"\n");
    for (int n = 0; n < records.size(); ++n) {
        edited += csvQuoted(translations[n]) + QStringLiteral(",\"\",") +
                  csvQuoted(source.model.sourceText(records[n])) + QStringLiteral(",\"") +
                  QString::number(records[n]) + QStringLiteral("\"\n");
    }
    QVERIFY(writeFile(csv, edited.toUtf8()));
    QStringList texts;
    // Nothing is marked fuzzy in this file, so eight records count as translated; the empty field
    // is the ninth.
    importAndApply(path, csv, dir.filePath(QStringLiteral("csv/game.ztp")),
                   "translated 8, untranslated 1, fuzzy 0, moved 0, left out 0", &texts);
    if (QTest::currentTestFailed())
        return;
    QStringList expected = translations;
    // An empty translation keeps the source text of its record.
    expected[4] = source.sourceTexts()[4];
    QCOMPARE(texts, expected);
}

// The translations come from an older script in which the first text was different. The import has
// to notice this through the source stored in the PO file, leave out that translation alone and
// still write the patch.
void CliCommandsTest::importReportsAMismatchedSource()
{
    ScriptBuilder before;
    before.dialogue("V1", sjis("古い文")).dialogue("V2", sjis("同じ文")).end();
    ScriptBuilder after;
    after.dialogue("V1", sjis("新しい文")).dialogue("V2", sjis("同じ文")).end();
    const QString beforePath = writeScript(QStringLiteral("mismatch/before.dat"), before.script());
    const QString afterPath = writeScript(QStringLiteral("mismatch/after.dat"), after.script());
    const QString po = dir.filePath(QStringLiteral("mismatch/before.po"));
    QCOMPARE(runCli({QStringLiteral("export"), beforePath, QStringLiteral("-o"), po}).exitCode, 0);
    QString text = QString::fromUtf8(readFile(po));
    QVERIFY(translatePoEntry(text, 0, QStringLiteral("Старая фраза")));
    QVERIFY(translatePoEntry(text, 1, QStringLiteral("Та же фраза")));
    QVERIFY(writeFile(po, text.toUtf8()));

    const QString patch = dir.filePath(QStringLiteral("mismatch/after.ztp"));
    const CliRun run =
        runCli({QStringLiteral("import"), afterPath, po, QStringLiteral("-o"), patch});
    // 5 sets this case apart from a failure: the patch exists and is usable, but a translation was
    // left out.
    QCOMPARE(run.exitCode, 5);
    const QStringList lines = run.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The message points at the translator's file and its line, since the stale entry is found
    // there; the summary after it names the script.
    QVERIFY2(lines[0].startsWith(po + QStringLiteral(": line ")) &&
                 lines[0].contains(QStringLiteral("index 0")),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], afterPath + QStringLiteral(": translated 1, untranslated 1, fuzzy 0, moved "
                                                  "0, left out 1"));
    // The record whose source changed keeps the new script's source.
    QCOMPARE(readFile(patch), QByteArray("ZTP\0\2\0", 6) + QStringLiteral("新しい文").toUtf8() +
                                  '\0' + QStringLiteral("Та же фраза").toUtf8() + '\0');
}

// A translation file that cannot be understood is refused as a whole, with its path in the message
// and without a patch.
void CliCommandsTest::importRefusesMalformedTranslations()
{
    const QString path = writeScript(QStringLiteral("malformed/game.dat"), recordsScript());
    const QString patch = dir.filePath(QStringLiteral("malformed/game.ztp"));
    // In turn: a string that is not closed, an unknown keyword, a quoted field without its end, a
    // header lacking the needed columns, bytes that are not valid UTF-8, and an extension that
    // belongs to no known format.
    const struct {
        const char *name;
        QByteArray content;
    } files[] = {
        {"open.po", "msgctxt \"1\"\nmsgid \"a\nmsgstr \"\"\n"},
        {"keyword.po", "msgctxt \"1\"\nmsgid \"a\"\nmsgtxt \"b\"\n"},
        {"quote.csv", "index,source,translation\n1,\"a,b\n"},
        {"columns.csv", "index,text\n1,a\n"},
        {"latin1.csv", "index,source,translation\n1,a,\xE9t\xE9\n"},
        {"unknown.txt", "1\ta\tb\n"},
    };
    for (const auto &file : files) {
        const QString translations = dir.filePath(QStringLiteral("malformed/%1").arg(file.name));
        QVERIFY(writeFile(translations, file.content));
        // Removed for each file, so the check at the end speaks of this run and not of an earlier
        // one.
        QFile::remove(patch);
        const CliRun run =
            runCli({QStringLiteral("import"), path, translations, QStringLiteral("-o"), patch});
        QVERIFY2(run.exitCode == 2, file.name);
        QVERIFY2(run.errText().contains(translations), qPrintable(run.errText()));
        QVERIFY(!QFile::exists(patch));
    }
}

// One bad script must not stop the others of a batch. The test first lets a walk break during
// extract, then damages a patch before apply.
void CliCommandsTest::batchReportsTheBrokenScriptAndFinishesTheRest()
{
    const QString games = dir.filePath(QStringLiteral("batch/game"));
    writeScript(QStringLiteral("batch/game/a.dat"), recordsScript());
    ScriptBuilder broken;
    // A complete dialogue and then a byte that breaks the walk, so this script still yields a
    // record and a patch.
    broken.dialogue("V1", sjis("壊れ")).byte(0xFF);
    writeScript(QStringLiteral("batch/game/b-broken.dat"), broken.script());
    writeScript(QStringLiteral("batch/game/sub/c.dat"), recordsScript());
    writeScript(QStringLiteral("batch/game/sub/readme.txt"), "not a script");
    const QString patches = dir.filePath(QStringLiteral("batch/patches"));
    const QString out = dir.filePath(QStringLiteral("batch/out"));

    const CliRun extract = runCli({QStringLiteral("extract"), games, QStringLiteral("--out-dir"),
                                   patches, QStringLiteral("-j"), QStringLiteral("3")});
    // One broken walk is enough to make the batch end with 3, although the other two scripts are
    // done.
    QCOMPARE(extract.exitCode, 3);
    QVERIFY(QFile::exists(patches + "/a.ztp"));
    QVERIFY(QFile::exists(patches + "/b-broken.ztp"));
    QVERIFY(QFile::exists(patches + "/sub/c.ztp"));
    // Only the scripts of a folder are taken up, so the text file among them gets no patch and is
    // not counted in the summary.
    QVERIFY(!QFile::exists(patches + "/sub/readme.ztp"));
    QCOMPARE(extract.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).last(),
             QStringLiteral("3 files: 2 done, 1 with a broken walk"));

    // One patch is damaged: that script fails, the others are written.
    QVERIFY(writeFile(patches + "/a.ztp", "garbage"));
    const CliRun apply =
        runCli({QStringLiteral("apply"), games, patches, QStringLiteral("--out-dir"), out});
    // The failed script and the broken walk occur in the same run, and the failure decides the
    // exit code: 2 goes before 3.
    QCOMPARE(apply.exitCode, 2);
    QVERIFY(apply.errText().contains(
        QStringLiteral("%1/a.ztp: This is not 'Zelvar Text Patch' file!\n").arg(patches)));
    QVERIFY(!QFile::exists(out + "/a.dat"));
    QVERIFY(QFile::exists(out + "/b-broken.dat"));
    QCOMPARE(readFile(out + "/sub/c.dat"), recordsScript());
    QCOMPARE(apply.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).last(),
             QStringLiteral("3 files: 1 done, 1 with a broken walk, 1 failed"));
    // Each script's length line after its path, in input order, the failed one without.
    const QStringList lengths = apply.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lengths.size(), 2);
    QCOMPARE(lengths[0], QStringLiteral("%1/b-broken.dat\tlength=%2")
                             .arg(games)
                             .arg(QFileInfo(out + "/b-broken.dat").size()));
    QCOMPARE(lengths[1],
             QStringLiteral("%1/sub/c.dat\tlength=%2").arg(games).arg(recordsScript().size()));
}

// Scripts found in a folder keep their path below that folder, while a script named directly goes
// to the top of the output folder.
void CliCommandsTest::batchOutDirKeepsFoldersAndExtensions()
{
    const QString games = dir.filePath(QStringLiteral("layout/game"));
    writeScript(QStringLiteral("layout/game/x/y/deep.dat"), recordsScript());
    writeScript(QStringLiteral("layout/game/UPPER.DAT"), recordsScript());
    const QString single = writeScript(QStringLiteral("layout/alone.dat"), recordsScript());
    const QString out = dir.filePath(QStringLiteral("layout/out"));
    // The order matters: the apply case reads the patches that the extract case has just written.
    // Its output keeps the script's own name, so UPPER.DAT stays in capitals, while the other
    // commands replace the extension.
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"export", games, single, "--out-dir", out + "/po"},
         {"po/x/y/deep.po", "po/UPPER.po", "po/alone.po"}},
        {{"export", games, "--format", "csv", "--out-dir", out + "/csv"},
         {"csv/x/y/deep.csv", "csv/UPPER.csv"}},
        {{"extract", games, single, "--out-dir", out + "/ztp"},
         {"ztp/x/y/deep.ztp", "ztp/UPPER.ztp", "ztp/alone.ztp"}},
        {{"apply", games, out + "/ztp", "--out-dir", out + "/dat"},
         {"dat/x/y/deep.dat", "dat/UPPER.DAT"}},
    };
    for (const auto &c : cases) {
        const CliRun run = runCli(c.arguments);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        for (const QString &file : c.files)
            QVERIFY2(QFile::exists(out + "/" + file), qPrintable(file));
    }
    QCOMPARE(readFile(out + "/dat/x/y/deep.dat"), recordsScript());
}

// When a folder is given in place of a translation or patch file, each script looks there for the
// file with its own relative path. The test removes one such file and swaps another for a CSV.
void CliCommandsTest::batchCompanionFolders()
{
    const QString games = dir.filePath(QStringLiteral("companions/game"));
    writeScript(QStringLiteral("companions/game/one.dat"), recordsScript());
    writeScript(QStringLiteral("companions/game/sub/two.dat"), recordsScript());
    writeScript(QStringLiteral("companions/game/sub/three.dat"), recordsScript());
    const QString po = dir.filePath(QStringLiteral("companions/po"));
    QCOMPARE(runCli({QStringLiteral("export"), games, QStringLiteral("--out-dir"), po}).exitCode,
             0);
    QVERIFY(QFile::remove(po + "/sub/three.po"));
    // two.po is translated through a CSV instead; a .po beside it would win.
    QVERIFY(QFile::remove(po + "/sub/two.po"));
    // A single translated record. Its source text has to equal the one in the script at command 1,
    // or the import would leave it out.
    QVERIFY(
        writeFile(po + "/sub/two.csv",
                  QStringLiteral("index,source,translation\n1,第一話　港町の朝,Глава\n").toUtf8()));

    const QString patches = dir.filePath(QStringLiteral("companions/ztp"));
    const CliRun run =
        runCli({QStringLiteral("import"), games, po, QStringLiteral("--out-dir"), patches});
    // The script without a companion counts as a failure and sets the exit code; the other two are
    // still written.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(QFile::exists(patches + "/one.ztp"));
    QVERIFY(QFile::exists(patches + "/sub/two.ztp"));
    QVERIFY(!QFile::exists(patches + "/sub/three.ztp"));
    QVERIFY2(
        run.errText().contains(QStringLiteral("%1/sub/three.dat: no companion file").arg(games)),
        qPrintable(run.errText()));
    QVERIFY(readFile(patches + "/sub/two.ztp").contains(QStringLiteral("Глава").toUtf8()));
    // The counts are summed over the finished scripts. Each has nine records: all 9 of one.dat are
    // untranslated, and so are the 8 of two.dat that the CSV does not mention, which makes 17.
    QCOMPARE(run.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).last(),
             QStringLiteral("3 files: 2 done, 1 failed; "
                            "translated 1, untranslated 17, fuzzy 0, moved 0, left out 0"));

    // check and export take the patch folder in the same way.
    const CliRun check = runCli({QStringLiteral("check"), games, patches});
    // No patch exists for three.dat, so the run ends with 2, and no record is over the limit, so
    // nothing is printed.
    QCOMPARE(check.exitCode, 2);
    QVERIFY(check.out.isEmpty());
    const CliRun exported =
        runCli({QStringLiteral("export"), games, patches, QStringLiteral("--out-dir"),
                dir.filePath(QStringLiteral("companions/po2"))});
    QCOMPARE(exported.exitCode, 2);
    QVERIFY(readFile(dir.filePath(QStringLiteral("companions/po2/sub/two.po")))
                .contains(QStringLiteral("msgstr \"Глава\"").toUtf8()));
}

// The output of a batch must not depend on the number of threads: eight threads have to produce
// the same bytes as one.
void CliCommandsTest::batchOutputIsInInputOrderWhateverTheThreads()
{
    QStringList paths;
    int records = 0;
    for (int i = 0; i < 24; ++i) {
        ScriptBuilder b;
        // Sizes differ a lot, so that the threads finish out of order.
        const int lines = ((i * 7) % 5) * 300 + 1;
        records += lines;
        for (int n = 0; n < lines; ++n)
            b.dialogue(QByteArray("V") + QByteArray::number(i), sjis("行") + QByteArray::number(n));
        b.end();
        // The numbers have two digits, so sorting the folder by name gives the same order as the
        // argument list. The checks on the folder below depend on it.
        paths << writeScript(QStringLiteral("order/s%1.dat").arg(i, 2, 10, QLatin1Char('0')),
                             b.script());
    }
    const CliRun serial = runCli(
        QStringList{QStringLiteral("walk"), QStringLiteral("-j"), QStringLiteral("1")} + paths);
    const CliRun parallel = runCli(
        QStringList{QStringLiteral("walk"), QStringLiteral("-j"), QStringLiteral("8")} + paths);
    QCOMPARE(serial.exitCode, 0);
    QCOMPARE(parallel.exitCode, 0);
    QCOMPARE(parallel.out, serial.out);
    // The texts follow one another in argument order.
    int from = 0;
    for (const QString &path : paths) {
        // Each search begins behind the previous hit, so a text that is out of place or absent
        // gives -1 and fails the next check.
        const int at = serial.outText().indexOf(QStringLiteral("Файл \"%1\"").arg(path), from);
        QVERIFY(at >= from);
        from = at + 1;
    }
    QCOMPARE(serial.errText(), QStringLiteral("24 files: 24 done\n"));
    const CliRun folder = runCli({QStringLiteral("records"), QStringLiteral("--json"),
                                  dir.filePath(QStringLiteral("order"))});
    // The records of all scripts arrive in one JSON array, not in one document for each script.
    QCOMPARE(QJsonDocument::fromJson(folder.out).array().size(), records);
    // The table of several scripts names the script in its first column.
    const CliRun table = runCli({QStringLiteral("records"), QStringLiteral("-j"),
                                 QStringLiteral("4"), dir.filePath(QStringLiteral("order"))});
    const QStringList rows = table.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), records);
    QVERIFY(rows.first().startsWith(paths.first() + QLatin1Char('\t')));
    QVERIFY(rows.last().startsWith(paths.last() + QLatin1Char('\t')));
}

// An output path must not be used twice in a run, nor be a script that the run itself reads. Both
// would make the result depend on which thread was faster.
void CliCommandsTest::batchRefusesOutputsThatCollide()
{
    const QString first = writeScript(QStringLiteral("collide/a/same.dat"), recordsScript());
    const QString second = writeScript(QStringLiteral("collide/b/same.dat"), recordsScript());
    const QString out = dir.filePath(QStringLiteral("collide/out"));
    const CliRun run =
        runCli({QStringLiteral("extract"), first, second, QStringLiteral("--out-dir"), out});
    QCOMPARE(run.exitCode, 2);
    // The first script in argument order keeps the path, and the second is refused and named in
    // the message.
    QVERIFY(run.errText().contains(QStringLiteral("%1: its output").arg(second)));
    QVERIFY(QFile::exists(out + "/same.ztp"));

    // Outputs that would land on other scripts of the batch: whichever thread came first would
    // decide what those scripts' own jobs read. Nor may a script be written over itself.
    const QString game = dir.filePath(QStringLiteral("collide/game"));
    writeScript(QStringLiteral("collide/game/top.dat"), recordsScript());
    writeScript(QStringLiteral("collide/game/sub/top.dat"), recordsScript());
    writeScript(QStringLiteral("collide/game/sub/sub/top.dat"), recordsScript());
    writeScript(QStringLiteral("collide/game/sub/own.dat"), recordsScript());
    // The nested run uses the patches by their relative paths. The one named own serves the last
    // run, where own.dat is given directly and looks at the top of the patch folder. Each holds a
    // single text, hence --force.
    for (const char *patch : {"top", "own", "sub/top", "sub/sub/top", "sub/own"})
        writeScript(QStringLiteral("collide/ztp/%1.ztp").arg(QLatin1String(patch)),
                    QByteArray("ZTP\0\1\0", 6) + "x" + '\0');
    const QString ztp = dir.filePath(QStringLiteral("collide/ztp"));
    // The output folder is itself part of the input. top.dat would land on sub/top.dat, and
    // sub/top.dat on sub/sub/top.dat, and both of these are inputs. sub/sub/top.dat goes to
    // sub/sub/sub/top.dat, which is free.
    const CliRun nested =
        runCli({QStringLiteral("apply"), game, ztp, QStringLiteral("--out-dir"), game + "/sub",
                QStringLiteral("-j"), QStringLiteral("4"), QStringLiteral("--force")});
    QCOMPARE(nested.exitCode, 2);
    for (const char *skipped : {"", "/sub"}) {
        const QString script = game + QLatin1String(skipped);
        QVERIFY2(nested.errText().contains(
                     QStringLiteral("%1/top.dat: its output %1/sub/top.dat is %1/sub/top.dat, "
                                    "which this run reads; nothing was written to it.\n")
                         .arg(script)),
                 qPrintable(nested.errText()));
        // The script that was in the way is as it was.
        QCOMPARE(readFile(script + "/sub/top.dat"), recordsScript());
    }
    // The third script had no conflict, so it is written with the text of its patch even though
    // the run as a whole ends with 2.
    QVERIFY(WalkedFile(readFile(game + "/sub/sub/sub/top.dat")).sourceTexts().contains("x"));

    // The output folder is the script's own folder, so own.dat would be written over itself.
    const CliRun inPlace =
        runCli({QStringLiteral("apply"), game + "/sub/own.dat", game + "/top.dat", ztp,
                QStringLiteral("--out-dir"), game + "/sub", QStringLiteral("--force")});
    QCOMPARE(inPlace.exitCode, 2);
    QVERIFY2(inPlace.errText().contains(QStringLiteral("%1/sub/own.dat: its output %1/sub/own.dat "
                                                       "is %1/sub/own.dat, which this run reads")
                                            .arg(game)),
             inPlace.err.constData());
    QCOMPARE(readFile(game + "/sub/own.dat"), recordsScript());
}

// The progress line appears only when standard error is a terminal, and it is erased before the
// summary is printed.
void CliCommandsTest::batchShowsProgressOnlyOnATerminal()
{
    // Long folder names, so that the progress line is wider than the terminal.
    const QString folder = QStringLiteral("progress/a folder with a rather long name/and another "
                                          "one below it");
    for (int i = 0; i < 3; ++i)
        writeScript(QStringLiteral("%1/s%2.dat").arg(folder).arg(i), recordsScript());
    // With one thread the scripts are taken strictly in order, so the first line shown has to be
    // that of s0.dat.
    const QStringList arguments{QStringLiteral("walk"), QStringLiteral("-j"), QStringLiteral("1"),
                                dir.filePath(QStringLiteral("progress"))};
    const int columns = 40;
    const TerminalRun run = runCliOnTerminal(arguments, columns);
    if (!run.terminalOpened)
        QSKIP("this machine gives no pseudo-terminal");
    QCOMPARE(run.exitCode, 0);
    const QString terminal = QString::fromUtf8(run.terminal);
    // The first script's line, cut at its front to fit, is taken back before the summary.
    const QString clear = QStringLiteral("\r\x1b[K");
    QVERIFY2(terminal.endsWith(clear + QStringLiteral("3 files: 3 done\r\n")),
             qPrintable(terminal));
    // Everything before the last erase is progress. Splitting it at the erase sequence gives the
    // lines that were shown one after another.
    const QStringList shown = terminal.left(terminal.lastIndexOf(clear)).split(clear);
    QVERIFY2(shown.first().endsWith(QStringLiteral("one below it/s0.dat")), qPrintable(terminal));
    for (const QString &line : shown) {
        // At most 39 of the 40 columns are used. The ellipsis at the start shows that the path was
        // cut at its front, which keeps the file name visible.
        QVERIFY2(line.size() <= columns - 1, qPrintable(line));
        QVERIFY2(line.startsWith(QChar(0x2026)), qPrintable(line));
    }
    // Piped, standard error holds the summary alone.
    QCOMPARE(runCli(arguments).errText(), QStringLiteral("3 files: 3 done\n"));
}

// Asks for 64 threads under a limit that cannot hold them all. The tool has to manage with the
// threads it does get and deliver the same output as with one.
void CliCommandsTest::batchGetsByWithTheThreadsTheSystemGrants()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers need more address space than the limit leaves");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
    // Stands in a condition of its own because a compiler without __has_feature could not parse
    // the call, even behind a defined() test on the same line.
    QSKIP("the sanitizers need more address space than the limit leaves");
#endif
#endif
    // As many scripts as threads requested, so that there is work for each of the 64.
    for (int i = 0; i < 64; ++i)
        writeScript(QStringLiteral("threads/s%1.dat").arg(i, 2, 10, QLatin1Char('0')),
                    recordsScript());
    const QString folder = dir.filePath(QStringLiteral("threads"));
    const CliRun serial =
        runCli({QStringLiteral("walk"), QStringLiteral("-j"), QStringLiteral("1"), folder});
    QCOMPARE(serial.exitCode, 0);
    // 300 MB: room for the program and a few threads, not for 64 thread stacks.
    LimitedProcess process(300u * 1000 * 1000);
    // The process is started here and not through runCli, because the limit has to be set in the
    // child before the tool is executed.
    process.start(QStringLiteral(ZELVAR_CLI_PATH),
                  {QStringLiteral("walk"), QStringLiteral("-j"), QStringLiteral("64"), folder});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Equal to the single-threaded run on both streams, so no script is lost and no complaint
    // about threads is printed.
    QCOMPARE(process.readAllStandardOutput(), serial.out);
    QCOMPARE(process.readAllStandardError(), serial.err);
}

// Keeps the help text and the README in step: each command and each exit code in the README's
// tables has to appear in the help with the same description.
void CliCommandsTest::helpHoldsTheTablesOfCommandsAndExitCodes()
{
    const CliRun run = runCli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    // Compared with every run of white space made one blank: the help wraps its lines.
    const QString help = run.outText().simplified();

    const QVector<QStringList> commands =
        readmeTableRows(QRegularExpression(QStringLiteral("^zelvar-cli ")));
    // The fixed count is needed because the loop below would pass without checking anything if the
    // table were not found. A new command has to be added to the README and counted here.
    QCOMPARE(commands.size(), 14);
    for (const QStringList &row : commands) {
        QCOMPARE(row.size(), 2);
        // Name and description have to stand next to each other, so a command paired with the
        // wrong description fails.
        QVERIFY2(help.contains(row[0] + QLatin1Char(' ') + row[1]), qPrintable(row[0]));
    }
    // A single digit in the first cell marks the rows of the exit codes, and six of them are
    // expected.
    const QVector<QStringList> codes = readmeTableRows(QRegularExpression(QStringLiteral("^\\d$")));
    QCOMPARE(codes.size(), 6);
    for (const QStringList &row : codes) {
        QCOMPARE(row.size(), 2);
        QVERIFY2(help.contains(row[0] + QLatin1Char(' ') + row[1]), qPrintable(row[0]));
    }
}

// Provides main with a QCoreApplication, so the tests need no display. The moc file is included
// below it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliCommandsTest)
#include "tst_clicommands.moc"
