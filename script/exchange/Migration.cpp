/*
 * Carries translations from old records to new ones in passes that fill one row per new record.
 * Records are first paired by source text, and the longest run of pairs in rising old order is
 * kept while the other pairs count as moved. The kept pairs then bound gaps in which leftover
 * records are paired as edited ones, so the run must be known before the gaps. Whatever is still
 * unpaired becomes new or removed, and the counts are taken from the finished rows.
 */
#include "script/exchange/Migration.h"

#include "script/exchange/TranslationMatch.h"

#include <algorithm>
#include <vector>

namespace {

// Positions into pairs (ordered by new position) that form the longest run with growing old
// positions.
std::vector<bool> longestOrderedRun(const QVector<int> &oldPositions)
{
    const int n = int(oldPositions.size());
    // The values these indices point at rise from left to right, as the binary search below needs.
    // For {0, 2, 1, 3} the 1 replaces the 2 as the end of the runs of length two, and the final
    // run is 0, 1, 3; the 2 is left out and its record counts as moved.
    QVector<int> tailOfLength; // the index in oldPositions ending the best run of each length
    std::vector<int> previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        // Finds the first tail not below the value; an equal value replaces that tail instead of
        // extending it, so the run rises strictly.
        const auto at =
            std::lower_bound(tailOfLength.begin(), tailOfLength.end(), oldPositions[i],
                             [&](int index, int value) { return oldPositions[index] < value; });
        const int length = int(at - tailOfLength.begin());
        previous[size_t(i)] = length > 0 ? tailOfLength[length - 1] : -1;
        if (at == tailOfLength.end())
            tailOfLength << i;
        else
            *at = i;
    }
    std::vector<bool> inRun(size_t(n), false);
    // The tails alone need not form one run, so it is followed back from its last member through
    // previous. Empty input starts at -1 and marks nothing.
    for (int i = tailOfLength.isEmpty() ? -1 : tailOfLength.last(); i != -1;
         i = previous[size_t(i)])
        inRun[size_t(i)] = true;
    return inRun;
}

bool sameRecordEdited(const RecordRow &oldRecord, const RecordRow &newRecord)
{
    // A voice on either side decides alone, so a voiced record never pairs with a voiceless one.
    // The opcode counts when both lack a voice.
    if (!oldRecord.voice.isEmpty() || !newRecord.voice.isEmpty())
        return oldRecord.voice == newRecord.voice;
    return oldRecord.opcode == newRecord.opcode;
}

MigrationRow rowOf(MigrationRow::Status status, const RecordRow *oldRecord,
                   const RecordRow *newRecord)
{
    MigrationRow row;
    row.status = status;
    if (oldRecord) {
        row.oldIndex = oldRecord->index;
        row.oldSource = oldRecord->source;
        row.translation = oldRecord->translation;
    }
    if (newRecord) {
        row.newIndex = newRecord->index;
        row.newSource = newRecord->source;
    }
    return row;
}

} // namespace

MigrationResult migrateTranslations(const QVector<RecordRow> &oldRecords,
                                    const QVector<RecordRow> &newRecords)
{
    // Each old record becomes one entry at the same position, so the entry numbers in
    // matched.entryOf serve below as positions in oldRecords.
    QVector<TranslationEntry> entries;
    entries.reserve(oldRecords.size());
    for (int i = 0; i < oldRecords.size(); ++i) {
        TranslationEntry entry;
        entry.context = QString::number(oldRecords[i].index);
        entry.hasContext = true;
        entry.voice = oldRecords[i].voice;
        entry.source = oldRecords[i].source;
        entry.translation = oldRecords[i].translation;
        entry.line = i + 1;
        entries << entry;
    }
    const ImportResult matched = matchTranslations(newRecords, entries);

    // The matched pairs in new order, and which of them keep the old order.
    QVector<int> pairedNew, pairedOld;
    for (int n = 0; n < newRecords.size(); ++n) {
        if (matched.entryOf[n] != -1) {
            pairedNew << n;
            pairedOld << matched.entryOf[n];
        }
    }
    const std::vector<bool> kept = longestOrderedRun(pairedOld);

    MigrationResult result;
    result.texts = matched.texts;
    QVector<MigrationRow> rowOfNew(newRecords.size());
    QVector<bool> oldUsed(oldRecords.size(), false);
    for (int p = 0; p < pairedNew.size(); ++p) {
        const MigrationRow::Status status =
            kept[size_t(p)] ? MigrationRow::Kept : MigrationRow::Moved;
        rowOfNew[pairedNew[p]] =
            rowOf(status, &oldRecords[pairedOld[p]], &newRecords[pairedNew[p]]);
        oldUsed[pairedOld[p]] = true;
    }

    // The gaps between kept records: records left over on both sides there may be edited ones.
    QVector<int> keptNew{-1}, keptOld{-1};
    for (int p = 0; p < pairedNew.size(); ++p) {
        if (kept[size_t(p)]) {
            keptNew << pairedNew[p];
            keptOld << pairedOld[p];
        }
    }
    // The sizes here and the -1 at the start act as kept pairs beyond both ends, so records
    // outside the first and last kept pair lie in a gap too. With kept pairs (new 1, old 0) and
    // (new 3, old 2), new 2 is compared with old 1 alone.
    keptNew << newRecords.size();
    keptOld << oldRecords.size();
    for (int g = 0; g + 1 < keptNew.size(); ++g) {
        QVector<int> newLeft, oldLeft;
        for (int n = keptNew[g] + 1; n < keptNew[g + 1]; ++n) {
            if (matched.entryOf[n] == -1)
                newLeft << n;
        }
        for (int o = keptOld[g] + 1; o < keptOld[g + 1]; ++o) {
            if (!oldUsed[o])
                oldLeft << o;
        }
        // Old records passed over before a hit are not tried again for later new records of this
        // gap.
        int from = 0;
        for (const int n : qAsConst(newLeft)) {
            for (int k = from; k < oldLeft.size(); ++k) {
                const int o = oldLeft[k];
                if (oldUsed[o] || !sameRecordEdited(oldRecords[o], newRecords[n]))
                    continue;
                rowOfNew[n] = rowOf(MigrationRow::Changed, &oldRecords[o], &newRecords[n]);
                oldUsed[o] = true;
                from = k + 1; // edited records keep their order
                // An untranslated old record leaves the text that matchTranslations set for this
                // new record.
                if (!oldRecords[o].translation.isEmpty())
                    result.texts[n] = oldRecords[o].translation;
                break;
            }
        }
    }

    for (int n = 0; n < newRecords.size(); ++n) {
        MigrationRow &row = rowOfNew[n];
        // rowOf copies the record's own index, so -1 marks a row no earlier pass filled; this
        // relies on new records having real indices.
        if (row.newIndex == -1)
            row = rowOf(MigrationRow::New, nullptr, &newRecords[n]);
        result.rows << row;
    }
    for (int o = 0; o < oldRecords.size(); ++o) {
        if (!oldUsed[o])
            result.rows << rowOf(MigrationRow::Removed, &oldRecords[o], nullptr);
    }
    for (const MigrationRow &row : qAsConst(result.rows)) {
        switch (row.status) {
        case MigrationRow::Kept:
            ++result.kept;
            break;
        case MigrationRow::Moved:
            ++result.moved;
            break;
        case MigrationRow::New:
            ++result.added;
            break;
        case MigrationRow::Changed:
            ++result.changed;
            break;
        case MigrationRow::Removed:
            ++result.removed;
            break;
        }
    }
    return result;
}

QString migrationSummaryText(const MigrationResult &result)
{
    return QStringLiteral("kept %1, moved %2, new %3, changed %4, removed %5")
        .arg(result.kept)
        .arg(result.moved)
        .arg(result.added)
        .arg(result.changed)
        .arg(result.removed);
}

QString migrationStatusName(MigrationRow::Status status)
{
    switch (status) {
    case MigrationRow::Kept:
        return QStringLiteral("kept");
    case MigrationRow::Moved:
        return QStringLiteral("moved");
    case MigrationRow::New:
        return QStringLiteral("new");
    case MigrationRow::Changed:
        return QStringLiteral("changed");
    case MigrationRow::Removed:
        break;
    }
    return QStringLiteral("removed");
}
