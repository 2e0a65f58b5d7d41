#pragma once

#include "script/OutputFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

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

// Reads little-endian values at a cursor into a script's bytes and prints what it reads into an
// output text: its own, a QString, or one given to the read (a walk printing UTF-8). It holds
// references only: the parser window and the interpreter share one cursor.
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
    void readText(int count) { readText(count, output); }
    void readHex(int count) { readHex(count, output); }
    // The same reads printing into another text (QString or Utf8Text).
    template <class Text> void readText(int count, Text &out);
    template <class Text> void readHex(int count, Text &out);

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
