#include "app/WindowGeometry.h"

#include "app/UserSettings.h"

#include <QEvent>
#include <QWidget>

namespace {

QString keyOf(const QString &name)
{
    return QStringLiteral("windows/") + name;
}

// Saves the window's place as it goes out of sight.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget *window, const QString &name) : QObject(window), name(name)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A hide the system makes (the window minimised) is no place the user chose.
        if ((event->type() == QEvent::Hide && !event->spontaneous()) ||
            event->type() == QEvent::Close) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isVisible() || event->type() == QEvent::Hide)
                WindowGeometry::save(window, name);
        }
        return false;
    }

private:
    QString name;
};

} // namespace

namespace WindowGeometry {

bool restore(QWidget *window, const QString &name)
{
    const QByteArray kept = userSettings().value(keyOf(name)).toByteArray();
    return !kept.isEmpty() && window->restoreGeometry(kept);
}

void save(const QWidget *window, const QString &name)
{
    userSettings().setValue(keyOf(name), window->saveGeometry());
}

void remember(QWidget *window, const QString &name)
{
    restore(window, name);
    new GeometryKeeper(window, name);
}

} // namespace WindowGeometry
