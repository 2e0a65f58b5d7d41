#pragma once

#include <QVector>

class DatObject;

// The speaker of every command as the name plate stands when it runs: the code of the name on the
// plate, or -1 while no plate is shown. Commands are taken in the model's order, the order of the
// walk. Scene titles are nobody's line and get -1 too.
QVector<int> speakerCodesOfCommands(const DatObject &datObject);

// One record (text command) and its speaker code, as speakerCodesOfCommands gives it.
struct RecordSpeaker {
    int command = -1;
    int speaker = -1;
};

// Every record in command order with its speaker, from one pass over the commands and without
// an entry for every command.
QVector<RecordSpeaker> recordSpeakers(const DatObject &datObject);
