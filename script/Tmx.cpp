/*
 * Converts between TMX data and a list of source and translation pairs. Reading first collects
 * each unit with all its languages, then picks one source and one target segment per unit, since a
 * unit may hold more than two languages. Writing checks all texts before it produces anything.
 * Both directions fill the caller's result on success alone and otherwise set the error, which
 * must not be null. The origin property and the time format are shared by the two, so what is
 * written can be read back.
 */
#include "script/Tmx.h"

#include "script/FileIO.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Marks the prop element that carries a pair's origin. With another value here, readTmx would skip
// the origins in files written before.
const QString OriginProperty = QStringLiteral("x-zelvar-origin");
// The quoted T and Z are plain letters to the date parser: the Z sets no time zone, so the code
// using this format has to see to UTC itself.
const QString TmxTime = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");

// Region and case do not count: "en-US" matches "EN_gb" through "en". Two empty codes match each
// other here.
bool sameLanguage(const QString &a, const QString &b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const auto primary = [](const QString &code) {
        return code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    };
    return primary(a).compare(primary(b), Qt::CaseInsensitive) == 0;
}

QString languageOf(const QXmlStreamAttributes &attributes)
{
    // TMX 1.4 uses xml:lang; files of version 1.1 and 1.2 say lang.
    const QString xmlLang =
        attributes
            .value(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"))
            .toString();
    if (!xmlLang.isEmpty())
        return xmlLang;
    // The comparison uses the local name, so a lang attribute under another prefix is accepted as
    // well.
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("lang"))
            return attribute.value().toString();
    }
    return QString();
}

// The text of a seg element, its inline codes left out; the reader stands on its start.
QString segmentText(QXmlStreamReader &xml)
{
    QString text;
    // The depth of the outermost inline code being left out, or 0 outside one; depth counts the
    // open elements with seg itself as 1. In "a<bpt>x<sub>y</sub></bpt>b", bpt sets skipDepth to
    // 2, the end of sub at depth 3 leaves it alone, and the end of bpt at depth 2 clears it, which
    // gives "ab". Elements not in the list, such as hi, keep their text.
    int skipDepth = 0;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const auto name = xml.name();
            if (skipDepth == 0 && (name == QLatin1String("bpt") || name == QLatin1String("ept") ||
                                   name == QLatin1String("it") || name == QLatin1String("ph") ||
                                   name == QLatin1String("ut")))
                skipDepth = depth;
        } else if (xml.isEndElement()) {
            // Compared before depth goes down, so that an element's end is seen at the same depth
            // as its start.
            if (skipDepth == depth)
                skipDepth = 0;
            --depth;
        } else if (xml.isCharacters() && skipDepth == 0) {
            text += xml.text();
        }
    }
    // The reader now stands on the end of seg, where the caller's loop can go on to the next
    // sibling. After an XML error this is the text so far; readTmx notices the error after its
    // main loop.
    return text;
}

QDateTime tmxTime(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, TmxTime);
    // Keeps the clock reading and declares it UTC: "20240131T120000Z" becomes noon UTC, not noon
    // local time. Text in another format gives an invalid time, which writeTmx leaves out.
    when.setTimeSpec(Qt::UTC);
    return when;
}

} // namespace

bool readTmx(const QByteArray &data, TmxDocument *document, QString *error,
             const QString &targetLanguage)
{
    QXmlStreamReader xml(data);
    TmxDocument result;
    result.sourceLanguage.clear();
    result.targetLanguage = targetLanguage;
    bool sawTmx = false;
    bool sawHeader = false;
    // Keeps all languages of a unit until the second pass chooses two of them.
    struct Unit {
        QVector<QPair<QString, QString>> segments; // language, text
        QString origin;
        QDateTime when;
    };
    QVector<Unit> units;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (!sawTmx) {
            if (name != QLatin1String("tmx")) {
                *error = QStringLiteral("line %1: this is not a TMX file (it begins with <%2>)")
                             .arg(xml.lineNumber())
                             .arg(name.toString());
                return false;
            }
            sawTmx = true;
        } else if (name == QLatin1String("header")) {
            sawHeader = true;
            result.sourceLanguage = xml.attributes().value(QStringLiteral("srclang")).toString();
        } else if (name == QLatin1String("tu")) {
            Unit unit;
            const QXmlStreamAttributes attributes = xml.attributes();
            // The last change counts; the creation date stands in where there is none.
            const QString changed = attributes.value(QStringLiteral("changedate")).toString();
            unit.when = tmxTime(changed.isEmpty()
                                    ? attributes.value(QStringLiteral("creationdate")).toString()
                                    : changed);
            // Each branch must read its child element to the end. Otherwise the next
            // readNextStartElement would step into that child, or take its end for the end of the
            // unit.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("tuv")) {
                    const QString language = languageOf(xml.attributes());
                    QString text;
                    bool hasSegment = false;
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("seg")) {
                            text = segmentText(xml);
                            hasSegment = true;
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                    // A tuv without a seg is dropped, while an empty seg stays as an empty text.
                    // Should a tuv hold several, the last one counts.
                    if (hasSegment)
                        unit.segments << qMakePair(language, text);
                } else if (xml.name() == QLatin1String("prop") &&
                           xml.attributes().value(QStringLiteral("type")) == OriginProperty) {
                    // A child element inside the prop raises a reader error, which makes the whole
                    // read fail.
                    unit.origin = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
            }
            // The same test that writeTmx applies, so that the pairs taken from here can be
            // written out again.
            for (const auto &segment : qAsConst(unit.segments)) {
                if (!xmlCanHold(segment.first) || !xmlCanHold(segment.second) ||
                    !xmlCanHold(unit.origin)) {
                    *error = QStringLiteral("line %1: the unit holds characters XML cannot carry "
                                            "(is the file's encoding what it declares?)")
                                 .arg(xml.lineNumber());
                    return false;
                }
            }
            units << unit;
        }
    }
    // The loop also ends at an XML error, so the units gathered by then may be incomplete and are
    // thrown away.
    if (xml.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    if (!sawTmx || !sawHeader) {
        *error = sawTmx ? QStringLiteral("the TMX file has no header")
                        : QStringLiteral("this is not a TMX file");
        return false;
    }
    // Copied because the loop below overwrites result.sourceLanguage with the code of each source
    // segment it picks. The document ends up with the spelling of the last such unit, for example
    // "en-US" where the header says "en".
    const QString headerSource = result.sourceLanguage;
    // Without a definite language in the header, the first segment of each unit is its source.
    const bool anySource = headerSource.isEmpty() || headerSource == QLatin1String("*all*");
    for (const Unit &unit : qAsConst(units)) {
        int source = -1;
        for (int i = 0; i < unit.segments.size() && source < 0; ++i) {
            if (anySource || sameLanguage(unit.segments[i].first, headerSource))
                source = i;
        }
        // translate-toolkit's po2tmx names "en" in the header whatever the segments say: a unit
        // without a segment in the header's language takes its first segment that is not in
        // the translation's language.
        for (int i = 0; i < unit.segments.size() && source < 0; ++i) {
            if (result.targetLanguage.isEmpty() ||
                !sameLanguage(unit.segments[i].first, result.targetLanguage))
                source = i;
        }
        if (source < 0)
            continue;
        result.sourceLanguage = unit.segments[source].first;
        int target = -1;
        // When no target language was asked for, the first unit with a second segment settles it:
        // after a pair en and ru, a later unit with en and de finds no target and is skipped.
        for (int i = 0; i < unit.segments.size() && target < 0; ++i) {
            if (i == source)
                continue;
            if (result.targetLanguage.isEmpty() ||
                sameLanguage(unit.segments[i].first, result.targetLanguage))
                target = i;
        }
        if (target < 0)
            continue;
        if (result.targetLanguage.isEmpty())
            result.targetLanguage = unit.segments[target].first;
        result.entries << MemoryEntry{unit.segments[source].second, unit.segments[target].second,
                                      unit.origin, unit.when};
    }
    *document = result;
    return true;
}

// True when the text fits the character rules of XML 1.0. Tab, line feed and carriage return pass,
// other controls below 0x20 do not, and surrogates must come in pairs: 0xD83D followed by 0xDE00
// passes, either one alone fails.
bool xmlCanHold(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half, which the next round would otherwise reject as unpaired.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

bool writeTmx(const TmxDocument &document, QByteArray *result, QString *error)
{
    if (!xmlCanHold(document.sourceLanguage) || !xmlCanHold(document.targetLanguage)) {
        *error = QStringLiteral("a language code holds characters XML cannot carry");
        return false;
    }
    // Runs over all pairs before the first byte is written. The number in the message counts from
    // 1.
    for (int i = 0; i < document.entries.size(); ++i) {
        const MemoryEntry &entry = document.entries.at(i);
        if (!xmlCanHold(entry.source) || !xmlCanHold(entry.translation) ||
            !xmlCanHold(entry.origin)) {
            *error = QStringLiteral("pair %1 holds characters XML cannot carry").arg(i + 1);
            return false;
        }
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("tmx"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.4"));
    // The attributes that follow still belong to the header; its tag is closed when the body
    // element starts.
    xml.writeEmptyElement(QStringLiteral("header"));
    xml.writeAttribute(QStringLiteral("creationtool"), QStringLiteral("zelvar-tool"));
    xml.writeAttribute(QStringLiteral("creationtoolversion"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("segtype"), QStringLiteral("block"));
    xml.writeAttribute(QStringLiteral("o-tmf"), QStringLiteral("zelvar-memory"));
    xml.writeAttribute(QStringLiteral("adminlang"), QStringLiteral("en"));
    xml.writeAttribute(QStringLiteral("srclang"), document.sourceLanguage);
    xml.writeAttribute(QStringLiteral("datatype"), QStringLiteral("plaintext"));
    xml.writeStartElement(QStringLiteral("body"));
    for (const MemoryEntry &entry : document.entries) {
        xml.writeStartElement(QStringLiteral("tu"));
        // Converted to UTC first because the format appends its Z whatever zone the time is in.
        if (entry.when.isValid())
            xml.writeAttribute(QStringLiteral("changedate"), entry.when.toUTC().toString(TmxTime));
        if (!entry.origin.isEmpty()) {
            xml.writeStartElement(QStringLiteral("prop"));
            xml.writeAttribute(QStringLiteral("type"), OriginProperty);
            xml.writeCharacters(entry.origin);
            xml.writeEndElement();
        }
        // The source goes first: readTmx takes the first segment that matches the header's
        // language, which decides the roles when both codes share a primary tag, such as "en-US"
        // and "en-GB".
        const QPair<QString, QString> sides[] = {{document.sourceLanguage, entry.source},
                                                 {document.targetLanguage, entry.translation}};
        for (const auto &side : sides) {
            xml.writeStartElement(QStringLiteral("tuv"));
            xml.writeAttribute(QStringLiteral("xml:lang"), side.first);
            xml.writeStartElement(QStringLiteral("seg"));
            // A reader turns a carriage return written as it is into a line feed; written as a
            // character reference it stays what it is.
            const QStringList pieces = side.second.split(QLatin1Char('\r'));
            // "a\r\nb" splits into "a" and "\nb", with one reference written between them. Empty
            // pieces, as around a leading or trailing carriage return, need no text of their own.
            for (int i = 0; i < pieces.size(); ++i) {
                if (i > 0)
                    xml.writeEntityReference(QStringLiteral("#13"));
                if (!pieces[i].isEmpty())
                    xml.writeCharacters(pieces[i]);
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Closes body, then tmx.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    *result = out;
    return true;
}

// Reads a file through readTmx and puts its path in front of the error from either step. The
// document is left as it was when one of them fails.
bool loadTmxFile(const QString &path, TmxDocument *document, QString *error,
                 const QString &targetLanguage)
{
    QByteArray data;
    QString reason;
    QString readError;
    if (!readWholeFile(path, &data, &readError, &reason)) {
        *error = shownPath(path) + QStringLiteral(": ") + readError +
                 (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
        return false;
    }
    if (!readTmx(data, document, &readError, targetLanguage)) {
        *error = shownPath(path) + QStringLiteral(": ") + readError;
        return false;
    }
    // Pairs that name no origin take the path of the file they came from. If such a document is
    // written out later, the path goes into the origin property and then counts as the pair's own
    // origin on the next load.
    for (MemoryEntry &entry : document->entries) {
        if (entry.origin.isEmpty())
            entry.origin = path;
    }
    return true;
}
