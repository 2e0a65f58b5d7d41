/*
 * Carries translations from an old record list to a new one by pairing records in stages. Each
 * record is reduced to an integer key, RecordAlignment pairs equal keys, and voiced records still
 * unpaired are then matched by voice alone. The pairs live in two arrays that mirror each other,
 * oldOfNew and newOfOld, with -1 for no partner. Both must be updated together: the first decides
 * a new record's text and status, the second which old records are listed as removed.
 */
#include "script/exchange/Migration.h"

#include "script/exchange/RecordAlignment.h"

#include <QHash>

namespace {

// The ids of texts, equal texts one id.
class TextIds {
public:
    // Ids count up from 0 in order of first appearance: "a", "b", "a" give 0, 1, 0.
    int idOf(const QString &text)
    {
        const auto found = ids.constFind(text);
        if (found != ids.constEnd())
            return found.value();
        const int id = ids.size();
        ids.insert(text, id);
        return id;
    }

private:
    QHash<QString, int> ids;
};

// What two records share when one is the other in a new version: the voice file, else the kind
// of record, and the source (line ends compared as LF).
QString keyOf(const RecordRow &record)
{
    QString source = record.source;
    if (source.contains(QLatin1Char('\r'))) {
        // CRLF goes first: replacing single CRs before it would turn "\r\n" into "\n\n", and the
        // text would no longer match its LF form.
        source.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        source.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // The opcode counts only without a voice, and then only as title or not, so unvoiced 0x03 and
    // 0x69 records with one source share a key.
    const QChar kind = !record.voice.isEmpty() ? QLatin1Char('v')
                       : record.opcode == 0x75 ? QLatin1Char('t')
                                               : QLatin1Char('d');
    // The null character ends the voice, so voice "a" with source "bc" and voice "ab" with source
    // "c" get different keys.
    return kind + record.voice + QChar(0) + source;
}

MigrationRow rowOf(MigrationRow::Status status, const RecordRow *oldRecord,
                   const RecordRow *newRecord)
{
    MigrationRow row;
    row.status = status;
    // A null side leaves its index at -1 and its source empty. The translation comes from the old
    // record alone, so a row without one has none.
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
    const int oldCount = oldRecords.size(), newCount = newRecords.size();
    // One table numbers the keys of both versions, so equal ids mean equal keys across them;
    // translations are numbered apart.
    TextIds keys, values;
    QVector<int> oldKeys(oldCount), newKeys(newCount), oldValues(oldCount);
    for (int o = 0; o < oldCount; ++o) {
        oldKeys[o] = keys.idOf(keyOf(oldRecords[o]));
        oldValues[o] = values.idOf(oldRecords[o].translation);
    }
    for (int n = 0; n < newCount; ++n)
        newKeys[n] = keys.idOf(keyOf(newRecords[n]));
    RecordAlignment::Result aligned = RecordAlignment::align(oldKeys, newKeys, oldValues);
    QVector<int> &oldOfNew = aligned.oldOfNew;
    QVector<bool> changed(newCount, false);

    // The same voice, another source: the voice's only record left over on each side.
    QHash<QString, QVector<int>> oldLeftByVoice, newLeftByVoice;
    for (int o = 0; o < oldCount; ++o) {
        // Old records in a tie stay out, as do tied new ones below: pairing them by voice would be
        // the guess a tie avoids.
        if (aligned.newOfOld[o] == -1 && !aligned.oldTied[o] && !oldRecords[o].voice.isEmpty())
            oldLeftByVoice[oldRecords[o].voice] << o;
    }
    for (int n = 0; n < newCount; ++n) {
        if (oldOfNew[n] == -1 && aligned.tiedCandidates[n].isEmpty() &&
            !newRecords[n].voice.isEmpty())
            newLeftByVoice[newRecords[n].voice] << n;
    }
    for (auto it = newLeftByVoice.cbegin(); it != newLeftByVoice.cend(); ++it) {
        const QVector<int> olds = oldLeftByVoice.value(it.key());
        if (olds.isEmpty())
            continue;
        // Both arrays are set, or the old record would also be listed as removed.
        if (olds.size() == 1 && it.value().size() == 1) {
            oldOfNew[it.value().first()] = olds.first();
            aligned.newOfOld[olds.first()] = it.value().first();
            changed[it.value().first()] = true;
            continue;
        }
        // With two old records and one new, or one old and two new, no pair is certain. Each new
        // record lists all the old ones, which stay unpaired and end as removed.
        for (const int n : it.value())
            aligned.tiedCandidates[n] = olds;
    }

    // The pairs of the same source in new order, and which of them keep the old order.
    QVector<int> pairedNew, pairedOld;
    for (int n = 0; n < newCount; ++n) {
        // Changed pairs have their status already and must not influence which of the others count
        // as moved.
        if (oldOfNew[n] != -1 && !changed[n]) {
            pairedNew << n;
            pairedOld << oldOfNew[n];
        }
    }
    // Old positions 0, 2, 3, 1 give the run 0, 2, 3: those pairs are kept, and the one at 1 is
    // moved.
    const std::vector<bool> inOrder = RecordAlignment::longestOrderedRun(pairedOld);
    QVector<MigrationRow::Status> statusOfNew(newCount, MigrationRow::New);
    for (int p = 0; p < pairedNew.size(); ++p)
        statusOfNew[pairedNew[p]] = inOrder[size_t(p)] ? MigrationRow::Kept : MigrationRow::Moved;

    MigrationResult result;
    result.texts.reserve(newCount);
    result.rows.reserve(newCount + oldCount);
    for (int n = 0; n < newCount; ++n) {
        const int o = oldOfNew[n];
        const MigrationRow::Status status = changed[n] ? MigrationRow::Changed : statusOfNew[n];
        MigrationRow row = rowOf(status, o == -1 ? nullptr : &oldRecords[o], &newRecords[n]);
        if (o == -1) {
            // Candidates are positions in oldRecords, but the row reports command indices.
            for (const int candidate : qAsConst(aligned.tiedCandidates[n]))
                row.tiedWith << oldRecords[candidate].index;
        }
        // A pair whose old record had no translation takes the new source, just as an unpaired
        // record does, so texts stays parallel to newRecords.
        result.texts << (o != -1 && !oldRecords[o].translation.isEmpty() ? oldRecords[o].translation
                                                                         : newRecords[n].source);
        result.rows << row;
    }
    for (int o = 0; o < oldCount; ++o) {
        // Old records of a tie land here too, so their translations still appear in the rows.
        if (aligned.newOfOld[o] == -1)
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
            // A tied record is counted in added as well: tied is a part of that number, not a
            // further status.
            result.tied += row.tiedWith.isEmpty() ? 0 : 1;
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

QString migrationTieText(const MigrationRow &row)
{
    QStringList olds;
    for (const int index : row.tiedWith)
        olds << QString::number(index);
    return QStringLiteral("command %1: old commands %2 match it equally well; left untranslated "
                          "rather than guessed")
        .arg(row.newIndex)
        .arg(olds.join(QStringLiteral(", ")));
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
    // Leaves the switch for the return below it, which gives the function a value on every path.
    case MigrationRow::Removed:
        break;
    }
    return QStringLiteral("removed");
}
