// The parser window: its form, Load, the cursor, the read buttons, the count field, the walk
// from the start button and the output it collects while hidden.
#include "WindowTestSupport.h"
#include "parser/ByteReader.h"
#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatDump.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Gives the whole label text, so the expected strings in the tests must include the trailing space
// the cursor label carries.
QString labelText(DatParser &parser)
{
    return child<QLabel>(parser, "label_info")->text();
}

// QPushButton::click() emits clicked() and runs directly connected handlers before it returns, so
// a test can check the result on the next line. A disabled button would ignore the call.
void click(DatParser &parser, const char *button)
{
    child<QPushButton>(parser, button)->click();
}

// QLineEdit::setText() emits textChanged() but not textEdited(). The limit that countField()
// checks must therefore react to the former; hung on textEdited(), it would not run from here.
void setCount(DatParser &parser, const QString &count)
{
    child<QLineEdit>(parser, "lineEdit_cout_to_read")->setText(count);
}

// What the loader and one interpreter run print for a script, computed by the core alone.
QString headlessLoadAndWalk(const QString &path, const QByteArray &bytes)
{
    // The steps follow the window's own order: the load report first, then one walk from the
    // cursor, both into the same string. The pair false and true given to WalkState are the values
    // a new window holds in executeGoto and fillDatObject, so this text is comparable only with a
    // window whose check boxes are untouched.
    QString output;
    int cursor = 0;
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    appendLoadReport(path, bytes, cursor, codec, output);
    QVector<int> returnStack;
    DatObject model;
    WalkState state{bytes, cursor, codec, returnStack, false, true, model};
    runInterpreter(state, output);
    return output;
}

// Each call builds the same bytes, so tests may call it again for the expected value instead of
// keeping a copy. The three strings go through the Shift-JIS codec, the one a new window reads
// with. hiddenWalkIsShownWhole() counts on this script giving six commands.
QByteArray recordsAndJumpScript()
{
    return threeRecordScript(QTextCodec::codecForName("Shift-JIS"), QStringLiteral("第一章"),
                             QStringLiteral("おはよう、アリス。"), QStringLiteral("行こう！"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Where a slot has a partner with
// the same name plus _data, the partner runs first and fills a table, and the test then runs once
// for each row. A new test has to be declared here to run at all, and renaming one without its
// partner breaks the pair. Tests that load files write them first, and the dialog's answer has to
// be set before the handler that asks for it.
class TestDatParser : public WindowTestCase {
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void formLayout_data();
    void formLayout();
    void outputUsesFixedFont();

    void loadPrintsHeader();
    void loadAsksWithItsDialogAndCodec();
    void loadFailures_data();
    void loadFailures();
    void loadShortFile_data();
    void loadShortFile();
    void secondLoadAppends();

    void countField_data();
    void countField();
    void countFieldIsNotRecheckedWhenCursorMoves();
    void cursorButtons();
    void readButtons_data();
    void readButtons();
    void readButtonPastTheEnd_data();
    void readButtonPastTheEnd();
    void intButtonsDoNothing();
    void checkBoxes();

    void readerMembers();
    void appendOutputGoesToTheEnd();
    void handlerPutsOutputIntoVisibleWindow();
    void hiddenWalkIsShownWhole();
    void walkErrorShowsTheWindow();
    void labelAfterTheWalk_data();
    void labelAfterTheWalk();
    void unresolvedLinksWarningAfterTheOutput();
    void printDat();
};

// One row for each named object of the form: its name, its exact class and its text. The Cyrillic
// literals are turned into QString as UTF-8, so the source has to stay in that encoding for the
// comparison to hold.
void TestDatParser::form_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::newRow("pushButton") << "pushButton"
                                << "QPushButton"
                                << "Загрузка";
    QTest::newRow("label_info") << "label_info"
                                << "QLabel"
                                << "TextLabel";
    // A view that lays out only the lines on screen: it shows a large script's walk at once,
    // where a rich-text box took many seconds; it shows the same text.
    QTest::newRow("textEdit") << "textEdit"
                              << "OutputView"
                              << "";
    QTest::newRow("checkBox_2") << "checkBox_2"
                                << "QCheckBox"
                                << "Заполнять объект dat";
    QTest::newRow("checkBox") << "checkBox"
                              << "QCheckBox"
                              << "Исполнять команды goto";
    QTest::newRow("pushButton_start") << "pushButton_start"
                                      << "QPushButton"
                                      << "Начать";
    QTest::newRow("lineEdit_cout_to_read") << "lineEdit_cout_to_read"
                                           << "QLineEdit"
                                           << "";
    QTest::newRow("pushButton_read_as_hex") << "pushButton_read_as_hex"
                                            << "QPushButton"
                                            << "Прочитать как hex";
    QTest::newRow("pushButton_read_as_text") << "pushButton_read_as_text"
                                             << "QPushButton"
                                             << "Прочитать как текст";
    QTest::newRow("pushButton_3") << "pushButton_3"
                                  << "QPushButton"
                                  << "+";
    QTest::newRow("pushButton_4") << "pushButton_4"
                                  << "QPushButton"
                                  << "-";
    QTest::newRow("pushButton_5") << "pushButton_5"
                                  << "QPushButton"
                                  << "Прочитать как int(2)";
    QTest::newRow("pushButton_7") << "pushButton_7"
                                  << "QPushButton"
                                  << "Прочитать как int(4)";
    QTest::newRow("actionPrint_dat") << "actionPrint_dat"
                                     << "QAction"
                                     << "Print dat";
}

// Works on the meta-object alone, so the same code serves buttons, the label, the output view and
// the action. className() returns the object's own class, so a subclass with its own Q_OBJECT does
// not pass for its base.
void TestDatParser::form()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QString, text);

    DatParser parser;
    // Searched as QObject and not as QWidget, because the table also holds a QAction, which is no
    // widget.
    QObject *object = parser.findChild<QObject *>(objectName);
    QVERIFY2(object, qPrintable(objectName));
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QCOMPARE(object->property("text").toString(), text);
}

// A cell is row, column, row span, column span, in the order getItemPosition() fills them. The
// output view starts at row 1 and spans 16 rows, so it ends at row 1 + 16 - 1 = 16, level with the
// last button. The label covers rows 0 to 8 of the right side, and the controls follow from row 9
// on, across columns 1 to 3.
void TestDatParser::formLayout_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QVector<int>>("cell");
    QTest::newRow("pushButton") << "pushButton" << QVector<int>{0, 0, 1, 1};
    QTest::newRow("label_info") << "label_info" << QVector<int>{0, 1, 9, 3};
    QTest::newRow("textEdit") << "textEdit" << QVector<int>{1, 0, 16, 1};
    QTest::newRow("checkBox_2") << "checkBox_2" << QVector<int>{9, 1, 1, 3};
    QTest::newRow("checkBox") << "checkBox" << QVector<int>{10, 1, 1, 3};
    QTest::newRow("pushButton_start") << "pushButton_start" << QVector<int>{11, 1, 1, 3};
    QTest::newRow("lineEdit_cout_to_read") << "lineEdit_cout_to_read" << QVector<int>{12, 1, 1, 3};
    // Two buttons share row 13: this one takes column 1, the next takes columns 2 and 3, which
    // together fill the three columns the single controls span. Row 14 is split the same way.
    QTest::newRow("pushButton_read_as_hex")
        << "pushButton_read_as_hex" << QVector<int>{13, 1, 1, 1};
    QTest::newRow("pushButton_read_as_text")
        << "pushButton_read_as_text" << QVector<int>{13, 2, 1, 2};
    QTest::newRow("pushButton_3") << "pushButton_3" << QVector<int>{14, 1, 1, 1};
    QTest::newRow("pushButton_4") << "pushButton_4" << QVector<int>{14, 2, 1, 2};
    QTest::newRow("pushButton_5") << "pushButton_5" << QVector<int>{15, 1, 1, 3};
    QTest::newRow("pushButton_7") << "pushButton_7" << QVector<int>{16, 1, 1, 3};
}

// Asks the innermost grid for the place of each widget, so a widget moved into another layout
// fails even if it looks the same on screen.
void TestDatParser::formLayout()
{
    QFETCH(QString, objectName);
    QFETCH(QVector<int>, cell);

    DatParser parser;
    auto *grid = child<QGridLayout>(parser, "gridLayout");
    QWidget *widget = parser.findChild<QWidget *>(objectName);
    QVERIFY(grid && widget);
    // indexOf() gives -1 for a widget this grid does not hold. That has to be ruled out first,
    // since getItemPosition() would leave the four numbers untouched for such an index.
    const int index = grid->indexOf(widget);
    QVERIFY(index >= 0);
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}), cell);
}

// Besides the font, this pins what a new window starts with: title, size, the nesting of the three
// grids, the menu, the options, the cursor and the codec.
void TestDatParser::outputUsesFixedFont()
{
    DatParser parser;
    QCOMPARE(parser.windowTitle(), QStringLiteral("Dat File Parser"));
    QCOMPARE(parser.size(), QSize(785, 284));
    QVERIFY(parser.parentWidget() == nullptr);
    // The expected font is asked from the system and not written as a name, because the fixed font
    // differs between machines.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QCOMPARE(outputBox(parser)->font().family(), fixed.family());
    QCOMPARE(outputBox(parser)->font().pointSizeF(), fixed.pointSizeF());

    auto *outer = child<QGridLayout>(parser, "gridLayout_3");
    auto *middle = child<QGridLayout>(parser, "gridLayout_2");
    auto *inner = child<QGridLayout>(parser, "gridLayout");
    QCOMPARE(parser.layout(), outer);
    QCOMPARE(outer->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(QVector<int>({outer->spacing(), middle->spacing(), inner->spacing()}),
             QVector<int>({6, 6, 6}));
    // The outer grid holds the menu bar in row 0. The middle grid keeps its row 0 free and has the
    // inner grid in row 1, which is why the two checks expect different rows.
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    outer->getItemPosition(outer->indexOf(child<QMenuBar>(parser, "menuBar")), &row, &column,
                           &rowSpan, &columnSpan);
    QCOMPARE(row, 0);
    QCOMPARE(middle->itemAt(0)->layout(), inner);
    middle->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(row, 1);

    auto *menu = child<QMenu>(parser, "menuPrint_dat");
    QCOMPARE(menu->title(), QStringLiteral("print dat"));
    QCOMPARE(menu->actions(), QList<QAction *>{child<QAction>(parser, "actionPrint_dat")});

    // Boxes and fields are compared separately because they are not tied together: checkBoxes()
    // shows that setting a box from code leaves its field alone. The start values therefore have
    // to agree on both sides.
    QVERIFY(child<QCheckBox>(parser, "checkBox_2")->isChecked());
    QVERIFY(!child<QCheckBox>(parser, "checkBox")->isChecked());
    QVERIFY(parser.fillDatObject);
    QVERIFY(!parser.executeGoto);
    QCOMPARE(parser.cursor, 0);
    // Comparing pointers is enough: QTextCodec::codecForName() returns the same codec object each
    // time it is asked for the same codec.
    QCOMPARE(parser.codec, QTextCodec::codecForName("Shift-JIS"));
    const QSizePolicy policy = child<QLineEdit>(parser, "lineEdit_cout_to_read")->sizePolicy();
    QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(policy.verticalPolicy(), QSizePolicy::Fixed);
}

// The length printed is the one stored in the header, not the size of the file: the bytes say 5000
// while the file has only 10.
void TestDatParser::loadPrintsHeader()
{
    const QString path = workingDirectory->filePath(QStringLiteral("header.dat"));
    // The header is three letters, one zero byte and a four-byte length with the low byte first:
    // 88 13 00 00 is 0x1388, or 5000. That makes 3 + 1 + 4 = 8 bytes, which is where the cursor
    // has to stop after a load.
    QByteArray bytes("OBJ", 3);
    bytes += QByteArray::fromHex("00881300007A00"); // length 5000, then two commands
    QVERIFY(writeFile(path, bytes));

    DatParser parser;
    QVERIFY(parser.loadFile(path));
    QCOMPARE(parser.data, bytes);
    QCOMPARE(parser.cursor, 8);
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x8 (8) "));
    QCOMPARE(visibleOutput(parser), QStringLiteral("Файл \"") + path +
                                        QStringLiteral("\"\n\nOBJ\nДлина файла 5000 байт\n"));
    QVERIFY(user->messages.isEmpty());
}

// Follows a load from the button through the dialog to the data, and checks that a source codec
// set on datObject replaces the parser's own codec during that load.
void TestDatParser::loadAsksWithItsDialogAndCodec()
{
    const QString path = workingDirectory->filePath(QStringLiteral("load.dat"));
    QVERIFY(writeFile(path, recordsAndJumpScript()));

    DatParser parser;
    QTextCodec *cyrillic = QTextCodec::codecForName("CP1251");
    parser.datObject.sourceCodec = cyrillic;
    // The answer has to be ready before the click, because the dialog and the load both run inside
    // it.
    user->answer(path);
    click(parser, "pushButton");
    QCOMPARE(user->questions.size(), 1);
    QCOMPARE(user->questions[0].kind, FileDialogs::Kind::Open);
    QCOMPARE(user->questions[0].caption, QStringLiteral("Open dat file"));
    QCOMPARE(user->questions[0].filter, QStringLiteral("Zelvar Script(*.dat);;Other(*.*)"));
    QCOMPARE(parser.codec, cyrillic);
    QCOMPARE(parser.data, recordsAndJumpScript());
    QCOMPARE(parser.cursor, 8);

    // An unset source codec leaves the parser's codec as it was.
    DatParser fresh;
    user->answer(path);
    // The slot is called directly here because click() gives back no result, and the returned bool
    // is part of what is checked.
    QVERIFY(fresh.on_pushButton_clicked());
    QCOMPARE(fresh.codec, QTextCodec::codecForName("Shift-JIS"));
}

// A null answer stands for a cancelled dialog and has no reason to report. The other rows are
// paths that can't be loaded, each with its own wording. /dev/zero has no end, so a load that
// tried to read it whole would not finish.
void TestDatParser::loadFailures_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cancelled dialog") << QString() << QString();
    QTest::newRow("missing file") << QStringLiteral("no such file.dat") << NoSuchFile;
    QTest::newRow("a folder") << QStringLiteral(".") << "this is a folder, not a file";
    QTest::newRow("a FIFO") << QStringLiteral("pipe.dat") << "this is a FIFO, not a file";
    QTest::newRow("a device") << QStringLiteral("/dev/zero")
                              << "this is a character device, not a file";
}

// A load that fails or is cancelled must leave the earlier one as it was: data, cursor, label and
// output are all compared with their state before the attempt.
void TestDatParser::loadFailures()
{
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    // Read, the FIFO would hold the window until some program writes to it.
    if (answer == QLatin1String("pipe.dat"))
        QCOMPARE(mkfifo(QFile::encodeName(answer).constData(), 0600), 0);

    const QString first = workingDirectory->filePath(QStringLiteral("first.dat"));
    QVERIFY(writeFile(first, recordsAndJumpScript()));
    DatParser parser;
    QVERIFY(parser.loadFile(first));
    // Moves the cursor from 8 to 9. At 8, a failed load that wrongly put the cursor back behind
    // the header would go unnoticed.
    click(parser, "pushButton_3");
    const QString outputBefore = visibleOutput(parser);
    const QString labelBefore = labelText(parser);

    user->answer(answer);
    QVERIFY(!parser.on_pushButton_clicked());
    // A cancel is no failure: nothing to report.
    if (answer.isEmpty())
        QCOMPARE(user->messages, QStringList());
    else
        QCOMPARE(user->messages, QStringList{cantOpen(answer, reason)});
    QCOMPARE(parser.data, recordsAndJumpScript());
    QCOMPARE(parser.cursor, 9);
    QCOMPARE(labelText(parser), labelBefore);
    QCOMPARE(visibleOutput(parser), outputBefore);
}

// failedAt is the start of the field that could not be read whole, because a failed read leaves
// the cursor where it was. Two bytes are too few for the three letters, so it stays 0. With five
// or seven bytes the letters and the zero byte are passed, and the length at 4 finds one or three
// bytes where it needs four.
void TestDatParser::loadShortFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("afterFileLine");
    QTest::addColumn<int>("failedAt");
    QTest::newRow("empty") << QByteArray() << QString() << 0;
    QTest::newRow("2 bytes") << QByteArray("OB") << QString() << 0;
    // The size is passed because the literal holds zero bytes: without it, QByteArray would stop
    // at the first one and keep only the three letters.
    QTest::newRow("5 bytes") << QByteArray("OBJ\0\x05", 5) << QStringLiteral("OBJ\n") << 4;
    QTest::newRow("7 bytes") << QByteArray("OBJ\0\x07\0\0", 7) << QStringLiteral("OBJ\n") << 4;
}

// A file that is too short still counts as loaded: loadFile() returns true, the bytes are kept,
// and the error goes into the output and not into a message box.
void TestDatParser::loadShortFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, afterFileLine);
    QFETCH(int, failedAt);

    const QString path = workingDirectory->filePath(QStringLiteral("short.dat"));
    QVERIFY(writeFile(path, bytes));
    DatParser parser;
    // Shown before the load so that the output box holds the text as soon as loadFile() returns;
    // while the window is hidden, the box stays empty.
    parser.show();
    QVERIFY(parser.loadFile(path));
    QCOMPARE(parser.data, bytes);
    QCOMPARE(outputBox(parser)->text(), QStringLiteral("Файл \"") + path +
                                            QStringLiteral("\"\n\n") + afterFileLine +
                                            outOfRangeText(failedAt));
    QCOMPARE(parser.cursor, failedAt);
    QCOMPARE(labelText(parser), cursorLabelText(failedAt));
    QVERIFY(user->messages.isEmpty());
}

// The output keeps the reports of both loads, while the data is that of the second alone. The
// sizes are 8 header bytes plus the end byte, so 9, and one more command byte, so 10.
void TestDatParser::secondLoadAppends()
{
    const QString first = workingDirectory->filePath(QStringLiteral("one.dat"));
    const QString second = workingDirectory->filePath(QStringLiteral("two.dat"));
    QVERIFY(writeFile(first, ScriptBuilder().end().script()));
    QVERIFY(writeFile(second, ScriptBuilder().byte(0x7A).end().script()));

    DatParser parser;
    QVERIFY(parser.loadFile(first));
    QVERIFY(parser.loadFile(second));
    QCOMPARE(visibleOutput(parser), QStringLiteral("Файл \"") + first +
                                        QStringLiteral("\"\n\nOBJ\nДлина файла 9 байт\nФайл \"") +
                                        second +
                                        QStringLiteral("\"\n\nOBJ\nДлина файла 10 байт\n"));
    QCOMPARE(parser.data, ScriptBuilder().byte(0x7A).end().script());
}

// Only a decimal number that fits an int and is above the bytes left is replaced. 2000000000 still
// fits and becomes 12, while 99999999999 is beyond 2147483647, does not convert and stays as
// typed. -4 is below the limit, so it stays too.
void TestDatParser::countField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // 20 bytes loaded, the cursor at 8: 12 bytes are left.
    QTest::newRow("fits") << "5"
                          << "5";
    QTest::newRow("exactly the bytes left") << "12"
                                            << "12";
    QTest::newRow("one more than left") << "13"
                                        << "12";
    QTest::newRow("far more than left") << "2000000000"
                                        << "12";
    QTest::newRow("not a number") << "abc"
                                  << "abc";
    QTest::newRow("too large for a number") << "99999999999"
                                            << "99999999999";
    QTest::newRow("negative") << "-4"
                              << "-4";
    QTest::newRow("hexadecimal is no decimal") << "0x20"
                                               << "0x20";
}

void TestDatParser::countField()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    const QString path = workingDirectory->filePath(QStringLiteral("twenty.dat"));
    // 8 header bytes, 11 command bytes and the end byte make the 20 the table counts on.
    QVERIFY(writeFile(path, ScriptBuilder().raw(QByteArray(11, '\x7A')).end().script()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    QCOMPARE(parser.data.size(), 20);
    setCount(parser, typed);
    QCOMPARE(child<QLineEdit>(parser, "lineEdit_cout_to_read")->text(), shown);
}

// The limit is applied when the text changes, not when the cursor does. Of 10 bytes, 2 are left at
// cursor 8, so 9 becomes 2. One step on, only 1 is left, yet the field still says 2.
void TestDatParser::countFieldIsNotRecheckedWhenCursorMoves()
{
    const QString path = workingDirectory->filePath(QStringLiteral("ten.dat"));
    QVERIFY(writeFile(path, ScriptBuilder().byte(0x7A).end().script()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    setCount(parser, QStringLiteral("9"));
    QCOMPARE(child<QLineEdit>(parser, "lineEdit_cout_to_read")->text(), QStringLiteral("2"));
    click(parser, "pushButton_3");
    QCOMPARE(child<QLineEdit>(parser, "lineEdit_cout_to_read")->text(), QStringLiteral("2"));

    // With the cursor past the end, the bytes left are negative.
    click(parser, "pushButton_3");
    click(parser, "pushButton_3");
    // Three clicks have taken the cursor from 8 to 11, so 10 - 11 = -1 bytes are left. 1 is above
    // that and is replaced by -1.
    setCount(parser, QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(parser, "lineEdit_cout_to_read")->text(), QStringLiteral("-1"));
}

// The two buttons move the cursor by one with no bound on either side, with or without a file, and
// print nothing to the output.
void TestDatParser::cursorButtons()
{
    DatParser parser;
    click(parser, "pushButton_4");
    QCOMPARE(parser.cursor, -1);
    // A negative cursor is shown as a minus sign and the magnitude in hexadecimal, not as the
    // two's complement form ffffffff.
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x-1 (-1) "));
    click(parser, "pushButton_3");
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x0 (0) "));

    const QString path = workingDirectory->filePath(QStringLiteral("nine.dat"));
    QVERIFY(writeFile(path, ScriptBuilder().end().script()));
    QVERIFY(parser.loadFile(path));
    // 18 steps from 8 lead to 26, which is 0x1A. A value with a letter digit is needed to see that
    // the label writes upper-case hexadecimal, unlike the error report, which writes 0x1a.
    for (int i = 0; i < 18; ++i)
        click(parser, "pushButton_3");
    QCOMPARE(parser.cursor, 26); // far past the 9 bytes: "+" has no bound
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x1A (26) "));
    click(parser, "pushButton_3");
    click(parser, "pushButton_4");
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x1A (26) "));
    QCOMPARE(visibleOutput(parser),
             QStringLiteral("Файл \"") + path + QStringLiteral("\"\n\nOBJ\nДлина файла 9 байт\n"));
}

// The count is in bytes, not characters. The kana takes two bytes in Shift-JIS, so the text body
// is 3 + 2 = 5 bytes long and a count of 5 gives four characters. In hex, each byte is two
// upper-case digits and a space, the last one included. A count that is no number prints nothing.
void TestDatParser::readButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("printed");
    const QByteArray bytes = QByteArray::fromHex("00AB0C82A0");
    const QByteArray text = QByteArray("ABC") + ScriptBuilder::sjis(QStringLiteral("あ"));
    QTest::newRow("hex 3") << "pushButton_read_as_hex" << bytes << "3"
                           << "00 AB 0C ";
    QTest::newRow("hex all 5") << "pushButton_read_as_hex" << bytes << "5"
                               << "00 AB 0C 82 A0 ";
    QTest::newRow("hex 0") << "pushButton_read_as_hex" << bytes << "0"
                           << "";
    QTest::newRow("hex not a number") << "pushButton_read_as_hex" << bytes << "x"
                                      << "";
    QTest::newRow("text 3") << "pushButton_read_as_text" << text << "3"
                            << "ABC";
    QTest::newRow("text all 5 in Shift-JIS") << "pushButton_read_as_text" << text << "5"
                                             << "ABCあ";
    QTest::newRow("text 0") << "pushButton_read_as_text" << text << "0"
                            << "";
}

void TestDatParser::readButtons()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, body);
    QFETCH(QString, count);
    QFETCH(QString, printed);

    const QString path = workingDirectory->filePath(QStringLiteral("read.dat"));
    QVERIFY(writeFile(path, ScriptBuilder::withHeader(body)));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    // Taken after the load, so the later comparison shows that the button added exactly the
    // expected text and nothing else.
    const QString before = visibleOutput(parser);
    // The count goes in after the load because the field is cut to the bytes left at the moment
    // its text is set.
    setCount(parser, count);
    click(parser, button.toLatin1().constData());
    QCOMPARE(visibleOutput(parser), before + printed);
    QCOMPARE(parser.cursor, 8); // reading looks at the bytes without moving
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x8 (8) "));
}

void TestDatParser::readButtonPastTheEnd_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("hex") << "pushButton_read_as_hex";
    QTest::newRow("text") << "pushButton_read_as_text";
}

// Reaches the error by way of a count that has gone stale. The file has 8 + 3 = 11 bytes, so 3 is
// accepted at cursor 8, but at 9 only two bytes are left.
void TestDatParser::readButtonPastTheEnd()
{
    QFETCH(QString, button);

    const QString path = workingDirectory->filePath(QStringLiteral("eleven.dat"));
    QVERIFY(writeFile(path, ScriptBuilder::withHeader(QByteArray::fromHex("7A7A00"))));
    DatParser parser;
    parser.show();
    QVERIFY(parser.loadFile(path));
    setCount(parser, QStringLiteral("3"));
    click(parser, "pushButton_3"); // the count was checked at cursor 8; now two bytes are left
    const QString before = outputBox(parser)->text();

    click(parser, button.toLatin1().constData());
    // Nothing of the two bytes still there is printed: the read fails as a whole, the report gives
    // the cursor, and the cursor stays in place.
    QCOMPARE(outputBox(parser)->text(), before + outOfRangeText(9));
    // Compares the helper with the text written out, so that a change of wording made in both the
    // program and the helper is still noticed.
    QCOMPARE(outOfRangeText(9), QStringLiteral("\n\n(!)Error: out of range! cursor=0x9 (9)\n"));
    QCOMPARE(parser.cursor, 9);
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x9 (9) "));
    QVERIFY(user->messages.isEmpty());

    // The lower-case hex of the report: a cursor of 26.
    for (int i = 0; i < 17; ++i)
        click(parser, "pushButton_3");
    // The cursor is now 9 + 17 = 26, far behind the 11 bytes, and the count field still holds 3.
    click(parser, button.toLatin1().constData());
    QVERIFY(outputBox(parser)->text().endsWith(
        QStringLiteral("\n\n(!)Error: out of range! cursor=0x1a (26)\n")));
}

// Clicking either int button must leave output, cursor and label alone. The script has plenty of
// bytes at cursor 8, so a read there would not fail for lack of data.
void TestDatParser::intButtonsDoNothing()
{
    const QString path = workingDirectory->filePath(QStringLiteral("ints.dat"));
    QVERIFY(writeFile(path, recordsAndJumpScript()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    const QString before = visibleOutput(parser);
    click(parser, "pushButton_5");
    click(parser, "pushButton_7");
    QCOMPARE(visibleOutput(parser), before);
    QCOMPARE(parser.cursor, 8);
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x8 (8) "));
}

// Each option is switched away from its start value and back, so both directions are covered for
// both boxes.
void TestDatParser::checkBoxes()
{
    DatParser parser;
    child<QCheckBox>(parser, "checkBox")->click();
    QVERIFY(parser.executeGoto);
    child<QCheckBox>(parser, "checkBox_2")->click();
    QVERIFY(!parser.fillDatObject);
    child<QCheckBox>(parser, "checkBox")->click();
    QVERIFY(!parser.executeGoto);
    child<QCheckBox>(parser, "checkBox_2")->click();
    QVERIFY(parser.fillDatObject);

    // The options change only on the user's clicks, not when the box is set otherwise.
    child<QCheckBox>(parser, "checkBox")->setChecked(true);
    // setChecked() emits toggled() and stateChanged() but not clicked(), so the field keeps the
    // value from the last click although the box is now ticked.
    QVERIFY(!parser.executeGoto);
}

// Covers the reading members directly: integers are read low byte first and move the cursor by
// their size, a read that lacks bytes throws and moves nothing, and readHex() and readText() print
// from the cursor without moving it.
void TestDatParser::readerMembers()
{
    DatParser parser;
    parser.data = QByteArray::fromHex("FEFFFF0102");
    // FE FF read low byte first is 0xFFFE, which as a signed 16-bit number is -2.
    QCOMPARE(parser.readInt16(), -2);
    QCOMPARE(parser.cursor, 2);
    QVERIFY_EXCEPTION_THROWN(parser.readInt32(), ReadError); // three bytes left
    QCOMPARE(parser.cursor, 2);
    // Starts at 2, where the failed 32-bit read left the cursor: FF 01 gives 0x01FF. One byte is
    // left after it, too few for the next read.
    QCOMPARE(parser.readUInt16(), 0x01FF);
    QCOMPARE(parser.cursor, 4);
    QVERIFY_EXCEPTION_THROWN(parser.readUInt16(), ReadError);
    QCOMPARE(parser.cursor, 4);
    parser.cursor = 0;
    QCOMPARE(parser.readInt32(), 0x01FFFFFE);
    QCOMPARE(parser.cursor, 4);

    parser.cursor = 0;
    parser.readHex(2);
    parser.appendOutput(QStringLiteral("|"));
    // The data is replaced while the cursor is still 0, since readHex() did not move it. The four
    // bytes read next are therefore the two kana, two bytes each.
    parser.data = ScriptBuilder::sjis(QStringLiteral("あい"));
    parser.readText(4);
    // Data and cursor were set as plain fields here, so the label is brought up to date by an
    // explicit call.
    parser.showCursor();
    QCOMPARE(visibleOutput(parser), QStringLiteral("FE FF |あい"));
    QCOMPARE(parser.cursor, 0);
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x0 (0) "));
}

// New output has to land at the end whatever the user did in the box, and must neither replace a
// selection nor go in at the caret.
void TestDatParser::appendOutputGoesToTheEnd()
{
    DatParser parser;
    parser.show();
    OutputView *output = outputBox(parser);
    parser.appendOutput(QStringLiteral("read before"));
    // appendOutput() is called here outside a button handler, so the test has to flush the
    // collected text itself.
    parser.flushOutput();
    // The user has typed into what is there and selected part of it, the caret at the start.
    output->setSelection(4, 4);
    // The selection from 4 to 4 is empty and only places the caret, so this goes in right after
    // "read" and removes nothing.
    output->insertText(QStringLiteral("ing"));
    // The first number is the fixed end and the second the caret, so this selects backwards from
    // 10 to 2.
    output->setSelection(10, 2);

    parser.appendOutput(QStringLiteral("A"));
    parser.appendOutput(QStringLiteral("B\n"));
    parser.flushOutput();
    // The output goes to the end, where the caret was put first: the selection is dropped.
    QCOMPARE(output->text(), QStringLiteral("reading beforeAB\n"));
    QVERIFY(!output->hasSelection());
    // "reading before" has 14 characters and "AB" with its newline 3, so the caret stands at 17,
    // the very end.
    QCOMPARE(output->caret(), 17);
}

// The window has to show, character for character, what the core prints for the same bytes without
// a window.
void TestDatParser::handlerPutsOutputIntoVisibleWindow()
{
    const QString path = workingDirectory->filePath(QStringLiteral("visible.dat"));
    QVERIFY(writeFile(path, recordsAndJumpScript()));
    DatParser parser;
    parser.show();
    QVERIFY(parser.loadFile(path));
    click(parser, "pushButton_start");
    // No explicit flush: what the handlers printed is in the box when they return.
    QCOMPARE(outputBox(parser)->text(), headlessLoadAndWalk(path, recordsAndJumpScript()));
}

void TestDatParser::hiddenWalkIsShownWhole()
{
    const QString path = workingDirectory->filePath(QStringLiteral("hidden.dat"));
    QVERIFY(writeFile(path, recordsAndJumpScript()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    parser.on_pushButton_start_clicked();
    // The walk fills the model even though the window is hidden and its box is still empty.
    QCOMPARE(parser.datObject.commands.size(), 6);
    // Nothing went into the hidden box; it all arrives when the window is shown.
    QVERIFY(outputBox(parser)->text().isEmpty());
    parser.show();
    const QString expected = headlessLoadAndWalk(path, recordsAndJumpScript());
    // Makes sure the expected text really holds decoded dialogue; otherwise two outputs that lack
    // it in the same way would pass as equal.
    QVERIFY(expected.contains(QStringLiteral("おはよう、アリス。")));
    QCOMPARE(outputBox(parser)->text(), expected);

    // Hidden again, a second run appends below, and only once.
    parser.hide();
    // The cursor still stands behind the end byte from the first run, so this one walks no command
    // and prints only its closing line with a maximum of 0.
    parser.on_pushButton_start_clicked();
    parser.show();
    QCOMPARE(outputBox(parser)->text(),
             expected + QStringLiteral("Максимальная длина сообщения: 0\n"));
}

// An unknown command in a hidden window brings the window up by itself, with the whole output in
// it and no message box.
void TestDatParser::walkErrorShowsTheWindow()
{
    const QString path = workingDirectory->filePath(QStringLiteral("broken.dat"));
    ScriptBuilder script;
    // The known byte 7A lies at 8, so the unknown one, FF, is at 9. That is the 0009 in the
    // report, which then prints the remaining bytes from there, and also the cursor the label
    // shows.
    script.byte(0x7A).byte(0xFF).byte(0x01).byte(0x02);
    QVERIFY(writeFile(path, script.script()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    QVERIFY(!parser.isVisible());
    parser.on_pushButton_start_clicked();
    QVERIFY(parser.isVisible());
    const QString shown = outputBox(parser)->text();
    QVERIFY(shown.contains(QStringLiteral("0009|Неизвестная комбинация\nFF 01 02 \n")));
    QVERIFY(shown.endsWith(QStringLiteral("Максимальная длина сообщения: 0\n")));
    // The checks above name only the important parts; this one covers everything in between as
    // well.
    QCOMPARE(shown, headlessLoadAndWalk(path, script.script()));
    QCOMPARE(labelText(parser), QStringLiteral("cursor = 0x9 (9) "));
    QVERIFY(user->messages.isEmpty());
    parser.hide();
}

void TestDatParser::labelAfterTheWalk_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("cursor");

    // The label follows the walk to the start of each command, so it stays on the last one
    // begun while the cursor comes to rest behind it.
    const QByteArray walked = ScriptBuilder().byte(0x7A).dialogue("V01", "abc").end().script();
    // The last command begun is the end byte, at size - 1, and the cursor comes to rest one behind
    // it, at size. A second run starts there, begins no command and so leaves both as they are.
    QTest::newRow("walked to the end byte") << walked << 1 << walked.size() - 1 << walked.size();
    QTest::newRow("second run walks nothing") << walked << 2 << walked.size() - 1 << walked.size();
    // A dialogue whose text length field (at 9 + 1 + 2 + 3 + 1) is cut off after one byte.
    const QByteArray cut = ScriptBuilder().byte(0x7A).dialogue("V01", "abc").script().left(17);
    // left(17) keeps bytes 0 to 16, so the length field at 16 has one byte. The read fails without
    // moving the cursor, which stays at 16, while the label shows 9, the start of the dialogue
    // behind the header and the 7A.
    QTest::newRow("field past the end") << cut << 1 << 9 << 16;
}

void TestDatParser::labelAfterTheWalk()
{
    QFETCH(QByteArray, script);
    QFETCH(int, runs);
    QFETCH(int, label);
    QFETCH(int, cursor);

    const QString path = workingDirectory->filePath(QStringLiteral("label.dat"));
    QVERIFY(writeFile(path, script));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    for (int i = 0; i < runs; ++i)
        parser.on_pushButton_start_clicked();
    QCOMPARE(parser.cursor, cursor);
    QCOMPARE(labelText(parser), cursorLabelText(label));
    // A walk that meets an error can bring the window up, so it is put away here. For a window
    // already hidden, this does nothing.
    parser.hide();
}

// The walk's whole output must be in the box before the warning about unresolved links appears.
// Checking the box after the click could not tell the order.
void TestDatParser::unresolvedLinksWarningAfterTheOutput()
{
    const QString path = workingDirectory->filePath(QStringLiteral("dangling.dat"));
    ScriptBuilder script;
    // No command of this script begins at the jump's target, 0x40 (64), so its link stays
    // unresolved.
    script.jump(0x40).byte(0x7A).end();
    QVERIFY(writeFile(path, script.script()));
    DatParser parser;
    parser.show();
    QVERIFY(parser.loadFile(path));
    QString shownWithTheBox;
    // Copies the box's text at the moment the message is raised, while the start handler is still
    // running. If no message came, the string would stay empty and the check at the end would
    // fail.
    user->onMessage = [&](const QString &) { shownWithTheBox = outputBox(parser)->text(); };
    click(parser, "pushButton_start");
    QCOMPARE(user->messages,
             QStringList{QStringLiteral(
                 "Warning! I can't resolve some links! Result file will be broken!")});
    // The comparison above has already proved that there is exactly one message, so first() is
    // valid here. It ties the helper's text to the wording written out in this test.
    QCOMPARE(unresolvedLinksWarning(), user->messages.first());
    // The user reads the whole walk behind the box.
    QVERIFY(shownWithTheBox.endsWith(QStringLiteral("Максимальная длина сообщения: 0\n")));
    parser.hide();
}

// The menu action appends to the output exactly what appendDatDump() gives for the parser's own
// model.
void TestDatParser::printDat()
{
    const QString path = workingDirectory->filePath(QStringLiteral("print.dat"));
    QVERIFY(writeFile(path, recordsAndJumpScript()));
    DatParser parser;
    QVERIFY(parser.loadFile(path));
    // The walk fills datObject, which is what gets dumped; the option for that is on in a new
    // window.
    parser.on_pushButton_start_clicked();
    const QString before = visibleOutput(parser);
    QVERIFY(triggerAction(parser, "actionPrint_dat"));
    QString dump;
    appendDatDump(parser.datObject, dump);
    // Guards against an empty dump, with which the comparison below would pass even if the action
    // printed nothing.
    QVERIFY(dump.contains(QStringLiteral("printing dat links")));
    QCOMPARE(visibleOutput(parser), before + dump);
}

// Expands to a main() that creates the application object and runs the class. The .moc include
// after it is needed because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestDatParser)
#include "tst_dat_parser.moc"
