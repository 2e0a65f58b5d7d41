#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

// "zelvar-cli qa": the quality checks of a game's translations, for a team's continuous
// integration.

// Whether the arguments (after the program name) ask for it, its help included.
bool isQualityCommand(const QStringList &arguments);

// Runs it and returns the exit code; prints to standard output and standard error.
int runQualityCommand(const QStringList &arguments);

// Its synopsis and description, for the program's help.
QPair<QString, QString> qualityCommandHelp();
