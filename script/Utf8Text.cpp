#include "script/Utf8Text.h"

#include "script/Utf8.h"

void Utf8Text::appendUtf16(QStringView text)
{
    const qint64 count = text.size();
    // At most three bytes per code unit: a pair takes four for two, and whatever the toolkit
    // writes for a half standing alone is no longer.
    char *const start = room(3 * count);
    char *out = start;
    const qsizetype encoded = Utf8::encodeUntilSurrogate(text, out);
    if (encoded < count) {
        // From the first surrogate on, the toolkit's own encoder, so that pairs and lone halves
        // come out byte for byte as in the text's toUtf8().
        const QByteArray rest = text.mid(encoded).toUtf8();
        std::memcpy(out, rest.constData(), size_t(rest.size()));
        out += rest.size();
    }
    commit(out - start, count);
}
