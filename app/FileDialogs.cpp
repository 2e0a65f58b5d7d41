/*
 * Turns each question for a path into a Request and passes it through ask, which tries the request
 * handler, then the plain handler, then the toolkit's dialog. The handlers live in two
 * function-local variables shared by the whole program, so an installed one answers every window
 * until it is replaced.
 */
#include "app/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace FileDialogs {
namespace {

Handler &installedHandler()
{
    // Created empty at the first call, and an empty function tests as false in ask.
    static Handler handler;
    return handler;
}

RequestHandler &installedRequestHandler()
{
    static RequestHandler handler;
    return handler;
}

QString askWithDialog(const Request &request)
{
    QFileDialog dialog(nullptr, request.caption, request.directory, request.filter);
    if (request.kind == Kind::Save) {
        // The dialog adds the suffix before it looks for an existing file, so it asks before
        // replacing "name.ztp" when only "name" was typed.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(request.defaultSuffix);
    } else if (request.kind == Kind::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty path for an empty list, where at(0) would be out of range.
    return dialog.selectedFiles().value(0);
}

QString ask(const Request &request)
{
    if (installedRequestHandler())
        return installedRequestHandler()(request);
    // The plain handler does not learn the folder or the default suffix.
    if (installedHandler())
        return installedHandler()(request.kind, request.caption, request.filter);
    return askWithDialog(request);
}

} // namespace

QString getOpenFileName(const QString &caption, const QString &filter, const QString &directory)
{
    return ask({Kind::Open, caption, filter, directory, QString()});
}

QString getSaveFileName(const QString &caption, const QString &filter, const QString &directory,
                        const QString &defaultSuffix)
{
    return ask({Kind::Save, caption, filter, directory, defaultSuffix});
}

QString getExistingDirectory(const QString &caption, const QString &directory)
{
    return ask({Kind::Folder, caption, QString(), directory, QString()});
}

Handler setHandler(Handler handler)
{
    // The old handler is copied before the assignment overwrites it, so a caller can put it back
    // afterwards.
    Handler previous = installedHandler();
    installedHandler() = std::move(handler);
    return previous;
}

RequestHandler setRequestHandler(RequestHandler handler)
{
    RequestHandler previous = installedRequestHandler();
    installedRequestHandler() = std::move(handler);
    return previous;
}

} // namespace FileDialogs
