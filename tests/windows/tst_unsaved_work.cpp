// The main window never drops or hides a translation: the record display follows every new
// model, and unsaved translations are asked about before anything replaces them.
#include "WindowTestSupport.h"

#include "bootbin/BootBinEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCodec>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads what the model holds for a command, as opposed to what the edit field shows; the tests
// need both, since the field hides the closing line feed. A command without an entry gives an
// empty string, the same as an entry with an empty text.
QString storedText(const DatObject &model, int index)
{
    for (const LocalizedText &entry : model.localizedTexts) {
        if (entry.commandIndex == index)
            return entry.text;
    }
    return QString();
}

// Here the records are commands 0 and 1, and the end command makes three in all. The indexes
// passed to storedText() and the command count checked in the last test follow from this layout.
QByteArray scriptWithLines(const QString &first, const QString &second)
{
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(first))
        .dialogue("V0002", ScriptBuilder::sjis(second))
        .end();
    return script.script();
}

// The part of the title that stays the same. With a script open, its file name and "[*]" come
// before it; Qt shows that placeholder as the modified mark, but windowTitle() returns it as
// written, so the expected titles contain it whether or not anything is unsaved.
const QString Title = QStringLiteral("Bramoria Zelvar no Tindaleo Translation Tool");

} // namespace

// Puts an unsaved translation into the window, does something that would replace or close it, and
// checks three things against each other: the model, the edit fields and the unsaved mark. As in
// the saving tests, dialog answers are queued before the step that needs them, and the questions
// asked are read from decisions afterwards. openWithAnEdit() and runRoad() hold the steps that
// several tests share.
class TestUnsavedWork : public WindowTestCase {
    Q_OBJECT

private slots:
    void titleFollowsTheScriptAndItsChanges();
    void showingAndSteppingChangesNothing();

    void replacingRoadsAsk_data();
    void replacingRoadsAsk();
    void saveAnswerSavesThePatchFirst_data();
    void saveAnswerSavesThePatchFirst();
    void closingAsks_data();
    void closingAsks();
    void closingAsksAboutBootReplacements_data();
    void closingAsksAboutBootReplacements();

    void secondWalkShowsTheNewModel_data();
    void secondWalkShowsTheNewModel();
    void loadedPatchIsShownAndKept_data();
    void loadedPatchIsShownAndKept();

    void notAScriptAsksBeforeWalking_data();
    void notAScriptAsksBeforeWalking();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Opens first.dat and types a translation into its first record.
    void openWithAnEdit(MainWindow &window);
    // Runs one of the roads that replace the model.
    void runRoad(MainWindow &window, const QString &road, const QString &path);
};

// Returns the full path of the new file in the working directory, or an empty string if writing
// failed.
QString TestUnsavedWork::write(const QString &name, const QByteArray &bytes)
{
    const QString path = workingDirectory->filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

// Leaves first.dat open with "Один" in its first record, the unsaved mark set and no messages
// recorded. A failed QVERIFY in here returns from this helper only: the test is marked as failed,
// but its caller runs on.
void TestUnsavedWork::openWithAnEdit(MainWindow &window)
{
    const QString first = write(QStringLiteral("first.dat"),
                                scriptWithLines(QStringLiteral("一"), QStringLiteral("二")));
    QVERIFY(window.openScript(first));
    // Checked before typing so that the mark seen afterwards can only come from the edit and not
    // from opening the script.
    QVERIFY(!window.hasUnsavedTranslations());
    typeLocalized(window, QStringLiteral("Один"));
    QVERIFY(window.hasUnsavedTranslations());
    user->messages.clear();
}

// Turns a row's road into the clicks or calls a user would make. A name without a branch of its
// own is taken as the object name of an action that asks for a file, so such roads can be added to
// the data without touching this method.
void TestUnsavedWork::runRoad(MainWindow &window, const QString &road, const QString &path)
{
    DatParser *parser = parserWindowOf(window);
    if (road == QLatin1String("command line")) {
        window.openScript(path);
    } else if (road == QLatin1String("recent file")) {
        // The path has to come first in the menu, because the first entry is the one triggered.
        window.addRecentFile(path);
        child<QMenu>(window, "menuOpenRecent")->actions().first()->trigger();
    } else if (road == QLatin1String("parser window walk")) {
        // This road takes two steps, loading the bytes and then starting the walk. The test allows
        // one question for the whole road, so the two steps together must not ask twice.
        parser->loadFile(path);
        child<QPushButton>(*parser, "pushButton_start")->click();
    } else if (road == QLatin1String("Load patch from file")) {
        user->answer(path);
        triggerAction(window, "actionLoad_patch_from_file");
    } else {
        user->answer(path);
        triggerAction(window, road.toLatin1().constData());
    }
}

// Takes the unsaved mark through its changes in one session: set by typing, cleared by typing the
// old text back, by saving a patch and by saving the script, and set again by the next edit. Each
// step starts from the state the previous one left, so their order matters.
void TestUnsavedWork::titleFollowsTheScriptAndItsChanges()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), Title);
    QVERIFY(!window.isWindowModified());
    openWithAnEdit(window);
    QCOMPARE(window.windowTitle(), QStringLiteral("first.dat[*] - ") + Title);
    QVERIFY(window.isWindowModified());

    // Typing the text back as it was leaves nothing unsaved.
    typeLocalized(window, QStringLiteral("一"));
    QVERIFY(!window.isWindowModified());
    typeLocalized(window, QStringLiteral("Один"));

    user->answer(workingDirectory->filePath(QStringLiteral("work")));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("work.ztp"))));
    QVERIFY(!window.isWindowModified());
    typeLocalized(window, QStringLiteral("Один!"));
    QVERIFY(window.isWindowModified());

    // Saving the script clears the mark as well, because either codec can hold "Один!" in full.
    // Had characters been lost, the mark would have to stay.
    user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("out.dat"))));
    QVERIFY(!window.isWindowModified());
}

void TestUnsavedWork::showingAndSteppingChangesNothing()
{
    // Showing a record stores its text with a closing line feed; that is no change of the user's.
    MainWindow window;
    // One text comes without a closing line feed and one with it, so both ways of storing a shown
    // record are met while stepping forward and back.
    const QString path = write(QStringLiteral("s.dat"),
                               scriptWithLines(QStringLiteral("一"), QStringLiteral("二\n")));
    QVERIFY(window.openScript(path));
    child<QPushButton>(window, "pushButton_nextRec")->click();
    child<QPushButton>(window, "pushButton_prevRec")->click();
    QVERIFY(!window.hasUnsavedTranslations());
    QVERIFY(window.close());
    QVERIFY(user->decisions.isEmpty());
}

// Six roads with two answers each make twelve rows. The two names that begin with "action" are
// object names used as they stand; the other four have branches in runRoad().
void TestUnsavedWork::replacingRoadsAsk_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("answer");
    const QStringList roads{
        QStringLiteral("actionLoad_obj"),     QStringLiteral("actionOpen_script_file_in_CP1251"),
        QStringLiteral("recent file"),        QStringLiteral("command line"),
        QStringLiteral("parser window walk"), QStringLiteral("Load patch from file")};
    for (const QString &road : roads) {
        QTest::newRow(qPrintable(road + QStringLiteral(", cancel")))
            << road << int(Questions::Answer::Cancel);
        QTest::newRow(qPrintable(road + QStringLiteral(", discard")))
            << road << int(Questions::Answer::Discard);
    }
}

// Whatever the road, there must be one question and it must name the script whose translation is
// at stake. After a cancel the model, both fields and the title are as before; after a discard the
// window shows the new content with nothing unsaved.
void TestUnsavedWork::replacingRoadsAsk()
{
    QFETCH(QString, road);
    QFETCH(int, answer);

    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    openWithAnEdit(window);
    QString path;
    if (road == QLatin1String("Load patch from file")) {
        // The patch is built from a second model with the same commands, so its two texts match
        // the two records of the open script. A differing count would bring up a question of its
        // own and upset the single decision expected below.
        DatObject patchSource;
        patchSource.commands = parser->datObject.commands;
        patchSource.setLocalizedText(0, QStringLiteral("Из патча\n"));
        patchSource.setLocalizedText(1, QStringLiteral("Второй\n"));
        QByteArray patch;
        QVERIFY(patchSource.buildTextPatch(&patch, nullptr));
        path = write(QStringLiteral("other.ztp"), patch);
    } else {
        // The same bytes in either codec.
        path = write(QStringLiteral("second.dat"),
                     scriptWithLines(QStringLiteral("three"), QStringLiteral("four")));
    }

    user->reply(Questions::Answer(answer));
    runRoad(window, road, path);
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(user->decisions[0].kind, Questions::Kind::SaveDiscardCancel);
    QVERIFY(user->decisions[0].text.contains(QStringLiteral("first.dat")));

    if (answer == int(Questions::Answer::Cancel)) {
        // A cancel changes nothing and reports nothing.
        QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("Один\n"));
        QCOMPARE(localizedEdit(window), QStringLiteral("Один"));
        QCOMPARE(sourceEdit(window), QStringLiteral("一"));
        QVERIFY(window.hasUnsavedTranslations());
        QCOMPARE(window.windowTitle(), QStringLiteral("first.dat[*] - ") + Title);
        if (road != QLatin1String("recent file"))
            QCOMPARE(user->messages, QStringList());
    } else if (road == QLatin1String("Load patch from file")) {
        // A freshly loaded patch is not unsaved work, since its texts are already in a file.
        QCOMPARE(localizedEdit(window), QStringLiteral("Из патча"));
        QVERIFY(!window.hasUnsavedTranslations());
    } else {
        // A newly opened script shows its own text in both fields until something is typed, hence
        // "three" on either side.
        QCOMPARE(sourceEdit(window), QStringLiteral("three"));
        QCOMPARE(localizedEdit(window), QStringLiteral("three"));
        QVERIFY(!window.hasUnsavedTranslations());
        QCOMPARE(window.windowTitle(), QStringLiteral("second.dat[*] - ") + Title);
    }
}

void TestUnsavedWork::saveAnswerSavesThePatchFirst_data()
{
    QTest::addColumn<bool>("dialogCancelled");
    QTest::newRow("patch saved, then opened") << false;
    QTest::newRow("patch dialog cancelled, nothing opened") << true;
}

// Answering "save" leads into the patch dialog, so two inputs are queued: the answer itself, then
// a file name or a cancel. Opening may go on only after the patch has been written; openScript()
// reports by its result whether it did.
void TestUnsavedWork::saveAnswerSavesThePatchFirst()
{
    QFETCH(bool, dialogCancelled);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    openWithAnEdit(window);
    const QString second = write(QStringLiteral("second.dat"),
                                 scriptWithLines(QStringLiteral("三"), QStringLiteral("四")));
    const QString patch = workingDirectory->filePath(QStringLiteral("saved.ztp"));

    user->reply(Questions::Answer::Save);
    if (dialogCancelled)
        user->cancel();
    else
        user->answer(patch);
    const bool opened = window.openScript(second);
    QCOMPARE(opened, !dialogCancelled);
    QCOMPARE(user->questions.first().caption, QStringLiteral("Save text patch"));
    QCOMPARE(QFile::exists(patch), !dialogCancelled);
    // Backing out of the file dialog counts as backing out of opening. Going on here would lose
    // the translation the user had just asked to save.
    if (dialogCancelled) {
        QCOMPARE(storedText(parser->datObject, 0), QStringLiteral("Один\n"));
        QVERIFY(window.hasUnsavedTranslations());
        return;
    }
    QCOMPARE(sourceEdit(window), QStringLiteral("三"));
    // The saved patch brings the translation back into the first script.
    QVERIFY(window.openScript(workingDirectory->filePath(QStringLiteral("first.dat"))));
    // It holds both records, so it loads without the question about another script's patch.
    user->decisions.clear();
    user->answer(patch);
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    QVERIFY(user->decisions.isEmpty());
    QCOMPARE(localizedEdit(window), QStringLiteral("Один"));
}

void TestUnsavedWork::closingAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel keeps the window") << int(Questions::Answer::Cancel) << false;
    QTest::newRow("discard closes") << int(Questions::Answer::Discard) << true;
}

// Opens the tool windows next to a window with unsaved work and closes the main window. Discarding
// gives up the translations without clearing the mark, so hasUnsavedTranslations() is true after
// either answer.
void TestUnsavedWork::closingAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    MainWindow window;
    window.show();
    openWithAnEdit(window);
    QVERIFY(triggerAction(window, "actionParser_Window"));
    QVERIFY(triggerAction(window, "actionShift_JIS_to_hex"));
    QVERIFY(triggerAction(window, "actionBoot_bin_patcher"));
    QVERIFY(triggerAction(window, "actionRecords_window"));
    QWidgetList toolWindows;
    QWidget *records = nullptr;
    // Sorts the visible top-level windows. Menus are top-level widgets too and have to be skipped.
    // The records window is recognised by its class name and kept apart, because it closes with
    // the main window while the other three stay.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == &window || !widget->isVisible() || widget->inherits("QMenu"))
            continue;
        if (widget->inherits("WorkspaceWindow"))
            records = widget;
        else
            toolWindows << widget;
    }
    QCOMPARE(toolWindows.size(), 3);
    QVERIFY(records);
    // Connected before closing, since a spy sees only signals sent after it was made. By default
    // Qt quits the application on lastWindowClosed, so a count of zero means the remaining tool
    // windows keep the program alive.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    user->reply(Questions::Answer(answer));
    QCOMPARE(window.close(), closes);
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(window.hasUnsavedTranslations(), true);
    // The tool windows stay open and keep the program running; the records window of the
    // translations just given up goes with the main window.
    for (QWidget *toolWindow : qAsConst(toolWindows))
        QVERIFY2(toolWindow->isVisible(), toolWindow->metaObject()->className());
    QCOMPARE(records->isVisible(), !closes);
    QCOMPARE(lastWindowClosed.count(), 0);
}

void TestUnsavedWork::closingAsksAboutBootReplacements_data()
{
    QTest::addColumn<bool>("editorOpen");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // The cancel queued in this row must go unused: the editor stays open with its replacement,
    // nothing is about to be lost, and the main window closes without a question.
    QTest::newRow("open editor stays with its replacements")
        << true << int(Questions::Answer::Cancel) << true;
    QTest::newRow("hidden editor, cancel keeps the tool and the replacement")
        << false << int(Questions::Answer::Cancel) << false;
    QTest::newRow("hidden editor, discard ends the tool")
        << false << int(Questions::Answer::Discard) << true;
}

// Replacements in the boot executable that are not saved are asked about before they would go:
// an open editor stays open with them; a hidden one would end with the tool.
void TestUnsavedWork::closingAsksAboutBootReplacements()
{
    QFETCH(bool, editorOpen);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    MainWindow window;
    window.show();
    QVERIFY(triggerAction(window, "actionBoot_bin_patcher"));
    BootBinEditor *editor = nullptr;
    // The editor is found by its type among the top-level widgets, after the action has opened it.
    // With no match the pointer stays null, which the check below catches before it is used.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<BootBinEditor *>(widget))
            editor = found;
    }
    QVERIFY(editor && editor->isVisible());
    // The length is given because the text contains zero bytes; without it QByteArray would stop
    // at the first one and keep just "ELF". The nine bytes are 3 + 1 + 4 + 1.
    const QByteArray content("ELF\0menu\0", 9);
    const QString path = write(QStringLiteral("boot.bin"), content);
    user->answer(path);
    editor->findChild<QPushButton *>(QStringLiteral("pushButton_open_file"))->click();
    // The editor is worked through its own widgets in the order a user needs: the file, the text
    // to look for, then the replacement. "Да" takes no more room than the four bytes of "menu" in
    // CP1251 or in Shift-JIS.
    editor->findChild<QLineEdit *>(QStringLiteral("lineEdit_find_text"))->setText("menu");
    editor->findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    editor->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"))->setText("Да");
    editor->findChild<QPushButton *>(QStringLiteral("pushButton_replace"))->click();
    QVERIFY(user->messages.isEmpty());
    QVERIFY(editor->hasUnsavedReplacements());
    if (!editorOpen)
        editor->hide();
    user->reply(Questions::Answer(answer));
    QCOMPARE(window.close(), closes);
    QCOMPARE(user->decisions.size(), editorOpen ? 0 : 1);
    if (!editorOpen)
        QVERIFY(user->decisions.first().text.contains(path));
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(editor->isVisible(), editorOpen);
    // The replacement survives if the editor is open or the main window did not close. For the
    // three rows that gives true, true and false: only a discard with the editor hidden drops it.
    // The file itself is the same in all of them, as no answer here writes it.
    QCOMPARE(editor->hasUnsavedReplacements(), editorOpen || !closes);
    QCOMPARE(readFile(path), content);
}

void TestUnsavedWork::secondWalkShowsTheNewModel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("second click on Начать") << "again";
    QTest::newRow("walk with Заполнять объект dat off") << "unfilled";
}

// A second walk that yields no records must clear the display too. If the old record stayed on
// screen, the next keystroke would store its text into a model it does not belong to.
void TestUnsavedWork::secondWalkShowsTheNewModel()
{
    QFETCH(QString, how);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    const QString path =
        write(QStringLiteral("s.dat"), scriptWithLines(QStringLiteral("一"), QStringLiteral("二")));
    QVERIFY(window.openScript(path));
    // With filling switched off, the cursor is put back to 8 so that the walk has the script in
    // front of it and still adds nothing to the model. In the other row the cursor is left where
    // the first walk put it.
    if (how == QLatin1String("unfilled")) {
        child<QCheckBox>(*parser, "checkBox_2")->click();
        parser->cursor = 8;
    }
    user->messages.clear();
    child<QPushButton>(*parser, "pushButton_start")->click();

    // The model is empty: nothing of the old record stays to be stored or saved.
    QCOMPARE(parser->datObject.nextTextCommand(-1), -1);
    QCOMPARE(user->messages, QStringList{QStringLiteral("No text records in this script.")});
    QCOMPARE(sourceEdit(window), QString());
    QCOMPARE(localizedEdit(window), QString());
    QCOMPARE(child<QLabel>(window, "label_info")->text(), QString());
    // With no record on screen, typed text has nowhere to go and must not create an entry in the
    // model.
    typeLocalized(window, QStringLiteral("typed after"));
    QVERIFY(parser->datObject.localizedTexts.isEmpty());
}

void TestUnsavedWork::loadedPatchIsShownAndKept_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("codec switch") << "codec";
    QTest::newRow("Cyrillic -> Latin") << "compress";
    QTest::newRow("a keystroke") << "key";
}

// Loads a patch over the shown record and then does something that stores the field again. If the
// field still held the text from before the patch, that step would write it over the loaded one;
// the second record, never shown, shows that the rest of the patch is left alone.
void TestUnsavedWork::loadedPatchIsShownAndKept()
{
    QFETCH(QString, then);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    const QString path =
        write(QStringLiteral("s.dat"), scriptWithLines(QStringLiteral("一"), QStringLiteral("二")));
    QVERIFY(window.openScript(path));
    DatObject patchSource;
    patchSource.commands = parser->datObject.commands;
    patchSource.setLocalizedText(0, QStringLiteral("Яхта\n"));
    patchSource.setLocalizedText(1, QStringLiteral("Два\n"));
    QByteArray patch;
    QVERIFY(patchSource.buildTextPatch(&patch, nullptr));
    user->answer(write(QStringLiteral("p.ztp"), patch));
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    QCOMPARE(localizedEdit(window), QStringLiteral("Яхта"));

    QString expected = QStringLiteral("Яхта\n");
    if (then == QLatin1String("codec")) {
        child<QComboBox>(window, "comboBox")->setCurrentIndex(0);
    } else if (then == QLatin1String("compress")) {
        // Of the four letters in "Яхта", the Cyrillic "х" and "а" are swapped for Latin ones that
        // look the same, while "Я" and "т" stay. The expected string therefore mixes both
        // alphabets and should not be retyped by hand.
        child<QPushButton>(window, "pushButton_compress")->click();
        expected = QStringLiteral("Яxтa\n");
    } else {
        // The cursor is moved to the start so that the key lands in front of the text, which gives
        // "!Яхта"; the rest of the word shows that the loaded text was the one being edited.
        QTextEdit *edit = child<QTextEdit>(window, "textEdit_localized");
        edit->setFocus();
        edit->moveCursor(QTextCursor::Start);
        QTest::keyClicks(edit, QStringLiteral("!"));
        expected = QStringLiteral("!Яхта\n");
    }
    QCOMPARE(storedText(parser->datObject, 0), expected);
    QCOMPARE(storedText(parser->datObject, 1), QStringLiteral("Два\n"));
}

void TestUnsavedWork::notAScriptAsksBeforeWalking_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("walked");
    const QByteArray text("Just some notes, not a script\n");
    QTest::newRow("text file, no") << text << int(Questions::Answer::No) << false;
    QTest::newRow("text file, yes") << text << int(Questions::Answer::Yes) << true;
    // An empty file is no script either and gets the same question. The last row has eight bytes,
    // 3 + 1 + 1 + 3, with an X where the zero byte should follow "OBJ"; the length is given
    // because of the zeros at its end.
    QTest::newRow("empty file, no") << QByteArray() << int(Questions::Answer::No) << false;
    QTest::newRow("OBJ without its zero byte, no")
        << QByteArray("OBJX\x10\0\0\0", 8) << int(Questions::Answer::No) << false;
}

// Opens a proper script first, so that there is something to lose, and then a file that does not
// look like one. openScript() returns whether the walk took place: "yes" loads the bytes as they
// are, while "no" must leave the first script fully in place.
void TestUnsavedWork::notAScriptAsksBeforeWalking()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, answer);
    QFETCH(bool, walked);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    const QString script =
        write(QStringLiteral("s.dat"), scriptWithLines(QStringLiteral("一"), QStringLiteral("二")));
    QVERIFY(window.openScript(script));
    const QByteArray dataBefore = parser->data;
    const QString other = write(QStringLiteral("notes.dat"), bytes);
    user->messages.clear();
    user->reply(Questions::Answer(answer));
    QCOMPARE(window.openScript(other), walked);
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(user->decisions[0].kind, Questions::Kind::YesNo);
    QVERIFY(user->decisions[0].text.contains(QDir::toNativeSeparators(other)));
    if (walked) {
        QCOMPARE(parser->data, bytes);
        return;
    }
    // Nothing changed: the bytes, the model, the record and the recent files.
    QCOMPARE(parser->data, dataBefore);
    QCOMPARE(sourceEdit(window), QStringLiteral("一"));
    QCOMPARE(parser->datObject.commands.size(), 3);
    QCOMPARE(user->messages, QStringList());
    // The refused file must not enter the recent files either, so the first entry is still the
    // script opened at the start.
    QCOMPARE(child<QMenu>(window, "menuOpenRecent")->actions().first()->data().toString(), script);
}

// Gives this test a main() of its own, so it is built as a program separate from the saving tests.
QTEST_MAIN(TestUnsavedWork)
#include "tst_unsaved_work.moc"
