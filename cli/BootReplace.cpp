/*
 * Plans and runs the command that writes texts over strings of a boot executable and saves the
 * result elsewhere. planBootReplace checks the arguments and returns a plan that holds either a
 * text to show or a function to run; the executable and the table are read only when that function
 * runs. runReplacements then loads the bytes, applies the requests in order to the copy in memory
 * and writes the output once all of them have succeeded. The synopses and descriptions at the top
 * serve both this command's own help and the entries given to the general help.
 */
#include "cli/BootReplace.h"

#include "cli/Console.h"
#include "cli/HelpText.h"
#include "script/BootText.h"
#include "script/FileIO.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextCodec>

#include <functional>

namespace {

constexpr int HelpWidth = 79;

const char AtSynopsis[] = "boot-replace EXE --at OFFSET TEXT -o OUT";
const char TableSynopsis[] = "boot-replace EXE --table FILE -o OUT";
const char AtDescription[] =
    "Writes TEXT, encoded in Shift-JIS, over the zero-terminated string of the boot executable EXE "
    "that starts at OFFSET (hexadecimal, as the boot bin editor's Find shows it; 0x allowed), as "
    "the editor's Replace does: only when it fits in the string's room, the rest of which becomes "
    "zero bytes; a text too long, or holding characters Shift-JIS cannot hold, is refused with "
    "both sizes or the characters, and so is an OFFSET that is the second byte of a two-byte "
    "character. Writes the changed bytes to OUT (never EXE) and prints one "
    "line per replacement: replaced at X: N bytes of M. Takes no script options.";
const char TableDescription[] =
    "The same for every line of FILE (UTF-8): an offset, a tab and the text; empty lines and "
    "lines beginning with # are skipped. Replaced in the order of the lines; one that fails "
    "fails the run, naming its line, and nothing is written.";

QString usage(const QString &message)
{
    return QStringLiteral("zelvar-cli: %1\nRun 'zelvar-cli boot-replace --help' for usage.")
        .arg(message);
}

// The plan gets no run function: its text is the whole outcome, marked as an error.
CommandPlan errorPlan(const QString &text)
{
    CommandPlan plan;
    plan.exitCode = ExitCode::Failure;
    plan.textIsError = true;
    plan.text = text;
    return plan;
}

// Compares file identity first, then resolved paths. An empty canonical path never counts as
// equal, or two paths that both fail to resolve would pass as one file.
bool sameFile(const QString &a, const QString &b)
{
    if (pathStatus(a).sameFileAs(pathStatus(b)))
        return true;
    const QString canonical = canonicalPath(a);
    return !canonical.isEmpty() && canonical == canonicalPath(b);
}

// Returns the failure code so that a caller can report and leave in one statement.
int fail(const QString &path, const QString &text)
{
    Console::writeErrorLine(shownPath(path) + QStringLiteral(": ") + text);
    return ExitCode::Failure;
}

// Reads a regular file whole; a FIFO, a device or a folder is refused before it is opened.
bool readFile(const QString &path, QByteArray *data, QString *message)
{
    const PathStatus status = pathStatus(path);
    // A missing path passes this check, so that readWholeFile words the error for it.
    if (status.exists() && status.kind != PathKind::Regular) {
        *message = QStringLiteral("Can't open this file. (this is %1, not a file)")
                       .arg(pathKindName(status.kind));
        return false;
    }
    QString error, reason;
    if (readWholeFile(path, data, &error, &reason))
        return true;
    *message = reason.isEmpty() || error.contains(reason)
                   ? error
                   : QStringLiteral("%1 (%2)").arg(error, reason);
    // The reason is added in brackets only when the error does not already contain it, so it is
    // not told twice.
    return false;
}

// What a checked command line asks for. With --at, requests holds one entry and tablePath is
// empty; with --table, tablePath is set and requests stays empty until the run reads the table.
struct Run {
    QString executable;
    QString output;
    QString tablePath;
    QVector<BootReplacementRequest> requests;
};

int runReplacements(const Run &run)
{
    QByteArray data;
    QString message;
    const PathStatus status = pathStatus(run.executable);
    // The size is checked before the read, so an oversized file is never loaded. Other kinds of
    // path are left to readFile, which refuses them with its own message.
    if (status.kind == PathKind::Regular) {
        QString reason;
        const qint64 size = QFileInfo(run.executable).size();
        if (!bootFileSizeAllowed(size, &reason))
            return fail(run.executable, QStringLiteral("Can't open this file. (%1)").arg(reason));
    }
    if (!readFile(run.executable, &data, &message))
        return fail(run.executable, message);
    // A copy, because run is const and the table's entries are filled in here.
    QVector<BootReplacementRequest> requests = run.requests;
    if (!run.tablePath.isEmpty()) {
        QByteArray table;
        if (!readFile(run.tablePath, &table, &message))
            return fail(run.tablePath, message);
        // The state counts the bytes that do not decode. The conversion itself does not stop at
        // them but puts in replacement characters, which would otherwise go on as part of a text.
        QTextCodec::ConverterState state;
        const QString text =
            QTextCodec::codecForName("UTF-8")->toUnicode(table.constData(), table.size(), &state);
        if (state.invalidChars > 0)
            return fail(run.tablePath, QStringLiteral("this is no UTF-8 text."));
        if (!parseBootReplacementTable(text, &requests, &message))
            return fail(run.tablePath, message);
    }
    QTextCodec *const shiftJis = QTextCodec::codecForName("Shift-JIS");
    QString lines;
    // Each replacement changes data in place, so a later request works on the bytes the earlier
    // ones left. A failure returns before anything is written, and the report lines gathered so
    // far are dropped with it.
    for (const BootReplacementRequest &request : qAsConst(requests)) {
        BootReplacement done;
        if (!replaceBootString(data, request.offset, request.text, shiftJis, &done, &message)) {
            // With a table the message names the table and the line in it; with --at there is no
            // line to name, so it names the executable.
            const QString where =
                run.tablePath.isEmpty() ? QString() : QStringLiteral("line %1: ").arg(request.line);
            return fail(run.tablePath.isEmpty() ? run.executable : run.tablePath, where + message);
        }
        lines += bootReplacementLine(done);
    }
    // Standard output carries the executable's bytes here, so the report goes to standard error;
    // mixed into the output it would corrupt the binary.
    if (isStandardStream(run.output)) {
        if (!Console::writeOut(data))
            return fail(QStringLiteral("standard output"), QStringLiteral("Error writing."));
        for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            Console::writeErrorLine(line);
        return ExitCode::Success;
    }
    QString error, reason;
    if (!writeWholeFile(run.output, data, &error, &reason))
        return fail(run.output, reason.isEmpty() || error.contains(reason)
                                    ? error
                                    : QStringLiteral("%1 (%2)").arg(error, reason));
    // The output file is already written at this point: a failure here concerns the report alone,
    // yet it still makes the exit code a failure.
    if (!Console::writeOut(lines.toUtf8()))
        return fail(QStringLiteral("standard output"), QStringLiteral("Error writing."));
    return ExitCode::Success;
}

QString helpText(const QCommandLineParser &parser)
{
    // Only the options section of Qt's text is kept, since usage and descriptions are put together
    // here. Qt adds an arguments section only when positional arguments were declared; without
    // one, end is -1 and the text is taken to its end.
    QString options = parser.helpText();
    const int at = options.indexOf(QLatin1String("Options:"));
    const int end = options.indexOf(QLatin1String("\nArguments:"));
    return QStringLiteral("Usage: zelvar-cli %1\n       zelvar-cli %2\n\n")
               .arg(QLatin1String(AtSynopsis), QLatin1String(TableSynopsis)) +
           wrapped(QString::fromUtf8(AtDescription), 0, HelpWidth) + QLatin1Char('\n') +
           wrapped(QString::fromUtf8(TableDescription), 0, HelpWidth) + QLatin1Char('\n') +
           options.mid(at, end < 0 ? -1 : end - at).trimmed() + QLatin1Char('\n');
}

} // namespace

QString bootReplaceHelpEntries(int width)
{
    QString text;
    for (const auto &entry : {std::make_pair(AtSynopsis, AtDescription),
                              std::make_pair(TableSynopsis, TableDescription)}) {
        text += QStringLiteral("  zelvar-cli %1\n      ").arg(QLatin1String(entry.first));
        // The indent of 6 matches the six blanks written after the synopsis, so wrapped lines
        // stand below the first one.
        text += wrapped(QString::fromUtf8(entry.second), 6, width);
    }
    return text;
}

// The order of the checks decides which message a wrong command line gets: the first one that
// fails ends the planning.
CommandPlan planBootReplace(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows the options of this command.")};
    const QCommandLineOption at{QStringLiteral("at"),
                                QStringLiteral("Where the string starts, in hexadecimal."),
                                QStringLiteral("offset")};
    const QCommandLineOption table{
        QStringLiteral("table"),
        QStringLiteral("A file of replacements: offset, tab, text, one a line."),
        QStringLiteral("file")};
    const QCommandLineOption output{QStringLiteral("o"),
                                    QStringLiteral("The output file; - for standard output."),
                                    QStringLiteral("file")};
    parser.addOptions({help, at, table, output});
    // parse skips the first entry as the program's name, so a name is put in front. Unlike
    // process, it returns on an error instead of ending the program.
    if (!parser.parse(QStringList{QStringLiteral("zelvar-cli")} + arguments))
        return errorPlan(usage(parser.errorText()));
    // Comes before the checks for missing arguments, so --help works on its own.
    if (parser.isSet(help)) {
        CommandPlan plan;
        plan.text = helpText(parser);
        return plan;
    }
    const QStringList positional = parser.positionalArguments();
    Run run;
    run.output = parser.value(output);
    // Equal means both were given or neither was; exactly one of the two is required.
    if (parser.isSet(at) == parser.isSet(table))
        return errorPlan(usage(QStringLiteral("boot-replace needs --at OFFSET TEXT or --table "
                                              "FILE.")));
    // With --at the text is a positional argument too: EXE and TEXT make 2, while --table takes
    // EXE alone. An unquoted text of several words is refused here.
    if (positional.size() != (parser.isSet(at) ? 2 : 1))
        return errorPlan(usage(parser.isSet(at)
                                   ? QStringLiteral("boot-replace --at needs EXE and TEXT.")
                                   : QStringLiteral("boot-replace --table needs EXE.")));
    run.executable = positional.first();
    // An empty value, as from -o "", is treated like a missing option.
    if (run.output.isEmpty())
        return errorPlan(usage(QStringLiteral("boot-replace needs -o OUT.")));
    if (isStandardStream(run.executable))
        return errorPlan(usage(QStringLiteral("boot-replace reads EXE from a file, not from "
                                              "standard input.")));
    if (parser.isSet(at)) {
        BootReplacementRequest request;
        if (!parseBootOffset(parser.value(at), &request.offset))
            return errorPlan(usage(QStringLiteral("--at takes an offset in hexadecimal, not "
                                                  "\"%1\".")
                                       .arg(parser.value(at))));
        request.text = positional.at(1);
        run.requests.append(request);
    } else {
        run.tablePath = parser.value(table);
    }
    // No output lands on a file the run reads.
    if (!isStandardStream(run.output)) {
        // With --at the table path is empty and skipped. The comparison is by file, so another
        // spelling of the path or a link to the input is caught as well.
        for (const QString &input : {run.executable, run.tablePath}) {
            if (!input.isEmpty() && sameFile(run.output, input))
                return errorPlan(
                    shownPath(run.executable) +
                    QStringLiteral(": its output %1 is %2, which this run reads; nothing was "
                                   "written to it.")
                        .arg(shownPath(run.output), shownPath(input)));
        }
    }
    CommandPlan plan;
    // Captures run by value, because the function is called after this one has returned.
    plan.run = [run] { return runReplacements(run); };
    return plan;
}
