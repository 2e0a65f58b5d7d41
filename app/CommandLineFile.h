#pragma once

#include <QString>

class MainWindow;

// What the desktop entry and the command line hand the tool: a script, or a text patch, which is
// opened with the script of the same base name beside it (s0001.dat for s0001.ztp) or, where
// there is none, the script the translator chooses.
namespace CommandLineFile {

// A text patch by its beginning ("ZTP"), or by its name when it cannot be read.
bool isTextPatch(const QString &path);

// The script beside the patch with its base name and a .dat extension in either case; empty
// when there is none.
QString scriptBesidePatch(const QString &patchPath);

// Opens the file as the first command-line argument: a script with the Japanese codec, a text
// patch with its script. False when nothing was opened (a cancel of the script's dialog
// included).
bool open(MainWindow &window, const QString &path);

} // namespace CommandLineFile
