/*
 * Turns a game project into "key=value" text and back, judges whether its folders can be used
 * together, pairs each script with its patch and output paths, and walks the script folder.
 * Reading goes from readGameProject into parseGameProject and yields clean absolute folders;
 * writing goes from writeGameProject through mayHoldGameProject to gameProjectText. The guards
 * that keep writes off the game's files first ask writeLandingPath or realPathToBe where a path
 * really leads, then compare the results with pathWithin. Neither reading nor writing calls
 * checkGameProject, so a caller that needs usable folders has to run it itself.
 */
#include "script/GameProject.h"

#include "script/FileIO.h"
#include "script/ReviewMarks.h"
#include "script/ThreadCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

namespace {

// parseGameProject demands this text as the first line, so changing it makes existing project
// files unreadable. Its leading "#" would make it a comment anywhere else in the file.
const char FormatLine[] = "# Zelvar game project";
const char FormatVersion[] = "1";

// Inverse of writtenFolder. An absolute value ignores projectFolder; a relative one is joined to
// it and cleaned, so "../out" read from "/w/p" becomes "/w/out".
QString resolvedFolder(const QString &value, const QString &projectFolder)
{
    // An empty value has to stay empty: joined to projectFolder it would become that folder, and
    // parseGameProject could no longer tell that the key was left blank.
    if (value.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(projectFolder).absoluteFilePath(value));
}

// For a project in "/w/p", "/w/p/scripts" is written as "scripts" and "/w/p" itself as ".", while
// "/w/other" stays absolute.
QString writtenFolder(const QString &folder, const QString &projectFolder)
{
    const QString clean = QDir::cleanPath(folder);
    const QString relative = QDir(projectFolder).relativeFilePath(clean);
    if (relative == QLatin1String(".."))
        return clean;
    // The slash in "../" matters: a folder named "..data" below the project is still written
    // relative. The relative path can come back absolute when no relative one exists, as between
    // two Windows drives.
    if (!relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative))
        return relative.isEmpty() ? QStringLiteral(".") : relative;
    return clean;
}

// Whether the clean absolute path a is the folder b or lies below it.
bool pathWithin(const QString &a, const QString &b)
{
    // The slash added to b stops "/game2" from counting as below "/game"; the root "/" already
    // ends in one. An empty b would match any path that starts with "/", so callers must rule it
    // out first.
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

// The file below the script folder (links followed) that is the same file as target, by device
// and inode: a second name of a game's file outside its folder. Empty when there is none.
QString gameFileNamed(const GameProject &project, const PathStatus &target)
{
    // Hidden and system entries are included and no name filter is set, because any file of the
    // game is protected here, not just its "*.dat" scripts.
    QDirIterator it(project.scriptFolder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString file = it.next();
        if (pathStatus(file).sameFileAs(target))
            return file;
    }
    return QString();
}

} // namespace

QString withExtension(const QString &relativePath, const QString &extension)
{
    const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const int dot = relativePath.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last slash and not be the first character of the name. In
    // "a.b/s1" the slash is at 3 and the dot at 1, so nothing is cut and ".ztp" gives
    // "a.b/s1.ztp".
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? relativePath.left(dot) : relativePath) + extension;
}

QString GameProject::scriptPath(const QString &relativePath) const
{
    // QDir::filePath returns an absolute argument unchanged, so the path passed in must really be
    // relative or the result leaves the folder. The same holds for patchPath and outputPath.
    return QDir(scriptFolder).filePath(relativePath);
}

QString GameProject::patchPath(const QString &relativePath) const
{
    // Only the last extension is swapped, so two scripts in one folder that differ in nothing but
    // their extension would share a patch.
    return QDir(patchFolder).filePath(withExtension(relativePath, QStringLiteral(".ztp")));
}

QString GameProject::outputPath(const QString &relativePath) const
{
    return QDir(outputFolder).filePath(relativePath);
}

QString GameProject::relativePathOf(const QString &path) const
{
    // Works on the path's text without following links; a relative argument is taken from the
    // process's current folder, not from the script folder.
    const QString relative =
        QDir(scriptFolder).relativeFilePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
        QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

// The codecs convert on every core at once: through one converter per thread instead of the
// toolkit's lock (see ThreadCodec.h).
QTextCodec *GameProject::codec() const
{
    // Null when the toolkit knows no codec of this name; checkGameProject turns that into an
    // error, and other callers have to test for it.
    QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
    return codec ? threadFriendlyCodec(codec) : nullptr;
}

QTextCodec *GameProject::sourceCodec() const
{
    QTextCodec *codec = QTextCodec::codecForName(sourceCodecName.toLatin1());
    return codec ? threadFriendlyCodec(codec) : nullptr;
}

bool GameProject::operator==(const GameProject &other) const
{
    return scriptFolder == other.scriptFolder && patchFolder == other.patchFolder &&
           outputFolder == other.outputFolder && codecName == other.codecName &&
           sourceCodecName == other.sourceCodecName && language == other.language;
}

QByteArray gameProjectText(const GameProject &project, const QString &projectFolder)
{
    QString text = QLatin1String(FormatLine) + QLatin1Char('\n');
    // Values are written without escaping, so a line break in one would split it into two lines.
    // writeGameProject refuses such folders and languages before it calls this.
    const auto line = [&text](const char *key, const QString &value) {
        text += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    line("format", QLatin1String(FormatVersion));
    line("scripts", writtenFolder(project.scriptFolder, projectFolder));
    line("patches", writtenFolder(project.patchFolder, projectFolder));
    line("output", writtenFolder(project.outputFolder, projectFolder));
    line("codec", project.codecName);
    line("source-codec", project.sourceCodecName);
    line("language", project.language);
    return text.toUtf8();
}

bool parseGameProject(const QByteArray &bytes, const QString &projectFolder, GameProject *project,
                      QString *error)
{
    QString text = QString::fromUtf8(bytes);
    // A byte order mark is not white space, so trimmed() would leave it and the first line would
    // not match FormatLine.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(FormatLine)) {
        *error = QStringLiteral("This is not a Zelvar game project: its first line is not \"%1\".")
                     .arg(QLatin1String(FormatLine));
        return false;
    }
    // Filled apart from *project, so a failed parse leaves the caller's project as it was. Where
    // the codec, source-codec or language key is missing, the defaults of GameProject stay.
    GameProject read;
    QSet<QString> seen;
    static const QStringList keys = {QStringLiteral("format"),  QStringLiteral("scripts"),
                                     QStringLiteral("patches"), QStringLiteral("output"),
                                     QStringLiteral("codec"),   QStringLiteral("source-codec"),
                                     QStringLiteral("language")};
    for (int n = 1; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // Takes off the rest of a CR LF line end, so that it does not show up in an error that
        // quotes the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // The first "=" divides key and value, so a folder name may hold one: "scripts=a=b" gives
        // the value "a=b".
        const int eq = line.indexOf(QLatin1Char('='));
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        if (eq < 0) {
            *error = where + QStringLiteral("no \"=\" in \"%1\".").arg(line);
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A new key needs an entry in this list and a branch below: without the entry its line is
        // refused, without the branch its value is silently dropped.
        if (!keys.contains(key)) {
            *error = where + QStringLiteral("unknown key \"%1\".").arg(key);
            return false;
        }
        if (seen.contains(key)) {
            *error = where + QStringLiteral("\"%1\" is given twice.").arg(key);
            return false;
        }
        seen.insert(key);
        if (key == QLatin1String("format")) {
            if (value != QLatin1String(FormatVersion)) {
                *error = where + QStringLiteral("format %1 is not known to this version; it "
                                                "reads format %2.")
                                     .arg(value, QLatin1String(FormatVersion));
                return false;
            }
        } else if (key == QLatin1String("scripts")) {
            read.scriptFolder = resolvedFolder(value, projectFolder);
        } else if (key == QLatin1String("patches")) {
            read.patchFolder = resolvedFolder(value, projectFolder);
        } else if (key == QLatin1String("output")) {
            read.outputFolder = resolvedFolder(value, projectFolder);
        } else if (key == QLatin1String("codec") || key == QLatin1String("source-codec")) {
            // The spelling must match exactly, case included: "shift-jis" is refused here even
            // though QTextCodec would find it.
            if (value != QLatin1String("Shift-JIS") && value != QLatin1String("CP1251")) {
                *error =
                    where +
                    QStringLiteral("the codec \"%1\" is neither Shift-JIS nor CP1251.").arg(value);
                return false;
            }
            (key == QLatin1String("codec") ? read.codecName : read.sourceCodecName) = value;
        } else if (key == QLatin1String("language")) {
            // Taken without a check, so "language=" replaces the default with an empty text.
            read.language = value;
        }
    }
    // Checked after the loop because the keys may come in any order. A key given with an empty
    // value counts as not given.
    for (const char *key : {"scripts", "patches", "output"}) {
        const QString name = QLatin1String(key);
        const GameProject &r = read;
        const QString &value = name == QLatin1String("scripts")   ? r.scriptFolder
                               : name == QLatin1String("patches") ? r.patchFolder
                                                                  : r.outputFolder;
        if (value.isEmpty()) {
            *error = QStringLiteral("the folder \"%1\" is not given.").arg(name);
            return false;
        }
    }
    *project = read;
    return true;
}

bool readGameProject(const QString &path, GameProject *project, QString *error)
{
    QByteArray bytes;
    QString readError, reason;
    if (!readWholeFile(path, &bytes, &readError, &reason)) {
        *error = shownPath(path) + QStringLiteral(": ") + readError +
                 (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
        return false;
    }
    QString parseError;
    // Relative folders count from the folder of the path as given, without following a link to the
    // project file. writeGameProject uses the same base, so what it writes reads back to the same
    // folders.
    if (!parseGameProject(bytes, QFileInfo(path).absolutePath(), project, &parseError)) {
        *error = shownPath(path) + QStringLiteral(": ") + parseError;
        return false;
    }
    return true;
}

namespace {

// The path as given, and where it leads when that is elsewhere.
QString namedPath(const QString &path, const QString &landing)
{
    // The landing path has all links resolved, so a link in any folder above the file also makes
    // the two differ, and the message then names both.
    const QString given = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return landing == given
               ? shownPath(path)
               : QStringLiteral("%1 (which is %2)").arg(shownPath(path), shownPath(landing));
}

} // namespace

bool folderWithin(const QString &inner, const QString &outer)
{
    // Both sides are resolved even when a folder does not exist yet, so an output folder still to
    // be made below a link is judged by where it will be. Equal folders count as within.
    return pathWithin(realPathToBe(inner), realPathToBe(outer));
}

namespace {

// LANDING, where a write lands (writeLandingPath), is REALFOLDER or lies below it.
bool landingWithin(const QString &landing, const QString &realFolder)
{
    // An empty real folder means there is nothing to protect; without this test pathWithin would
    // take it for the root and match every absolute path.
    return !realFolder.isEmpty() && pathWithin(landing, realFolder);
}

} // namespace

bool landsInFolder(const QString &path, const QString &realFolder)
{
    // realFolder is compared as it is: passed through a link instead of as its real path, it would
    // not match the landing path.
    return landingWithin(writeLandingPath(path), realFolder);
}

QString gameFolderRefusal(const QString &path, const QString &realGameFolder)
{
    const QString landing = writeLandingPath(path);
    if (!landingWithin(landing, realGameFolder))
        return QString();
    return shownPath(path) + QStringLiteral(": this file lies in the game's folder through a link "
                                            "(%1); nothing was written.")
                                 .arg(shownPath(landing));
}

QString patchWriteRefusal(const QString &patchPath, const QString &realGameFolder)
{
    // The patch and its review file can each be a link of its own, so both are tested. When both
    // would be refused, the patch's message is the one returned.
    const QString refusal = gameFolderRefusal(patchPath, realGameFolder);
    return refusal.isEmpty() ? gameFolderRefusal(reviewFilePath(patchPath), realGameFolder)
                             : refusal;
}

bool keepsOffTheGame(const QString &path, const GameProject &project, const QString &what,
                     QString *error)
{
    // Without a script folder there is no game to protect, so any path passes.
    if (project.scriptFolder.isEmpty())
        return true;
    const QString landing = writeLandingPath(path);
    if (landingWithin(landing, realPathToBe(project.scriptFolder))) {
        *error = namedPath(path, landing) +
                 QStringLiteral(": %1 is not saved inside the game's folder %2: the game's own "
                                "folder is never written.")
                     .arg(what, shownPath(project.scriptFolder));
        return false;
    }
    // A hard link outside the game's folder shows nothing in its path, only in its device and
    // inode. writeWholeFile writes such a file in place, which would change the game's copy too. A
    // file not there yet has no second name, so only an existing regular file is looked up.
    const PathStatus status = pathStatus(landing);
    if (status.kind == PathKind::Regular) {
        // This can walk the whole script folder, so it comes after the cheap comparison of paths.
        const QString gameFile = gameFileNamed(project, status);
        if (!gameFile.isEmpty()) {
            *error = namedPath(path, landing) +
                     QStringLiteral(": this is the game's own file %1 by another name: the "
                                    "game's own files are never written.")
                         .arg(shownPath(gameFile));
            return false;
        }
    }
    return true;
}

bool mayHoldGameProject(const QString &path, const GameProject &project, QString *error)
{
    // Comes first, so that a path in the game's folder gets that message rather than one about
    // patches or built scripts.
    if (!keepsOffTheGame(path, project, QStringLiteral("the game project"), error))
        return false;
    const QString landing = writeLandingPath(path);
    const QString named = namedPath(path, landing);
    // Taken from the landing path, so a link elsewhere that leads to a patch is refused like the
    // patch itself.
    const QString folder = QFileInfo(landing).path();
    const QString name = QFileInfo(landing).fileName();
    // Judged by name alone, whether or not the file exists, in subfolders too and in any case:
    // "a/S1.ZTP" is refused, while "game.zgp" in the patch folder is allowed.
    if (!project.patchFolder.isEmpty() && pathWithin(folder, realPathToBe(project.patchFolder)) &&
        (name.endsWith(QLatin1String(".ztp"), Qt::CaseInsensitive) ||
         name.endsWith(QLatin1String(".review"), Qt::CaseInsensitive))) {
        *error = named + QStringLiteral(": the patch folder %1 keeps its text patches and their "
                                        "review marks under such names: the game project is "
                                        "never saved over a patch.")
                             .arg(shownPath(project.patchFolder));
        return false;
    }
    if (!project.outputFolder.isEmpty() && pathWithin(folder, realPathToBe(project.outputFolder)) &&
        name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)) {
        *error = named + QStringLiteral(": the output folder %1 receives the built scripts under "
                                        "such names: the game project is never saved over a "
                                        "built script.")
                             .arg(shownPath(project.outputFolder));
        return false;
    }
    return true;
}

bool writeGameProject(const QString &path, const GameProject &project, QString *error)
{
    if (!mayHoldGameProject(path, project, error))
        return false;
    // Runs before the target is touched, so a refusal leaves the old file alone. A language of
    // "ru", a line break and "x" would be read back as a line "x" without "=", and the whole file
    // would be refused.
    for (const QString *folder :
         {&project.scriptFolder, &project.patchFolder, &project.outputFolder, &project.language}) {
        if (folder->contains(QLatin1Char('\n')) || folder->contains(QLatin1Char('\r'))) {
            *error = shownPath(path) +
                     QStringLiteral(": a folder or the language holds a line break, which a "
                                    "project file cannot keep.");
            return false;
        }
    }
    // Some write errors already carry the system's reason in their text; it is added in brackets
    // only when it is not there yet, so it never shows twice.
    QString writeError, reason;
    if (writeWholeFile(path, gameProjectText(project, QFileInfo(path).absolutePath()), &writeError,
                       &reason))
        return true;
    *error =
        shownPath(path) + QStringLiteral(": ") + writeError +
        (reason.isEmpty() || writeError.contains(reason) ? QString()
                                                         : QStringLiteral(" (%1)").arg(reason));
    return false;
}

bool checkGameProject(const GameProject &project, QString *error)
{
    // Comes before the checks of paths, which mean nothing for an empty folder.
    if (project.scriptFolder.isEmpty() || project.patchFolder.isEmpty() ||
        project.outputFolder.isEmpty()) {
        *error = QStringLiteral("The game project needs its three folders: scripts, patches and "
                                "output.");
        return false;
    }
    // Only the script folder has to exist already; the patch and output folders may still be
    // missing.
    const PathStatus scripts = pathStatus(project.scriptFolder);
    if (scripts.kind != PathKind::Directory) {
        *error = shownPath(project.scriptFolder) +
                 (scripts.exists() ? QStringLiteral(": the script folder is %1, not a folder.")
                                         .arg(pathKindName(scripts.kind))
                                   : QStringLiteral(": the script folder does not exist."));
        return false;
    }
    // Both directions matter. With scripts in "/g/data" and output in "/g", the script
    // "data/a.dat" would be built to "/g/data/a.dat", among the game's own files.
    if (folderWithin(project.outputFolder, project.scriptFolder) ||
        folderWithin(project.scriptFolder, project.outputFolder)) {
        *error = shownPath(project.outputFolder) +
                 QStringLiteral(": the output folder must lie apart from the game's folder %1: "
                                "the game's own scripts are never written.")
                     .arg(shownPath(project.scriptFolder));
        return false;
    }
    // Tested in one direction only: a patch folder that holds the script folder is accepted.
    if (folderWithin(project.patchFolder, project.scriptFolder)) {
        *error = shownPath(project.patchFolder) +
                 QStringLiteral(": the patch folder must lie apart from the game's folder %1: "
                                "the game's own folder is never written.")
                     .arg(shownPath(project.scriptFolder));
        return false;
    }
    if (project.codec() == nullptr || project.sourceCodec() == nullptr) {
        *error = QStringLiteral("The codec is neither Shift-JIS nor CP1251.");
        return false;
    }
    return true;
}

bool visitGameScripts(const GameProject &project,
                      const std::function<void(const QString &relativePath)> &found, QString *error)
{
    const QDir root(project.scriptFolder);
    // The iterator reports no error for a folder it cannot read; without this test that would look
    // like a game without scripts.
    if (!root.exists() || !root.isReadable()) {
        *error = shownPath(project.scriptFolder) + QStringLiteral(": the folder cannot be read.");
        return false;
    }
    // The iterator remembers the folders it entered, so a loop of folder links ends.
    QDirIterator it(project.scriptFolder, {QStringLiteral("*.dat")}, QDir::Files | QDir::System,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    // The iterator names each file as the folder it was given and the path below it: cutting
    // that off costs a tenth of asking the folder for the relative path.
    const QString prefix = project.scriptFolder + QLatin1Char('/');
    // The name filter ignores case, so "S1.DAT" is found too. Hidden files are left out, unlike in
    // gameFileNamed.
    while (it.hasNext()) {
        const QString path = it.next();
        // With the folder "/g" the prefix is 3 characters long, and "/g/a/s1.dat" gives
        // "a/s1.dat". A script folder that ends in a slash makes a prefix with two, which does not
        // match, and the slower call takes over.
        found(path.startsWith(prefix) ? path.mid(prefix.size()) : root.relativeFilePath(path));
    }
    return true;
}

bool listGameScripts(const GameProject &project, QStringList *relativePaths, QString *error)
{
    QStringList found;
    if (!visitGameScripts(
            project, [&found](const QString &relativePath) { found << relativePath; }, error))
        return false;
    // Sorts by character code, so capitals come before small letters. The caller's list is
    // replaced only after the whole walk succeeded.
    found.sort();
    *relativePaths = found;
    return true;
}
