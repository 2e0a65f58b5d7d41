#pragma once

#include "cli/CommandLine.h"

#include <QString>
#include <QStringList>

// zelvar-cli boot-replace: texts of the game's boot executable written over in place, as the boot
// executable editor's Replace writes them, into a new file.

// The plan for the arguments that follow "boot-replace": its help, a usage error, or a run.
CommandPlan planBootReplace(const QStringList &arguments);

// The command's entries for the program's help, as the table of commands shows them.
QString bootReplaceHelpEntries(int width);
