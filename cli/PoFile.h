#pragma once

#include "cli/Translations.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// The gettext PO file of one script: a UTF-8 header, then one entry per record with the command
// index as msgctxt (equal lines stay apart), the voice file as an extracted comment, FILE:index
// as reference, the source as msgid and the translation as msgstr.
struct PoHeader {
    QString project;  // Project-Id-Version: the script's file name
    QString language; // Language: the translation's language code
    QDateTime revisionDate;
};

QByteArray writePoFile(const PoHeader &header, const QString &referenceFile,
                       const QVector<RecordRow> &records);

// Reads every entry but the header and obsolete ones. Strings are decoded with the header's
// charset (UTF-8 when it names none). False plus a text naming the line on malformed input.
bool readPoFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error);

// How many records would make `msgfmt --check` complain because the translation and the
// source do not both begin, or both end, with a line feed.
int countLineFeedMismatches(const QVector<RecordRow> &records);
