#pragma once

#include <QByteArray>
#include <QString>

// The files a user names in a window. Only regular files are read or written: a FIFO would hold
// the window until another program writes to it, a device has no end, and neither may be
// replaced. A failure comes back as one message that names the file and the system's reason.
bool readWindowFile(const QString &path, QByteArray *data, QString *message);
bool writeWindowFile(const QString &path, const QByteArray &data, QString *message);

// "Can't open this file." and so on, then the path and the reason on a line of their own.
QString fileFailureMessage(const QString &error, const QString &path, const QString &reason);
