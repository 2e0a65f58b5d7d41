#pragma once

#include "parser/ScriptInterpreter.h"
#include "script/Utf8Text.h"
#include "script/DatObject.h"
#include "script/RecordStatus.h"
#include "script/ScriptBytes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTextCodec>
#include <QVector>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>

// A property that does not hold is a finding: it is printed and the process aborts, so libFuzzer
// keeps the input and prints the stack that led here.
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzSupport::fail(__FILE__, __LINE__, #condition, what);                               \
    } while (0)

// The same for two texts that must be equal; where they part is printed.
#define FUZZ_CHECK_EQUAL(actual, expected, what)                                                   \
    do {                                                                                           \
        const QString actualText = (actual);                                                       \
        const QString expectedText = (expected);                                                   \
        if (actualText != expectedText)                                                            \
            FuzzSupport::failUnequal(__FILE__, __LINE__, actualText, expectedText, what);          \
    } while (0)

namespace FuzzSupport {

[[noreturn]] inline void fail(const char *file, int line, const char *condition, const char *what)
{
    std::fprintf(stderr, "\nPROPERTY FAILED at %s:%d: %s\n  (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

// Prints both texts from a little before the first character where they differ, each character
// as its code, then fails.
[[noreturn]] inline void failUnequal(const char *file, int line, const QString &actual,
                                     const QString &expected, const char *what)
{
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    const auto codes = [at](const QString &text) {
        QByteArray out;
        for (int i = std::max(0, at - 8); i < std::min(int(text.size()), at + 8); ++i)
            out += QByteArray::number(text.at(i).unicode(), 16) + ' ';
        return out;
    };
    std::fprintf(stderr, "\ntexts differ at %d (sizes %d and %d)\n  actual:   %s\n  expected: %s\n",
                 at, int(actual.size()), int(expected.size()), codes(actual).constData(),
                 codes(expected).constData());
    fail(file, line, "the texts are equal", what);
}

// A copy of some bytes in a heap block of exactly their size, seen through a QByteArray that
// does not own it: a read one byte past the end is then caught by AddressSanitizer, which the
// terminator that QByteArray keeps behind its own data would hide.
class ExactBytes {
public:
    explicit ExactBytes(const QByteArray &bytes)
        : size(bytes.size()), block(new char[size_t(bytes.size()) + (bytes.isEmpty() ? 1 : 0)])
    {
        if (size > 0)
            std::memcpy(block.get(), bytes.constData(), size_t(size));
    }
    QByteArray view() const { return QByteArray::fromRawData(block.get(), size); }

private:
    int size;
    std::unique_ptr<char[]> block;
};

// Deterministic choices derived from the input, so that every finding replays exactly. Each use
// takes a stream of its own (the salt), so that a check added to one use leaves the choices of
// the others, and so the saved findings, as they were.
class Rng {
public:
    Rng(const uint8_t *data, size_t size, uint64_t salt)
    {
        uint64_t hash = 1469598103934665603ULL ^ (salt * 0x9E3779B97F4A7C15ULL);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211ULL;
        state = hash;
    }
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1
    int below(int bound) { return bound <= 0 ? 0 : int(next() % uint64_t(bound)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }

private:
    uint64_t state;
};

// Findings already reported and not mended yet, named in ZELVAR_FUZZ_KNOWN (comma-separated), are
// stepped over so that a run can look for new ones. Nothing is stepped over by default.
inline bool knownFinding(const char *name)
{
    const QByteArray known = qgetenv("ZELVAR_FUZZ_KNOWN");
    return known.split(',').contains(QByteArray(name));
}

inline QTextCodec *codecNamed(const char *name)
{
    QTextCodec *codec = QTextCodec::codecForName(name);
    FUZZ_CHECK(codec, "the codec is available");
    return codec;
}

// The codecs a script may be read or written in; null stands for "not set yet".
inline QTextCodec *randomScriptCodec(Rng &rng)
{
    switch (rng.below(4)) {
    case 0:
        return nullptr;
    case 1:
        return codecNamed("CP1251");
    default:
        return codecNamed("Shift-JIS");
    }
}

// A localized text as a translator might type it, or worse: Latin, Cyrillic, Japanese, characters
// that neither script codec holds, a zero character, an astral character, now and then one long
// enough to overflow a 16-bit length or distance.
inline QString randomText(Rng &rng, bool allowLong)
{
    static const char16_t *const pieces[] = {
        u"a",          u"Hello",  u" ",      u"Привет", u"ёЁ", u"こんにちは",
        u"世界",       u"\u3000", u"€",      u"\u00A0", u"\n", u"\"",
        u"\U0001F600", u"\uFFFD", u"\u0000", u"ｱ",      u"～", u"\\",
    };
    const int pieceCount = int(sizeof(pieces) / sizeof(pieces[0]));
    QString text;
    if (allowLong && rng.chance(48)) {
        const int repeat = 20000 + rng.below(30000);
        text.reserve(repeat);
        const QString unit = QString::fromUtf16(pieces[rng.below(pieceCount)]);
        for (int i = 0; i < repeat; ++i)
            text += unit.isEmpty() ? QString(QChar(0)) : unit;
        return text;
    }
    const int count = rng.below(12);
    for (int i = 0; i < count; ++i) {
        const char16_t *piece = pieces[rng.below(pieceCount)];
        if (piece[0] == 0)
            text += QChar(0);
        else
            text += QString::fromUtf16(piece);
    }
    return text;
}

// One interpreter run over bytes, with its own cursor, return stack and model.
struct Walk {
    DatObject model;
    QVector<int> returnStack;
    int startCursor = 8;
    int cursor = 8;
    int outputLimit = DefaultWalkOutputLimit;
    bool quiet = false;
    std::function<void(const QString &)> takeOutput = nullptr;
    QString output;
    WalkResult result;

    void run(const QByteArray &data, QTextCodec *codec, bool executeGoto, bool fillDatObject)
    {
        cursor = startCursor;
        WalkState state{data, cursor, codec, returnStack, executeGoto, fillDatObject, model};
        state.outputLimit = outputLimit;
        state.quiet = quiet;
        state.takeOutput = takeOutput;
        result = runInterpreter(state, output);
    }
};

// The same walk without its text: it must end exactly as the printing walk did, printing
// nothing.
inline void checkQuietTwin(const Walk &printing, const QVector<int> &returnStackBefore,
                           const QByteArray &data, QTextCodec *codec, bool executeGoto,
                           bool fillDatObject)
{
    Walk quiet;
    quiet.startCursor = printing.startCursor;
    quiet.returnStack = returnStackBefore;
    quiet.quiet = true;
    quiet.run(data, codec, executeGoto, fillDatObject);
    FUZZ_CHECK(quiet.output.isEmpty(), "a quiet walk prints nothing");
    FUZZ_CHECK(quiet.result.status == printing.result.status &&
                   quiet.result.errorReport == printing.result.errorReport &&
                   quiet.result.maxMessageLength == printing.result.maxMessageLength &&
                   quiet.result.commandsWalked == printing.result.commandsWalked &&
                   quiet.result.lastCommandStart == printing.result.lastCommandStart &&
                   quiet.cursor == printing.cursor && quiet.returnStack == printing.returnStack,
               "a quiet walk stops where and as the printing walk does");
    FUZZ_CHECK(quiet.model.commands.size() == printing.model.commands.size() &&
                   quiet.model.links.size() == printing.model.links.size() &&
                   quiet.model.unresolvedLinks == printing.model.unresolvedLinks,
               "a quiet walk fills the same model");
    for (int i = 0; i < quiet.model.commands.size(); ++i)
        FUZZ_CHECK(quiet.model.commands.at(i).offset == printing.model.commands.at(i).offset &&
                       quiet.model.commands.at(i).bytes == printing.model.commands.at(i).bytes,
                   "a quiet walk hands the model the same commands");
    for (int i = 0; i < quiet.model.links.size(); ++i)
        FUZZ_CHECK(quiet.model.links.at(i).toCommand == printing.model.links.at(i).toCommand &&
                       quiet.model.links.at(i).toAddress == printing.model.links.at(i).toAddress,
                   "a quiet walk links the same commands");
    FUZZ_CHECK(printing.output.endsWith(
                   printing.result.errorReport + QStringLiteral("Максимальная длина сообщения: ") +
                   QString::number(printing.result.maxMessageLength) + QLatin1Char('\n')),
               "the error report is what the walk printed last");
}

// The quiet twin of a walk, the same walk handing its text on in pieces, and the same walk
// printing UTF-8 in pieces. A quiet walk has no output limit, so it is compared only where the
// limit did not end the printing walk.
inline void checkQuietAndStreamedTwins(const Walk &printing, const QVector<int> &returnStackBefore,
                                       const QByteArray &data, QTextCodec *codec, bool executeGoto,
                                       bool fillDatObject)
{
    if (printing.result.status != WalkStatus::OutputTooLong)
        checkQuietTwin(printing, returnStackBefore, data, codec, executeGoto, fillDatObject);

    Walk streamed;
    streamed.startCursor = printing.startCursor;
    streamed.returnStack = returnStackBefore;
    streamed.outputLimit = printing.outputLimit;
    QString pieces;
    streamed.takeOutput = [&pieces](const QString &piece) { pieces += piece; };
    streamed.run(data, codec, executeGoto, fillDatObject);
    FUZZ_CHECK(streamed.output.isEmpty() && pieces == printing.output,
               "a walk that hands its text on hands on all of it, in order");
    FUZZ_CHECK(streamed.result.status == printing.result.status &&
                   streamed.cursor == printing.cursor,
               "and ends as the walk that keeps it");

    // The command-line tool's walk prints UTF-8 and hands it on in pieces.
    DatObject utf8Model;
    QVector<int> utf8ReturnStack = returnStackBefore;
    int utf8Cursor = printing.startCursor;
    WalkState state{data,        utf8Cursor,    codec,    utf8ReturnStack,
                    executeGoto, fillDatObject, utf8Model};
    state.outputLimit = printing.outputLimit;
    QByteArray utf8Pieces;
    state.takeUtf8Output = [&utf8Pieces](const Utf8Text &piece) {
        utf8Pieces.append(piece.constData(), int(piece.byteCount()));
    };
    Utf8Text utf8Left;
    const WalkResult utf8Result = runInterpreter(state, utf8Left);
    FUZZ_CHECK(utf8Left.isEmpty() && utf8Pieces == printing.output.toUtf8(),
               "a walk printing UTF-8 prints the walk's text in UTF-8");
    FUZZ_CHECK(utf8Result.status == printing.result.status &&
                   utf8Result.errorReport == printing.result.errorReport &&
                   utf8Result.commandsWalked == printing.result.commandsWalked &&
                   utf8Cursor == printing.cursor && utf8ReturnStack == printing.returnStack &&
                   utf8Model.commands.size() == printing.model.commands.size(),
               "and ends as the walk printing UTF-16");
}

// What must hold for any model an interpreter run filled, whatever the input.
inline void checkModel(const DatObject &model)
{
    using namespace ScriptBytes;
    QHash<int, int> firsts;
    for (int i = 0; i < model.commands.size(); ++i) {
        FUZZ_CHECK(!model.commands.at(i).bytes.isEmpty(), "no command is empty");
        if (!firsts.contains(model.commands.at(i).offset))
            firsts.insert(model.commands.at(i).offset, i);
    }

    int linkCount = 0;
    for (int i = 0; i < model.commands.size(); ++i) {
        const DatCommand &command = model.commands.at(i);
        if (!isLinkOpcode(opcodeOf(command.bytes)))
            continue;
        FUZZ_CHECK(command.bytes.size() == JumpCommandSize, "a jump or call is three bytes long");
        FUZZ_CHECK(linkCount < model.links.size(), "every jump and call has a link");
        const DatLink &link = model.links.at(linkCount++);
        FUZZ_CHECK(link.fromCommand == i, "links follow their jumps in command order");
        FUZZ_CHECK(link.toAddress ==
                       command.offset + command.bytes.size() + int16At(command.bytes, 1),
                   "the target counts from the end of the jump");
        FUZZ_CHECK(link.fieldPos == JumpFieldPos && link.fieldWidth == JumpFieldWidth,
                   "the distance field is bytes 1 and 2");
        FUZZ_CHECK(link.toCommand == firsts.value(link.toAddress, -1),
                   "a link points at the first command at its target, or nowhere");
    }
    FUZZ_CHECK(linkCount == model.links.size(), "no link without a jump");

    QVector<int> pending;
    for (int i = 0; i < model.links.size(); ++i) {
        if (model.links.at(i).toCommand == -1)
            pending.append(i);
    }
    FUZZ_CHECK(model.unresolvedLinks == pending,
               "the unresolved links are exactly those without target, in order");

    QHash<int, int> entries;
    for (const LocalizedText &entry : model.localizedTexts) {
        FUZZ_CHECK(model.isTextCommand(entry.commandIndex),
                   "localized texts belong to text commands only");
        FUZZ_CHECK(!entries.contains(entry.commandIndex), "at most one text per record");
        entries.insert(entry.commandIndex, 1);
    }
}

// A walk with goto off visits the commands back to back in file order, each holding exactly
// the bytes of the file at its offset.
inline void checkLinearWalk(const Walk &walk, const QByteArray &data)
{
    qint64 pos = walk.startCursor;
    for (const DatCommand &command : walk.model.commands) {
        FUZZ_CHECK(command.offset == pos, "commands lie back to back");
        FUZZ_CHECK(command.bytes == data.mid(int(pos), command.bytes.size()),
                   "a command holds the file's bytes at its offset");
        pos += command.bytes.size();
    }
    FUZZ_CHECK(walk.result.commandsWalked == walk.model.commands.size(),
               "every walked command reached the model");
    switch (walk.result.status) {
    case WalkStatus::Completed:
        if (walk.startCursor < data.size()) {
            FUZZ_CHECK(pos == data.size(), "a completed walk covers the data to its end");
            FUZZ_CHECK(walk.cursor == data.size(), "a completed walk stops at the end");
        } else {
            FUZZ_CHECK(walk.model.commands.isEmpty(), "a walk from the end walks nothing");
        }
        break;
    case WalkStatus::UnknownCombination:
        FUZZ_CHECK(walk.cursor == pos, "an undecodable command leaves the cursor at its opcode");
        break;
    case WalkStatus::OutOfRange:
        FUZZ_CHECK(walk.cursor >= pos, "the failed field lies in the failing command");
        break;
    case WalkStatus::OutputTooLong:
        FUZZ_CHECK(walk.outputLimit < DefaultWalkOutputLimit, "only a short limit is reached");
        FUZZ_CHECK(walk.cursor == pos, "a walk whose output is full stops between commands");
        break;
    case WalkStatus::ReturnWithoutCall:
    case WalkStatus::TooManyCommands:
        FUZZ_CHECK(false, "only a walk with goto on takes returns or loops");
    }
}

inline int countLines(const QString &text)
{
    return int(text.count(QLatin1Char('\n')));
}

// A text command as written: its bytes as read when its translation is its source and those
// bytes read as the source in the codec; else the command rebuilt around a text that reads back
// as the translation (or the source) in the codec, whatever code it takes for a character the
// codec writes in several ways.
inline void checkWrittenText(const DatObject &model, int index, const QString &text,
                             QTextCodec *codec)
{
    using namespace ScriptBytes;
    const DatCommand &command = model.commands.at(index);
    const int opcode = opcodeOf(command.bytes);
    const QString source = model.sourceText(index);
    const bool untranslated = RecordStatus::isUntranslatedText(source, text);
    const QByteArray prefix =
        isDialogueOpcode(opcode)
            ? command.bytes.left(dialogueTextLengthPos(uint16At(command.bytes, 1)))
            : command.bytes.left(1);
    const QByteArray readText = command.bytes.mid(prefix.size() + 2);
    if (untranslated && command.outBytes == command.bytes) {
        FUZZ_CHECK(codec->toUnicode(readText) == source,
                   "an untranslated record keeps its bytes only where they read as its source");
        return;
    }
    const QByteArray out = command.outBytes.toByteArray();
    FUZZ_CHECK(out.startsWith(prefix), "a rebuilt text command keeps what stands before its text");
    FUZZ_CHECK(out.size() >= prefix.size() + 2 &&
                   uint16At(out, prefix.size()) == out.size() - prefix.size() - 2,
               "a rebuilt text command's length field holds its text's size");
    const QString written = untranslated ? source : text;
    FUZZ_CHECK(codec->toUnicode(out.mid(prefix.size() + 2)) ==
                   codec->toUnicode(codec->fromUnicode(written)),
               "a command is written around its new text");
}

// The writer's output against what its model says: the header, every command rebuilt around its
// localized text and every resolved jump relocated, the rest byte for byte as read.
inline void checkWrittenScript(const DatObject &model, const QByteArray &script,
                               QTextCodec *localizedCodec)
{
    using namespace ScriptBytes;
    FUZZ_CHECK(script.size() >= 8, "a script has its header");
    FUZZ_CHECK(script.startsWith(QByteArray("OBJ\0", 4)), "the header starts with OBJ and 0");
    const quint32 recorded = quint32(uint8_t(script.at(4))) | quint32(uint8_t(script.at(5))) << 8 |
                             quint32(uint8_t(script.at(6))) << 16 |
                             quint32(uint8_t(script.at(7))) << 24;
    FUZZ_CHECK(recorded == quint32(script.size()), "the header holds the file size");

    QVector<qint64> startOf(model.commands.size() + 1, 8);
    for (int i = 0; i < model.commands.size(); ++i)
        startOf[i + 1] = startOf.at(i) + model.commands.at(i).outBytes.size();
    FUZZ_CHECK(startOf.last() == script.size(), "the file is the header and the commands");

    QTextCodec *const codec = localizedCodec ? localizedCodec : codecNamed("Shift-JIS");
    QHash<int, int> linkOf;
    for (int j = 0; j < model.links.size(); ++j)
        linkOf.insert(model.links.at(j).fromCommand, j);
    for (int i = 0; i < model.commands.size(); ++i) {
        const DatCommand &command = model.commands.at(i);
        FUZZ_CHECK(script.mid(int(startOf.at(i)), command.outBytes.size()) == command.outBytes,
                   "every command is written as its outBytes, in order");
        QByteArray expected = command.bytes;
        const int opcode = opcodeOf(command.bytes);
        const int entry = model.findLocalizedText(i);
        if (entry != -1 && isTextOpcode(opcode)) {
            checkWrittenText(model, i, model.localizedTexts.at(entry).text, codec);
            continue;
        }
        if (linkOf.contains(i) && model.links.at(linkOf.value(i)).toCommand != -1) {
            const DatLink &link = model.links.at(linkOf.value(i));
            const qint64 distance = startOf.at(link.toCommand) - startOf.at(i + 1);
            FUZZ_CHECK(distance >= MinDistance && distance <= MaxDistance,
                       "a written distance fits its field");
            putInt16(expected, JumpFieldPos, int(distance));
        }
        FUZZ_CHECK(command.outBytes == expected,
                   "a command is written as read, around its new text, or with its new distance");
    }
}

// Builds the localized script and checks it; on failure the model's outBytes stay as they were.
// Returns whether a script was built.
inline bool writeAndCheck(DatObject &model, QByteArray *script)
{
    QVector<QByteArray> before;
    for (const DatCommand &command : model.commands)
        before.append(command.outBytes);
    QString error;
    if (!model.buildLocalizedScript(script, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused write says why");
        for (int i = 0; i < model.commands.size(); ++i)
            FUZZ_CHECK(model.commands.at(i).outBytes == before.at(i),
                       "a refused write changes nothing");
        return false;
    }
    checkWrittenScript(model, *script, model.localizedCodec);
    return true;
}

// The written script, walked again with goto off, must decode into exactly the commands the
// writer emitted, with every link that the source resolved resolved to the same command. This
// holds for a source walk with goto off that started after the header and reached the end: then
// the model holds every command of the file, once, in file order.
inline void checkRewalk(const Walk &source, const QByteArray &sourceData, const QByteArray &script,
                        QTextCodec *codec)
{
    ExactBytes written(script);
    Walk again;
    again.run(written.view(), codec, false, true);
    checkModel(again.model);
    checkLinearWalk(again, written.view());
    FUZZ_CHECK(again.result.status == WalkStatus::Completed,
               "the written script walks to its end again");
    FUZZ_CHECK(again.model.commands.size() == source.model.commands.size(),
               "the written script has the same number of commands");
    for (int i = 0; i < source.model.commands.size(); ++i)
        FUZZ_CHECK(again.model.commands.at(i).bytes == source.model.commands.at(i).outBytes,
                   "the written script decodes into the commands the writer emitted");
    FUZZ_CHECK(again.model.links.size() == source.model.links.size(), "the same links");
    for (int j = 0; j < source.model.links.size(); ++j) {
        if (source.model.links.at(j).toCommand != -1)
            FUZZ_CHECK(again.model.links.at(j).toCommand == source.model.links.at(j).toCommand,
                       "a resolved link still reaches the same command");
    }
    FUZZ_CHECK(again.model.unresolvedLinks.size() <= source.model.unresolvedLinks.size(),
               "writing adds no unresolved link");
    if (source.model.localizedTexts.isEmpty())
        FUZZ_CHECK(script.mid(8) == sourceData.mid(8),
                   "without translations the commands are written byte for byte");
}

} // namespace FuzzSupport
