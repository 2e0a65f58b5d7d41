#include "script/LocalizedTextOrder.h"

#include "script/DatObject.h"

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
