#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text patch files made and read byte by byte, apart from the core's reader and writer, so that
// a test compares the tool's files with the layout itself: "ZTP\0", a 16-bit little-endian
// count, then each text in UTF-8 closed by a zero byte.
namespace TextPatchBytes {

inline QByteArray patchOf(const QStringList &texts)
{
    QByteArray patch("ZTP\0", 4);
    patch += char(texts.size() & 0xFF);
    patch += char(texts.size() >> 8);
    for (const QString &text : texts)
        patch += text.toUtf8() + '\0';
    return patch;
}

// The texts of a patch file, as many as its count names and its bytes hold.
inline QStringList patchTexts(const QByteArray &patch)
{
    QStringList texts;
    if (patch.size() < 6)
        return texts;
    const int count = uchar(patch[4]) | uchar(patch[5]) << 8;
    int pos = 6;
    for (int i = 0; i < count && pos <= patch.size(); ++i) {
        int end = patch.indexOf('\0', pos);
        if (end < 0)
            end = patch.size();
        texts << QString::fromUtf8(patch.mid(pos, end - pos));
        pos = end + 1;
    }
    return texts;
}

} // namespace TextPatchBytes
