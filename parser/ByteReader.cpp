#include "parser/ByteReader.h"

#include <QTextCodec>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const char16_t UpperDigits[] = u"0123456789ABCDEF";
const char16_t LowerDigits[] = u"0123456789abcdef";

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

// The decoded form of the bytes below 0x80 for the codecs in which each of them always stands
// for one character of its own, so that an ASCII run (a file name) decodes without the codec.
struct AsciiTable {
    QTextCodec *codec = nullptr;
    bool usable = false;
    char16_t chars[128] = {};
};

const AsciiTable &asciiTableFor(QTextCodec *codec)
{
    thread_local AsciiTable table;
    if (table.codec == codec)
        return table;
    table.codec = codec;
    const int mib = codec->mibEnum();
    // Shift_JIS, windows-1251 and UTF-8: stateless, and no byte below 0x80 starts a sequence.
    table.usable = mib == 17 || mib == 2251 || mib == 106;
    for (int b = 0; b < 128 && table.usable; ++b) {
        const char ch = char(b);
        const QString decoded = codec->toUnicode(&ch, 1);
        if (decoded.size() != 1)
            table.usable = false;
        else
            table.chars[b] = char16_t(decoded.at(0).unicode());
    }
    return table;
}

// Writes the digits of value in the given base, at least minDigits of them, with a minus sign in
// front of a negative value. The base is fixed at compile time so that the digits come by shifts
// and multiplications, not divisions: the walk writes several numbers per command.
template <unsigned base>
void appendNumber(QString &out, qint64 value, const char16_t *digits, int minDigits)
{
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    char16_t buffer[64];
    int n = 0;
    do {
        buffer[n++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (n < minDigits && n < int(sizeof buffer / sizeof buffer[0]))
        buffer[n++] = u'0';
    if (value < 0)
        out += QLatin1Char('-');
    const int old = out.size();
    out.resize(old + n);
    QChar *dst = out.data() + old;
    while (n > 0)
        *dst++ = QChar(buffer[--n]);
}

// Every byte as two upper-case digits, each pair followed by a blank when blanks are asked for.
void appendBytes(QString &out, const char *bytes, int count, bool withBlanks)
{
    if (count <= 0)
        return;
    const int width = withBlanks ? 3 : 2;
    if (!OutputFormat::fitsInText(out.size(), count, width))
        throw std::length_error("hex text longer than a text can be");
    const int old = out.size();
    out.resize(int(old + qint64(width) * count));
    QChar *dst = out.data() + old;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        dst[0] = QChar(UpperDigits[b >> 4]);
        dst[1] = QChar(UpperDigits[b & 0xF]);
        if (withBlanks)
            dst[2] = QLatin1Char(' ');
        dst += width;
    }
}

} // namespace

namespace OutputFormat {

bool fitsInText(qint64 length, qint64 count, int width)
{
    if (length < 0 || count < 0 || width < 1 || length > MaxTextLength)
        return false;
    return count <= (MaxTextLength - length) / width;
}

void appendHex(QString &out, qint64 value, bool upperCase)
{
    appendNumber<16>(out, value, upperCase ? UpperDigits : LowerDigits, 1);
}

void appendPaddedHex(QString &out, qint64 value, int minDigits)
{
    appendNumber<16>(out, value, UpperDigits, minDigits);
}

void appendDecimal(QString &out, qint64 value)
{
    appendNumber<10>(out, value, UpperDigits, 1);
}

void appendHexBytes(QString &out, const char *bytes, int count)
{
    appendBytes(out, bytes, count, true);
}

void appendPackedHexBytes(QString &out, const char *bytes, int count)
{
    appendBytes(out, bytes, count, false);
}

void appendDecoded(QString &out, QTextCodec *codec, const char *bytes, int count)
{
    if (count <= 0)
        return;
    // The codecs in use give at most one character per byte.
    if (!fitsInText(out.size(), count, 1))
        throw std::length_error("decoded text longer than a text can be");
    if (!codec)
        codec = QTextCodec::codecForName("Shift-JIS");
    if (!codec) {
        out += QString::fromLatin1(bytes, count);
        return;
    }
    const bool ascii = std::all_of(bytes, bytes + count,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        const AsciiTable &table = asciiTableFor(codec);
        if (table.usable) {
            const int old = out.size();
            out.resize(old + count);
            QChar *dst = out.data() + old;
            for (int i = 0; i < count; ++i)
                dst[i] = QChar(table.chars[static_cast<unsigned char>(bytes[i])]);
            return;
        }
    }
    // Opening a converter for every piece costs more than decoding it, so one stays open for
    // Shift_JIS and windows-1251. A piece that ends in a byte below 0x80 cannot end inside a
    // character of theirs, so the open converter is left as a fresh one would be; any other
    // piece is decoded on its own, whose unfinished bytes are dropped, not carried on.
    const int mib = codec->mibEnum();
    if (static_cast<unsigned char>(bytes[count - 1]) < 0x80 && (mib == 17 || mib == 2251)) {
        thread_local QTextCodec *openCodec = nullptr;
        thread_local std::unique_ptr<QTextCodec::ConverterState> openState;
        if (openCodec != codec || !openState) {
            openState.reset(new QTextCodec::ConverterState);
            openCodec = codec;
        }
        out += codec->toUnicode(bytes, count, openState.get());
        return;
    }
    out += codec->toUnicode(bytes, count);
}

void appendErrorLine(QString &out, const char *what, int cursor)
{
    out += QLatin1String("\n\n(!)Error: ");
    out += QLatin1String(what);
    out += QLatin1String(" cursor=0x");
    appendHex(out, cursor, false);
    out += QLatin1String(" (");
    appendDecimal(out, cursor);
    out += QLatin1String(")\n");
}

} // namespace OutputFormat

ByteReader::ByteReader(const QByteArray &data, int &cursor, QTextCodec *codec, QString &output)
    : data(data), cursor(cursor), codec(codec), output(output)
{
}

int ByteReader::readInt32()
{
    if (cursor < 0 || qint64(cursor) + 3 >= data.size())
        throw ReadError{ReadErrorKind::OutOfRange, cursor};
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
    const int value = readUInt16();
    return value >= 0x8000 ? value - 0x10000 : value;
}

void ByteReader::readText(int count)
{
    const ByteRange range = viewRange(data, cursor, count);
    if (!OutputFormat::fitsInText(output.size(), range.length(), 1))
        throw ReadError{ReadErrorKind::TextTooLong, cursor};
    OutputFormat::appendDecoded(output, codec, data.constData() + range.begin, range.length());
}

void ByteReader::readHex(int count)
{
    const ByteRange range = viewRange(data, cursor, count);
    if (!OutputFormat::fitsInText(output.size(), range.length(), 3))
        throw ReadError{ReadErrorKind::TextTooLong, cursor};
    OutputFormat::appendHexBytes(output, data.constData() + range.begin, range.length());
}

qint64 ByteReader::textReadLength(int count) const
{
    return viewRange(data, cursor, count).length();
}

qint64 ByteReader::hexReadLength(int count) const
{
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
