#include "app/RecentFileCodecs.h"

#include "app/UserSettings.h"

#include <QSettings>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

const char ArrayKey[] = "recentFileCodecs";
const char PathKey[] = "path";
const char CodecKey[] = "codec";
const char OldConfigKey[] = "recentFileCodecs";
const char RecentFilesKey[] = "recentFiles";
// Room for the ten entries of the lists of twenty working folders.
constexpr int MaxRememberedCodecs = 200;

using Entries = QVector<std::pair<QString, QString>>;

Entries readEntries(QSettings &settings)
{
    Entries entries;
    const int count = settings.beginReadArray(QLatin1String(ArrayKey));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries.append({settings.value(QLatin1String(PathKey)).toString(),
                        settings.value(QLatin1String(CodecKey)).toString()});
    }
    settings.endArray();
    return entries;
}

void writeEntries(QSettings &settings, const Entries &entries)
{
    // The array is written afresh, so that no entry of a longer one stays behind.
    settings.remove(QLatin1String(ArrayKey));
    settings.beginWriteArray(QLatin1String(ArrayKey), int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(PathKey), entries.at(i).first);
        settings.setValue(QLatin1String(CodecKey), entries.at(i).second);
    }
    settings.endArray();
    settings.sync();
}

} // namespace

namespace RecentFileCodecs {

QString codecOf(const QString &path)
{
    QSettings settings = userSettings();
    for (const auto &entry : readEntries(settings)) {
        if (entry.first == path)
            return entry.second;
    }
    return QString();
}

void remember(const QString &path, const QString &codecName, const QStringList &recentFiles)
{
    QSettings settings = userSettings();
    Entries kept{{path, codecName}};
    // "config.ini" lies in the working folder and the codecs in the user's settings, so the
    // entries of other folders' lists stay too, the newest first, up to a bound.
    for (const auto &entry : readEntries(settings)) {
        if (entry.first != path &&
            (recentFiles.contains(entry.first) || kept.size() < MaxRememberedCodecs))
            kept.append(entry);
    }
    writeEntries(settings, kept);
}

void takeOver(QSettings &config)
{
    if (!config.contains(QLatin1String(OldConfigKey)))
        return;
    const QStringList files = config.value(QLatin1String(RecentFilesKey)).toStringList();
    const QStringList codecs = config.value(QLatin1String(OldConfigKey)).toStringList();
    QSettings settings = userSettings();
    Entries entries = readEntries(settings);
    for (int i = 0; i < files.size() && i < codecs.size(); ++i) {
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [&](const auto &entry) { return entry.first == files[i]; });
        if (!known && !codecs[i].isEmpty())
            entries.append({files[i], codecs[i]});
    }
    writeEntries(settings, entries);
    config.remove(QLatin1String(OldConfigKey));
    config.sync();
}

} // namespace RecentFileCodecs
