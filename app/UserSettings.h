#pragma once

#include <QSettings>
#include <QString>

// The per-user settings of the desktop tool's own additions (the word list, the records window),
// by name, so that they land in the same place whether or not the application has its names set.
// "config.ini" keeps only the recent files.
inline QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelvar"),
                     QStringLiteral("zelvar-tool"));
}
