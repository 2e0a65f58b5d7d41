#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Well-formed UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
namespace Utf8 {

// The length of the well-formed sequence at pos (before end), or 0 when the bytes there are none.
inline int sequenceAt(const uchar *bytes, int pos, int end)
{
    const uchar lead = bytes[pos];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (pos + length > end || bytes[pos + 1] < low || bytes[pos + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (bytes[pos + i] < 0x80 || bytes[pos + i] > 0xBF)
            return 0;
    }
    return length;
}

// The offset of the first byte between start and end that is not well-formed UTF-8, or -1.
inline int firstInvalidByte(const QByteArray &data, int start, int end)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (int pos = start; pos < end;) {
        const int length = sequenceAt(bytes, pos, end);
        if (length == 0)
            return pos;
        pos += length;
    }
    return -1;
}

// Writes the UTF-8 of the units of text up to its first surrogate into out, which has room for
// three bytes per unit, and returns the number of units written; out moves past their bytes.
// What a surrogate becomes is the caller's rule (the toolkit's encoder or a codec's).
inline qsizetype encodeUntilSurrogate(QStringView text, char *&out)
{
    const char16_t *in = text.utf16();
    const qsizetype count = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = in[i];
        if (unit < 0x80) {
            *out++ = char(unit);
        } else if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return i;
        } else {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        }
    }
    return count;
}

// Appends the UTF-8 of text and returns true, or returns false with out as it was when text
// holds a surrogate: what an unpaired one becomes is the toolkit's rule, so such a text is the
// caller's to convert through it. Every other text has one UTF-8 form, made here without a
// text of its own for each piece of an output.
inline bool appendUtf8WithoutSurrogates(QByteArray &out, QStringView text)
{
    const int start = out.size();
    out.resize(start + int(text.size()) * 3);
    char *cursor = out.data() + start;
    if (encodeUntilSurrogate(text, cursor) < text.size()) {
        out.resize(start);
        return false;
    }
    out.resize(int(cursor - out.constData()));
    return true;
}

// One code point as a text. QString::fromUcs4 takes a leading U+FEFF for a byte-order mark and
// drops it, which would make that character vanish wherever it is shown, written or measured.
inline QString codePointText(char32_t codePoint)
{
    if (QChar::requiresSurrogates(uint(codePoint))) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(uint(codePoint))),
                               QChar(QChar::lowSurrogate(uint(codePoint)))};
        return QString(pair, 2);
    }
    return QString(QChar(ushort(codePoint)));
}

// Appends the UTF-8 of text as QString::toUtf8 makes it.
inline void appendUtf8(QByteArray &out, QStringView text)
{
    if (!appendUtf8WithoutSurrogates(out, text))
        out += text.toUtf8();
}

} // namespace Utf8
