// Texts round-trip exactly through the record editor: line ends, no-break spaces and line
// separators survive showing, editing and saving.
#include "WindowTestSupport.h"

#include "app/CyrillicToLatin.h"
#include "app/RecordTextMapping.h"
#include "script/TextCodecs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

namespace {

// The three characters that QTextEdit::toPlainText() does not give back: it returns a no-break
// space as a plain space and both separators as a line feed. A record read back that way would
// lose them.
const QChar Nbsp(0x00A0);
const QChar LineSeparator(0x2028);
const QChar ParagraphSeparator(0x2029);

QTextEdit *localizedEditOf(MainWindow &window)
{
    return child<QTextEdit>(window, "textEdit_localized");
}

// Looks an entry up by its command index, not by its place in the list, and returns a null string
// when there is none. QCOMPARE takes null and empty strings as equal, so a missing entry compares
// like an empty text.
QString storedText(const DatObject &model, int index)
{
    for (const LocalizedText &entry : model.localizedTexts) {
        if (entry.commandIndex == index)
            return entry.text;
    }
    return QString();
}

// Texts whose characters a plain-text round trip through the edit would change.
void addDifficultTexts()
{
    QTest::newRow("CRLF") << QStringLiteral("Раз\r\nДва\r\n");
    QTest::newRow("CR") << QStringLiteral("Раз\rДва\r");
    QTest::newRow("LF") << QStringLiteral("Раз\nДва\n");
    // One text with all three line ends: keeping them takes a record of each single line end,
    // since putting one kind everywhere would pass the rows above and fail here.
    QTest::newRow("mixed line ends") << QStringLiteral("a\r\nb\rc\nd\n");
    QTest::newRow("no-break space") << QStringLiteral("Да") + Nbsp + QStringLiteral("нет\n");
    QTest::newRow("line separator")
        << QStringLiteral("Да") + LineSeparator + QStringLiteral("нет\n");
    QTest::newRow("paragraph separator")
        << QStringLiteral("Да") + ParagraphSeparator + QStringLiteral("нет\n");
    // The text stops without a line end, so the tests that store it in a record expect
    // withClosingLineFeed() to add one, while the bare mapping must return it as it is.
    QTest::newRow("CRLF without a closing line end") << QStringLiteral("Раз\r\nДва");
}

} // namespace

class TestExactText : public WindowTestCase {
    Q_OBJECT

private slots:
    void mappingKeepsUntouchedCharacters_data();
    void mappingKeepsUntouchedCharacters();
    void freshMappingTakesTyping();
    void typedLineEndFollowsTheText_data();
    void typedLineEndFollowsTheText();

    void shownRecordKeepsItsSource_data();
    void shownRecordKeepsItsSource();
    void editKeepsTheRest_data();
    void editKeepsTheRest();
    void closingLineFeedIsNotShown_data();
    void closingLineFeedIsNotShown();
    void typedNewLineTakesTheRecordsLineEnd_data();
    void typedNewLineTakesTheRecordsLineEnd();

private:
    // Opens a script of two records with these sources and shows the first one.
    QTextEdit *openTwoRecords(MainWindow &window, const QString &first, const QString &second);
};

// Returns null when the file cannot be written or opened or the window does not appear, because
// QVERIFY cannot be used in a function that returns a value. Callers must check the pointer before
// they use it. Both sources go through Shift-JIS, so they may hold only characters which that
// codec has.
QTextEdit *TestExactText::openTwoRecords(MainWindow &window, const QString &first,
                                         const QString &second)
{
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(first))
        .dialogue("V0002", ScriptBuilder::sjis(second))
        .end();
    const QString path = workingDirectory->filePath(QStringLiteral("lines.dat"));
    if (!writeFile(path, script.script()) || !window.openScript(path))
        return nullptr;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    QTextEdit *edit = localizedEditOf(window);
    // Keyboard focus takes effect only in an active window, so the window is shown and activated
    // before the edit asks for it.
    window.activateWindow();
    edit->setFocus();
    return edit;
}

// The column "appended" is the stored text after an exclamation mark is typed at the end of what
// is shown. In the second row the mark lands before the hidden CRLF, giving "Два!" and then the
// same CRLF, and the inner CRLF stays although the edit shows it as a line feed.
void TestExactText::closingLineFeedIsNotShown_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("appended");
    QTest::addRow("line feed the editor added")
        << QStringLiteral("Раз") << QStringLiteral("Раз") << QStringLiteral("Раз!\n");
    QTest::addRow("closing CRLF of the text")
        << QStringLiteral("Раз\r\nДва\r\n") << QStringLiteral("Раз\nДва")
        << QStringLiteral("Раз\r\nДва!\r\n");
}

void TestExactText::closingLineFeedIsNotShown()
{
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QFETCH(QString, appended);
    MainWindow window;
    QTextEdit *edit = openTwoRecords(window, source, QStringLiteral("Два"));
    QVERIFY(edit);
    DatParser *parser = parserWindowOf(window);
    // Back on a record that holds its closing line feed: the edit shows the text without it.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    child<QPushButton>(window, "pushButton_prevRec")->click();
    QCOMPARE(storedText(parser->datObject, 0), withClosingLineFeed(source));
    QCOMPARE(edit->toPlainText(), shown);
    // Adding the closing line feed while a record is shown must not count as an edit, or just
    // paging through a script would ask the user to save it.
    QVERIFY(!window.hasUnsavedTranslations());
    // Ctrl+End and typing go on at the end of the last line.
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("!"));
    QCOMPARE(storedText(parser->datObject, 0), appended);
    QCOMPARE(edit->toPlainText(), shown + QLatin1Char('!'));
    // The length counts the line end the text is stored with.
    const int bytes = QTextCodec::codecForName("Shift-JIS")->fromUnicode(appended).size();
    QVERIFY(child<QLabel>(window, "label_translate_info")
                ->text()
                .contains(QStringLiteral(">%1<").arg(bytes)));
}

// The line end between a and b follows the source record, while the closing one is a line feed in
// each row, because no source here ends with a line end of its own. A source of one line has
// nothing to follow and gets a line feed.
void TestExactText::typedNewLineTakesTheRecordsLineEnd_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("stored");
    QTest::newRow("CRLF record") << QStringLiteral("Раз\r\nДва") << QStringLiteral("a\r\nb\n");
    QTest::newRow("CR record") << QStringLiteral("Раз\rДва") << QStringLiteral("a\rb\n");
    QTest::newRow("LF record") << QStringLiteral("Раз\nДва") << QStringLiteral("a\nb\n");
    QTest::newRow("one line") << QStringLiteral("Раз") << QStringLiteral("a\nb\n");
}

void TestExactText::typedNewLineTakesTheRecordsLineEnd()
{
    QFETCH(QString, source);
    QFETCH(QString, stored);
    MainWindow window;
    QTextEdit *edit = openTwoRecords(window, source, QStringLiteral("Два"));
    QVERIFY(edit);
    // Retyped whole: nothing of the old text is left to take the line end from.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("a"));
    // The text is down to the single letter a here, so the CRLF or CR expected for this key has to
    // be remembered from the record as it was shown.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("b"));
    QCOMPARE(storedText(parserWindowOf(window)->datObject, 0), stored);
}

void TestExactText::mappingKeepsUntouchedCharacters_data()
{
    QTest::addColumn<QString>("text");
    addDifficultTexts();
}

// The document turns CRLF, CR and LF alike into its paragraph separator, so its raw text no longer
// tells them apart. The mapping gets the source through reset() first and must give it back
// exactly when update() receives raw text that nobody changed.
void TestExactText::mappingKeepsUntouchedCharacters()
{
    QFETCH(QString, text);
    QTextDocument document;
    RecordTextMapping mapping;
    mapping.reset(text);
    document.setPlainText(text);
    QCOMPARE(document.toRawText(), RecordTextMapping::documentRawText(text));
    QCOMPARE(mapping.update(document.toRawText()), text);
}

void TestExactText::freshMappingTakesTyping()
{
    // Nothing shown yet: the first keystrokes map against the empty text.
    RecordTextMapping mapping;
    QCOMPARE(mapping.text(), QString());
    QCOMPARE(mapping.update(QStringLiteral("ab") + ParagraphSeparator + QStringLiteral("c")),
             QStringLiteral("ab\nc"));
}

// A block is inserted after the first letter: "ab", CRLF, "cd" becomes "a", CRLF, "b", CRLF, "cd".
// The new line end copies the kind already in the text, and the old one must stay as it was.
void TestExactText::typedLineEndFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CRLF text") << QStringLiteral("ab\r\ncd") << QStringLiteral("a\r\nb\r\ncd");
    QTest::newRow("CR text") << QStringLiteral("ab\rcd") << QStringLiteral("a\rb\rcd");
    QTest::newRow("LF text") << QStringLiteral("ab\ncd") << QStringLiteral("a\nb\ncd");
    QTest::newRow("one line") << QStringLiteral("abcd") << QStringLiteral("a\nbcd");
}

void TestExactText::typedLineEndFollowsTheText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QTextDocument document;
    RecordTextMapping mapping;
    mapping.reset(text);
    document.setPlainText(text);
    QTextCursor cursor(&document);
    cursor.setPosition(1);
    cursor.insertBlock();
    QCOMPARE(mapping.update(document.toRawText()), expected);
}

void TestExactText::shownRecordKeepsItsSource_data()
{
    QTest::addColumn<QString>("text");
    addDifficultTexts();
}

void TestExactText::shownRecordKeepsItsSource()
{
    QFETCH(QString, text);
    ScriptBuilder script;
    script.dialogue("V0001", QByteArray("before"))
        .dialogue("V0002", QTextCodec::codecForName("UTF-8")->fromUnicode(text))
        .end();
    const QString path = workingDirectory->filePath(QStringLiteral("exact.dat"));
    QVERIFY(writeFile(path, script.script()));

    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(window.openScript(path));
    // Decoded as UTF-8 so that every character of the row reaches the edit.
    parser->datObject.sourceCodec = QTextCodec::codecForName("UTF-8");
    // Next, previous, next: the second record is shown, left and shown again, so a character lost
    // while showing or leaving it would be missing from the stored text. The first record exists
    // only to have somewhere to go.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    child<QPushButton>(window, "pushButton_prevRec")->click();
    child<QPushButton>(window, "pushButton_nextRec")->click();
    QCOMPARE(storedText(parser->datObject, 1), withClosingLineFeed(text));
    QVERIFY(!window.hasUnsavedTranslations());

    // A codec switch stores the text again, unchanged.
    child<QComboBox>(window, "comboBox")->setCurrentIndex(0);
    QCOMPARE(storedText(parser->datObject, 1), withClosingLineFeed(text));
}

void TestExactText::editKeepsTheRest_data()
{
    QTest::addColumn<QString>("text");
    addDifficultTexts();
}

void TestExactText::editKeepsTheRest()
{
    QFETCH(QString, text);
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("前"))).end();
    const QString path = workingDirectory->filePath(QStringLiteral("edit.dat"));
    QVERIFY(writeFile(path, script.script()));
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(window.openScript(path));
    // Set in the model directly, since the rows hold characters that Shift-JIS lacks, such as the
    // line separator. The click below then makes the window show the record again; the edit would
    // otherwise still hold the old text.
    parser->datObject.setLocalizedText(0, text);
    child<QPushButton>(window, "pushButton_prevRec")->click();

    // Typing at the start, undoing it and the Cyrillic -> Latin button change only what they
    // change.
    QTextEdit *edit = localizedEditOf(window);
    edit->moveCursor(QTextCursor::Start);
    edit->textCursor().insertText(QStringLiteral("О"));
    QCOMPARE(storedText(parser->datObject, 0), withClosingLineFeed(QStringLiteral("О") + text));
    // The keys of the record on screen, taken by the translation's history.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(storedText(parser->datObject, 0), withClosingLineFeed(text));
    // Redo puts the Cyrillic letter back, so the button below converts that letter together with
    // the text of the row.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    child<QPushButton>(window, "pushButton_compress")->click();
    const QString converted = cyrillicToLatin(QStringLiteral("О") + text);
    // Makes sure the conversion changed something; the next comparison would otherwise also pass
    // with a button that does nothing.
    QVERIFY(converted.startsWith(QLatin1Char('O')));
    QCOMPARE(storedText(parser->datObject, 0), withClosingLineFeed(converted));
}

QTEST_MAIN(TestExactText)
#include "tst_exact_text.moc"
