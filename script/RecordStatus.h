#pragma once

#include <QString>

class QTextCodec;

// What a translator needs to know of one record at a glance. A record is untranslated while its
// translation is its source text (the closing line feed aside) and nobody has edited it: the
// editor starts every record as a copy of its source, and old patches store those copies.
namespace RecordStatus {

enum Flag {
    Translated = 0x1,
    TooLong = 0x2,       // more than RecordByteLimit bytes as written (writtenBytes)
    Unencodable = 0x4,   // characters the codec cannot hold
    SourceChanged = 0x8, // the source no longer matches the one the translation was made for
};

struct Measure {
    int bytes = 0;
    int flags = 0;
};

// The one rule of "translated": a stored text that is its source, with or without the closing
// line feed the record editor adds, is untranslated.
bool isUntranslatedText(const QString &source, const QString &translation);

// The one count against RecordByteLimit: the bytes a record's stored text takes in the script,
// as the writer writes it. That is the stored text as it is, no line feed added (the record
// editor stores its text with one, so what it shows counts it), except for an untranslated text:
// the writer writes the record's source, so its bytes are the source's.
int writtenBytes(QTextCodec *codec, const QString &source, const QString &storedText);

// The translation measured by writtenBytes; Translated when it is no copy of the source or was
// edited. SourceChanged is the caller's to add.
Measure measure(QTextCodec *codec, const QString &source, const QString &translation, bool edited);

// "translated", "untranslated, too long", ...: the flags as the workspace shows them.
QString describe(int flags);

} // namespace RecordStatus
