#include "parser/ScriptInterpreter.h"

#include "parser/ByteReader.h"
#include "parser/CommandTable.h"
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

// The printed text of a walk: the output it appends to, the characters already handed on, and
// the hand-over itself.
class WalkOutput {
public:
    WalkOutput(WalkState &state, QString &output) : state(state), output(output) {}

    bool printing() const { return !state.quiet; }
    qint64 printedChars() const { return handedOn + output.size(); }

    // Between commands: hands a full piece on.
    void commandDone()
    {
        if (state.takeOutput && output.size() >= WalkOutputPieceChars)
            handOn();
    }
    void handOn()
    {
        if (!state.takeOutput || output.isEmpty())
            return;
        handedOn += output.size();
        state.takeOutput(output);
        output.resize(0);
    }

private:
    WalkState &state;
    QString &output;
    qint64 handedOn = 0;
};

void reserveOutput(const WalkState &state, QString &output)
{
    if (state.quiet || state.cursor >= state.data.size())
        return;
    if (state.takeOutput) {
        output.reserve(output.size() + WalkOutputPieceChars + 4096);
        return;
    }
    const qint64 remaining = qint64(state.data.size()) - std::max(state.cursor, 0);
    output.reserve(int(std::min(qint64(output.size()) + ReservedCharsPerByte * remaining,
                                qint64(output.size()) + MaxReservedChars)));
}

// A command takes at least one byte; the game's take four or more. Room for one command in
// three bytes is made at once, so that the list is not copied again and again as it grows: a
// copy needs the old list and the new at the same time.
void reserveCommands(const WalkState &state)
{
    if (!state.fillDatObject || state.cursor >= state.data.size())
        return;
    const int remaining = state.data.size() - std::max(state.cursor, 0);
    state.datObject.reserveCommands(remaining / 3 + 16);
}

} // namespace

WalkResult runInterpreter(WalkState &state, QString &output)
{
    state.datObject.clear();
    WalkResult result;
    // A quiet walk reads through a reader whose text nobody sees; the command table leaves it
    // empty.
    QString unread;
    ByteReader reader(state.data, state.cursor, state.codec, state.quiet ? unread : output);
    CommandContext context{reader, state.returnStack, state.executeGoto};
    context.quiet = state.quiet;
    const int size = state.data.size();
    const qint64 commandLimit = std::max(MinCommandLimit, CommandsPerByteLimit * size);
    WalkOutput printed(state, output);
    reserveOutput(state, output);
    reserveCommands(state);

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
                output += QLatin1Char('|');
            }
            const int start = state.cursor;
            result.lastCommandStart = start;
            const int end = runCommand(context);
            if (state.fillDatObject)
                state.datObject.addCommand(start, CommandBytes(state.data, start, end - start));
            ++result.commandsWalked;
            printed.commandDone();
        }
    } catch (const ReadError &error) {
        result.status = statusOf(error.kind);
        result.errorReport = errorReport(error, state);
    }

    result.maxMessageLength = context.maxMessageLength;
    if (printed.printing()) {
        output += result.errorReport;
        output += QStringLiteral("Максимальная длина сообщения: ");
        OutputFormat::appendDecimal(output, result.maxMessageLength);
        output += QLatin1Char('\n');
        printed.handOn();
    }
    return result;
}

QString unresolvedLinksWarning()
{
    return QStringLiteral("Warning! I can't resolve some links! Result file will be broken!");
}
