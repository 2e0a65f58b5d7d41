#include "script/FileIO.h"

#include "script/ModelSupport.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ModelSupport::setError;

namespace {

const char OpenFailure[] = "Error opening file for writing.";

QString writeFailure(const QString &reason, bool oldFileKept)
{
    QString text = QStringLiteral("Error writing file: %1.").arg(reason);
    if (oldFileKept)
        text += QStringLiteral(" The file on disk was left as it was.");
    return text;
}

QString systemReason(int code)
{
    return qt_error_string(code);
}

bool fail(QString *error, QString *reason, const QString &text, const QString &why)
{
    setError(error, text);
    setError(reason, why);
    return false;
}

bool writeAll(int fd, const QByteArray &data, int *code)
{
    const char *bytes = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(qMin<qint64>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *code = errno;
            return false;
        }
        bytes += written;
        left -= written;
    }
    return true;
}

// A device, FIFO or socket takes the bytes as they come; there is nothing to replace.
bool writeDirectly(const QByteArray &name, const QByteArray &data, QString *error, QString *reason)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    int code = 0;
    const bool written = writeAll(fd, data, &code);
    if (::close(fd) != 0 && written)
        code = errno;
    if (!written || code != 0)
        return fail(error, reason, writeFailure(systemReason(code), false), systemReason(code));
    return true;
}

// A new file next to the target, replacing it by a rename only once every byte is on disk.
bool writeAndReplace(const QString &target, const QByteArray &data, QString *error, QString *reason)
{
    const QByteArray name = QFile::encodeName(target);
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    // The replacement keeps the permissions of the file it replaces, or those a new file gets.
    struct stat existing;
    if (::stat(name.constData(), &existing) == 0) {
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    int code = 0;
    bool written = writeAll(fd, data, &code);
    if (::close(fd) != 0 && written) {
        code = errno;
        written = false;
    }
    if (written && ::rename(temporary.constData(), name.constData()) != 0) {
        code = errno;
        written = false;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return fail(error, reason, writeFailure(systemReason(code), true), systemReason(code));
    }
    return true;
}

} // namespace

PathStatus pathStatus(const QString &path)
{
    PathStatus status;
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int code = path.isEmpty() ? ENOENT : errno;
        if (code != ENOENT && code != ENOTDIR) {
            status.kind = PathKind::Unreachable;
            status.reason = systemReason(code);
        }
        return status;
    }
    status.device = quint64(info.st_dev);
    status.inode = quint64(info.st_ino);
    if (S_ISREG(info.st_mode))
        status.kind = PathKind::Regular;
    else if (S_ISDIR(info.st_mode))
        status.kind = PathKind::Directory;
    else if (S_ISFIFO(info.st_mode))
        status.kind = PathKind::Fifo;
    else if (S_ISCHR(info.st_mode))
        status.kind = PathKind::CharacterDevice;
    else if (S_ISBLK(info.st_mode))
        status.kind = PathKind::BlockDevice;
    else
        status.kind = PathKind::Socket;
    return status;
}

QString pathKindName(PathKind kind)
{
    switch (kind) {
    case PathKind::Missing:
        return QStringLiteral("missing");
    case PathKind::Regular:
        return QStringLiteral("a regular file");
    case PathKind::Directory:
        return QStringLiteral("a folder");
    case PathKind::Fifo:
        return QStringLiteral("a FIFO");
    case PathKind::CharacterDevice:
        return QStringLiteral("a character device");
    case PathKind::BlockDevice:
        return QStringLiteral("a block device");
    case PathKind::Socket:
        return QStringLiteral("a socket");
    case PathKind::Unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

bool readWholeFile(const QString &path, QByteArray *data, QString *error, QString *reason)
{
    const QString cannotOpen = QStringLiteral("Can't open this file.");
    if (path.isEmpty())
        return fail(error, reason, cannotOpen, systemReason(ENOENT));
    if (pathStatus(path).kind == PathKind::Directory)
        return fail(error, reason, cannotOpen, systemReason(EISDIR));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, reason, cannotOpen, file.errorString());
    // The scripts' offsets are 32-bit and so are the model's: a larger file is refused before it
    // is read (Qt 6's byte arrays would take it whole, Qt 5's read it as empty with no error).
    const QString tooLarge = QStringLiteral("the file is too large to read");
    if (!file.isSequential() && file.size() > std::numeric_limits<int>::max())
        return fail(error, reason, cannotOpen, tooLarge);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(error, reason, cannotOpen, file.errorString());
    if (!file.isSequential() && bytes.size() != file.size())
        return fail(error, reason, cannotOpen, tooLarge);
    if (data)
        *data = std::move(bytes);
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error, QString *reason)
{
    if (path.isEmpty())
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(ENOENT));
    const PathStatus status = pathStatus(path);
    switch (status.kind) {
    case PathKind::Directory:
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(EISDIR));
    case PathKind::Unreachable:
        return fail(error, reason, QLatin1String(OpenFailure), status.reason);
    case PathKind::Fifo:
    case PathKind::CharacterDevice:
    case PathKind::BlockDevice:
    case PathKind::Socket:
        return writeDirectly(QFile::encodeName(path), data, error, reason);
    case PathKind::Missing:
    case PathKind::Regular:
        break;
    }
    // Through a symbolic link the file it points to is replaced, not the link.
    const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : path;
    return writeAndReplace(target.isEmpty() ? path : target, data, error, reason);
}
