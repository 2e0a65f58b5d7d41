/*
 * Builds one row per record of a walked script and lays review marks over such rows.
 * exchangeRecords follows the order recordSpeakers gives, so a row's position is its record
 * number, while row.index is the command index. takeReviewMarks addresses rows by position, so it
 * needs the list unfiltered and in that order.
 */
#include "script/exchange/ExchangeRecords.h"

#include "script/SpeakerNameTable.h"
#include "script/DatObject.h"
#include "script/RecordSpeakers.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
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
        // Padded to two hex digits: 5 gives "0x05".
        return QStringLiteral("0x%1").arg(opcode, 2, 16, QLatin1Char('0'));
    }
}

QVector<RecordRow> exchangeRecords(const DatObject &model, QTextCodec *codec, bool withTranslations)
{
    const QVector<RecordSpeaker> records = recordSpeakers(model);
    QVector<RecordRow> rows;
    rows.reserve(records.size());
    for (const RecordSpeaker &record : records) {
        const int i = record.command;
        RecordRow row;
        row.index = i;
        row.opcode = ScriptBytes::opcodeOf(model.commands.at(i).bytes);
        row.voice = model.audioFileName(i);
        if (record.speaker >= 0)
            row.speaker = speakerName(record.speaker);
        row.source = model.sourceText(i);
        row.bytes = codec->fromUnicode(row.source).size();
        const int entry = withTranslations ? model.findLocalizedText(i) : -1;
        const QString stored = entry != -1 ? model.localizedTexts.at(entry).text : QString();
        if (entry != -1 && !RecordStatus::isUntranslatedText(row.source, stored))
            row.translation = stored;
        const QLatin1Char lineFeed('\n');
        // A stored "B\n" for source "A" counts, and translation keeps that line feed here. A
        // stored "A\n" leaves translation empty but is one longer than its source, so it counts
        // too. A lone "\n" for source "ABC" does not: 1 is not 3 + 1.
        row.closingLineFeed = entry != -1 && stored.endsWith(lineFeed) &&
                              !row.source.endsWith(lineFeed) &&
                              ((!row.translation.isEmpty() && row.translation != lineFeed) ||
                               stored.size() == row.source.size() + 1);
        if (!row.translation.isEmpty())
            row.translationBytes = RecordStatus::writtenBytes(codec, row.source, row.translation);
        rows.append(std::move(row));
    }
    return rows;
}

void takeReviewMarks(QVector<RecordRow> &records, const ReviewMarks &marks)
{
    for (const int record : marks.records()) {
        // Marks beyond the last row are skipped; rows without a mark keep their values.
        if (record >= records.size())
            continue;
        const RecordReview review = marks.at(record);
        records[record].needsReview = review.needsReview;
        records[record].note = review.note;
    }
}
