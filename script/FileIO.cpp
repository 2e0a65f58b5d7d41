/*
 * Reads and writes whole files through POSIX calls and examines or creates paths, with names
 * passed through one byte-preserving UTF-8 encoding. Writing first looks at what the path names: a
 * regular or missing target gets a temporary file and a rename, while devices, FIFOs and sockets
 * are written in place. Both routes share one loop that copes with short writes. A failed read or
 * write returns false with a fixed message in error and the cause in reason. On Qt 5 the codec
 * must be installed before Qt's file classes handle names.
 */
#include "script/FileIO.h"

#include "script/ModelSupport.h"
#include "script/Utf8.h"

#include <QFile>
#include <QTextCodec>

#include <cerrno>
#include <cstdlib>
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

// A new file next to the target, replacing it by a rename only once every byte is on disk.
bool writeAndReplace(const QString &target, const QByteArray &data, QString *error, QString *reason)
{
    const QByteArray name = encodeFileName(target);
    // The temporary file stays in the target's folder because rename cannot cross file systems.
    // mkostemp fills in the six X characters in place.
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, QLatin1String(OpenFailure), systemReason(errno));
    // The replacement keeps the permissions of the file it replaces, or those a new file gets.
    struct stat existing;
    // mkostemp creates the file for its owner alone (0600), so without this step a replaced 0644
    // file would become unreadable to others.
    if (::stat(name.constData(), &existing) == 0) {
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    int code = 0;
    bool written = writeToDescriptor(fd, data.constData(), data.size(), &code);
    if (::close(fd) != 0 && written) {
        code = errno;
        written = false;
    }
    // The rename swaps the name in one step, so whoever opens the target gets either the old or
    // the new content. It must follow a successful write and close.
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

// Tries each prefix that ends before a slash or at the end, shortest first, so a parent exists
// before its child: "a/b/c" gives a, a/b and a/b/c. An empty path succeeds without doing anything.
bool makeFolders(const QString &path, QString *reason)
{
    const QByteArray name = encodeFileName(path);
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
        // EEXIST is accepted because another process may create the folder between the stat and
        // the mkdir.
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

PathStatus pathStatus(const QString &path)
{
    PathStatus status;
    struct stat info;
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0) {
        const int code = path.isEmpty() ? ENOENT : errno;
        // ENOTDIR means a parent is no folder, so nothing can exist there and the kind stays
        // Missing, as for ENOENT. Other codes leave open whether something exists.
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
    // Opening a folder read-only succeeds on POSIX systems, so it is refused by its kind before
    // the open.
    if (pathStatus(path).kind == PathKind::Directory)
        return fail(error, reason, cannotOpen, systemReason(EISDIR));
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, reason, cannotOpen, systemReason(errno));
    // Opening by descriptor keeps the name in encodeFileName's encoding. Once file.open succeeds,
    // file owns the descriptor and closes it on every return.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, reason, cannotOpen, file.errorString());
    }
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
        return writeDirectly(encodeFileName(path), data, error, reason);
    case PathKind::Missing:
    case PathKind::Regular:
        break;
    }
    // Through a symbolic link the file it points to is replaced, not the link.
    const QString target = status.kind == PathKind::Regular ? canonicalPath(path) : QString();
    return writeAndReplace(target.isEmpty() ? path : target, data, error, reason);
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
