/*
 * Reads and writes whole files named in a window, after checking what kind of thing the path is.
 * The check runs before the file is opened, and a failure of either the check or the transfer is
 * built into one message with the path and the reason.
 */
#include "app/WindowFiles.h"

#include "script/FileIO.h"

#include <QDir>

namespace {

// Nothing but a regular file (or, for a write, a new one) is touched.
bool isPlainFile(const QString &path, bool mayBeMissing, QString *reason)
{
    const PathStatus status = pathStatus(path);
    switch (status.kind) {
    case PathKind::Regular:
        return true;
    // No reason is set here; both callers allow a missing path and let the read or write itself
    // deal with it.
    case PathKind::Missing:
        return mayBeMissing;
    case PathKind::Unreachable:
        *reason = status.reason;
        return false;
    default:
        *reason = QStringLiteral("this is %1, not a file").arg(pathKindName(status.kind));
        return false;
    }
}

} // namespace

QString fileFailureMessage(const QString &error, const QString &path, const QString &reason)
{
    QString message = error + QLatin1Char('\n') + QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    return message;
}

bool readWindowFile(const QString &path, QByteArray *data, QString *message)
{
    // This text stands when the kind check fails; readWholeFile can put in its own.
    QString error = QStringLiteral("Can't open this file.");
    QString reason;
    if (isPlainFile(path, true, &reason) && readWholeFile(path, data, &error, &reason))
        return true;
    *message = fileFailureMessage(error, path, reason);
    return false;
}

bool writeWindowFile(const QString &path, const QByteArray &data, QString *message)
{
    QString error = QStringLiteral("Error opening file for writing.");
    QString reason;
    if (isPlainFile(path, true, &reason) && writeWholeFile(path, data, &error, &reason))
        return true;
    *message = fileFailureMessage(error, path, reason);
    return false;
}
