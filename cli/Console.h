#pragma once

#include <QByteArray>
#include <QString>

// Standard output and standard error of the command-line tool. Everything is written as UTF-8
// straight to the file descriptors, in as few system calls as the data allows, so that a walk
// of tens of megabytes leaves the process at the speed of the pipe.
namespace Console {

// Writes all of data to standard output; false when the descriptor refuses it.
bool writeOut(const QByteArray &data);
bool writeOut(const char *data, qint64 size);

// The line that tells why standard output failed, with the system's reason ("standard output:
// Error writing standard output: No space left on device." and then more, when given); empty when
// its reader went away (a closed pipe, as with "| head"), which is no news to anyone.
QString outputFailureLine(const QString &more = QString());

// Writes one line (a line feed is added) to standard error, clearing a progress line first.
void writeErrorLine(const QString &line);

// True while standard error is a terminal.
bool errorIsTerminal();

// True while standard error is a terminal that takes escape sequences (TERM set, and not
// "dumb"): the only case in which a progress line is shown.
bool showsProgress();

// Replaces the progress line on standard error (only when showsProgress); an empty text removes
// it.
void showProgress(const QString &text);

} // namespace Console
