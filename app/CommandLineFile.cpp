/*
 * Tells a text patch from a script and opens either in the main window, finding or asking for the
 * script a patch needs.
 */
#include "app/CommandLineFile.h"

#include "app/FileDialogs.h"
#include "app/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace CommandLineFile {

bool isTextPatch(const QString &path)
{
    QFile file(path);
    // A folder, a missing file or an unreadable one is judged by its name; a readable file by its
    // first three bytes alone.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        return file.read(3) == "ZTP";
    return QFileInfo(path).suffix().compare(QLatin1String("ztp"), Qt::CaseInsensitive) == 0;
}

QString scriptBesidePatch(const QString &patchPath)
{
    const QFileInfo patch(patchPath);
    const QDir folder = patch.absoluteDir();
    for (const QString &suffix : {QStringLiteral(".dat"), QStringLiteral(".DAT")}) {
        // Only the last suffix is replaced: a.b.ztp looks for a.b.dat.
        const QString script = folder.filePath(patch.completeBaseName() + suffix);
        // A patch that is itself named .dat must not be taken for its own script.
        if (script != patch.absoluteFilePath() && QFileInfo(script).isFile())
            return script;
    }
    return QString();
}

bool open(MainWindow &window, const QString &path)
{
    if (!isTextPatch(path))
        return window.openScript(path);
    QString script = scriptBesidePatch(path);
    if (script.isEmpty()) {
        script = FileDialogs::getOpenFileName(QStringLiteral("Open dat file"),
                                              QStringLiteral("Zelvar Script(*.dat)"),
                                              QFileInfo(path).absolutePath());
        if (script.isEmpty())
            return false;
    }
    QTextCodec *const japanese = QTextCodec::codecForName("Shift-JIS");
    return window.openGameScript(script, path, japanese, japanese, -1);
}

} // namespace CommandLineFile
