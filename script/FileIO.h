#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole file. False plus "Can't open this file." when it cannot be opened or read whole
// (a file larger than a byte array holds included).
bool readWholeFile(const QString &path, QByteArray *data, QString *error);

// Writes a whole file through a temporary file that replaces the target only when complete, so
// a failed write leaves the old file intact. False plus "Error opening file for writing." when
// the file cannot be opened, or a text that names the failure when writing or committing fails.
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error);
