// The main window's form, its construction and its tool windows.
#include "WindowTestSupport.h"
#include "app/AboutDialog.h"
#include "app/MessageBox.h"
#include "bootbin/BootBinEditor.h"
#include "script/TextCodecs.h"
#include "sjis/ShiftJisCoder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTextCodec>
#include <QTranslator>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QtTest>

namespace {

// Records what the form hands to the translation function; translates nothing.
class RecordingTranslator : public QTranslator {
public:
    // The strings are copied out of the raw pointers translate() receives, so a recorded call can
    // still be read after the window that made it is gone.
    struct Call {
        QString context;
        QString sourceText;
        QString disambiguation;
    };
    // A QTranslator with no file loaded reports itself empty, and Qt checks this on installation,
    // so the override makes it count as a working translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int) const override
    {
        // A call without a disambiguation passes a null pointer, which fromUtf8 turns into a null
        // string, so such calls are recorded like the others.
        calls.append({QString::fromUtf8(context), QString::fromUtf8(sourceText),
                      QString::fromUtf8(disambiguation)});
        // A null string tells Qt that there is no translation here, so the caller still gets its
        // source text and the window looks the same as without the translator.
        return QString();
    }
    // Mutable because translate() is const in QTranslator, yet has to append to the record.
    mutable QVector<Call> calls;
};

// The entries of a menu as object names, "-" for a separator and the menu's name for a submenu.
QString menuEntries(const QMenu *menu)
{
    // The result keeps the menu's own order, so comparing one string checks content, order and
    // separators together: an action a, a separator and a submenu m give "a,-,m". Hidden actions
    // are listed too, and an action without an object name leaves an empty piece between commas.
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << action->menu()->objectName();
        else
            entries << action->objectName();
    }
    return entries.join(QLatin1Char(','));
}

} // namespace

namespace {

// Underlines every block, whatever it holds.
class Underline : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Sets a character format and leaves the text alone, which lets
    // lengthLabelKeepsItsTextUntilAScriptOpens tell a format change from an edit.
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setFontUnderline(true);
        // The length asked for is at least 1: "abc" asks for 3 characters, and an empty block asks
        // for 1 instead of 0.
        setFormat(0, qMax(1, int(text.size())), format);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared here, and calls a slot once per
// row when a slot with the same name plus _data supplies rows. A new slot therefore needs its
// declaration here, and its position decides when it runs. The slots build their own MainWindow,
// so widget state does not carry over, but localizedTextCodec, the installed message handler and
// stored settings live outside the window.
class TestMainWindowForm : public WindowTestCase {
    Q_OBJECT

private slots:
    void widgetTexts_data();
    void widgetTexts();
    void window();
    void layoutCells_data();
    void layoutCells();
    void layouts();
    void menus();
    void openRecentStartsEmpty();
    void comboBox();
    void comboSelectionReachesNoSlot();
    void formTextsPassThroughTranslation();
    void toolWindowsAreTopLevelAndHidden();
    void runningWindowNamesTheDesktopEntry();
    void toolWindowShownTwiceIsTheSameWindow_data();
    void toolWindowShownTwiceIsTheSameWindow();
    void missingCodecs();
    void messageBox_data();
    void messageBox();
    void commandLineOpensFirstArgumentOnly();
    void lengthLabelKeepsItsTextUntilAScriptOpens();
    void windowsKeepTheirPlaces();
};

// Each row names an object, its exact class and the property that holds its text, so one test body
// covers buttons, labels, edits, menus and actions. Titles of menus are under "title", texts of
// actions under "text".
void TestMainWindowForm::widgetTexts_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");

    // The object name doubles as the row name, so a failing row points straight at the widget, and
    // the name must be unique within the table.
    const auto row = [](const char *name, const char *className, const char *property,
                        const QString &text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className)
                            << QString::fromLatin1(property) << text;
    };
    row("pushButton_prevRec", "QPushButton", "text", "Prev Record");
    row("pushButton_nextRec", "QPushButton", "text", "Next Record");
    row("label_info", "QLabel", "text", "TextLabel");
    row("label_translate_info", "QLabel", "text", "TextLabel");
    row("label_2", "QLabel", "text", "Source text");
    row("label_3", "QLabel", "text", "Localized text");
    row("textEdit_source", "QTextEdit", "plainText", "");
    row("textEdit_localized", "QTextEdit", "plainText", "");
    row("pushButton_compress", "QPushButton", "text", "Cyrillic -> Latin");
    row("comboBox", "QComboBox", "currentText", "Shift-JIS");
    row("menuFile", "QMenu", "title", "File");
    row("menuOpenRecent", "QMenu", "title", "Open Recent");
    row("menuTools", "QMenu", "title", "Tools");
    row("menuHelp", "QMenu", "title", "Help");
    row("actionLoad_obj", "QAction", "text", "Open script file in Shift-JIS");
    row("actionOpen_script_file_in_CP1251", "QAction", "text", "Open script file in CP1251");
    row("actionSave_localized_file", "QAction", "text", "Save script file");
    row("actionLoad_patch_from_file", "QAction", "text", "Load patch from file");
    row("actionSave_patch_to_file", "QAction", "text", "Save patch to file");
    row("actionParser_Window", "QAction", "text", "Parser Window");
    row("actionShift_JIS_to_hex", "QAction", "text", "Shift-JIS to hex");
    row("actionBoot_bin_patcher", "QAction", "text", "boot.bin patcher");
    row("actionAbout", "QAction", "text", "About");
}

void TestMainWindowForm::widgetTexts()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QString, property);
    QFETCH(QString, text);

    // A new window for each row means the values read are those left by construction, before any
    // script is opened.
    MainWindow window;
    // Looked up as a plain QObject, because the rows mix widgets with actions, and QAction is not
    // a widget.
    QObject *object = window.findChild<QObject *>(objectName);
    QVERIFY2(object, qPrintable(objectName));
    // The meta-object gives the most derived class that has Q_OBJECT, so replacing a widget with
    // such a subclass fails this check even though a cast to the base would still succeed.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QCOMPARE(object->property(property.toLatin1().constData()).toString(), text);
}

void TestMainWindowForm::window()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Bramoria Zelvar no Tindaleo Translation Tool"));
    QCOMPARE(window.size(), QSize(694, 271));
    QCOMPARE(window.minimumSize(), QSize(694, 237));
    QVERIFY(window.parentWidget() == nullptr);

    // The ":/" prefix reads from the resources linked into the program, so this fails if the icon
    // is dropped from the resource file, whatever lies on disk.
    QVERIFY(QFile::exists(QStringLiteral(":/icon.png")));
    QVERIFY(!window.windowIcon().isNull());
    // Exact equality: the icon must offer one pixmap size, so adding a second resolution means
    // changing this list.
    QCOMPARE(window.windowIcon().availableSizes(QIcon::Normal, QIcon::Off),
             QList<QSize>{QSize(249, 249)});

    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // This lookup has to come before statusBar(), because QMainWindow creates an empty status bar
    // on demand when there is none. Finding it by name first shows that the form made it.
    QVERIFY(child<QStatusBar>(window, "statusBar"));
    QCOMPARE(window.statusBar()->objectName(), QStringLiteral("statusBar"));
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    // menuBar() also creates a bar on demand, so it is the object name that shows this is the
    // form's own.
    QCOMPARE(window.menuBar()->objectName(), QStringLiteral("menuBar"));

    QVERIFY(child<QTextEdit>(window, "textEdit_source")->isReadOnly());
    QVERIFY(!child<QTextEdit>(window, "textEdit_localized")->isReadOnly());
}

// Rows and columns count from 0, in the order getItemPosition returns them. The last entry is a
// nested layout and not a widget, and it spans two rows, 8 and 9.
void TestMainWindowForm::layoutCells_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("columnSpan");

    QTest::newRow("pushButton_prevRec") << "pushButton_prevRec" << 1 << 0 << 1 << 1;
    QTest::newRow("pushButton_nextRec") << "pushButton_nextRec" << 1 << 1 << 1 << 1;
    QTest::newRow("label_info") << "label_info" << 3 << 0 << 1 << 1;
    QTest::newRow("label_translate_info") << "label_translate_info" << 3 << 1 << 1 << 1;
    QTest::newRow("label_2") << "label_2" << 4 << 0 << 1 << 1;
    QTest::newRow("label_3") << "label_3" << 4 << 1 << 1 << 1;
    QTest::newRow("textEdit_source") << "textEdit_source" << 5 << 0 << 1 << 1;
    QTest::newRow("textEdit_localized") << "textEdit_localized" << 5 << 1 << 1 << 1;
    QTest::newRow("horizontalLayout") << "horizontalLayout" << 8 << 1 << 2 << 1;
}

void TestMainWindowForm::layoutCells()
{
    QFETCH(QString, objectName);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QFETCH(int, columnSpan);

    MainWindow window;
    auto *grid = child<QGridLayout>(window, "gridLayout_2");
    QVERIFY(grid);
    // Stays at -1 when no item carries the name, which the check after the loop turns into a
    // failure that prints the name.
    int index = -1;
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        // A grid item holds either a widget or a nested layout, and the accessor for the other
        // kind returns null. Both are cast to QObject to give the conditional one type, and a
        // spacer yields null, which the next test skips.
        const QObject *object = item->widget() ? static_cast<QObject *>(item->widget())
                                               : static_cast<QObject *>(item->layout());
        if (object && object->objectName() == objectName)
            index = i;
    }
    QVERIFY2(index != -1, qPrintable(objectName));
    // -1 is no valid position or span, so a value that was never filled in cannot match a row of
    // the table.
    int r = -1, c = -1, rs = -1, cs = -1;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, rowSpan);
    QCOMPARE(cs, columnSpan);
}

void TestMainWindowForm::layouts()
{
    MainWindow window;
    auto *outer = child<QGridLayout>(window, "gridLayout");
    auto *inner = child<QGridLayout>(window, "gridLayout_2");
    auto *row = child<QHBoxLayout>(window, "horizontalLayout");
    // The pointers are checked together before the first use, since the comparisons below
    // dereference them.
    QVERIFY(outer && inner && row);
    QCOMPARE(window.centralWidget()->layout(), outer);

    QCOMPARE(outer->spacing(), 6);
    QCOMPARE(outer->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(outer->count(), 1);
    QCOMPARE(outer->itemAt(0)->layout(), inner);
    int r = -1, c = -1, rs = -1, cs = -1;
    outer->getItemPosition(0, &r, &c, &rs, &cs);
    // The position is packed into one vector to compare it at once: row 0, column 2, spanning one
    // row and one column.
    QCOMPARE(QVector<int>({r, c, rs, cs}), QVector<int>({0, 2, 1, 1}));

    QCOMPARE(inner->spacing(), 6);
    // These are the nine entries of layoutCells_data, eight widgets and horizontalLayout. That
    // test searches by name and would not notice an extra item, while this count does.
    QCOMPARE(inner->count(), 9); // rows 0, 2, 6 and 7 hold nothing

    QCOMPARE(row->spacing(), 6);
    QCOMPARE(row->count(), 2);
    QCOMPARE(row->itemAt(0)->widget(), child<QPushButton>(window, "pushButton_compress"));
    QCOMPARE(row->itemAt(1)->widget(), child<QComboBox>(window, "comboBox"));
    QCOMPARE(row->stretch(0), 0);
    QCOMPARE(row->stretch(1), 0);
}

void TestMainWindowForm::menus()
{
    MainWindow window;
    // A menu on the bar appears there as an action, so the menu's object name is taken where there
    // is one, and the action's own name otherwise.
    QStringList bar;
    for (const QAction *action : window.menuBar()->actions())
        bar << (action->menu() ? action->menu()->objectName() : action->objectName());
    // The specified menus, in their order; the translator's workspace, the translation keys, the
    // game project and the quality tools add theirs after them.
    QCOMPARE(bar, QStringList({"menuFile", "menuTools", "menuHelp", "menuWorkspace",
                               "menuTranslation", "menuGame", "menuQuality"}));

    auto *file = child<QMenu>(window, "menuFile");
    // The string is the whole menu, so adding, removing or moving an entry or a separator in the
    // program needs the same change here.
    QCOMPARE(menuEntries(file),
             QStringLiteral("actionLoad_obj,actionOpen_script_file_in_CP1251,menuOpenRecent,-,"
                            "actionSave_localized_file,-,actionLoad_patch_from_file,"
                            "actionSave_patch_to_file,-,actionSave_patch,actionSave_patch_as"));
    QCOMPARE(child<QMenu>(window, "menuOpenRecent")->parent(), file);
    QCOMPARE(menuEntries(child<QMenu>(window, "menuTools")),
             QStringLiteral("actionParser_Window,actionShift_JIS_to_hex,actionBoot_bin_patcher"));
    QCOMPARE(menuEntries(child<QMenu>(window, "menuHelp")),
             QStringLiteral("actionAbout,actionKeyboard_shortcuts"));
    QCOMPARE(menuEntries(child<QMenu>(window, "menuTranslation")),
             QStringLiteral("actionCopy_source,actionRevert_to_source,-,actionDone_next,"
                            "actionNext_to_do,actionPrevious_to_do,-,actionNeeds_review,"
                            "actionEdit_note"));

    QCOMPARE(child<QAction>(window, "actionSave_localized_file")->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+S")));
}

void TestMainWindowForm::openRecentStartsEmpty()
{
    MainWindow window;
    const QList<QAction *> entries = child<QMenu>(window, "menuOpenRecent")->actions();
    // The ten actions exist from the start and are merely invisible, so the menu's action count
    // stays 10 while the user sees no entry.
    QCOMPARE(entries.size(), 10);
    for (const QAction *entry : entries) {
        QVERIFY(!entry->isVisible());
        // The actions belong to the window although the submenu displays them, so clearing the
        // menu would not delete them.
        QCOMPARE(entry->parent(), &window);
    }
}

void TestMainWindowForm::comboBox()
{
    MainWindow window;
    auto *combo = child<QComboBox>(window, "comboBox");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("CP1251"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Shift-JIS"));
    QCOMPARE(combo->currentIndex(), 1);
    // The shared codec must agree with the selected entry right after construction. This compares
    // codec pointers, so it relies on codecForName returning the same object for the same name.
    QCOMPARE(localizedTextCodec, QTextCodec::codecForName("Shift-JIS"));
}

void TestMainWindowForm::lengthLabelKeepsItsTextUntilAScriptOpens()
{
    // Shown and left to the event loop (the spelling underline paints the empty edit then),
    // the label still has the form's text: nothing was typed and no record is open.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A fixed wait, because the test looks for something that must not happen: there is no signal
    // to wait for when the label stays unchanged.
    QTest::qWait(200);
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(), QStringLiteral("TextLabel"));
    QVERIFY(triggerAction(window, "actionParser_Window"));
    QTest::qWait(50);
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(), QStringLiteral("TextLabel"));
    // A highlighter painting the edit, as the spelling underline does with a dictionary, changes
    // formats, not the text.
    Underline underline(child<QTextEdit>(window, "textEdit_localized")->document());
    // Applying a format makes a QTextDocument report changed contents even when no character
    // differs, so code that listens for changes has to tell the two cases apart to leave the label
    // alone.
    underline.rehighlight();
    QTest::qWait(50);
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(), QStringLiteral("TextLabel"));
    // Typing is measured, as before any script.
    child<QTextEdit>(window, "textEdit_localized")->setPlainText(QStringLiteral("ab"));
    // The length shown is one more than the characters typed: "ab" gives 3, and the empty edit
    // gives 1 in comboSelectionReachesNoSlot.
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(),
             QStringLiteral("length=<font color=#008800>3</font>"));
}

void TestMainWindowForm::comboSelectionReachesNoSlot()
{
    // Had the form's selection of index 1 reached the codec slot, the length display would have
    // been computed already.
    MainWindow window;
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(), QStringLiteral("TextLabel"));

    // Once connected, a selection does reach it, and the codec follows.
    child<QComboBox>(window, "comboBox")->setCurrentIndex(0);
    // No event loop runs between the selection and these checks, so the slot has to set the codec
    // and refresh the label before setCurrentIndex returns.
    QCOMPARE(localizedTextCodec, QTextCodec::codecForName("CP1251"));
    // The edit is still empty here, so the length is 0 typed characters plus one.
    QCOMPARE(child<QLabel>(window, "label_translate_info")->text(),
             QStringLiteral("length=<font color=#008800>1</font>"));
}

void TestMainWindowForm::formTextsPassThroughTranslation()
{
    RecordingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    {
        // The window is built and destroyed while the translator is installed, so the record
        // covers construction, and no window is left when the translator is removed.
        MainWindow window;
    }
    QCoreApplication::removeTranslator(&translator);

    QStringList formTexts;
    QStringList parserTexts; // the parser window the main window holds, in its own context
    // Filled from the disambiguation argument of the two codec names, the note a translator sees
    // beside the source text.
    QString cyrillicComment, japaneseComment;
    // qAsConst keeps the range loop from detaching, and so copying, the vector.
    for (const RecordingTranslator::Call &call : qAsConst(translator.calls)) {
        if (call.context == QLatin1String("DatParser"))
            parserTexts << call.sourceText;
        if (call.context != QLatin1String("MainWindow"))
            continue;
        formTexts << call.sourceText;
        if (call.sourceText == QLatin1String("CP1251"))
            cyrillicComment = call.disambiguation;
        if (call.sourceText == QLatin1String("Shift-JIS"))
            japaneseComment = call.disambiguation;
    }
    // Only presence is checked, not order or count, so "TextLabel" may occur several times and new
    // texts do not break the test.
    for (const char *text :
         {"Bramoria Zelvar no Tindaleo Translation Tool", "Prev Record", "Next Record", "TextLabel",
          "Source text", "Localized text", "Cyrillic -> Latin", "File", "Open Recent", "Tools",
          "Help", "Open script file in Shift-JIS", "Save script file", "About"})
        QVERIFY2(formTexts.contains(QLatin1String(text)), text);
    QCOMPARE(cyrillicComment, QStringLiteral("Cyrillic text codec"));
    QCOMPARE(japaneseComment, QStringLiteral("Japanese text codec"));
    for (const QString &text :
         {QStringLiteral("Dat File Parser"), QStringLiteral("print dat"),
          QStringLiteral("Print dat"), QStringLiteral("Загрузка"), QStringLiteral("Начать"),
          QStringLiteral("Заполнять объект dat"), QStringLiteral("Исполнять команды goto"),
          QStringLiteral("Прочитать как int(4)")})
        QVERIFY2(parserTexts.contains(text), qPrintable(text));
}

void TestMainWindowForm::toolWindowsAreTopLevelAndHidden()
{
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(parser);
    // These checks come first because the loop below dereferences the same pointers, and a missing
    // window should fail here rather than crash there.
    QVERIFY(topLevelWindow<AboutDialog>());
    QVERIFY(topLevelWindow<BootBinEditor>());
    QVERIFY(topLevelWindow<ShiftJisCoder>());
    for (QWidget *tool :
         QWidgetList{parser, topLevelWindow<AboutDialog>(), topLevelWindow<BootBinEditor>(),
                     topLevelWindow<ShiftJisCoder>()}) {
        // Without a parent a tool window is not deleted along with the main window's child
        // widgets, and Qt does not keep it stacked above the main window.
        QVERIFY(tool->parentWidget() == nullptr);
        QVERIFY(tool->isWindow());
        QVERIFY(!tool->isVisible());
    }
}

// holdsText is false for the About window, which skips the typed-text checks for that row.
void TestMainWindowForm::toolWindowShownTwiceIsTheSameWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("holdsText");
    QTest::newRow("Parser Window") << "actionParser_Window"
                                   << "DatParser" << true;
    QTest::newRow("Shift-JIS to hex") << "actionShift_JIS_to_hex"
                                      << "ShiftJisCoder" << true;
    QTest::newRow("boot.bin patcher") << "actionBoot_bin_patcher"
                                      << "BootBinEditor" << true;
    QTest::newRow("About") << "actionAbout"
                           << "AboutDialog" << false;
}

void TestMainWindowForm::toolWindowShownTwiceIsTheSameWindow()
{
    QFETCH(QString, action);
    QFETCH(QString, className);
    QFETCH(bool, holdsText);

    MainWindow window;
    // Kept in a local variable because the pointer from constData() is valid only as long as the
    // array lives, and it is used for both triggers.
    const QByteArray actionName = action.toLatin1();
    QVERIFY(triggerAction(window, actionName.constData()));
    QWidget *shown = nullptr;
    // The tool windows start hidden, so a visible one of the wanted class is the one the action
    // has just shown.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && QLatin1String(widget->metaObject()->className()) == className)
            shown = widget;
    }
    QVERIFY2(shown, qPrintable(className));

    // Text typed into the window before it is closed is still there when it is shown again.
    const QString typed = QStringLiteral("typed before closing");
    QLineEdit *lineEdit = shown->findChild<QLineEdit *>();
    QTextEdit *textEdit = shown->findChild<QTextEdit *>();
    QPlainTextEdit *plainTextEdit = shown->findChild<QPlainTextEdit *>();
    if (holdsText) {
        QVERIFY2(lineEdit || textEdit || plainTextEdit, "the window has no text field");
        // The same order of preference, rich edit, plain edit, then line edit, is used when
        // reading back below. The two chains must stay alike, or the text would be looked for in a
        // field that was never filled.
        if (textEdit)
            textEdit->setPlainText(typed);
        else if (plainTextEdit)
            plainTextEdit->setPlainText(typed);
        else
            lineEdit->setText(typed);
    }

    shown->close();
    // The pointer is used again after close(), so this test depends on closing merely hiding the
    // window. A window with WA_DeleteOnClose would leave it dangling.
    QVERIFY(!shown->isVisible());
    QVERIFY(triggerAction(window, actionName.constData()));
    QVERIFY(shown->isVisible());
    // Hidden windows are counted too, so a second instance fails the test even if it is not on the
    // screen. The comparison adds 1 for a match and 0 otherwise.
    int windowsOfClass = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windowsOfClass += QLatin1String(widget->metaObject()->className()) == className;
    QCOMPARE(windowsOfClass, 1);

    if (holdsText) {
        if (textEdit)
            QCOMPARE(textEdit->toPlainText(), typed);
        else if (plainTextEdit)
            QCOMPARE(plainTextEdit->toPlainText(), typed);
        else
            QCOMPARE(lineEdit->text(), typed);
    }
    shown->hide();
}

void TestMainWindowForm::missingCodecs()
{
    // An empty result means the Qt in use supplies the codecs the program needs.
    QVERIFY(missingTextCodecs(requiredTextCodecNames()).isEmpty());
    QCOMPARE(requiredTextCodecNames(), QByteArrayList({"Shift-JIS", "CP1251", "UTF-8"}));
    // Missing names come back in the order they were asked for, with the known ones left out: of
    // four names, the second and the fourth remain.
    QCOMPARE(missingTextCodecs({"Shift-JIS", "No-Such-Codec", "CP1251", "Another-Missing"}),
             QByteArrayList({"No-Such-Codec", "Another-Missing"}));
}

void TestMainWindowForm::messageBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a message") << "Can't open this file.";
    // Under Qt::AutoText a label would take this for rich text and show "boss" in bold. The
    // message must appear character for character, tags and entity included.
    QTest::newRow("a path that looks like markup") << "/scripts/<b>boss</b> &amp; co.dat";
    QTest::newRow("a recent entry with an empty path") << "";
}

void TestMainWindowForm::messageBox()
{
    QFETCH(QString, text);

    // Swapping in an empty handler hands back the current one, which is kept so that it can be put
    // back after the box has been seen.
    const MessageHandler recorder = setMessageHandler(MessageHandler());
    installMessageBoxHandler();
    // Collects what the timer sees while the box is open, because the box no longer exists when
    // showMessage() returns and the checks run.
    struct Seen {
        bool box = false;
        QWidget *parent = nullptr;
        QString title;
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        QList<QAbstractButton *> buttons;
        QAbstractButton *okButton = nullptr;
    } seen;
    // The box is modal: look at it from the event loop it runs, then close it as the user would.
    QTimer lookAtTheBox;
    QObject::connect(&lookAtTheBox, &QTimer::timeout, [&] {
        // There is no modal widget until the box is up. The timer repeats, so an early tick just
        // returns and the next one, 10 ms later, looks again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that no further tick can inspect the box or overwrite what
        // was recorded.
        lookAtTheBox.stop();
        seen.box = true;
        seen.parent = box->parentWidget();
        seen.title = box->windowTitle();
        // QMessageBox gives its text label this internal object name. If the label is not found,
        // the format stays AutoText and the PlainText check fails.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        seen.format = label ? label->textFormat() : Qt::AutoText;
        seen.text = label ? label->text() : QString();
        seen.buttons = box->buttons();
        seen.okButton = box->button(QMessageBox::Ok);
        // The box has to be closed either way, because showMessage() does not return while it is
        // open. Without an OK button, reject() ends it and the button check reports the failure.
        if (seen.okButton)
            seen.okButton->click();
        else
            box->reject();
    });
    // Must be started before showMessage(), which blocks in the box's own event loop. That loop is
    // what delivers the ticks.
    lookAtTheBox.start(10);
    showMessage(text);
    // Put back before the checks, since a failing QVERIFY returns at once and would leave later
    // tests with a handler that opens modal boxes.
    setMessageHandler(recorder);

    // Comes first because a null parent and an empty title are also the defaults of the struct,
    // and would pass without a box ever appearing.
    QVERIFY(seen.box);
    QVERIFY(seen.parent == nullptr);
    QVERIFY(seen.title.isEmpty());
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.buttons.size(), 1);
    QVERIFY(seen.okButton);
}

void TestMainWindowForm::commandLineOpensFirstArgumentOnly()
{
    // The tool records every script it loads among the recent files before anything else, so
    // the settings file shows which arguments reached the main window.
    const QString first = QStringLiteral("сцена первая.dat");
    const QString second = QStringLiteral("second.dat");
    // Both files get the same valid script, so the second one's absence from the recent files
    // cannot be put down to a file that is missing or does not load.
    ScriptBuilder script;
    script.dialogue("V001", ScriptBuilder::sjis(QStringLiteral("こんにちは"))).end();
    QVERIFY(writeFile(workingDirectory->filePath(first), script.script()));
    QVERIFY(writeFile(workingDirectory->filePath(second), script.script()));

    QProcess tool;
    // The arguments are relative names and config.ini is expected in this directory, so the tool
    // has to start here.
    tool.setWorkingDirectory(workingDirectory->path());
    tool.start(QStringLiteral(ZELVAR_TOOL_PATH), {first, second});
    QVERIFY(tool.waitForStarted());
    const QString configPath = workingDirectory->filePath(QStringLiteral("config.ini"));
    // The size is checked as well, since the file can exist for a moment before its contents are
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(configPath) && QFile(configPath).size() > 0, 15000);
    // Allows time for a second entry to be written. Without the wait, the file might be read
    // before a wrongly opened second argument showed up.
    QTest::qWait(300);
    // The tool keeps its window open and would not end by itself, so it is killed, and then waited
    // for before the settings are read.
    tool.kill();
    tool.waitForFinished();

    QSettings written(configPath, QSettings::IniFormat);
    // Equality with a one-element list checks both halves: the first argument was recorded, under
    // the relative name it was given, and the second was not.
    QCOMPARE(written.value(QStringLiteral("recentFiles")).toStringList(), QStringList{first});
}

void TestMainWindowForm::runningWindowNamesTheDesktopEntry()
{
    // Docks match the X11 window class against the entry's StartupWMClass.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the window class is an X11 property");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        QSKIP("xprop and xwininfo (Debian: x11-utils) read the window's class");
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory->path());
    tool.start(QStringLiteral(ZELVAR_TOOL_PATH), QStringList());
    QVERIFY(tool.waitForStarted());
    // Searches the whole window tree for the title in quotes and returns the first word of that
    // line, the hexadecimal window id. The result is empty while the window is not up yet, so the
    // caller repeats the search until it succeeds.
    const auto windowId = [&tool]() {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished();
        for (const QByteArray &line : tree.readAllStandardOutput().split('\n')) {
            if (line.contains("\"Bramoria Zelvar no Tindaleo Translation Tool\""))
                return line.trimmed().split(' ').first();
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!windowId().isEmpty(), 15000);
    QProcess property;
    property.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(windowId()),
                                             QStringLiteral("WM_CLASS")});
    QVERIFY(property.waitForFinished());
    const QByteArray wmClass = property.readAllStandardOutput();
    // Ended before the final check, because a failing QVERIFY leaves the function at once.
    tool.kill();
    tool.waitForFinished();
    // xprop prints the instance name first and the class second, separated by a comma. The leading
    // comma and space pin the match to the second string, the class.
    QVERIFY2(wmClass.contains(", \"org.zelvar.TranslationTool\""), wmClass.constData());
}

// The slot defined below this line is still part of the run, because Qt Test goes by the
// declarations in the class and not by where the bodies stand.
QTEST_MAIN(TestMainWindowForm)
#include "tst_main_window_form.moc"

void TestMainWindowForm::windowsKeepTheirPlaces()
{
    // Both places differ from the form's default size of 694 by 271, and the main one is above its
    // minimum, so a restored value cannot be mistaken for the default.
    const QRect mainPlace(60, 80, 820, 330);
    const QRect parserPlace(700, 120, 520, 410);
    {
        MainWindow window;
        window.show();
        // The window is exposed before it is moved, so the window manager's initial placement does
        // not override the geometry set next.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(mainPlace);
        QVERIFY(triggerAction(window, "actionParser_Window"));
        DatParser *parser = parserWindowOf(window);
        QVERIFY(QTest::qWaitForWindowExposed(parser));
        parser->setGeometry(parserPlace);
        // A window manager may apply a geometry request late, so the comparison is retried until
        // it holds or times out.
        QTRY_COMPARE(window.geometry(), mainPlace);
        QTRY_COMPARE(parser->geometry(), parserPlace);
        parser->hide();
        // close() returns true only if the window accepted the event. The block then destroys the
        // window, so the one built below can get its place only from what was stored.
        QVERIFY(window.close());
    }
    // Kept in the per-user settings, never in config.ini.
    QVERIFY(!readFile(QStringLiteral("config.ini")).contains("geometry"));
    MainWindow window;
    // Checked before show(): the size is already restored by the constructor. The position is
    // compared after the window is exposed, once the window manager has placed it.
    QCOMPARE(window.geometry().size(), mainPlace.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.geometry(), mainPlace);
    QVERIFY(triggerAction(window, "actionParser_Window"));
    // The parser's place is compared after its action has shown it, and retried for the same
    // reason as the main window's.
    QTRY_COMPARE(parserWindowOf(window)->geometry(), parserPlace);
}
