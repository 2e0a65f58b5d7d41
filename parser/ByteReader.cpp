/*
 * Decodes little-endian integers, text and hex dumps from a byte array at a cursor, and throws
 * ReadError with that cursor when a read does not fit. The integer reads move the cursor by their
 * width, while the text and hex reads take their range from viewRange, append to the given output
 * and leave the cursor where it was. The checks come before the append or the move, so a failed
 * one changes neither.
 */
#include "parser/ByteReader.h"

#include <QTextCodec>

#include <algorithm>

namespace {

inline int byteAt(const QByteArray &data, qint64 pos)
{
    return static_cast<unsigned char>(data.constData()[pos]);
}

// The bytes [begin, end) of the range the caller asked for that lie inside the data. Text and
// hex reads share this, so both see the same bytes. The bound test comes first and counts from
// the cursor even for a negative count, so a cursor past the end fails unless the count brings
// the sum back inside.
struct ByteRange {
    int begin = 0;
    int end = 0;
    int length() const { return end - begin; }
};

// With 10 bytes, cursor 4 and count 3 give [4, 7), and count -1 gives [4, 10), since a negative
// count means up to the end. Cursor -2 and count 5 give [0, 3). Cursor 12 and count -5 pass the
// test and give the empty range [10, 10).
ByteRange viewRange(const QByteArray &data, int cursor, int count)
{
    const qint64 size = data.size();
    if (qint64(cursor) + count > size)
        throw ReadError{ReadErrorKind::OutOfRange, cursor};
    ByteRange range;
    range.begin = int(std::clamp<qint64>(cursor, 0, size));
    const qint64 last = count < 0 ? size : qint64(cursor) + count;
    range.end = int(std::max<qint64>(last, range.begin));
    return range;
}

} // namespace

ByteReader::ByteReader(const QByteArray &data, int &cursor, QTextCodec *codec, QString &output)
    : data(data), cursor(cursor), codec(codec), output(output)
{
}

int ByteReader::readInt32()
{
    if (cursor < 0 || qint64(cursor) + 3 >= data.size())
        throw ReadError{ReadErrorKind::OutOfRange, cursor};
    // The bytes are made unsigned before shifting, because a byte of 0x80 or more shifted by 24
    // does not fit a signed int.
    const quint32 value = quint32(byteAt(data, cursor)) | (quint32(byteAt(data, cursor + 1)) << 8) |
                          (quint32(byteAt(data, cursor + 2)) << 16) |
                          (quint32(byteAt(data, cursor + 3)) << 24);
    cursor += 4;
    return int(value);
}

int ByteReader::readUInt16()
{
    if (cursor < 0 || qint64(cursor) + 1 >= data.size())
        throw ReadError{ReadErrorKind::OutOfRange, cursor};
    const int value = byteAt(data, cursor) | (byteAt(data, cursor + 1) << 8);
    cursor += 2;
    return value;
}

int ByteReader::readInt16()
{
    // The bytes FE FF read as 65534 and come out as 65534 - 65536 = -2.
    const int value = readUInt16();
    return value >= 0x8000 ? value - 0x10000 : value;
}

template <class Text> void ByteReader::readText(int count, Text &out)
{
    const ByteRange range = viewRange(data, cursor, count);
    if (!OutputFormat::fitsInText(out.size(), range.length(), 1))
        throw ReadError{ReadErrorKind::TextTooLong, cursor};
    OutputFormat::appendDecoded(out, codec, data.constData() + range.begin, range.length());
}

template <class Text> void ByteReader::readHex(int count, Text &out)
{
    const ByteRange range = viewRange(data, cursor, count);
    if (!OutputFormat::fitsInText(out.size(), range.length(), 3))
        throw ReadError{ReadErrorKind::TextTooLong, cursor};
    OutputFormat::appendHexBytes(out, data.constData() + range.begin, range.length());
}

// The template bodies are in this file, so a further output type needs its own instantiation here
// to link.
template void ByteReader::readText(int, QString &);
template void ByteReader::readText(int, Utf8Text &);
template void ByteReader::readHex(int, QString &);
template void ByteReader::readHex(int, Utf8Text &);

qint64 ByteReader::textReadLength(int count) const
{
    return viewRange(data, cursor, count).length();
}

qint64 ByteReader::hexReadLength(int count) const
{
    // The factor must stay equal to the 3 characters per byte that readHex checks for.
    return qint64(3) * viewRange(data, cursor, count).length();
}

QString cursorLabelText(int cursor)
{
    QString text = QStringLiteral("cursor = 0x");
    OutputFormat::appendHex(text, cursor);
    text += QLatin1String(" (");
    OutputFormat::appendDecimal(text, cursor);
    text += QLatin1String(") ");
    return text;
}

QString outOfRangeText(int cursor)
{
    QString text;
    OutputFormat::appendErrorLine(text, "out of range!", cursor);
    return text;
}
