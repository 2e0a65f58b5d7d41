#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// A read outside the loaded bytes throws this value as an int; an undecodable command throws
// UnknownCombination. Only the interpreter and the window handlers catch them.
enum ReaderError : int { OutOfRange = 1, UnknownCombination = 2 };

// Reads little-endian values at a cursor into a script's bytes and prints what it reads into an
// output text. It holds references only: the parser window and the interpreter share one cursor.
class ByteReader {
public:
    ByteReader(const QByteArray &data, int &cursor, QTextCodec *codec, QString &output);

    void appendOutput(const QString &text) { output += text; }
    int readInt32();
    int readUInt16();
    int readInt16();
    // Look at count bytes at the cursor without consuming them.
    void readText(int count);
    void readHex(int count);
    // "cursor = 0x1A (26) "
    QString cursorText() const;

    const QByteArray &data;
    int &cursor;
    QTextCodec *codec;
    QString &output;
};

// "cursor = 0x" + upper-case hex + " (" + decimal + ") "
QString cursorLabelText(int cursor);

// "\n\n(!)Error: out of range! cursor=0x" + lower-case hex + " (" + decimal + ")\n"
QString outOfRangeText(int cursor);
