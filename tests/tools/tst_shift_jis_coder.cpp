/*
 * Presses the two buttons of the Shift-JIS coder and compares the lines they append to its output
 * box. A line holds the text, its bytes in upper-case hex and the byte count, and a second line
 * names characters that Shift-JIS lacks; the second button first turns Cyrillic look-alikes into
 * Latin letters. Other tests cover the layout of the form, the lower-case hex of toHexString, and
 * what the window keeps after being closed or after a failed reservation. CoderWindow gives each
 * test a new window, so the output starts empty.
 */
#include "FormCells.h"

#include "app/ToolWindow.h"
#include "script/Messages.h"
#include "sjis/ShiftJisCoder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QtTest>

namespace {

// The coder's widgets, found by their object names as the user's clicks reach them.
struct CoderWindow {
    ShiftJisCoder coder;
    QLineEdit *input = coder.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    QPushButton *toHex = coder.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QPushButton *toLatinToHex = coder.findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    QPlainTextEdit *output = coder.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));

    bool complete() const { return input && toHex && toLatinToHex && output; }

    // Replaces the input, clicks, and returns everything in the output box, so after a second
    // press the result holds both lines. The click is sent straight to the button, which is why
    // most tests never show the window.
    QString press(QPushButton *button, const QString &text)
    {
        input->setText(text);
        QTest::mouseClick(button, Qt::LeftButton);
        return output->toPlainText();
    }
};

} // namespace

class ShiftJisCoderTest : public QObject {
    Q_OBJECT

private slots:
    void form();
    void formCells_data();
    void formCells();
    void appendsOneLinePerPress_data();
    void appendsOneLinePerPress();
    void latinButtonWithoutCyrillicMatchesHexButton_data();
    void latinButtonWithoutCyrillicMatchesHexButton();
    void latinButtonKeepsTheTypedText();
    void toHexStringIsLowerCaseWithBlanks_data();
    void toHexStringIsLowerCaseWithBlanks();
    void repeatedPressesStackLines();
    void appendsAtTheEndWhereverTheCursorIs();
    void keepsStateAcrossHideAndShow();
    void failedAllocationIsReported();
};

void ShiftJisCoderTest::form()
{
    CoderWindow window;
    QVERIFY(window.complete());
    QCOMPARE(window.coder.objectName(), QStringLiteral("ShiftJisCoder"));
    QCOMPARE(window.coder.windowTitle(), QStringLiteral("Shift-JIS to hex"));
    QCOMPARE(window.coder.size(), QSize(400, 300));
    QCOMPARE(window.toHex->text(), QStringLiteral("to hex"));
    QCOMPARE(window.toLatinToHex->text(), QStringLiteral("to latin, to hex"));
    QVERIFY(window.input->text().isEmpty());
    QVERIFY(window.output->toPlainText().isEmpty());
    // Without a parent the coder is a top-level window of its own.
    QVERIFY(!window.coder.parentWidget());
    QCOMPARE(window.coder.layout()->objectName(), QStringLiteral("gridLayout_2"));
    // One column of four widgets, nothing else.
    auto *outer = window.coder.findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
    auto *grid = window.coder.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(outer && grid);
    // The outer layout holds just the inner grid, and the four widgets sit in that one.
    QCOMPARE(outer->count(), 1);
    QCOMPARE(grid->count(), 4);
    QCOMPARE(grid->columnCount(), 1);
}

void ShiftJisCoderTest::formCells_data()
{
    addFormCellColumns(); // the cell: class|text|placeholder|row,column,row span,column span
    addFormCellRow("gridLayout_2", "gridLayout", "QGridLayout|||0,0,1,1");
    addFormCellRow("gridLayout", "lineEdit", "QLineEdit|||0,0,1,1");
    // Read as: a QPushButton with the text "to hex", no placeholder, in row 1 and column 0,
    // spanning one row and one column.
    addFormCellRow("gridLayout", "pushButton", "QPushButton|to hex||1,0,1,1");
    addFormCellRow("gridLayout", "pushButton_2", "QPushButton|to latin, to hex||2,0,1,1");
    addFormCellRow("gridLayout", "plainTextEdit", "QPlainTextEdit|||3,0,1,1");
}

void ShiftJisCoderTest::formCells()
{
    compareFormCell<ShiftJisCoder>();
}

void ShiftJisCoderTest::appendsOneLinePerPress_data()
{
    QTest::addColumn<bool>("toLatin");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("line");

    QTest::newRow("ABC to hex") << false << QStringLiteral("ABC")
                                << QStringLiteral("ABC - \"41 42 43 \" 3 байт.\n");
    // Empty input is not ignored: it still appends a line, with nothing between the quotes and a
    // count of 0.
    QTest::newRow("empty to hex") << false << QString() << QStringLiteral(" - \"\" 0 байт.\n");
    QTest::newRow("empty to latin") << true << QString() << QStringLiteral(" - \"\" 0 байт.\n");
    // The number counts bytes, not characters: two characters of two bytes each give 4.
    QTest::newRow("two Japanese characters count 4, upper-case FA 7B")
        << false << QStringLiteral("日本") << QStringLiteral("日本 - \"93 FA 96 7B \" 4 байт.\n");
    // Six Cyrillic letters of two bytes and a blank of one: 6 × 2 + 1 = 13.
    QTest::newRow("Cyrillic to hex keeps two bytes a letter")
        << false << QStringLiteral("КОТ кот")
        << QStringLiteral("КОТ кот - \"84 4B 84 4F 84 53 20 84 7B 84 80 84 84 \" 13 байт.\n");
    // K, O, T and the small o take one byte each, the blank one, к and т two each: 4 + 1 + 4 = 9.
    // The text in front of the hex is the converted one, not what was typed.
    QTest::newRow("Cyrillic to latin shows the converted text")
        << true << QStringLiteral("КОТ кот")
        << QStringLiteral("KOT кoт - \"4B 4F 54 20 84 7B 6F 84 84 \" 9 байт.\n");
    // A character without a Shift-JIS form keeps the codec's byte in the line, and a line of
    // its own names it.
    QTest::newRow("character without Shift-JIS form counts the codec's byte")
        << false << QStringLiteral("€")
        << QStringLiteral("€ - \"3F \" 1 байт.\n€ U+20AC: not in Shift-JIS\n");
    QTest::newRow("guillemets around Cyrillic named in order")
        << false << QStringLiteral("«Да»")
        << QStringLiteral("«Да» - \"3F 84 44 84 70 3F \" 6 байт.\n"
                          "« U+00AB, » U+00BB: not in Shift-JIS\n");
    // Д has no Latin twin and keeps 84 44, while а becomes 61, so the count drops from 6 to 5. The
    // guillemets are lost either way, as the conversion leaves them alone.
    QTest::newRow("guillemets named after the Latin conversion")
        << true << QStringLiteral("«Да»")
        << QStringLiteral("«Дa» - \"3F 84 44 61 3F \" 5 байт.\n"
                          "« U+00AB, » U+00BB: not in Shift-JIS\n");
    QTest::newRow("a lost character repeated is named once")
        << false << QStringLiteral("€1€")
        << QStringLiteral("€1€ - \"3F 31 3F \" 3 байт.\n€ U+20AC: not in Shift-JIS\n");
    // The emoji is two UTF-16 units but one character: it yields a single 3F and is named once by
    // its full code point, not as two surrogates.
    QTest::newRow("character beyond the first plane")
        << false << QStringLiteral("a😀")
        << QStringLiteral("a😀 - \"61 3F \" 2 байт.\n😀 U+1F600: not in Shift-JIS\n");
    // The byte is the same 3F that stands in for a lost character, so the byte alone cannot tell
    // that something was lost. A typed question mark must get no second line.
    QTest::newRow("question mark typed is no lost character")
        << false << QStringLiteral("?") << QStringLiteral("? - \"3F \" 1 байт.\n");
    QTest::newRow("Я ends in 60, я in 91")
        << false << QStringLiteral("Яя") << QStringLiteral("Яя - \"84 60 84 91 \" 4 байт.\n");
}

void ShiftJisCoderTest::appendsOneLinePerPress()
{
    QFETCH(bool, toLatin);
    QFETCH(QString, input);
    QFETCH(QString, line);
    CoderWindow window;
    QVERIFY(window.complete());
    QCOMPARE(window.press(toLatin ? window.toLatinToHex : window.toHex, input), line);
}

void ShiftJisCoderTest::latinButtonWithoutCyrillicMatchesHexButton_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("Latin and digits") << QStringLiteral("Zelvar 123");
    QTest::newRow("Japanese") << QStringLiteral("ゼルバール");
    QTest::newRow("Cyrillic outside the table") << QStringLiteral("вкмнтУЁ");
}

void ShiftJisCoderTest::latinButtonWithoutCyrillicMatchesHexButton()
{
    QFETCH(QString, input);
    CoderWindow plain;
    // A window for each button, because output piles up in one window and the second result would
    // then contain the first as well.
    CoderWindow latin;
    QVERIFY(plain.complete() && latin.complete());
    const QString hexLine = plain.press(plain.toHex, input);
    // Without this check the comparison below would also pass if both buttons printed nothing.
    QVERIFY(hexLine.startsWith(input + QStringLiteral(" - \"")));
    QCOMPARE(latin.press(latin.toLatinToHex, input), hexLine);
}

void ShiftJisCoderTest::latinButtonKeepsTheTypedText()
{
    CoderWindow window;
    QVERIFY(window.complete());
    window.press(window.toLatinToHex, QStringLiteral("Сок"));
    // The conversion applies to the text that is encoded, while the field keeps the Cyrillic
    // letters, so the other button can still encode them as typed.
    QCOMPARE(window.input->text(), QStringLiteral("Сок"));
    QCOMPARE(window.output->toPlainText(), QStringLiteral("Coк - \"43 6F 84 7B \" 4 байт.\n"));
}

void ShiftJisCoderTest::toHexStringIsLowerCaseWithBlanks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one Latin letter") << QStringLiteral("J") << QStringLiteral("4a ");
    QTest::newRow("two Japanese characters")
        << QStringLiteral("日本") << QStringLiteral("93 fa 96 7b ");
}

void ShiftJisCoderTest::toHexStringIsLowerCaseWithBlanks()
{
    QFETCH(QString, input);
    QFETCH(QString, hex);
    ShiftJisCoder coder;
    // Called directly, without a button. The result is in lower case and ends in a blank, 93 fa 96
    // 7b for 日本, where the line in the window shows 93 FA 96 7B.
    QCOMPARE(coder.toHexString(input), hex);
}

void ShiftJisCoderTest::repeatedPressesStackLines()
{
    CoderWindow window;
    QVERIFY(window.complete());
    window.press(window.toHex, QStringLiteral("A"));
    // This is the Cyrillic Т, so the middle line shows a Latin T and one byte, 54. Had the
    // conversion been left out, it would read 84 53 and 2.
    window.press(window.toLatinToHex, QStringLiteral("Т"));
    QCOMPARE(window.press(window.toHex, QStringLiteral("A")),
             QStringLiteral("A - \"41 \" 1 байт.\nT - \"54 \" 1 байт.\nA - \"41 \" 1 байт.\n"));
}

void ShiftJisCoderTest::appendsAtTheEndWhereverTheCursorIs()
{
    CoderWindow window;
    QVERIFY(window.complete());
    window.press(window.toHex, QStringLiteral("A"));
    QTextCursor cursor = window.output->textCursor();
    // Position 1 is right after the A. Text inserted at the cursor would give "Atail - ..." and
    // not a tail at the end.
    cursor.setPosition(1);
    window.output->setTextCursor(cursor);
    window.coder.appendOutput(QStringLiteral("tail"));
    QCOMPARE(window.output->toPlainText(), QStringLiteral("A - \"41 \" 1 байт.\ntail"));
    // No line break is added after the text.
    window.coder.appendOutput(QStringLiteral("!"));
    QCOMPARE(window.output->toPlainText(), QStringLiteral("A - \"41 \" 1 байт.\ntail!"));
}

void ShiftJisCoderTest::keepsStateAcrossHideAndShow()
{
    CoderWindow window;
    QVERIFY(window.complete());
    window.coder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.coder));
    window.press(window.toHex, QStringLiteral("B"));
    // Typed after the press and not encoded, so it exists only in the field when the window
    // closes.
    window.input->setText(QStringLiteral("typed"));
    // Closing may only hide the coder. It is a member of a local object, so it must not delete
    // itself here, and the same window is shown again below.
    window.coder.close();
    QVERIFY(!window.coder.isVisible());
    window.coder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.coder));
    QCOMPARE(window.input->text(), QStringLiteral("typed"));
    QCOMPARE(window.press(window.toHex, QStringLiteral("C")),
             QStringLiteral("B - \"42 \" 1 байт.\nC - \"43 \" 1 байт.\n"));
}

void ShiftJisCoderTest::failedAllocationIsReported()
{
    CoderWindow window;
    QVERIFY(window.complete());
    QStringList messages;
    // The handler writes into a local list by reference, so it has to be replaced before this
    // function returns. No check that could return early stands between here and the restoring
    // call.
    const MessageHandler previous =
        setMessageHandler([&messages](const QString &text) { messages << text; });
    window.press(window.toHex, QStringLiteral("A"));
    ToolWindow::failReservations(1);
    const QString afterFailure = window.press(window.toLatinToHex, QStringLiteral("B"));
    ToolWindow::failReservations(0);
    const QString afterRetry = window.press(window.toHex, QStringLiteral("C"));
    setMessageHandler(previous);

    QCOMPARE(messages, QStringList{ToolWindow::outOfMemoryMessage()});
    QCOMPARE(afterFailure, QStringLiteral("A - \"41 \" 1 байт.\n"));
    // The failed B is dropped, not held back: the next press appends only its own line, and the
    // line of A is intact.
    QCOMPARE(afterRetry, QStringLiteral("A - \"41 \" 1 байт.\nC - \"43 \" 1 байт.\n"));
}

QTEST_MAIN(ShiftJisCoderTest)
#include "tst_shift_jis_coder.moc"
