#pragma once

#include <QString>
#include <QVector>

class DatObject;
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
};
Q_DECLARE_TYPEINFO(RecordRow, Q_MOVABLE_TYPE);

// "dialogue 0x03", "dialogue 0x69", "scene title 0x75".
QString recordKindName(int opcode);

// The records of a walked script, lengths taken in codec. With translations, a record whose
// localized text differs from its source carries it as translation; one whose text is its
// source (the closing line feed aside) is untranslated.
QVector<RecordRow> exchangeRecords(const DatObject &model, QTextCodec *codec,
                                   bool withTranslations);

// One entry read back from a PO or CSV file.
struct TranslationEntry {
    QString context;         // msgctxt, or the CSV index column, as written
    bool hasContext = false; // msgctxt was there (a CSV index cell that is not empty)
    int referenceIndex = -1; // the index of a "#: FILE:index" reference; -1: none
    QString voice;           // the voice file the entry names; empty when none
    QString source;
    QString translation;
    bool fuzzy = false;
    int line = 0; // where the entry starts in its file, for reports
};
Q_DECLARE_TYPEINFO(TranslationEntry, Q_MOVABLE_TYPE);
