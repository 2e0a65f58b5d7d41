#pragma once

#include "app/RecordSearch.h"
#include "script/ReviewMarks.h"
#include "script/exchange/Migration.h"
#include "script/exchange/TranslationMatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class DatObject;
class ExchangeFormat;
class QTextCodec;

// The desktop tool's side of PO and CSV exchange: the same records, formats, matching, reports and
// summary as zelvar-cli export and import, for the open script.

// The format a file name asks for, PO when its extension names none (as export decides).
const ExchangeFormat *exportFormatFor(const QString &path);

// The file export writes for the model's records and translations (with their review marks,
// when given), byte counts in codec, and what a person should know about it. The file names
// the script by its file name alone, as the command-line tool names it by the path it was given.
QByteArray exportTranslations(const DatObject &model, QTextCodec *codec, const QString &scriptPath,
                              const ExchangeFormat *format, QStringList *notes,
                              const ReviewMarks *marks = nullptr);

// What importing a file would do to the open script.
struct ImportPlan {
    ImportResult result;
    // The records that take a translation from the file; the others keep theirs.
    QVector<TranslationChange> changes;
    // "FILE: line 12: ...", one per report of the matching, then the summary line.
    QStringList messages;
    // The records that take a fuzzy entry's translation: they go in only with their "needs
    // review" mark, where the window keeps marks; until then they keep their texts.
    QVector<TranslationChange> reviewChanges;
    // Per record number: "needs review" for a fuzzy entry, and the entry's note.
    ReviewMarks marks;
};

// What carrying the translation of an older version of the script over would do.
struct MigrationPlan {
    MigrationResult result;
    // The new records that take a translation; those whose source changed are marked so.
    QVector<TranslationChange> changes;
    // The summary, then the translations of records the new version no longer has, so that
    // none is lost without a word.
    QStringList messages;
};

// Matches the older script's records and translations (its model with its patch loaded) to
// the open script's records.
MigrationPlan planMigration(const DatObject &older, const DatObject &model, QTextCodec *codec);

// Reads and matches the file's bytes. False plus an error naming the file when its name ends in
// neither .po nor .csv or its content is malformed; nothing is planned then.
bool planImport(const DatObject &model, QTextCodec *codec, const QString &path,
                const QByteArray &bytes, ImportPlan *plan, QString *error);
