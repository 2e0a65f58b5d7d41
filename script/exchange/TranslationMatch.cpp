/*
 * Decides which translation entry each script record takes and builds the imported texts from
 * that. Entries whose named index holds their source are placed first; the rest are aligned by
 * voice and source, then by source alone, and ties go to the nearest named index. The steps share
 * entryOf, which gives a record's entry, or -1 while the record is free, so their order decides
 * who gets a record. Three numberings meet here and must not be mixed: command indexes, positions
 * in records or entries, and positions in toPlace.
 */
#include "script/exchange/TranslationMatch.h"

#include "script/exchange/RecordAlignment.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <limits>

namespace {

// CRLF and CR as LF, the form every file reads the same way.
QString withLineFeeds(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // CRLF has to go first: the other way round, each CRLF would end up as two line feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The line break the source uses, for a translation to take; LF when it has none.
QString lineBreakOf(const QString &source)
{
    // The first CR decides for the whole text: "a\nb\r\nc" gives CRLF, although a bare LF comes
    // earlier.
    const int cr = source.indexOf(QLatin1Char('\r'));
    if (cr < 0)
        return QStringLiteral("\n");
    if (cr + 1 < source.size() && source.at(cr + 1) == QLatin1Char('\n'))
        return QStringLiteral("\r\n");
    return QStringLiteral("\r");
}

QString inLineBreaksOf(const QString &translation, const QString &source)
{
    const QString lineBreak = lineBreakOf(source);
    // Down to LF first, so that no CR is left to double: "a\r\nb" would otherwise become
    // "a\r\r\nb" for a CRLF source.
    QString text = withLineFeeds(translation);
    if (lineBreak != QLatin1String("\n"))
        text.replace(QLatin1Char('\n'), lineBreak);
    return text;
}

// The command index an entry names: its msgctxt or index cell, else its reference; -1: none.
int indexNamedBy(const TranslationEntry &entry, bool *named)
{
    // A context wins over the reference even when it is no number. "12" gives 12; "menu" gives -1
    // with named set, which lets report quote the context.
    if (entry.hasContext) {
        bool isNumber = false;
        const int index = entry.context.trimmed().toInt(&isNumber, 10);
        *named = true;
        return isNumber ? index : -1;
    }
    *named = entry.referenceIndex >= 0;
    return entry.referenceIndex;
}

// Keeps references to both vectors, so they have to outlive it. Counters and reports add up over a
// run, so each matching needs an object of its own.
class Matcher {
public:
    Matcher(const QVector<RecordRow> &records, const QVector<TranslationEntry> &entries)
        : records(records), entries(entries), entryOf(records.size(), -1)
    {
        recordAt.reserve(records.size());
        // If two records had the same index, the later one would replace the earlier here.
        for (int i = 0; i < records.size(); ++i)
            recordAt.insert(records[i].index, i);
    }

    ImportResult run()
    {
        // Entries at their own index first, so that a moved entry never takes their record.
        QVector<int> toPlace;
        for (int e = 0; e < entries.size(); ++e) {
            // False means that the entry is still to be placed; one left out as a repeat counts as
            // settled and does not come back in toPlace.
            if (!placeAtIndex(e))
                toPlace << e;
        }
        if (!toPlace.isEmpty())
            placeBySource(toPlace);
        return collect();
    }

private:
    // An entry that names a voice goes only to a record of that voice; one that names none (a
    // record without a voice, or a file without the column) to any.
    static bool voiceFits(const TranslationEntry &entry, const RecordRow &record)
    {
        return entry.voice.isEmpty() || entry.voice == record.voice;
    }

    // Settles an entry at the index it names, if voice and source agree there. Returns true also
    // for a repeat, so that it is not moved to some other record with the same source.
    bool placeAtIndex(int e)
    {
        const TranslationEntry &entry = entries[e];
        bool named = false;
        const int index = indexNamedBy(entry, &named);
        const auto found = recordAt.constFind(index);
        // The end test has to come first, since the other two read found.value().
        if (found == recordAt.constEnd() || !voiceFits(entry, records[found.value()]) ||
            withLineFeeds(records[found.value()].source) != withLineFeeds(entry.source))
            return false;
        // The first entry in file order keeps the record; the message gives that entry's line.
        if (entryOf[found.value()] != -1) {
            leaveOut(e, QStringLiteral("index %1 has an entry already (line %2), left out")
                            .arg(index)
                            .arg(entries[entryOf[found.value()]].line));
            return true;
        }
        entryOf[found.value()] = e;
        return true;
    }

    // The entries left, in file order, against the records left, in record order, aligned by
    // voice and source (RecordAlignment); then those that name no voice by source alone. A tie
    // there is broken by the index an entry names, where one record is nearest.
    void placeBySource(const QVector<int> &toPlace)
    {
        QHash<QString, int> keys, values;
        const auto idOf = [](QHash<QString, int> &ids, const QString &text) {
            // Gives equal texts equal numbers, counted from 0: the first text gets 0, the next new
            // one 1, a repeat its old number. The size is read before the insertion, so -1 is not
            // among the numbers.
            return ids.insert(text, ids.value(text, ids.size())).value();
        };
        const auto keyOf = [](const QString &voice, const QString &source) {
            // The zero character keeps voice "A" with source "BC" apart from voice "AB" with
            // source "C".
            return voice + QChar(0) + withLineFeeds(source);
        };
        QVector<int> entryKeys(toPlace.size()), entryValues(toPlace.size());
        QVector<int> recordKeys(records.size(), -1);
        for (int p = 0; p < toPlace.size(); ++p) {
            const TranslationEntry &entry = entries[toPlace[p]];
            entryKeys[p] = idOf(keys, keyOf(entry.voice, entry.source));
            // A fuzzy translation is not used in the texts, so it gets the number of an empty one.
            entryValues[p] = idOf(values, entry.fuzzy ? QString() : entry.translation);
        }
        for (int r = 0; r < records.size(); ++r) {
            // A record that has its entry already keeps -1, which equals no entry's key.
            if (entryOf[r] == -1)
                recordKeys[r] = idOf(keys, keyOf(records[r].voice, records[r].source));
        }
        // Entries are the old side and records the new one, so oldOfNew gives a position in
        // toPlace, which has to be looked up there to become a position in entries.
        const RecordAlignment::Result byVoice =
            RecordAlignment::align(entryKeys, recordKeys, entryValues);
        QVector<bool> placed(toPlace.size(), false), tied(toPlace.size(), false);
        QVector<bool> recordTied(records.size(), false);
        for (int r = 0; r < records.size(); ++r) {
            if (byVoice.oldOfNew[r] != -1) {
                entryOf[r] = toPlace[byVoice.oldOfNew[r]];
                placed[byVoice.oldOfNew[r]] = true;
            }
            recordTied[r] = !byVoice.tiedCandidates[r].isEmpty();
        }
        for (int p = 0; p < toPlace.size(); ++p)
            tied[p] = byVoice.oldTied[p];

        // Entries without a voice against the voiced records left.
        QVector<int> sourceKeys(toPlace.size(), -1);
        QVector<int> voicedKeys(records.size(), -1);
        bool anyWithoutVoice = false;
        for (int p = 0; p < toPlace.size(); ++p) {
            // Tied entries stay out of the second alignment, as do tied records below; they wait
            // for the choice by index.
            if (!placed[p] && !tied[p] && entries[toPlace[p]].voice.isEmpty()) {
                sourceKeys[p] = idOf(keys, keyOf(QString(), entries[toPlace[p]].source));
                anyWithoutVoice = true;
            }
        }
        if (anyWithoutVoice) {
            for (int r = 0; r < records.size(); ++r) {
                // Records without a voice are not offered again: an empty voice on both sides
                // already gave equal keys in the first alignment. Here the voice is dropped from
                // the record's key instead.
                if (entryOf[r] == -1 && !recordTied[r] && !records[r].voice.isEmpty())
                    voicedKeys[r] = idOf(keys, keyOf(QString(), records[r].source));
            }
            const RecordAlignment::Result bySource =
                RecordAlignment::align(sourceKeys, voicedKeys, entryValues);
            for (int r = 0; r < records.size(); ++r) {
                if (bySource.oldOfNew[r] != -1) {
                    entryOf[r] = toPlace[bySource.oldOfNew[r]];
                    placed[bySource.oldOfNew[r]] = true;
                }
                recordTied[r] = recordTied[r] || !bySource.tiedCandidates[r].isEmpty();
            }
            for (int p = 0; p < toPlace.size(); ++p)
                tied[p] = tied[p] || bySource.oldTied[p];
        }

        // Ties, nearest named index first; an entry with two records as near is left out.
        struct Choice {
            qint64 distance;
            int position; // in toPlace
            int record;
            bool alone; // no other free record is as near
        };
        std::vector<Choice> choices;
        for (int p = 0; p < toPlace.size(); ++p) {
            if (placed[p])
                continue;
            const TranslationEntry &entry = entries[toPlace[p]];
            bool named = false;
            const int index = indexNamedBy(entry, &named);
            // Only a tie is settled by distance, and only when the entry names an index to measure
            // from.
            if (!tied[p] || index < 0)
                continue;
            Choice best{std::numeric_limits<qint64>::max(), p, -1, false};
            for (const int r : recordsWithSource().value(withLineFeeds(entry.source))) {
                // The lookup is by source alone, so the voice has to be checked again here.
                if (entryOf[r] != -1 || !voiceFits(entry, records[r]))
                    continue;
                // Taken in 64 bits, so that the difference cannot overflow. For an entry naming
                // 10, free records at 8 and 13 give 2 and 3, and 8 is chosen; records at 8 and 12
                // both give 2, which clears alone, until a nearer one sets it again.
                const qint64 distance = std::llabs(qint64(records[r].index) - index);
                if (distance < best.distance)
                    best = {distance, p, r, true};
                else if (distance == best.distance)
                    best.alone = false;
            }
            if (best.record != -1 && best.alone)
                choices.push_back(best);
        }
        // Stable, so that of two entries equally far from a record the earlier one in toPlace
        // comes first.
        std::stable_sort(choices.begin(), choices.end(),
                         [](const Choice &a, const Choice &b) { return a.distance < b.distance; });
        // The choices were worked out before any was carried out, so two may want the same record.
        // The nearer entry gets it; the other is not sent on to its second nearest.
        for (const Choice &choice : choices) {
            if (entryOf[choice.record] != -1)
                continue;
            entryOf[choice.record] = toPlace[choice.position];
            placed[choice.position] = true;
        }

        // entryOf leads from record to entry; the reports need the way back.
        QVector<int> recordOfEntry(entries.size(), -1);
        for (int r = 0; r < records.size(); ++r) {
            if (entryOf[r] != -1)
                recordOfEntry[entryOf[r]] = r;
        }
        // Reporting waits until all placing is done, because report reads entryOf to tell which
        // records are still free.
        for (int p = 0; p < toPlace.size(); ++p)
            report(toPlace[p], placed[p] ? recordOfEntry[toPlace[p]] : -1, tied[p]);
    }

    // Records the outcome for one entry that was not at its own index: moved when record is a
    // position, left out with a reason when it is -1.
    void report(int e, int record, bool tie)
    {
        const TranslationEntry &entry = entries[e];
        bool named = false;
        const int index = indexNamedBy(entry, &named);
        // Context "12" reads as index 12, context "menu" as "menu" in quotes; an entry with
        // neither context nor reference has no name to show.
        const QString where = named && index >= 0 ? QStringLiteral("index %1").arg(index)
                              : named             ? QStringLiteral("\"%1\"").arg(entry.context)
                                                  : QStringLiteral("an entry without index");
        if (record != -1) {
            ++moved;
            reports << MatchReport{MatchReport::Moved, entry.line,
                                   QStringLiteral("line %1: %2 moved to index %3, which has its "
                                                  "source")
                                       .arg(entry.line)
                                       .arg(where)
                                       .arg(records[record].index)};
            return;
        }
        QVector<int> candidates;
        bool anyFits = false;
        for (const int r : recordsWithSource().value(withLineFeeds(entry.source))) {
            if (!voiceFits(entry, records[r]))
                continue;
            anyFits = true;
            if (entryOf[r] == -1)
                candidates << records[r].index;
        }
        QStringList free;
        for (const int index : qAsConst(candidates))
            free << QString::number(index);
        // Tested from the widest reason down: no record fits at all, then a tie with records still
        // free. A tie whose records have all gone to other entries gets the last text.
        const QString why =
            !anyFits ? (entry.voice.isEmpty()
                            ? QStringLiteral("its source matches no record of the script")
                            : QStringLiteral("its source matches no record with its voice %1")
                                  .arg(entry.voice))
            : tie && !free.isEmpty()
                ? QStringLiteral("records %1 match it equally well; not guessed")
                      .arg(free.join(QStringLiteral(", ")))
                : QStringLiteral("every record with its source has an entry already");
        leaveOut(e, QStringLiteral("%1: %2, left out").arg(where, why));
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
        for (int i = 0; i < records.size(); ++i) {
            const RecordRow &record = records[i];
            const TranslationEntry *entry = entryOf[i] == -1 ? nullptr : &entries[entryOf[i]];
            QString text = record.source;
            // Each record adds to exactly one of the three counters, so they sum to the number of
            // records. An entry both fuzzy and empty counts as fuzzy, and text stays the source in
            // all but the last case.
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
        // The reports were made pass by pass, repeats before moved entries; sorting puts them in
        // the order of the file.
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
            // Positions go in ascending, so report lists the free records in record order.
            for (int i = 0; i < records.size(); ++i)
                bySource[withLineFeeds(records[i].source)] << i;
            sourcesIndexed = true;
        }
        return bySource;
    }

    const QVector<RecordRow> &records;
    const QVector<TranslationEntry> &entries;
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
    // All five are ints, so a swapped pair in a call would still compile; the order is that of the
    // text.
    return QStringLiteral("translated %1, untranslated %2, fuzzy %3, moved %4, left out %5")
        .arg(translated)
        .arg(untranslated)
        .arg(fuzzy)
        .arg(moved)
        .arg(leftOut);
}
