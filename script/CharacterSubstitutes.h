#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

class QTextCodec;

// A project's table of substitutes for the characters its codec cannot hold: the em dash of a
// Russian text becomes the game's own dash, guillemets become curly quotes, before a save would
// write "?" in their place.
class CharacterSubstitutes {
public:
    // The defaults for a codec by its name: for "Shift-JIS" the em dash U+2014 becomes the
    // horizontal bar U+2015 (81 5C, the game's dash), « » become “ ”, and so on; for "CP1251"
    // the Japanese punctuation of an untouched line becomes its Russian counterpart. Every
    // substitute of the defaults is one the codec holds.
    static CharacterSubstitutes defaultsFor(const QByteArray &codecName);
    // The same for a codec, by what it is rather than the name it goes by ("Shift_JIS",
    // "windows-1251"); none for another codec.
    static CharacterSubstitutes defaultsFor(QTextCodec *codec);

    bool isEmpty() const { return table.isEmpty(); }
    int size() const { return table.size(); }
    bool has(char32_t character) const { return table.contains(character); }
    QString substitute(char32_t character) const { return table.value(character); }
    void set(char32_t character, const QString &substitute) { table.insert(character, substitute); }
    void remove(char32_t character) { table.remove(character); }
    const QMap<char32_t, QString> &entries() const { return table; }

    // The text with every character the codec cannot hold and the table has a substitute for
    // replaced; the other characters stay as they are. replaced, when given, receives how many
    // characters were replaced.
    QString apply(const QString &text, QTextCodec *codec, int *replaced = nullptr) const;

    // "« U+00AB → “ U+201C", or "« U+00AB: no substitute".
    QString describe(char32_t character) const;
    // One line per character, for a tooltip.
    QString describeAll(const QVector<char32_t> &characters) const;

    bool operator==(const CharacterSubstitutes &other) const { return table == other.table; }

private:
    QMap<char32_t, QString> table;
};

// The table as a CSV file: the header row "character,substitute", then one row per character.
QByteArray writeSubstitutesCsv(const CharacterSubstitutes &substitutes);
// Reads such a file; a character is one code point (a pair of surrogates counts as one). False
// plus an error naming the line.
bool readSubstitutesCsv(const QByteArray &data, CharacterSubstitutes *substitutes, QString *error);
