#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class DatObject;
class QTextCodec;
class Utf8Text;

// How a walk ended.
enum class WalkStatus {
    Completed,          // the cursor reached or passed the end of the data
    OutOfRange,         // a field ran past the data, or the cursor stood before it
    UnknownCombination, // an opcode or sub-kind without a handler
    ReturnWithoutCall,  // a taken return with an empty return stack
    TooManyCommands,    // a walk with goto on that would not end
    OutputTooLong,      // the printed text of the walk reached the output limit
};

struct WalkResult {
    WalkStatus status = WalkStatus::Completed;
    int maxMessageLength = 0;
    int commandsWalked = 0;
    // The start of the last command the walk began, whether or not it decoded: the cursor the
    // window's label shows after the run, since the label follows the walk command by command.
    // Empty when the walk began no command.
    std::optional<int> lastCommandStart;
    // What the walk prints about why it stopped, before the maximum message length line; empty
    // when it reached the end. A quiet walk gives the same text without printing it.
    QString errorReport;
    bool stoppedOnError() const { return status != WalkStatus::Completed; }
};

// A text can hold about 1,070 million characters; a walk stops at this many, before the next
// command, so that a huge or looping script ends with a report instead of a failed allocation.
// The longest line one command prints is far shorter than what is left.
constexpr int DefaultWalkOutputLimit = 1000000000;

// A walk that hands its text on does so between commands in pieces of about this many characters.
constexpr int WalkOutputPieceChars = 1 << 16;

// How one walk runs, as the parser window's two check boxes and its reader set it.
struct WalkOptions {
    bool executeGoto = false;
    bool fillDatObject = true;
    // Nobody reads the text: the walk makes the same reads, bounds checks, model, links, cursor,
    // stop and error report, but formats and prints nothing, and has no output limit.
    bool quiet = false;
    // When set, the walk hands its text on as it goes: between commands, once the output holds a
    // piece, and at the end, each time with the output, which it then empties.
    std::function<void(const QString &text)> takeOutput = nullptr;
    // The same for a walk that prints UTF-8.
    std::function<void(const Utf8Text &text)> takeUtf8Output = nullptr;
    // The printed text, in characters, at which the walk stops before its next command: the
    // output as it stood before the walk included, and the pieces handed on.
    int outputLimit = DefaultWalkOutputLimit;
};

// The state a walk works on: its options and what it reads and fills. The parser window owns
// these members; the command-line tool makes its own.
struct WalkState : WalkOptions {
    WalkState(const QByteArray &data, int &cursor, QTextCodec *codec, QVector<int> &returnStack,
              bool executeGoto, bool fillDatObject, DatObject &datObject,
              int outputLimit = DefaultWalkOutputLimit)
        : data(data), cursor(cursor), codec(codec), returnStack(returnStack), datObject(datObject)
    {
        this->executeGoto = executeGoto;
        this->fillDatObject = fillDatObject;
        this->outputLimit = outputLimit;
    }
    WalkState(const QByteArray &data, int &cursor, QTextCodec *codec, QVector<int> &returnStack,
              const WalkOptions &options, DatObject &datObject)
        : WalkOptions(options), data(data), cursor(cursor), codec(codec), returnStack(returnStack),
          datObject(datObject)
    {
    }

    const QByteArray &data;
    int &cursor;
    QTextCodec *codec;
    QVector<int> &returnStack;
    DatObject &datObject;
};

// One run of the interpreter: clears the model, walks from the cursor to the end of the data,
// prints one prefixed line per command into output, hands each command to the model, reports
// an error in the output and ends with the maximum message length line (a quiet walk prints
// nothing). Showing the unresolved-links warning is left to the caller.
WalkResult runInterpreter(WalkState &state, QString &output);
// The same walk printing UTF-8: its bytes are those of the text above, converted with toUtf8(),
// and its limit and pieces are counted in the same UTF-16 characters.
WalkResult runInterpreter(WalkState &state, Utf8Text &output);

// "Warning! I can't resolve some links! Result file will be broken!"
QString unresolvedLinksWarning();
