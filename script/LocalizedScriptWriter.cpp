#include "script/DatObject.h"

#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/ModelSupport.h"
#include "script/ScriptBytes.h"

#include <QTextCodec>

using namespace ScriptBytes;
using ModelSupport::setError;

namespace {

constexpr int HeaderSize = 8;
// The largest script the writer builds in memory: a byte array holds a little under 2 GiB.
constexpr qint64 MaxScriptSize = 0x7FFF0000;

} // namespace

bool DatObject::buildLocalizedScript(QByteArray *out, QString *error)
{
    // Built aside and stored only when the whole script fits its fields.
    QVector<QByteArray> rebuilt;
    rebuilt.reserve(commands.size());
    for (const DatCommand &command : qAsConst(commands))
        rebuilt.append(command.bytes);

    QTextCodec *const codec = ModelSupport::codecOr(localizedCodec, ModelSupport::shiftJisCodec());
    for (const LocalizedText &entry : qAsConst(localizedTexts)) {
        if (entry.commandIndex < 0 || entry.commandIndex >= commands.size())
            continue;
        const QByteArray &bytes = commands.at(entry.commandIndex).bytes;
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
        if (index > 0 && takesNextCommandIn(rebuilt.at(index - 1), replacement)) {
            setError(error, QStringLiteral("The text of command %1 is %2 bytes long, which the "
                                           "game would read as part of command %3 in front of "
                                           "it. Make the text one byte longer or shorter. "
                                           "Nothing was written.")
                                .arg(index)
                                .arg(encoded.size())
                                .arg(index - 1));
            return false;
        }
        rebuilt[index] = replacement;
    }

    // Start of every command in the new file; a distance runs from the end of the jump
    // command to the start of its target.
    QVector<qint64> startOf(rebuilt.size() + 1, 0);
    for (int i = 0; i < rebuilt.size(); ++i)
        startOf[i + 1] = startOf.at(i) + rebuilt.at(i).size();
    const qint64 totalSize = HeaderSize + startOf.last();
    if (totalSize > MaxScriptSize) {
        setError(error, QStringLiteral("The script would be %1 bytes long, too large to write. "
                                       "Nothing was written.")
                            .arg(totalSize));
        return false;
    }

    for (const DatLink &link : qAsConst(links)) {
        // A link whose target was never walked keeps the distance it was read with.
        if (link.fromCommand < 0 || link.fromCommand >= rebuilt.size() || link.toCommand < 0 ||
            link.toCommand >= rebuilt.size() || link.fieldWidth != JumpFieldWidth)
            continue;
        QByteArray &jump = rebuilt[link.fromCommand];
        if (link.fieldPos < 0 || link.fieldPos + JumpFieldWidth > jump.size())
            continue;
        const qint64 distance = startOf.at(link.toCommand) - startOf.at(link.fromCommand + 1);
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
        putInt16(jump, link.fieldPos, int(distance));
    }

    QByteArray script;
    script.reserve(int(totalSize));
    script.append("OBJ", 3);
    script.append(5, '\0');
    for (int i = 0; i < rebuilt.size(); ++i) {
        script += rebuilt.at(i);
        commands[i].outBytes = rebuilt.at(i);
    }
    const quint32 size = quint32(script.size());
    for (int i = 0; i < 4; ++i)
        script[4 + i] = char((size >> (8 * i)) & 0xFF);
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
