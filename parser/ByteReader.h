#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Why a read of the bytecode stopped.
enum class ReadErrorKind {
    OutOfRange,         // a field ran past the data, or the cursor stood before it
    UnknownCombination, // an opcode or sub-kind without a handler
    ReturnWithoutCall,  // a taken return with an empty return stack
    TextTooLong,        // the text of a read would pass MaxTextLength
};

// What the reader and the command handlers throw: the kind, and the cursor at which the read
// stopped, which a failed read leaves where it was. Only the interpreter, the load report and the
// window handlers catch it.
struct ReadError {
    ReadErrorKind kind;
    int cursor;
};

// The longest text the reads and the formatting below write: 1 Gi characters less 1 Mi, about
// what one string of the toolkit holds, less room for the lines that report why a walk stopped.
// The walk's own output limit lies below it.
constexpr qint64 MaxTextLength = qint64(1024) * 1024 * 1024 - 1024 * 1024;

// Reads little-endian values at a cursor into a script's bytes and prints what it reads into an
// output text. It holds references only: the parser window and the interpreter share one cursor.
class ByteReader {
public:
    ByteReader(const QByteArray &data, int &cursor, QTextCodec *codec, QString &output);

    // Each integer read tests its bounds first: a failed read throws an OutOfRange error and
    // changes neither the cursor nor the output.
    int readInt32();
    int readUInt16();
    int readInt16();
    // Look at count bytes at the cursor without consuming them. Cursor + count past the end
    // throws an OutOfRange error, whatever the sign of either; otherwise a negative count takes the
    // bytes up to the end, and the part of the range before offset 0 is left out, so the window's
    // buttons can pass whatever the user set.
    // A read whose text would make the output longer than MaxTextLength throws a TextTooLong
    // error before it allocates anything, and changes nothing either.
    void readText(int count);
    void readHex(int count);

    // The number of characters readText or readHex with this count would append at most: one per
    // byte of the range as text, three as hex. Throws OutOfRange as the read would.
    qint64 textReadLength(int count) const;
    qint64 hexReadLength(int count) const;

    const QByteArray &data;
    int &cursor;
    QTextCodec *codec;
    QString &output;
};

// "cursor = 0x" + upper-case hex + " (" + decimal + ") "
QString cursorLabelText(int cursor);

// "\n\n(!)Error: out of range! cursor=0x" + lower-case hex + " (" + decimal + ")\n"
QString outOfRangeText(int cursor);

// Number and byte formatting for the walk's output, written straight into the text so that a
// walk of hundreds of thousands of commands does not build a temporary string per number.
namespace OutputFormat {

// Whether a text of the given length still stays within MaxTextLength after count pieces of
// width characters each are appended; computed without overflow for any count and width >= 1.
bool fitsInText(qint64 length, qint64 count, int width);

// The functions below that append bytes throw std::length_error, and leave the text as it was,
// when the result would not fit in MaxTextLength.

// Hexadecimal without leading zeros; a negative value gets a minus sign ("-1A").
void appendHex(QString &out, qint64 value, bool upperCase = true);
// Upper-case hexadecimal padded with zeros to at least minDigits digits ("0008", "-0005").
void appendPaddedHex(QString &out, qint64 value, int minDigits);
void appendDecimal(QString &out, qint64 value);
// Every byte as two upper-case digits followed by one blank ("00 AB 0C ").
void appendHexBytes(QString &out, const char *bytes, int count);
// Every byte as two upper-case digits, no separators ("00AB0C").
void appendPackedHexBytes(QString &out, const char *bytes, int count);
// Decodes the bytes with codec (Shift-JIS when null) and appends the text.
void appendDecoded(QString &out, QTextCodec *codec, const char *bytes, int count);
// The line that reports why a walk or a read stopped:
// "\n\n(!)Error: " + what + " cursor=0x" + lower-case hex + " (" + decimal + ")\n"
void appendErrorLine(QString &out, const char *what, int cursor);

} // namespace OutputFormat
