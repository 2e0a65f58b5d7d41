/*
 * Keeps glossary terms in a list and finds them in text through two hash tables derived from it,
 * one keyed by the whole term and one by its first character. A term's number is its place in the
 * list, so the tables must be rebuilt whenever places shift. The functions below the class carry
 * the list to and from CSV, test a translation against a term's accepted forms, and collect
 * speaker names from a script model in the form seedNames takes.
 */
#include "script/Glossary.h"

#include "script/DatObject.h"
#include "script/RecordSpeakers.h"
#include "script/SpeakerNameTable.h"
#include "script/exchange/CsvFormat.h"

#include <QSet>

#include <algorithm>

int Glossary::indexOf(const QString &term) const
{
    return byTerm.value(term, -1);
}

int Glossary::addTerm(const GlossaryTerm &term)
{
    if (term.term.isEmpty())
        return -1;
    const int existing = indexOf(term.term);
    if (existing >= 0) {
        // The text, and so both table keys, stays the same here, so no rebuild is needed.
        list[existing] = term;
        return existing;
    }
    list << term;
    index();
    return list.size() - 1;
}

void Glossary::removeTerm(int number)
{
    if (number < 0 || number >= list.size())
        return;
    list.removeAt(number);
    // Terms behind the removed one move down by one, so numbers held from before, such as those in
    // a TermHit, no longer fit.
    index();
}

void Glossary::setTerms(const QVector<GlossaryTerm> &terms)
{
    list.clear();
    QHash<QString, int> placed;
    for (const GlossaryTerm &term : terms) {
        if (term.term.isEmpty())
            continue;
        const auto same = placed.constFind(term.term);
        if (same != placed.constEnd()) {
            // A repeated term takes the later entry's content but keeps the earlier place: A, B, A
            // gives A (second entry), B.
            list[same.value()] = term;
        } else {
            placed.insert(term.term, list.size());
            list << term;
        }
    }
    index();
}

// Needs every term in the list to be non-empty, since it reads the first character; each method
// that adds terms filters out empty ones.
void Glossary::index()
{
    byTerm.clear();
    byFirstCharacter.clear();
    for (int i = 0; i < list.size(); ++i) {
        byTerm.insert(list[i].term, i);
        byFirstCharacter[list[i].term.at(0)] << i;
    }
    // Longest first lets find stop at its first match.
    for (QVector<int> &numbers : byFirstCharacter) {
        std::stable_sort(numbers.begin(), numbers.end(), [this](int a, int b) {
            return list[a].term.size() > list[b].term.size();
        });
    }
}

QVector<TermHit> Glossary::find(const QString &text) const
{
    QVector<TermHit> hits;
    if (list.isEmpty())
        return hits;
    const QStringView view(text);
    for (int i = 0; i < text.size();) {
        const auto candidates = byFirstCharacter.constFind(text.at(i));
        int matched = 0;
        if (candidates != byFirstCharacter.constEnd()) {
            for (const int number : candidates.value()) {
                const QString &term = list[number].term;
                // The comparison is case-sensitive, unlike the one in translationHoldsTerm.
                if (view.mid(i).startsWith(term)) {
                    hits << TermHit{number, i, int(term.size())};
                    matched = int(term.size());
                    break;
                }
            }
        }
        // Stepping over the whole match prevents overlaps. With the terms AB and ABC, the text
        // ABCAB gives ABC at 0, then AB at 3.
        i += matched > 0 ? matched : 1;
    }
    return hits;
}

int Glossary::seedNames(const QStringList &names)
{
    int added = 0;
    for (const QString &name : names) {
        if (name.isEmpty() || indexOf(name) >= 0)
            continue;
        list << GlossaryTerm{name, QString(), QStringLiteral("name plate")};
        // Entered at once so that indexOf catches a name repeated within this same call; the
        // first-character table waits for the rebuild at the end.
        byTerm.insert(name, list.size() - 1);
        ++added;
    }
    if (added)
        index();
    return added;
}

QStringList termForms(const GlossaryTerm &term)
{
    QStringList forms;
    for (const QString &form : term.translation.split(QLatin1Char('|'))) {
        const QString trimmed = form.trimmed();
        // Blank parts are dropped: "a| |b" gives a and b. An empty form would be contained in any
        // translation.
        if (!trimmed.isEmpty())
            forms << trimmed;
    }
    return forms;
}

bool translationHoldsTerm(const QString &translation, const GlossaryTerm &term)
{
    const QStringList forms = termForms(term);
    if (forms.isEmpty())
        return true;
    return std::any_of(forms.cbegin(), forms.cend(), [&](const QString &form) {
        // A plain substring test, so a form also counts inside a longer word.
        return translation.contains(form, Qt::CaseInsensitive);
    });
}

QByteArray writeGlossaryCsv(const Glossary &glossary)
{
    QByteArray out = "term,translation,note\r\n";
    for (const GlossaryTerm &term : glossary.terms()) {
        appendCsvField(out, term.term);
        out += ',';
        appendCsvField(out, term.translation);
        out += ',';
        appendCsvField(out, term.note);
        out += "\r\n";
    }
    return out;
}

// The glossary is replaced only after the whole file has been read, so a failure leaves it as it
// was. The error pointer must not be null.
bool readGlossaryCsv(const QByteArray &data, Glossary *glossary, QString *error)
{
    QVector<QStringList> rows;
    QVector<int> lines;
    if (!readCsvRows(data, &rows, &lines, error))
        return false;
    if (rows.isEmpty()) {
        *error = QStringLiteral("the file has no header row");
        return false;
    }
    int termColumn = -1, translationColumn = -1, noteColumn = -1;
    const QStringList &header = rows.first();
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header[i].trimmed().toLower();
        if (name == QLatin1String("term") && termColumn < 0)
            termColumn = i;
        else if (name == QLatin1String("translation") && translationColumn < 0)
            translationColumn = i;
        else if (name == QLatin1String("note") && noteColumn < 0)
            noteColumn = i;
    }
    if (termColumn < 0) {
        *error =
            QStringLiteral("line %1: the header row has no \"term\" column").arg(lines.first());
        return false;
    }
    QVector<GlossaryTerm> terms;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        const auto field = [&row](int column) {
            // An absent column (-1) or a row shorter than the header gives an empty field.
            return column >= 0 && column < row.size() ? row[column] : QString();
        };
        GlossaryTerm term{field(termColumn), field(translationColumn), field(noteColumn)};
        if (!term.term.isEmpty())
            terms << term;
    }
    glossary->setTerms(terms);
    return true;
}

QStringList speakerNames(const DatObject &datObject)
{
    QStringList names;
    QSet<int> seen;
    for (const RecordSpeaker &record : recordSpeakers(datObject)) {
        if (record.speaker < 0 || seen.contains(record.speaker))
            continue;
        seen.insert(record.speaker);
        const QString name = speakerName(record.speaker);
        // Different speaker numbers can share a name, so the names are checked as well as the
        // numbers.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}
