#pragma once

#include "script/TranslationMemory.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A translation memory exchange file (TMX 1.4): the languages from its header, and one entry per
// translation unit that has a segment in both.
struct TmxDocument {
    QString sourceLanguage = QStringLiteral("ja");
    QString targetLanguage = QStringLiteral("ru");
    QVector<MemoryEntry> entries;
};

// Reads a TMX file's bytes. The source segment of a unit is the one in the header's srclang
// (the first one when it says "*all*"; a unit without a segment in that language, as
// translate-toolkit's po2tmx writes them under srclang="en", takes its first segment in another
// language than the translation's); its translation the one in targetLanguage when given,
// else the first other language the file holds. Languages compare without case ("ru-RU" is
// also "ru"). Inline codes of a segment (bpt, ept, it, ph, ut) are left out of its text;
// the unit's changedate (else creationdate) becomes the entry's time, a "x-zelvar-origin"
// property its origin. False plus an error naming the line on malformed XML, a file that is
// no TMX, or a text XML cannot carry (as a declared encoding the reader guesses at can give).
bool readTmx(const QByteArray &data, TmxDocument *document, QString *error,
             const QString &targetLanguage = QString());

// Whether XML 1.0 can carry the text: no control characters but tab, line feed and carriage
// return, no lone surrogate, no U+FFFE or U+FFFF.
bool xmlCanHold(const QString &text);

// The document as TMX 1.4 in UTF-8, one unit per entry. False plus an error naming the entry
// when a text or a language holds characters XML cannot carry; nothing is written then.
bool writeTmx(const TmxDocument &document, QByteArray *out, QString *error);

// The file read as readTmx reads bytes; the entries' origin is the file's path unless the file
// names one. The error begins with the file.
bool loadTmxFile(const QString &path, TmxDocument *document, QString *error,
                 const QString &targetLanguage = QString());
