#include "cli/Console.h"

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace {

std::mutex consoleMutex;
bool progressShown = false;

bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(qMin<qint64>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

void clearProgressLocked()
{
    if (!progressShown)
        return;
    static const char clearLine[] = "\r\033[K";
    writeAll(STDERR_FILENO, clearLine, sizeof clearLine - 1);
    progressShown = false;
}

} // namespace

namespace Console {

bool writeOut(const QByteArray &data)
{
    // Results on the same terminal as the progress line would run into it.
    static const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (outputIsTerminal && errorIsTerminal()) {
        const std::lock_guard<std::mutex> lock(consoleMutex);
        clearProgressLocked();
    }
    return writeAll(STDOUT_FILENO, data.constData(), data.size());
}

void writeErrorLine(const QString &line)
{
    const std::lock_guard<std::mutex> lock(consoleMutex);
    clearProgressLocked();
    const QByteArray bytes = line.toUtf8() + '\n';
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
}

bool errorIsTerminal()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

void showProgress(const QString &text)
{
    if (!errorIsTerminal())
        return;
    const std::lock_guard<std::mutex> lock(consoleMutex);
    clearProgressLocked();
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
    progressShown = true;
}

} // namespace Console
