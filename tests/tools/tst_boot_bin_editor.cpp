/*
 * Drives a BootBinEditor through its own widgets, by typing and clicking, and compares the output
 * text, the message boxes and the files on disk with exact expected values. EditorWindow finds the
 * widgets and puts recorders in place of the message, file-dialog and question handlers, so that a
 * click returns without a person answering. A typical test writes a small file into a temporary
 * folder, opens it, then finds, prints, replaces or saves. The steps build on each other: Replace
 * needs a Find before it, and the output text grows until a test clears it. QtTest fills a table
 * from each _data function and runs its namesake once per row.
 */
#include "FormCells.h"

#include "app/FileDialogs.h"
#include "app/Questions.h"
#include "app/ToolWindow.h"
#include "bootbin/BootBinEditor.h"
#include "script/BootText.h"
#include "script/Messages.h"

#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The editor with its widgets found by object name, a file dialog that answers with a chosen
// path and a recorder for the message boxes.
struct EditorWindow {
    // Declared first because members are initialised in the order of declaration and the pointers
    // below call editor.findChild. It is therefore also destroyed last, after the strings and the
    // folder.
    BootBinEditor editor;
    // These pointers own nothing: the widgets belong to the editor. findChild gives null when the
    // name or the widget type does not match, which complete() catches before a test uses one.
    QPushButton *openFile = editor.findChild<QPushButton *>(QStringLiteral("pushButton_open_file"));
    // The object name says little; formCells shows that this is the button labelled "Find Text".
    QPushButton *find = editor.findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    QPushButton *print = editor.findChild<QPushButton *>(QStringLiteral("pushButton_print"));
    QLineEdit *findText = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_find_text"));
    QLineEdit *from = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_from"));
    QLineEdit *to = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_to"));
    QLabel *info = editor.findChild<QLabel *>(QStringLiteral("label"));
    QTextEdit *output = editor.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    QPushButton *save = editor.findChild<QPushButton *>(QStringLiteral("pushButton_save_file"));
    QPushButton *replace = editor.findChild<QPushButton *>(QStringLiteral("pushButton_replace"));
    // The field beside the Replace button, at row 10, column 0 of the inner grid.
    QLineEdit *replacement = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_2"));

    // Every text in the order it came. Tests compare the whole list or its size, so an unexpected
    // extra message fails them too.
    QStringList messages;
    QStringList questions;
    Questions::Answer decision = Questions::Answer::Cancel; // the answer to every question
    QStringList dialogs; // caption and filter of every dialog asked for
    // Open and save dialogs both get this path, and it stays set until a helper or a test changes
    // it. An empty path stands for a cancelled dialog.
    QString answer;      // the path the next dialog returns
    // A folder of its own for each window, deleted with its contents when the window object goes.
    QTemporaryDir dir;

    // The handlers capture this, so the object has to stay where it was built. Copying is ruled
    // out already, since QTemporaryDir cannot be copied.
    EditorWindow()
    {
        previousMessages = setMessageHandler([this](const QString &text) { messages << text; });
        previousDialogs = FileDialogs::setHandler(
            [this](FileDialogs::Kind, const QString &caption, const QString &filter) {
                // Caption and filter joined by a bar, so that one string comparison covers both;
                // the kind of dialog is not recorded.
                dialogs << caption + QLatin1Char('|') + filter;
                return answer;
            });
        // The question's text is kept and decision is returned at once. A test that wants another
        // answer than Cancel sets decision before the step that asks.
        previousQuestions = Questions::setHandler([this](Questions::Kind, const QString &text) {
            questions << text;
            return decision;
        });
    }
    // Puts the earlier handlers back while the members still exist. Without this the lambdas would
    // go on pointing at a dead object when the next message came.
    ~EditorWindow()
    {
        setMessageHandler(previousMessages);
        FileDialogs::setHandler(previousDialogs);
        Questions::setHandler(previousQuestions);
    }

    // Each test calls this first, inside QVERIFY. The check cannot sit in the constructor, because
    // a failing QVERIFY only returns from the function it stands in and the test would go on with
    // null pointers.
    bool complete() const
    {
        return openFile && find && print && findText && from && to && info && output && save &&
               replace && replacement && dir.isValid();
    }

    // Types the text beside "Replace" and clicks it.
    QString replaceWith(const QString &text)
    {
        // The result is the whole output, earlier lines included, not only what this click added.
        replacement->setText(text);
        QTest::mouseClick(replace, Qt::LeftButton);
        return output->toPlainText();
    }

    // The answer is set before the click because the dialog handler reads it while the click is
    // being handled. When mouseClick returns, the save has been done or refused.
    void saveTo(const QString &path)
    {
        answer = path;
        QTest::mouseClick(save, Qt::LeftButton);
    }

    // Gives the full path, or an empty string when the file could not be written, which open would
    // then treat like a cancelled dialog. A second call with the same name overwrites the first
    // file.
    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("boot.bin"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // A short write counts as a failure as well, so a test never runs on a truncated file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        // The QFile is destroyed on return, which flushes and closes it before the caller hands
        // the path to the editor.
        return path;
    }

    // With unsaved replacements the editor asks its question before the dialog. As decision starts
    // as Cancel, such an open gets no dialog unless the test sets another answer.
    void open(const QString &path)
    {
        answer = path;
        QTest::mouseClick(openFile, Qt::LeftButton);
    }

    // Returns everything in the output so far. A test that wants only the new report clears output
    // first or compares with the text it had before.
    QString findAll(const QString &text)
    {
        findText->setText(text);
        QTest::mouseClick(find, Qt::LeftButton);
        return output->toPlainText();
    }

    // Both texts go in just as typed, so that rows can also try signs, letter case and text that
    // is no number. The editor reads them as hex.
    QString printRange(const QString &fromText, const QString &toText)
    {
        from->setText(fromText);
        to->setText(toText);
        QTest::mouseClick(print, Qt::LeftButton);
        return output->toPlainText();
    }

private:
    // What the constructor found installed, kept for the destructor.
    MessageHandler previousMessages;
    FileDialogs::Handler previousDialogs;
    Questions::Handler previousQuestions;
};

// A file that is missing or cannot be read gives an empty array, the same as an empty file. Where
// absence itself matters, the tests ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Kana, kanji and Cyrillic letters take two bytes each here and ASCII takes one, so "セーブ" is six
// bytes long. The sizes and offsets in the tests rest on that.
QByteArray sjis(const QString &text)
{
    return QTextCodec::codecForName("Shift-JIS")->fromUnicode(text);
}

// A boot executable in small: a header, two strings and a third behind them.
QByteArray smallBoot()
{
    // 23 bytes, with "セーブ" at 4 to 9, a zero byte at A hex, "ロード" at B to 10 hex, a zero byte at
    // 11, "tail" at 12 to 15 and a last zero byte. The explicit sizes are needed because a
    // QByteArray made from a plain literal stops at its first zero byte. Many expected offsets
    // depend on this layout.
    return QByteArray("ELF\0", 4) + sjis(QStringLiteral("セーブ")) + QByteArray("\0", 1) +
           sjis(QStringLiteral("ロード")) + QByteArray("\0tail\0", 6);
}

// One line of Find: the match and the end of its string, in upper-case hex.
QString matchLine(int match, int end)
{
    // The end is the offset just behind the string, not behind the match. matchLine(11, 17) gives
    // "founded at B to 11", without a line break.
    return QStringLiteral("founded at ") + QString::number(match, 16).toUpper() +
           QStringLiteral(" to ") + QString::number(end, 16).toUpper();
}

// Keeps zero bytes inside the literal, which the constructor without a size would cut off. The
// size must count them and must not go beyond the literal and its terminator.
QByteArray bytes(const char *text, int size)
{
    return QByteArray(text, size);
}

// Sixteen zero bytes and then ABCD, so that ABCD lies at the offsets 10 to 13 hex.
QByteArray abcdAtSixteen()
{
    // 20 bytes in all, so the size is 14 hex, the number the range rows use as the end of the
    // data.
    return QByteArray(16, '\0') + "ABCD";
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a _data slot before
// the test of the same name. The class has no fields: each test builds its own window, and no test
// relies on what another left behind.
class BootBinEditorTest : public QObject {
    Q_OBJECT

private slots:
    void form();
    void formCells_data();
    void formCells();
    void findsEveryMatch_data();
    void findsEveryMatch();
    void printsRanges_data();
    void printsRanges();
    void findAndPrintBeforeAnyFile();
    void openShowsTheFileAndPrintsNothing();
    void failedOpenKeepsTheLoadedFile_data();
    void failedOpenKeepsTheLoadedFile();
    void replaceWritesOverTheFoundString_data();
    void replaceWritesOverTheFoundString();
    void replaceWritesOnlyWhereFindFound();
    void saveWritesANewFileAndNeverTheOpenedOne_data();
    void saveWritesANewFileAndNeverTheOpenedOne();
    void leavingWithUnsavedReplacementsAsks_data();
    void leavingWithUnsavedReplacementsAsks();
    void largePrintIsRefusedBeforeItIsMade();
    void replaceAgreesWithTheCommandLine_data();
    void replaceAgreesWithTheCommandLine();
    void appendsAtTheEndWhereverTheCursorIs();
    void keepsStateAcrossHideAndShow();
    void findRefusesTextShiftJisCannotHold_data();
    void findRefusesTextShiftJisCannotHold();
    void findListsTheFirstMatchesAndTheTotal_data();
    void findListsTheFirstMatchesAndTheTotal();
    void textPastTheBoundIsRefused_data();
    void textPastTheBoundIsRefused();
    void failedAllocationIsReported_data();
    void failedAllocationIsReported();
    void enterInAFieldOpensNoDialog_data();
    void enterInAFieldOpensNoDialog();
};

// Covers what the cell table cannot: the properties of the window itself and the number of items
// in each grid, so that an added widget without a row in formCells_data still fails.
void BootBinEditorTest::form()
{
    EditorWindow window;
    QVERIFY(window.complete());
    QCOMPARE(window.editor.objectName(), QStringLiteral("BootBinEditor"));
    QCOMPARE(window.editor.windowTitle(), QStringLiteral("Boot bin editor"));
    QCOMPARE(window.editor.size(), QSize(598, 451));
    // No parent means that the editor is a top-level window of its own.
    QVERIFY(!window.editor.parentWidget());
    QCOMPARE(window.editor.layout()->objectName(), QStringLiteral("gridLayout_2"));
    QCOMPARE(window.output->font().family(),
             QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QVERIFY(window.output->toPlainText().isEmpty());
    // Ten widgets and the spacer between Find Text and the Print offsets, nothing else.
    auto *outer = window.editor.findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
    auto *grid = window.editor.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    // Stops here when a grid is missing; the lines below call through both pointers.
    QVERIFY(outer && grid);
    // The inner grid and the text field, which are the two rows for gridLayout_2 in
    // formCells_data.
    QCOMPARE(outer->count(), 2);
    QCOMPARE(grid->count(), 11);
    // formSpacers writes the policies as numbers, so the expected text fills them in from the
    // enum. The rest reads as a hint of 40 by 20 in row 7, column 0, one row high and two columns
    // wide.
    QCOMPARE(formSpacers(&window.editor, QStringLiteral("gridLayout")),
             QStringList{QStringLiteral("40x20|%1,%2|7,0,1,2")
                             .arg(QSizePolicy::Expanding)
                             .arg(QSizePolicy::Minimum)});
}

void BootBinEditorTest::formCells_data()
{
    addFormCellColumns(); // the cell: class|text|placeholder|row,column,row span,column span
    // A layout has no text and no placeholder property; property() then gives an invalid QVariant,
    // whose string is empty. That is why nothing stands between the first three bars.
    addFormCellRow("gridLayout_2", "gridLayout", "QGridLayout|||0,0,1,1");
    addFormCellRow("gridLayout_2", "textEdit", "QTextEdit|||3,0,1,1");
    addFormCellRow("gridLayout", "pushButton_open_file", "QPushButton|Open file||3,0,1,1");
    addFormCellRow("gridLayout", "pushButton_save_file", "QPushButton|Save file||3,1,1,1");
    addFormCellRow("gridLayout", "label", "QLabel|Info||4,0,1,2");
    addFormCellRow("gridLayout", "lineEdit_find_text", "QLineEdit|||6,0,1,1");
    addFormCellRow("gridLayout", "pushButton_2", "QPushButton|Find Text||6,1,1,1");
    addFormCellRow("gridLayout", "lineEdit_from", "QLineEdit||From Adderss|8,0,1,1");
    addFormCellRow("gridLayout", "lineEdit_to", "QLineEdit||To Address|8,1,1,1");
    addFormCellRow("gridLayout", "pushButton_print", "QPushButton|Print||9,0,1,2");
    addFormCellRow("gridLayout", "lineEdit_2", "QLineEdit|||10,0,1,1");
    addFormCellRow("gridLayout", "pushButton_replace", "QPushButton|Replace||10,1,1,1");
}

void BootBinEditorTest::formCells()
{
    // Builds a plain editor without EditorWindow, since nothing is clicked and no handler can be
    // called.
    compareFormCell<BootBinEditor>();
}

// Each report is the whole output: the header line with the text as typed, then one line for each
// match with its start and the end of the string around it. That end is the next zero byte, or the
// size of the file when none follows.
void BootBinEditorTest::findsEveryMatch_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");

    // The second string starts at 4, but the line names the match at 6. Its end is the zero byte
    // at 11, written B.
    QTest::newRow("two matches in two strings, upper-case offsets")
        << bytes("ABC\0xxABCyy\0", 12) << QStringLiteral("ABC")
        << QStringLiteral("find 'ABC'\nfounded at 0 to 3\nfounded at 6 to B\n");
    // The search goes on behind a match, so matches do not overlap: after 0 it continues at 2,
    // where a single letter is left.
    QTest::newRow("aa in aaa once at 0") << QByteArray("aaa") << QStringLiteral("aa")
                                         << QStringLiteral("find 'aa'\nfounded at 0 to 3\n");
    // "hello" takes the offsets 2 to 6 and nothing follows, so the end is the size, 7.
    QTest::newRow("match in the last string without zero byte ends at the size")
        << bytes("\0\0hello", 7) << QStringLiteral("llo")
        << QStringLiteral("find 'llo'\nfounded at 4 to 7\n");
    // The search continues behind the match and not behind the string, which is why 0, 3 and 6 are
    // listed apart, all with the zero byte at 8 as their end. The last match, at 9, ends at the
    // size, 11 or B hex.
    QTest::newRow("three matches in one string share its end")
        << bytes("ab ab ab\0ab", 11) << QStringLiteral("ab")
        << QStringLiteral("find 'ab'\nfounded at 0 to 8\nfounded at 3 to 8\n"
                          "founded at 6 to 8\nfounded at 9 to B\n");
    // 42 letters put the first key at 2A. Three zero bytes from 2D to 2F follow, so the second key
    // starts at 30 and ends at the size, 33 hex.
    QTest::newRow("offsets with hex letters")
        << QByteArray(0x2A, 'x') + bytes("key\0\0\0key", 9) << QStringLiteral("key")
        << QStringLiteral("find 'key'\nfounded at 2A to 2D\nfounded at 30 to 33\n");
    // The match covers the bytes 1 to 4, but 82 A0 belongs to the same string, so the end is the
    // zero byte at 7.
    QTest::newRow("Japanese text found by its Shift-JIS bytes")
        << bytes("\x01\x93\xFA\x96\x7B\x82\xA0\0", 8) << QStringLiteral("日本")
        << QStringLiteral("find '日本'\nfounded at 1 to 7\n");
    QTest::newRow("text that does not occur")
        << bytes("abc\0", 4) << QStringLiteral("zz") << QStringLiteral("find 'zz'\n");
    // An empty pattern would match at every offset; the header must stay the only line.
    QTest::newRow("empty search text reports nothing")
        << bytes("abc\0", 4) << QString() << QStringLiteral("find ''\n");
    // The codec writes a question mark for a character it cannot hold. One that the user typed is
    // ordinary text and must not be refused for that.
    QTest::newRow("question mark itself is found")
        << bytes("a?b\0", 4) << QStringLiteral("?")
        << QStringLiteral("find '?'\nfounded at 1 to 3\n");
}

void BootBinEditorTest::findsEveryMatch()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QFETCH(QString, report);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(data));
    // Keeps a file that failed to open apart from a search that went wrong.
    QVERIFY(window.messages.isEmpty());
    QCOMPARE(window.findAll(text), report);
}

// From is included and To is not, both in hex. The header repeats the numbers as they were read,
// in lower case and not cut to the file, while the bytes printed are only those that exist.
void BootBinEditorTest::printsRanges_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("printed");

    QTest::newRow("ABCD from 10 to 14")
        << abcdAtSixteen() << QStringLiteral("10") << QStringLiteral("14")
        << QStringLiteral("printing from 10 to 14\nhex: \n41 42 43 44 \ntext:(\"ABCD\")\n");
    QTest::newRow("From equal to To")
        << abcdAtSixteen() << QStringLiteral("11") << QStringLiteral("11")
        << QStringLiteral("printing from 11 to 11\nhex: \n\ntext:(\"\")\n");
    // 100 hex is 256, far behind the 20 bytes of data. The header keeps it, and only the bytes at
    // 18 and 19 are printed.
    QTest::newRow("To past the end stops at the end")
        << abcdAtSixteen() << QStringLiteral("12") << QStringLiteral("100")
        << QStringLiteral("printing from 12 to 100\nhex: \n43 44 \ntext:(\"CD\")\n");
    // 14 hex is the size itself, one behind the last byte, so there is nothing to print and
    // nothing to report as an error.
    QTest::newRow("From at the end")
        << abcdAtSixteen() << QStringLiteral("14") << QStringLiteral("16")
        << QStringLiteral("printing from 14 to 16\nhex: \n\ntext:(\"\")\n");
    QTest::newRow("From past the end")
        << abcdAtSixteen() << QStringLiteral("20") << QStringLiteral("30")
        << QStringLiteral("printing from 20 to 30\nhex: \n\ntext:(\"\")\n");
    // Q lies at 26, which is 1A hex; the R at 1B is left out because To is not included.
    QTest::newRow("lower-case 1a")
        << QByteArray(0x1A, '\0') + "QR" << QStringLiteral("1a") << QStringLiteral("1b")
        << QStringLiteral("printing from 1a to 1b\nhex: \n51 \ntext:(\"Q\")\n");
    QTest::newRow("upper-case 1A, header in lower case")
        << QByteArray(0x1A, '\0') + "QR" << QStringLiteral("1A") << QStringLiteral("1B")
        << QStringLiteral("printing from 1a to 1b\nhex: \n51 \ntext:(\"Q\")\n");
    QTest::newRow("To below From prints nothing between the pieces")
        << abcdAtSixteen() << QStringLiteral("12") << QStringLiteral("10")
        << QStringLiteral("printing from 12 to 10\nhex: \n\ntext:(\"\")\n");
    // 100000000 hex is 2 to the power of 32 and does not fit. It is read as 0, To then lies below
    // From and no byte is printed.
    QTest::newRow("number beyond 32 bits counts as 0")
        << QByteArray("XYZ") << QStringLiteral("1") << QStringLiteral("100000000")
        << QStringLiteral("printing from 1 to 0\nhex: \n\ntext:(\"\")\n");
    QTest::newRow("text that is no number counts as 0")
        << QByteArray("XYZ") << QStringLiteral("zz") << QStringLiteral("2")
        << QStringLiteral("printing from 0 to 2\nhex: \n58 59 \ntext:(\"XY\")\n");
    QTest::newRow("Shift-JIS bytes decoded as text")
        << bytes("\x93\xFA\x96\x7B\0", 5) << QStringLiteral("0") << QStringLiteral("4")
        << QStringLiteral("printing from 0 to 4\nhex: \n93 FA 96 7B \ntext:(\"日本\")\n");
    // The header keeps -2, but reading starts at offset 0, so only the two bytes before To appear.
    QTest::newRow("negative From reads nothing before the data")
        << QByteArray("XYZ") << QStringLiteral("-2") << QStringLiteral("2")
        << QStringLiteral("printing from -2 to 2\nhex: \n58 59 \ntext:(\"XY\")\n");
    // The ends are the smallest and the largest 32-bit integer. Their distance does not fit into
    // 32 bits, so a length taken by plain int subtraction would overflow; the three bytes must
    // still come out.
    QTest::newRow("widest range does not overflow")
        << QByteArray("XYZ") << QStringLiteral("-80000000") << QStringLiteral("7fffffff")
        << QStringLiteral("printing from -80000000 to 7fffffff\nhex: \n58 59 5A \n"
                          "text:(\"XYZ\")\n");
}

void BootBinEditorTest::printsRanges()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, printed);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(data));
    QVERIFY(window.messages.isEmpty());
    QCOMPARE(window.printRange(from, to), printed);
}

// Without a file the editor works on no bytes at all: Find writes its header, Print its three
// empty pieces, and no message appears.
void BootBinEditorTest::findAndPrintBeforeAnyFile()
{
    EditorWindow window;
    QVERIFY(window.complete());
    QCOMPARE(window.findAll(QStringLiteral("x")), QStringLiteral("find 'x'\n"));
    // Print adds to the output, so the line of the Find before it is expected again.
    QCOMPARE(window.printRange(QStringLiteral("0"), QStringLiteral("10")),
             QStringLiteral("find 'x'\nprinting from 0 to 10\nhex: \n\ntext:(\"\")\n"));
    QVERIFY(window.messages.isEmpty());
}

void BootBinEditorTest::openShowsTheFileAndPrintsNothing()
{
    EditorWindow window;
    QVERIFY(window.complete());
    const QString path = window.writeFile(QByteArray("DATA"));
    window.open(path);
    // Exactly one dialog was asked for, with this caption and these filters.
    QCOMPARE(window.dialogs,
             QStringList{QStringLiteral("Open file|Boot elf(*.bin);;Any file(*.*)")});
    QVERIFY(window.messages.isEmpty());
    QCOMPARE(window.info->text(), QStringLiteral("filename: '") + path + QLatin1Char('\''));
    QVERIFY(window.output->toPlainText().isEmpty());
    // A second open replaces the bytes.
    window.open(window.writeFile(QByteArray("OTHER"), QStringLiteral("other.bin")));
    // DATA was in the first file only. A match here would mean that the old bytes were still held.
    QCOMPARE(window.findAll(QStringLiteral("DATA")), QStringLiteral("find 'DATA'\n"));
}

void BootBinEditorTest::failedOpenKeepsTheLoadedFile_data()
{
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<QString>("reason"); // empty: nothing is reported
    // An empty path is a cancelled dialog, and the empty reason says that no message may follow.
    QTest::newRow("dialog cancelled") << QString() << QString();
    QTest::newRow("no such file") << QStringLiteral("missing.bin")
                                  << QStringLiteral("No such file or directory");
    // Joined to the temporary folder's path, the dot names that folder itself.
    QTest::newRow("a folder") << QStringLiteral(".")
                              << QStringLiteral("this is a folder, not a file");
    // Nobody writes into it: opening it would hold the whole tool.
    QTest::newRow("a FIFO") << QStringLiteral("fifo.bin")
                            << QStringLiteral("this is a FIFO, not a file");
    QTest::newRow("an endless device")
        << QStringLiteral("/dev/zero") << QStringLiteral("this is a character device, not a file");
    // One byte over the limit, the smallest size that must be refused.
    QTest::newRow("far larger than a boot executable")
        << QStringLiteral("huge.bin")
        << QStringLiteral("it holds %1 bytes; a boot executable of at most %2 bytes is opened")
               .arg(MaxBootFileBytes + 1)
               .arg(MaxBootFileBytes);
}

// A good file is loaded first, then the failing path is opened. The label and the bytes of the
// good file must both survive.
void BootBinEditorTest::failedOpenKeepsTheLoadedFile()
{
    QFETCH(QString, failingPath);
    QFETCH(QString, reason);
    EditorWindow window;
    QVERIFY(window.complete());
    const QString good = window.writeFile(bytes("keep\0", 5));
    window.open(good);
    QVERIFY(window.messages.isEmpty());
    // An empty path stays empty to mean a cancel, an absolute one such as /dev/zero is taken as it
    // is, and the others are placed in the temporary folder.
    const QString path = failingPath.isEmpty()               ? QString()
                         : QDir::isAbsolutePath(failingPath) ? failingPath
                                                             : window.dir.filePath(failingPath);
    if (failingPath == QLatin1String("fifo.bin"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (failingPath == QLatin1String("huge.bin")) {
        // A sparse file: its size without its bytes on the disk.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(MaxBootFileBytes + 1));
    }
    window.open(path);
    // The message names the path that failed, then the reason. Comparing the whole list also
    // proves that a cancel is silent.
    QCOMPARE(window.messages, reason.isEmpty()
                                  ? QStringList()
                                  : QStringList{QStringLiteral("Can't open this file.\n") + path +
                                                QStringLiteral(": ") + reason});
    QCOMPARE(window.info->text(), QStringLiteral("filename: '") + good + QLatin1Char('\''));
    QVERIFY(window.output->toPlainText().isEmpty());
    // The label alone could stay while the bytes were lost, so a Find checks them: "keep" at 0,
    // its zero byte at 4.
    QCOMPARE(window.findAll(QStringLiteral("keep")),
             QStringLiteral("find 'keep'\nfounded at 0 to 4\n"));
}

// An empty written marks a refusal, and reported is then the message instead of the output line.
// The row for the empty replacement is no refusal: its six zero bytes make written non-empty.
void BootBinEditorTest::replaceWritesOverTheFoundString_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("written"); // the string's six bytes after the replacement
    QTest::addColumn<QString>("reported");   // the output's line, or the message
    const QByteArray before = sjis(QStringLiteral("セーブ"));
    QTest::newRow("fits: padded with zero bytes")
        << QStringLiteral("Да") << sjis(QStringLiteral("Да")) + QByteArray(2, '\0')
        << QStringLiteral("replaced at 4: 4 bytes of 6\n");
    // Four letters of two bytes each make 8, against a room of 6.
    QTest::newRow("Cyrillic takes two bytes a letter")
        << QStringLiteral("Сохр") << QByteArray()
        << QStringLiteral("The text takes 8 bytes in Shift-JIS; the "
                          "string at 4 has room for 6. Nothing was "
                          "replaced.");
    // The exact fit. The zero byte at A hex is not part of the room, so the string keeps its
    // terminator.
    QTest::newRow("fills the room") << QStringLiteral("СОХ") << sjis(QStringLiteral("СОХ"))
                                    << QStringLiteral("replaced at 4: 6 bytes of 6\n");
    // The seventh byte would fall on the zero byte at A hex and run into the string behind it.
    QTest::newRow("one byte too long")
        << QStringLiteral("Save!!!") << QByteArray()
        << QStringLiteral("The text takes 7 bytes in Shift-JIS; the string at 4 has room for 6. "
                          "Nothing was replaced.");
    // One character that cannot be encoded refuses the whole text; the "1" is not written alone.
    QTest::newRow("a character Shift-JIS cannot hold")
        << QStringLiteral("€1") << QByteArray()
        << QStringLiteral("€ U+20AC: not in Shift-JIS. Nothing was replaced.");
    QTest::newRow("the empty text blanks the string")
        << QString() << QByteArray(6, '\0') << QStringLiteral("replaced at 4: 0 bytes of 6\n");
}

// Find, then Replace: the text, in Shift-JIS, over the string Find matched, only when it fits.
void BootBinEditorTest::replaceWritesOverTheFoundString()
{
    QFETCH(QString, replacement);
    QFETCH(QByteArray, written);
    QFETCH(QString, reported);
    EditorWindow window;
    QVERIFY(window.complete());
    const QByteArray content = smallBoot();
    const QString path = window.writeFile(content);
    window.open(path);
    const QString found = window.findAll(QStringLiteral("セーブ"));
    // From 4 to A hex is the room that the messages call 6.
    QCOMPARE(found, QStringLiteral("find 'セーブ'\nfounded at 4 to A\n"));
    // From shows the start of the string Replace writes over, To its end.
    QCOMPARE(window.from->text(), QStringLiteral("4"));
    QCOMPARE(window.to->text(), QStringLiteral("A"));
    const QString output = window.replaceWith(replacement);
    QByteArray expected = content;
    if (!written.isEmpty()) {
        // Six bytes go out and six come in, so the length and everything behind the string stay as
        // they were.
        expected.replace(4, 6, written);
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(output, found + reported);
        QVERIFY(window.editor.hasUnsavedReplacements());
    } else {
        // A refusal names the file, as zelvar-cli boot-replace does.
        QCOMPARE(window.messages,
                 QStringList{QDir::toNativeSeparators(path) + QStringLiteral(": ") + reported});
        QCOMPARE(output, found);
        QVERIFY(!window.editor.hasUnsavedReplacements());
    }
    // What the window holds now, as Print shows it.
    QString hex;
    // The step through uchar matters where char is signed: a byte such as 83 hex would otherwise
    // become a negative number and print as eight digits.
    for (const char byte : expected)
        hex += QStringLiteral("%1 ").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    // Cleared, so that the comparison sees this Print alone.
    window.output->clear();
    // The size, 23, is typed as 17 hex. To is not included, so this prints the file to its last
    // byte.
    const QString printed =
        window.printRange(QStringLiteral("0"), QString::number(content.size(), 16));
    QVERIFY2(printed.contains(QStringLiteral("hex: \n") + hex + QStringLiteral("\ntext:")),
             qPrintable(printed));
}

// One window goes through all the steps, because the rule is about what the last Find left behind.
// The messages add up: two refusals, and no more after them.
void BootBinEditorTest::replaceWritesOnlyWhereFindFound()
{
    EditorWindow window;
    QVERIFY(window.complete());
    const QByteArray content = smallBoot();
    window.open(window.writeFile(content));
    const QString refusal = QStringLiteral(
        "Replace writes over a string that the last Find found, from where From shows it "
        "starts: find the text first. Nothing was replaced.");
    // No Find yet.
    window.from->setText(QStringLiteral("4"));
    // A string does start at 4, but no Find has matched it yet, so the right number alone is not
    // enough.
    window.replaceWith(QStringLiteral("X"));
    QCOMPARE(window.messages, QStringList{refusal});
    // From moved off the match.
    window.findAll(QStringLiteral("ロード"));
    QCOMPARE(window.from->text(), QStringLiteral("B"));
    // C is one byte into the string that starts at B. Writing there would split the first two-byte
    // letter.
    window.from->setText(QStringLiteral("C"));
    window.replaceWith(QStringLiteral("X"));
    QCOMPARE(window.messages, (QStringList{refusal, refusal}));
    QVERIFY(!window.editor.hasUnsavedReplacements());
    // Twice over the same string: the second has the whole room again.
    window.from->setText(QStringLiteral("B"));
    window.output->clear();
    window.replaceWith(QStringLiteral("X"));
    window.replaceWith(QStringLiteral("ABCDEF"));
    // After X the bytes from C to 10 hex are zero. Measured anew, the room would be 1; the second
    // text still gets 6, so the room is the one known from Find.
    QCOMPARE(window.output->toPlainText(),
             QStringLiteral("replaced at B: 1 bytes of 6\nreplaced at B: 6 bytes of 6\n"));
    QCOMPARE(window.messages.size(), 2);
    // A shorter text, found again by a later Find, still has the string's whole room: the zero
    // bytes behind it are the ones it left.
    window.replaceWith(QStringLiteral("Y"));
    window.output->clear();
    // Y stands alone with five zero bytes behind it, yet the end is 17, or 11 hex, and not 12. The
    // string's whole room is still known to the new Find.
    QCOMPARE(window.findAll(QStringLiteral("Y")),
             QStringLiteral("find 'Y'\n") + matchLine(11, 17) + QStringLiteral("\n"));
    QCOMPARE(window.to->text(), QStringLiteral("11"));
    window.replaceWith(QStringLiteral("Дом"));
    QCOMPARE(window.messages.size(), 2);
    QVERIFY(window.output->toPlainText().endsWith(QStringLiteral("replaced at B: 6 bytes of 6\n")));
}

// Each refused row reaches the same file by another road, so comparing the typed paths as text
// would not be enough.
void BootBinEditorTest::saveWritesANewFileAndNeverTheOpenedOne_data()
{
    QTest::addColumn<QString>("target"); // the name the save dialog answers, in the file's folder
    QTest::addColumn<bool>("written");
    QTest::newRow("a new file beside the original") << QStringLiteral("boot-ru.bin") << true;
    QTest::newRow("the opened file") << QStringLiteral("boot.bin") << false;
    // Leads into a folder and out again; the test creates sub, as the system resolves the path
    // only when that folder exists.
    QTest::newRow("the opened file by another spelling")
        << QStringLiteral("./sub/../boot.bin") << false;
    QTest::newRow("a symbolic link to it") << QStringLiteral("link.bin") << false;
    // Neither name is a link to the other: both are equal entries for one file, so resolving paths
    // cannot reveal it and only the identity of the file can.
    QTest::newRow("a second hard link to it") << QStringLiteral("hard.bin") << false;
    QTest::newRow("dialog cancelled") << QString() << false;
}

void BootBinEditorTest::saveWritesANewFileAndNeverTheOpenedOne()
{
    QFETCH(QString, target);
    QFETCH(bool, written);
    EditorWindow window;
    QVERIFY(window.complete());
    const QByteArray content = smallBoot();
    const QString original = window.writeFile(content);
    QVERIFY(QDir(window.dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(original, window.dir.filePath(QStringLiteral("link.bin"))));
    QCOMPARE(::link(QFile::encodeName(original).constData(),
                    QFile::encodeName(window.dir.filePath(QStringLiteral("hard.bin"))).constData()),
             0);
    window.open(original);
    window.findAll(QStringLiteral("セーブ"));
    window.replaceWith(QStringLiteral("Да"));
    QVERIFY(window.messages.isEmpty());
    // Drops the record of the open dialog, leaving the save dialog to be compared alone.
    window.dialogs.clear();
    // A cancel must stay an empty path; joined to the folder it would name the folder.
    const QString path = target.isEmpty() ? QString() : window.dir.filePath(target);
    window.saveTo(path);
    QCOMPARE(window.dialogs,
             QStringList{QStringLiteral("Save file|Boot elf(*.bin);;Any file(*.*)")});
    QByteArray changed = content;
    // "Да" takes four bytes and two zero bytes fill the room of six.
    changed.replace(4, 6, sjis(QStringLiteral("Да")) + QByteArray(2, '\0'));
    if (written) {
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(readAll(path), changed);
        QVERIFY(window.output->toPlainText().endsWith(QStringLiteral("saved to '") + path +
                                                      QStringLiteral("'\n")));
        QVERIFY(!window.editor.hasUnsavedReplacements());
    } else {
        // A cancelled dialog is silent, a refused target gives one message.
        QCOMPARE(window.messages.size(), target.isEmpty() ? 0 : 1);
        if (!target.isEmpty())
            QVERIFY(window.messages.first().contains(
                QStringLiteral("this is the file that was opened")));
        // Nothing was saved, so the replacement still counts as unsaved and leaving would still
        // ask.
        QVERIFY(window.editor.hasUnsavedReplacements());
    }
    // The opened file keeps every byte, whatever name it was reached by.
    QCOMPARE(readAll(original), content);
    // This name shares its data with the opened file, so a write through either would show up in
    // both.
    QCOMPARE(readAll(window.dir.filePath(QStringLiteral("hard.bin"))), content);
    // A save that put a new file in place of the link would leave the original's bytes alone and
    // still destroy the link.
    QVERIFY(QFileInfo(window.dir.filePath(QStringLiteral("link.bin"))).isSymLink());
}

// Three ways to leave times three answers make nine rows. The answer travels as an int, so that
// the column needs no registered type, and left says whether the window closed or the open went
// on.
void BootBinEditorTest::leavingWithUnsavedReplacementsAsks_data()
{
    QTest::addColumn<QString>("road"); // close, escape or open
    QTest::addColumn<int>("decision");
    QTest::addColumn<bool>("left");
    for (const char *road : {"close", "escape", "open"}) {
        QTest::addRow("%s, cancelled", road) << road << int(Questions::Answer::Cancel) << false;
        QTest::addRow("%s, dropped", road) << road << int(Questions::Answer::Discard) << true;
        QTest::addRow("%s, saved", road) << road << int(Questions::Answer::Save) << true;
    }
}

void BootBinEditorTest::leavingWithUnsavedReplacementsAsks()
{
    QFETCH(QString, road);
    QFETCH(int, decision);
    QFETCH(bool, left);
    EditorWindow window;
    QVERIFY(window.complete());
    // Shown, because closing is checked by isVisible, which would be false for a window that was
    // never shown.
    window.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.editor));
    const QByteArray content = smallBoot();
    const QString original = window.writeFile(content);
    const QString other = window.writeFile(QByteArray("other\0", 6), QStringLiteral("other.bin"));
    window.open(original);
    window.findAll(QStringLiteral("セーブ"));
    window.replaceWith(QStringLiteral("Да"));
    window.decision = Questions::Answer(decision);
    // One path answers every dialog of a row. In "open, saved" it names saved.bin twice: the save
    // writes that file and the open dialog then gets the same path.
    const QString saved = window.dir.filePath(QStringLiteral("saved.bin"));
    // The save dialog, asked by the Save answer, names the new file; an open then the other file.
    window.answer = decision == int(Questions::Answer::Save) ? saved : other;
    if (road == QLatin1String("close")) {
        window.editor.close();
    } else if (road == QLatin1String("escape")) {
        window.editor.activateWindow();
        QTest::keyClick(&window.editor, Qt::Key_Escape);
    } else {
        // The earlier open already left a record, so only growth of the list shows that a new
        // dialog came.
        const int dialogs = window.dialogs.size();
        QTest::mouseClick(window.openFile, Qt::LeftButton);
        // The open dialog comes once the replacements are saved or dropped, never before.
        QCOMPARE(window.dialogs.size() > dialogs &&
                     window.dialogs.last().startsWith(QStringLiteral("Open file|")),
                 left);
    }
    // One question for one attempt to leave; asking again after the answer would fail here. The
    // next line checks that the question names the opened file.
    QCOMPARE(window.questions.size(), 1);
    QVERIFY(window.questions.first().contains(original));
    QCOMPARE(readAll(original), content);
    if (road != QLatin1String("open"))
        QCOMPARE(window.editor.isVisible(), !left);
    // Only a cancel leaves the replacement unsaved; saving and dropping both settle it.
    QCOMPARE(window.editor.hasUnsavedReplacements(), !left);
    // A replacement is padded to its room, so the saved file is as long as the original. For the
    // other answers no file may appear.
    if (decision == int(Questions::Answer::Save))
        QCOMPARE(readAll(saved).size(), content.size());
    else
        QVERIFY(!QFile::exists(saved));
    // A cancel keeps the replacement; dropping it brings back the file's bytes.
    if (road != QLatin1String("open")) {
        window.output->clear();
        // After a cancel or a save the window holds "Да" where "セーブ" stood, so the old text is not
        // found. After dropping it is found again at 4. The closed editor still exists and takes
        // the click.
        const bool replaced = decision != int(Questions::Answer::Discard);
        QCOMPARE(window.findAll(QStringLiteral("セーブ")),
                 replaced ? QStringLiteral("find 'セーブ'\n")
                          : QStringLiteral("find 'セーブ'\nfounded at 4 to A\n"));
    }
}

// Print of a range larger than it shows in about a second is refused with a message before any
// text is made, so the window answers at once; the largest range it takes is printed.
void BootBinEditorTest::largePrintIsRefusedBeforeItIsMade()
{
    EditorWindow window;
    QVERIFY(window.complete());
    window.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.editor));
    // 16 MiB. At three characters of hex a byte, a full print would run to about 50 million
    // characters before its text part.
    const int size = 16 * 1024 * 1024;
    window.open(window.writeFile(QByteArray(size, '\0')));
    QVERIFY(window.messages.isEmpty());
    // A failed reservation would show that the text was being made.
    ToolWindow::failReservations(1);
    // Had the text been started, the armed failure would have put the out-of-memory message in the
    // list instead of the one about the range. The output stays empty, without even a header.
    QCOMPARE(window.printRange(QStringLiteral("0"), QString::number(size, 16)), QString());
    ToolWindow::failReservations(0);
    QCOMPARE(window.messages,
             QStringList{QStringLiteral("The range holds %1 bytes; Print shows at most %2 bytes "
                                        "at once. Nothing was printed.")
                             .arg(size)
                             .arg(BootBinEditor::MaxPrintBytes)});
    const qint64 limit = BootBinEditor::MaxPrintBytes;
    window.output->clear();
    const QString printed = window.printRange(QStringLiteral("0"), QString::number(limit, 16));
    QCOMPARE(window.messages.size(), 1);
    // The file holds only zero bytes, each printed as "00 ", so the count shows that a range of
    // exactly the limit is printed whole.
    QCOMPARE(printed.count(QStringLiteral("00 ")), int(limit));
    // One byte more is refused and leaves the output as it was; the second message proves that the
    // click was handled.
    QVERIFY(window.printRange(QStringLiteral("0"), QString::number(limit + 1, 16)) == printed);
    QCOMPARE(window.messages.size(), 2);
}

// The replacements fill the room exactly with six bytes, leave two of six bytes over, and leave
// two of four over. The padding has to agree as well as the text.
void BootBinEditorTest::replaceAgreesWithTheCommandLine_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::newRow("Cyrillic over katakana") << QStringLiteral("ロード") << QStringLiteral("Заг");
    QTest::newRow("ASCII over katakana") << QStringLiteral("セーブ") << QStringLiteral("Save");
    QTest::newRow("kanji over ASCII") << QStringLiteral("tail") << QStringLiteral("尾");
}

// The window's Replace and Save, and zelvar-cli boot-replace, give the same bytes.
void BootBinEditorTest::replaceAgreesWithTheCommandLine()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    EditorWindow window;
    QVERIFY(window.complete());
    const QByteArray content = smallBoot();
    const QString original = window.writeFile(content);
    window.open(original);
    window.findAll(find);
    // Taken from the window and passed on as text. For "tail" it is 12, meaning 18, so the results
    // agree only if the command line reads --at as hex too.
    const QString offset = window.from->text();
    window.replaceWith(replacement);
    const QString fromWindow = window.dir.filePath(QStringLiteral("window.bin"));
    window.saveTo(fromWindow);
    QVERIFY(window.messages.isEmpty());
    const QString fromCli = window.dir.filePath(QStringLiteral("cli.bin"));
    QProcess cli;
    // ZELVAR_CLI_PATH comes from the build and has to be a string literal, as QStringLiteral takes
    // nothing else.
    cli.start(QStringLiteral(ZELVAR_CLI_PATH),
              {QStringLiteral("boot-replace"), original, QStringLiteral("--at"), offset,
               replacement, QStringLiteral("-o"), fromCli});
    // False when the program could not be started or runs longer than 30 seconds, so a broken tool
    // fails the test instead of holding it.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // The output ends with the "replaced at" line, the "saved to" line and a line break. Split at
    // the breaks, the last part is empty, the one before it is the save, and the third from the
    // end is the line the command prints.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
             window.output->toPlainText().section(QLatin1Char('\n'), -3, -3) + QLatin1Char('\n'));
    QCOMPARE(readAll(fromCli), readAll(fromWindow));
    // Two files that were both unreadable or both unchanged would agree as well; this rules that
    // out.
    QVERIFY(readAll(fromCli) != content);
    QCOMPARE(readAll(original), content);
    // The same through a table of replacements.
    const QString table = window.writeFile(offset.toUtf8() + '\t' + replacement.toUtf8() + '\n',
                                           QStringLiteral("table.txt"));
    const QString fromTable = window.dir.filePath(QStringLiteral("table.bin"));
    // The same QProcess can start again because the first run has finished.
    cli.start(QStringLiteral(ZELVAR_CLI_PATH),
              {QStringLiteral("boot-replace"), original, QStringLiteral("--table"), table,
               QStringLiteral("-o"), fromTable});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(readAll(fromTable), readAll(fromWindow));
}

void BootBinEditorTest::appendsAtTheEndWhereverTheCursorIs()
{
    EditorWindow window;
    QVERIFY(window.complete());
    window.findAll(QStringLiteral("a"));
    // textCursor() returns a copy, so moving it has no effect on the field until it is set back.
    QTextCursor cursor = window.output->textCursor();
    cursor.setPosition(2);
    window.output->setTextCursor(cursor);
    window.editor.appendOutput(QStringLiteral("x"));
    window.editor.appendOutput(QStringLiteral("y"));
    // Both texts land behind the last line, in the order of the calls, and appendOutput adds no
    // line break of its own.
    QCOMPARE(window.output->toPlainText(), QStringLiteral("find 'a'\nxy"));
}

// Closing only hides the window. The loaded bytes, the fields and the output must all be there
// when it is shown again.
void BootBinEditorTest::keepsStateAcrossHideAndShow()
{
    EditorWindow window;
    QVERIFY(window.complete());
    window.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.editor));
    const QString path = window.writeFile(bytes("one\0two\0", 8));
    window.open(path);
    window.findAll(QStringLiteral("two"));
    window.from->setText(QStringLiteral("4"));
    window.to->setText(QStringLiteral("7"));
    window.editor.close();
    QVERIFY(!window.editor.isVisible());
    window.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.editor));
    QCOMPARE(window.info->text(), QStringLiteral("filename: '") + path + QLatin1Char('\''));
    QCOMPARE(window.findText->text(), QStringLiteral("two"));
    // Find left its lines in the output before the close. This Print shows that the file's bytes
    // are still held as well, as 74 77 6F is "two".
    QTest::mouseClick(window.print, Qt::LeftButton);
    QCOMPARE(window.output->toPlainText(),
             QStringLiteral("find 'two'\nfounded at 4 to 7\n"
                            "printing from 4 to 7\nhex: \n74 77 6F \ntext:(\"two\")\n"));
}

void BootBinEditorTest::findRefusesTextShiftJisCannotHold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The file holds the question marks the codec would put in place of the characters.
    QTest::newRow("euro sign") << QStringLiteral("€")
                               << QStringLiteral(
                                      "€ U+20AC: not in Shift-JIS. Nothing was searched.");
    // The Cyrillic letters have a place in Shift-JIS, so the message lists only the two quotation
    // marks.
    QTest::newRow("guillemets around Cyrillic")
        << QStringLiteral("«Да»")
        << QStringLiteral("« U+00AB, » U+00BB: not in Shift-JIS. Nothing was searched.");
    // The sign occurs twice and is named once. Encoded with question marks, the text would be 93
    // FA 3F 96 7B 3F, which the file holds at offset 9, so a search without the check would report
    // a match.
    QTest::newRow("lost character among Japanese")
        << QStringLiteral("日€本€")
        << QStringLiteral("€ U+20AC: not in Shift-JIS. Nothing was searched.");
}

void BootBinEditorTest::findRefusesTextShiftJisCannotHold()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(bytes("a?b\0?\x84\x44?\0\x93\xFA?\x96\x7B?", 16)));
    // A Find that works puts some text in the output first. The refused one must then add nothing,
    // not even its header line.
    window.findAll(QStringLiteral("b"));
    const QString before = window.output->toPlainText();
    QCOMPARE(window.findAll(text), before);
    QCOMPARE(window.messages, QStringList{message});
}

// The file is one string of a single letter, so the number of matches is the size of the file. The
// rows sit on both sides of the listing limit; the two last texts spell out 10000 and have to
// change with MaxListedMatches.
void BootBinEditorTest::findListsTheFirstMatchesAndTheTotal_data()
{
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("lastLine");
    const int listed = BootBinEditor::MaxListedMatches;
    // Offsets start at 0, so the last of listed - 1 matches is at listed - 2: with a limit of
    // 10000 that is 9998, or 270E hex, ending at 270F.
    QTest::newRow("one match fewer than listed") << listed - 1 << matchLine(listed - 2, listed - 1);
    QTest::newRow("as many as listed") << listed << matchLine(listed - 1, listed);
    QTest::newRow("one more than listed")
        << listed + 1 << QStringLiteral("listed 10000 of 10001 matches");
    QTest::newRow("many more than listed")
        << 250000 << QStringLiteral("listed 10000 of 250000 matches");
}

void BootBinEditorTest::findListsTheFirstMatchesAndTheTotal()
{
    QFETCH(int, matches);
    QFETCH(QString, lastLine);
    EditorWindow window;
    QVERIFY(window.complete());
    // One string of that many letters: every match ends where the file ends.
    window.open(window.writeFile(QByteArray(matches, 'x')));
    // The output ends with a line break, which would otherwise give an empty last part and spoil
    // the count.
    const QStringList lines =
        window.findAll(QStringLiteral("x")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int listed = std::min(matches, BootBinEditor::MaxListedMatches);
    // The header, the listed matches, and the line with the total only when some matches were left
    // out.
    QCOMPARE(lines.size(), 1 + listed + (matches > listed ? 1 : 0));
    QCOMPARE(lines.first(), QStringLiteral("find 'x'"));
    // Index 0 is the header, so index listed holds the last listed match. Its end is the end of
    // the file even when the listing stopped long before.
    QCOMPARE(lines.at(listed), matchLine(listed - 1, matches));
    QCOMPARE(lines.last(), lastLine);
    QVERIFY(window.messages.isEmpty());
}

void BootBinEditorTest::textPastTheBoundIsRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("printed"); // empty when refused
    QTest::addColumn<qint64>("length");   // the length the message names

    // Print of 20 bytes: the header's 22 characters, "hex: \n", 60 of hex, "\ntext:(\"", 20 of
    // text and "\")\n" make 119.
    const QString printed = QStringLiteral("printing from 0 to 14\nhex: \n") +
                            QStringLiteral("41 ").repeated(20) + QStringLiteral("\ntext:(\"") +
                            QStringLiteral("A").repeated(20) + QStringLiteral("\")\n");
    QTest::newRow("print at the bound") << "print" << qint64(119) << printed << qint64(0);
    // The same print with the bound one lower. Nothing may be shown, and the message names the
    // full 119 characters.
    QTest::newRow("print one past the bound") << "print" << qint64(118) << QString() << qint64(119);
    // Find: "find 'A'\n" and twenty lines "founded at N to 14\n", of 19 characters for the
    // sixteen one-digit offsets and 20 for the four others: 393.
    QTest::newRow("find one past the bound") << "find" << qint64(392) << QString() << qint64(393);
}

// The output already holds an earlier print when the bound is set, and 119 characters are still
// accepted at a bound of 119. The bound is therefore held against the text to be added, not
// against the whole output.
void BootBinEditorTest::textPastTheBoundIsRefused()
{
    QFETCH(QString, action);
    QFETCH(qint64, bound);
    QFETCH(QString, printed);
    QFETCH(qint64, length);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(QByteArray(20, 'A')));
    window.printRange(QStringLiteral("3"), QStringLiteral("5"));
    const QString before = window.output->toPlainText();

    const qint64 previous = ToolWindow::setShownTextBound(bound);
    const QString after = action == QLatin1String("print")
                              ? window.printRange(QStringLiteral("0"), QStringLiteral("14"))
                              : window.findAll(QStringLiteral("A"));
    // Restored before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the small bound to the tests that follow.
    ToolWindow::setShownTextBound(previous);

    if (!printed.isEmpty()) {
        QCOMPARE(after, before + printed);
        QVERIFY(window.messages.isEmpty());
        return;
    }
    // A refusal leaves no partial text behind, such as a header without its lines.
    QCOMPARE(after, before);
    QCOMPARE(
        window.messages,
        QStringList{QStringLiteral(
                        "The text to show would be up to %1 characters long; a tool window shows "
                        "at most %2 characters. Nothing was changed.")
                        .arg(length)
                        .arg(bound)});
    // A refused print leaves the start of the range where the last print put it.
    window.editor.printHex(1);
    QCOMPARE(window.output->toPlainText(), before + QStringLiteral("41 "));
}

void BootBinEditorTest::failedAllocationIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("print") << "print";
    QTest::newRow("find") << "find";
}

void BootBinEditorTest::failedAllocationIsReported()
{
    QFETCH(QString, action);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(bytes("one\0two\0", 8)));
    window.findAll(QStringLiteral("one"));
    const QString before = window.output->toPlainText();
    // The same action runs twice, once with a failure armed and once without, so both runs are
    // bound to use the same input.
    const auto act = [&] {
        return action == QLatin1String("print")
                   ? window.printRange(QStringLiteral("4"), QStringLiteral("7"))
                   : window.findAll(QStringLiteral("two"));
    };
    ToolWindow::failReservations(1);
    const QString afterFailure = act();
    // Disarmed before the comparisons, so that a failing one cannot hand the armed failure to a
    // later test.
    ToolWindow::failReservations(0);
    // The output must be just as before: a header written ahead of the failed reservation would
    // show here.
    QCOMPARE(afterFailure, before);
    QCOMPARE(window.messages, QStringList{ToolWindow::outOfMemoryMessage()});
    // The window goes on working.
    QVERIFY(act().size() > before.size());
    // The second run adds its text and no further message.
    QCOMPARE(window.messages.size(), 1);
}

// The expected output depends on the field alone: Enter in the search field acts like Find, in
// From or To like Print, and beside Replace it does nothing.
void BootBinEditorTest::enterInAFieldOpensNoDialog_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("printed");
    QTest::newRow("search field finds")
        << "lineEdit_find_text" << QStringLiteral("find 'two'\nfounded at 4 to 7\n");
    QTest::newRow("From prints") << "lineEdit_from"
                                 << QStringLiteral(
                                        "printing from 4 to 7\nhex: \n74 77 6F \ntext:(\"two\")\n");
    QTest::newRow("To prints") << "lineEdit_to"
                               << QStringLiteral(
                                      "printing from 4 to 7\nhex: \n74 77 6F \ntext:(\"two\")\n");
    QTest::newRow("field beside Replace does nothing") << "lineEdit_2" << QString();
}

void BootBinEditorTest::enterInAFieldOpensNoDialog()
{
    QFETCH(QString, field);
    QFETCH(QString, printed);
    EditorWindow window;
    QVERIFY(window.complete());
    window.open(window.writeFile(bytes("one\0two\0", 8)));
    // Forgets the dialog that open has just caused, so that any later entry comes from a key.
    window.dialogs.clear();
    window.findText->setText(QStringLiteral("two"));
    window.from->setText(QStringLiteral("4"));
    window.to->setText(QStringLiteral("7"));
    // Shown, so that the dialog has chosen its default button, as it has for the user.
    window.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.editor));
    auto *edit = window.editor.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Qt reports the main key as Return and the one on the keypad as Enter, so a handler could
    // miss one of them.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Cleared for each key, so that both runs are compared with the same text.
        window.output->clear();
        QTest::keyClick(edit, key);
        // In a dialog the Enter key can also click the default button. If that were "Open file" or
        // "Save file", its dialog would be recorded here.
        QVERIFY(window.dialogs.isEmpty());
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(window.output->toPlainText(), printed);
    }
}

// Supplies main with the application object that widgets need. The include behind it brings in the
// generated code for the Q_OBJECT class, which is needed here because the class is declared in a
// source file and not in a header.
QTEST_MAIN(BootBinEditorTest)
#include "tst_boot_bin_editor.moc"
