/*
 * Works out a record's encoded size and state flags from its source and translation, and puts such
 * flags into words; nothing is kept between calls, so they can come in any order.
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
        // Only one line feed is dropped, so "a\n" equals "a" but "a\n\n" does not. The views point
        // into the caller's strings, which outlive the comparison.
        QStringView view(text);
        if (view.endsWith(QLatin1Char('\n')))
            view.chop(1);
        return view;
    };
    return withoutClosingLineFeed(translation) == withoutClosingLineFeed(source);
}

Measure measure(QTextCodec *codec, const QString &source, const QString &translation, bool edited)
{
    Measure result;
    const QString measured = withClosingLineFeed(translation);
    result.bytes = codec ? codec->fromUnicode(measured).size() : measured.toUtf8().size();
    // An edited record counts as translated even when its text equals the source.
    if (edited || !isUntranslatedText(source, translation))
        result.flags |= Translated;
    // The added line feed counts: 156 bytes without one measure 157, over the limit.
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
