#include "script/OutputFormat.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

const char UpperDigits[] = "0123456789ABCDEF";
const char LowerDigits[] = "0123456789abcdef";

// The decoded form of the bytes below 0x80 for the codecs in which each of them always stands
// for one character of its own, so that an ASCII run (a file name) decodes without the codec.
struct AsciiTable {
    QTextCodec *codec = nullptr;
    bool usable = false;
    bool identity = false;   // every byte below 0x80 stands for itself
    bool staysAscii = false; // every byte below 0x80 stands for a character below 0x80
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
    table.identity = table.usable;
    table.staysAscii = table.usable;
    for (int b = 0; b < 128 && table.usable; ++b) {
        const char ch = char(b);
        const QString decoded = codec->toUnicode(&ch, 1);
        if (decoded.size() != 1 || decoded.at(0).isSurrogate())
            table.usable = false;
        else
            table.chars[b] = char16_t(decoded.at(0).unicode());
        table.identity = table.identity && table.chars[b] == b;
        table.staysAscii = table.staysAscii && table.chars[b] < 0x80;
    }
    table.identity = table.identity && table.usable;
    table.staysAscii = table.staysAscii && table.usable;
    return table;
}

// Room for count characters at the end of the text, which the caller then writes.
char16_t *extend(QString &out, int count)
{
    const int old = out.size();
    out.resize(old + count);
    return reinterpret_cast<char16_t *>(out.data() + old);
}
char *extend(Utf8Text &out, int count)
{
    char *const room = out.room(count);
    out.commit(count, count);
    return room;
}

template <unsigned base> int digitCount(quint64 magnitude);
template <> int digitCount<16>(quint64 magnitude)
{
    return (64 - __builtin_clzll(magnitude | 1) + 3) / 4;
}
template <> int digitCount<10>(quint64 magnitude)
{
    int count = 1;
    for (quint64 bound = 10; count < 20 && magnitude >= bound; bound *= 10)
        ++count;
    return count;
}

// The digits of every number below base * base, two at a time: "00", "01", ... in decimal, and
// in hex, which also writes each byte of a dump.
struct DigitPairs {
    char pairs[256][2];
    DigitPairs(const char *digits, unsigned base)
    {
        for (unsigned n = 0; n < base * base; ++n) {
            pairs[n][0] = digits[n / base];
            pairs[n][1] = digits[n % base];
        }
    }
};
const DigitPairs decimalPairs(UpperDigits, 10);
const DigitPairs upperHexPairs(UpperDigits, 16);
const DigitPairs lowerHexPairs(LowerDigits, 16);

// Writes the digits of value in the given base, at least minDigits of them, with a minus sign in
// front of a negative value, straight into the text. The base is fixed at compile time so that
// the digits come by shifts and multiplications, not divisions: the walk writes several numbers
// per command.
template <unsigned base, class Text>
void appendNumber(Text &out, qint64 value, const char *digits, int minDigits)
{
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const int count = std::max(digitCount<base>(magnitude), std::min(minDigits, 64));
    auto *dst = extend(out, count + (value < 0 ? 1 : 0));
    if (value < 0)
        *dst++ = '-';
    auto *digit = dst + count;
    const DigitPairs &pairs = base == 10              ? decimalPairs
                              : digits == UpperDigits ? upperHexPairs
                                                      : lowerHexPairs;
    for (; magnitude >= base * base; magnitude /= base * base) {
        const char *pair = pairs.pairs[magnitude % (base * base)];
        *--digit = pair[1];
        *--digit = pair[0];
    }
    do {
        *--digit = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (digit != dst)
        *--digit = '0';
}

// Every byte as two upper-case digits, each pair followed by a blank when blanks are asked for,
// into width characters per byte starting at dst.
template <class Char> void writeBytes(Char *dst, const char *bytes, int count, bool withBlanks)
{
    for (int i = 0; i < count; ++i) {
        const char *pair = upperHexPairs.pairs[static_cast<unsigned char>(bytes[i])];
        dst[0] = Char(pair[0]);
        dst[1] = Char(pair[1]);
        if (withBlanks) {
            dst[2] = Char(' ');
            dst += 3;
        } else {
            dst += 2;
        }
    }
}

void appendBytes(QString &out, const char *bytes, int count, bool withBlanks)
{
    const int old = out.size();
    out.resize(int(old + qint64(withBlanks ? 3 : 2) * count));
    writeBytes(reinterpret_cast<char16_t *>(out.data() + old), bytes, count, withBlanks);
}

void appendBytes(Utf8Text &out, const char *bytes, int count, bool withBlanks)
{
    const qint64 size = qint64(withBlanks ? 3 : 2) * count;
    writeBytes(out.room(size), bytes, count, withBlanks);
    out.commit(size, size);
}

template <class Text>
void appendCheckedBytes(Text &out, const char *bytes, int count, bool withBlanks)
{
    if (count <= 0)
        return;
    if (!OutputFormat::fitsInText(out.size(), count, withBlanks ? 3 : 2))
        throw std::length_error("hex text longer than a text can be");
    appendBytes(out, bytes, count, withBlanks);
}

// Bytes below 0x80 through the codec's table.
void appendAsciiDecoded(QString &out, const AsciiTable &table, const char *bytes, int count)
{
    const int old = out.size();
    out.resize(old + count);
    QChar *dst = out.data() + old;
    for (int i = 0; i < count; ++i)
        dst[i] = QChar(table.chars[static_cast<unsigned char>(bytes[i])]);
}

void appendAsciiDecoded(Utf8Text &out, const AsciiTable &table, const char *bytes, int count)
{
    if (table.identity) {
        out.appendAscii(bytes, count);
        return;
    }
    if (table.staysAscii) {
        char *dst = out.room(count);
        for (int i = 0; i < count; ++i)
            dst[i] = char(table.chars[static_cast<unsigned char>(bytes[i])]);
        out.commit(count, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const char16_t c = table.chars[static_cast<unsigned char>(bytes[i])];
        out.appendUtf16(QStringView(&c, 1));
    }
}

// The bytes decoded by the codec. Opening a converter for every piece costs more than decoding
// it, so one stays open for Shift_JIS and windows-1251. A piece that ends in a byte below 0x80
// cannot end inside a character of theirs, so the open converter is left as a fresh one would
// be; any other piece is decoded on its own, whose unfinished bytes are dropped, not carried on.
QString decodedByCodec(QTextCodec *codec, const char *bytes, int count)
{
    const int mib = codec->mibEnum();
    if (static_cast<unsigned char>(bytes[count - 1]) < 0x80 && (mib == 17 || mib == 2251)) {
        thread_local QTextCodec *openCodec = nullptr;
        thread_local std::unique_ptr<QTextCodec::ConverterState> openState;
        if (openCodec != codec || !openState) {
            openState.reset(new QTextCodec::ConverterState);
            openCodec = codec;
        }
        return codec->toUnicode(bytes, count, openState.get());
    }
    return codec->toUnicode(bytes, count);
}

} // namespace

namespace OutputFormat {

Literal::Literal(const char *utf8)
    : utf16(QString::fromUtf8(utf8)), utf8Size(int(std::strlen(utf8)))
{
    paddedUtf8 = QByteArray(utf8Size + Utf8Text::BlockSize, '\0');
    std::memcpy(paddedUtf8.data(), utf8, size_t(utf8Size));
    this->utf8 = paddedUtf8.constData();
    utf16Size = int(utf16.size());
}

void appendAscii(QString &out, const char *ascii, int count)
{
    const int old = out.size();
    out.resize(old + count);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data() + old);
    for (int i = 0; i < count; ++i)
        dst[i] = char16_t(static_cast<unsigned char>(ascii[i]));
}

template <class Text> void appendHex(Text &out, qint64 value, bool upperCase)
{
    appendNumber<16>(out, value, upperCase ? UpperDigits : LowerDigits, 1);
}

template <class Text> void appendPaddedHex(Text &out, qint64 value, int minDigits)
{
    appendNumber<16>(out, value, UpperDigits, minDigits);
}

template <class Text> void appendDecimal(Text &out, qint64 value)
{
    appendNumber<10>(out, value, UpperDigits, 1);
}

template <class Text> void appendHexBytes(Text &out, const char *bytes, int count)
{
    appendCheckedBytes(out, bytes, count, true);
}

template <class Text> void appendPackedHexBytes(Text &out, const char *bytes, int count)
{
    appendCheckedBytes(out, bytes, count, false);
}

template <class Text> void appendDecoded(Text &out, QTextCodec *codec, const char *bytes, int count)
{
    if (count <= 0)
        return;
    // The codecs in use give at most one character per byte.
    if (!fitsInText(out.size(), count, 1))
        throw std::length_error("decoded text longer than a text can be");
    if (!codec)
        codec = QTextCodec::codecForName("Shift-JIS");
    if (!codec) {
        appendText(out, QString::fromLatin1(bytes, count));
        return;
    }
    const bool ascii = std::all_of(bytes, bytes + count,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        const AsciiTable &table = asciiTableFor(codec);
        if (table.usable) {
            appendAsciiDecoded(out, table, bytes, count);
            return;
        }
    }
    appendText(out, decodedByCodec(codec, bytes, count));
}

template <class Text> void appendErrorLine(Text &out, const char *what, int cursor)
{
    static const char opening[] = "\n\n(!)Error: ";
    static const char cursorMark[] = " cursor=0x";
    appendAscii(out, opening, int(sizeof opening - 1));
    appendAscii(out, what, int(std::strlen(what)));
    appendAscii(out, cursorMark, int(sizeof cursorMark - 1));
    appendHex(out, cursor, false);
    appendAscii(out, " (", 2);
    appendDecimal(out, cursor);
    appendAscii(out, ")\n", 2);
}

// The two texts a walk prints into.
#define ZELVAR_OUTPUT_FORMAT_FOR(Text)                                                             \
    template void appendHex(Text &, qint64, bool);                                                 \
    template void appendPaddedHex(Text &, qint64, int);                                            \
    template void appendDecimal(Text &, qint64);                                                   \
    template void appendHexBytes(Text &, const char *, int);                                       \
    template void appendPackedHexBytes(Text &, const char *, int);                                 \
    template void appendDecoded(Text &, QTextCodec *, const char *, int);                          \
    template void appendErrorLine(Text &, const char *, int);
ZELVAR_OUTPUT_FORMAT_FOR(QString)
ZELVAR_OUTPUT_FORMAT_FOR(Utf8Text)
#undef ZELVAR_OUTPUT_FORMAT_FOR

} // namespace OutputFormat
