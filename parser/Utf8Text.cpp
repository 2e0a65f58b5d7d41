#include "parser/Utf8Text.h"

void Utf8Text::appendUtf16(QStringView text)
{
    const qint64 count = text.size();
    // At most three bytes per code unit: a pair takes four for two, and whatever the toolkit
    // writes for a half standing alone is no longer.
    char *const start = room(3 * count);
    char *out = start;
    const char16_t *in = text.utf16();
    for (qint64 i = 0; i < count; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            // From the first surrogate on, the toolkit's own encoder, so that pairs and lone
            // halves come out byte for byte as in the text's toUtf8().
            const QByteArray rest = text.mid(i).toUtf8();
            std::memcpy(out, rest.constData(), size_t(rest.size()));
            out += rest.size();
            break;
        }
    }
    commit(out - start, count);
}
