#pragma once

#include <QByteArray>
#include <QString>

// What a path names, following symbolic links. Callers that read whole files or replace them
// refuse anything but a regular file, or write a device or FIFO directly instead of replacing it.
enum class PathKind {
    Missing,         // nothing there (a dangling symbolic link included)
    Regular,         // a regular file
    Directory,       // a folder
    Fifo,            // a named pipe
    CharacterDevice, // such as /dev/null
    BlockDevice,     // a disk
    Socket,          // a local socket
    Unreachable,     // it cannot be examined: a loop of symbolic links, no permission, ...
};

struct PathStatus {
    PathKind kind = PathKind::Missing;
    QString reason;     // the system's reason when the kind is Unreachable
    quint64 device = 0; // with the inode, the file itself whatever path leads to it
    quint64 inode = 0;
    bool exists() const { return kind != PathKind::Missing && kind != PathKind::Unreachable; }
    bool sameFileAs(const PathStatus &other) const
    {
        return exists() && other.exists() && device == other.device && inode == other.inode;
    }
};

// The file names go to the system in the toolkit's file-name encoding, so names that are not
// valid UTF-8 are reached as well.
PathStatus pathStatus(const QString &path);

// "a folder", "a FIFO", "a character device", ...: for messages about a path of that kind.
QString pathKindName(PathKind kind);

// The most bytes a file read whole may hold: the scripts' offsets are 32-bit and so are the
// model's, and a byte array of Qt 5 holds a little less than 2 GiB.
constexpr qint64 MaxWholeFileBytes = 2000000000;

// The reason given for a file past the limit: "larger than 2000000000 bytes, the most a file
// read whole may hold".
QString tooLargeReason(qint64 limit = MaxWholeFileBytes);

// Reads a whole file. False plus "Can't open this file." when it cannot be opened or read whole;
// a file larger than limit (a regular one by its size, before it is read; a device, FIFO or
// endless input such as /dev/zero once that many bytes came) is refused with tooLargeReason.
// The system's reason, when there is one, goes to reason ("No such file or directory", "Is a
// directory", "Permission denied").
bool readWholeFile(const QString &path, QByteArray *data, QString *error, QString *reason = nullptr,
                   qint64 limit = MaxWholeFileBytes);

// The same for an open descriptor (standard input), read to its end with 64-bit counts.
bool readWholeDescriptor(int fd, QByteArray *data, QString *error, QString *reason = nullptr,
                         qint64 limit = MaxWholeFileBytes);

// Writes a whole file. A regular file (or a new one) is written through a temporary file in the
// same folder that replaces the target only when complete, so a failed write leaves the old file
// intact; the replacement keeps the target's mode, and its owner and group where the system lets
// it. A symbolic link is followed and its target replaced (a link to nothing yet makes the file
// it names). A file the user may not write is refused. A file with a second name (a hard link),
// and a writable file in a folder where no temporary file can be made, are written in place, room
// for every byte taken first, so that the file stays the one every name means. A device, FIFO or
// socket that is there is written directly and stays what it is; a folder is refused. A name of
// an open descriptor of this process (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is
// written into through that descriptor, so that an append stays an append. False plus "Error
// opening file for writing." when the file cannot be opened, or "Error writing file: REASON. ..."
// when writing fails; reason receives the system's own words in both cases ("Permission denied",
// "No space left on device", "Is a directory").
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error,
                    QString *reason = nullptr);

// The descriptor of this process that a path names by its number (/dev/stdout is 1,
// /dev/fd/5 and /proc/self/fd/5 are 5), or -1 for any other path.
int descriptorNamed(const QString &path);

// What an open descriptor is, as pathStatus tells it for a path.
PathStatus descriptorStatus(int fd);

// The temporary files of writeWholeFile are named ".NAME.zelvar-tmp-PID.XXXXXX" beside their
// target, within the 255-byte limit of a name. One left behind by a process that no longer runs
// (killed, or its machine stopped) is removed by the next write into the same folder.
bool isTemporaryFileName(const QByteArray &name, qint64 *pid = nullptr);

// Removes the temporary files being written when the process is ended by SIGINT, SIGTERM or
// SIGHUP, then ends it by that signal as before. A signal that is ignored stays ignored.
void removeTemporaryFilesOnSignals();

// Writes every byte to an open file descriptor, going on after a short or interrupted write.
// False plus the system's error code when a write fails.
bool writeToDescriptor(int fd, const char *bytes, qint64 size, int *code = nullptr);

// File names as the system holds them: UTF-8 that keeps every byte. A byte that is no part of
// well-formed UTF-8 decodes to the lone surrogate U+DC80 to U+DCFF and encodes back to itself,
// so a name that is not valid UTF-8 is found, opened and written under its own bytes. Every
// function here goes to the system through these two.
QByteArray encodeFileName(const QString &name);
QString decodeFileName(const QByteArray &name);

// Makes the same encoding the toolkit's own for file names where the toolkit lets it be set
// (Qt 5), so that its file classes agree with the functions here. Installed once, before the
// first file name is decoded.
void installFileNameEncoding();

// The path with every symbolic link and "." and ".." resolved, as the system resolves it; an
// empty text when it does not exist.
QString canonicalPath(const QString &path);
// The real path that PATH has or would have once made: the canonical path of the nearest of
// PATH and its folders that exists, the rest of PATH behind it, cleaned. A link in a folder
// above a missing one still leads where it leads.
QString realPathToBe(const QString &path);
// Whether nothing at all is at PATH, not even a symbolic link to nothing: a write makes a new
// file by that very name.
bool isNewName(const QString &path);
// Where writeWholeFile writes PATH: the file its chain of symbolic links ends in (the one it
// replaces or makes), as the real path that file has or will have.
QString writeLandingPath(const QString &path);

// Makes the folder and the folders above it that are missing. False plus the system's reason.
bool makeFolders(const QString &path, QString *reason);

// A path for a line of text: the bytes that are no UTF-8 as \xHH, control characters likewise.
QString shownPath(const QString &path);

// A path as characters only: each byte that is no UTF-8 becomes U+FFFD.
QString readableFileName(const QString &path);
