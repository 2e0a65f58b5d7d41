/*
 * Drives a main window through its widgets, keys and actions and checks that the records table,
 * the translation edit, the document and the files on disk keep agreeing. A typical test writes a
 * small script into the working directory, opens it, acts by key or click, and reads the result
 * back from the model and from the other window. Replies to dialogs are queued on the shared user
 * object before the step that asks, in the order of asking; what was asked and told is checked
 * afterwards. The user settings are one store for the whole suite, so a test that depends on a
 * setting first puts it into the state it needs. Records are addressed by command index, table
 * rows by position, and the two differ.
 */
#include "WindowTestSupport.h"
#include <QAction>
#include "app/Questions.h"
#include "script/ReviewMarks.h"
#include "script/TranslationDocument.h"
#include "app/RecordsModel.h"
#include "app/TranslatorWorkspace.h"
#include "app/UserSettings.h"
#include "app/WorkspaceWindow.h"
#include "script/SpeakerNameTable.h"
#include "script/FileIO.h"
#include "script/RecordStatus.h"
#include "script/TranslationDocument.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTextCodec>
#include <QTextEdit>
#include <QTreeWidget>

#include <sys/stat.h>

// The records window and the workspace menu working with the main window: every road through
// the object names a translator's hands would take.
class TestWorkspace : public WindowTestCase {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once, before the first test.
    void initTestCase();
    void viewAndEditorFollowEachOther();
    void typingUpdatesTheRowAndTheProgress();
    void replaceAndItsUndoReachTheEditor();
    // A slot whose name ends in _data is not a test of its own: it fills the table of rows, and
    // the slot of the same name without the ending runs once per row.
    void steppingKeysFromTheTranslationEdit_data();
    void steppingKeysFromTheTranslationEdit();
    void tabLeavesTheTranslationEdit();
    void keysClashWithNoStandardKey();
    void keyboardFlow();
    void findAndGoToBringTheRecordsWindow_data();
    void findAndGoToBringTheRecordsWindow();
    void cyrillicToLatinIsOneUndoStep();
    void eachRecordKeepsItsUndoHistory();
    void patchBesideTheScriptIsOffered_data();
    void patchBesideTheScriptIsOffered();
    void savingAPatchProposesTheScriptsName();
    void exchangeRoundTrip_data();
    void exchangeRoundTrip();
    void importOfABrokenFileNamesIt();
    void exportNeverWritesOverTheScript();
    void exportNeverWritesOverThePatch();
    void exchangeRefusesWhatIsNoFile_data();
    void exchangeRefusesWhatIsNoFile();
    void recordsWindowComesWithTheScriptUntilClosed();
    void olderTranslationCarriedOverMarksChangedSources();
    void filteredTypingStaysInTheChosenRecord();
    void editedAndUndoneIsUntranslatedInWindowAndExport();
    void recordsWindowOpensBesideAndKeepsItsPlace();
    void missingDictionaryIsToldOnce();
    void reviewMarksGoThroughExchangeFiles_data();
    void reviewMarksGoThroughExchangeFiles();
    void replaceAndImportAreStepsOfOneHistory();
    void findNextSelectsEachMatchInTheEditor();

private:
    // The per-user settings of this suite, away from the user's own.
    QTemporaryDir userSettingsDir;
    // Four records: a title (command 0), two lines by speaker 1 (2 and 3), one by speaker 2 (5).
    QString writeScript(const QString &name = QStringLiteral("s0001.dat"));
    // Returns void because QVERIFY and QCOMPARE leave the function they stand in with a bare
    // return.
    void open(MainWindow &window, const QString &path);
    static TranslatorWorkspace *workspaceOf(MainWindow &window)
    {
        // The window is searched for the workspace by type, so this relies on the main window
        // having it among its child objects.
        return window.findChild<TranslatorWorkspace *>();
    }
    // The translation edit. Its plain text comes without the closing line end that the model holds
    // for a record once shown: the edit says "第一話" where the model says "第一話\n".
    static QTextEdit *localized(MainWindow &window)
    {
        return child<QTextEdit>(window, "textEdit_localized");
    }
    // Focus for a window shown with no window manager to hand it out.
    static void focus(QWidget *widget)
    {
        // Shown here because many tests never show the main window themselves, and a hidden window
        // cannot take the keyboard focus.
        widget->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
        // Asked again until the X server has handed it over: another window may be mapping.
        for (int i = 0; i < 100 && !widget->hasFocus(); ++i) {
            // Both requests are needed: setFocus only settles which widget has the focus inside
            // its window, and that counts for the application once the window is active. With 100
            // rounds of 20 ms the loop gives up after about two seconds, and the check below then
            // fails.
            widget->window()->activateWindow();
            widget->setFocus();
            QTest::qWait(20);
        }
        QVERIFY(widget->hasFocus());
    }
};

void TestWorkspace::initTestCase()
{
    // An invalid temporary directory has no usable path, so this is checked before the settings
    // are sent there.
    QVERIFY(userSettingsDir.isValid());
    // setPath does not reach QSettings objects that already exist, so it has to run before the
    // first of them is made. NativeFormat is named because the path is kept separately for each
    // format and scope.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userSettingsDir.path());
}

// Writes the script and returns its full path. The content is the same for each name, so a second
// call with the same name puts the same script back, and a call with another name gives an equal
// script to migrate from or to open next.
QString TestWorkspace::writeScript(const QString &name)
{
    // The texts go into the script as Shift-JIS bytes; the expectations in the tests are the
    // decoded Unicode texts.
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
    ScriptBuilder script;
    script.sceneTitle(sjis->fromUnicode(QStringLiteral("第一話")));
    // This command has no text but still takes an index, as does the one further down. That is why
    // the text records have the command indices 0, 2, 3 and 5 while their table rows are 0, 1, 2
    // and 3.
    script.byte(0x3D).byte(0x01).u16(1).u16(0);
    script.dialogue("V0001", sjis->fromUnicode(QStringLiteral("おはよう！")), 0, 0x69)
        .dialogue("V0002", sjis->fromUnicode(QStringLiteral("いい天気だね。")));
    script.byte(0x3D).byte(0x00).u16(2).u16(0);
    script.dialogue("V0003", sjis->fromUnicode(QStringLiteral("うん！")), 0, 0x69).end();
    const QString path = workingDirectory->filePath(name);
    writeFile(path, script.script());
    return path;
}

// Opens a script written by writeScript and makes sure the title, command 0, is the record on
// screen. The tests build on that: text set straight after this call lands in record 0. A script
// whose patch lies beside it asks a question while opening, so its reply must be queued before
// this call.
void TestWorkspace::open(MainWindow &window, const QString &path)
{
    QVERIFY(window.openScript(path));
    QCOMPARE(window.shownRecord(), 0);
}

// Checks both directions of the link between the table and the editor: a selected row changes the
// record on screen, and the editor's button moves the table's selection.
void TestWorkspace::viewAndEditorFollowEachOther()
{
    MainWindow window;
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    QTableView *table = child<QTableView>(records, "tableView_records");
    QCOMPARE(table->model()->rowCount(), 4);
    QCOMPARE(table->selectionModel()->currentIndex().row(), 0);

    // A row chosen in the view is the record in the editor.
    table->selectRow(2);
    // Row 2 is the third text record, command index 3, since command 1 has no text.
    QCOMPARE(window.shownRecord(), 3);
    QCOMPARE(child<QLabel>(window, "label_info")->text(),
             QStringLiteral("command id: 3\naudio file: \"V0002\""));
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("いい天気だね。"));
    // The context line counts records from one, so row 2 reads as "record 3 of 4", while the
    // command id is the index itself.
    QCOMPARE(child<QLabel>(records, "label_context")->text(),
             QStringLiteral("s0001.dat · record 3 of 4 · command id 3 · speaker: ") +
                 speakerName(1) + QStringLiteral(" · voice: V0002"));

    // The editor's buttons move the selection.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    // Command 4 has no text, so the step from 3 goes straight to 5.
    QCOMPARE(window.shownRecord(), 5);
    QCOMPARE(table->selectionModel()->currentIndex().row(), 3);
    QVERIFY(child<QLabel>(records, "label_context")->text().contains(speakerName(2)));

    // The jump left no record behind without its entry: a saved patch keeps every text in place.
    QVector<int> order;
    // The selection went from record 0 to record 3 without showing record 2. The list must still
    // hold an entry for each text record, in command order, or the texts after the gap would shift
    // when written to a patch one after another.
    for (const LocalizedText &entry : qAsConst(window.model().localizedTexts))
        order << entry.commandIndex;
    QCOMPARE(order, (QVector<int>{0, 2, 3, 5}));
}

// Checks that an edit reaches the table as a change of its one row and that the progress line is
// counted anew with it.
void TestWorkspace::typingUpdatesTheRowAndTheProgress()
{
    MainWindow window;
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    QLabel *progress = child<QLabel>(records, "label_progress");
    QCOMPARE(
        progress->text(),
        QStringLiteral(
            "Translated 0 of 4 · too long 0 · unencodable 0 · changed source 0 · needs review 0"));
    // Merely showing and stepping translates nothing.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    QCOMPARE(records.recordsModel()->progress().translated, 0);

    // A model reset would cost the view its selection and scroll position at each keystroke, so
    // typing may report only dataChanged. The spies are made after the step to the next record,
    // which keeps the signals of stepping out of the count.
    QSignalSpy reset(records.recordsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(records.recordsModel(), &QAbstractItemModel::dataChanged);
    focus(localized(window));
    QTest::keyClicks(localized(window), QStringLiteral("Da"));
    QCOMPARE(reset.count(), 0);
    // Two keys were typed, so at least two changes are expected. A lower bound is used because one
    // edit may be reported in more than one signal.
    QVERIFY(changed.count() >= 2);
    // The first two arguments of dataChanged are the top left and bottom right index. Both must
    // name row 1, command 2, so that no change spreads over rows nobody touched.
    for (const QList<QVariant> &signal : qAsConst(changed)) {
        QCOMPARE(signal.at(0).toModelIndex().row(), 1);
        QCOMPARE(signal.at(1).toModelIndex().row(), 1);
    }
    // Only the beginning is compared: the caret stands before the source text, so the typed
    // letters are followed by "おはよう！".
    QVERIFY(records.recordsModel()
                ->index(1, RecordsModel::TranslationColumn)
                .data()
                .toString()
                .startsWith(QStringLiteral("Da")));
    QCOMPARE(
        progress->text(),
        QStringLiteral(
            "Translated 1 of 4 · too long 0 · unencodable 0 · changed source 0 · needs review 0"));

    // One text with two faults, 80 Cyrillic letters for the length and the quotation mark for the
    // encoding. Both counters go up by one for the same record, and it still counts as translated
    // once.
    localized(window)->setPlainText(QString(80, QChar(0x0416)) + QStringLiteral("«"));
    QCOMPARE(
        progress->text(),
        QStringLiteral(
            "Translated 1 of 4 · too long 1 · unencodable 1 · changed source 0 · needs review 0"));
    // The codec choice measures every record again.
    child<QComboBox>(window, "comboBox")->setCurrentIndex(0);
    QCOMPARE(records.recordsModel()->progress().tooLong, 0);
}

// Checks that a replacement made in the records window reaches both the record on screen and one
// that is not, and that a single undo takes both back.
void TestWorkspace::replaceAndItsUndoReachTheEditor()
{
    MainWindow window;
    open(window, writeScript());
    localized(window)->setPlainText(QStringLiteral("Глава первая"));
    child<QPushButton>(window, "pushButton_nextRec")->click();
    localized(window)->setPlainText(QStringLiteral("Доброе утро! Первая встреча."));
    WorkspaceWindow &records = workspaceOf(window)->window();
    // The search ignores case: the small "первая" also finds "Первая" in record 2, which gives the
    // two entries of the preview below.
    child<QLineEdit>(records, "lineEdit_search")->setText(QStringLiteral("первая"));
    child<QLineEdit>(records, "lineEdit_replace")->setText(QStringLiteral("вторая"));
    child<QPushButton>(records, "pushButton_previewReplace")->click();
    QCOMPARE(child<QTreeWidget>(records, "treeWidget_replacePreview")->topLevelItemCount(), 2);
    child<QPushButton>(records, "pushButton_replaceAll")->click();

    // The record on screen shows the new text at once, and the title says it is unsaved.
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("Доброе утро! вторая встреча."));
    // Record 0 is not on screen, so it is read from the model, where its text ends with a line
    // end.
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава вторая\n"));
    QVERIFY(window.hasUnsavedTranslations());

    child<QPushButton>(records, "pushButton_undoReplace")->click();
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("Доброе утро! Первая встреча."));
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава первая\n"));
}

// Each row names a key and the record it must lead to from record 3, given the states that the
// test sets up before pressing it.
void TestWorkspace::steppingKeysFromTheTranslationEdit_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::addRow("Ctrl+Down: next record") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 5;
    QTest::addRow("Ctrl+Up: previous record") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 2;
    // Record 2 is the only one left untranslated, so the search forward from 3 passes 5, goes
    // round the end and arrives at 2.
    QTest::addRow("Ctrl+Shift+Down: next untranslated")
        << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::ShiftModifier) << 2;
    // Record 0 is the only one with a problem, its text being too long, so this search also has to
    // go round the end.
    QTest::addRow("F8: next problem") << int(Qt::Key_F8) << int(Qt::NoModifier) << 0;
}

void TestWorkspace::steppingKeysFromTheTranslationEdit()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    MainWindow window;
    open(window, writeScript());
    // Prepares one state per record: 0 gets a text of 160 letters that is too long, 5 and 3 get a
    // good translation, and 2 keeps its source. Each text is set while its record is on screen,
    // since the editor writes into the record shown.
    localized(window)->setPlainText(QString(160, 'a'));
    window.goToRecord(5);
    localized(window)->setPlainText(QStringLiteral("Ага!"));
    window.goToRecord(3);
    localized(window)->setPlainText(QStringLiteral("Хорошая погода."));
    // Record 2 is shown and left again without an edit. It must stay untranslated, or the row for
    // the next untranslated record would find nothing to stop at.
    window.goToRecord(2);
    window.goToRecord(3);
    const QString before = window.model().localizedText(3);

    focus(localized(window));
    // The key is sent to the edit itself, which has the focus, because a text edit has uses of its
    // own for Ctrl with the arrow keys. The workspace must win over them.
    QTest::keyClick(localized(window), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window.shownRecord(), to);
    // The key went to the workspace, not into the text.
    QCOMPARE(window.model().localizedText(3), before);
}

// Tab moves the focus on as in a form and adds nothing to the text; Ctrl+Tab is the way to type a
// tab character, which goes in at the caret, here the start of the text.
void TestWorkspace::tabLeavesTheTranslationEdit()
{
    MainWindow window;
    open(window, writeScript());
    focus(localized(window));
    QTest::keyClick(localized(window), Qt::Key_Tab);
    QVERIFY(!localized(window)->hasFocus());
    QCOMPARE(window.model().localizedText(0), QStringLiteral("第一話\n"));
    focus(localized(window));
    QTest::keyClick(localized(window), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("\t第一話\n"));
}

// Collects the shortcuts of the actions and checks each one twice: against those already taken,
// and against the platform's bindings for the standard keys of a text edit. A clash would make one
// of the two meanings unreachable while the edit has the focus.
void TestWorkspace::keysClashWithNoStandardKey()
{
    MainWindow window;
    // The workspace's keys, the translation keys, and those added to the specified menus.
    QList<QAction *> actions = workspaceOf(window)->menu()->actions();
    actions += child<QMenu>(window, "menuTranslation")->actions();
    actions << child<QAction>(window, "actionSave_patch")
            << child<QAction>(window, "actionSave_patch_as")
            << child<QAction>(window, "actionKeyboard_shortcuts");
    // The specified "Save script file" keeps its key.
    QList<QKeySequence> taken{QKeySequence(QStringLiteral("Ctrl+S"))};
    for (const QAction *action : qAsConst(actions)) {
        // An action missing from the window would be a null pointer here, so this comes before its
        // shortcuts are read.
        QVERIFY(action);
        // An action may have several shortcuts or none, so the total at the end counts keys and
        // not actions.
        for (const QKeySequence &shortcut : action->shortcuts()) {
            QVERIFY2(!taken.contains(shortcut), qPrintable(action->text()));
            taken << shortcut;
            // Every key the platform gives a text edit: editing, and every move and selection.
            QList<int> editKeys = {QKeySequence::Delete,
                                   QKeySequence::Cut,
                                   QKeySequence::Copy,
                                   QKeySequence::Paste,
                                   QKeySequence::Undo,
                                   QKeySequence::Redo,
                                   QKeySequence::ZoomIn,
                                   QKeySequence::ZoomOut,
                                   QKeySequence::SelectAll,
                                   QKeySequence::Deselect,
                                   QKeySequence::InsertParagraphSeparator,
                                   QKeySequence::InsertLineSeparator,
                                   QKeySequence::DeleteCompleteLine,
                                   QKeySequence::Backspace};
            // The moves, the selections and the deletions up to the end of a line stand next to
            // each other in Qt's StandardKey enumeration, so a range covers them. The list above
            // names the keys outside that range one by one.
            for (int key = QKeySequence::MoveToNextChar; key <= QKeySequence::DeleteEndOfLine;
                 ++key)
                editKeys << key;
            for (int key : qAsConst(editKeys)) {
                const QList<QKeySequence> bindings =
                    QKeySequence::keyBindings(QKeySequence::StandardKey(key));
                QVERIFY2(!bindings.contains(shortcut),
                         qPrintable(action->text() + QStringLiteral(" is standard key ") +
                                    QString::number(key)));
            }
        }
    }
    // Ctrl+S, the workspace's 8 and the translator's 10.
    QCOMPARE(taken.size(), 19);
}

// Walks through one working session by keyboard alone: translate, mark, note, copy, revert, step,
// save and open again. The steps build on each other, so the record on screen and its state at
// each point come from the keys before it.
void TestWorkspace::keyboardFlow()
{
    MainWindow window;
    const QString script = writeScript();
    open(window, script);
    TranslationDocument &document = window.document();
    QTextEdit *edit = localized(window);
    focus(edit);
    // The caret stands at the start of the text, so the letters go in front of the source and do
    // not replace it, as the model shows below.
    QTest::keyClicks(edit, QStringLiteral("Glava"));
    // Done, next: on to the next record still untranslated.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(window.shownRecord(), 2);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Glava第一話\n"));

    // The same mark is checked in the document and on the menu's action, since the action has to
    // follow the record on screen.
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(document.needsReview(2));
    QVERIFY(child<QAction>(window, "actionNeeds_review")->isChecked());
    // The note is asked for through a text handler of its own and not through the queue on the
    // user object. The handler here answers with the label it was given, so the saved note also
    // proves what the prompt said. setTextHandler returns the handler it replaces, which is put
    // back right after the key.
    const Questions::TextHandler previous =
        Questions::setTextHandler([](const QString &label, QString *text) {
            *text = QStringLiteral("проверить: ") + label;
            return true;
        });
    QTest::keyClick(edit, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    Questions::setTextHandler(previous);
    // The label names the record both ways: command index 2 and, counted from one, the second
    // record.
    QCOMPARE(document.note(2), QStringLiteral("проверить: Note on command 2 (record 2):"));

    // The source goes in at the caret; reverting makes the record untranslated again.
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！おはよう！\n"));
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！\n"));
    QVERIFY(!document.isTranslated(2));
    // Both were steps of the record.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！おはよう！\n"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);

    // Next and previous untranslated or needs review, round the end.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(window.shownRecord(), 3);
    QTest::keyClick(edit, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(window.shownRecord(), 2);
    // The same keys work in the records window.
    QTableView *table = child<QTableView>(workspaceOf(window)->window(), "tableView_records");
    focus(table);
    QTest::keyClick(table, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(window.shownRecord(), 3);
    QTest::keyClick(table, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(window.shownRecord(), 2);
    focus(edit);
    // Done takes the mark away; the note stays.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    // Done removes the review mark although the text still equals its source, and moves to record
    // 3, the next untranslated one.
    QVERIFY(!document.needsReview(2));
    QVERIFY(!document.note(2).isEmpty());
    QCOMPARE(window.shownRecord(), 3);
    // Set on a record that is not on screen, to see below that its mark is saved and read back as
    // well.
    document.setNeedsReview(5, true);

    // Save patch asks for a name once, then writes there without a dialog.
    const QString patch = workingDirectory->filePath("s0001.ztp");
    // A single file name is queued for two saves. The second save must use the path of the first:
    // the number of questions stays at one.
    user->answer(patch);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(user->questions.size(), 1);
    QVERIFY(QFile::exists(patch));
    // Marks and notes do not go into the patch but into a file of their own, whose path is derived
    // from that of the patch.
    QVERIFY(QFile::exists(reviewFilePath(patch)));
    QVERIFY(!window.hasUnsavedTranslations());
    // A further edit after the first save, in record 3. It shows that the window counts as unsaved
    // again, and the reopened window at the end proves that the second save did write the file.
    QTest::keyClicks(edit, QStringLiteral("Da"));
    QVERIFY(window.hasUnsavedTranslations());
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(user->questions.size(), 1);
    QVERIFY(!window.hasUnsavedTranslations());

    // The list of keys names them all.
    QVERIFY(triggerAction(window, "actionKeyboard_shortcuts"));
    for (const char *text : {"Done, next", "Save patch", "Needs review", "Edit note...",
                             "Copy source into translation", "Revert to source"})
        QVERIFY2(user->messages.last().contains(QLatin1String(text)), text);

    // The marks come back with the patch.
    MainWindow again;
    // The patch has the script's name and lies beside it, so opening the script asks whether to
    // load it. The reply has to be queued before that.
    user->reply(Questions::Answer::Yes);
    open(again, script);
    // The first window is still open, so the note read from disk can be compared with the one in
    // its document.
    QCOMPARE(again.document().note(2), document.note(2));
    QVERIFY(again.document().needsReview(5));
    QVERIFY(!again.document().needsReview(2));
    QCOMPARE(again.model().localizedText(3), QStringLiteral("Daいい天気だね。\n"));
}

void TestWorkspace::findAndGoToBringTheRecordsWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::addRow("find") << "actionFind"
                          << "lineEdit_search";
    QTest::addRow("go to") << "actionGo_to_record"
                           << "lineEdit_jump";
}

void TestWorkspace::findAndGoToBringTheRecordsWindow()
{
    QFETCH(QString, action);
    QFETCH(QString, field);
    // With this setting false the records window stays hidden when a script is opened. Without it
    // the window would already be visible and the test could not tell that the action brought it
    // up.
    userSettings().setValue(QStringLiteral("workspace/recordsWindow"), false);
    MainWindow window;
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    QVERIFY(!records.isVisible());
    QAction *step = nullptr;
    for (QAction *entry : workspaceOf(window)->menu()->actions()) {
        if (entry->objectName() == action)
            step = entry;
    }
    QVERIFY(step);
    step->trigger();
    QVERIFY(records.isVisible());
    // Focus arrives through the window system after the window is mapped, so the comparison is
    // repeated until it holds or times out. The cast gives both sides the same pointer type, which
    // QCOMPARE requires.
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget *>(child<QLineEdit>(records, field.toLatin1().constData())));
    // The settings outlive this test, so the key is removed to give later tests the default again.
    userSettings().remove(QStringLiteral("workspace/recordsWindow"));
}

// One press of the button changes several letters, and one undo must bring all of them back, with
// the redo changing them again.
void TestWorkspace::cyrillicToLatinIsOneUndoStep()
{
    MainWindow window;
    open(window, writeScript());
    localized(window)->setPlainText(QStringLiteral("КОТ и кот"));
    child<QPushButton>(window, "pushButton_compress")->click();
    // The three capitals and the small "о" turn into Latin letters of the same shape, while "и",
    // "к" and "т" stay Cyrillic. The expected text mixes both alphabets, so retyping it by hand
    // would easily break the comparison.
    QCOMPARE(window.model().localizedText(0), QStringLiteral("KOT и кoт\n"));
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("КОТ и кот"));
    QCOMPARE(window.model().localizedText(0), QStringLiteral("КОТ и кот\n"));
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("KOT и кoт\n"));
}

// Types into two records, goes back to the first and undoes there. With one history for the whole
// editor, the undo would take back the latest edit, the "B" of record 2, and not the "A" of the
// record on screen.
void TestWorkspace::eachRecordKeepsItsUndoHistory()
{
    MainWindow window;
    open(window, writeScript());
    focus(localized(window));
    QTest::keyClicks(localized(window), QStringLiteral("A"));
    child<QPushButton>(window, "pushButton_nextRec")->click();
    // The click on the button may have taken the focus, so it is asked for again before each round
    // of keys.
    focus(localized(window));
    QTest::keyClicks(localized(window), QStringLiteral("B"));
    child<QPushButton>(window, "pushButton_prevRec")->click();
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("A第一話"));

    // Ctrl+Z on the first record undoes its typing, not the second record's.
    focus(localized(window));
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("第一話\n"));
    // The undo in record 0 left record 2 alone; its own edit is undone only after stepping there.
    QCOMPARE(window.model().localizedText(2), QStringLiteral("Bおはよう！\n"));
    child<QPushButton>(window, "pushButton_nextRec")->click();
    focus(localized(window));
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！\n"));
}

// Each row gives the number of texts in the patch, the replies in the order of asking, how many
// questions must come, and the text that ends up in the first record. A declined patch leaves the
// source text in place.
void TestWorkspace::patchBesideTheScriptIsOffered_data()
{
    QTest::addColumn<int>("texts");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("firstText");
    const int yes = int(Questions::Answer::Yes);
    const int no = int(Questions::Answer::No);
    QTest::addRow("matching patch, loaded") << 4 << QList<int>{yes} << 1 << "Перевод 0";
    QTest::addRow("matching patch, declined") << 4 << QList<int>{no} << 1 << "第一話";
    // The count check of loading asks once more.
    QTest::addRow("longer patch, the texts that fit")
        << 6 << QList<int>{yes, yes} << 2 << "Перевод 0";
    QTest::addRow("longer patch, declined at the count")
        << 6 << QList<int>{yes, no} << 2 << "第一話";
}

void TestWorkspace::patchBesideTheScriptIsOffered()
{
    QFETCH(int, texts);
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(QString, firstText);
    const QString script = writeScript();
    // The length is given because the signature ends in a zero byte, at which a plain C string
    // would stop. After it come the number of texts in two bytes, low byte first, and then the
    // texts, each in UTF-8 with a zero byte at its end. The high byte is fixed at zero, which is
    // enough for the 4 and 6 texts used here.
    QByteArray patch("ZTP\0", 4);
    patch += char(texts);
    patch += char(0);
    for (int i = 0; i < texts; ++i)
        patch += QStringLiteral("Перевод %1").arg(i).toUtf8() + '\0';
    const QString patchPath = workingDirectory->filePath("s0001.ztp");
    writeFile(patchPath, patch);

    MainWindow window;
    // Queued before opening, since the questions come while the script is being opened.
    for (int answer : answers)
        user->reply(Questions::Answer(answer));
    open(window, script);
    QCOMPARE(user->decisions.size(), questions);
    QCOMPARE(user->decisions.at(0).text,
             QStringLiteral("A text patch of the same name lies beside the script:\n%1\nLoad it?")
                 .arg(QDir::toNativeSeparators(patchPath)));
    // The second question comes only when the counts differ: 6 texts against 4 records.
    if (questions > 1)
        QVERIFY(user->decisions.at(1).text.contains(
            QStringLiteral("The text patch holds 6 texts, but the script has 4 records.")));
    QCOMPARE(localized(window)->toPlainText(), firstText);
    // The editor and the model must agree whichever way the questions were answered.
    QCOMPARE(window.model().localizedText(0), firstText + QStringLiteral("\n"));
}

void TestWorkspace::savingAPatchProposesTheScriptsName()
{
    MainWindow window;
    open(window, writeScript(QStringLiteral("s0002.dat")));
    QVERIFY(user->decisions.isEmpty()); // no patch beside it, nothing offered
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QCOMPARE(user->questions.size(), 1);
    // The dialog is given a full path with a file name and not only a folder: the script's own
    // name with the ending of a patch.
    QCOMPARE(user->questions.at(0).directory, workingDirectory->filePath("s0002.ztp"));
}

void TestWorkspace::exchangeRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("PO") << "s0001.po";
    QTest::addRow("CSV") << "s0001.csv";
}

// Exports two translations from one window and imports them into another that starts out
// untranslated. The first window is gone before the second opens, so the exchange file is the only
// thing that can carry them over.
void TestWorkspace::exchangeRoundTrip()
{
    QFETCH(QString, name);
    const QString exchange = workingDirectory->filePath(name);
    {
        MainWindow window;
        open(window, writeScript());
        localized(window)->setPlainText(QStringLiteral("Глава первая"));
        window.goToRecord(3);
        // This text is chosen for what the formats have to quote or escape: a comma, double quotes
        // and a line break inside the text.
        localized(window)->setPlainText(QStringLiteral("Хорошая, \"ясная\" погода,\nправда?"));
        user->answer(exchange);
        QVERIFY(workspaceOf(window)->exportTranslations());
        // The proposed name ends in .po in the CSV row too. The name the user then chooses decides
        // the format.
        QCOMPARE(user->questions.last().directory, workingDirectory->filePath("s0001.po"));
        // The message counts all four records, not only the two translated ones, so untranslated
        // records go into the file as well.
        QVERIFY2(
            user->messages.last().startsWith(
                QStringLiteral("4 records written to %1.").arg(QDir::toNativeSeparators(exchange))),
            qPrintable(user->messages.last()));
        // The bytes are compared with a UTF-8 literal, so this also checks the encoding of the
        // file.
        QVERIFY(readFile(exchange).contains("Глава первая"));
        // The script by its file name, with no folders, as the command-line tool names it.
        if (name.endsWith(QLatin1String(".po")))
            QVERIFY2(readFile(exchange).contains("\n#: s0001.dat:"),
                     readFile(exchange).constData());
    }

    MainWindow window;
    open(window, writeScript());
    user->answer(exchange);
    QVERIFY(workspaceOf(window)->importTranslations());
    QCOMPARE(user->messages.last(),
             QStringLiteral("translated 2, untranslated 2, fuzzy 0, moved 0, left out 0"));
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава первая\n"));
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("Глава первая"));
    QCOMPARE(window.model().localizedText(3),
             QStringLiteral("Хорошая, \"ясная\" погода,\nправда?\n"));
    // Record 2 was never on screen in this window, so its text is still the bare source without
    // the closing line end. Record 0, which was shown, has one.
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！"));
    WorkspaceWindow &records = workspaceOf(window)->window();
    QCOMPARE(records.recordsModel()->progress().translated, 2);
    QVERIFY(window.hasUnsavedTranslations());

    // The whole import is one undo step.
    child<QPushButton>(records, "pushButton_undoReplace")->click();
    QCOMPARE(window.model().localizedText(3), QStringLiteral("いい天気だね。"));
    QCOMPARE(records.recordsModel()->progress().translated, 0);
}

void TestWorkspace::exportNeverWritesOverTheScript()
{
    MainWindow window;
    const QString script = writeScript();
    open(window, script);
    localized(window)->setPlainText(QStringLiteral("Глава первая"));
    // The script's bytes are kept from before the export. Only comparing content can show that the
    // file was left alone, since a file would still exist after being overwritten.
    const QByteArray before = readFile(script);
    user->messages.clear();
    // The script the translation is made from, chosen as the export's file (the dialog asked
    // whether to replace it, and the user said yes).
    user->answer(script);
    QVERIFY(!workspaceOf(window)->exportTranslations());
    QCOMPARE(readFile(script), before);
    // Exactly one message, with the path in either way of writing it and the reason. The earlier
    // messages were cleared, so it must come from this export.
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().contains(QDir::toNativeSeparators(script)) ||
                 user->messages.first().contains(script),
             qPrintable(user->messages.first()));
    QVERIFY2(user->messages.first().contains(QStringLiteral("the open script")),
             qPrintable(user->messages.first()));
}

void TestWorkspace::exportNeverWritesOverThePatch()
{
    MainWindow window;
    open(window, writeScript());
    localized(window)->setPlainText(QStringLiteral("Глава первая"));
    const QString patch = workingDirectory->filePath(QStringLiteral("s0001.ztp"));
    // The patch is first saved through the menu, which makes it the patch of the open script. The
    // second answer then offers the same path to the export.
    user->answer(patch);
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    const QByteArray saved = readFile(patch);
    // Makes sure that a real patch was written, so that the comparison after the refused export
    // does not compare two empty results.
    QVERIFY(saved.startsWith(QByteArray("ZTP\0", 4)));
    user->messages.clear();
    user->answer(patch);
    QVERIFY(!workspaceOf(window)->exportTranslations());
    QCOMPARE(readFile(patch), saved);
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().contains(QStringLiteral("the text patch of the open script")),
             qPrintable(user->messages.first()));
}

// Two ways an import fails before it touches a text: a PO file whose string is never closed, and a
// name whose ending belongs to neither format. Both messages begin with the path of the file, and
// record 0 keeps its source.
void TestWorkspace::importOfABrokenFileNamesIt()
{
    MainWindow window;
    open(window, writeScript());
    const QString broken = workingDirectory->filePath("broken.po");
    writeFile(broken, "msgid \"unterminated\n");
    user->answer(broken);
    QVERIFY(!workspaceOf(window)->importTranslations());
    QVERIFY(user->messages.last().startsWith(broken + QStringLiteral(": ")));
    const QString other = workingDirectory->filePath("notes.txt");
    writeFile(other, "x");
    user->answer(other);
    QVERIFY(!workspaceOf(window)->importTranslations());
    QCOMPARE(user->messages.last(),
             other + QStringLiteral(": the name ends neither in .po nor in .csv."));
    QCOMPARE(window.model().localizedText(0), QStringLiteral("第一話\n"));
}

void TestWorkspace::exchangeRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addRow("export onto a FIFO") << "export";
    QTest::addRow("import from a FIFO") << "import";
    QTest::addRow("older script from a FIFO") << "older script";
    QTest::addRow("older patch from a FIFO") << "older patch";
}

void TestWorkspace::exchangeRefusesWhatIsNoFile()
{
    // A FIFO would hold the window until another program opened its other end; nothing is read
    // from or written into it, and the message names it and says why.
    QFETCH(QString, action);
    const QString fifo = workingDirectory->filePath("pipe.po");
    // The FIFO has an ending that export and import accept, so the refusal has to come from the
    // kind of file and not from its name.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MainWindow window;
    open(window, writeScript());
    localized(window)->setPlainText(QStringLiteral("Глава первая"));
    // Starts as true so that the check after the branches passes only if the chosen step ran and
    // reported failure.
    bool done = true;
    if (action == QLatin1String("export")) {
        user->answer(fifo);
        done = workspaceOf(window)->exportTranslations();
    } else if (action == QLatin1String("import")) {
        user->answer(fifo);
        done = workspaceOf(window)->importTranslations();
    } else {
        const QString older = writeScript(QStringLiteral("older.dat"));
        const QString olderPatch = workingDirectory->filePath("older.ztp");
        writeFile(olderPatch, QByteArray("ZTP\0\0\0", 6));
        // The migration asks for the older script first and the older patch second, so the answers
        // are queued in that order. One of them is the FIFO and the other a regular file, which
        // pins the refusal to the one under test. The patch used as the regular file holds no
        // texts.
        user->answer(action == QLatin1String("older script") ? fifo : older);
        user->answer(action == QLatin1String("older patch") ? fifo : olderPatch);
        done = workspaceOf(window)->migrateTranslations();
    }
    QVERIFY(!done);
    QVERIFY2(user->messages.last().contains(QDir::toNativeSeparators(fifo) + QStringLiteral(": ")),
             qPrintable(user->messages.last()));
    // The path must still be a FIFO: an export that writes a new file and moves it into place
    // would have replaced it without ever blocking.
    QCOMPARE(pathStatus(fifo).kind, PathKind::Fifo);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава первая\n"));
}

// Three windows in turn stand for three runs of the program and share only the settings. The first
// closes the records window, the second finds it closed and asks for it again, and the third finds
// it open.
void TestWorkspace::recordsWindowComesWithTheScriptUntilClosed()
{
    userSettings().remove(QStringLiteral("workspace/recordsWindow"));
    {
        MainWindow window;
        WorkspaceWindow &records = workspaceOf(window)->window();
        // Before a script is open there are no records to show, so the window stays hidden even
        // with the default setting.
        QVERIFY(!records.isVisible());
        open(window, writeScript());
        QVERIFY(records.isVisible());
        records.close();
        QVERIFY(!records.isVisible());
    }
    {
        // Closed once, it stays closed for the next scripts and runs, until asked for.
        MainWindow window;
        open(window, writeScript());
        WorkspaceWindow &records = workspaceOf(window)->window();
        QVERIFY(!records.isVisible());
        QVERIFY(triggerAction(window, "actionRecords_window"));
        // The records window is still visible when this main window is destroyed. That must not
        // count as the user closing it, or the third window would start without it.
        QVERIFY(records.isVisible());
    }
    MainWindow window;
    open(window, writeScript());
    QVERIFY(workspaceOf(window)->window().isVisible());
    // Nothing of it went into the recent-file list's file.
    QVERIFY(!readFile(workingDirectory->filePath("config.ini")).contains("recordsWindow"));
    QVERIFY(QFile::exists(QDir(userSettingsDir.path()).filePath("Zelvar/zelvar-tool.conf")));
}

// Follows the mark for a changed source through its whole life: set by the migration, undone and
// redone, saved, read back, and removed by the translator. It also checks that translations find
// their records although an added line has shifted the command indices.
void TestWorkspace::olderTranslationCarriedOverMarksChangedSources()
{
    // The older version and its patch: one translation per record.
    const QString older = writeScript(QStringLiteral("old.dat"));
    // The header states four texts, one for each record of the older script in their order. The
    // explicit length keeps the zero bytes.
    QByteArray patch("ZTP\0\x04\0", 6);
    for (const char *text : {"Глава 1\n", "Доброе утро!\n", "Хорошая погода.\n", "Ага!\n"})
        patch += QByteArray(text) + '\0';
    const QString olderPatch = workingDirectory->filePath("old.ztp");
    writeFile(olderPatch, patch);

    // The new version: the second line rewritten, a line added before the last.
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
    ScriptBuilder script;
    script.sceneTitle(sjis->fromUnicode(QStringLiteral("第一話")));
    script.byte(0x3D).byte(0x01).u16(1).u16(0);
    script.dialogue("V0001", sjis->fromUnicode(QStringLiteral("おはよう！")), 0, 0x69)
        .dialogue("V0002", sjis->fromUnicode(QStringLiteral("いい天気だったね。")))
        .dialogue("V0009", sjis->fromUnicode(QStringLiteral("新しい行。")));
    script.byte(0x3D).byte(0x00).u16(2).u16(0);
    script.dialogue("V0003", sjis->fromUnicode(QStringLiteral("うん！")), 0, 0x69).end();
    const QString newer = workingDirectory->filePath("new.dat");
    writeFile(newer, script.script());

    MainWindow window;
    open(window, newer);
    user->answer(older);
    user->answer(olderPatch);
    QVERIFY(workspaceOf(window)->migrateTranslations());
    // The second dialog already proposes the patch that lies beside the older script just chosen.
    QCOMPARE(user->questions.at(1).directory, olderPatch);
    QVERIFY2(user->messages.last().startsWith(QStringLiteral("kept ")),
             qPrintable(user->messages.last()));

    RecordsModel *model = workspaceOf(window)->window().recordsModel();
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава 1\n"));
    QCOMPARE(window.model().localizedText(2), QStringLiteral("Доброе утро!\n"));
    QCOMPARE(window.model().localizedText(3), QStringLiteral("Хорошая погода.\n"));
    // The translation of the rewritten line is kept, not dropped, and the flag asks the translator
    // to look at it again. The cast gives both sides of QCOMPARE the type int.
    QCOMPARE(model->record(model->rowOfCommand(3)).flags & RecordStatus::SourceChanged,
             int(RecordStatus::SourceChanged));
    QCOMPARE(window.model().localizedText(4), QStringLiteral("新しい行。"));
    QCOMPARE(window.model().localizedText(6), QStringLiteral("Ага!\n"));
    // Four of the five records carry a translation; the one with the changed source is among them,
    // and the added line is the untranslated one.
    QCOMPARE(model->progress().translated, 4);
    QCOMPARE(model->progress().sourceChanged, 1);
    QCOMPARE(
        child<QLabel>(workspaceOf(window)->window(), "label_progress")->text(),
        QStringLiteral(
            "Translated 4 of 5 · too long 0 · unencodable 0 · changed source 1 · needs review 0"));
    // The record on screen shows what was carried over.
    QCOMPARE(localized(window)->toPlainText(), QStringLiteral("Глава 1"));

    child<QPushButton>(workspaceOf(window)->window(), "pushButton_undoReplace")->click();
    QCOMPARE(model->progress().translated, 0);
    QCOMPARE(model->progress().sourceChanged, 0);
    // The undo removes text and mark together and brings back the source of the new script, not
    // that of the older one.
    QCOMPARE(window.model().localizedText(3), QStringLiteral("いい天気だったね。"));
    // Redone, the carried translation comes back with its mark.
    child<QPushButton>(workspaceOf(window)->window(), "pushButton_redoChange")->click();
    QCOMPARE(model->progress().sourceChanged, 1);
    QCOMPARE(window.model().localizedText(3), QStringLiteral("Хорошая погода.\n"));

    // Saved, the mark lies beside the patch and comes back with it.
    const QString newerPatch = workingDirectory->filePath("new.ztp");
    user->answer(newerPatch);
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    // The mark is looked for in the review file, as the patch itself holds only texts.
    QVERIFY(readFile(reviewFilePath(newerPatch)).contains("\"sourceChanged\": true"));
    MainWindow again;
    // The saved patch has the new script's name and lies beside it, so opening asks to load it.
    user->reply(Questions::Answer::Yes);
    open(again, newer);
    QCOMPARE(again.model().localizedText(3), QStringLiteral("Хорошая погода.\n"));
    RecordsModel *reopened = workspaceOf(again)->window().recordsModel();
    QCOMPARE(reopened->record(reopened->rowOfCommand(3)).flags & RecordStatus::SourceChanged,
             int(RecordStatus::SourceChanged));
    QCOMPARE(reopened->progress().sourceChanged, 1);
    QVERIFY(again.document().review(3).sourceChanged);

    // Done is the translator's answer to the new source: the mark goes, also from the file.
    again.goToRecord(3);
    QCOMPARE(again.shownRecord(), 3);
    QVERIFY(triggerAction(again, "actionDone_next"));
    QVERIFY(!again.document().review(3).sourceChanged);
    // The table's model must follow the document here, and the text stays as it was: Done accepts
    // the old translation for the new source.
    QCOMPARE(reopened->record(reopened->rowOfCommand(3)).flags & RecordStatus::SourceChanged, 0);
    QCOMPARE(reopened->progress().sourceChanged, 0);
    QCOMPARE(again.model().localizedText(3), QStringLiteral("Хорошая погода.\n"));
    // No file name is queued: the patch loaded at opening is already known as the one to write to.
    QVERIFY(triggerAction(again, "actionSave_patch"));
    // The key is gone from the file altogether, not written as false.
    QVERIFY(!readFile(reviewFilePath(newerPatch)).contains("sourceChanged"));
}

void TestWorkspace::filteredTypingStaysInTheChosenRecord()
{
    // The translator's first walk through a script: untranslated records only, the second row
    // chosen with the mouse, its text replaced by typing. The first keystroke takes the record
    // out of the filter; the rest must still land in it.
    const QString demo = workingDirectory->filePath("demo.dat");
    // Works on a copy, so the files beside the script are those of the working directory and the
    // samples folder stays untouched.
    QVERIFY(QFile::copy(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat"), demo));
    MainWindow window;
    // Called directly and not through the helper, which insists on command 0 as the first record.
    QVERIFY(window.openScript(demo));
    WorkspaceWindow &records = workspaceOf(window)->window();
    QTableView *table = child<QTableView>(records, "tableView_records");
    child<QComboBox>(records, "comboBox_filter")->setCurrentText(QStringLiteral("Untranslated"));
    // Three rows at least, so that the chosen second row has a neighbour on both sides into which
    // misdirected typing could fall.
    QVERIFY(table->model()->rowCount() >= 3);
    QHash<int, QString> before;
    // The command indices are read out before anything is typed. The filter changes the rows later
    // on, and a row number would then point to another record.
    const QVector<int> commands = [&] {
        QVector<int> list;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            list << table->model()->index(row, 0).data(RecordsModel::CommandRole).toInt();
        return list;
    }();
    for (int command : commands)
        before.insert(command, window.model().localizedText(command));
    const int second = commands.at(1);

    // In an item view the mouse events go to the viewport, and visualRect gives its coordinates in
    // the viewport too, so the click is sent there.
    focus(table->viewport());
    const QRect cell = table->visualRect(table->model()->index(1, RecordsModel::SourceColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(window.shownRecord(), second);
    focus(localized(window));
    QTest::mouseClick(localized(window)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, 10));
    // Selects the whole source, so that the first letter typed replaces it. This is the keystroke
    // after which the record no longer fits the filter.
    QTest::keyClick(localized(window), Qt::Key_A, Qt::ControlModifier);
    // Cyrillic keys as a Russian layout sends them: a key event with its text.
    for (const QChar letter : QStringLiteral("Да"))
        QTest::sendKeyEvent(QTest::Click, localized(window), Qt::Key_unknown, QString(letter),
                            Qt::NoModifier);

    QCOMPARE(window.shownRecord(), second);
    QCOMPARE(window.model().localizedText(second), QStringLiteral("Да\n"));
    for (int command : commands) {
        // The other untranslated records must be unchanged, which shows that no later letter went
        // into a record that moved up into the row.
        if (command != second)
            QCOMPARE(window.model().localizedText(command), before.value(command));
    }
    // The record stays the current one in the table although it is no longer untranslated. It
    // leaves the list only when the selection moves on.
    QCOMPARE(table->selectionModel()->currentIndex().data(RecordsModel::CommandRole).toInt(),
             second);
    QCOMPARE(records.currentRecord(), second);
    // Stepping on lets the translated record leave the list.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    for (int row = 0; row < table->model()->rowCount(); ++row)
        QVERIFY(table->model()->index(row, 0).data(RecordsModel::CommandRole).toInt() != second);
}

// A record counts as untranslated when its text is the source again, not because it was never
// touched. The closing line end that the model holds must not make a difference.
void TestWorkspace::editedAndUndoneIsUntranslatedInWindowAndExport()
{
    MainWindow window;
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    focus(localized(window));
    QTest::keyClicks(localized(window), QStringLiteral("Da"));
    QCOMPARE(records.recordsModel()->progress().translated, 1);
    // Two keys were typed and two undos follow, after which the text is the source again.
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(localized(window), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.model().localizedText(0), QStringLiteral("第一話\n"));
    QCOMPARE(records.recordsModel()->progress().translated, 0);
    QCOMPARE(records.recordsModel()->index(0, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("untranslated"));

    const QString po = workingDirectory->filePath("s0001.po");
    user->answer(po);
    QVERIFY(workspaceOf(window)->exportTranslations());
    const QString exported = QString::fromUtf8(readFile(po));
    const int entry = exported.indexOf(QStringLiteral("msgid \"第一話\""));
    QVERIFY2(entry != -1, qPrintable(exported));
    // The PO leaves it untranslated too: an empty msgstr.
    QCOMPARE(exported.mid(entry).section(QLatin1Char('\n'), 1, 1), QStringLiteral("msgstr \"\""));
}

void TestWorkspace::recordsWindowOpensBesideAndKeepsItsPlace()
{
    // Both settings are removed: one says whether the records window is shown, the other where it
    // was. A position kept from another test would hide the default placement checked first.
    userSettings().remove(QStringLiteral("workspace/recordsWindow"));
    userSettings().remove(QStringLiteral("windows/recordsWindow"));
    QRect placed;
    {
        MainWindow window;
        // A fixed place and size for the main window leave the placement of the other window as
        // the only thing under test.
        window.setGeometry(20, 40, 500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open(window, writeScript());
        WorkspaceWindow &records = workspaceOf(window)->window();
        QVERIFY(records.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&records));
        // Compared with their frames, since title bars and borders can overlap even where the
        // contents do not.
        QVERIFY2(!records.frameGeometry().intersects(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 beside %5,%6 %7x%8")
                                .arg(records.x())
                                .arg(records.y())
                                .arg(records.width())
                                .arg(records.height())
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        // The translator puts it elsewhere; the next run finds it there.
        records.setGeometry(600, 300, 640, 480);
        // The window system handles the new geometry in its own time. The geometry is therefore
        // read back after a wait, and the next run is compared with what was really granted.
        QTest::qWait(50);
        placed = records.geometry();
    }
    MainWindow window;
    window.setGeometry(20, 40, 500, 400);
    window.show();
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    QVERIFY(QTest::qWaitForWindowExposed(&records));
    QCOMPARE(records.geometry(), placed);
    // The place belongs to the user settings and not to the file in the working directory.
    QVERIFY(!readFile(workingDirectory->filePath("config.ini")).contains("recordsWindow"));
    QVERIFY(userSettings().contains(QStringLiteral("windows/recordsWindow")));
}

void TestWorkspace::missingDictionaryIsToldOnce()
{
    userSettings().setValue(QStringLiteral("spelling/language"), QStringLiteral("xx_NONE"));
    MainWindow window;
    // The window has read the language while it was built, so the setting can go again at once and
    // no later test sees it.
    userSettings().remove(QStringLiteral("spelling/language"));
    QAction *told = nullptr;
    for (QAction *action : workspaceOf(window)->menu()->actions()) {
        if (action->objectName() == QLatin1String("actionSpelling_unavailable"))
            told = action;
    }
    QVERIFY(told);
    // The entry is there to be read, not chosen, so it is disabled.
    QVERIFY(!told->isEnabled());
#ifdef ZELVAR_HAVE_SONNET
    // With the library built in, the message names the language that has no dictionary. Without it
    // the text is fixed, and the language plays no part.
    QVERIFY2(told->text().contains(QStringLiteral("xx_NONE")), qPrintable(told->text()));
#else
    QCOMPARE(told->text(), QStringLiteral("This build has no spelling library."));
#endif
    // The menu's last entry: after every action of the menu.
    QCOMPARE(workspaceOf(window)->menu()->actions().last(), told);
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    // The status line tells it with the first script only: after the second script has been opened
    // the line is empty, while the menu entry remains.
    QCOMPARE(records.statusText(), told->text());
    open(window, writeScript(QStringLiteral("s0002.dat")));
    QCOMPARE(records.statusText(), QString());
    // It must not come up as a message box, which the user would have to close.
    QVERIFY(!user->messages.contains(told->text()));
}

void TestWorkspace::reviewMarksGoThroughExchangeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("PO") << "s0001.po";
    QTest::addRow("CSV") << "s0001.csv";
}

// Carries a review mark on one record and a note on another through each format. The note contains
// a colon and its record has no translation, so marks must survive without a translated text
// beside them.
void TestWorkspace::reviewMarksGoThroughExchangeFiles()
{
    QFETCH(QString, name);
    const QString exchange = workingDirectory->filePath(name);
    {
        MainWindow window;
        open(window, writeScript());
        localized(window)->setPlainText(QStringLiteral("Глава первая"));
        TranslationDocument *document = workspaceOf(window)->window().document();
        QVERIFY(document);
        QVERIFY(document->setNeedsReview(0, true));
        QVERIFY(document->setNote(3, QStringLiteral("Погода: проверить тон")));
        user->answer(exchange);
        QVERIFY(workspaceOf(window)->exportTranslations());
    }
    MainWindow window;
    // The script is written again with the same name and no patch was saved, so this window starts
    // without texts or marks and the import has to bring them.
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    user->answer(exchange);
    QVERIFY(workspaceOf(window)->importTranslations());
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава первая\n"));
    RecordsModel *model = records.recordsModel();
    QCOMPARE(model->progress().needsReview, 1);
    QCOMPARE(model->index(0, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("translated, needs review"));
    // Row 2 is command 3, the record that was given the note.
    QCOMPARE(model->index(2, RecordsModel::NoteColumn).data().toString(),
             QStringLiteral("Погода: проверить тон"));
    child<QComboBox>(records, "comboBox_filter")->setCurrentText(QStringLiteral("Needs review"));
    QCOMPARE(child<QTableView>(records, "tableView_records")->model()->rowCount(), 1);
    // The import is one step: its undo takes the marks back with the texts.
    QCOMPARE(child<QPushButton>(records, "pushButton_undoReplace")->text(),
             QStringLiteral("Undo import"));
    child<QPushButton>(records, "pushButton_undoReplace")->click();
    QCOMPARE(model->progress().needsReview, 0);
    QCOMPARE(model->index(2, RecordsModel::NoteColumn).data().toString(), QString());
    // The text is back at its source, with the closing line end it had from being shown before the
    // import.
    QCOMPARE(window.model().localizedText(0), QStringLiteral("第一話\n"));
}

// Puts a typed text, a replacement and a migration on top of each other and walks back and forth
// through them. The buttons must name the step that comes next in each direction.
void TestWorkspace::replaceAndImportAreStepsOfOneHistory()
{
    MainWindow window;
    open(window, writeScript());
    WorkspaceWindow &records = workspaceOf(window)->window();
    localized(window)->setPlainText(QStringLiteral("Глава первая"));
    child<QLineEdit>(records, "lineEdit_search")->setText(QStringLiteral("первая"));
    child<QLineEdit>(records, "lineEdit_replace")->setText(QStringLiteral("вторая"));
    child<QPushButton>(records, "pushButton_previewReplace")->click();
    child<QPushButton>(records, "pushButton_replaceAll")->click();
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава вторая\n"));
    QCOMPARE(records.document()->undoText(), QStringLiteral("replace"));

    // A migration next, then back through the history step by step.
    const QString older = writeScript(QStringLiteral("old.dat"));
    QByteArray patch("ZTP\0\x04\0", 6);
    for (const char *text : {"Глава 1\n", "Доброе утро!\n", "Хорошая погода.\n", "Ага!\n"})
        patch += QByteArray(text) + '\0';
    const QString olderPatch = workingDirectory->filePath("old.ztp");
    writeFile(olderPatch, patch);
    user->answer(older);
    user->answer(olderPatch);
    QVERIFY(workspaceOf(window)->migrateTranslations());
    // Records 0 and 2 are the witnesses: the replacement changed only record 0, the migration
    // both.
    QCOMPARE(window.model().localizedText(2), QStringLiteral("Доброе утро!\n"));
    QPushButton *undo = child<QPushButton>(records, "pushButton_undoReplace");
    QPushButton *redo = child<QPushButton>(records, "pushButton_redoChange");
    QCOMPARE(undo->text(), QStringLiteral("Undo migration"));
    undo->click();
    // Undoing the migration takes record 2 back to its bare source and record 0 to the result of
    // the replacement, not to an earlier text.
    QCOMPARE(window.model().localizedText(2), QStringLiteral("おはよう！"));
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава вторая\n"));
    QCOMPARE(undo->text(), QStringLiteral("Undo replace"));
    undo->click();
    QCOMPARE(window.model().localizedText(0), QStringLiteral("Глава первая\n"));
    QCOMPARE(localized(window)->toPlainText().trimmed(), QStringLiteral("Глава первая"));
    QCOMPARE(redo->text(), QStringLiteral("Redo replace"));
    // Two redos repeat the replacement and then the migration, in the order in which they were
    // made.
    redo->click();
    redo->click();
    QCOMPARE(window.model().localizedText(2), QStringLiteral("Доброе утро!\n"));
    QVERIFY(window.hasUnsavedTranslations());
}

void TestWorkspace::findNextSelectsEachMatchInTheEditor()
{
    // Two matches in one record with a CRLF line end between them: each is selected in turn in
    // the translation edit, where the line end is one character.
    MainWindow window;
    open(window, writeScript());
    TranslationDocument &document = window.document();
    // Set through the document, because the edit itself holds a line end as one character and
    // could not bring in the CRLF pair.
    QVERIFY(document.setText(3, QStringLiteral("Утро.\r\nДоброе утро!\n"), QStringLiteral("test")));
    WorkspaceWindow &records = workspaceOf(window)->window();
    child<QLineEdit>(records, "lineEdit_search")->setText(QStringLiteral("утро"));
    // The search also narrows the table, so one record is shown, while the matches are counted one
    // by one; case is ignored here as well.
    QVERIFY(child<QLabel>(records, "label_shown")
                ->text()
                .startsWith(QStringLiteral("1 of 4 shown · 2 matches")));
    QPushButton *findNext = child<QPushButton>(records, "pushButton_findNext");
    QStringList selected;
    QList<int> starts;
    // Three clicks for two matches: the third has to come round to the first again.
    for (int i = 0; i < 3; ++i) {
        findNext->click();
        QCOMPARE(window.shownRecord(), 3);
        selected << localized(window)->textCursor().selectedText();
        starts << localized(window)->textCursor().selectionStart();
    }
    QCOMPARE(selected,
             (QStringList{QStringLiteral("Утро"), QStringLiteral("утро"), QStringLiteral("Утро")}));
    // In the edit "Утро." takes positions 0 to 4, the line end 5 and "Доброе " 6 to 12, so the
    // second match starts at 13. Counted in the model's text, where the line end has two
    // characters, it would be 14, and the selection would miss by one.
    QCOMPARE(starts, (QList<int>{0, 13, 0}));
    // Searching and selecting must not write back the edit's form of the text, in which the CRLF
    // would have become a single character.
    QCOMPARE(window.model().localizedText(3), QStringLiteral("Утро.\r\nДоброе утро!\n"));
}

// Builds the main function that runs the slots. The moc output is included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
