#include "script/DatObject.h"
#include "script/LocalizedTextOrder.h"
#include "script/ReviewMarks.h"

#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/ModelSupport.h"
#include "script/ScriptBytes.h"
#include "script/Utf8.h"

#include <QStringList>
#include <QTextCodec>

using ModelSupport::setError;

// A text patch: "ZTP", 0x00, a 16-bit little-endian count, then each text in UTF-8 ended by
// one 0x00 byte. The n-th text belongs to the n-th record of the script.
namespace {

constexpr char PatchMagic[] = "ZTP";
constexpr int PatchMagicSize = 3;
constexpr int MaxPatchTexts = 0x7FFF;

// Decodes the bytes as they are: a leading byte-order mark is part of the text, not a header.
QString decodePatchText(const char *data, int size)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return ModelSupport::utf8Codec()->toUnicode(data, size, &state);
}

bool startsWithUtf16Mark(const QByteArray &patch, int pos, int end)
{
    if (end - pos < 2)
        return false;
    const uchar first = uchar(patch.at(pos));
    const uchar second = uchar(patch.at(pos + 1));
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF);
}

// The first control character of a text that a script's text never needs (tab, line feed and
// carriage return aside), or -1. UTF-16 read as UTF-8 is made of them: every character of the
// Cyrillic block gives the byte 0x04.
int firstStrayControl(const QString &text)
{
    const QChar *chars = text.constData();
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return i;
    }
    return -1;
}

} // namespace

bool readTextPatchTexts(const QByteArray &patch, QStringList *texts, QString *error,
                        PatchTrailingBytes trailing, int *trailingBytes)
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
    // The count is unsigned: 0x8000 and above are as many texts, which the file must then hold.
    const int count = ScriptBytes::uint16At(patch, pos);
    pos += 2;
    QStringList read;
    read.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int end = patch.indexOf('\0', pos);
        if (end == -1) {
            setError(error, QStringLiteral("This text patch is damaged: it ends after %1 of its %2 "
                                           "texts. Nothing was loaded.")
                                .arg(i)
                                .arg(count));
            return false;
        }
        const int invalid = Utf8::firstInvalidByte(patch, pos, end);
        if (invalid != -1) {
            setError(error, QStringLiteral("This text patch is damaged: text %1 is not valid UTF-8 "
                                           "at byte offset %2 (0x%3).%4 Nothing was loaded.")
                                .arg(i + 1)
                                .arg(invalid)
                                .arg(QString::number(invalid, 16).toUpper())
                                .arg(startsWithUtf16Mark(patch, pos, end)
                                         ? QStringLiteral(" It begins with a UTF-16 byte-order "
                                                          "mark; a text patch holds UTF-8.")
                                         : QString()));
            return false;
        }
        read.append(decodePatchText(patch.constData() + pos, end - pos));
        pos = end + 1;
    }
    // Bytes behind the last counted text are texts the count leaves out, or another file's
    // bytes: either way not what the count says the patch is.
    const int behind = qMax(0, patch.size() - pos);
    if (trailingBytes)
        *trailingBytes = behind;
    if (behind > 0 && trailing == PatchTrailingBytes::Refuse) {
        setError(error,
                 trailingPatchBytesText(behind, count) + QStringLiteral(" Nothing was loaded."));
        return false;
    }
    if (texts)
        *texts = read;
    return true;
}

QString trailingPatchBytesText(int bytes, int texts)
{
    return QStringLiteral("This text patch is damaged: %1 bytes follow the last of the %2 texts "
                          "its count names.")
        .arg(bytes)
        .arg(texts);
}

QString patchCountMismatchText(int texts, int records)
{
    return QStringLiteral("The text patch holds %1 texts, but the script has %2 records.")
        .arg(texts)
        .arg(records);
}

QString ignoredPatchTextsText(const TextPatchLoad &load)
{
    return QStringLiteral("%1 texts of the text patch beyond the script's %2 records were "
                          "ignored.")
        .arg(load.ignoredTexts)
        .arg(load.records);
}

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
        // UTF-8 goes straight into the patch; a text with surrogates through the codec, whose
        // rule for an unpaired one counts.
        if (codec != ModelSupport::utf8Codec() ||
            !Utf8::appendUtf8WithoutSurrogates(patch, entry.text))
            patch += codec->fromUnicode(entry.text);
        patch.append('\0');
    }
    if (out)
        *out = patch;
    return true;
}

int DatObject::recordCount() const
{
    int count = 0;
    for (const DatCommand &command : commands)
        count += ScriptBytes::isTextOpcode(ScriptBytes::opcodeOf(command.bytes)) ? 1 : 0;
    return count;
}

QVector<int> DatObject::recordCommands() const
{
    QVector<int> records;
    for (int i = 0; i < commands.size(); ++i) {
        if (isTextBytes(commands.constData()[i].bytes))
            records.append(i);
    }
    return records;
}

bool DatObject::loadPatchTexts(const QStringList &texts, PatchCountMismatch mismatch,
                               TextPatchLoad *load, QString *error)
{
    TextPatchLoad counts;
    counts.texts = texts.size();
    const QVector<int> records = recordCommands();
    counts.records = records.size();
    counts.recordCommands = records;
    counts.ignoredTexts = qMax(0, counts.texts - counts.records);
    if (load)
        *load = counts;
    if (texts.isEmpty() && (counts.records == 0 || mismatch == PatchCountMismatch::LoadWhatFits))
        return true;
    if (counts.records == 0) {
        setError(error, QStringLiteral("This script has no records to load the text patch into. "
                                       "Nothing was loaded."));
        return false;
    }
    if (counts.texts != counts.records && mismatch == PatchCountMismatch::Refuse) {
        setError(error, patchCountMismatchText(counts.texts, counts.records) +
                            QStringLiteral(" Nothing was loaded."));
        return false;
    }
    // Text n to record n; a text beyond the last record has no record of its own.
    const int stored = qMin(int(texts.size()), counts.records);
    // A control character its record's source holds too came from the script itself.
    for (int n = 0; n < stored; ++n) {
        const int at = firstStrayControl(texts.at(n));
        if (at == -1)
            continue;
        const QChar control = texts.at(n).at(at);
        if (sourceText(records.at(n)).contains(control))
            continue;
        setError(error, QStringLiteral("This text patch is damaged: text %1, for command %2, "
                                       "holds the control character U+%3 at character %4, which "
                                       "no script text holds; the texts are not UTF-8 text (a "
                                       "UTF-16 file?). Nothing was loaded.")
                            .arg(n + 1)
                            .arg(records.at(n))
                            .arg(control.unicode(), 4, 16, QLatin1Char('0'))
                            .arg(at + 1));
        return false;
    }
    if (localizedTexts.isEmpty()) {
        // Into a model without entries, as a script just walked is, the entries go in record
        // order at once; the table of entries by command is made when one is looked for.
        localizedTexts.reserve(stored);
        for (int n = 0; n < stored; ++n)
            localizedTexts.append(LocalizedText{records.at(n), texts.at(n)});
        localizedTextOf.clear();
        indexedLocalizedTexts = 0;
        return true;
    }
    for (int n = 0; n < stored; ++n)
        setLocalizedText(records.at(n), texts.at(n));
    return true;
}

bool DatObject::applyTextPatch(const QByteArray &patch, PatchCountMismatch mismatch,
                               TextPatchLoad *load, QString *error)
{
    QStringList texts;
    return readTextPatchTexts(patch, &texts, error) && loadPatchTexts(texts, mismatch, load, error);
}

bool DatObject::applyTextPatch(const QByteArray &patch, QString *error)
{
    return applyTextPatch(patch, PatchCountMismatch::LoadWhatFits, nullptr, error);
}

void DatObject::writeTextPatch(const QString &fileName)
{
    QByteArray patch;
    QString error;
    if (!buildTextPatch(&patch, &error) || !writeWholeFile(fileName, patch, &error))
        showMessage(error);
}

bool DatObject::saveTextPatch(const QString &fileName, const UserFileWrite &rules,
                              QString *error) const
{
    QByteArray patch;
    if (!(rules.everyRecord ? buildTextPatchOfEveryRecord(*this, &patch, error)
                            : buildTextPatch(&patch, error)))
        return false;
    QString reason;
    if (!ModelSupport::mayWriteUserFile(fileName, rules.keptFile, &reason)) {
        ModelSupport::setError(
            error, ModelSupport::userFileFailure(QStringLiteral("Error opening file for writing."),
                                                 fileName, reason));
        return false;
    }
    const ReviewMarks none;
    return writePatchWithReview(fileName, patch, rules.marks ? *rules.marks : none, error);
}

bool DatObject::writeTextPatch(const QString &fileName, const UserFileWrite &rules)
{
    QString error;
    if (saveTextPatch(fileName, rules, &error))
        return true;
    showMessage(error);
    return false;
}

bool DatObject::readTextPatchFile(const QString &fileName, bool userFile, QByteArray *bytes,
                                  QStringList *texts)
{
    QString error = QStringLiteral("Can't open this file.");
    QString reason;
    if (userFile) {
        // A FIFO would hold the window until another program writes to it; a device has no end.
        const PathStatus status = pathStatus(fileName);
        if (status.kind == PathKind::Unreachable)
            reason = status.reason;
        else if (status.kind != PathKind::Regular && status.kind != PathKind::Missing)
            reason = QStringLiteral("this is %1, not a file").arg(pathKindName(status.kind));
    }
    if (!reason.isEmpty() || !readWholeFile(fileName, bytes, &error, &reason)) {
        showMessage(userFile ? ModelSupport::userFileFailure(error, fileName, reason) : error);
        return false;
    }
    if (!readTextPatchTexts(*bytes, texts, &error)) {
        showMessage(userFile ? ModelSupport::userFileFailure(error, fileName, QString()) : error);
        return false;
    }
    return true;
}

void DatObject::readTextPatch(const QString &fileName)
{
    QByteArray patch;
    QStringList texts;
    QString error;
    TextPatchLoad load;
    if (!readTextPatchFile(fileName, false, &patch, &texts))
        return;
    if (!loadPatchTexts(texts, PatchCountMismatch::LoadWhatFits, &load, &error))
        showMessage(error);
    else if (load.ignoredTexts > 0)
        showMessage(ignoredPatchTextsText(load));
}
