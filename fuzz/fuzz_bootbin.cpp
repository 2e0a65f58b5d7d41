// Arbitrary bytes as a boot executable, opened in the boot executable editor (offscreen), with a
// search text and a print range taken from the input. The input is laid out as:
//   byte 0      how the search text is chosen: even, the text is given as UTF-8; odd, it is a
//               piece of the file decoded as Shift-JIS, so that it is found
//   byte 1      n, the length of the search text (bytes of UTF-8, or of the piece of the file)
//   byte 2-3    where the piece of the file starts (odd byte 0 only)
//   n bytes     the UTF-8 text (even byte 0 only)
//   byte        m, then m bytes: the From field as typed
//   byte        k, then k bytes: the To field as typed
//   the rest    the file
// Missing bytes count as 0.
#include "FuzzSupport.h"

#include "app/FileDialogs.h"
#include "bootbin/BootBinEditor.h"
#include "script/Encodability.h"
#include "script/Messages.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size);

namespace {

class InputReader {
public:
    InputReader(const uint8_t *bytes, size_t size) : bytes(bytes), size(size) {}
    int byte() { return pos < size ? bytes[pos++] : 0; }
    QByteArray take(size_t count)
    {
        const size_t n = std::min(count, size - pos);
        QByteArray piece(reinterpret_cast<const char *>(bytes + pos), int(n));
        pos += n;
        return piece;
    }
    QByteArray rest() { return take(size - pos); }

private:
    const uint8_t *bytes;
    size_t size;
    size_t pos = 0;
};

struct EditorWindow {
    BootBinEditor editor;
    QPushButton *openFile = editor.findChild<QPushButton *>(QStringLiteral("pushButton_open_file"));
    QPushButton *find = editor.findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    QPushButton *print = editor.findChild<QPushButton *>(QStringLiteral("pushButton_print"));
    QLineEdit *findText = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_find_text"));
    QLineEdit *from = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_from"));
    QLineEdit *to = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_to"));
    QLabel *info = editor.findChild<QLabel *>(QStringLiteral("label"));
    QTextEdit *output = editor.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    QTemporaryDir dir;
    QString answer;
    QStringList messages;

    EditorWindow()
    {
        FUZZ_CHECK(openFile && find && print && findText && from && to && info && output,
                   "the editor has its widgets");
        FUZZ_CHECK(dir.isValid(), "a scratch directory");
        setMessageHandler([this](const QString &text) { messages.append(text); });
        FileDialogs::setHandler(
            [this](FileDialogs::Kind, const QString &, const QString &) { return answer; });
    }
};

EditorWindow *window = nullptr;

// The editor's output as a text document gives it back: the characters a document keeps as
// line or paragraph breaks, and the no-break space, come back changed.
QString asDocumentText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
        else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
                 c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
    }
    return text;
}

// Typed text has no control characters: a line edit is one line.
QString asTyped(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator || c == QChar::Nbsp)
            c = QLatin1Char('?');
    }
    return text;
}

QString expectedFind(const QString &text, const QByteArray &pattern, const QByteArray &data)
{
    QString report = QStringLiteral("find '") + text + QStringLiteral("'\n");
    if (pattern.isEmpty())
        return report;
    int matches = 0;
    for (int at = 0; at + pattern.size() <= data.size();) {
        if (std::memcmp(data.constData() + at, pattern.constData(), size_t(pattern.size())) != 0) {
            ++at;
            continue;
        }
        if (++matches <= BootBinEditor::MaxListedMatches) {
            int end = at;
            while (end < data.size() && data.at(end) != '\0')
                ++end;
            report += QStringLiteral("founded at ") + QString::number(at, 16).toUpper() +
                      QStringLiteral(" to ") + QString::number(end, 16).toUpper() +
                      QLatin1Char('\n');
        }
        at += pattern.size();
    }
    if (matches > BootBinEditor::MaxListedMatches)
        report += QStringLiteral("listed %1 of %2 matches\n")
                      .arg(BootBinEditor::MaxListedMatches)
                      .arg(matches);
    return report;
}

// The header's offsets: lower-case hexadecimal with a minus sign when negative.
QString signedHex(int value)
{
    return value < 0 ? QLatin1Char('-') + QString::number(-qint64(value), 16)
                     : QString::number(value, 16);
}

QString expectedPrint(int from, int to, const QByteArray &data, QTextCodec *codec)
{
    const qint64 begin = std::max<qint64>(from, 0);
    const qint64 end = std::min<qint64>(to, data.size());
    const QByteArray bytes = end > begin ? data.mid(int(begin), int(end - begin)) : QByteArray();
    QString hex;
    for (const char byte : bytes)
        hex += QStringLiteral("%1 ").arg(uint(uint8_t(byte)), 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("printing from ") + signedHex(from) + QStringLiteral(" to ") +
           signedHex(to) + QStringLiteral("\nhex: \n") + hex + QStringLiteral("\ntext:(\"") +
           asDocumentText(codec->toUnicode(bytes)) + QStringLiteral("\")\n");
}

} // namespace

// Fontconfig and the toolkit keep what they load for the life of the process; the check after
// every input still finds a leak of the window's own code.
extern "C" const char *__asan_default_options()
{
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_bootbin";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    window = new EditorWindow;
    // One search and print before the first input, so that fonts and caches load here.
    static const uint8_t warmUp[] = {0, 1, 'a', 1, '0', 1, '4', 'a', 'b', 0x82, 0xA0};
    LLVMFuzzerTestOneInput(warmUp, sizeof(warmUp));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    InputReader input(bytes, size);
    const int mode = input.byte();
    const int searchLength = input.byte();
    int pieceStart = 0;
    QByteArray utf8Text;
    if (mode % 2 == 1) {
        pieceStart = input.byte();
        pieceStart |= input.byte() << 8;
    } else {
        utf8Text = input.take(size_t(searchLength));
    }
    const QByteArray fromTyped = input.take(size_t(input.byte()));
    const QByteArray toTyped = input.take(size_t(input.byte()));
    const QByteArray data = input.rest();
    QTextCodec *const shiftJis = codecNamed("Shift-JIS");

    EditorWindow &w = *window;
    w.output->clear();
    w.messages.clear();

    // A cancelled dialog first: reported, and the window keeps what it had.
    const QString labelBefore = w.info->text();
    w.answer.clear();
    w.openFile->click();
    FUZZ_CHECK(w.messages == QStringList{QStringLiteral("Can't open this file.")},
               "a cancelled open is reported");
    FUZZ_CHECK(w.info->text() == labelBefore, "a cancelled open keeps the label");

    const QString path = w.dir.filePath(QStringLiteral("boot.bin"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(data) == data.size(),
                   "the input is written to the scratch file");
    }
    w.answer = path;
    w.openFile->click();
    FUZZ_CHECK(w.messages.size() == 1, "an open file is not reported");
    FUZZ_CHECK(w.info->text() == QStringLiteral("filename: '") + path + QLatin1Char('\''),
               "the label names the file");
    FUZZ_CHECK(w.output->toPlainText().isEmpty(), "opening prints nothing");

    const QString searchText =
        mode % 2 == 1 ? asTyped(shiftJis->toUnicode(data.mid(pieceStart, searchLength)))
                      : asTyped(QString::fromUtf8(utf8Text));
    w.findText->setText(searchText);
    const QString typed = w.findText->text();
    w.find->click();
    const QString found = w.output->toPlainText();
    // A text that Shift-JIS cannot hold would be encoded with '?' in place of what it lost and
    // match the question marks of the file: it is refused with a message that names the lost
    // characters, and nothing is searched.
    const UnencodableCharacters lost = findUnencodableCharacters(shiftJis, typed);
    if (!lost.isEmpty()) {
        FUZZ_CHECK(found.isEmpty(), "a text that Shift-JIS cannot hold is not searched");
        FUZZ_CHECK(w.messages.size() == 2 &&
                       w.messages.last().startsWith(describeCharacters(lost.characters)),
                   "the refusal names the characters Shift-JIS cannot hold");
    } else {
        FUZZ_CHECK_EQUAL(found,
                         asDocumentText(expectedFind(typed, shiftJis->fromUnicode(typed), data)),
                         "Find lists every match of the text's Shift-JIS bytes, with the end of "
                         "its string");
    }

    w.output->clear();
    w.from->setText(asTyped(QString::fromLatin1(fromTyped)));
    w.to->setText(asTyped(QString::fromLatin1(toTyped)));
    const int from = w.from->text().toInt(nullptr, 16);
    const int to = w.to->text().toInt(nullptr, 16);
    w.print->click();
    FUZZ_CHECK_EQUAL(w.output->toPlainText(), expectedPrint(from, to, data, shiftJis),
                     "Print shows the range cut to the file, as hex and as text");
    return 0;
}
