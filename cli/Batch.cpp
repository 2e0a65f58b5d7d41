#include "cli/Batch.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

QVector<ScriptFile> findScripts(const QStringList &arguments, QStringList *emptyFolders)
{
    QVector<ScriptFile> scripts;
    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (!info.isDir()) {
            scripts.append({argument, info.fileName()});
            continue;
        }
        const QDir folder(argument);
        QVector<ScriptFile> found;
        QDirIterator it(argument, {QStringLiteral("*.dat")}, QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.append({path, folder.relativeFilePath(path)});
        }
        std::sort(found.begin(), found.end(), [](const ScriptFile &a, const ScriptFile &b) {
            return a.relativePath < b.relativePath;
        });
        if (found.isEmpty() && emptyFolders)
            *emptyFolders << argument;
        scripts += found;
    }
    return scripts;
}

QString withExtension(const QString &relativePath, const QString &extension)
{
    const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const int dot = relativePath.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file name (".hidden") is no extension.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? relativePath.left(dot) : relativePath) + extension;
}

QString pathBelow(const QString &folder, const QString &relativePath)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relativePath;
    return folder + QLatin1Char('/') + relativePath;
}

int defaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}
