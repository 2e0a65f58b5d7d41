#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QTextCodec;

// The texts of the game's boot executable: found by their Shift-JIS bytes, and written over in
// place, each within the zero-terminated string that holds it, so that no offset of the file
// moves. The boot executable editor and the command-line tool both work through these.

// The largest boot executable opened: the game's is a few megabytes, and a file many times that
// is no boot executable (an endless device is refused before this, for it is no file).
constexpr qint64 MaxBootFileBytes = qint64(256) * 1024 * 1024;

// "PATH holds N bytes; a boot executable of at most M bytes is opened." when size is too large.
bool bootFileSizeAllowed(qint64 size, QString *reason);

// A match of the search and the end of the zero-terminated string that holds it: the offset of
// the first zero byte at or after the match, or the size of the data when none follows.
struct BootTextMatch {
    int offset = 0;
    int stringEnd = 0;
};

struct BootTextMatches {
    QVector<BootTextMatch> listed; // the first maxListed matches, in ascending order
    qint64 total = 0;              // every match, listed or not
};

// Every match of pattern in data from offset 0 upwards; a search goes on behind the match, so
// matches never overlap. An empty pattern matches nothing.
BootTextMatches findBootText(const QByteArray &data, const QByteArray &pattern, int maxListed);

// The end of the zero-terminated string from offset on, as findBootText gives it.
int bootStringEnd(const QByteArray &data, int offset);

// The start of the Shift-JIS character that offset lies inside, when offset is the second byte
// of a two-byte character of the zero-terminated text it belongs to (read from the zero byte
// before it); -1 when offset begins a character, or when the bytes before it read as no
// Shift-JIS text, so that nothing can be said.
int bootCharacterSplitAt(const QByteArray &data, int offset);

// A replacement made: at offset, length bytes of text in a string of room bytes (its bytes up to
// the zero byte that ends it), the rest of which became zero bytes.
struct BootReplacement {
    int offset = 0;
    int length = 0;
    int room = 0;
};

// Encodes text with codec and writes it over the zero-terminated string that starts at offset,
// padding the rest of the string's room with zero bytes; the zero byte that ends the string
// stays. False plus a message, with data unchanged, when the offset lies outside the data or
// inside a two-byte character (a search for "A" also matches the second byte of "ア"), when
// the codec cannot hold a character of the text (they are named), or when the encoded text is
// longer than the string's room (both sizes are given).
// A stringEnd given is the end of the string's room as it was found before an earlier replacement
// padded it with zero bytes: the room is the whole of it again.
bool replaceBootString(QByteArray &data, int offset, const QString &text, QTextCodec *codec,
                       BootReplacement *done, QString *error, int stringEnd = -1);

// "replaced at 1A2B: 6 bytes of 12\n", the offset in upper-case hexadecimal as Find shows it.
QString bootReplacementLine(const BootReplacement &replacement);

// A table of replacements, one a line: the offset in hexadecimal (as Find shows it, "0x" allowed),
// a tab, and the text to its end; empty lines and lines beginning with '#' are skipped. False
// plus a message naming the line when a line is not of that form.
struct BootReplacementRequest {
    int line = 0;
    int offset = 0;
    QString text;
};
bool parseBootReplacementTable(const QString &table, QVector<BootReplacementRequest> *requests,
                               QString *error);

// An offset as the user types it: hexadecimal, with or without "0x"; false when it is none or
// does not fit.
bool parseBootOffset(const QString &text, int *offset);
