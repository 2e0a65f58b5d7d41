#pragma once

#include <QString>

class QTextCodec;

// What a translator needs to know of one record at a glance. A record is untranslated while its
// translation is its source text (the closing line feed aside) and nobody has edited it: the
// editor starts every record as a copy of its source, and old patches store those copies.
namespace RecordStatus {

enum Flag {
    Translated = 0x1,
    TooLong = 0x2,       // more than RecordByteLimit bytes, measured as the record editor does
    Unencodable = 0x4,   // characters the codec cannot hold
    SourceChanged = 0x8, // the source no longer matches the one the translation was made for
};

struct Measure {
    int bytes = 0;
    int flags = 0;
};

bool isUntranslatedText(const QString &source, const QString &translation);

// The translation with its closing line feed, encoded with the codec. SourceChanged is the
// caller's to add.
Measure measure(QTextCodec *codec, const QString &source, const QString &translation, bool edited);

// "translated", "untranslated, too long", ...: the flags as the workspace shows them.
QString describe(int flags);

} // namespace RecordStatus
