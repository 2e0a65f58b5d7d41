#include "script/RecordSpeakers.h"

#include "script/CommandBytes.h"
#include "script/DatObject.h"
#include "script/ScriptBytes.h"

namespace {

struct NamePlate {
    int code = -1;
    bool shown = false;
};

// Runs the parts of one name plate command over the plate. The walk has checked the parts, so
// the first sub-kind that is none of the plate's ends the command.
void applyNamePlateCommand(const CommandBytes &bytes, NamePlate &plate)
{
    using namespace ScriptBytes;
    int pos = 1;
    while (pos < bytes.size()) {
        const int subKind = byteAt(bytes, pos);
        if (subKind == NamePlateRename || subKind == NamePlateShow) {
            plate.code = uint16At(bytes, pos + 1);
            plate.shown = plate.shown || subKind == NamePlateShow;
            pos += NamePlateSpeakerPartSize;
        } else if (subKind == NamePlateRemove) {
            plate.shown = false;
            pos += NamePlateRemovePartSize;
        } else {
            return;
        }
    }
}

// Hands every command to visit(index, opcode, speaker) with the plate as it stands then.
template <typename Visit> void walkNamePlate(const DatObject &datObject, Visit visit)
{
    NamePlate plate;
    for (int i = 0; i < datObject.commands.size(); ++i) {
        const CommandBytes &bytes = datObject.commands[i].bytes;
        const int opcode = ScriptBytes::opcodeOf(bytes);
        if (opcode == ScriptBytes::NamePlateOpcode)
            applyNamePlateCommand(bytes, plate);
        const bool speaks = ScriptBytes::isDialogueOpcode(opcode) && plate.shown;
        visit(i, opcode, speaks ? plate.code : -1);
    }
}

} // namespace

QVector<int> speakerCodesOfCommands(const DatObject &datObject)
{
    QVector<int> speakers(datObject.commands.size(), -1);
    walkNamePlate(datObject, [&speakers](int index, int, int speaker) {
        if (speaker >= 0)
            speakers[index] = speaker;
    });
    return speakers;
}

QVector<RecordSpeaker> recordSpeakers(const DatObject &datObject)
{
    QVector<RecordSpeaker> records;
    walkNamePlate(datObject, [&records](int index, int opcode, int speaker) {
        if (ScriptBytes::isTextOpcode(opcode))
            records.append({index, speaker});
    });
    return records;
}
