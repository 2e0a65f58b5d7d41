#pragma once

#include <QString>
#include <QStringList>

class ReviewMarks;

// Where the desktop tool keeps the translations of a script that are not saved yet, so that a
// crash or a killed session costs at most a few seconds of work: one text patch per script in
// the user's data folder, named after the script's full path.
namespace RecoveryFiles {

// The user's data folder of the tool, or the folder a test has set.
QString folder();
// An empty folder goes back to the user's data folder.
void setFolder(const QString &folder);

// The recovery patch of the script at the path: its file name and a digest of its full path, so
// that two scripts of the same name in different folders keep apart.
QString pathFor(const QString &scriptPath);

// Writes the patch bytes atomically, with the review marks beside them, making the folder when
// needed. False plus the reason.
bool write(const QString &scriptPath, const QByteArray &patch, const ReviewMarks &marks,
           QString *error);
// Removes the recovery patch and its review marks.
void remove(const QString &scriptPath);
void removeFile(const QString &recoveryPath);

// A recovery the translator opened the script without restoring is set aside under a name of its
// own (the recovery's name with "-kept-N"), so that the work of this run never writes over it.
// It stays until the next successful save of the script's translations or an explicit discard.
bool keep(const QString &scriptPath, QString *error);
// The recoveries set aside for the script, oldest first.
QStringList keptFor(const QString &scriptPath);
void removeKept(const QString &scriptPath);

} // namespace RecoveryFiles
