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
};

struct MigrationResult {
    QStringList texts;          // one per new record, in record order: translation or source
    QVector<MigrationRow> rows; // the new records in order, then the removed ones
    int kept = 0, moved = 0, added = 0, changed = 0, removed = 0;
};

// Carries the translations of the old records (RecordRow::translation, empty when none) to the
// new ones. Records are matched by source text as an import matches entries: at the same index,
// else the same source with the same voice and the nearest index. Of the records matched, the
// longest run in the old order is kept, the others moved. Between kept records, an old and a new
// record left over with the same voice (or both without one, of the same kind) are one record
// whose source changed; the rest are new or removed.
MigrationResult migrateTranslations(const QVector<RecordRow> &oldRecords,
                                    const QVector<RecordRow> &newRecords);

// "kept 10, moved 1, new 2, changed 1, removed 0"
QString migrationSummaryText(const MigrationResult &result);

// "kept", "moved", "new", "changed", "removed"
QString migrationStatusName(MigrationRow::Status status);
