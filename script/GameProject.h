#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTextCodec;

// A game as a translator works on it: the game's folder of scripts (read, never written), a folder
// of text patches at the same relative paths with ".ztp" (the layout of zelvar-cli's patch
// folders), the folder the built scripts go to, the codec of the translations and the language
// of the exchange files. Kept in a small UTF-8 text file (*.zgp) of "key=value" lines; folders
// are written relative to the file's own folder when they lie below it, so that a project moves
// with its folders.
struct GameProject {
    QString scriptFolder; // absolute, clean
    QString patchFolder;
    QString outputFolder;
    QString codecName = QStringLiteral("Shift-JIS");       // measures and writes translations
    QString sourceCodecName = QStringLiteral("Shift-JIS"); // decodes the script's own texts
    QString language = QStringLiteral("ru");

    // The files of one script, by its path relative to the script folder ("chapter1/s0001.dat").
    QString scriptPath(const QString &relativePath) const;
    QString patchPath(const QString &relativePath) const;
    QString outputPath(const QString &relativePath) const;
    // The path of a file below the script folder relative to it; empty for one outside it.
    QString relativePathOf(const QString &scriptPath) const;

    QTextCodec *codec() const;
    QTextCodec *sourceCodec() const;

    bool operator==(const GameProject &other) const;
    bool operator!=(const GameProject &other) const { return !(*this == other); }
};

// The extension of the project files, without its dot.
inline QString gameProjectExtension()
{
    return QStringLiteral("zgp");
}

// The path with its last extension replaced by extension (".ztp", ".po", ...): "a/s1.dat" to
// "a/s1.ztp". A dot that starts the file name (".hidden") is no extension. The command-line
// tool's folders and the game project pair their files by it.
QString withExtension(const QString &relativePath, const QString &extension);

// The project file's text. Folders below projectFolder are written relative to it.
QByteArray gameProjectText(const GameProject &project, const QString &projectFolder);
// Reads a project file's text; relative folders are taken from projectFolder. False plus an
// error naming the line for a text that is no project file, a line without "=", an unknown key,
// a key given twice, a missing folder key, an unknown codec or an unknown format version.
bool parseGameProject(const QByteArray &text, const QString &projectFolder, GameProject *project,
                      QString *error);

// The same on files: the error names the file and the reason. The write is safe (a failed write
// leaves the old file as it was), and a folder path holding a line break is refused.
bool readGameProject(const QString &path, GameProject *project, QString *error);
bool writeGameProject(const QString &path, const GameProject &project, QString *error);

// Whether a write of path lands in the folder whose real path is given (the game's own), judged
// by where the write would land: links followed, also one to a file not there yet, and a folder
// still to be made below a link. The one test of the build, the whole-game exchange and
// keepsOffTheGame.
bool landsInFolder(const QString &path, const QString &realFolder);
// The refusal of a write of path that lands in the game's folder (realGameFolder, its real path)
// through a link, naming both; empty when it lands elsewhere.
QString gameFolderRefusal(const QString &path, const QString &realGameFolder);
// The same for a text patch and the review marks written beside it.
QString patchWriteRefusal(const QString &patchPath, const QString &realGameFolder);
// Whether the folder inner is outer or lies below it, by the real paths they have or will have.
bool folderWithin(const QString &inner, const QString &outer);

// Whether a write of path (what: "the game project", "the script", for the message) lands
// outside the game's script folder and on none of the game's files by another name, judged by
// where the write would land (symbolic links followed, "." and ".." resolved). False plus an
// error naming the file and the reason.
bool keepsOffTheGame(const QString &path, const GameProject &project, const QString &what,
                     QString *error);

// Whether the project file may be written at path, judged by where the write would land
// (symbolic links followed, "." and ".." resolved): never inside the game's script folder, nor
// over one of the game's files by a second name; never under the name of a text patch or review
// file in the patch folder, nor of a built script in the output folder. False plus an error
// naming the file and the reason. writeGameProject asks it first.
bool mayHoldGameProject(const QString &path, const GameProject &project, QString *error);

// What makes a project unusable before any script is read: a folder not given, a script folder
// that is not a folder, an output folder that is the script folder, lies inside it or holds it
// (a build would then write among the game's own files), a patch folder inside the script folder
// likewise. False plus the reason.
bool checkGameProject(const GameProject &project, QString *error);

// Every "*.dat" below the script folder, symbolic links followed, as paths relative to it in
// sorted order. False plus the reason when the folder cannot be read.
bool listGameScripts(const GameProject &project, QStringList *relativePaths, QString *error);
// The same walk, handing each path to found as soon as it is found, in the order the folders give
// them rather than sorted.
bool visitGameScripts(const GameProject &project,
                      const std::function<void(const QString &relativePath)> &found,
                      QString *error);
