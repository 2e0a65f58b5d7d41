#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One record of a script as the exchange files carry it.
struct RecordRow {
    int index = -1;      // command index
    int opcode = 0;      // 0x03, 0x69 or 0x75
    QString voice;       // empty for a scene title
    QString source;      // the source text, exactly as the script holds it
    QString translation; // empty when there is none
    int bytes = 0;       // encoded length of the source text
};

// "dialogue 0x03", "dialogue 0x69", "scene title 0x75".
QString recordKindName(int opcode);

// One entry read back from a PO or CSV file.
struct TranslationEntry {
    QString context; // msgctxt, or the CSV index column, as written
    QString source;
    QString translation;
    bool fuzzy = false;
    int line = 0; // where the entry starts in its file, for reports
};

// What importing a file of entries into the records of a script decided.
struct ImportResult {
    QStringList texts; // one per record, in record order: its translation, or its source
    int translated = 0;
    int untranslated = 0;
    int fuzzy = 0;
    int mismatched = 0;
    QStringList reports; // one line per entry left out
};

// Matches entries to records by command index. A fuzzy entry counts as none; an entry whose
// source no longer equals the record's source, that names no record, or that repeats a record
// is reported and left out; an empty translation counts as none.
ImportResult matchTranslations(const QVector<RecordRow> &records,
                               const QVector<TranslationEntry> &entries);

// "translated 3, untranslated 1, fuzzy 0, mismatched 0"
QString importSummaryText(int translated, int untranslated, int fuzzy, int mismatched);
