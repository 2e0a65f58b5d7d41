#pragma once

#include "cli/Commands.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// A script of the batch that cannot be worked on (its companion is missing, its output would
// overwrite another's): reported in its turn with the given message instead of being run.
struct PlannedJob {
    FileJob job;
    QString refusal;
};

// What the arguments ask for: the command with its options and one job per script, or a text to
// print and an exit code (help, version, a usage error).
struct CommandPlan {
    bool runs = false;
    int exitCode = ExitCode::Success;
    QString text; // help or version for standard output, or a usage error
    bool textIsError = false;
    CommandOptions options;
    QVector<PlannedJob> jobs;
    QStringList problems; // what the folders hold that cannot be worked on, one line each: each
                          // one a failure of the batch
    bool batch = false;
    int threads = 1;
    // A command that runs on its own, not on scripts (boot-replace): its exit code.
    std::function<int()> run;
};

// The files the arguments name, before any folder is looked into.
struct ParsedFiles {
    QStringList scripts; // files and folders, as named
    QString companion;   // PATCH or TRANSLATIONS, a file or a folder; empty when none
    QString oldScript;   // migrate: OLD.dat
    QString output;      // -o
    QString outDir;      // --out-dir
};

struct ParsedCommand {
    CommandPlan plan; // options and threads; or, when it does not run, the text to print
    ParsedFiles files;
};

// Reads the arguments after the program name: the command, its options and its files. Looks at
// the file system only to tell export's optional PATCH from a script.
ParsedCommand parseCommandLine(const QStringList &arguments);

// One job per script: the scripts found in the folders, each with its companion and its output
// below --out-dir at the script's path relative to its folder. Creates nothing. False, with the
// plan made a usage error, when the files do not go together.
bool resolveJobs(const ParsedFiles &files, CommandPlan &plan);

// Refuses every job whose output is a file the run reads (the same path, or the same device and
// inode) or the output of an earlier job. Writes nothing.
void refuseCollisions(CommandPlan &plan);

// The three in a row.
CommandPlan planCommand(const QStringList &arguments);

// The help text of the program: commands and exit codes.
QString programHelpText();
