#pragma once

#include <QString>

#include <functional>

// The one seam through which every window asks for a file: the toolkit's dialogs by default, a
// test's answer (a path, or the empty path of a cancel) once a handler is installed.
namespace FileDialogs {

enum class Kind { Open, Save };

using Handler = std::function<QString(Kind kind, const QString &caption, const QString &filter)>;

// No parent, no starting directory: the dialogs as the windows have always opened them.
QString getOpenFileName(const QString &caption, const QString &filter);
QString getSaveFileName(const QString &caption, const QString &filter);

// Installs a handler and returns the one it replaces; an empty handler restores the dialogs.
Handler setHandler(Handler handler);

} // namespace FileDialogs
