#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Why a read of the bytecode stopped.
enum class ReadErrorKind {
    OutOfRange,         // a field ran past the data, or the cursor stood before it
    UnknownCombination, // an opcode or sub-kind without a handler
    ReturnWithoutCall,  // a taken return with an empty return stack
};

// What the reader and the command handlers throw: the kind, and the cursor at which the read
// stopped, which a failed read leaves where it was. Only the interpreter, the load report and the
// window handlers catch it.
struct ReadError {
    ReadErrorKind kind;
    int cursor;
};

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
    void readText(int count);
    void readHex(int count);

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
