/*
 * Turns the scans of a game into the inputs of the translation memory and of the quality checks.
 * The memory gets translated records only, while the checks get every row of a script with a flag
 * for whether it is translated.
 */
#include "project/GameQuality.h"

#include "script/RecordStatus.h"

QVector<MemoryEntry> memoryEntriesOf(const QVector<ScriptScan> &scans, const QDateTime &when)
{
    QVector<MemoryEntry> entries;
    int translated = 0;
    for (const ScriptScan &scan : scans)
        translated += scan.translated;
    entries.reserve(translated);
    for (const ScriptScan &scan : scans) {
        // The position counts untranslated rows too, so an origin keeps naming the same record of
        // the script whatever is skipped before it.
        for (int r = 0; r < scan.rows.size(); ++r) {
            const ScannedRecord &row = scan.rows.at(r);
            if (row.flags & RecordStatus::Translated)
                entries << MemoryEntry{row.source, row.translation,
                                       recordOrigin(scan.relativePath, r), when};
        }
    }
    return entries;
}

QualityChecks::ScriptTexts scriptTextsOf(const ScriptScan &scan, const ReviewMarks &marks)
{
    QualityChecks::ScriptTexts texts;
    texts.name = scan.relativePath;
    texts.marks = marks;
    texts.records.reserve(scan.rows.size());
    for (const ScannedRecord &row : scan.rows)
        texts.records << QualityChecks::RecordText{row.source, row.translation,
                                                   (row.flags & RecordStatus::Translated) != 0};
    return texts;
}
