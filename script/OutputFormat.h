#pragma once

#include "script/Utf8Text.h"

#include <QString>
#include <QStringView>

class QTextCodec;

// The longest text the reads and the formatting below write: 1 Gi characters less 1 Mi, about
// what one string of the toolkit holds, less room for the lines that report why a walk stopped.
// The walk's own output limit lies below it.
constexpr qint64 MaxTextLength = qint64(1024) * 1024 * 1024 - 1024 * 1024;

// Number and byte formatting for the walk's output, written straight into the text so that a
// walk of hundreds of thousands of commands does not build a temporary string per number. Each
// function writes into a QString (the parser window's text) or a Utf8Text (the command-line
// tool's), the same characters in either: Text is one of the two.
namespace OutputFormat {

// A fixed text of the output, held as UTF-16 and as UTF-8, so that neither output converts it
// each time it is printed. The UTF-8 bytes are followed by Utf8Text::BlockSize bytes of padding,
// so that they are copied in whole blocks.
struct Literal {
    Literal() : Literal("") {}
    explicit Literal(const char *utf8);
    QString utf16;
    QByteArray paddedUtf8;
    // The bytes of paddedUtf8 and both sizes at hand, one look-up fewer per piece printed.
    const char *utf8 = nullptr;
    int utf8Size = 0;
    int utf16Size = 0;
};

inline void appendLiteral(QString &out, const Literal &literal)
{
    out += literal.utf16;
}
inline void appendLiteral(Utf8Text &out, const Literal &literal)
{
    out.appendInBlocks(literal.utf8, literal.utf8Size, literal.utf16Size);
}

// Text that is no literal of the output (a speaker's name, a file's path, a report).
inline void appendText(QString &out, QStringView text)
{
    out.append(text.data(), int(text.size()));
}
inline void appendText(Utf8Text &out, QStringView text)
{
    out.appendUtf16(text);
}

// Whether a text of the given length still stays within MaxTextLength after count pieces of
// width characters each are appended; computed without overflow for any count and width >= 1.
inline bool fitsInText(qint64 length, qint64 count, int width)
{
    if (length < 0 || count < 0 || width < 1 || length > MaxTextLength)
        return false;
    return count <= (MaxTextLength - length) / width;
}

// The functions below that append bytes throw std::length_error, and leave the text as it was,
// when the result would not fit in MaxTextLength.

// Characters below 0x80, as they stand.
void appendAscii(QString &out, const char *ascii, int count);
inline void appendAscii(Utf8Text &out, const char *ascii, int count)
{
    out.appendAscii(ascii, count);
}

// Hexadecimal without leading zeros; a negative value gets a minus sign ("-1A").
template <class Text> void appendHex(Text &out, qint64 value, bool upperCase = true);
// Upper-case hexadecimal padded with zeros to at least minDigits digits ("0008", "-0005").
template <class Text> void appendPaddedHex(Text &out, qint64 value, int minDigits);
template <class Text> void appendDecimal(Text &out, qint64 value);
// Every byte as two upper-case digits followed by one blank ("00 AB 0C ").
template <class Text> void appendHexBytes(Text &out, const char *bytes, int count);
// Every byte as two upper-case digits, no separators ("00AB0C").
template <class Text> void appendPackedHexBytes(Text &out, const char *bytes, int count);
// Decodes the bytes with codec (Shift-JIS when null) and appends the text.
template <class Text>
void appendDecoded(Text &out, QTextCodec *codec, const char *bytes, int count);
// The line that reports why a walk or a read stopped:
// "\n\n(!)Error: " + what + " cursor=0x" + lower-case hex + " (" + decimal + ")\n"
template <class Text> void appendErrorLine(Text &out, const char *what, int cursor);

} // namespace OutputFormat
