#include "script/LocalizedTextOrder.h"

#include "script/DatObject.h"
#include "script/RecordStatus.h"

void fillLocalizedTextsThrough(DatObject &datObject, int command)
{
    int record = datObject.nextTextCommand(-1);
    while (record != -1 && record <= command) {
        if (datObject.findLocalizedText(record) == -1)
            datObject.localizedText(record);
        const int next = datObject.nextTextCommand(record);
        if (next == record)
            break;
        record = next;
    }
}

bool buildTextPatchOfEveryRecord(const DatObject &datObject, QByteArray *out, QString *error)
{
    DatObject whole = datObject;
    whole.localizedTexts.clear();
    int record = datObject.nextTextCommand(-1);
    while (record != -1) {
        const QString source = datObject.sourceText(record);
        const int entry = datObject.findLocalizedText(record);
        const QString text = entry == -1 ? source : datObject.localizedTexts.at(entry).text;
        // A record only shown holds its source with the editor's closing line feed; written as
        // the source itself, it reads as untranslated wherever the patch goes.
        whole.localizedTexts.append(
            {record, RecordStatus::isUntranslatedText(source, text) ? source : text});
        const int next = datObject.nextTextCommand(record);
        if (next <= record)
            break;
        record = next;
    }
    return whole.buildTextPatch(out, error);
}
