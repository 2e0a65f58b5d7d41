#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The codec each entry of the recent files was opened with, kept in the per-user settings by the
// file's path, so that "config.ini" holds the list alone.
namespace RecentFileCodecs {

// The name of the codec ("Shift-JIS", "CP1251") with which path was opened last; empty when none
// is known.
QString codecOf(const QString &path);
// Records the codec of path. The codecs of the recent files stay; of the others, those of the
// lists of other working folders, only the newest are kept.
void remember(const QString &path, const QString &codecName, const QStringList &recentFiles);
// Earlier versions kept the codecs in the list's own file, as a second list beside it: they are
// taken over once (an entry already known keeps its codec) and the key is removed from there.
void takeOver(QSettings &config);

} // namespace RecentFileCodecs
