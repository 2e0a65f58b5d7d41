#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class DatObject;
class QTextCodec;

// How a walk ended.
enum class WalkStatus {
    Completed,          // the cursor reached or passed the end of the data
    OutOfRange,         // a field ran past the data, or the cursor stood before it
    UnknownCombination, // an opcode or sub-kind without a handler
    ReturnWithoutCall,  // a taken return with an empty return stack
    TooManyCommands,    // a walk with goto on that would not end
};

struct WalkResult {
    WalkStatus status = WalkStatus::Completed;
    int maxMessageLength = 0;
    int commandsWalked = 0;
    bool stoppedOnError() const { return status != WalkStatus::Completed; }
};

// The state a walk works on. The parser window owns these members; the command-line tool makes
// its own.
struct WalkState {
    const QByteArray &data;
    int &cursor;
    QTextCodec *codec;
    QVector<int> &returnStack;
    bool executeGoto;
    bool fillDatObject;
    DatObject &datObject;
};

// One run of the interpreter: clears the model, walks from the cursor to the end of the data,
// prints one prefixed line per command into output, hands each command to the model, reports
// an error in the output and ends with the maximum message length line. Showing the
// unresolved-links warning is left to the caller.
WalkResult runInterpreter(WalkState &state, QString &output);

// "Warning! I can't resolve some links! Result file will be broken!"
QString unresolvedLinksWarning();
