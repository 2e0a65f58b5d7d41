/*
 * Replaces characters that a codec cannot hold by texts listed for them, and describes and stores
 * such lists. A table comes from the defaults for a codec or from CSV, and apply uses it together
 * with findUnencodableCharacters, so that a character the codec can hold stays even when the table
 * lists it. The CSV reader takes the header and columns that the writer puts out.
 */
#include "script/CharacterSubstitutes.h"

#include "script/Encodability.h"
#include "script/Utf8.h"
#include "script/exchange/CsvFormat.h"

#include <QStringList>
#include <QTextCodec>

namespace {

QString codePointText(char32_t codePoint)
{
    return Utf8::codePointText(codePoint);
}

// Counts whole code points: a character stored as a surrogate pair is one entry, which the
// one-character check in readSubstitutesCsv relies on.
QVector<char32_t> codePoints(const QString &text)
{
    QVector<char32_t> points;
    for (const uint point : text.toUcs4())
        points << char32_t(point);
    return points;
}

} // namespace

// Only the two names below are known, in any case; another name gives an empty table.
CharacterSubstitutes CharacterSubstitutes::defaultsFor(const QByteArray &codecName)
{
    CharacterSubstitutes defaults;
    // The substitute is a string because it may be longer than the character, as "(c)" is.
    // Direction depends on the codec: U+2014 becomes U+2015 here, while the table for CP1251 turns
    // U+2015 into U+2014.
    const struct {
        char32_t from;
        const char16_t *to;
    } shiftJis[] = {
        {0x2014, u"\u2015"}, // em dash: the game's dash, 81 5C
        {0x2013, u"\u2015"}, // en dash
        {0x00AB, u"\u201C"}, // « → “
        {0x00BB, u"\u201D"}, // » → ”
        {0x201E, u"\u201C"}, // „ → “
        {0x2039, u"\u2018"}, // ‹ → ‘
        {0x203A, u"\u2019"}, // › → ’
        {0x00A0, u" "},      // no-break space
        {0x00B7, u"\u30FB"}, // middle dot → katakana middle dot
        {0x2022, u"\u30FB"}, // bullet
        {0x2012, u"\u2010"}, // figure dash → hyphen
        {0x2011, u"\u2010"}, // no-break hyphen → hyphen
        {0x00A9, u"(c)"},    // copyright sign
        {0x2122, u"TM"},     // trade mark sign
    };
    const struct {
        char32_t from;
        const char16_t *to;
    } cp1251[] = {
        {0x2015, u"\u2014"}, // the Japanese dash → em dash
        {0x300C, u"\u00AB"}, // 「 → «
        {0x300D, u"\u00BB"}, // 」 → »
        {0x300E, u"\u201E"}, // 『 → „
        {0x300F, u"\u201C"}, // 』 → “
        {0x3002, u"."},      // 。
        {0x3001, u","},      // 、
        {0xFF01, u"!"},      // ！
        {0xFF1F, u"?"},      // ？
        {0x3000, u" "},      // ideographic space
        {0xFF5E, u"~"},      // fullwidth tilde
        {0x301C, u"~"},      // wave dash
    };
    if (codecName.compare("Shift-JIS", Qt::CaseInsensitive) == 0) {
        for (const auto &row : shiftJis)
            defaults.set(row.from, QString::fromUtf16(row.to));
    } else if (codecName.compare("CP1251", Qt::CaseInsensitive) == 0) {
        for (const auto &row : cp1251)
            defaults.set(row.from, QString::fromUtf16(row.to));
    }
    return defaults;
}

// Codecs are compared by MIB number, since one encoding can go by several names. A null codec, or
// one that is neither of the two, gives an empty table.
CharacterSubstitutes CharacterSubstitutes::defaultsFor(QTextCodec *codec)
{
    if (!codec)
        return CharacterSubstitutes();
    for (const QByteArray &name : {QByteArrayLiteral("Shift-JIS"), QByteArrayLiteral("CP1251")}) {
        QTextCodec *known = QTextCodec::codecForName(name);
        if (known && known->mibEnum() == codec->mibEnum())
            return defaultsFor(name);
    }
    return CharacterSubstitutes();
}

// A substitute goes in as it stands and is not looked up again, so entries never chain. Characters
// without an entry pass through, and the result may therefore still hold some that the codec
// lacks.
QString CharacterSubstitutes::apply(const QString &text, QTextCodec *codec, int *replaced) const
{
    int count = 0;
    const UnencodableCharacters lost = findUnencodableCharacters(codec, text);
    QString result;
    if (lost.isEmpty() || table.isEmpty()) {
        result = text;
    } else {
        result.reserve(text.size());
        for (int i = 0; i < text.size(); ++i) {
            char32_t point = text.at(i).unicode();
            int width = 1;
            // Both halves of a surrogate pair are taken together, as the table and the lost
            // characters are keyed by whole code points.
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                text.at(i + 1).isLowSurrogate()) {
                point = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                width = 2;
            }
            const auto found = table.constFind(point);
            if (found != table.constEnd() && lost.characters.contains(point)) {
                result += found.value();
                ++count;
            } else {
                result += text.mid(i, width);
            }
            // Together with the loop's own step this passes over the low surrogate of a pair.
            i += width - 1;
        }
    }
    if (replaced)
        *replaced = count;
    return result;
}

// A substitute of several characters is described by each of them, so "(c)" is given to
// describeCharacters as three.
QString CharacterSubstitutes::describe(char32_t character) const
{
    const QString from = describeCharacters({character});
    const auto found = table.constFind(character);
    if (found == table.constEnd())
        return from + QStringLiteral(": no substitute");
    return from + QStringLiteral(" → ") + describeCharacters(codePoints(found.value()));
}

QString CharacterSubstitutes::describeAll(const QVector<char32_t> &characters) const
{
    QStringList lines;
    for (const char32_t character : characters)
        lines << describe(character);
    return lines.join(QLatin1Char('\n'));
}

QByteArray writeSubstitutesCsv(const CharacterSubstitutes &substitutes)
{
    QByteArray out = "character,substitute\r\n";
    for (auto it = substitutes.entries().constBegin(); it != substitutes.entries().constEnd();
         ++it) {
        // Both cells go through appendCsvField, for a substitute can be the separator itself: the
        // CP1251 defaults turn U+3001 into a comma.
        appendCsvField(out, codePointText(it.key()));
        out += ',';
        appendCsvField(out, it.value());
        out += "\r\n";
    }
    return out;
}

// substitutes is assigned only after the last row has passed; an error leaves the caller's table
// untouched.
bool readSubstitutesCsv(const QByteArray &data, CharacterSubstitutes *substitutes, QString *error)
{
    QVector<QStringList> rows;
    QVector<int> lines;
    if (!readCsvRows(data, &rows, &lines, error))
        return false;
    // Only the first header cell is compared, without regard to case or blanks around it. value(0)
    // gives an empty string for a row without cells, which is refused here too.
    if (rows.isEmpty() || rows.first().value(0).trimmed().toLower() != QLatin1String("character")) {
        *error = QStringLiteral("line 1: the header row is not \"character,substitute\"");
        return false;
    }
    CharacterSubstitutes result;
    for (int r = 1; r < rows.size(); ++r) {
        // The cell is not trimmed, because a blank can be the character meant: the Shift-JIS
        // defaults list U+00A0, which trimming would remove.
        const QVector<char32_t> points = codePoints(rows[r].value(0));
        if (points.size() != 1) {
            *error = QStringLiteral("line %1: \"%2\" is not one character")
                         .arg(lines[r])
                         .arg(rows[r].value(0));
            return false;
        }
        // A row without a second cell passes an empty substitute.
        result.set(points.first(), rows[r].value(1));
    }
    *substitutes = result;
    return true;
}
