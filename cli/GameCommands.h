#pragma once

#include <QString>
#include <QPair>
#include <QStringList>
#include <QVector>

// The commands on a whole game project: "status" prints the overview of every script, "build"
// builds the game into its output folder as the desktop tool's "Build game" does.

// Whether the arguments (after the program name) ask for one of them, their help included.
bool isGameCommand(const QStringList &arguments);

// Runs it and returns the exit code; prints to standard output and standard error.
int runGameCommand(const QStringList &arguments);

// Each game command's synopsis and description, for the program's help.
QVector<QPair<QString, QString>> gameCommandsHelp();
