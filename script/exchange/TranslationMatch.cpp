/*
 * Gives each record at most one entry in two passes, then builds the text of every record from the
 * result. The first pass takes entries whose index leads to a record with their source; the second
 * looks for a free record by source, voice and distance. Both passes share entryOf, where a filled
 * place is never given away again. Reports and counts pile up in the Matcher as entries are
 * decided, so one Matcher serves one run.
 */
#include "script/exchange/TranslationMatch.h"

#include <QHash>

#include <algorithm>

#include <cstdlib>
#include <limits>

namespace {

// CRLF and CR as LF, the form every file reads the same way.
QString withLineFeeds(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // CRLF has to go first: replacing single CRs before it would turn one CRLF into two line
    // feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The line break the source uses, for a translation to take; LF when it has none.
QString lineBreakOf(const QString &source)
{
    // The first CR alone decides, even after an earlier LF: "a\nb\r\nc" counts as CRLF, and
    // "a\rb\r\nc" as CR.
    const int cr = source.indexOf(QLatin1Char('\r'));
    if (cr < 0)
        return QStringLiteral("\n");
    if (cr + 1 < source.size() && source.at(cr + 1) == QLatin1Char('\n'))
        return QStringLiteral("\r\n");
    return QStringLiteral("\r");
}

// Goes through LF so that a translation with mixed line ends comes out even. For a CRLF source,
// "a\r\nb\nc" first becomes "a\nb\nc" and then "a\r\nb\r\nc"; without the first step the CRLF
// would grow to "\r\r\n".
QString inLineBreaksOf(const QString &translation, const QString &source)
{
    const QString lineBreak = lineBreakOf(source);
    QString text = withLineFeeds(translation);
    if (lineBreak != QLatin1String("\n"))
        text.replace(QLatin1Char('\n'), lineBreak);
    return text;
}

// The command index an entry names: its msgctxt or index cell, else its reference; -1: none.
int indexNamedBy(const TranslationEntry &entry, bool *named)
{
    // A context hides the reference even when it is no number: the entry then counts as named but
    // gets -1, and the report quotes its context.
    if (entry.hasContext) {
        bool isNumber = false;
        const int index = entry.context.trimmed().toInt(&isNumber, 10);
        *named = true;
        return isNumber ? index : -1;
    }
    *named = entry.referenceIndex >= 0;
    return entry.referenceIndex;
}

class Matcher {
public:
    Matcher(const QVector<RecordRow> &records, const QVector<TranslationEntry> &entries)
        : records(records), entries(entries), entryOf(records.size(), -1)
    {
        recordAt.reserve(records.size());
        // insert replaces an equal key, so of two records with the same index the later one is
        // found by index, and the earlier one only by its source.
        for (int i = 0; i < records.size(); ++i)
            recordAt.insert(records[i].index, i);
    }

    ImportResult run()
    {
        // Entries at their own index first, so that a moved entry never takes their record.
        QVector<int> toPlace;
        for (int e = 0; e < entries.size(); ++e) {
            if (!placeAtIndex(e))
                toPlace << e;
        }
        for (const int e : qAsConst(toPlace))
            placeBySource(e);
        return collect();
    }

private:
    // True means the entry is settled, either placed or left out as a repeat; false sends it on to
    // placeBySource. An index whose record has another source is not trusted and gives false.
    bool placeAtIndex(int e)
    {
        const TranslationEntry &entry = entries[e];
        bool named = false;
        const int index = indexNamedBy(entry, &named);
        const auto found = recordAt.constFind(index);
        if (found == recordAt.constEnd() ||
            withLineFeeds(records[found.value()].source) != withLineFeeds(entry.source))
            return false;
        // The first entry in the list keeps the record. A repeat is not offered to other records
        // with the same source, since it would fill one that its own entry may still need.
        if (entryOf[found.value()] != -1) {
            leaveOut(e, QStringLiteral("index %1 has an entry already (line %2), left out")
                            .arg(index)
                            .arg(entries[entryOf[found.value()]].line));
            return true;
        }
        entryOf[found.value()] = e;
        return true;
    }

    void placeBySource(int e)
    {
        const TranslationEntry &entry = entries[e];
        bool named = false;
        const int index = indexNamedBy(entry, &named);
        // An unknown source gives an empty list, so best stays -1 below. The positions come in
        // record order, which settles ties.
        const QVector<int> candidates = recordsWithSource().value(withLineFeeds(entry.source));
        int best = -1;
        bool bestSameVoice = false;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const int r : candidates) {
            if (entryOf[r] != -1)
                continue;
            // An empty voice is no match, not even with a record that has none either.
            const bool sameVoice = !entry.voice.isEmpty() && records[r].voice == entry.voice;
            // Subtracting in 64 bits keeps two far-apart int indexes from overflowing. Without a
            // usable index every distance is 0, and the first free record of the best voice rank
            // wins.
            const qint64 distance = index >= 0 ? std::llabs(qint64(records[r].index) - index) : 0;
            // Voice outranks distance: for index 10, a free record at 7 with the entry's voice
            // beats one at 11 with another voice, though 3 is farther than 1. At equal rank and
            // distance the earlier record stays, because the comparison is strict.
            if (best == -1 || (sameVoice && !bestSameVoice) ||
                (sameVoice == bestSameVoice && distance < bestDistance)) {
                best = r;
                bestSameVoice = sameVoice;
                bestDistance = distance;
            }
        }
        const QString where = named && index >= 0 ? QStringLiteral("index %1").arg(index)
                              : named             ? QStringLiteral("\"%1\"").arg(entry.context)
                                                  : QStringLiteral("an entry without index");
        // An empty candidate list means that the source is nowhere in the script; a filled one
        // means that other entries took all its records.
        if (best == -1) {
            leaveOut(e, candidates.isEmpty()
                            ? QStringLiteral("%1: its source matches no record of the script, "
                                             "left out")
                                  .arg(where)
                            : QStringLiteral("%1: every record with its source has an entry "
                                             "already, left out")
                                  .arg(where));
            return;
        }
        entryOf[best] = e;
        // Also counts an entry that named no index at all and was placed by its source.
        ++moved;
        reports << MatchReport{MatchReport::Moved, entry.line,
                               QStringLiteral("line %1: %2 moved to index %3, which has its "
                                              "source")
                                   .arg(entry.line)
                                   .arg(where)
                                   .arg(records[best].index)};
    }

    void leaveOut(int e, const QString &why)
    {
        ++leftOut;
        reports << MatchReport{MatchReport::LeftOut, entries[e].line,
                               QStringLiteral("line %1: %2").arg(entries[e].line).arg(why)};
    }

    ImportResult collect()
    {
        ImportResult result;
        result.entryOf = entryOf;
        result.moved = moved;
        result.leftOut = leftOut;
        result.texts.reserve(records.size());
        // Each record adds one text and raises exactly one of the three counters, so together they
        // give the number of records.
        for (int i = 0; i < records.size(); ++i) {
            const RecordRow &record = records[i];
            const TranslationEntry *entry = entryOf[i] == -1 ? nullptr : &entries[entryOf[i]];
            QString text = record.source;
            // The order matters for a fuzzy entry with an empty translation: it passes this test
            // and counts as fuzzy. Past this branch, entry is not null.
            if (!entry || (!entry->fuzzy && entry->translation.isEmpty())) {
                ++result.untranslated;
            } else if (entry->fuzzy) {
                ++result.fuzzy;
            } else {
                text = inLineBreaksOf(entry->translation, record.source);
                ++result.translated;
            }
            result.texts << text;
        }
        // The second pass reports after the first, so the list is not in file order yet. A stable
        // sort keeps reports of the same line in the order they were made.
        std::stable_sort(
            reports.begin(), reports.end(),
            [](const MatchReport &a, const MatchReport &b) { return a.line < b.line; });
        result.reports = reports;
        return result;
    }

    // Source with LF -> positions in records; made for the first entry that is not at its own
    // index, since most files have none.
    const QHash<QString, QVector<int>> &recordsWithSource()
    {
        if (!sourcesIndexed) {
            for (int i = 0; i < records.size(); ++i)
                bySource[withLineFeeds(records[i].source)] << i;
            sourcesIndexed = true;
        }
        return bySource;
    }

    // References to the caller's vectors, which must outlive the Matcher and keep their order,
    // since entryOf, recordAt and bySource hold positions in them.
    const QVector<RecordRow> &records;
    const QVector<TranslationEntry> &entries;
    // Per record, the position of its entry; -1 means that the record is still free.
    QVector<int> entryOf;
    QHash<int, int> recordAt; // command index -> position in records
    QHash<QString, QVector<int>> bySource;
    bool sourcesIndexed = false;
    QVector<MatchReport> reports;
    int moved = 0;
    int leftOut = 0;
};

} // namespace

ImportResult matchTranslations(const QVector<RecordRow> &records,
                               const QVector<TranslationEntry> &entries)
{
    return Matcher(records, entries).run();
}

QString importSummaryText(int translated, int untranslated, int fuzzy, int moved, int leftOut)
{
    // Each arg fills the lowest placeholder left, so the calls must follow the order of the
    // numbers in the text.
    return QStringLiteral("translated %1, untranslated %2, fuzzy %3, moved %4, left out %5")
        .arg(translated)
        .arg(untranslated)
        .arg(fuzzy)
        .arg(moved)
        .arg(leftOut);
}
