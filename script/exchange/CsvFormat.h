#pragma once

#include "script/exchange/ExchangeFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// RFC 4180 CSV in UTF-8: a header row "index,kind,voice,source,translation,bytes,speaker,
// translation_bytes", one row per record, CRLF between rows; a field holding a comma, a quote,
// a carriage return or a line feed is quoted, its quotes doubled, its line breaks kept as they
// are.
const ExchangeFormat &csvFormat();

QByteArray writeCsvFile(const QVector<RecordRow> &records);

// Reads the rows of such a file. The separator (comma, semicolon or tab) is the one the header
// row uses most; columns are found by their header names, so a spreadsheet may reorder them or
// add its own; "index", "source" and "translation" must be present, "voice" is read when there.
// Rows end at CRLF, LF or CR outside quotes; a leading byte-order mark is skipped. False plus a
// text naming the line on malformed input.
bool readCsvFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error);

// The same rules for any table: one field appended as UTF-8, quoted when it must be; and the
// rows of a file with the line each begins on (blank lines skipped), for tables of other
// columns.
void appendCsvField(QByteArray &out, const QString &field);
bool readCsvRows(const QByteArray &data, QVector<QStringList> *rows, QVector<int> *lines,
                 QString *error);
