// The record editor of the main window: the open roads, stepping, the length display, the codec
// choice, the look-alike button, saving the script and the text patch actions.
#include "WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

namespace {

// Qt owns the codec and returns the same object for the same name, so the tests compare codecs by
// pointer and nothing here deletes one.
QTextCodec *japanese()
{
    return QTextCodec::codecForName("Shift-JIS");
}

QTextCodec *cyrillic()
{
    return QTextCodec::codecForName("CP1251");
}

QString recordLabel(MainWindow &window)
{
    return child<QLabel>(window, "label_info")->text();
}

// Returns the raw text of the label with its font tag, so a comparison covers the colour as well
// as the numbers.
QString lengthLabel(MainWindow &window)
{
    return child<QLabel>(window, "label_translate_info")->text();
}

// Index 0 is CP1251 and index 1 is Shift-JIS. The choice sets the codec in which localized text is
// measured and saved, not the one that decodes the script.
void chooseCodec(MainWindow &window, int index)
{
    child<QComboBox>(window, "comboBox")->setCurrentIndex(index);
}

// index is the position of the command in the script, not a count of records: the third record of
// the usual fixture has "command id: 4". A record without audio shows empty quotes.
QString recordText(int index, const QString &audioFile)
{
    return QStringLiteral("command id: ") + QString::number(index) +
           QStringLiteral("\naudio file: \"") + audioFile + QStringLiteral("\"");
}

// The localized text stored in the model for a command, or a null string when there is none.
QString storedText(const DatObject &model, int index)
{
    // The first match wins. A stored text ends in a line feed even when the edit is empty, so the
    // null string for "no entry" cannot be mistaken for a stored text.
    for (const LocalizedText &entry : model.localizedTexts) {
        if (entry.commandIndex == index)
            return entry.text;
    }
    return QString();
}

// The same three records in Cyrillic, for either codec of the open actions.
QByteArray threeRecordScript(QTextCodec *codec)
{
    // The function called here takes the three texts and builds six commands. Command 0 is the
    // title, 1 the dialogue with V0001 and 4 the dialogue with V0002; the jump, command 3 and the
    // end command are not records, so stepping passes over them.
    return threeRecordScript(codec, QStringLiteral("Глава первая"), QStringLiteral("Доброе утро"),
                             QStringLiteral("Пошли"));
}

// The same layout in Shift-JIS. Its texts cannot be mistaken for the Cyrillic ones the tests type
// in as translations.
QByteArray japaneseScript()
{
    return threeRecordScript(japanese(), QStringLiteral("第一章"), QStringLiteral("おはよう"),
                             QStringLiteral("行こう"));
}

// The commands of a script made of the few opcodes these fixtures use, split by their layout.
struct SplitCommand {
    // Counted from the start of the file, header included, so that it can be compared with the
    // result of jumpTarget.
    int offset;
    // The whole command with its opcode at index 0, so the operands start at index 1.
    QByteArray bytes;
};

// Reads two bytes as an unsigned number, low byte first: 34 12 gives 0x1234. Without the casts a
// char above 0x7F could count as negative and spoil the upper bits. Both at and at + 1 must lie
// inside the array.
int u16At(const QByteArray &bytes, int at)
{
    return quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8);
}

// Steps from command to command by their lengths, so that a saved file can be checked without the
// parser of the program. An opcode that has no branch here counts as one byte long; a fixture that
// uses another opcode with operands needs a branch for it, or the commands after it are split at
// the wrong places.
QVector<SplitCommand> splitCommands(const QByteArray &file)
{
    QVector<SplitCommand> commands;
    // The header takes eight bytes: "OBJ" with a zero byte, then the size of the file in four
    // bytes.
    int at = 8;
    while (at < file.size()) {
        const int opcode = quint8(file[at]);
        int length = 1;
        if (opcode == 0x03 || opcode == 0x69) {
            // The layout is opcode, two-byte audio length, audio name, one more byte, two-byte
            // text length, text. With "V0001" the text length lies at 9 and the text starts at 11,
            // so a text of four bytes makes a command of 6 + 5 + 4 = 15.
            const int audio = u16At(file, at + 1);
            length = 6 + audio + u16At(file, at + 4 + audio);
        } else if (opcode == 0x75) {
            // Opcode, two-byte length, text: a title of five bytes makes a command of eight.
            length = 3 + u16At(file, at + 1);
        } else if (opcode == 0x13 || opcode == 0x14) {
            // A jump or a call is its opcode and a two-byte distance.
            length = 3;
        }
        commands.append({at, file.mid(at, length)});
        // length is at least 1, so the walk always moves on. If a length reaches past the end, mid
        // has cut the command short and the loop ends.
        at += length;
    }
    return commands;
}

// The target offset of a jump or call: its distance counts from the end of the command.
int jumpTarget(const SplitCommand &command)
{
    // The distance is signed. At offset 40 a stored 0xFFF0 is -16 and leads to 40 + 3 - 16 = 27;
    // without the cast to qint16 it would read as 65520 and point far behind the file.
    return command.offset + 3 + qint16(u16At(command.bytes, 1));
}

} // namespace

// The tests work the window through its widgets and actions, then look at what is on screen, at
// the model in the parser window and at the files in the working directory. The user object stands
// in for the person at the dialogs: it gives the prepared answers and collects messages, questions
// and decisions. An answer or reply has to be set before the action that asks for it.
class TestRecordEditor : public WindowTestCase {
    Q_OBJECT

private slots:
    void openRoads_data();
    void openRoads();
    void failedOpenKeepsTheTranslation_data();
    void failedOpenKeepsTheTranslation();
    void demoScriptOpensOnItsFirstRecord();
    void scriptWithoutRecords();
    void fillingSwitchedOff();
    void nothingOpenYet();

    void stepping();
    void steppingBackShowsTheStoredText();
    void markupLookingTextsStayPlain();

    void lengthDisplay_data();
    void lengthDisplay();
    void typingShowsTheLength();
    void codecSwitchStoresTheTextAgain();
    void cyrillicToLatinButton();

    void saveRebuildsJumps_data();
    void saveRebuildsJumps();
    void saveWithoutEditsKeepsTheCommands();
    void saveCancelled();

    void patchRoundTrip();
    void patchExtension_data();
    void patchExtension();
    void patchDialogsCancelled();
    void patchOverAFileTheDialogOfferedToReplace_data();
    void patchOverAFileTheDialogOfferedToReplace();
    void scriptNeverReplacesTheOpenPatch_data();
    void scriptNeverReplacesTheOpenPatch();

private:
    // Writes the script into the working directory and opens it by the command-line road.
    bool open(MainWindow &window, const QString &name, const QByteArray &bytes);
};

// The script is opened only if it could be written. openScript decodes with Shift-JIS, so the
// bytes have to be in that codec.
bool TestRecordEditor::open(MainWindow &window, const QString &name, const QByteArray &bytes)
{
    const QString path = workingDirectory->filePath(name);
    return writeFile(path, bytes) && window.openScript(path);
}

void TestRecordEditor::openRoads_data()
{
    // codecName is the codec the road is expected to choose. The command line and a recent file
    // with no codec kept for it have nothing to choose by and take Shift-JIS.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("codecName");
    QTest::newRow("Open script file in Shift-JIS") << "actionLoad_obj"
                                                   << "Shift-JIS";
    QTest::newRow("Open script file in CP1251") << "actionOpen_script_file_in_CP1251"
                                                << "CP1251";
    QTest::newRow("command line") << "openScript"
                                  << "Shift-JIS";
    QTest::newRow("recent file") << "openRecent"
                                 << "Shift-JIS";
}

void TestRecordEditor::openRoads()
{
    QFETCH(QString, road);
    QFETCH(QString, codecName);

    QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
    const QString path = workingDirectory->filePath(QStringLiteral("roads.dat"));
    // The same three texts are written in the codec of the row, so the checks on the text below
    // hold for each road and fail if the road decodes with the other codec.
    QVERIFY(writeFile(path, threeRecordScript(codec)));

    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(parser);
    if (road == QLatin1String("openScript")) {
        QVERIFY(window.openScript(path));
    } else if (road == QLatin1String("openRecent")) {
        // The entry is made without the script having been opened, so no codec is kept for it.
        window.addRecentFile(path);
        child<QMenu>(window, "menuOpenRecent")->actions().first()->trigger();
        // This road reports the path before it loads, so one message is expected even when all
        // goes well.
        QCOMPARE(user->messages, QStringList{path});
    } else {
        user->answer(path);
        QVERIFY(triggerAction(window, road.toLatin1().constData()));
        QCOMPARE(user->questions.size(), 1);
        QCOMPARE(user->questions[0].caption, QStringLiteral("Open dat file"));
        QCOMPARE(parser->codec, codec); // the parser decodes the walk with the chosen codec
    }

    QCOMPARE(parser->datObject.sourceCodec, codec);
    QCOMPARE(parser->datObject.commands.size(), 6);
    // The editor opens on the first record, the title in command 0, which has no audio name.
    QCOMPARE(recordLabel(window), recordText(0, QString()));
    QCOMPARE(sourceEdit(window), QStringLiteral("Глава первая"));
    // A record shown for the first time takes its source text as its localized text. The model
    // keeps that text with a line feed at the end, which the edit does not show.
    QCOMPARE(localizedEdit(window), QStringLiteral("Глава первая"));
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("Глава первая\n"));
    QVERIFY(!parser->isVisible());

    click(window, "pushButton_nextRec");
    QCOMPARE(recordLabel(window), recordText(1, QStringLiteral("V0001")));
    QCOMPARE(sourceEdit(window), QStringLiteral("Доброе утро"));

    // The walk went on in the hidden parser window; showing it shows the whole walk.
    QVERIFY(outputBox(*parser)->text().isEmpty());
    QVERIFY(triggerAction(window, "actionParser_Window"));
    QVERIFY(parser->isVisible());
    const QString output = outputBox(*parser)->text();
    QVERIFY(output.startsWith(QStringLiteral("Файл \"") + path + QStringLiteral("\"\n\n")));
    QVERIFY(output.contains(QStringLiteral("Доброе утро")));
    // The maximum is taken over dialogue and not over titles: the title "Глава первая" is longer,
    // yet the expected value is that of "Доброе утро", 11 bytes in CP1251 and 21 in Shift-JIS,
    // where the ten letters take two bytes each.
    QVERIFY(
        output.endsWith(QStringLiteral("Максимальная длина сообщения: ") +
                        QString::number(codec->fromUnicode(QStringLiteral("Доброе утро")).size()) +
                        QLatin1Char('\n')));
    parser->hide();
}

void TestRecordEditor::failedOpenKeepsTheTranslation_data()
{
    // The script on screen was opened with the first road's codec; the second road fails.
    QTest::addColumn<QString>("openedWith");
    // road names the second, failing open. An empty answer is a cancelled dialog, and "." names a
    // folder that exists but cannot be read as a script.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("answer");
    const QString japaneseMenu = QStringLiteral("actionLoad_obj");
    const QString cyrillicMenu = QStringLiteral("actionOpen_script_file_in_CP1251");
    QTest::newRow("Shift-JIS menu, cancelled") << japaneseMenu << japaneseMenu << QString();
    QTest::newRow("Shift-JIS menu, missing file") << japaneseMenu << japaneseMenu << "missing.dat";
    QTest::newRow("CP1251 menu, cancelled") << japaneseMenu << cyrillicMenu << QString();
    QTest::newRow("CP1251 menu, a folder") << japaneseMenu << cyrillicMenu << ".";
    QTest::newRow("command line, missing file") << japaneseMenu << "openScript"
                                                << "missing.dat";
    QTest::newRow("recent file, missing file") << japaneseMenu << "openRecent"
                                               << "missing.dat";
    // The Japanese codec of these roads must not stay behind to decode a CP1251 script.
    QTest::newRow("CP1251 script, Shift-JIS menu, cancelled")
        << cyrillicMenu << japaneseMenu << QString();
    QTest::newRow("CP1251 script, command line, missing file") << cyrillicMenu << "openScript"
                                                               << "missing.dat";
    QTest::newRow("CP1251 script, recent file, missing file") << cyrillicMenu << "openRecent"
                                                              << "missing.dat";
}

void TestRecordEditor::failedOpenKeepsTheTranslation()
{
    QFETCH(QString, openedWith);
    QFETCH(QString, road);
    QFETCH(QString, answer);

    // The first road decides the codec that has to survive the failed open.
    QTextCodec *codec = openedWith == QLatin1String("actionLoad_obj") ? japanese() : cyrillic();
    const QString path = workingDirectory->filePath(QStringLiteral("work.dat"));
    QVERIFY(writeFile(path, threeRecordScript(codec)));
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    user->answer(path);
    QVERIFY(triggerAction(window, openedWith.toLatin1().constData()));
    // Two records are edited, so that the checks cover the one on screen and one that was left
    // behind.
    typeLocalized(window, QStringLiteral("Глава один"));
    click(window, "pushButton_nextRec");
    typeLocalized(window, QStringLiteral("Доброе утро, Алиса."));
    const QString lengthBefore = lengthLabel(window);
    user->messages.clear();
    // Even with the translations given up, an open that fails keeps them.
    user->reply(Questions::Answer::Discard);

    if (road == QLatin1String("openScript")) {
        QVERIFY(!window.openScript(answer));
    } else if (road == QLatin1String("openRecent")) {
        // This puts the missing path at the front of the recent files by itself, which the check
        // of the menu further down allows for. The road also reports the path before the failure,
        // so the check of the messages looks at the last one.
        window.addRecentFile(answer);
        child<QMenu>(window, "menuOpenRecent")->actions().first()->trigger();
    } else {
        user->answer(answer);
        QVERIFY(triggerAction(window, road.toLatin1().constData()));
    }
    // The question about unsaved translations is asked once on every road, even if the file dialog
    // is then cancelled.
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(user->decisions[0].kind, Questions::Kind::SaveDiscardCancel);
    // A cancel reports nothing; a failure names the file.
    if (answer.isEmpty())
        QCOMPARE(user->messages, QStringList());
    else
        QVERIFY(user->messages.endsWith(cantOpen(
            answer, answer == QLatin1String(".") ? "this is a folder, not a file" : NoSuchFile)));

    // The script, the record on screen and every translation are as they were.
    QCOMPARE(parser->datObject.commands.size(), 6);
    // Still the two entries made by typing: the failed open has neither emptied the list nor added
    // to it.
    QCOMPARE(parser->datObject.localizedTexts.size(), 2);
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("Глава один\n"));
    QCOMPARE(storedText(parser->datObject, 1), QStringLiteral("Доброе утро, Алиса.\n"));
    QCOMPARE(parser->datObject.sourceCodec, codec);
    // The parser window decodes its output as before, also after a cancelled dialog.
    QCOMPARE(parser->codec, codec);
    QCOMPARE(recordLabel(window), recordText(1, QStringLiteral("V0001")));
    QCOMPARE(localizedEdit(window), QStringLiteral("Доброе утро, Алиса."));
    QCOMPARE(lengthLabel(window), lengthBefore);
    // The failed path did not go to the recent files.
    QCOMPARE(child<QMenu>(window, "menuOpenRecent")->actions().first()->data().toString(),
             road == QLatin1String("openRecent") ? answer : path);
    // The answer Discard takes effect with a new script in place. As none was loaded, the
    // translations still count as unsaved.
    QVERIFY(window.hasUnsavedTranslations());

    // The record that was not on screen has kept its text as well and can still be reached.
    click(window, "pushButton_prevRec");
    QCOMPARE(sourceEdit(window), QStringLiteral("Глава первая"));
    QCOMPARE(localizedEdit(window), QStringLiteral("Глава один"));
}

// The bundled demo is what a new user sees first: it must walk to its end without a report and
// open on its scene title.
void TestRecordEditor::demoScriptOpensOnItsFirstRecord()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(parser);
    // The folder is a macro that holds a string literal, which the compiler joins with the file
    // name, so this test does not depend on the working directory.
    QVERIFY(window.openScript(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat")));

    QCOMPARE(user->messages, QStringList());
    QVERIFY(!parser->isVisible());
    QVERIFY(parser->datObject.unresolvedLinks.isEmpty());
    QCOMPARE(parser->datObject.links.size(), 1);
    // The cursor stands at the end of the data, so the walk has gone through the whole script and
    // not stopped at a command in between.
    QCOMPARE(parser->cursor, parser->data.size());
    // The first record is command 1 here: the editor passes over a command without text to find
    // it.
    QCOMPARE(recordLabel(window), recordText(1, QString()));
    QCOMPARE(sourceEdit(window), QStringLiteral("第一話　港町の朝"));

    click(window, "pushButton_nextRec");
    QVERIFY(recordLabel(window).endsWith(QStringLiteral("\"V0001\"")));
    QCOMPARE(sourceEdit(window), QStringLiteral("おはよう！　今日もいい天気だね。"));
}

void TestRecordEditor::scriptWithoutRecords()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("records.dat"), japaneseScript()));
    // Leaves an unsaved text in the edit, which the next open must clear from the screen and from
    // the model.
    typeLocalized(window, QStringLiteral("no longer on screen"));

    // Nothing of the last script stays on screen to be stored or saved.
    user->messages.clear();
    // Without this reply the question about the unsaved text would stand in the way of the next
    // open.
    user->reply(Questions::Answer::Discard);
    // A script of two one-byte commands, 0x7A and the end, neither of which carries text. Opening
    // it still succeeds; the lack of records is told in a message.
    QVERIFY(open(window, QStringLiteral("none.dat"), ScriptBuilder().byte(0x7A).end().script()));
    QCOMPARE(user->messages, QStringList{QStringLiteral("No text records in this script.")});
    QCOMPARE(parser->datObject.commands.size(), 2);
    QVERIFY(parser->datObject.localizedTexts.isEmpty());
    QCOMPARE(recordLabel(window), QString());
    QCOMPARE(sourceEdit(window), QString());
    QCOMPARE(localizedEdit(window), QString());
    QCOMPARE(lengthLabel(window), QString());

    // With no record current, typing only measures.
    typeLocalized(window, QStringLiteral("abc"));
    // The length counts the line feed that is stored after the text: "abc" gives 3 + 1 = 4.
    // Measuring needs no record, while storing does, so the list of localized texts stays empty.
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>4</font>"));
    QVERIFY(parser->datObject.localizedTexts.isEmpty());
    click(window, "pushButton_nextRec");
    click(window, "pushButton_prevRec");
    QCOMPARE(recordLabel(window), QString());
}

void TestRecordEditor::fillingSwitchedOff()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    // The click switches the filling off before the script is opened. The parser then walks and
    // prints the script but puts no commands into the model, so to the editor it looks like a
    // script without records.
    child<QCheckBox>(*parser, "checkBox_2")->click();
    QVERIFY(!parser->fillDatObject);
    QVERIFY(open(window, QStringLiteral("unfilled.dat"), japaneseScript()));
    QVERIFY(parser->datObject.commands.isEmpty());
    QCOMPARE(user->messages, QStringList{QStringLiteral("No text records in this script.")});
    QCOMPARE(recordLabel(window), QString());
    QVERIFY(localizedEdit(window).isEmpty());
    // The walk still printed every command.
    QVERIFY(visibleOutput(*parser).contains(QStringLiteral("0008|")));
}

void TestRecordEditor::nothingOpenYet()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    click(window, "pushButton_nextRec");
    click(window, "pushButton_prevRec");
    // "TextLabel" is the text the label has from its form. Before a script is open the buttons
    // leave it alone, whereas a script without records empties it.
    QCOMPARE(recordLabel(window), QStringLiteral("TextLabel"));
    typeLocalized(window, QStringLiteral("ab"));
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>3</font>"));
    QVERIFY(parser->datObject.localizedTexts.isEmpty());
}

void TestRecordEditor::stepping()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("steps.dat"), japaneseScript()));

    // "Prev Record" on the first record stays there and refills the edit from the model.
    typeLocalized(window, QStringLiteral("edited"));
    // Changes the model behind the edit. The text that shows up after the click can then only come
    // from a refill and not from what was typed.
    parser->datObject.setLocalizedText(0, QStringLiteral("from the model"));
    click(window, "pushButton_prevRec");
    QCOMPARE(recordLabel(window), recordText(0, QString()));
    QCOMPARE(localizedEdit(window), QStringLiteral("from the model"));
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("from the model\n"));

    click(window, "pushButton_nextRec");
    QCOMPARE(recordLabel(window), recordText(1, QStringLiteral("V0001")));
    click(window, "pushButton_nextRec"); // over the jump and command 3
    QCOMPARE(recordLabel(window), recordText(4, QStringLiteral("V0002")));
    QCOMPARE(sourceEdit(window), QStringLiteral("行こう"));

    // "Next Record" on the last record stays there and refills the edit from the model.
    parser->datObject.setLocalizedText(4, QStringLiteral("last"));
    click(window, "pushButton_nextRec");
    QCOMPARE(recordLabel(window), recordText(4, QStringLiteral("V0002")));
    QCOMPARE(localizedEdit(window), QStringLiteral("last"));

    click(window, "pushButton_prevRec");
    QCOMPARE(recordLabel(window), recordText(1, QStringLiteral("V0001")));
    // Entries were made in record order as the records were shown.
    QCOMPARE(parser->datObject.localizedTexts.size(), 3);
    QCOMPARE(parser->datObject.localizedTexts[0].commandIndex, 0);
    QCOMPARE(parser->datObject.localizedTexts[1].commandIndex, 1);
    QCOMPARE(parser->datObject.localizedTexts[2].commandIndex, 4);
}

void TestRecordEditor::steppingBackShowsTheStoredText()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("back.dat"), japaneseScript()));
    click(window, "pushButton_nextRec");
    // The text differs from the source, so the checks can tell whether the way back reads the
    // stored text or starts from the source again.
    typeLocalized(window, QStringLiteral("Доброе утро"));
    click(window, "pushButton_nextRec");
    click(window, "pushButton_prevRec");
    QCOMPARE(localizedEdit(window), QStringLiteral("Доброе утро"));
    QCOMPARE(storedText(parser->datObject, 1), QStringLiteral("Доброе утро\n"));
}

void TestRecordEditor::markupLookingTextsStayPlain()
{
    // Shown as rich text, these would lose their tags, spaces and line breaks, and the edit
    // would store the damaged text back the moment the record is shown.
    const QString source = QStringLiteral("<b>Босс</b>  &lt;злится&gt;");
    const QString translation = QStringLiteral("<i>Boss</i>  is  <u>angry</u>\nreally");
    // The second dialogue is there to step to. Leaving the first record and coming back makes the
    // edit take its text from the model again.
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(source))
        .dialogue("V0002", ScriptBuilder::sjis(QStringLiteral("次")))
        .end();

    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("markup.dat"), script.script()));
    QCOMPARE(sourceEdit(window), source);
    QCOMPARE(localizedEdit(window), source);
    // Showing the record has already stored this text, so damage done by the display would reach
    // the model before a key is pressed.
    QCOMPARE(storedText(parser->datObject, 0), source + QLatin1Char('\n'));

    typeLocalized(window, translation);
    click(window, "pushButton_nextRec");
    click(window, "pushButton_prevRec");
    QCOMPARE(localizedEdit(window), translation);
    QCOMPARE(storedText(parser->datObject, 0), translation + QLatin1Char('\n'));
}

void TestRecordEditor::lengthDisplay_data()
{
    // The length is the number of bytes in the chosen codec plus one for the line feed, and 156 is
    // the most that fits. Above it the label turns red and adds the excess as a negative number:
    // 157 shows as "157(-1)". Texts on both sides of the limit are tried in each codec.
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");

    const QString fits = QStringLiteral("length=<font color=#008800>%1</font>");
    const QString tooLong = QStringLiteral("length=<font color=#880000>%1(%2)</font>");
    const QString latin155(155, QLatin1Char('a'));
    // U+0434 is a Cyrillic letter: two bytes in Shift-JIS, one in CP1251. The same string
    // therefore fits in one codec and is far too long in the other.
    const QString cyrillic155(155, QChar(0x0434));
    QTest::newRow("Shift-JIS 154 Latin") << 1 << latin155.left(154) << fits.arg(155);
    QTest::newRow("Shift-JIS 155 Latin") << 1 << latin155 << fits.arg(156);
    QTest::newRow("Shift-JIS 156 Latin") << 1 << latin155 + 'a' << tooLong.arg(157).arg(-1);
    QTest::newRow("Shift-JIS 159 Latin") << 1 << latin155 + "aaaa" << tooLong.arg(160).arg(-4);
    // 77 letters of two bytes, one of one byte and the line feed give 154 + 1 + 1 = 156, exactly
    // the limit.
    QTest::newRow("Shift-JIS 77 Cyrillic and 1 Latin")
        << 1 << cyrillic155.left(77) + 'a' << fits.arg(156);
    QTest::newRow("Shift-JIS 78 Cyrillic") << 1 << cyrillic155.left(78) << tooLong.arg(157).arg(-1);
    QTest::newRow("Shift-JIS 77 kana and 1 Latin")
        << 1 << QString(77, QChar(0x3042)) + 'a' << fits.arg(156);
    // With one byte a letter CP1251 holds 155 Cyrillic letters and the line feed, where Shift-JIS
    // has room for 77 and one Latin letter.
    QTest::newRow("CP1251 155 Cyrillic") << 0 << cyrillic155 << fits.arg(156);
    QTest::newRow("CP1251 156 Cyrillic")
        << 0 << cyrillic155 + QChar(0x0434) << tooLong.arg(157).arg(-1);
    QTest::newRow("CP1251 155 Latin") << 0 << latin155 << fits.arg(156);
    // Each would be saved as "?": the count goes red and says how many.
    QTest::newRow("CP1251 kana it cannot encode")
        << 0 << QString(3, QChar(0x3042))
        << QStringLiteral("length=<font color=#880000>4 ?×3</font>");
    // The ten letters take 20 bytes and the three spaces 3. The two guillemets and the dash count
    // one byte each as "?", which makes 26, and 27 with the line feed.
    QTest::newRow("Shift-JIS guillemets and dash")
        << 1 << QStringLiteral("«Да» — сказал он")
        << QStringLiteral("length=<font color=#880000>27 ?×3</font>");
    // The same 16 characters can all be written in CP1251, one byte each: 16 + 1 = 17.
    QTest::newRow("CP1251 guillemets and dash")
        << 0 << QStringLiteral("«Да» — сказал он") << fits.arg(17);
    // 155 letters, one "?" and the line feed make 157, so the excess and the count of lost
    // characters appear together.
    QTest::newRow("too long and unencodable")
        << 0 << latin155 + QChar(0x3042)
        << QStringLiteral("length=<font color=#880000>157(-1) ?×1</font>");
    QTest::newRow("empty") << 1 << QString() << fits.arg(1);
    QTest::newRow("41 bytes") << 1 << latin155.left(41) << fits.arg(42);
    // A text that ends in a line feed gets no second one, so "abc" with its line feed is 4 and not
    // 5. The next row shows that a line feed typed in addition does count.
    QTest::newRow("ends in a line feed") << 1 << QStringLiteral("abc\n") << fits.arg(4);
    QTest::newRow("ends in two line feeds") << 1 << QStringLiteral("abc\n\n") << fits.arg(5);
}

void TestRecordEditor::lengthDisplay()
{
    QFETCH(int, codecIndex);
    QFETCH(QString, typed);
    QFETCH(QString, label);

    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("length.dat"), japaneseScript()));
    // The codec is chosen before the text is typed, so the label shows the length in the codec of
    // the row.
    chooseCodec(window, codecIndex);
    typeLocalized(window, typed);
    QCOMPARE(lengthLabel(window), label);
    // Exactly one line feed is added, and only where the text does not end in one.
    const QString stored = typed.endsWith(QLatin1Char('\n')) ? typed : typed + QLatin1Char('\n');
    QCOMPARE(storedText(parser->datObject, 0), stored);
    QCOMPARE(localizedEdit(window), typed); // the edit itself gets no line feed
}

void TestRecordEditor::typingShowsTheLength()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("typing.dat"), japaneseScript()));
    QTextEdit *edit = child<QTextEdit>(window, "textEdit_localized");
    edit->clear();
    // Key events go to the edit itself, so the label and the model have to follow the typing
    // without a step or a button. Five letters and the line feed give 6.
    QTest::keyClicks(edit, QStringLiteral("Hello"));
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>6</font>"));
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("Hello\n"));
}

void TestRecordEditor::codecSwitchStoresTheTextAgain()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("switch.dat"), japaneseScript()));
    click(window, "pushButton_nextRec");
    typeLocalized(window, QStringLiteral("Привет, мир"));
    // Nine letters of two bytes, a comma, a space and the line feed: 18 + 1 + 1 + 1 = 21.
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>21</font>"));

    // Puts a different text into the model, so that the check after the switch shows the text of
    // the edit being stored again over it.
    parser->datObject.setLocalizedText(1, QStringLiteral("replaced behind the edit"));
    chooseCodec(window, 0);
    QCOMPARE(localizedTextCodec, cyrillic());
    // In CP1251 each of the 11 characters takes one byte: 11 + 1 = 12.
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>12</font>"));
    QCOMPARE(storedText(parser->datObject, 1), QStringLiteral("Привет, мир\n"));
    QCOMPARE(recordLabel(window), recordText(1, QStringLiteral("V0001")));
    QCOMPARE(sourceEdit(window), QStringLiteral("おはよう"));
    QCOMPARE(parser->datObject.sourceCodec, japanese()); // the choice never touches decoding

    chooseCodec(window, 1);
    QCOMPARE(localizedTextCodec, japanese());
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>21</font>"));
}

void TestRecordEditor::cyrillicToLatinButton()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("compress.dat"), japaneseScript()));
    typeLocalized(window, QStringLiteral("КОТ кот Ёж"));
    // Eight Cyrillic letters of two bytes, two spaces and the line feed: 16 + 2 + 1 = 19.
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>19</font>"));
    click(window, "pushButton_compress");
    // The look-alikes К, О, Т and the small о become Latin letters, while the small к and т, Ё and
    // ж stay Cyrillic. Four letters shrink from two bytes to one, so the length falls from 19 to
    // 15.
    QCOMPARE(localizedEdit(window), QStringLiteral("KOT кoт Ёж"));
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>15</font>"));
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("KOT кoт Ёж\n"));
    // A second click finds nothing more to replace and must leave the text alone.
    click(window, "pushButton_compress");
    QCOMPARE(localizedEdit(window), QStringLiteral("KOT кoт Ёж"));

    // An empty edit is a valid input for the button; the line feed alone gives the length 1.
    typeLocalized(window, QString());
    click(window, "pushButton_compress");
    QVERIFY(localizedEdit(window).isEmpty());
    QCOMPARE(lengthLabel(window), QStringLiteral("length=<font color=#008800>1</font>"));
}

void TestRecordEditor::saveRebuildsJumps_data()
{
    // codecIndex is the codec the file is saved in, and road is the menu action that opens it
    // again with the same codec. The texts are given in record order; the empty one checks a
    // record that is reduced to its line feed.
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("translations");
    QTest::newRow("Shift-JIS, texts grow and shrink")
        << 1 << "actionLoad_obj"
        << QStringList{QStringLiteral("A much longer line of dialogue than before"),
                       QStringLiteral("T"), QString()};
    QTest::newRow("CP1251, texts grow and shrink")
        << 0 << "actionOpen_script_file_in_CP1251"
        << QStringList{QStringLiteral("Гораздо более длинная реплика, чем была"),
                       QStringLiteral("Г"), QStringLiteral("Да")};
}

void TestRecordEditor::saveRebuildsJumps()
{
    QFETCH(int, codecIndex);
    QFETCH(QString, road);
    QFETCH(QStringList, translations);

    // Command 0 jumps forward across every record, command 3 jumps forward over one record,
    // command 6 calls back to the scene title.
    ScriptBuilder script;
    // The commands are 0 jump to the end, 1 dialogue, 2 title, 3 jump over the next dialogue, 4
    // dialogue with opcode 0x69, 5 the byte 0x7A, 6 call back to the title, 7 end. Labels take no
    // place of their own, so "over" is command 5 and "end" is command 7.
    script.jumpTo(QStringLiteral("end"))
        .dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("あいう")))
        .label(QStringLiteral("title"))
        .sceneTitle(ScriptBuilder::sjis(QStringLiteral("Title")))
        .jumpTo(QStringLiteral("over"))
        .dialogue("V0002", ScriptBuilder::sjis(QStringLiteral("えお")), 0, 0x69)
        .label(QStringLiteral("over"))
        .byte(0x7A)
        .jumpTo(QStringLiteral("title"), 0x14)
        .label(QStringLiteral("end"))
        .end();
    const QByteArray source = script.script();
    const QVector<SplitCommand> sourceCommands = splitCommands(source);
    // Makes sure that splitCommands understands the fixture before its result is used as the
    // measure for the saved file.
    QCOMPARE(sourceCommands.size(), 8);

    MainWindow window;
    QVERIFY(open(window, QStringLiteral("source.dat"), source));
    chooseCodec(window, codecIndex);
    // Each record has to be shown to be edited, so typing and stepping alternate. The three texts
    // go to commands 1, 2 and 4.
    typeLocalized(window, translations[0]);
    click(window, "pushButton_nextRec");
    typeLocalized(window, translations[1]);
    click(window, "pushButton_nextRec");
    typeLocalized(window, translations[2]);
    QCOMPARE(recordLabel(window), recordText(4, QStringLiteral("V0002")));

    const QString savedPath = workingDirectory->filePath(QStringLiteral("localized.dat"));
    user->messages.clear();
    user->answer(savedPath);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Save);
    QCOMPARE(user->questions.last().caption, QStringLiteral("Save dat file"));
    QCOMPARE(user->questions.last().filter, QStringLiteral("Zelvar Script(*.dat)"));

    const QByteArray saved = readFile(savedPath);
    // Success is reported with the size of the file that was written.
    QCOMPARE(user->messages,
             QStringList{QStringLiteral("length=") + QString::number(saved.size())});
    QCOMPARE(saved.left(4), QByteArray("OBJ\0", 4));
    // The size in the header is put together low byte first and must be that of the new file, not
    // of the source. The top byte is made unsigned before it is shifted, so that it cannot run
    // into a sign bit.
    QCOMPARE(qint64(quint8(saved[4]) | quint8(saved[5]) << 8 | quint8(saved[6]) << 16 |
                    quint32(quint8(saved[7])) << 24),
             qint64(saved.size()));

    // Every record carries its new text, encoded in the chosen codec with its line feed.
    QTextCodec *codec = codecIndex == 0 ? cyrillic() : japanese();
    const QVector<SplitCommand> commands = splitCommands(saved);
    QCOMPARE(commands.size(), 8);
    const QByteArray firstText = codec->fromUnicode(translations[0] + QLatin1Char('\n'));
    // The first nine bytes are opcode, audio length, "V0001" and one more byte, 1 + 2 + 5 + 1. A
    // new text must leave them alone; the text length at 9 and the text from 11 on are what
    // changes.
    QCOMPARE(commands[1].bytes.mid(0, 9), sourceCommands[1].bytes.mid(0, 9));
    QCOMPARE(commands[1].bytes.mid(11), firstText);
    QCOMPARE(u16At(commands[1].bytes, 9), firstText.size());
    // A title has its text after the opcode and the two-byte length, so it starts at 3.
    QCOMPARE(commands[2].bytes.mid(3), codec->fromUnicode(translations[1] + QLatin1Char('\n')));
    QCOMPARE(commands[4].bytes.mid(11), codec->fromUnicode(translations[2] + QLatin1Char('\n')));

    // Each jump lands on the start of the same command as before, at its new offset.
    const QVector<QPair<int, int>> jumps{{0, 7}, {3, 5}, {6, 2}};
    for (const auto &jump : jumps) {
        // Checks the pair on the source first, so that a mistake in the table is not taken for a
        // mistake in the saved file.
        QCOMPARE(jumpTarget(sourceCommands[jump.first]), sourceCommands[jump.second].offset);
        QCOMPARE(jumpTarget(commands[jump.first]), commands[jump.second].offset);
        // The distance itself must have changed. Otherwise the texts in between would have kept
        // their total length, and the check above would prove nothing about rebuilding.
        QVERIFY(commands[jump.first].bytes != sourceCommands[jump.first].bytes);
    }

    // Reopened with the codec it was written in, the script walks cleanly and shows the texts.
    MainWindow reopened;
    DatParser *parser = parserWindowOf(reopened);
    user->messages.clear();
    user->answer(savedPath);
    QVERIFY(triggerAction(reopened, road.toLatin1().constData()));
    QVERIFY(user->messages.isEmpty()); // no unresolved-links warning
    QVERIFY(parser->datObject.unresolvedLinks.isEmpty());
    // The line feed added on saving is now a part of the source text.
    QCOMPARE(parser->datObject.sourceText(1), translations[0] + QLatin1Char('\n'));
    QCOMPARE(parser->datObject.sourceText(2), translations[1] + QLatin1Char('\n'));
    QCOMPARE(parser->datObject.sourceText(4), translations[2] + QLatin1Char('\n'));
}

void TestRecordEditor::saveWithoutEditsKeepsTheCommands()
{
    // Texts that already end in a line feed come back unchanged from the edit.
    ScriptBuilder script;
    // Both texts end in a line feed, so saving has none to add, and the jump across them keeps its
    // distance.
    script.jumpTo(QStringLiteral("end"))
        .dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("あいう\n")))
        .sceneTitle(ScriptBuilder::sjis(QStringLiteral("Title\n")))
        .label(QStringLiteral("end"))
        .end();
    MainWindow window;
    QVERIFY(open(window, QStringLiteral("plain.dat"), script.script()));
    // Shows the second record too, so that both texts have passed through the edit before they are
    // saved.
    click(window, "pushButton_nextRec");
    const QString savedPath = workingDirectory->filePath(QStringLiteral("copy.dat"));
    user->answer(savedPath);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    // The whole file is compared byte for byte, header and jump included.
    QCOMPARE(readFile(savedPath), script.script());
}

void TestRecordEditor::saveCancelled()
{
    MainWindow window;
    QVERIFY(open(window, QStringLiteral("keep.dat"), japaneseScript()));
    user->messages.clear();
    user->cancel();
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    // A cancel is no failure and no success: nothing is reported.
    QCOMPARE(user->messages, QStringList());
    // config.ini comes from opening the script, which records it as a recent file. No third file
    // may appear after the cancel.
    QCOMPARE(QDir(workingDirectory->path()).entryList(QDir::Files),
             QStringList({"config.ini", "keep.dat"}));
}

void TestRecordEditor::patchRoundTrip()
{
    // No single codec of the editor can write all three: CP1251 has no kana and Shift-JIS no
    // guillemets. The patch has to bring them back all the same, so it cannot depend on the codec
    // chosen for saving.
    const QStringList translations{QStringLiteral("Глава один"), QStringLiteral("こんにちは、世界"),
                                   QStringLiteral("Ёлка и «кавычки»")};
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("patched.dat"), japaneseScript()));
    typeLocalized(window, translations[0]);
    click(window, "pushButton_nextRec");
    typeLocalized(window, translations[1]);
    click(window, "pushButton_nextRec");
    typeLocalized(window, translations[2]);

    // The answer has no extension; the patch is written as translation.ztp.
    user->answer(workingDirectory->filePath(QStringLiteral("translation")));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Save);
    QCOMPARE(user->questions.last().caption, QStringLiteral("Save text patch"));
    QCOMPARE(user->questions.last().filter, QStringLiteral("Zelvar Text Patch(*.ztp)"));
    const QString patchPath = workingDirectory->filePath(QStringLiteral("translation.ztp"));
    QVERIFY(QFile::exists(patchPath));

    // Opening the script again starts from its source texts; the patch brings the work back.
    QVERIFY(window.openScript(workingDirectory->filePath(QStringLiteral("patched.dat"))));
    QCOMPARE(localizedEdit(window), QStringLiteral("第一章"));
    // The new model holds one entry, made by showing the first record. The other two translations
    // are gone from memory until the patch is loaded.
    QCOMPARE(parser->datObject.localizedTexts.size(), 1);
    user->messages.clear();
    user->answer(patchPath);
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Open);
    QCOMPARE(user->questions.last().caption, QStringLiteral("Open text patch"));
    QCOMPARE(user->questions.last().filter, QStringLiteral("Zelvar Text Patch(*.ztp)"));
    QVERIFY(user->messages.isEmpty());

    // The record on screen shows the loaded text at once.
    QCOMPARE(localizedEdit(window), translations[0]);
    QCOMPARE(storedText(parser->datObject, 0), translations[0] + QLatin1Char('\n'));
    // Stepping through all records shows that the patch filled those that were not on screen when
    // it was loaded.
    click(window, "pushButton_nextRec");
    QCOMPARE(localizedEdit(window), translations[1]);
    click(window, "pushButton_nextRec");
    QCOMPARE(localizedEdit(window), translations[2]);
    click(window, "pushButton_prevRec");
    click(window, "pushButton_prevRec");
    QCOMPARE(localizedEdit(window), translations[0]);
}

void TestRecordEditor::patchExtension_data()
{
    // answer is the name given in the dialog, written the name of the file that must appear.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "texts"
                                  << "texts.ztp";
    QTest::newRow(".ztp") << "texts.ztp"
                          << "texts.ztp";
    // The extension is compared with its case, so ".ZTP" does not count as the patch's own and
    // ".ztp" is added to it.
    QTest::newRow(".ZTP in capitals") << "texts.ZTP"
                                      << "texts.ZTP.ztp";
    QTest::newRow("another extension") << "texts.txt"
                                       << "texts.txt.ztp";
}

void TestRecordEditor::patchExtension()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);

    MainWindow window;
    QVERIFY(open(window, QStringLiteral("script.dat"), japaneseScript()));
    user->answer(workingDirectory->filePath(answer));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    // Listing the whole folder also shows that no file was left under the name as answered. Both
    // lists are sorted, since the place of the patch depends on its name.
    QStringList expected{"config.ini", "script.dat", written};
    expected.sort();
    QCOMPARE(QDir(workingDirectory->path()).entryList(QDir::Files, QDir::Name), expected);
    // The length 4 is given because the zero byte belongs to the mark and would otherwise end the
    // string.
    QVERIFY(readFile(workingDirectory->filePath(written)).startsWith(QByteArray("ZTP\0", 4)));
}

void TestRecordEditor::patchDialogsCancelled()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(open(window, QStringLiteral("script.dat"), japaneseScript()));
    // Leaves a translation unsaved, which both cancelled dialogs have to keep.
    typeLocalized(window, QStringLiteral("перевод"));
    user->messages.clear();

    user->cancel();
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QCOMPARE(user->messages, QStringList());
    QCOMPARE(QDir(workingDirectory->path()).entryList(QDir::Files),
             QStringList({"config.ini", "script.dat"}));

    user->messages.clear();
    user->cancel();
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    QCOMPARE(user->messages, QStringList());
    // Cancelling the choice of a patch asks nothing, although a translation is unsaved. The list
    // has collected since the start of the test, so the save dialog is covered too.
    QVERIFY(user->decisions.isEmpty());
    QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("перевод\n"));
    QCOMPARE(localizedEdit(window), QStringLiteral("перевод"));
}

void TestRecordEditor::patchOverAFileTheDialogOfferedToReplace_data()
{
    // The answer to "Save text patch": a file that exists without the patch's extension, which
    // the dialog offered to replace; the user's answer to the question that follows.
    QTest::addColumn<QString>("answer");
    // named is how the question has to begin: the open script is called by its role, any other
    // file just "The file".
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("yes");
    QTest::newRow("the open script, then no") << "script.dat"
                                              << "The open script" << false;
    QTest::newRow("the open script, then yes") << "script.dat"
                                               << "The open script" << true;
    QTest::newRow("another file, then no") << "notes.txt"
                                           << "The file" << false;
    QTest::newRow("another file, then yes") << "notes.txt"
                                            << "The file" << true;
}

void TestRecordEditor::patchOverAFileTheDialogOfferedToReplace()
{
    QFETCH(QString, answer);
    QFETCH(QString, named);
    QFETCH(bool, yes);
    MainWindow window;
    QVERIFY(open(window, QStringLiteral("script.dat"), japaneseScript()));
    // This file exists in every row, so the checks at the end can show that it was left alone even
    // when it was not the answer.
    QFile notes(workingDirectory->filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // Returns the number of bytes written: the text has 22. The file is then closed so that the
    // bytes are on disk before the action runs.
    QCOMPARE(notes.write("the translator's notes"), qint64(22));
    notes.close();
    typeLocalized(window, QStringLiteral("перевод"));
    // Taken before the action, as the measure for the script afterwards.
    const QByteArray script = readFile(workingDirectory->filePath(QStringLiteral("script.dat")));
    user->messages.clear();
    user->answer(workingDirectory->filePath(answer));
    user->reply(yes ? Questions::Answer::Yes : Questions::Answer::No);
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));

    // Asked once, naming the file the dialog asked about and the one that would be written.
    const QString written = workingDirectory->filePath(answer + QStringLiteral(".ztp"));
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(user->decisions[0].kind, Questions::Kind::YesNo);
    const QString question = user->decisions[0].text;
    QVERIFY2(question.startsWith(named + QLatin1Char(' ') +
                                 QDir::toNativeSeparators(workingDirectory->filePath(answer)) +
                                 QStringLiteral(" stays as it is")),
             qPrintable(question));
    QVERIFY2(question.contains(QDir::toNativeSeparators(written)), qPrintable(question));
    // Neither answer is a failure, so no message follows the question.
    QCOMPARE(user->messages, QStringList());
    // The file the dialog asked about is never written; the patch only on yes.
    QCOMPARE(readFile(workingDirectory->filePath(QStringLiteral("script.dat"))), script);
    QCOMPARE(readFile(workingDirectory->filePath(QStringLiteral("notes.txt"))),
             QByteArray("the translator's notes"));
    // The patch exists exactly when the answer was yes.
    QCOMPARE(QFileInfo::exists(written), yes);
    if (yes)
        QVERIFY(readFile(written).startsWith(QByteArray("ZTP\0", 4)));
}

void TestRecordEditor::scriptNeverReplacesTheOpenPatch_data()
{
    // The answer to "Save dat file" once the patch texts.ztp is saved: the patch, or a name of it.
    QTest::addColumn<QString>("answer");
    QTest::newRow("the patch") << "texts.ztp";
    // Comparing the paths as strings would miss this spelling and the link in the next row; both
    // lead to the same file.
    QTest::newRow("the patch spelt otherwise") << "./sub/../texts.ztp";
    QTest::newRow("a link to the patch") << "link.ztp";
}

void TestRecordEditor::scriptNeverReplacesTheOpenPatch()
{
    QFETCH(QString, answer);
    MainWindow window;
    QVERIFY(open(window, QStringLiteral("script.dat"), japaneseScript()));
    // The folder has to exist for "./sub/../texts.ztp" to be a path the system can follow.
    QVERIFY(QDir(workingDirectory->path()).mkdir(QStringLiteral("sub")));
    typeLocalized(window, QStringLiteral("перевод"));
    const QString patch = workingDirectory->filePath(QStringLiteral("texts.ztp"));
    user->answer(patch);
    // Saving makes texts.ztp the patch of the open script, which is what the later save has to
    // recognise.
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    const QByteArray saved = readFile(patch);
    QVERIFY(saved.startsWith(QByteArray("ZTP\0", 4)));
    // A second name for the patch in the same folder, used by the last row.
    QVERIFY(QFile::link(patch, workingDirectory->filePath(QStringLiteral("link.ztp"))));
    user->messages.clear();
    user->answer(workingDirectory->filePath(answer));
    // Even a yes must not let the script be written over the patch.
    user->reply(Questions::Answer::Yes);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    // The patch keeps its bytes, and one message tells why nothing was saved.
    QCOMPARE(readFile(patch), saved);
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().contains(QStringLiteral("the text patch of the open script")),
             qPrintable(user->messages.first()));
}

// Starts the application object that the widgets need and runs the slots of the class. The moc
// file included next holds the meta-object code through which Qt Test finds them.
QTEST_MAIN(TestRecordEditor)
#include "tst_record_editor.moc"
