#include "script/exchange/ExchangeRecords.h"

#include "parser/SpeakerNameTable.h"
#include "script/DatObject.h"
#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"

#include <QTextCodec>

namespace {

constexpr int NamePlateOpcode = 0x3D;

// The name plate after a command: 0x3D 0x00 and 0x01 show a speaker's name, 0x03 removes it.
void followNamePlate(const QByteArray &bytes, QString *speaker)
{
    if (ScriptBytes::opcodeOf(bytes) != NamePlateOpcode)
        return;
    const int kind = ScriptBytes::byteAt(bytes, 1);
    if (kind == 0x00 || kind == 0x01)
        *speaker = speakerName(ScriptBytes::uint16At(bytes, 2));
    else if (kind == 0x03)
        speaker->clear();
}

} // namespace

QString recordKindName(int opcode)
{
    switch (opcode) {
    case ScriptBytes::DialogueOpcode:
        return QStringLiteral("dialogue 0x03");
    case ScriptBytes::DialogueAltOpcode:
        return QStringLiteral("dialogue 0x69");
    case ScriptBytes::SceneNameOpcode:
        return QStringLiteral("scene title 0x75");
    default:
        return QStringLiteral("0x%1").arg(opcode, 2, 16, QLatin1Char('0'));
    }
}

QVector<RecordRow> exchangeRecords(const DatObject &model, QTextCodec *codec, bool withTranslations)
{
    QVector<RecordRow> rows;
    QString speaker;
    for (int i = 0; i < model.commands.size(); ++i) {
        const QByteArray &bytes = model.commands.at(i).bytes;
        followNamePlate(bytes, &speaker);
        if (!model.isTextCommand(i))
            continue;
        RecordRow row;
        row.index = i;
        row.opcode = ScriptBytes::opcodeOf(bytes);
        row.voice = model.audioFileName(i);
        if (row.opcode != ScriptBytes::SceneNameOpcode)
            row.speaker = speaker;
        row.source = model.sourceText(i);
        row.bytes = codec->fromUnicode(row.source).size();
        const int entry = withTranslations ? model.findLocalizedText(i) : -1;
        if (entry != -1 && model.localizedTexts.at(entry).text != row.source)
            row.translation = model.localizedTexts.at(entry).text;
        if (!row.translation.isEmpty())
            row.translationBytes = codec->fromUnicode(withClosingLineFeed(row.translation)).size();
        rows << row;
    }
    return rows;
}
