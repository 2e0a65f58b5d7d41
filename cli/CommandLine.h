#pragma once

#include "cli/Commands.h"

#include <QString>
#include <QStringList>
#include <QVector>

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
    QStringList problems; // folders without scripts: each one a failure of the batch
    bool batch = false;
    int threads = 1;
};

// Reads the arguments after the program name.
CommandPlan planCommand(const QStringList &arguments);

// The help text of the program: commands and exit codes.
QString programHelpText();
