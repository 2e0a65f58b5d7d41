#include "script/Encodability.h"

#include "script/Utf8.h"

#include <QHash>
#include <QStringList>
#include <QTextCodec>

namespace {

// A character is held when it comes back from its own bytes. Both codecs of the game are
// stateless, so one character encoded alone tells for every place it stands in; the answers are
// kept per thread, since the command-line tool measures on several threads at once.
bool holds(QTextCodec *codec, char32_t codePoint)
{
    thread_local QHash<QTextCodec *, QHash<char32_t, bool>> answers;
    QHash<char32_t, bool> &known = answers[codec];
    const auto found = known.constFind(codePoint);
    if (found != known.constEnd())
        return *found;
    const QString alone = Utf8::codePointText(codePoint);
    const bool held = codePoint < 0xD800 || codePoint > 0xDFFF
                          ? codec->toUnicode(codec->fromUnicode(alone)) == alone
                          : false;
    known.insert(codePoint, held);
    return held;
}

} // namespace

UnencodableCharacters findUnencodableCharacters(QTextCodec *codec, const QString &text)
{
    UnencodableCharacters found;
    // Nearly every text comes back whole from one round trip; only a text that does not is
    // looked at character by character.
    if (!codec || text.isEmpty() || codec->toUnicode(codec->fromUnicode(text)) == text)
        return found;
    for (int i = 0; i < text.size(); ++i) {
        char32_t codePoint = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (holds(codec, codePoint))
            continue;
        ++found.occurrences;
        if (!found.characters.contains(codePoint))
            found.characters.append(codePoint);
    }
    return found;
}

QString describeCharacters(const QVector<char32_t> &characters)
{
    QStringList parts;
    for (const char32_t codePoint : characters) {
        const bool printable = codePoint >= 0x20 && (codePoint < 0xD800 || codePoint > 0xDFFF);
        const QString shown =
            printable ? Utf8::codePointText(codePoint) + QLatin1Char(' ') : QString();
        const QString code = QString::number(uint(codePoint), 16).toUpper();
        parts << shown + QStringLiteral("U+") + code.rightJustified(4, QLatin1Char('0'));
    }
    return parts.join(QLatin1String(", "));
}
