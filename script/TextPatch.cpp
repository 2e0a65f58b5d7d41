#include "script/DatObject.h"

#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/ModelSupport.h"
#include "script/ScriptBytes.h"

#include <QTextCodec>

using ModelSupport::setError;

// A text patch: "ZTP", 0x00, a 16-bit little-endian count, then each text in UTF-8 ended by
// one 0x00 byte. The n-th text belongs to the n-th record of the script.
namespace {

constexpr char PatchMagic[] = "ZTP";
constexpr int PatchMagicSize = 3;
constexpr int MaxPatchTexts = 0x7FFF;

// Decodes the bytes as they are: a leading byte-order mark is part of the text, not a header.
QString decodePatchText(QTextCodec *codec, const char *data, int size)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(data, size, &state);
}

} // namespace

bool DatObject::buildTextPatch(QByteArray *out, QString *error) const
{
    if (localizedTexts.size() > MaxPatchTexts) {
        setError(error, QStringLiteral("The translation has %1 texts; a text patch holds at most "
                                       "%2. Nothing was written.")
                            .arg(localizedTexts.size())
                            .arg(MaxPatchTexts));
        return false;
    }
    QTextCodec *const codec = ModelSupport::codecOr(patchCodec, ModelSupport::utf8Codec());
    QByteArray patch(PatchMagic, PatchMagicSize);
    patch.append('\0');
    ScriptBytes::appendInt16(patch, localizedTexts.size());
    for (const LocalizedText &entry : localizedTexts) {
        // A zero character would end the text early in the file and shift every text behind it.
        if (entry.text.contains(QChar(0))) {
            setError(error, QStringLiteral("The text of command %1 holds a zero character, which a "
                                           "text patch cannot store. Nothing was written.")
                                .arg(entry.commandIndex));
            return false;
        }
        patch += codec->fromUnicode(entry.text);
        patch.append('\0');
    }
    if (out)
        *out = patch;
    return true;
}

bool DatObject::applyTextPatch(const QByteArray &patch, QString *error)
{
    // The first zero-ended string is the header; any that begins with the magic will do.
    if (!patch.startsWith(PatchMagic)) {
        setError(error, QStringLiteral("This is not 'Zelvar Text Patch' file!"));
        return false;
    }
    const int headerEnd = patch.indexOf('\0');
    int pos = headerEnd == -1 ? patch.size() : headerEnd + 1;
    if (pos + 2 > patch.size()) {
        setError(error, QStringLiteral("This text patch is damaged: it ends inside its count of "
                                       "texts. Nothing was loaded."));
        return false;
    }
    // The count is signed: 0x8000 and above read negative and load nothing.
    const int count = ScriptBytes::int16At(patch, pos);
    pos += 2;
    if (count <= 0)
        return true;

    QTextCodec *const codec = ModelSupport::codecOr(patchCodec, ModelSupport::utf8Codec());
    QVector<QString> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int end = patch.indexOf('\0', pos);
        if (end == -1) {
            setError(error, QStringLiteral("This text patch is damaged: it ends after %1 of its %2 "
                                           "texts. Nothing was loaded.")
                                .arg(i)
                                .arg(count));
            return false;
        }
        texts.append(decodePatchText(codec, patch.constData() + pos, end - pos));
        pos = end + 1;
    }

    if (nextTextCommand(-1) == -1) {
        setError(error, QStringLiteral("This script has no records to load the text patch into. "
                                       "Nothing was loaded."));
        return false;
    }
    int record = -1;
    for (const QString &text : qAsConst(texts)) {
        record = nextTextCommand(record);
        setLocalizedText(record, text);
    }
    return true;
}

void DatObject::writeTextPatch(const QString &fileName)
{
    QByteArray patch;
    QString error;
    if (!buildTextPatch(&patch, &error) || !writeWholeFile(fileName, patch, &error))
        showMessage(error);
}

void DatObject::readTextPatch(const QString &fileName)
{
    QByteArray patch;
    QString error;
    if (!readWholeFile(fileName, &patch, &error) || !applyTextPatch(patch, &error))
        showMessage(error);
}
