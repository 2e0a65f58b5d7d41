#pragma once

#include "app/RecordSearch.h"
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

// The file export writes for the model's records and translations, byte counts in codec, and
// what a person should know about it.
QByteArray exportTranslations(const DatObject &model, QTextCodec *codec, const QString &scriptPath,
                              const ExchangeFormat *format, QStringList *notes);

// What importing a file would do to the open script.
struct ImportPlan {
    ImportResult result;
    // The records that take a translation from the file; the others keep theirs.
    QVector<TranslationChange> changes;
    // "FILE: line 12: ...", one per report of the matching, then the summary line.
    QStringList messages;
};

// Reads and matches the file's bytes. False plus an error naming the file when its name ends in
// neither .po nor .csv or its content is malformed; nothing is planned then.
bool planImport(const DatObject &model, QTextCodec *codec, const QString &path,
                const QByteArray &bytes, ImportPlan *plan, QString *error);
