#pragma once

#include <QString>

class QWidget;

// Windows that keep their place between runs: the position and size of each are kept in the
// per-user settings under a key of its own ("windows/NAME"), restored when the window is made
// and saved whenever it is hidden or closed. A window with nothing kept comes up where and as
// large as it always did.
namespace WindowGeometry {

void remember(QWidget *window, const QString &name);

// The two halves, for a window that places itself: false when nothing is kept.
bool restore(QWidget *window, const QString &name);
void save(const QWidget *window, const QString &name);

} // namespace WindowGeometry
