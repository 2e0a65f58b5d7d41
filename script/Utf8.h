#pragma once

#include <QByteArray>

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

} // namespace Utf8
