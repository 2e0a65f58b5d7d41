#include "app/FileDialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {
Handler &installedHandler()
{
    static Handler handler;
    return handler;
}
} // namespace

QString getOpenFileName(const QString &caption, const QString &filter)
{
    if (installedHandler())
        return installedHandler()(Kind::Open, caption, filter);
    return QFileDialog::getOpenFileName(nullptr, caption, QString(), filter);
}

QString getSaveFileName(const QString &caption, const QString &filter)
{
    if (installedHandler())
        return installedHandler()(Kind::Save, caption, filter);
    return QFileDialog::getSaveFileName(nullptr, caption, QString(), filter);
}

Handler setHandler(Handler handler)
{
    Handler previous = installedHandler();
    installedHandler() = std::move(handler);
    return previous;
}

} // namespace FileDialogs
