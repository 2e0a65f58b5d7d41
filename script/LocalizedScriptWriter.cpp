#include "script/DatObject.h"

#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/ModelSupport.h"
#include "script/RecordStatus.h"
#include "script/ScriptBytes.h"

#include <QHash>
#include <QPair>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ScriptBytes;
using ModelSupport::setError;

namespace {

constexpr int HeaderSize = 8;
// The largest script the writer builds in memory: a byte array holds a little under 2 GiB.
constexpr qint64 MaxScriptSize = 0x7FFF0000;

constexpr int ShiftJisMib = 17;

// A text command built again around its new text, or kept as read (keep: bytes unused).
struct RebuiltText {
    int index;
    QByteArray bytes;
    int growth; // bytes more than the command as read
    bool keep;
};

// Where a text command's text lies in its bytes, as sourceText reads it.
struct TextField {
    int start;
    int length;
};

TextField textFieldOf(const CommandBytes &bytes, int opcode)
{
    const int pos = isDialogueOpcode(opcode)
                        ? dialogueTextLengthPos(uint16At(bytes, DialogueAudioLengthPos))
                        : SceneNameTextLengthPos;
    if (pos < 0 || pos + 2 > bytes.size())
        return {int(bytes.size()), 0};
    return {pos + 2, qMin(uint16At(bytes, pos), int(bytes.size()) - pos - 2)};
}

bool isShiftJisLead(uchar byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The Shift-JIS codes of the characters that have several (NEC and IBM extensions that repeat
// JIS X 0208 and each other): the codec reads each of them and writes only one.
class SharedShiftJisCodes {
public:
    static const SharedShiftJisCodes &instance()
    {
        static const SharedShiftJisCodes codes;
        return codes;
    }
    // The character of a two-byte code (lead byte × 256 + trail byte) when it has several codes,
    // else 0.
    char16_t characterOf(int code) const { return characterOfCode[size_t(code)]; }
    bool hasSeveralCodes(char16_t c) const { return codeOfCharacter[c] != 0; }
    // The code the codec writes for such a character.
    int codecCodeOf(char16_t c) const { return codeOfCharacter[c]; }

private:
    SharedShiftJisCodes() : characterOfCode(0x10000, 0), codeOfCharacter(0x10000, 0)
    {
        QTextCodec *const codec = ModelSupport::shiftJisCodec();
        std::vector<char16_t> decoded(0x10000, 0);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isShiftJisLead(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char code[2] = {char(lead), char(trail)};
                QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
                const QString c = codec->toUnicode(code, 2, &state);
                if (state.invalidChars > 0 || c.size() != 1 || c.at(0).unicode() == 0 ||
                    c.at(0).unicode() == 0xFFFD || c.at(0).isSurrogate())
                    continue;
                decoded[size_t(lead << 8 | trail)] = c.at(0).unicode();
                const QByteArray written = codec->fromUnicode(c);
                const int writtenCode =
                    written.size() == 2 ? (uchar(written[0]) << 8 | uchar(written[1])) : 0;
                if (writtenCode != 0 && writtenCode != (lead << 8 | trail))
                    codeOfCharacter[c.at(0).unicode()] = char16_t(writtenCode);
            }
        }
        for (size_t code = 0; code < decoded.size(); ++code) {
            if (decoded[code] != 0 && codeOfCharacter[decoded[code]] != 0)
                characterOfCode[code] = decoded[code];
        }
    }

    std::vector<char16_t> characterOfCode;
    std::vector<char16_t> codeOfCharacter;
};

// Encodes translations in Shift-JIS with the code the source script uses for a character that
// has several, where the script uses one (the first it holds), so that a translation keeps the
// game's choice; the codec's own code elsewhere.
class SourceCodes {
public:
    explicit SourceCodes(const DatObject &model) : model(model) {}

    // False, leaving out alone, when the text holds no character the source writes otherwise.
    bool encode(QTextCodec *codec, const QString &text, QByteArray *out)
    {
        const SharedShiftJisCodes &shared = SharedShiftJisCodes::instance();
        const QChar *chars = text.constData();
        int from = 0;
        QByteArray encoded;
        for (int i = 0; i < text.size(); ++i) {
            const char16_t c = chars[i].unicode();
            if (!shared.hasSeveralCodes(c))
                continue;
            const int code = sourceCodeOf(c);
            if (code == 0 || code == shared.codecCodeOf(c))
                continue;
            encoded += codec->fromUnicode(chars + from, i - from);
            encoded += char(code >> 8);
            encoded += char(code & 0xFF);
            from = i + 1;
        }
        if (from == 0)
            return false;
        encoded += codec->fromUnicode(chars + from, text.size() - from);
        *out = encoded;
        return true;
    }

private:
    int sourceCodeOf(char16_t c)
    {
        if (!scanned)
            scan();
        return firstCodeOf.value(c, 0);
    }
    void scan()
    {
        scanned = true;
        const SharedShiftJisCodes &shared = SharedShiftJisCodes::instance();
        for (const DatCommand &command : model.commands) {
            const int opcode = opcodeOf(command.bytes);
            if (!isTextOpcode(opcode))
                continue;
            const TextField field = textFieldOf(command.bytes, opcode);
            const uchar *text =
                reinterpret_cast<const uchar *>(command.bytes.constData()) + field.start;
            for (int i = 0; i < field.length; ++i) {
                if (!isShiftJisLead(text[i]) || i + 1 >= field.length)
                    continue;
                const int code = text[i] << 8 | text[i + 1];
                ++i;
                const char16_t c = shared.characterOf(code);
                if (c != 0 && !firstCodeOf.contains(c))
                    firstCodeOf.insert(c, code);
            }
        }
    }

    const DatObject &model;
    bool scanned = false;
    QHash<char16_t, int> firstCodeOf;
};

bool sameCodec(QTextCodec *a, QTextCodec *b)
{
    return a == b || (a && b && a->mibEnum() == b->mibEnum());
}

// The text commands that change, in command order, every one checked; false plus the error of
// the first that cannot be written. A record whose translation is its source (the editor's
// closing line feed aside) is written as its source: with its bytes as read where they hold the
// source in the codec, so that an untouched script comes back byte for byte.
bool rebuildTexts(const DatObject &model, QVector<RebuiltText> *rebuiltTexts, QString *error)
{
    const QVector<DatCommand> &commands = model.commands;
    QTextCodec *const codec =
        ModelSupport::codecOr(model.localizedCodec, ModelSupport::shiftJisCodec());
    QTextCodec *const sourceCodec =
        ModelSupport::codecOr(model.sourceCodec, ModelSupport::shiftJisCodec());
    const bool readInCodec = sameCodec(codec, sourceCodec);
    const bool shiftJis = codec->mibEnum() == ShiftJisMib;
    SourceCodes sourceCodes(model);
    for (const LocalizedText &entry : model.localizedTexts) {
        if (entry.commandIndex < 0 || entry.commandIndex >= commands.size())
            continue;
        const CommandBytes &bytes = commands.at(entry.commandIndex).bytes;
        const int opcode = opcodeOf(bytes);
        if (!isTextOpcode(opcode))
            continue;
        const TextField field = textFieldOf(bytes, opcode);
        const char *const readText = bytes.constData() + field.start;
        QByteArray encoded = codec->fromUnicode(entry.text);
        bool keep = readInCodec && encoded.size() == field.length &&
                    std::memcmp(encoded.constData(), readText, size_t(field.length)) == 0;
        // A text no longer than its source's bytes may be the source itself.
        const int textLength = entry.text.size() - (entry.text.endsWith(QLatin1Char('\n')) ? 1 : 0);
        if (!keep && textLength <= field.length) {
            const QString source = model.sourceText(entry.commandIndex);
            if (RecordStatus::isUntranslatedText(source, entry.text)) {
                keep = readInCodec || codec->toUnicode(readText, field.length) == source;
                if (!keep)
                    encoded = codec->fromUnicode(source);
            } else if (shiftJis) {
                sourceCodes.encode(codec, entry.text, &encoded);
            }
        } else if (!keep && shiftJis) {
            sourceCodes.encode(codec, entry.text, &encoded);
        }
        if (keep) {
            rebuiltTexts->append({entry.commandIndex, QByteArray(), 0, true});
            continue;
        }
        if (encoded.size() > MaxFieldLength) {
            setError(error, QStringLiteral("The text of command %1 is %2 bytes long; a script "
                                           "text holds at most %3 bytes. Nothing was written.")
                                .arg(entry.commandIndex)
                                .arg(encoded.size())
                                .arg(MaxFieldLength));
            return false;
        }
        // The command's bytes in front of its text, the new length and the new text.
        const int kept =
            isDialogueOpcode(opcode)
                ? qMin(dialogueTextLengthPos(uint16At(bytes, DialogueAudioLengthPos)), bytes.size())
                : 1;
        QByteArray replacement;
        replacement.reserve(kept + 2 + encoded.size());
        replacement.append(bytes.constData(), kept);
        appendInt16(replacement, encoded.size());
        replacement += encoded;
        const int index = entry.commandIndex;
        // The command in front is never rebuilt itself: a text command is no location command.
        if (index > 0 && takesNextCommandIn(commands.at(index - 1).bytes, replacement)) {
            setError(error, QStringLiteral("The text of command %1 is %2 bytes long, which the "
                                           "game would read as part of command %3 in front of "
                                           "it. Make the text one byte longer or shorter. "
                                           "Nothing was written.")
                                .arg(index)
                                .arg(encoded.size())
                                .arg(index - 1));
            return false;
        }
        rebuiltTexts->append({index, replacement, int(replacement.size()) - bytes.size(), false});
    }
    // In command order; of two entries for one command the later one counts, as it did when
    // it overwrote the earlier.
    std::stable_sort(rebuiltTexts->begin(), rebuiltTexts->end(),
                     [](const RebuiltText &a, const RebuiltText &b) { return a.index < b.index; });
    const auto last =
        std::unique(rebuiltTexts->rbegin(), rebuiltTexts->rend(),
                    [](const RebuiltText &a, const RebuiltText &b) { return a.index == b.index; });
    rebuiltTexts->erase(rebuiltTexts->begin(), last.base());
    rebuiltTexts->erase(std::remove_if(rebuiltTexts->begin(), rebuiltTexts->end(),
                                       [](const RebuiltText &text) { return text.keep; }),
                        rebuiltTexts->end());
    return true;
}

// Copies byte ranges one after another, a range that continues the one before it joined to it,
// so that a script of a million commands is copied in a few pieces.
class ScriptRun {
public:
    explicit ScriptRun(char *to) : to(to) {}
    void copy(const char *from, int size)
    {
        if (length > 0 && from == start + length) {
            length += size;
            return;
        }
        finish();
        start = from;
        length = size;
    }
    void finish()
    {
        if (length > 0)
            std::memcpy(to, start, size_t(length));
        to += length;
        length = 0;
    }

private:
    char *to;
    const char *start = nullptr;
    int length = 0;
};

// Where every command starts in the new script. Commands that lie one after another where they
// were read, as a walk leaves them, need no table with an entry each: a command starts where it
// was read, moved by the growth of the rebuilt texts in front of it, which is summed for blocks
// of commands. Commands from anywhere else get a start each.
class NewLayout {
public:
    NewLayout(const QVector<DatCommand> &commands, const QVector<RebuiltText> &rebuiltTexts)
        : commands(commands), rebuiltTexts(rebuiltTexts), count(commands.size())
    {
        qint64 growth = 0;
        for (const RebuiltText &text : rebuiltTexts)
            growth += text.growth;
        if (count > 0 && liesInOneRun()) {
            totalSize = HeaderSize + (end - commands.at(0).bytes.constData()) + growth;
            sumGrowthByBlock();
        } else {
            startEach();
        }
    }

    qint64 size() const { return totalSize; }
    // Valid for 0 to the count of commands, once size() fits a script.
    int startOf(int i) const
    {
        if (!starts.empty())
            return starts[size_t(i)];
        if (i == count)
            return int(totalSize);
        const size_t block = size_t(i) >> BlockShift;
        qint64 start = HeaderSize +
                       (commands.at(i).bytes.constData() - commands.at(0).bytes.constData()) +
                       growthBefore[block];
        for (int k = firstTextOf[block]; k < rebuiltTexts.size() && rebuiltTexts.at(k).index < i;
             ++k)
            start += rebuiltTexts.at(k).growth;
        return int(start);
    }
    int sizeOf(int i) const { return startOf(i + 1) - startOf(i); }

    // Copies every command as it is written to the script's bytes behind the header: commands
    // in one run between the rebuilt texts in one piece each.
    void copyCommands(char *to) const
    {
        if (!starts.empty()) {
            ScriptRun run(to);
            for (int i = 0, next = 0; i < count; ++i) {
                if (next < rebuiltTexts.size() && rebuiltTexts.at(next).index == i) {
                    const QByteArray &rebuilt = rebuiltTexts.at(next++).bytes;
                    run.copy(rebuilt.constData(), rebuilt.size());
                } else {
                    run.copy(commands.at(i).bytes.constData(), commands.at(i).bytes.size());
                }
            }
            run.finish();
            return;
        }
        const char *read = count > 0 ? commands.at(0).bytes.constData() : end;
        const auto copy = [&to](const char *from, qint64 size) {
            std::memcpy(to, from, size_t(size));
            to += size;
        };
        for (const RebuiltText &text : rebuiltTexts) {
            const CommandBytes &old = commands.at(text.index).bytes;
            copy(read, old.constData() - read);
            copy(text.bytes.constData(), text.bytes.size());
            read = old.constData() + old.size();
        }
        copy(read, end - read);
    }

private:
    static constexpr int BlockShift = 8;

    bool liesInOneRun()
    {
        const char *next = commands.at(0).bytes.constData();
        for (const DatCommand &command : commands) {
            if (command.bytes.constData() != next)
                return false;
            next += command.bytes.size();
        }
        end = next;
        return true;
    }
    void sumGrowthByBlock()
    {
        const size_t blocks = (size_t(count) >> BlockShift) + 1;
        growthBefore.resize(blocks);
        firstTextOf.resize(blocks);
        qint64 growth = 0;
        int k = 0;
        for (size_t block = 0; block < blocks; ++block) {
            const int first = int(block << BlockShift);
            for (; k < rebuiltTexts.size() && rebuiltTexts.at(k).index < first; ++k)
                growth += rebuiltTexts.at(k).growth;
            growthBefore[block] = growth;
            firstTextOf[block] = k;
        }
    }
    void startEach()
    {
        starts.resize(size_t(count) + 1);
        qint64 position = HeaderSize;
        for (int i = 0, next = 0; i < count; ++i) {
            starts[size_t(i)] = int(qMin(position, MaxScriptSize));
            if (next < rebuiltTexts.size() && rebuiltTexts.at(next).index == i)
                position += rebuiltTexts.at(next++).bytes.size();
            else
                position += commands.at(i).bytes.size();
        }
        starts[size_t(count)] = int(qMin(position, MaxScriptSize));
        totalSize = position;
    }

    const QVector<DatCommand> &commands;
    const QVector<RebuiltText> &rebuiltTexts;
    const int count;
    const char *end = nullptr;
    qint64 totalSize = HeaderSize;
    std::vector<qint64> growthBefore;
    std::vector<int> firstTextOf;
    std::vector<int> starts;
};

// The jumps that get a new distance: where each distance goes in the new script and what it is.
// False plus the error of the first jump whose distance its field cannot hold.
bool newDistances(const DatObject &model, const NewLayout &layout,
                  QVector<QPair<int, int>> *distances, QString *error)
{
    const int count = model.commands.size();
    distances->reserve(model.links.size());
    for (const DatLink &link : model.links) {
        // A link whose target was never walked keeps the distance it was read with.
        if (link.fromCommand < 0 || link.fromCommand >= count || link.toCommand < 0 ||
            link.toCommand >= count || link.fieldWidth != JumpFieldWidth)
            continue;
        if (link.fieldPos < 0 || link.fieldPos + JumpFieldWidth > layout.sizeOf(link.fromCommand))
            continue;
        // A distance runs from the end of the jump command to the start of its target.
        const qint64 distance =
            qint64(layout.startOf(link.toCommand)) - layout.startOf(link.fromCommand + 1);
        if (distance < MinDistance || distance > MaxDistance) {
            setError(error, QStringLiteral("The jump of command %1 needs the distance %2, which "
                                           "its field cannot hold (%3 to %4). Nothing was "
                                           "written.")
                                .arg(link.fromCommand)
                                .arg(distance)
                                .arg(MinDistance)
                                .arg(MaxDistance));
            return false;
        }
        distances->append({layout.startOf(link.fromCommand) + link.fieldPos, int(distance)});
    }
    return true;
}

} // namespace

bool DatObject::buildLocalizedScript(QByteArray *out, QString *error)
{
    // Every check comes before anything is stored: the commands that change are rebuilt aside,
    // the others are copied into the script from their bytes as read.
    QVector<RebuiltText> rebuiltTexts;
    if (!rebuildTexts(*this, &rebuiltTexts, error))
        return false;
    const NewLayout layout(commands, rebuiltTexts);
    const qint64 totalSize = layout.size();
    if (totalSize > MaxScriptSize) {
        setError(error, QStringLiteral("The script would be %1 bytes long, too large to write. "
                                       "Nothing was written.")
                            .arg(totalSize));
        return false;
    }
    QVector<QPair<int, int>> distances; // position in the script, distance
    if (!newDistances(*this, layout, &distances, error))
        return false;

    QByteArray script(int(totalSize), Qt::Uninitialized);
    char *const begin = script.data();
    std::memcpy(begin, "OBJ", 3);
    begin[3] = 0;
    for (int i = 0; i < 4; ++i)
        begin[4 + i] = char((quint32(totalSize) >> (8 * i)) & 0xFF);
    layout.copyCommands(begin + HeaderSize);
    // The commands as written share the script's bytes.
    DatCommand *const written = commands.data();
    CommandRanges writtenBytes(script, commands.size());
    int position = HeaderSize;
    for (int i = 0, next = 0; i < commands.size(); ++i) {
        int size = written[i].bytes.size();
        if (next < rebuiltTexts.size() && rebuiltTexts.at(next).index == i)
            size = rebuiltTexts.at(next++).bytes.size();
        written[i].outBytes = writtenBytes.range(position, size);
        position += size;
    }
    // Written where the commands as written see them.
    for (const auto &distance : qAsConst(distances)) {
        begin[distance.first] = char(distance.second & 0xFF);
        begin[distance.first + 1] = char((distance.second >> 8) & 0xFF);
    }
    if (out)
        *out = script;
    return true;
}

void DatObject::writeLocalizedScript(const QString &fileName)
{
    QByteArray script;
    QString error;
    if (!buildLocalizedScript(&script, &error)) {
        showMessage(error);
        return;
    }
    showMessage(QStringLiteral("length=") + QString::number(script.size()));
    if (!writeWholeFile(fileName, script, &error))
        showMessage(error);
}

bool DatObject::writeLocalizedScript(const QString &fileName, const UserFileWrite &rules)
{
    QByteArray script;
    QString error;
    if (!buildLocalizedScript(&script, &error)) {
        showMessage(error);
        return false;
    }
    error = QStringLiteral("Error opening file for writing.");
    QString reason;
    if (!ModelSupport::mayWriteUserFile(fileName, rules.keptFile, &reason) ||
        !writeWholeFile(fileName, script, &error, &reason)) {
        showMessage(ModelSupport::userFileFailure(error, fileName, reason));
        return false;
    }
    // Reported once it is true.
    showMessage(QStringLiteral("length=") + QString::number(script.size()));
    return true;
}
