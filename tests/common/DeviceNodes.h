#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Device nodes for the tests that write to one as root: a node of the test's own to try a write
// on first, and /dev/null put back should a faulty write have replaced it, so that no test run
// leaves the machine without it.
namespace DeviceNodes {

inline bool isCharacterDevice(const QString &path, unsigned major, unsigned minor)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode) &&
           ::major(info.st_rdev) == major && ::minor(info.st_rdev) == minor;
}

// A character device node major, minor at path, mode 0666; false where the system refuses.
inline bool makeCharacterDevice(const QString &path, unsigned major, unsigned minor)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mknod(name.constData(), S_IFCHR | 0666, ::makedev(major, minor)) == 0 &&
           ::chmod(name.constData(), 0666) == 0;
}

// Makes /dev/null the character device 1, 3 with mode 0666 again when it is anything else;
// true when it had to.
inline bool restoreDevNull()
{
    if (isCharacterDevice(QStringLiteral("/dev/null"), 1, 3))
        return false;
    ::unlink("/dev/null");
    makeCharacterDevice(QStringLiteral("/dev/null"), 1, 3);
    return true;
}

} // namespace DeviceNodes
