/*
 * Maps a script path to a recovery patch in one folder and writes, sets aside, lists or deletes
 * that patch together with its review marks file. The names all come from pathFor, so a script's
 * kept recoveries are found again by prefix. The chosen folder is the one state held in memory;
 * the rest is on disk.
 */
#include "app/RecoveryFiles.h"

#include "script/FileIO.h"
#include "script/ReviewMarks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace RecoveryFiles {
namespace {

// A function-local static, so the folder is shared by the whole process. It returns a reference
// because setFolder assigns through it.
QString &chosenFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString folder()
{
    if (!chosenFolder().isEmpty())
        return chosenFolder();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/recovery");
}

void setFolder(const QString &folder)
{
    chosenFolder() = folder;
}

QString pathFor(const QString &scriptPath)
{
    const QFileInfo script(scriptPath);
    // The canonical path is empty when the script does not exist, and then the absolute path is
    // digested instead. Resolving links gives the same digest for a folder reached by two routes.
    const QString canonical = script.canonicalFilePath();
    const QString fullPath = canonical.isEmpty() ? script.absoluteFilePath() : canonical;
    // 16 hex digits are kept, so "main.dat" becomes "main.dat-", 16 digits and ".ztp".
    const QByteArray digest =
        QCryptographicHash::hash(fullPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return folder() + QLatin1Char('/') + script.fileName() + QLatin1Char('-') +
           QString::fromLatin1(digest) + QStringLiteral(".ztp");
}

bool write(const QString &scriptPath, const QByteArray &patch, const ReviewMarks &marks,
           QString *error)
{
    if (!QDir().mkpath(folder())) {
        if (error)
            *error = QStringLiteral("Can't create the folder %1.")
                         .arg(QDir::toNativeSeparators(folder()));
        return false;
    }
    return writePatchWithReview(pathFor(scriptPath), patch, marks, error);
}

void removeFile(const QString &recoveryPath)
{
    // Removing a file that does not exist merely returns false, so a script without a recovery
    // needs no check first.
    QFile::remove(recoveryPath);
    QFile::remove(reviewFilePath(recoveryPath));
}

void remove(const QString &scriptPath)
{
    removeFile(pathFor(scriptPath));
}

namespace {

// "NAME-DIGEST-kept-" for the kept recoveries of the script.
QString keptPrefix(const QString &scriptPath)
{
    QString name = QFileInfo(pathFor(scriptPath)).fileName();
    name.chop(4); // ".ztp"
    return name + QStringLiteral("-kept-");
}

} // namespace

QStringList keptFor(const QString &scriptPath)
{
    const QDir dir(folder());
    const QString prefix = keptPrefix(scriptPath);
    QStringList kept;
    // QDir::Time lists the newest first, so Reversed gives the oldest first. The order follows the
    // modification time, not the number in the name.
    for (const QFileInfo &file : dir.entryInfoList({prefix + QStringLiteral("*.ztp")}, QDir::Files,
                                                   QDir::Time | QDir::Reversed))
        kept << file.filePath();
    return kept;
}

bool keep(const QString &scriptPath, QString *error)
{
    const QString from = pathFor(scriptPath);
    const QDir dir(folder());
    QString to;
    // Takes the lowest free number: with 1 and 3 in use it picks 2. A leftover marks file also
    // blocks its number, since QFile::rename does not overwrite an existing file.
    for (int n = 1;; ++n) {
        to = dir.filePath(keptPrefix(scriptPath) + QString::number(n) + QStringLiteral(".ztp"));
        if (!QFileInfo::exists(to) && !QFileInfo::exists(reviewFilePath(to)))
            break;
    }
    if (!QFile::rename(from, to)) {
        if (error)
            *error = QStringLiteral("The recovery %1 could not be set aside as %2.")
                         .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to));
        return false;
    }
    if (QFileInfo::exists(reviewFilePath(from)))
        QFile::rename(reviewFilePath(from), reviewFilePath(to));
    // Renaming keeps the time it was written, which tells it from an older script.
    return true;
}

void removeKept(const QString &scriptPath)
{
    for (const QString &path : keptFor(scriptPath))
        removeFile(path);
}

} // namespace RecoveryFiles
