#pragma once

#include "script/exchange/ExchangeRecords.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One line of what matching decided about an entry, for a person to read.
struct MatchReport {
    enum Kind { Moved, LeftOut } kind = LeftOut;
    int line = 0; // the entry's line in its file
    QString text; // "line 12: ..."
};

// What importing a file of entries into the records of a script decided.
struct ImportResult {
    QStringList texts;    // one per record, in record order: its translation, or its source
    QVector<int> entryOf; // per record, the position of its entry in the entries; -1: none
    int translated = 0;   // records that take a translation
    int untranslated = 0; // records without one (no entry, or an empty translation)
    int fuzzy = 0;        // records whose entry is fuzzy: they keep their source
    int moved = 0;        // entries that went to another record than the index they name
    int leftOut = 0;      // entries that match no record, or repeat one
    QVector<MatchReport> reports;
};

// Matches entries to records. An entry that names a voice never goes to a record of another
// voice. An entry goes to the record of its index (msgctxt, else the "#: FILE:index" reference)
// when that record has the entry's source (line ends compared as LF); otherwise to the record
// with the same voice and source in the same neighbourhood, through an alignment of the entries
// in file order with the records in record order (RecordAlignment), then, for an entry that
// names no voice, by source alone; it counts as moved. Where several records match equally
// well, the one nearest the index the entry names takes it; with none nearest, or no index, the
// entry is left out and reported, never guessed. An entry that matches no free record is left
// out. A fuzzy entry and an empty translation count as none. A translation takes the line-end
// form (LF, CRLF, CR) of its record's source.
ImportResult matchTranslations(const QVector<RecordRow> &records,
                               const QVector<TranslationEntry> &entries);

// "translated 3, untranslated 1, fuzzy 0, moved 0, left out 0"
QString importSummaryText(int translated, int untranslated, int fuzzy, int moved, int leftOut);
