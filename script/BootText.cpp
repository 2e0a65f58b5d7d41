/*
 * Finds strings in a byte image and writes new text over them without changing its size. The
 * parsers turn typed offsets and tables into plain numbers without knowing the data, so
 * replaceBootString checks the offset against it. That function makes all its checks before the
 * first write, asking bootCharacterSplitAt whether the offset cuts a character and bootStringEnd
 * how much room there is.
 */
#include "script/BootText.h"

#include "script/Encodability.h"
#include "script/OutputFormat.h"

#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <cctype>
#include <limits>

bool bootFileSizeAllowed(qint64 size, QString *reason)
{
    // The limit itself is allowed: 268,435,456 bytes pass and one more is refused. Offsets in such
    // a file fit an int, the type used for them here.
    if (size <= MaxBootFileBytes)
        return true;
    *reason = QStringLiteral("it holds %1 bytes; a boot executable of at most %2 bytes is opened")
                  .arg(size)
                  .arg(MaxBootFileBytes);
    return false;
}

BootTextMatches findBootText(const QByteArray &data, const QByteArray &pattern, int maxListed)
{
    BootTextMatches matches;
    if (pattern.isEmpty())
        return matches;
    int stringEnd = -1;
    for (int match = data.indexOf(pattern); match >= 0;
         match = data.indexOf(pattern, match + pattern.size())) {
        ++matches.total;
        // Past maxListed only the counting goes on, without looking for the string's end.
        if (matches.total > maxListed)
            continue;
        // The zero byte found for an earlier match still ends this one when it lies beyond it;
        // looking again for every match would rescan a long string once per match.
        if (stringEnd < match)
            stringEnd = bootStringEnd(data, match);
        matches.listed.append({match, stringEnd});
    }
    return matches;
}

// An offset that is itself a zero byte is its own end, which gives a string with no room.
int bootStringEnd(const QByteArray &data, int offset)
{
    const int end = data.indexOf('\0', offset);
    return end < 0 ? data.size() : end;
}

namespace {

// The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, which must not be read as
// the start of a pair.
bool isShiftJisLeadByte(uchar byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// These values overlap both ASCII and the lead bytes, so a byte alone does not tell whether it is
// the second of a pair.
bool isShiftJisTrailByte(uchar byte)
{
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// The text is read back at most this far from the offset to find its start.
constexpr int MaxCharacterLookBack = 64 * 1024;

QString hexOf(qint64 value)
{
    QString text;
    OutputFormat::appendHex(text, value);
    return text;
}

} // namespace

// Only reading from the start of the text shows how its bytes pair up. In 41 83 41 with offset 2,
// the walk passes 41, finds the lead byte 83 at 1 with its second byte at the offset, and returns
// 1.
int bootCharacterSplitAt(const QByteArray &data, int offset)
{
    if (offset <= 0 || offset >= data.size())
        return -1;
    const int earliest = std::max(0, offset - MaxCharacterLookBack);
    int start = offset;
    while (start > earliest && data.at(start - 1) != '\0')
        --start;
    // From the text's start, character by character, up to the offset.
    int at = start;
    while (at < offset) {
        const auto byte = uchar(data.at(at));
        if (!isShiftJisLeadByte(byte)) {
            ++at;
            continue;
        }
        if (at + 1 >= data.size() || !isShiftJisTrailByte(uchar(data.at(at + 1))))
            return -1;
        if (at + 1 == offset)
            return at;
        // This cannot jump over the offset, since a pair ending on it has just returned; the loop
        // therefore ends exactly at the offset, where a character begins.
        at += 2;
    }
    return -1;
}

bool replaceBootString(QByteArray &data, int offset, const QString &text, QTextCodec *codec,
                       BootReplacement *done, QString *error, int stringEnd)
{
    if (offset < 0 || offset >= data.size()) {
        // The offsets are hexadecimal and the size is counted in bytes: the last offset is named
        // too, so that "Offset 10" beside "16 bytes" does not read as inside.
        const QString range = data.isEmpty() ? QStringLiteral("0 bytes")
                                             : QStringLiteral("%1 bytes, offsets 0 to %2")
                                                   .arg(data.size())
                                                   .arg(hexOf(data.size() - 1));
        *error = QStringLiteral("Offset %1 lies outside the file (%2). Nothing was replaced.")
                     .arg(hexOf(offset), range);
        return false;
    }
    const int split = bootCharacterSplitAt(data, offset);
    if (split >= 0) {
        *error = QStringLiteral("Offset %1 is the second byte of the Shift-JIS character at %2: "
                                "writing there would break that character. Nothing was replaced.")
                     .arg(hexOf(offset), hexOf(split));
        return false;
    }
    // Checked before encoding, because fromUnicode does not fail on a character the codec lacks
    // but puts another in its place.
    const UnencodableCharacters lost = findUnencodableCharacters(codec, text);
    if (!lost.isEmpty()) {
        *error = describeCharacters(lost.characters) +
                 QStringLiteral(": not in Shift-JIS. Nothing was replaced.");
        return false;
    }
    const QByteArray bytes = codec->fromUnicode(text);
    // A stringEnd outside the range from offset to the data's size, such as the default -1, is
    // ignored. For a string from 100 to 112 already overwritten with 6 bytes, a new look would
    // stop at 106 and leave room for 6; a stringEnd of 112 gives 12 again.
    const int end =
        stringEnd >= offset && stringEnd <= data.size() ? stringEnd : bootStringEnd(data, offset);
    const int room = end - offset;
    if (bytes.size() > room) {
        *error = QStringLiteral("The text takes %1 bytes in Shift-JIS; the string at %2 has room "
                                "for %3. Nothing was replaced.")
                     .arg(bytes.size())
                     .arg(hexOf(offset))
                     .arg(room);
        return false;
    }
    char *const target = data.data() + offset;
    std::copy(bytes.constBegin(), bytes.constEnd(), target);
    // Without the zero bytes the old tail would still be read: "abc" over "12345" would become
    // "abc45".
    std::fill(target + bytes.size(), target + room, '\0');
    *done = BootReplacement{offset, int(bytes.size()), room};
    return true;
}

QString bootReplacementLine(const BootReplacement &replacement)
{
    return QStringLiteral("replaced at %1: %2 bytes of %3\n")
        .arg(hexOf(replacement.offset))
        .arg(replacement.length)
        .arg(replacement.room);
}

// offset is written only on success. Blanks are cut first, then one "0x", and what is left must be
// hexadecimal digits alone, so "0x" by itself is refused.
bool parseBootOffset(const QString &text, int *offset)
{
    // Blanks around it are ASCII ones only, as in any number typed.
    const auto isBlank = [](QChar c) {
        return c.unicode() < 0x80 && std::isspace(static_cast<unsigned char>(c.toLatin1()));
    };
    int first = 0;
    int last = int(text.size());
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    QString digits = text.mid(first, last - first);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // Digits only: the toolkit's conversion would also take a sign or blanks.
    if (digits.isEmpty())
        return false;
    // This also refuses a doubled prefix: "0x0x10" has become "0x10" here, which toLongLong would
    // accept in base 16.
    for (const QChar c : qAsConst(digits)) {
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            return false;
    }
    bool ok = false;
    // Read as 64 bits so that a value too large for an int is seen and not wrapped: 7FFFFFFF is
    // the last one taken, and 80000000 is refused.
    const qint64 value = digits.toLongLong(&ok, 16);
    if (!ok || value > std::numeric_limits<int>::max())
        return false;
    *offset = int(value);
    return true;
}

// requests is replaced only after every line has parsed, so a bad line leaves the caller's list as
// it was.
bool parseBootReplacementTable(const QString &table, QVector<BootReplacementRequest> *requests,
                               QString *error)
{
    QVector<BootReplacementRequest> parsed;
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // With CRLF line ends the '\r' would otherwise become the last character of the text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first tab alone divides the line; later ones belong to the text. "1A2B", a tab and
        // nothing more is a valid request with an empty text.
        const int tab = line.indexOf(QLatin1Char('\t'));
        BootReplacementRequest request;
        request.line = i + 1;
        if (tab < 0 || !parseBootOffset(line.left(tab), &request.offset)) {
            *error = QStringLiteral("line %1: not an offset in hexadecimal, a tab and a text.")
                         .arg(i + 1);
            return false;
        }
        request.text = line.mid(tab + 1);
        parsed.append(request);
    }
    *requests = parsed;
    return true;
}
