/*
 * Drives the parser window's buttons over bytes held in memory and checks that an action which
 * cannot be carried out leaves output, cursor and label as they were and reports one message.
 * ParserWindow redirects message boxes and file dialogs into lists for its lifetime, so a test
 * presses a button and then compares the lists with the visible output. The refusals covered are
 * text over the bound, a failed reservation and exceptions thrown inside a handler. The bound and
 * the reservation failures are static settings of ToolWindow, so a test that changes one puts it
 * back before its comparisons.
 */
#include "VirtualBytes.h"

#include "app/FileDialogs.h"
#include "app/ToolWindow.h"
#include "parser/DatParser.h"
#include "parser/OutputView.h"
#include "script/Messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// The parser window over bytes set directly, with a recorder for the message boxes and the file
// dialogs it asks for (each answered with a cancel).
struct ParserWindow {
    // Declared before the widget pointers because members are initialised in this order, and each
    // findChild below needs the finished form.
    DatParser parser;
    QLineEdit *count = parser.findChild<QLineEdit *>(QStringLiteral("lineEdit_cout_to_read"));
    QPushButton *readHex =
        parser.findChild<QPushButton *>(QStringLiteral("pushButton_read_as_hex"));
    QPushButton *readText =
        parser.findChild<QPushButton *>(QStringLiteral("pushButton_read_as_text"));
    QLabel *label = parser.findChild<QLabel *>(QStringLiteral("label_info"));
    OutputView *output = parser.findChild<OutputView *>(QStringLiteral("textEdit"));
    QStringList messages;
    QStringList dialogs;
    std::function<void()> onDialog; // runs inside every file dialog

    // Both handlers capture this, so they are valid just as long as this object lives. The
    // constructor uses none of the widget pointers, which lets a test build the window first and
    // call complete() afterwards.
    ParserWindow(const QByteArray &bytes, int cursor)
    {
        previousMessages = setMessageHandler([this](const QString &text) { messages << text; });
        previousDialogs = FileDialogs::setHandler(
            [this](FileDialogs::Kind, const QString &caption, const QString &) {
                dialogs << caption;
                if (onDialog)
                    onDialog();
                return QString();
            });
        parser.data = bytes;
        parser.cursor = cursor;
        parser.appendOutput(QStringLiteral("earlier\n"));
        parser.showCursor();
    }
    // The handlers go back before the members are destroyed, so a later message cannot be written
    // into a list that no longer exists.
    ~ParserWindow()
    {
        setMessageHandler(previousMessages);
        FileDialogs::setHandler(previousDialogs);
    }

    // findChild returns null for a name the form does not have. Tests check this before they press
    // or read a widget.
    bool complete() const { return count && readHex && readText && label && output; }

    QString shownOutput()
    {
        parser.flushOutput();
        return output->text();
    }

    // click() runs the connected handler before it returns, so the output read afterwards already
    // holds the result. What comes back is the whole text of the view, with the "earlier" line in
    // front, not just the newly read part.
    QString read(bool asHex, const QString &countText)
    {
        count->setText(countText);
        (asHex ? readHex : readText)->click();
        return shownOutput();
    }

private:
    MessageHandler previousMessages;
    FileDialogs::Handler previousDialogs;
};

// The message expected for a refusal. The length is the size the text would have had, in
// characters, not the number of bytes asked for.
QString tooLong(qint64 length, qint64 bound)
{
    return QStringLiteral(
               "The text to show would be up to %1 characters long; a tool window shows at most %2 "
               "characters. Nothing was changed.")
        .arg(length)
        .arg(bound);
}

} // namespace

class ParserWindowReadsTest : public QObject {
    Q_OBJECT

private slots:
    void readsPastTheBoundAreRefused_data();
    void readsPastTheBoundAreRefused();
    void readsOfALargeFile_data();
    void readsOfALargeFile();
    void failedAllocationIsReported();
    void enterInTheCountFieldDoesNothing();
    void handlersReportExceptions_data();
    void handlersReportExceptions();
};

void ParserWindowReadsTest::readsPastTheBoundAreRefused_data()
{
    QTest::addColumn<bool>("asHex");
    QTest::addColumn<QString>("count");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("printed"); // empty when refused
    QTest::addColumn<qint64>("length");   // the length the message names

    // Ten bytes "A" after the cursor.
    QTest::newRow("hex at the bound")
        << true << "10" << qint64(30) << QStringLiteral("41 ").repeated(10) << qint64(0);
    // A byte takes three characters in hex, two digits and a blank: 10 bytes make 30. The bound is
    // inclusive, so 30 passes at a bound of 30 and is refused at 29.
    QTest::newRow("hex one past the bound")
        << true << "10" << qint64(29) << QString() << qint64(30);
    // A count of -1 stands for everything from the cursor on, here again 10 bytes and 30
    // characters.
    QTest::newRow("hex of the rest, count -1")
        << true << "-1" << qint64(29) << QString() << qint64(30);
    // Text takes one character a byte. The 8 characters already in the view do not count: 10 new
    // ones are accepted at a bound of 10, though the view then holds 18.
    QTest::newRow("text at the bound")
        << false << "10" << qint64(10) << QStringLiteral("A").repeated(10) << qint64(0);
    QTest::newRow("text one past the bound")
        << false << "10" << qint64(9) << QString() << qint64(10);
}

void ParserWindowReadsTest::readsPastTheBoundAreRefused()
{
    QFETCH(bool, asHex);
    QFETCH(QString, count);
    QFETCH(qint64, bound);
    QFETCH(QString, printed);
    QFETCH(qint64, length);

    ParserWindow window(QByteArray(4, 'x') + QByteArray(10, 'A'), 4);
    QVERIFY(window.complete());
    const QString label = window.label->text();
    const qint64 previous = ToolWindow::setShownTextBound(bound);
    const QString output = window.read(asHex, count);
    // Restored before the first comparison, since a failing QCOMPARE returns from the function and
    // would leave the small bound in force for the tests that follow.
    ToolWindow::setShownTextBound(previous);

    QCOMPARE(output, QStringLiteral("earlier\n") + printed);
    QCOMPARE(window.messages,
             printed.isEmpty() ? QStringList{tooLong(length, bound)} : QStringList());
    // The cursor stays at 4 for the accepted reads too: reading from it does not move it.
    QCOMPARE(window.parser.cursor, 4);
    QCOMPARE(window.label->text(), label);
}

void ParserWindowReadsTest::readsOfALargeFile_data()
{
    QTest::addColumn<bool>("asHex");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("count");
    QTest::addColumn<qint64>("length");

    // Three characters a byte: more than the largest int, which once wrapped around.
    QTest::newRow("hex with count -1") << true << 0 << "-1" << qint64(3300000000);
    // 750,000,000 × 3 = 2,250,000,000, which is over the int limit of 2,147,483,647 although the
    // count itself fits. The length therefore has to be worked out in 64 bits before it is
    // compared with the bound.
    QTest::newRow("hex of 750 MB at a cursor") << true << 1000 << "750000000" << qint64(2250000000);
    QTest::newRow("text with count -1") << false << 0 << "-1" << qint64(1100000000);
    QTest::newRow("text just past the bound")
        << false << 8 << QString::number(ToolWindow::DefaultShownTextBound + 1)
        << ToolWindow::DefaultShownTextBound + 1;
}

void ParserWindowReadsTest::readsOfALargeFile()
{
    QFETCH(bool, asHex);
    QFETCH(int, cursor);
    QFETCH(QString, count);
    QFETCH(qint64, length);

    // A file of 1.1 GB, as a disc image opened as any file, without the memory.
    const VirtualBytes file(1100000000);
    // The mapping can fail, for example in a 32-bit process, and the test is then skipped, not
    // failed. The file is declared before the window so that it is destroyed after the parser that
    // was given its bytes.
    if (!file.isValid())
        QSKIP("no address space for a large mapping");
    ParserWindow window(file.data(), cursor);
    QVERIFY(window.complete());
    QCOMPARE(window.read(asHex, count), QStringLiteral("earlier\n"));
    QCOMPARE(window.messages, QStringList{tooLong(length, ToolWindow::DefaultShownTextBound)});
    QCOMPARE(window.parser.cursor, cursor);
}

void ParserWindowReadsTest::failedAllocationIsReported()
{
    // The length is passed because the bytes contain a zero, at which a plain string conversion
    // would stop. Cursor 4 is the a after it.
    ParserWindow window(QByteArray("OBJ\0abcd", 8), 4);
    QVERIFY(window.complete());
    ToolWindow::failReservations(1);
    const QString afterFailure = window.read(true, QStringLiteral("2"));
    // Switched off before the comparisons, so that a mismatch cannot leave the failure armed for
    // another test.
    ToolWindow::failReservations(0);
    QCOMPARE(afterFailure, QStringLiteral("earlier\n"));
    QCOMPARE(window.messages, QStringList{ToolWindow::outOfMemoryMessage()});
    QCOMPARE(window.parser.cursor, 4);
    // The window goes on working.
    QCOMPARE(window.read(false, QStringLiteral("4")), QStringLiteral("earlier\nabcd"));
    QCOMPARE(window.messages.size(), 1);
}

void ParserWindowReadsTest::enterInTheCountFieldDoesNothing()
{
    ParserWindow window(QByteArray("OBJ\0abcd", 8), 4);
    QVERIFY(window.complete());
    window.count->setText(QStringLiteral("2"));
    // Shown, so that the dialog has chosen its default button, as it has for the user.
    window.parser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.parser));
    const QString label = window.label->text();
    // Return and the keypad's Enter are separate keys, and a QDialog answers both by clicking its
    // default button. Depending on the button, that could open a file dialog, show a message or
    // print bytes, so each of these is checked after each key.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(window.count, key);
        QVERIFY(window.dialogs.isEmpty());
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(window.shownOutput(), QStringLiteral("earlier\n"));
        QCOMPARE(window.count->text(), QStringLiteral("2"));
        QCOMPARE(window.label->text(), label);
    }
}

void ParserWindowReadsTest::handlersReportExceptions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("outOfMemory");
    QTest::addColumn<QString>("message");
    const QString memory = ToolWindow::outOfMemoryMessage();
    const QString failed = QStringLiteral("This action failed: no more handles");
    QTest::newRow("walk out of memory") << "pushButton_start" << true << memory;
    QTest::newRow("walk with another error") << "pushButton_start" << false << failed;
    QTest::newRow("load out of memory") << "pushButton" << true << memory;
    QTest::newRow("load with another error") << "pushButton" << false << failed;
}

void ParserWindowReadsTest::handlersReportExceptions()
{
    QFETCH(QString, button);
    QFETCH(bool, outOfMemory);
    QFETCH(QString, message);

    ParserWindow window(QByteArray("OBJ\0\x09\0\0\0\0", 9), 8);
    QVERIFY(window.complete());
    // The failure comes from inside the handler's work: the walk's question before it starts, or
    // the load's file dialog.
    const auto fail = [outOfMemory] {
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("no more handles");
    };
    // fail() throws in both cases, so the return only gives the lambda its bool result. Both hooks
    // are set for every row, and the button pressed decides which one runs.
    window.parser.beforeWalk = [fail] {
        fail();
        return true;
    };
    window.onDialog = fail;
    auto *pressed = window.parser.findChild<QPushButton *>(button);
    QVERIFY(pressed);
    // The handler has to catch the exception itself: one that got through would come out of
    // click() and break off the test before the message is compared.
    pressed->click();
    QCOMPARE(window.messages, QStringList{message});
    QCOMPARE(window.shownOutput(), QStringLiteral("earlier\n"));
    QCOMPARE(window.parser.cursor, 8);
}

QTEST_MAIN(ParserWindowReadsTest)
#include "tst_parser_window_reads.moc"
