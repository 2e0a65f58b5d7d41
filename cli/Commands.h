#pragma once

#include "parser/ScriptInterpreter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ExchangeFormat;
class QTextCodec;

// The commands of the tool. The first four are the engine's and the translation's; the rest work
// on whole games and their updates.
enum class CommandKind { Walk, Dump, Extract, Apply, Records, Check, Export, Import, Migrate };

// Exit codes: the worst of a batch's files is the batch's, in the order 2, 3, 5, 4, 1, 0.
namespace ExitCode {
constexpr int Success = 0;
constexpr int TooLong = 1;    // check: a record's text takes more than the limit, or is lossy
constexpr int Failure = 2;    // usage, a file that cannot be read or written, a refused patch
constexpr int BrokenWalk = 3; // the walk stopped on an error
constexpr int Unresolved = 4; // the walk ended, but links stayed unresolved
constexpr int LeftOut = 5;    // import: entries of the translations were left out
constexpr int Count = 6;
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
    bool force = false;                     // load a patch whose count of texts is not the script's
    bool lossy = false;                     // write texts whose characters the codec cannot hold
    bool quiet = false;                     // import: no line per entry moved or left out
    const ExchangeFormat *format = nullptr; // --format; null: by the file's extension
    QString language = QStringLiteral("ru");
    // The command works on one script and the process ends after it.
    bool processEndsAfterOneFile = false;
    // The printed text, in characters, at which `walk` stops (the interpreter's own limit);
    // the other commands print no walk and have none.
    int walkOutputLimit = DefaultWalkOutputLimit;
};

// The path that stands for standard input or output.
inline bool isStandardStream(const QString &path)
{
    return path == QLatin1String("-");
}

// One script and the files that go with it.
struct FileJob {
    QString scriptPath;    // as named or found; also the path printed in the walk's text
    QString companionPath; // PATCH or TRANSLATIONS; empty when none was given
    QString outputPath;    // empty for the commands that print; "-" for standard output
    QString oldScriptPath; // migrate: the old version of the script
};

// What one script's command produced. Nothing of it is printed by the worker: the caller prints
// the outcomes in input order.
struct FileOutcome {
    int exitCode = ExitCode::Success;
    QByteArray standardOutput; // UTF-8
    QStringList messages;      // lines for standard error, each starting with its file
    int jsonObjects = 0;       // records --json: objects in standardOutput, comma-separated
    int records = 0;
    int tooLong = 0;
    int translated = 0, untranslated = 0, fuzzy = 0, moved = 0, leftOut = 0;
    bool skipped = false;     // not run: the batch stopped before it
    bool outOfMemory = false; // given up for want of memory, to be run again
};

// Runs the command on one script. Safe to call from several threads at once: each call has its
// own model, bytes and output.
// In a batch, printed rows begin with the script's path.
FileOutcome runCommandOnFile(const CommandOptions &options, const FileJob &job, bool batch);

// How a path is named in a message: standard input by that name, other paths as shownPath.
QString messagePath(const QString &path);
