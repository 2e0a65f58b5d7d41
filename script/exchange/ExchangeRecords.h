#pragma once

#include <QString>
#include <QVector>

class DatObject;
class ReviewMarks;
class QTextCodec;

// One record of a script as the exchange files carry it.
struct RecordRow {
    int index = -1;           // command index
    int opcode = 0;           // 0x03, 0x69 or 0x75
    QString voice;            // empty for a scene title
    QString speaker;          // the name on the name plate while the line plays; empty when none
    QString source;           // the source text, exactly as the script holds it
    QString translation;      // empty when there is none
    int bytes = 0;            // encoded length of the source text
    int translationBytes = 0; // encoded length of the translation as check measures it; 0: none
    // The stored text ends in the line feed the record editor adds where the source has none:
    // the stored text is translation (or, untranslated, the source) plus that line feed.
    bool closingLineFeed = false;
    bool needsReview = false; // the record's review marks
    QString note;
};
Q_DECLARE_TYPEINFO(RecordRow, Q_MOVABLE_TYPE);

// "dialogue 0x03", "dialogue 0x69", "scene title 0x75".
QString recordKindName(int opcode);

// The records of a walked script, lengths taken in codec. With translations, a record whose
// localized text differs from its source carries it as translation; one whose text is its
// source (the closing line feed aside) is untranslated.
QVector<RecordRow> exchangeRecords(const DatObject &model, QTextCodec *codec,
                                   bool withTranslations);

// Copies the marks of each record (by its position in records) into its row.
void takeReviewMarks(QVector<RecordRow> &records, const ReviewMarks &marks);

// One entry read back from a PO or CSV file.
struct TranslationEntry {
    QString context; // msgctxt, or the CSV index column, as written
    // The context names a command index: a CSV index cell that is not empty, or a msgctxt
    // of the earlier PO form (the command index itself). A msgctxt of today's form (a voice
    // file or "#N" among equal sources) does not; the reference names the index then.
    bool hasContext = false;
    int referenceIndex = -1; // the index of a "#: FILE:index" reference; -1: none
    QString voice;           // the voice file the entry names; empty when none
    QString source;
    QString translation;
    bool fuzzy = false; // the PO fuzzy flag, the CSV needs-review cell: the record needs review
    QString note;       // PO translator comments, the CSV note cell
    // CSV: fields the row holds beyond its header's; reported, and refused unless forced.
    int extraFields = 0;
    QString extraFieldsHint; // what the likely cause is, when there is one
    // The stored text is the translation (or, untranslated, the source) plus the record
    // editor's closing line feed.
    bool closingLineFeed = false;
    int line = 0; // where the entry starts in its file, for reports
};
Q_DECLARE_TYPEINFO(TranslationEntry, Q_MOVABLE_TYPE);
