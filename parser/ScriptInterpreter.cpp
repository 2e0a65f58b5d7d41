#include "parser/ScriptInterpreter.h"

#include "parser/ByteReader.h"
#include "parser/CommandTable.h"
#include "script/Utf8Text.h"
#include "script/DatObject.h"

#include <algorithm>

namespace {

// A walk with goto on may circle for ever; it stops after this many commands, or after 16 per
// byte of the data when that is more.
constexpr qint64 MinCommandLimit = 1000000;
constexpr qint64 CommandsPerByteLimit = 16;

// A walk writes about 20 characters per byte of script; reserving that once keeps the output
// from being copied as it grows, within a bound for huge inputs that may fail early. A walk that
// hands its text on in pieces reserves one piece.
constexpr qint64 ReservedCharsPerByte = 20;
constexpr qint64 MaxReservedChars = 32 * 1024 * 1024;

// The bytes at the cursor of a command that did not decode, in hex and as text.
void appendUnknownCombination(const QByteArray &data, int cursor, QTextCodec *codec,
                              QString &report)
{
    int readCursor = cursor;
    ByteReader reader(data, readCursor, codec, report);
    const int count = std::min(20, int(data.size()) - cursor);
    report += QStringLiteral("Неизвестная комбинация\n");
    reader.readHex(count);
    report += QStringLiteral("\n(\"");
    reader.readText(count);
    report += QStringLiteral("\")\n");
}

// What the walk prints when it stops on an error, from the cursor the error carries.
QString errorReport(const ReadError &error, const WalkState &state)
{
    QString report;
    switch (error.kind) {
    case ReadErrorKind::UnknownCombination:
        appendUnknownCombination(state.data, error.cursor, state.codec, report);
        break;
    case ReadErrorKind::ReturnWithoutCall:
        OutputFormat::appendErrorLine(report, "return without call!", error.cursor);
        break;
    case ReadErrorKind::OutOfRange:
        report = outOfRangeText(error.cursor);
        break;
    case ReadErrorKind::TextTooLong:
        OutputFormat::appendErrorLine(report, "the output is too long!", error.cursor);
        break;
    }
    return report;
}

WalkStatus statusOf(ReadErrorKind kind)
{
    switch (kind) {
    case ReadErrorKind::UnknownCombination:
        return WalkStatus::UnknownCombination;
    case ReadErrorKind::ReturnWithoutCall:
        return WalkStatus::ReturnWithoutCall;
    case ReadErrorKind::TextTooLong:
        return WalkStatus::OutputTooLong;
    case ReadErrorKind::OutOfRange:
        break;
    }
    return WalkStatus::OutOfRange;
}

// The hand-over of each kind of text.
const std::function<void(const QString &)> &pieceTaker(const WalkState &state, const QString &)
{
    return state.takeOutput;
}
const std::function<void(const Utf8Text &)> &pieceTaker(const WalkState &state, const Utf8Text &)
{
    return state.takeUtf8Output;
}

void emptyKeepingRoom(QString &text)
{
    text.resize(0);
}
void emptyKeepingRoom(Utf8Text &text)
{
    text.clear();
}

// The printed text of a walk: the output it appends to, the characters already handed on, and
// the hand-over itself.
template <class Text> class WalkOutput {
public:
    WalkOutput(WalkState &state, Text &output)
        : state(state), output(output), takeOutput(pieceTaker(state, output))
    {
    }

    bool printing() const { return !state.quiet; }
    qint64 printedChars() const { return handedOn + output.size(); }

    // Between commands: hands a full piece on.
    void commandDone()
    {
        if (takeOutput && output.size() >= WalkOutputPieceChars)
            handOn();
    }
    void handOn()
    {
        if (!takeOutput || output.isEmpty())
            return;
        handedOn += output.size();
        takeOutput(output);
        emptyKeepingRoom(output);
    }

private:
    WalkState &state;
    Text &output;
    const std::function<void(const Text &)> &takeOutput;
    qint64 handedOn = 0;
};

// Makes room for chars more characters at once.
void reserveText(QString &output, qint64 chars)
{
    output.reserve(int(output.size() + chars));
}
// The walk's text is Cyrillic and ASCII but for its texts: two bytes per character.
void reserveText(Utf8Text &output, qint64 chars)
{
    output.reserveBytes(output.byteCount() + 2 * chars);
}

template <class Text> void reserveOutput(const WalkState &state, Text &output)
{
    if (state.quiet || state.cursor >= state.data.size())
        return;
    if (pieceTaker(state, output)) {
        reserveText(output, WalkOutputPieceChars + 4096);
        return;
    }
    const qint64 remaining = qint64(state.data.size()) - std::max(state.cursor, 0);
    reserveText(output, std::min(ReservedCharsPerByte * remaining, MaxReservedChars));
}

// A command takes at least one byte; the game's take four or more. Room for one command in
// three bytes is made at once, so that the list is not copied again and again as it grows: a
// copy needs the old list and the new at the same time.
int reserveCommands(const WalkState &state)
{
    if (!state.fillDatObject || state.cursor >= state.data.size())
        return 0;
    const int remaining = state.data.size() - std::max(state.cursor, 0);
    const int expected = remaining / 3 + 16;
    state.datObject.reserveCommands(expected);
    return expected;
}

// A walk into a QString prints through the reader; one into UTF-8 beside it, through a reader
// whose text nobody sees, as does a quiet walk.
QString &readerOutput(const WalkState &state, QString &output, QString &unread)
{
    return state.quiet ? unread : output;
}
QString &readerOutput(const WalkState &, Utf8Text &, QString &unread)
{
    return unread;
}
Utf8Text *utf8Output(const WalkState &, QString &)
{
    return nullptr;
}
Utf8Text *utf8Output(const WalkState &state, Utf8Text &output)
{
    return state.quiet ? nullptr : &output;
}

// The walk, printing into either kind of text.
template <class Text> WalkResult walk(WalkState &state, Text &output)
{
    state.datObject.clear();
    WalkResult result;
    // A quiet walk reads through a reader whose text nobody sees; the command table leaves it
    // empty.
    QString unread;
    ByteReader reader(state.data, state.cursor, state.codec, readerOutput(state, output, unread));
    CommandContext context{reader, state.returnStack, state.executeGoto};
    context.quiet = state.quiet;
    context.utf8Output = utf8Output(state, output);
    const int size = state.data.size();
    const qint64 commandLimit = std::max(MinCommandLimit, CommandsPerByteLimit * size);
    WalkOutput<Text> printed(state, output);
    reserveOutput(state, output);
    // Every command's bytes are a range of the script's one copy, its reference taken with
    // those of the others in one step.
    CommandRanges ranges(state.data, reserveCommands(state));

    try {
        while (state.cursor < size) {
            if (state.executeGoto && result.commandsWalked >= commandLimit) {
                result.status = WalkStatus::TooManyCommands;
                OutputFormat::appendErrorLine(
                    result.errorReport, "too many commands, the script may loop!", state.cursor);
                break;
            }
            // The limit is one of printed text: a walk that prints nothing never meets it.
            if (printed.printing() && printed.printedChars() >= state.outputLimit) {
                result.status = WalkStatus::OutputTooLong;
                OutputFormat::appendErrorLine(result.errorReport, "the output is too long!",
                                              state.cursor);
                break;
            }
            if (printed.printing()) {
                OutputFormat::appendPaddedHex(output, state.cursor, 4);
                OutputFormat::appendAscii(output, "|", 1);
            }
            const int start = state.cursor;
            result.lastCommandStart = start;
            const int end = runCommand(context);
            if (state.fillDatObject)
                state.datObject.addCommand(start, ranges, end - start);
            ++result.commandsWalked;
            printed.commandDone();
        }
    } catch (const ReadError &error) {
        result.status = statusOf(error.kind);
        result.errorReport = errorReport(error, state);
    }

    result.maxMessageLength = context.maxMessageLength;
    if (printed.printing()) {
        static const OutputFormat::Literal maxLengthLabel("Максимальная длина сообщения: ");
        OutputFormat::appendText(output, result.errorReport);
        OutputFormat::appendLiteral(output, maxLengthLabel);
        OutputFormat::appendDecimal(output, result.maxMessageLength);
        OutputFormat::appendAscii(output, "\n", 1);
        printed.handOn();
    }
    return result;
}

} // namespace

WalkResult runInterpreter(WalkState &state, QString &output)
{
    return walk(state, output);
}

WalkResult runInterpreter(WalkState &state, Utf8Text &output)
{
    return walk(state, output);
}

QString unresolvedLinksWarning()
{
    return QStringLiteral("Warning! I can't resolve some links! Result file will be broken!");
}
