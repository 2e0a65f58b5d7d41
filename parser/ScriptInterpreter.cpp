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
// from being copied as it grows, within a bound for huge inputs that may fail early.
constexpr qint64 ReservedCharsPerByte = 20;
constexpr qint64 MaxReservedChars = 32 * 1024 * 1024;

// The bytes at the cursor of a command that did not decode, in hex and as text.
void appendUnknownCombination(ByteReader &reader)
{
    const int count = std::min(20, reader.data.size() - reader.cursor);
    reader.output += QStringLiteral("Неизвестная комбинация\n");
    reader.readHex(count);
    reader.output += QStringLiteral("\n(\"");
    reader.readText(count);
    reader.output += QStringLiteral("\")\n");
}

} // namespace

WalkResult runInterpreter(WalkState &state, QString &output)
{
    state.datObject.clear();
    WalkResult result;
    ByteReader reader(state.data, state.cursor, state.codec, output);
    CommandContext context{reader, state.returnStack, state.executeGoto};
    const int size = state.data.size();
    const qint64 commandLimit = std::max(MinCommandLimit, CommandsPerByteLimit * size);

    if (state.cursor < size) {
        const qint64 remaining = qint64(size) - std::max(state.cursor, 0);
        output.reserve(int(std::min(qint64(output.size()) + ReservedCharsPerByte * remaining,
                                    qint64(output.size()) + MaxReservedChars)));
    }

    try {
        while (state.cursor < size) {
            if (state.executeGoto && result.commandsWalked >= commandLimit) {
                result.status = WalkStatus::TooManyCommands;
                OutputFormat::appendErrorLine(output, "too many commands, the script may loop!",
                                              state.cursor);
                break;
            }
            if (output.size() >= state.outputLimit) {
                result.status = WalkStatus::OutputTooLong;
                OutputFormat::appendErrorLine(output, "the output is too long!", state.cursor);
                break;
            }
            OutputFormat::appendPaddedHex(output, state.cursor, 4);
            output += QLatin1Char('|');
            const int start = state.cursor;
            result.lastCommandStart = start;
            const int end = runCommand(context);
            if (state.fillDatObject)
                state.datObject.addCommand(start, state.data.mid(start, end - start));
            ++result.commandsWalked;
        }
    } catch (const ReadError &error) {
        switch (error.kind) {
        case ReadErrorKind::UnknownCombination:
            result.status = WalkStatus::UnknownCombination;
            appendUnknownCombination(reader);
            break;
        case ReadErrorKind::ReturnWithoutCall:
            result.status = WalkStatus::ReturnWithoutCall;
            OutputFormat::appendErrorLine(output, "return without call!", error.cursor);
            break;
        case ReadErrorKind::OutOfRange:
            result.status = WalkStatus::OutOfRange;
            output += outOfRangeText(error.cursor);
            break;
        case ReadErrorKind::TextTooLong:
            result.status = WalkStatus::OutputTooLong;
            OutputFormat::appendErrorLine(output, "the output is too long!", error.cursor);
            break;
        }
    }

    result.maxMessageLength = context.maxMessageLength;
    output += QStringLiteral("Максимальная длина сообщения: ");
    OutputFormat::appendDecimal(output, result.maxMessageLength);
    output += QLatin1Char('\n');
    return result;
}

QString unresolvedLinksWarning()
{
    return QStringLiteral("Warning! I can't resolve some links! Result file will be broken!");
}
