#pragma once

#include "script/exchange/ExchangeRecords.h"

#include <QStringList>
#include <QVector>

// What became of one record when a translation is carried to a new version of its script.
struct MigrationRow {
    enum Status {
        Kept,    // the same source, in the same order
        Moved,   // the same source, elsewhere
        New,     // a record the old version did not have: untranslated
        Changed, // its source was edited: the old translation is kept, to be reviewed
        Removed, // the old record is gone: its translation is printed so that nothing is lost
    } status = New;
    int oldIndex = -1; // command indices; -1 where there is none
    int newIndex = -1;
    QString oldSource;
    QString newSource;
    QString translation; // the old translation; empty when the old record had none
    // A new record that several old ones match equally well, which is left untranslated
    // rather than guessed: their command indices. Empty for every other row.
    QVector<int> tiedWith;
};

struct MigrationResult {
    QStringList texts;          // one per new record, in record order: translation or source
    QVector<MigrationRow> rows; // the new records in order, then the removed ones
    int kept = 0, moved = 0, added = 0, changed = 0, removed = 0;
    int tied = 0; // of the new records, those left untranslated by a tie
};

// Carries the translations of the old records (RecordRow::translation, empty when none) to the
// new ones, strongest evidence first, never across voices:
// - the same voice file (or both without one, of the same kind) and the same source, paired by
//   the neighbourhood through an alignment of the two sequences (RecordAlignment); of these
//   pairs the longest run in the old order is kept, the others moved;
// - then a voiced record left over and the one left over with its voice on the other side: one
//   record whose source changed (the old translation is carried, to review);
// - a record without a voice whose source changed is new, the old one removed.
// Where several old records match a new one equally well (repeated lines in a gap, a voice left
// over more than once), the new records are left untranslated, marked tied, and the old ones
// removed. Every count is the number of rows of its status.
MigrationResult migrateTranslations(const QVector<RecordRow> &oldRecords,
                                    const QVector<RecordRow> &newRecords);

// "kept 10, moved 1, new 2, changed 1, removed 0"
QString migrationSummaryText(const MigrationResult &result);

// "command 12: old commands 3, 7 match it equally well; left untranslated rather than guessed"
QString migrationTieText(const MigrationRow &row);

// "kept", "moved", "new", "changed", "removed"
QString migrationStatusName(MigrationRow::Status status);
