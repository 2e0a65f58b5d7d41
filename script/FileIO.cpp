#include "script/FileIO.h"

#include <QFile>
#include <QSaveFile>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool readWholeFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Can't open this file."));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Can't open this file."));
        return false;
    }
    if (data)
        *data = std::move(bytes);
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Error opening file for writing."));
        return false;
    }
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        setError(error,
                 QStringLiteral("Error writing file: %1. The file on disk was left as it was.")
                     .arg(reason));
        return false;
    }
    if (!file.commit()) {
        setError(error,
                 QStringLiteral("Error writing file: %1. The file on disk was left as it was.")
                     .arg(file.errorString()));
        return false;
    }
    return true;
}
