/*
 * Turns one record's source and stored text into a byte count and flags, and flags into words for
 * display. The comparison with the source steers the rest: a text that counts as untranslated is
 * measured and scanned as the source itself.
 */
#include "script/RecordStatus.h"

#include "script/Encodability.h"
#include "script/TextCodecs.h"

#include <QStringList>
#include <QStringView>
#include <QTextCodec>

namespace RecordStatus {

bool isUntranslatedText(const QString &source, const QString &translation)
{
    // Each with its closing line feed is each without it plus one: compared without copies.
    const auto withoutClosingLineFeed = [](const QString &text) {
        QStringView view(text);
        // At most one line feed goes from each side, so "A\n" equals "A" but "A\n\n" does not.
        if (view.endsWith(QLatin1Char('\n')))
            view.chop(1);
        return view;
    };
    return withoutClosingLineFeed(translation) == withoutClosingLineFeed(source);
}

int writtenBytes(QTextCodec *codec, const QString &source, const QString &storedText)
{
    // The reference binds to one of the parameters without a copy. For source "A" and stored text
    // "A\n" the UTF-8 count is 1, not 2.
    const QString &written = isUntranslatedText(source, storedText) ? source : storedText;
    return codec ? codec->fromUnicode(written).size() : written.toUtf8().size();
}

Measure measure(QTextCodec *codec, const QString &source, const QString &translation, bool edited)
{
    Measure result;
    const bool untranslated = isUntranslatedText(source, translation);
    const QString &measured = untranslated ? source : translation;
    result.bytes = writtenBytes(codec, source, translation);
    // An edit alone is enough, so a name deliberately left as its source counts as translated.
    if (edited || !untranslated)
        result.flags |= Translated;
    if (result.bytes > RecordByteLimit)
        result.flags |= TooLong;
    if (!findUnencodableCharacters(codec, measured).isEmpty())
        result.flags |= Unencodable;
    return result;
}

QString describe(int flags)
{
    QStringList parts;
    parts << ((flags & Translated) ? QStringLiteral("translated") : QStringLiteral("untranslated"));
    if (flags & TooLong)
        parts << QStringLiteral("too long");
    if (flags & Unencodable)
        parts << QStringLiteral("unencodable");
    if (flags & SourceChanged)
        parts << QStringLiteral("changed source");
    return parts.join(QStringLiteral(", "));
}

} // namespace RecordStatus
