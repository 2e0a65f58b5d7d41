#pragma once

#include "script/ReviewMarks.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeRecords.h"
#include "script/exchange/TranslationMatch.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What importing the entries of a PO or CSV file into a script's records gives, for the
// command-line tool and the desktop tool alike.
struct ExchangeImport {
    ImportResult match;           // the pairing of entries and records, and its reports
    QStringList texts;            // per record: its stored text from now on
    QVector<bool> fromFile;       // per record: the file gives it a text (else it keeps its own)
    ReviewMarks marks;            // per record: needs review (a fuzzy entry) and its note
    int translated = 0;           // records that take a translation that needs no review
    int untranslated = 0;         // records without a translation
    int fuzzy = 0;                // records that take a fuzzy translation, marked "needs review"
    int leftOut = 0;              // entries matched to no record, the matching's and the empty ones
    QVector<MatchReport> reports; // by line
};

// Matches the entries to the records and works out each record's text and marks. An entry
// with an empty source is never a record's translation (msgid "" is the PO header's). A fuzzy
// entry's translation is taken and its record marked "needs review"; an entry's note goes to
// its record. The closing line feed an entry is marked with is put back. False, with an error
// for a person, for a file that holds no entry (an empty file, or a header alone), and for CSV
// rows with more fields than their header unless force is given (then they are reported).
bool importEntries(const QVector<RecordRow> &records, QVector<TranslationEntry> entries, bool force,
                   ExchangeImport *result, QString *error);

// Reads a file's bytes in the format; an empty file is refused here, before any format sees it.
bool readExchangeFile(const ExchangeFormat &format, const QByteArray &bytes,
                      QVector<TranslationEntry> *entries, QString *error);
