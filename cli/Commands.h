#pragma once

#include "parser/ScriptInterpreter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ExchangeFormat;
class QTextCodec;

// The commands of the tool. The first four are the engine's and the translation's; the rest work
// on whole games.
enum class CommandKind { Walk, Dump, Extract, Apply, Records, Check, Export, Import };

// Exit codes, from best to worst: the worst of a batch's files is the batch's.
namespace ExitCode {
constexpr int Success = 0;
constexpr int TooLong = 1;    // check: a record's text takes more than the limit
constexpr int Failure = 2;    // usage, a file that cannot be read or written, a refused patch
constexpr int BrokenWalk = 3; // the walk stopped on an error
constexpr int Unresolved = 4; // the walk ended, but links stayed unresolved
int worst(int a, int b);
} // namespace ExitCode

struct CommandOptions {
    CommandKind kind = CommandKind::Walk;
    QTextCodec *sourceCodec = nullptr;               // decodes the script's texts
    QTextCodec *codec = nullptr;                     // measures and writes localized texts
    QString codecName = QStringLiteral("Shift-JIS"); // codec's name as the user reads it
    bool executeGoto = false;
    bool fillDatObject = true;
    bool json = false;
    const ExchangeFormat *format = nullptr; // --format; null: by the file's extension
    QString language = QStringLiteral("ru");
    // The command works on one script and the process ends after it.
    bool processEndsAfterOneFile = false;
    // The printed text, in characters, at which `walk` stops (the interpreter's own limit);
    // the other commands print no walk and have none.
    int walkOutputLimit = DefaultWalkOutputLimit;
};

// One script and the files that go with it.
struct FileJob {
    QString scriptPath;    // as named or found; also the path printed in the walk's text
    QString companionPath; // PATCH or TRANSLATIONS; empty when none was given
    QString outputPath;    // empty for the commands that print
};

// What one script's command produced. Nothing of it is printed by the worker: the caller prints
// the outcomes in input order.
struct FileOutcome {
    int exitCode = ExitCode::Success;
    QByteArray standardOutput; // UTF-8
    QStringList messages;      // lines for standard error
    int jsonObjects = 0;       // records --json: objects in standardOutput, comma-separated
    int records = 0;
    int tooLong = 0;
    int translated = 0, untranslated = 0, fuzzy = 0, moved = 0, leftOut = 0;
};

// Runs the command on one script. Safe to call from several threads at once: each call has its
// own model, bytes and output.
// In a batch, printed rows begin with the script's path.
FileOutcome runCommandOnFile(const CommandOptions &options, const FileJob &job, bool batch);
