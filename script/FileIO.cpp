#include "script/FileIO.h"

#include "script/ModelSupport.h"
#include "script/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTextCodec>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <dirent.h>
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

// A device, FIFO or socket takes the bytes as they come; there is nothing to replace.
bool writeDirectly(const QByteArray &name, const QByteArray &data, QString *error, QString *reason)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    int code = 0;
    const bool written = writeToDescriptor(fd, data.constData(), data.size(), &code);
    // Closing can report a write error that was held back. Its code counts only when the loop
    // succeeded, so the first failure is the one reported.
    if (::close(fd) != 0 && written)
        code = errno;
    if (!written || code != 0)
        return fail(error, reason, writeFailure(systemReason(code), false), systemReason(code));
    return true;
}

// An open descriptor of the process takes the bytes where it stands, appending when it was
// opened to append; it stays open.
bool writeIntoDescriptor(int fd, const QByteArray &data, QString *error, QString *reason)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    if ((flags & O_ACCMODE) == O_RDONLY)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(EBADF));
    int code = 0;
    if (!writeToDescriptor(fd, data.constData(), data.size(), &code))
        return fail(error, reason, writeFailure(systemReason(code), false), systemReason(code));
    return true;
}

// A file that more than one name means, or one in a folder where no new file can be made, is
// written where it is. The room for every byte is taken first, so that a full disk leaves the
// old bytes as they were.
bool writeInPlace(const QByteArray &name, const QByteArray &data, QString *error, QString *reason)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    if (!data.isEmpty()) {
        const int code = ::posix_fallocate(fd, 0, off_t(data.size()));
        if (code != 0 && code != EOPNOTSUPP && code != EINVAL) {
            ::close(fd);
            return fail(error, reason, writeFailure(systemReason(code), true), systemReason(code));
        }
    }
    int code = 0;
    bool written = writeToDescriptor(fd, data.constData(), data.size(), &code);
    if (written && ::ftruncate(fd, off_t(data.size())) != 0) {
        code = errno;
        written = false;
    }
    if (::close(fd) != 0 && written) {
        code = errno;
        written = false;
    }
    if (!written)
        return fail(error, reason, writeFailure(systemReason(code), false), systemReason(code));
    return true;
}

const char TemporaryMark[] = ".zelvar-tmp-";
constexpr int NameLimit = 255;

// The temporary files being written, for the signal handler: a slot is free (0), being filled
// (1) or names a file that exists (2).
constexpr int TemporarySlots = 256;
struct TemporarySlot {
    std::atomic<int> state{0};
    char name[4096];
};
TemporarySlot temporarySlots[TemporarySlots];

// A slot holding the name, or -1 when the name is too long or every slot is taken (the file is
// then left to the next run's clean-up).
int claimTemporarySlot()
{
    for (int i = 0; i < TemporarySlots; ++i) {
        int expected = 0;
        if (temporarySlots[i].state.compare_exchange_strong(expected, 1))
            return i;
    }
    return -1;
}

void releaseTemporarySlot(int slot)
{
    if (slot >= 0)
        temporarySlots[slot].state.store(0);
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (TemporarySlot &slot : temporarySlots) {
        if (slot.state.load() == 2)
            ::unlink(slot.name);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Removes the temporary files that processes which no longer run left in the folder; once per
// folder and process.
void removeStaleTemporaries(const QByteArray &folder)
{
    static std::mutex mutex;
    static QSet<QByteArray> cleaned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (cleaned.contains(folder))
            return;
        cleaned.insert(folder);
    }
    DIR *dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return;
    const pid_t self = ::getpid();
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        qint64 pid = 0;
        if (!isTemporaryFileName(name, &pid) || pid == self)
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = folder.isEmpty() ? name : folder + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

// ".NAME.zelvar-tmp-PID.XXXXXX" beside the target, NAME cut so that the whole stays a valid name.
QByteArray temporaryTemplate(const QByteArray &target, QByteArray *folder)
{
    const int slash = target.lastIndexOf('/');
    *folder = slash < 0 ? QByteArray() : target.left(slash == 0 ? 1 : slash);
    const QByteArray base = target.mid(slash + 1);
    const QByteArray suffix =
        QByteArray(TemporaryMark) + QByteArray::number(qint64(::getpid())) + ".XXXXXX";
    const QByteArray name = '.' + base.left(NameLimit - 1 - suffix.size()) + suffix;
    return slash < 0 ? name : target.left(slash + 1) + name;
}

// Fills the template's last six characters with random letters and digits and makes that file,
// new, with MODE less the umask; another name is tried while the name is taken.
int createTemporary(QByteArray &name, mode_t mode)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (int i = name.size() - 6; i < name.size(); ++i)
            name[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class Unnamed { Written, Failed, NotHere };

// A file that does not exist yet, made without a name in its folder and given its name only once
// every byte is written: the folder changes once instead of twice (creating, renaming), and a
// process that dies leaves nothing behind. NotHere where the system cannot (no such files on
// that file system, no /proc) or the name was taken meanwhile: the caller then writes a named
// temporary file.
Unnamed writeUnnamed(const QByteArray &name, const QByteArray &folder, const QByteArray &data,
                     int *code)
{
#ifdef O_TMPFILE
    const int fd =
        ::open(folder.isEmpty() ? "." : folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Unnamed::NotHere;
    if (!writeToDescriptor(fd, data.constData(), data.size(), code)) {
        ::close(fd);
        return Unnamed::Failed;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        ::close(fd);
        return Unnamed::NotHere;
    }
    if (::close(fd) != 0) {
        // The file was not there before: taking the name back leaves things as they were.
        *code = errno;
        ::unlink(name.constData());
        return Unnamed::Failed;
    }
    return Unnamed::Written;
#else
    Q_UNUSED(name);
    Q_UNUSED(folder);
    Q_UNUSED(data);
    Q_UNUSED(code);
    return Unnamed::NotHere;
#endif
}

// A new file next to the target, replacing it by a rename only once every byte is on disk.
// isNew: the caller has just found nothing by that name. Should a file come meanwhile, it is
// replaced all the same: the name is only ever taken whole.
bool writeAndReplace(const QByteArray &name, const QByteArray &data, QString *error,
                     QString *reason, bool isNew = false)
{
    QByteArray folder;
    QByteArray temporary = temporaryTemplate(name, &folder);
    removeStaleTemporaries(folder);
    struct stat existing;
    bool replacing = !isNew && ::stat(name.constData(), &existing) == 0;
    if (!replacing) {
        int code = 0;
        switch (writeUnnamed(name, folder, data, &code)) {
        case Unnamed::Written:
            return true;
        case Unnamed::Failed:
            return fail(error, reason, writeFailure(systemReason(code), true), systemReason(code));
        case Unnamed::NotHere:
            replacing = ::stat(name.constData(), &existing) == 0;
            break;
        }
    }
    const int slot = claimTemporarySlot();
    if (slot >= 0 && size_t(temporary.size()) >= sizeof temporarySlots[slot].name) {
        releaseTemporarySlot(slot);
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(ENAMETOOLONG));
    }
    // A new file is made with the permissions a new file gets, the system applying the umask:
    // reading the umask would set it for every thread of the process for a moment. A file
    // replaced starts private and gets its own permissions before any byte is written.
    const int fd = createTemporary(temporary, replacing ? 0600 : 0666);
    if (fd < 0) {
        const int code = errno;
        releaseTemporarySlot(slot);
        // A file that is there may be writable where its folder is not.
        if ((code == EACCES || code == EPERM) && replacing)
            return writeInPlace(name, data, error, reason);
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(code));
    }
    if (slot >= 0) {
        std::memcpy(temporarySlots[slot].name, temporary.constData(), size_t(temporary.size()) + 1);
        temporarySlots[slot].state.store(2);
    }
    // The replacement keeps the owner, group and permissions of the file it replaces (the owner
    // only where the system lets it), or gets those a new file gets.
    if (replacing) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), existing.st_gid);
        ::fchmod(fd, existing.st_mode & 07777);
    }
    int code = 0;
    bool written = writeToDescriptor(fd, data.constData(), data.size(), &code);
    if (::close(fd) != 0 && written) {
        code = errno;
        written = false;
    }
    if (written && ::rename(temporary.constData(), name.constData()) != 0) {
        code = errno;
        written = false;
    }
    if (!written)
        ::unlink(temporary.constData());
    releaseTemporarySlot(slot);
    if (!written)
        return fail(error, reason, writeFailure(systemReason(code), true), systemReason(code));
    return true;
}

// Where a symbolic link points, a relative target taken from the link's folder; empty when the
// name is no link.
QByteArray followLink(const QByteArray &name)
{
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return QByteArray();
    QByteArray link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(name.constData(), link.data(), size_t(link.size()));
    if (size <= 0 || size >= link.size())
        return QByteArray();
    link.truncate(int(size));
    if (!link.startsWith('/')) {
        const int slash = name.lastIndexOf('/');
        link.prepend(slash < 0 ? QByteArray() : name.left(slash + 1));
    }
    return link;
}

// As many links as the system follows itself.
constexpr int LinkHops = 40;

// The descriptor a path names, itself or through a chain of symbolic links (a link to
// /dev/stdout), or -1.
int descriptorBehind(const QByteArray &path)
{
    QByteArray name = path;
    for (int hops = 0; hops < LinkHops && !name.isEmpty(); ++hops) {
        const int fd = descriptorNamed(decodeFileName(name));
        if (fd >= 0)
            return fd;
        name = followLink(name);
    }
    return -1;
}

// The name a chain of symbolic links ends in, when it ends in nothing: the file to make.
QByteArray finalLinkTarget(const QByteArray &path)
{
    QByteArray name = path;
    for (int hops = 0; hops < LinkHops; ++hops) {
        const QByteArray next = followLink(name);
        if (next.isEmpty())
            return name;
        name = next;
    }
    return name;
}

PathKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISDIR(mode))
        return PathKind::Directory;
    if (S_ISFIFO(mode))
        return PathKind::Fifo;
    if (S_ISCHR(mode))
        return PathKind::CharacterDevice;
    if (S_ISBLK(mode))
        return PathKind::BlockDevice;
    return PathKind::Socket;
}

constexpr ushort EscapedByteBase = 0xDC00;

// Walks the bytes one sequence at a time. A byte that starts no well-formed sequence is taken
// alone as 0xDC00 plus its value, so 0xE9 at the end of a name becomes U+DCE9, and the walk
// resumes at the next byte.
QString decodeEscaped(const char *in, int length)
{
    // The addition below needs unsigned bytes: as a signed char, 0xE9 is -23 and would give
    // U+DBE9, a high surrogate.
    const uchar *data = reinterpret_cast<const uchar *>(in);
    QString out;
    out.reserve(length);
    for (int pos = 0; pos < length;) {
        const int size = Utf8::sequenceAt(data, pos, length);
        if (size == 1) {
            out += QLatin1Char(char(data[pos]));
            ++pos;
        } else if (size == 0) {
            out += QChar(ushort(EscapedByteBase + data[pos]));
            ++pos;
        } else {
            out += QString::fromUtf8(in + pos, size);
            pos += size;
        }
    }
    return out;
}

// Undoes decodeEscaped: U+DCE9 becomes the byte 0xE9 again. A surrogate that is neither paired nor
// within U+DC80 to U+DCFF stands for no byte and becomes '?', so such a name does not round-trip.
QByteArray encodeEscaped(const QChar *in, int length)
{
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        const ushort c = in[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (in[i].isHighSurrogate() && i + 1 < length && in[i + 1].isLowSurrogate()) {
            out += QString(in + i, 2).toUtf8();
            // Skips the low half, since a pair such as D800 DC80 would otherwise also emit a stray
            // byte 0x80.
            ++i;
        } else if (c >= EscapedByteBase + 0x80 && c <= EscapedByteBase + 0xFF) {
            out += char(c - EscapedByteBase);
        } else if (in[i].isSurrogate()) {
            out += '?';
        } else {
            out += QString(in + i, 1).toUtf8();
        }
    }
    return out;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// The same encoding as the toolkit's codec for the locale, which its file classes use.
class FileNameCodec : public QTextCodec {
public:
    QByteArray name() const override { return "zelvar-file-names"; }
    int mibEnum() const override { return -4106; }

protected:
    // The state is ignored, so each call needs a whole name: a character split over two calls
    // would come out as escaped bytes.
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        return decodeEscaped(in, length);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        return encodeEscaped(in, length);
    }
};
#endif

} // namespace

QByteArray encodeFileName(const QString &name)
{
    return encodeEscaped(name.constData(), int(name.size()));
}

QString decodeFileName(const QByteArray &name)
{
    return decodeEscaped(name.constData(), int(name.size()));
}

void installFileNameEncoding()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The toolkit keeps every codec it is given until the process ends.
    static QTextCodec *const codec = new FileNameCodec;
    QTextCodec::setCodecForLocale(codec);
#endif
}

// The result is null on every realpath failure, a denied folder as well as a missing file.
QString canonicalPath(const QString &path)
{
    char *resolved = ::realpath(encodeFileName(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString canonical = decodeFileName(QByteArray(resolved));
    ::free(resolved);
    return canonical;
}

QString realPathToBe(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString canonical = canonicalPath(existing);
    while (canonical.isEmpty()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return absolute;
        existing = parent;
        canonical = canonicalPath(existing);
    }
    if (existing == absolute)
        return canonical;
    const QString rest = absolute.mid(existing.size());
    return QDir::cleanPath(canonical +
                           (rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest));
}

bool isNewName(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::lstat(encodeFileName(path).constData(), &info) != 0 &&
           errno == ENOENT;
}

QString writeLandingPath(const QString &path)
{
    return realPathToBe(decodeFileName(finalLinkTarget(encodeFileName(path))));
}

bool makeFolders(const QString &path, QString *reason)
{
    const QByteArray name = encodeFileName(path);
    // Most often the folder is there already: one question instead of one per component.
    struct stat whole;
    if (::stat(name.constData(), &whole) == 0 && S_ISDIR(whole.st_mode))
        return true;
    for (int end = 1; end <= name.size(); ++end) {
        if (end < name.size() && name.at(end) != '/')
            continue;
        const QByteArray folder = name.left(end);
        struct stat info;
        if (::stat(folder.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            setError(reason, systemReason(ENOTDIR));
            return false;
        }
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
            setError(reason, systemReason(errno));
            return false;
        }
    }
    return true;
}

// The result cannot be turned back into the path, since a real backslash is left as it is. U+DCE9
// shows as \xe9 and a line feed as \x0a.
QString shownPath(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        const ushort code = c.unicode();
        if (code >= EscapedByteBase + 0x80 && code <= EscapedByteBase + 0xFF)
            out += QStringLiteral("\\x%1").arg(code - EscapedByteBase, 2, 16, QLatin1Char('0'));
        else if (code < 0x20 || code == 0x7F)
            out += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString readableFileName(const QString &path)
{
    QString out = path;
    for (QChar &c : out) {
        if (c.unicode() >= EscapedByteBase + 0x80 && c.unicode() <= EscapedByteBase + 0xFF)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

PathStatus pathStatus(const QString &path)
{
    PathStatus status;
    struct stat info;
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0) {
        const int code = path.isEmpty() ? ENOENT : errno;
        if (code != ENOENT && code != ENOTDIR) {
            status.kind = PathKind::Unreachable;
            status.reason = systemReason(code);
        }
        return status;
    }
    status.device = quint64(info.st_dev);
    status.inode = quint64(info.st_ino);
    status.kind = kindOf(info.st_mode);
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

QString tooLargeReason(qint64 limit)
{
    return QStringLiteral("larger than %1 bytes, the most a file read whole may hold").arg(limit);
}

namespace {

const char CannotOpen[] = "Can't open this file.";

// Reads fd to its end, expecting about expected bytes; every count is 64-bit, and no more than
// limit bytes are ever held.
bool readToEnd(int fd, qint64 expected, qint64 limit, QByteArray *data, QString *error,
               QString *reason)
{
    QByteArray bytes;
    qint64 size = 0;
    // One byte more than expected tells the end from a file that grew.
    qint64 capacity = qMin(qMax<qint64>(qint64(1) << 16, expected + 1), limit + 1);
    for (;;) {
        if (size == capacity) {
            if (capacity > limit)
                return fail(error, reason, QLatin1String(CannotOpen), tooLargeReason(limit));
            capacity = qMin(capacity * 2, limit + 1);
        }
        if (bytes.size() < capacity)
            bytes.resize(int(capacity));
        const ssize_t got =
            ::read(fd, bytes.data() + size, size_t(qMin<qint64>(capacity - size, 1 << 30)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(error, reason, QLatin1String(CannotOpen), systemReason(errno));
        }
        if (got == 0)
            break;
        size += got;
    }
    if (size > limit)
        return fail(error, reason, QLatin1String(CannotOpen), tooLargeReason(limit));
    bytes.resize(int(size));
    if (data)
        *data = std::move(bytes);
    return true;
}

} // namespace

bool readWholeDescriptor(int fd, QByteArray *data, QString *error, QString *reason, qint64 limit)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail(error, reason, QLatin1String(CannotOpen), systemReason(errno));
    if (S_ISDIR(info.st_mode))
        return fail(error, reason, QLatin1String(CannotOpen), systemReason(EISDIR));
    const qint64 expected = S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    // A regular file is measured before it is read; a pipe or a device only as it comes.
    if (expected > limit)
        return fail(error, reason, QLatin1String(CannotOpen), tooLargeReason(limit));
    return readToEnd(fd, expected, limit, data, error, reason);
}

bool readWholeFile(const QString &path, QByteArray *data, QString *error, QString *reason,
                   qint64 limit)
{
    if (path.isEmpty())
        return fail(error, reason, QLatin1String(CannotOpen), systemReason(ENOENT));
    if (pathStatus(path).kind == PathKind::Directory)
        return fail(error, reason, QLatin1String(CannotOpen), systemReason(EISDIR));
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(CannotOpen), systemReason(errno));
    const bool read = readWholeDescriptor(fd, data, error, reason, limit);
    ::close(fd);
    return read;
}

int descriptorNamed(const QString &path)
{
    if (path == QLatin1String("/dev/stdin"))
        return STDIN_FILENO;
    if (path == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    if (!path.startsWith(QLatin1String("/dev/fd/")) && !path.startsWith(QLatin1String("/proc/")))
        return -1;
    const QString own = QStringLiteral("/proc/%1/fd/").arg(qint64(::getpid()));
    for (const QString &folder : {QStringLiteral("/dev/fd/"), QStringLiteral("/proc/self/fd/"),
                                  QStringLiteral("/proc/thread-self/fd/"), own}) {
        if (!path.startsWith(folder))
            continue;
        bool isNumber = false;
        const QString digits = path.mid(folder.size());
        const int fd = digits.toInt(&isNumber);
        if (isNumber && fd >= 0 && !digits.startsWith(QLatin1Char('+')))
            return fd;
    }
    return -1;
}

bool isTemporaryFileName(const QByteArray &name, qint64 *pid)
{
    // ".", at least one byte of the name, the mark, the digits, "." and six random characters.
    const int mark = name.lastIndexOf(TemporaryMark);
    if (!name.startsWith('.') || mark < 2 || name.size() < 8)
        return false;
    const int dot = name.size() - 7;
    if (name.at(dot) != '.')
        return false;
    const QByteArray digits =
        name.mid(mark + int(sizeof TemporaryMark) - 1, dot - mark - int(sizeof TemporaryMark) + 1);
    bool isNumber = false;
    const qint64 number = digits.toLongLong(&isNumber);
    if (digits.isEmpty() || !isNumber || number <= 0 || digits.startsWith('+') ||
        digits.startsWith('-'))
        return false;
    for (const char c : name.mid(dot + 1)) {
        if (!std::isalnum(uchar(c)))
            return false;
    }
    if (pid)
        *pid = number;
    return true;
}

void removeTemporaryFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

namespace {

// TARGET is a regular file, no link, with INFO.
bool replaceRegularFile(const QByteArray &target, const struct stat &info, const QByteArray &data,
                        QString *error, QString *reason)
{
    // Asked of the target itself: the temporary file would be the user's to write whatever the
    // target's permissions.
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    // A file of several names keeps them all: it is written where it is.
    if (info.st_nlink > 1)
        return writeInPlace(target, data, error, reason);
    return writeAndReplace(target, data, error, reason);
}

} // namespace

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error, QString *reason)
{
    if (path.isEmpty())
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(ENOENT));
    // Most often the name is new, not even a link to nothing, or a plain file of that very name:
    // one question settles either, where the questions below would ask about the name five times
    // over and resolve every folder of the path.
    const QByteArray name = encodeFileName(path);
    struct stat found;
    if (descriptorNamed(path) < 0) {
        if (::lstat(name.constData(), &found) != 0) {
            if (errno == ENOENT)
                return writeAndReplace(name, data, error, reason, true);
        } else if (S_ISREG(found.st_mode)) {
            return replaceRegularFile(name, found, data, error, reason);
        }
    }
    const int fd = descriptorBehind(name);
    if (fd >= 0)
        return writeIntoDescriptor(fd, data, error, reason);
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
        return writeDirectly(encodeFileName(path), data, error, reason);
    case PathKind::Missing:
        // A link to nothing makes the file it names; the link stays.
        return writeAndReplace(finalLinkTarget(encodeFileName(path)), data, error, reason);
    case PathKind::Regular:
        break;
    }
    // Through a symbolic link the file it points to is replaced, not the link.
    const QString canonical = canonicalPath(path);
    const QByteArray target = encodeFileName(canonical.isEmpty() ? path : canonical);
    struct stat info;
    if (::stat(target.constData(), &info) != 0)
        info.st_nlink = 1;
    return replaceRegularFile(target, info, data, error, reason);
}

PathStatus descriptorStatus(int fd)
{
    PathStatus status;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        status.kind = PathKind::Unreachable;
        status.reason = systemReason(errno);
        return status;
    }
    status.device = quint64(info.st_dev);
    status.inode = quint64(info.st_ino);
    status.kind = kindOf(info.st_mode);
    return status;
}

// A size of zero succeeds without a system call. code is set only on failure, so callers give it a
// starting value.
bool writeToDescriptor(int fd, const char *bytes, qint64 size, int *code)
{
    while (size > 0) {
        // Each call asks for at most 1 GiB, which keeps the count within what write can return; 3
        // GiB takes at least three calls.
        const ssize_t written = ::write(fd, bytes, size_t(qMin<qint64>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (code)
                *code = errno;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}
