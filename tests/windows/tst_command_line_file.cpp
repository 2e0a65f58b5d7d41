// What the desktop entry hands the tool: a script opens as itself, a text patch with the script
// of its name beside it, or with the script the translator chooses.
#include "WindowTestSupport.h"

#include "app/CommandLineFile.h"
#include "script/TranslationDocument.h"

#include <QtTest>

namespace {

// Builds a script of three records, a scene title and two dialogue lines, so its record count
// matches the three texts in Translated.
QByteArray script()
{
    return threeRecordScript(QTextCodec::codecForName("Shift-JIS"), QStringLiteral("序章"),
                             QStringLiteral("おはよう。"), QStringLiteral("また明日。"));
}

// Lays out a patch by hand: a four-byte mark, a two-byte count, then the texts in record order.
QByteArray patch(const QStringList &texts)
{
    // The length is given because the mark ends in a zero byte; without it the constructor would
    // stop at that zero and keep only three bytes.
    QByteArray bytes("ZTP\0", 4);
    // The count goes low byte first, so three texts give 03 00. Two bytes hold at most 65535
    // texts.
    bytes.append(char(texts.size() & 0xFF)).append(char(texts.size() >> 8));
    // Each text is UTF-8 closed by a zero byte, so a text must not contain a zero character
    // itself.
    for (const QString &text : texts)
        bytes.append(text.toUtf8()).append('\0');
    return bytes;
}

// One text per record, in order. The first differs from the script's own title, which lets the
// test tell whether the patch was applied.
const QStringList Translated{QStringLiteral("Пролог"), QStringLiteral("Доброе утро."),
                             QStringLiteral("До завтра.")};

} // namespace

class TestCommandLineFile : public WindowTestCase {
    Q_OBJECT

private slots:
    void opensWhatItIsGiven_data();
    void opensWhatItIsGiven();
};

void TestCommandLineFile::opensWhatItIsGiven_data()
{
    QTest::addColumn<QString>("scriptName");
    QTest::addColumn<QString>("patchName");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("chosen"); // the answer to the script's dialog; "-" when none asked
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("withPatch");

    QTest::addRow("a patch beside its script") << "s0001.dat"
                                               << "s0001.ztp"
                                               << "s0001.ztp"
                                               << "-" << true << true;
    QTest::addRow("a patch beside a script named in capitals") << "S0002.DAT"
                                                               << "S0002.ztp"
                                                               << "S0002.ztp"
                                                               << "-" << true << true;
    // With no suffix on the argument, the extension can't mark it as a patch.
    QTest::addRow("a patch named without its extension") << "s0003.dat"
                                                         << "s0003"
                                                         << "s0003"
                                                         << "-" << true << true;
    QTest::addRow("a patch with no script beside: the translator chooses one")
        << "game/other.dat"
        << "work.ztp"
        << "work.ztp"
        << "game/other.dat" << true << true;
    // The empty choice is not the same as "-": the dialog is still expected once, and its empty
    // answer cancels it.
    QTest::addRow("a patch with no script beside, the choice cancelled")
        << "game/other.dat"
        << "work.ztp"
        << "work.ztp" << QString() << false << false;
    // The patch has another base name, so the script has to open with its own texts.
    QTest::addRow("a script") << "s0004.dat"
                              << "elsewhere.ztp"
                              << "s0004.dat"
                              << "-" << true << false;
}

void TestCommandLineFile::opensWhatItIsGiven()
{
    QFETCH(QString, scriptName);
    QFETCH(QString, patchName);
    QFETCH(QString, argument);
    QFETCH(QString, chosen);
    QFETCH(bool, opened);
    QFETCH(bool, withPatch);
    // writeFile doesn't create folders, so the rows that put their script under game need it made
    // first.
    QVERIFY(QDir(workingDirectory->path()).mkpath(QStringLiteral("game")));
    const QString scriptPath = workingDirectory->filePath(scriptName);
    QVERIFY(writeFile(scriptPath, script()));
    QVERIFY(writeFile(workingDirectory->filePath(patchName), patch(Translated)));
    if (chosen != QLatin1String("-"))
        user->answer(chosen.isEmpty() ? QString() : workingDirectory->filePath(chosen));

    MainWindow window;
    QCOMPARE(CommandLineFile::open(window, workingDirectory->filePath(argument)), opened);
    QCOMPARE(user->questions.size(), chosen == QLatin1String("-") ? 0 : 1);
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join(QLatin1Char('\n'))));
    if (!opened) {
        // A cancelled choice must leave the window with no script at all.
        QVERIFY(window.scriptFilePath().isEmpty());
        return;
    }
    // Canonical paths make two spellings of one file equal, for example when the temporary folder
    // is reached through a symbolic link.
    QCOMPARE(QFileInfo(window.scriptFilePath()).canonicalFilePath(),
             QFileInfo(scriptPath).canonicalFilePath());
    const TranslationDocument &document = window.document();
    QCOMPARE(document.recordCount(), 3);
    const QString first = document.text(document.commandOfRecord(0));
    // Only the start is compared, so anything stored after the text, such as a closing line feed,
    // doesn't matter. In the row without a patch the comparison must come out false.
    QCOMPARE(first.startsWith(Translated.first()), withPatch);
    // Nothing is unsaved: the texts are the patch's, or the script's own.
    QVERIFY(!window.hasUnsavedTranslations());
}

QTEST_MAIN(TestCommandLineFile)
#include "tst_command_line_file.moc"
