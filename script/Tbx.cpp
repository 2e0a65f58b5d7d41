/*
 * Reads a termbase in two stages. One pass over the XML gathers the entries with their terms by
 * language and their notes; then one source language is settled for the whole file, and each
 * entry's source terms are paired with its target terms. The new terms go into a copy of the
 * glossary that replaces the caller's at the very end, so an early return changes nothing.
 */
#include "script/Tbx.h"

#include "script/Glossary.h"

#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>

namespace {

// An empty code matches nothing, not even another empty one, so an unset wanted language cannot
// pick a section that names no language.
bool sameLanguage(const QString &a, const QString &b)
{
    const auto primary = [](const QString &code) {
        return code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    };
    return !a.isEmpty() && !b.isEmpty() && primary(a).compare(primary(b), Qt::CaseInsensitive) == 0;
}

QString languageOf(const QXmlStreamAttributes &attributes)
{
    const QString xmlLang =
        attributes
            .value(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"))
            .toString();
    if (!xmlLang.isEmpty())
        return xmlLang;
    // Some tools write lang without its namespace.
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("lang"))
            return attribute.value().toString();
    }
    return QString();
}

struct LanguageTerms {
    QString language;
    QStringList terms;
};

struct Entry {
    QVector<LanguageTerms> languages;
    QStringList notes;
};

bool isEntry(const QString &name)
{
    return name == QLatin1String("termEntry") || name == QLatin1String("conceptEntry");
}

bool isLanguage(const QString &name)
{
    return name == QLatin1String("langSet") || name == QLatin1String("langSec");
}

bool isNote(const QString &name)
{
    return name == QLatin1String("note") || name == QLatin1String("descrip");
}

} // namespace

bool readGlossaryTbx(const QByteArray &data, Glossary *glossary, QString *error,
                     const QString &sourceLanguage, const QString &targetLanguage, int *added)
{
    if (added)
        *added = 0;
    QXmlStreamReader xml(data);
    QString fileLanguage;
    bool rootSeen = false;
    QVector<Entry> entries;
    // Both pointers lead into vectors that may move their elements when they grow, so each append
    // below is followed at once by pointing to the new last element. Null means the reader is
    // outside an entry or a language section, and terms or notes met there are ignored.
    Entry *entry = nullptr;
    LanguageTerms *language = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && isEntry(xml.name().toString()))
                entry = nullptr;
            if (xml.isEndElement() && isLanguage(xml.name().toString()))
                language = nullptr;
            continue;
        }
        const QString name = xml.name().toString();
        if (!rootSeen) {
            rootSeen = true;
            if (name != QLatin1String("martif") && name != QLatin1String("tbx")) {
                *error = QStringLiteral("line %1: this is not a TBX termbase (its root is <%2>, "
                                        "not <martif> or <tbx>).")
                             .arg(xml.lineNumber())
                             .arg(name);
                return false;
            }
            fileLanguage = languageOf(xml.attributes());
        } else if (isEntry(name)) {
            entries.append(Entry());
            entry = &entries.last();
            language = nullptr;
        } else if (entry && isLanguage(name)) {
            entry->languages.append({languageOf(xml.attributes()), QStringList()});
            language = &entry->languages.last();
        } else if (entry && language && name == QLatin1String("term")) {
            // Reads on to the closing tag, so markup inside the term adds its text and does not
            // come up as elements of its own in this loop.
            const QString term =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!term.isEmpty() && !language->terms.contains(term))
                language->terms << term;
        } else if (entry && isNote(name)) {
            // Notes inside a language section land here too and count for the whole entry.
            const QString note =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!note.isEmpty())
                entry->notes << note;
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    if (!rootSeen) {
        *error = QStringLiteral("line 1: the file holds no XML element.");
        return false;
    }
    // The source: the wanted language where the file has it.
    QString source;
    // One section in the wanted language anywhere decides for the whole file; entries that lack
    // that language then give no terms.
    for (const Entry &each : qAsConst(entries)) {
        for (const LanguageTerms &terms : each.languages) {
            if (sameLanguage(terms.language, sourceLanguage))
                source = sourceLanguage;
        }
    }
    if (source.isEmpty())
        source = fileLanguage;
    if (source.isEmpty() && !entries.isEmpty() && !entries.first().languages.isEmpty())
        source = entries.first().languages.first().language;
    Glossary read = *glossary;
    int count = 0;
    for (const Entry &each : qAsConst(entries)) {
        QStringList sources, targets;
        for (const LanguageTerms &terms : each.languages) {
            if (sameLanguage(terms.language, source)) {
                // With source "ja", no wanted target and sections ja, ru, en, the ru terms become
                // the targets and en is passed over because targets is no longer empty. Were ru
                // without terms, en would be taken.
                sources << terms.terms;
            } else if (targetLanguage.isEmpty() ? targets.isEmpty()
                                                : sameLanguage(terms.language, targetLanguage)) {
                targets << terms.terms;
            }
        }
        for (const QString &term : qAsConst(sources)) {
            // Each synonym among the sources gets the same joined targets and notes. A negative
            // result from addTerm is not counted.
            if (read.addTerm({term, targets.join(QLatin1Char('|')),
                              each.notes.join(QStringLiteral("; "))}) >= 0)
                ++count;
        }
    }
    *glossary = read;
    if (added)
        *added = count;
    return true;
}
