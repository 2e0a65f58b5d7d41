#include "cli/Console.h"

#include "script/FileIO.h"
#include "script/Utf8.h"

#include <QVector>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::mutex consoleMutex;
bool progressShown = false;
std::atomic<int> outputError{0};

void clearProgressLocked()
{
    if (!progressShown)
        return;
    static const char clearLine[] = "\r\033[K";
    writeToDescriptor(STDERR_FILENO, clearLine, sizeof clearLine - 1);
    progressShown = false;
}

// The cells of the terminal that a character takes (a wide one two); unknown ones count as one.
int cellsOf(uint codePoint)
{
    return std::max(1, ::wcwidth(wchar_t(codePoint)));
}

// The progress text cut at its front, where the path is least telling, to leave the last column
// of the terminal free: a line that wrapped could not be taken back by going to its start.
QString fittedToTerminal(const QString &text)
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2)
        return text;
    const int room = size.ws_col - 1;
    const QVector<uint> codePoints = text.toUcs4();
    int cells = 0;
    for (const uint codePoint : codePoints)
        cells += cellsOf(codePoint);
    if (cells <= room)
        return text;
    // One cell for the ellipsis that shows the cut.
    int first = codePoints.size();
    for (cells = 1; first > 0 && cells + cellsOf(codePoints[first - 1]) <= room; --first)
        cells += cellsOf(codePoints[first - 1]);
    QString shown(QChar(0x2026));
    for (int i = first; i < codePoints.size(); ++i)
        shown += Utf8::codePointText(char32_t(codePoints[i]));
    return shown;
}

} // namespace

namespace Console {

bool writeOut(const QByteArray &data)
{
    return writeOut(data.constData(), data.size());
}

bool writeOut(const char *data, qint64 size)
{
    // Results on the same terminal as the progress line would run into it.
    static const bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (outputIsTerminal && showsProgress()) {
        const std::lock_guard<std::mutex> lock(consoleMutex);
        clearProgressLocked();
    }
    int code = 0;
    if (writeToDescriptor(STDOUT_FILENO, data, size, &code))
        return true;
    outputError = code;
    return false;
}

QString outputFailureLine(const QString &more)
{
    const int code = outputError;
    if (code == EPIPE)
        return QString();
    QString line = QStringLiteral("standard output: Error writing standard output");
    if (code != 0)
        line += QStringLiteral(": ") + qt_error_string(code);
    line += QLatin1Char('.');
    if (!more.isEmpty())
        line += QLatin1Char(' ') + more;
    return line;
}

void writeErrorLine(const QString &line)
{
    const std::lock_guard<std::mutex> lock(consoleMutex);
    clearProgressLocked();
    const QByteArray bytes = line.toUtf8() + '\n';
    writeToDescriptor(STDERR_FILENO, bytes.constData(), bytes.size());
}

bool errorIsTerminal()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

bool showsProgress()
{
    static const bool shows = [] {
        const char *term = std::getenv("TERM");
        return errorIsTerminal() && term && *term && std::strcmp(term, "dumb") != 0;
    }();
    return shows;
}

void showProgress(const QString &text)
{
    if (!showsProgress())
        return;
    const std::lock_guard<std::mutex> lock(consoleMutex);
    clearProgressLocked();
    if (text.isEmpty())
        return;
    const QByteArray bytes = fittedToTerminal(text).toUtf8();
    writeToDescriptor(STDERR_FILENO, bytes.constData(), bytes.size());
    progressShown = true;
}

} // namespace Console
