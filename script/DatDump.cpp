/*
 * Writes a walked script model as text in three sections: its commands, its links and its
 * unresolved links. One template makes the text for both QString and Utf8Text, and the public
 * overloads only choose the type. Rows gather in the caller's output; after a finished row the
 * callback, when set, may take what has gathered, and the output is emptied for the next piece.
 * Without a callback the whole dump stays in the output.
 */
#include "script/DatDump.h"

#include "script/DatObject.h"
#include "script/OutputFormat.h"
#include "script/Utf8Text.h"

#include <cstring>

namespace {

// A threshold rather than a limit: it is tested after whole rows, so a piece may run somewhat past
// it.
constexpr int DumpPieceChars = 1 << 16;

void emptyKeepingRoom(QString &text)
{
    // QString's clear() would give up the allocation, and every piece would have to grow a new
    // one.
    text.resize(0);
}
void emptyKeepingRoom(Utf8Text &text)
{
    text.clear();
}

// The length known when compiled, so that a short copy takes no call.
template <class Text, size_t size> void appendAsciiText(Text &out, const char (&ascii)[size])
{
    // The array's size counts the terminating zero, which must not reach the output.
    OutputFormat::appendAscii(out, ascii, int(size - 1));
}

// The dump's line numbers count up by one: kept as decimal digits and carried on in place, which
// is quicker than writing each number anew.
class LineNumber {
public:
    void appendTo(QString &out) const
    {
        OutputFormat::appendAscii(out, digits + first, Size - first);
    }
    // As one copy of a fixed size, which takes no call: the padding behind the digits may be read.
    void appendTo(Utf8Text &out) const
    {
        // The read stays inside digits because first never exceeds Size - 1: at most it covers 15
        // to 30 of 32. Only the real digits are then committed, 3 of the 16 copied for 120.
        std::memcpy(out.room(Size), digits + first, Size);
        out.commit(Size - first, Size - first);
    }
    void next()
    {
        int last = Size - 1;
        // Trailing nines turn to zeros and the carry goes to the digit before them: 199 becomes
        // 200. When all were nines, as in 99, last ends below first and a new leading 1 makes 100.
        for (; last >= first && digits[last] == '9'; --last)
            digits[last] = '0';
        if (last < first)
            digits[--first] = '1';
        else
            ++digits[last];
    }

private:
    static constexpr int Size = 16; // more digits than an int has
    char digits[2 * Size] = {'0', '0', '0', '0', '0', '0', '0', '0',
                             '0', '0', '0', '0', '0', '0', '0', '0'};
    // One digit, 0, so the first command has number 0.
    int first = Size - 1;
};

template <class Text>
void appendDump(const DatObject &datObject, Text &output,
                const std::function<void(const Text &text)> &takeOutput)
{
    using namespace OutputFormat;
    // The sign № is not ASCII, so this label cannot go through appendAsciiText.
    static const Literal commandLabel("command №");
    const auto lineDone = [&output, &takeOutput](bool last = false) {
        // The last call ignores the threshold, and passes an empty text if the row before it has
        // just filled a piece.
        if (takeOutput && (last || output.size() >= DumpPieceChars)) {
            takeOutput(output);
            emptyKeepingRoom(output);
        }
    };

    appendAsciiText(output, "\n\n\n_______________printing dat____________\n");
    LineNumber number;
    // number advances with i, so it always shows the command's index.
    for (int i = 0; i < datObject.commands.size(); ++i, number.next()) {
        const DatCommand &command = datObject.commands.at(i);
        appendLiteral(output, commandLabel);
        number.appendTo(output);
        appendAsciiText(output, "|address=0x");
        appendHex(output, command.offset);
        appendAsciiText(output, " \"");
        appendPackedHexBytes(output, command.bytes.constData(), command.bytes.size());
        appendAsciiText(output, "\"\n");
        lineDone();
    }

    appendAsciiText(output, "\n_______________printing dat links____________\n");
    appendAsciiText(output, "count=");
    appendDecimal(output, datObject.links.size());
    appendAsciiText(output, "\n");
    for (int i = 0; i < datObject.links.size(); ++i) {
        const DatLink &link = datObject.links.at(i);
        appendAsciiText(output, "link(");
        appendDecimal(output, i);
        appendAsciiText(output, "),to_address=");
        appendHex(output, link.toAddress);
        appendAsciiText(output, ", from=");
        appendDecimal(output, link.fromCommand);
        appendAsciiText(output, ", to=");
        appendDecimal(output, link.toCommand);
        appendAsciiText(output, "\n");
        lineDone();
    }

    appendAsciiText(output, "\n_______________ not resolved links_______________\n");
    appendAsciiText(output, "count=");
    appendDecimal(output, datObject.unresolvedLinks.size());
    appendAsciiText(output, "\n");
    for (const int id : datObject.unresolvedLinks) {
        appendAsciiText(output, "id=");
        appendDecimal(output, id);
        appendAsciiText(output, "\n");
        lineDone();
    }
    lineDone(true);
}

} // namespace

void appendDatDump(const DatObject &datObject, QString &output,
                   const std::function<void(const QString &text)> &takeOutput)
{
    appendDump(datObject, output, takeOutput);
}

void appendDatDump(const DatObject &datObject, Utf8Text &output,
                   const std::function<void(const Utf8Text &text)> &takeOutput)
{
    appendDump(datObject, output, takeOutput);
}
