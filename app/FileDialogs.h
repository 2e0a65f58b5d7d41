#pragma once

#include <QString>

#include <functional>

// The one seam through which every window asks for a file: the toolkit's dialogs by default, a
// test's answer (a path, or the empty path of a cancel) once a handler is installed. An empty
// answer is always a cancel.
namespace FileDialogs {

enum class Kind { Open, Save, Folder };

// What a window asks for: the folder the dialog starts in (empty: the toolkit's choice) and,
// for a save, the extension the dialog adds to a name typed without one before it checks
// whether the file exists.
struct Request {
    Kind kind = Kind::Open;
    QString caption;
    QString filter;
    QString directory;
    QString defaultSuffix;
};

using Handler = std::function<QString(Kind kind, const QString &caption, const QString &filter)>;
using RequestHandler = std::function<QString(const Request &request)>;

QString getOpenFileName(const QString &caption, const QString &filter,
                        const QString &directory = QString());
QString getSaveFileName(const QString &caption, const QString &filter,
                        const QString &directory = QString(),
                        const QString &defaultSuffix = QString());

// A folder that exists; the dialog starts in directory.
QString getExistingDirectory(const QString &caption, const QString &directory = QString());

// Installs a handler and returns the one it replaces; an empty handler restores the dialogs.
// A request handler, when one is installed, is asked before a plain one.
Handler setHandler(Handler handler);
RequestHandler setRequestHandler(RequestHandler handler);

} // namespace FileDialogs
