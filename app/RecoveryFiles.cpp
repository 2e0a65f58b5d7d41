/*
 * Maps a script path to one patch file in the recovery folder, and writes or deletes that file.
 * Both go through pathFor, so a patch is found again only while the folder setting and the
 * resolved script path stay the same.
 */
#include "app/RecoveryFiles.h"

#include "script/FileIO.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace RecoveryFiles {
namespace {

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
    const QString canonical = script.canonicalFilePath();
    // The canonical path is empty when the script doesn't exist; the absolute path then takes its
    // place, with symbolic links unresolved.
    const QString fullPath = canonical.isEmpty() ? script.absoluteFilePath() : canonical;
    // Sixteen hex digits are the first 8 bytes of the digest, enough to keep the file name short.
    const QByteArray digest =
        QCryptographicHash::hash(fullPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return folder() + QLatin1Char('/') + script.fileName() + QLatin1Char('-') +
           QString::fromLatin1(digest) + QStringLiteral(".ztp");
}

bool write(const QString &scriptPath, const QByteArray &patch, QString *error)
{
    if (!QDir().mkpath(folder())) {
        if (error)
            *error = QStringLiteral("Can't create the folder %1.")
                         .arg(QDir::toNativeSeparators(folder()));
        return false;
    }
    return writeWholeFile(pathFor(scriptPath), patch, error);
}

void remove(const QString &scriptPath)
{
    QFile::remove(pathFor(scriptPath));
}

} // namespace RecoveryFiles
