#include "script/exchange/ExchangeRecords.h"

#include "parser/SpeakerNameTable.h"
#include "script/DatObject.h"
#include "script/RecordSpeakers.h"
#include "script/RecordStatus.h"
#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"

#include <QTextCodec>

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
    const QVector<int> speakers = speakerCodesOfCommands(model);
    for (int i = 0; i < model.commands.size(); ++i) {
        if (!model.isTextCommand(i))
            continue;
        RecordRow row;
        row.index = i;
        row.opcode = ScriptBytes::opcodeOf(model.commands.at(i).bytes);
        row.voice = model.audioFileName(i);
        if (i < speakers.size() && speakers.at(i) >= 0)
            row.speaker = speakerName(speakers.at(i));
        row.source = model.sourceText(i);
        row.bytes = codec->fromUnicode(row.source).size();
        const int entry = withTranslations ? model.findLocalizedText(i) : -1;
        if (entry != -1 &&
            !RecordStatus::isUntranslatedText(row.source, model.localizedTexts.at(entry).text))
            row.translation = model.localizedTexts.at(entry).text;
        if (!row.translation.isEmpty())
            row.translationBytes = codec->fromUnicode(withClosingLineFeed(row.translation)).size();
        rows << row;
    }
    return rows;
}
