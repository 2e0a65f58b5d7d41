#include "script/DatObject.h"

#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/ModelSupport.h"
#include "script/ScriptBytes.h"

#include <QPair>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

using namespace ScriptBytes;
using ModelSupport::setError;

namespace {

constexpr int HeaderSize = 8;
// The largest script the writer builds in memory: a byte array holds a little under 2 GiB.
constexpr qint64 MaxScriptSize = 0x7FFF0000;

} // namespace

bool DatObject::buildLocalizedScript(QByteArray *out, QString *error)
{
    // Every check comes before anything is stored: the commands that change are rebuilt aside,
    // the others are copied into the script from their bytes as read.
    struct RebuiltText {
        int index;
        QByteArray bytes;
    };
    QVector<RebuiltText> rebuiltTexts;
    QTextCodec *const codec = ModelSupport::codecOr(localizedCodec, ModelSupport::shiftJisCodec());
    for (const LocalizedText &entry : qAsConst(localizedTexts)) {
        if (entry.commandIndex < 0 || entry.commandIndex >= commands.size())
            continue;
        const CommandBytes &bytes = commands.at(entry.commandIndex).bytes;
        const int opcode = opcodeOf(bytes);
        if (!isTextOpcode(opcode))
            continue;
        const QByteArray encoded = codec->fromUnicode(entry.text);
        if (encoded.size() > MaxFieldLength) {
            setError(error, QStringLiteral("The text of command %1 is %2 bytes long; a script "
                                           "text holds at most %3 bytes. Nothing was written.")
                                .arg(entry.commandIndex)
                                .arg(encoded.size())
                                .arg(MaxFieldLength));
            return false;
        }
        QByteArray replacement;
        if (isDialogueOpcode(opcode))
            replacement =
                bytes.left(dialogueTextLengthPos(uint16At(bytes, DialogueAudioLengthPos)));
        else
            replacement = bytes.left(1);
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
        rebuiltTexts.append({index, replacement});
    }
    // In command order; of two entries for one command the later one counts, as it did when
    // it overwrote the earlier.
    std::stable_sort(rebuiltTexts.begin(), rebuiltTexts.end(),
                     [](const RebuiltText &a, const RebuiltText &b) { return a.index < b.index; });
    const auto last =
        std::unique(rebuiltTexts.rbegin(), rebuiltTexts.rend(),
                    [](const RebuiltText &a, const RebuiltText &b) { return a.index == b.index; });
    rebuiltTexts.erase(rebuiltTexts.begin(), last.base());

    qint64 totalSize = HeaderSize;
    for (const DatCommand &command : qAsConst(commands))
        totalSize += command.bytes.size();
    for (const RebuiltText &text : qAsConst(rebuiltTexts))
        totalSize += text.bytes.size() - commands.at(text.index).bytes.size();
    if (totalSize > MaxScriptSize) {
        setError(error, QStringLiteral("The script would be %1 bytes long, too large to write. "
                                       "Nothing was written.")
                            .arg(totalSize));
        return false;
    }
    // Start of every command in the new file; a distance runs from the end of the jump command
    // to the start of its target.
    QVector<int> startOf(commands.size() + 1, HeaderSize);
    for (int i = 0, next = 0; i < commands.size(); ++i) {
        int size = commands.at(i).bytes.size();
        if (next < rebuiltTexts.size() && rebuiltTexts.at(next).index == i)
            size = rebuiltTexts.at(next++).bytes.size();
        startOf[i + 1] = startOf.at(i) + size;
    }
    const auto sizeOf = [&](int i) { return startOf.at(i + 1) - startOf.at(i); };

    // The jumps that get a new distance, checked before the script is built.
    QVector<QPair<int, int>> distances; // position in the script, distance
    for (const DatLink &link : qAsConst(links)) {
        // A link whose target was never walked keeps the distance it was read with.
        if (link.fromCommand < 0 || link.fromCommand >= commands.size() || link.toCommand < 0 ||
            link.toCommand >= commands.size() || link.fieldWidth != JumpFieldWidth)
            continue;
        if (link.fieldPos < 0 || link.fieldPos + JumpFieldWidth > sizeOf(link.fromCommand))
            continue;
        const qint64 distance =
            qint64(startOf.at(link.toCommand)) - startOf.at(link.fromCommand + 1);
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
        distances.append({startOf.at(link.fromCommand) + link.fieldPos, int(distance)});
    }

    QByteArray script(int(totalSize), Qt::Uninitialized);
    char *const begin = script.data();
    std::memcpy(begin, "OBJ", 3);
    begin[3] = 0;
    for (int i = 0; i < 4; ++i)
        begin[4 + i] = char((quint32(totalSize) >> (8 * i)) & 0xFF);
    for (int i = 0, next = 0; i < commands.size(); ++i) {
        const char *from = commands.at(i).bytes.constData();
        if (next < rebuiltTexts.size() && rebuiltTexts.at(next).index == i)
            from = rebuiltTexts.at(next++).bytes.constData();
        std::memcpy(begin + startOf.at(i), from, size_t(sizeOf(i)));
    }
    for (const auto &distance : qAsConst(distances)) {
        begin[distance.first] = char(distance.second & 0xFF);
        begin[distance.first + 1] = char((distance.second >> 8) & 0xFF);
    }
    // The commands as written share the script's bytes.
    for (int i = 0; i < commands.size(); ++i)
        commands[i].outBytes = CommandBytes(script, startOf.at(i), sizeOf(i));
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
