#include "script/FileIO.h"

#include "script/ModelSupport.h"

#include <QFile>
#include <QSaveFile>

using ModelSupport::setError;

namespace {

QString writeFailure(const QString &reason)
{
    return QStringLiteral("Error writing file: %1. The file on disk was left as it was.")
        .arg(reason);
}

} // namespace

bool readWholeFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Can't open this file."));
        return false;
    }
    // A file larger than a byte array holds reads as empty with no error, so a read that does
    // not give the whole file is a failure.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError ||
        (!file.isSequential() && bytes.size() != file.size())) {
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
        setError(error, writeFailure(reason));
        return false;
    }
    if (!file.commit()) {
        setError(error, writeFailure(file.errorString()));
        return false;
    }
    return true;
}
