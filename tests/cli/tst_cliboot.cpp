// zelvar-cli boot-replace: the boot executable's strings written over in place, into a new file;
// every refusal leaves the output unwritten and the executable as it was.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray sjis(const QString &text)
{
    return QTextCodec::codecForName("Shift-JIS")->fromUnicode(text);
}

// A header, "セーブ" at 4 (six bytes, its zero byte at A), "tail" at B.
QByteArray boot()
{
    // Sixteen bytes, offsets 0 to F, with the last zero at F. The lengths are given because the
    // literals hold zero bytes, where a plain C string would end. The offsets, sizes and messages
    // in the rows below all rest on this layout.
    return QByteArray("ELF\0", 4) + sjis(QStringLiteral("セーブ")) + QByteArray("\0tail\0", 6);
}

// The exit code stays -1 unless the tool ended by itself, so a crash or a time-out matches neither
// the 0 nor the 2 that the tests expect.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZELVAR_CLI_PATH), arguments);
    Run run;
    // Also taken when the tool could not be started; out and err are then empty.
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// An unreadable or missing file gives an empty array, which differs from every result the rows
// expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// replaces and refusesWithoutWriting run once for each row of their _data function, each time with
// a fresh temporary folder and a fresh executable, so no row sees what another wrote.
class CliBootTest : public QObject {
    Q_OBJECT

private slots:
    void replaces_data();
    void replaces();
    void refusesWithoutWriting_data();
    void refusesWithoutWriting();
    void helpNamesBothForms();
};

void CliBootTest::replaces_data()
{
    QTest::addColumn<QStringList>("how"); // the arguments between EXE and -o
    QTest::addColumn<QString>("table");   // written to table.txt when not empty
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("printed");
    // Each of the two letters takes two bytes, 4 of the 6. The two bytes left over become zeros
    // and join the string's own zero at A, which makes three before "tail".
    QTest::newRow("--at, padded") << QStringList{"--at", "4", "Да"} << QString()
                                  << QByteArray("ELF\0", 4) + sjis(QStringLiteral("Да")) +
                                         QByteArray("\0\0\0tail\0", 8)
                                  << QByteArray("replaced at 4: 4 bytes of 6\n");
    // The offset is given as 0xb and printed back as B. Two of the four bytes are padded, and the
    // file's last zero follows them.
    QTest::newRow("--at with 0x, the last string")
        << QStringList{"--at", "0xb", "TA"} << QString()
        << QByteArray("ELF\0", 4) + sjis(QStringLiteral("セーブ")) + QByteArray("\0TA\0\0\0", 6)
        << QByteArray("replaced at B: 2 bytes of 4\n");
    // The comment and the empty line print nothing and change nothing. "Save" leaves two bytes to
    // pad before the zero at A, "T" three before the one at F, so the size stays 16.
    QTest::newRow("a table of two")
        << QStringList{"--table"} << QStringLiteral("# menu\n4\tSave\n\nB\tT\n")
        << QByteArray("ELF\0Save\0\0\0T\0\0\0\0", 16)
        << QByteArray("replaced at 4: 4 bytes of 6\n"
                      "replaced at B: 1 bytes of 4\n");
}

void CliBootTest::replaces()
{
    QFETCH(QStringList, how);
    QFETCH(QString, table);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, printed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("boot.bin"));
    QVERIFY(writeAll(exe, boot()));
    // A row cannot know the temporary folder, so it ends in "--table" and the path is added here
    // as the last argument.
    if (!table.isEmpty()) {
        QVERIFY(writeAll(dir.filePath(QStringLiteral("table.txt")), table.toUtf8()));
        how << dir.filePath(QStringLiteral("table.txt"));
    }
    const QString out = dir.filePath(QStringLiteral("boot-ru.bin"));
    const Run run = runCli(QStringList{QStringLiteral("boot-replace"), exe} + how +
                           QStringList{QStringLiteral("-o"), out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, printed);
    QCOMPARE(readAll(out), result);
    // Compared with a newly built copy: the replacement goes to the output alone.
    QCOMPARE(readAll(exe), boot());
}

void CliBootTest::refusesWithoutWriting_data()
{
    QTest::addColumn<QStringList>("arguments"); // EXE, OUT and TABLE stand for their paths
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message"); // what standard error holds
    // Six letters of two bytes each make 12, against the six bytes of the string at 4.
    QTest::newRow("too long") << QStringList{"EXE", "--at", "4", "Сохран", "-o", "OUT"} << QString()
                              << QStringLiteral("The text takes 12 bytes in Shift-JIS; the string "
                                                "at 4 has room for 6. Nothing was replaced.");
    // The two letters alone would fit, as the first row of replaces shows, so the quotation marks
    // are the reason for the refusal.
    QTest::newRow("unencodable") << QStringList{"EXE", "--at", "4", "«Да»", "-o", "OUT"}
                                 << QString()
                                 << QStringLiteral("« U+00AB, » U+00BB: not in Shift-JIS.");
    // The offset is read as hexadecimal, so 100 is 256, far beyond the last offset, F.
    QTest::newRow("outside the file")
        << QStringList{"EXE", "--at", "100", "x", "-o", "OUT"} << QString()
        << QStringLiteral("Offset 100 lies outside the file (16 bytes, offsets 0 to F).");
    // Begins with a valid digit: reading only as far as the digits go would take it for offset 4.
    QTest::newRow("no offset") << QStringList{"EXE", "--at", "4g", "x", "-o", "OUT"} << QString()
                               << QStringLiteral("--at takes an offset in hexadecimal");
    // The output here is the executable's own path, so the comparison of its bytes is the check
    // that counts in this row.
    QTest::newRow("the output is the executable")
        << QStringList{"EXE", "--at", "4", "x", "-o", "EXE"} << QString()
        << QStringLiteral("which this run reads; nothing was written to it.");
    // The first line would fit by itself. It must not be written either once the second, 13 bytes
    // for a room of 4, is refused.
    QTest::newRow("one bad line of a table: nothing written")
        << QStringList{"EXE", "--table", "TABLE", "-o", "OUT"}
        << QStringLiteral("4\tDa\nB\ttoo long here\n")
        << QStringLiteral("line 2: The text takes 13 bytes in Shift-JIS; the string at B has "
                          "room for 4.");
    QTest::newRow("a table line without a tab")
        << QStringList{"EXE", "--table", "TABLE", "-o", "OUT"} << QStringLiteral("4 Da\n")
        << QStringLiteral("line 1: not an offset in hexadecimal, a tab and a text.");
    // Nobody writes to this FIFO, so a plain open for reading would block, and the run would end
    // in the time-out with -1 instead of 2.
    QTest::newRow("a FIFO as the executable")
        << QStringList{"FIFO", "--at", "4", "x", "-o", "OUT"} << QString()
        << QStringLiteral("this is a FIFO, not a file");
    QTest::newRow("neither --at nor --table") << QStringList{"EXE", "-o", "OUT"} << QString()
                                              << QStringLiteral("needs --at OFFSET TEXT or "
                                                                "--table FILE");
    QTest::newRow("no output") << QStringList{"EXE", "--at", "4", "x"} << QString()
                               << QStringLiteral("boot-replace needs -o OUT.");
}

void CliBootTest::refusesWithoutWriting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, table);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("boot.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    const QString tablePath = dir.filePath(QStringLiteral("table.txt"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.bin"));
    QVERIFY(writeAll(exe, boot()));
    // Written for every row, even when empty, so that the path behind TABLE exists.
    QVERIFY(writeAll(tablePath, table.toUtf8()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Only an argument that equals one of the four words is swapped for a path, so a row's
    // replacement text must not be one of them.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("EXE"))
            argument = exe;
        else if (argument == QLatin1String("OUT"))
            argument = out;
        else if (argument == QLatin1String("TABLE"))
            argument = tablePath;
        else if (argument == QLatin1String("FIFO"))
            argument = fifo;
    }
    const Run run = runCli(QStringList{QStringLiteral("boot-replace")} + arguments);
    // Asks for 2 exactly, which a crash or a time-out does not give.
    QCOMPARE(run.exitCode, 2);
    // Looks for the message within the error output, so other text may stand around it; on failure
    // the whole output is shown.
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(out));
    QCOMPARE(readAll(exe), boot());
}

void CliBootTest::helpNamesBothForms()
{
    const Run help = runCli({QStringLiteral("boot-replace"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("zelvar-cli boot-replace EXE --at OFFSET TEXT -o OUT"));
    QVERIFY(help.out.contains("zelvar-cli boot-replace EXE --table FILE -o OUT"));
    // Both ways of asking have to print the same text; the general help needs to hold only the
    // --at form.
    QCOMPARE(runCli({QStringLiteral("help"), QStringLiteral("boot-replace")}).out, help.out);
    QVERIFY(runCli({QStringLiteral("--help")}).out.contains("zelvar-cli boot-replace EXE --at"));
}

// Guiless, so the tests need no display. The moc file has to be included below because the class
// with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(CliBootTest)
#include "tst_cliboot.moc"
