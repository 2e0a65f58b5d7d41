#pragma once

#include "script/exchange/ExchangeFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The gettext PO file of one script: a UTF-8 header, then one entry per record with the command
// index as msgctxt (equal lines stay apart), the voice file, the speaker and the byte budget as
// extracted comments, FILE:index as reference, the source as msgid and the translation as msgstr.
const ExchangeFormat &poFormat();

QByteArray writePoFile(const ExchangeHeader &header, const QVector<RecordRow> &records);

// Reads every entry but the header and obsolete ones. Strings are decoded with the header's
// charset (UTF-8 when it names none). The voice comes from a "#. voice:" comment, the reference
// index from the first "#:" reference that ends in ":NUMBER". False plus a text naming the line
// on malformed input.
bool readPoFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error);

// How many records would make `msgfmt --check` complain because the translation and the
// source do not both begin, or both end, with a line feed.
int countLineFeedMismatches(const QVector<RecordRow> &records);
