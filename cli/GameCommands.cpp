/*
 * Runs the command-line tool's two commands that work on a whole game, one reporting the state of
 * its scripts and one building the patched ones. A caller first asks isGameCommand whether the
 * words belong here, then hands the same words to runGameCommand, which parses the options, fills
 * a GameProject from a project file or from folders, and passes it to runStatus or runBuild. Those
 * two leave the work to scanGame and buildGame, gather the rows for standard output in one buffer,
 * and turn the results into an exit code. One table of specs drives the recognition of names, the
 * per-command help and the list given to the general help.
 */
#include "cli/GameCommands.h"

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/GameOptions.h"
#include "cli/HelpText.h"
#include "project/GameBuild.h"
#include "project/GameScan.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/exchange/TextEscapes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// One row of the command table. The name and synopsis are read as Latin-1 and the description as
// UTF-8, so characters outside Latin-1 belong only in the description.
struct GameCommandSpec {
    const char *name;
    const char *synopsis;
    const char *description;
};

// A row added here is at once recognised and listed in the help, but runGameCommand sends each
// name other than "build" to runStatus, so a new command needs its own branch there too.
const GameCommandSpec gameCommandSpecs[] = {
    {"status", "status PROJECT.zgp|GAME PATCHES [OUT] [--json] [--codec Shift-JIS|CP1251] [-j N]",
     "Reads every script of the project (or of GAME with its patches below PATCHES) with its "
     "patch and review marks, and prints one row per script: its path relative to the game "
     "folder, records, translated, needs review, too long, unencodable, changed source (records a "
     "migration "
     "marked so in the review file) and the reason for a script that cannot be read whole or whose "
     "patch is refused (its count of "
     "texts is checked as apply checks it); then a total row. --json prints one object with "
     "scripts (objects with the keys file, records, translated, needs_review, too_long, "
     "unencodable, changed_source, error) and total. Exit code 1 when a record is too long or "
     "unencodable, 3 when a script could not be read."},
    {"build", "build PROJECT.zgp|GAME PATCHES OUT [--codec Shift-JIS|CP1251] [--lossy] [-j N]",
     "Builds every script that has a text patch into the output folder at its relative path, as "
     "apply does (and with the same writer and the same safe write), on all cores; a script "
     "without a patch is skipped and named. The project is refused when its output folder is not"
     " apart from the game's folder, and an output that is a file of the game through a link is "
     "refused. Standard output receives OUT/PATH<TAB>length=N per script built, standard error "
     "the scripts skipped or failed and the summary line. Exit code 2 when a script failed or "
     "the project is refused."},
};

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    appendEscaped(out, text, EscapeStyle::Json);
    out += '"';
}

// The text in the escape style for table cells, used for the free text in the tab-separated rows.
QString cell(const QString &text)
{
    QString out;
    appendEscaped(out, text, EscapeStyle::TableCell);
    return out;
}

// Returns the failure code so that a caller can report a wrong command line and leave in one
// return statement.
int usage(const QString &message)
{
    Console::writeErrorLine(
        QStringLiteral("zelvar-cli: %1\nRun 'zelvar-cli --help' for usage.").arg(message));
    return ExitCode::Failure;
}

// Takes only the option list from the parser's own help text, since the usage line and the
// description come from the spec. The parser must already hold the command's options.
QString helpOf(const GameCommandSpec &spec, const QCommandLineParser &parser)
{
    QString options = parser.helpText();
    const int at = options.indexOf(QLatin1String("Options:"));
    const int end = options.indexOf(QLatin1String("\nArguments:"));
    // Without an "Arguments:" section, end is -1 and mid runs to the end of the text.
    return QStringLiteral("Usage: zelvar-cli %1\n\n%2\n\n%3\n")
        .arg(QLatin1String(spec.synopsis),
             wrapped(QString::fromUtf8(spec.description), 0, 79).chopped(1),
             options.mid(at, end < 0 ? -1 : end - at).trimmed());
}

// The project the positional arguments name: a project file, or the folders themselves.
bool projectOf(const QStringList &positional, bool needsOutput, GameProject *project,
               QString *error)
{
    // A single argument is taken as a project file for both commands, before needsOutput is looked
    // at; the count of folders matters only below.
    if (positional.size() == 1) {
        return readGameProject(positional.first(), project, error);
    }
    if (positional.size() < 2 || positional.size() > 3 || (needsOutput && positional.size() != 3)) {
        *error = needsOutput ? QStringLiteral("give PROJECT.zgp or GAME PATCHES OUT.")
                             : QStringLiteral("give PROJECT.zgp or GAME PATCHES [OUT].");
        return false;
    }
    // Relative folders are resolved against the current directory and cleaned of "." and ".."
    // parts.
    const auto absolute = [](const QString &path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    };
    project->scriptFolder = absolute(positional.at(0));
    project->patchFolder = absolute(positional.at(1));
    // Only status gets here with two folders, and its output folder is then empty.
    project->outputFolder = positional.size() > 2 ? absolute(positional.at(2)) : QString();
    return true;
}

// Prints one row or JSON object per script and then the totals. Nothing reaches standard output
// until all is gathered, so a refused scan leaves it empty.
int runStatus(const GameProject &project, bool json, int threads)
{
    GameScanOptions options;
    options.useCache = false;
    options.threads = threads;
    QVector<ScriptScan> scans;
    QString error;
    if (!scanGame(project, options, &scans, &error)) {
        Console::writeErrorLine(error);
        return ExitCode::Failure;
    }
    // Serves only as a set of running sums; its path and error stay unset.
    ScriptScan total;
    int failed = 0;
    QByteArray out;
    if (json)
        out += "{\"scripts\":[";
    // Each count starts with a comma, so the object must already hold a field when this is called:
    // "file" for a script, "failed" for the total.
    const auto appendCounts = [&out](const ScriptScan &scan) {
        const std::pair<const char *, int> counts[] = {
            {"records", scan.records},          {"translated", scan.translated},
            {"needs_review", scan.needsReview}, {"too_long", scan.tooLong},
            {"unencodable", scan.unencodable},  {"changed_source", scan.sourceChanged}};
        for (const auto &count : counts)
            out += QByteArray(",\"") + count.first + "\":" + QByteArray::number(count.second);
    };
    for (int i = 0; i < scans.size(); ++i) {
        const ScriptScan &scan = scans.at(i);
        total.records += scan.records;
        total.translated += scan.translated;
        total.needsReview += scan.needsReview;
        total.tooLong += scan.tooLong;
        total.unencodable += scan.unencodable;
        total.sourceChanged += scan.sourceChanged;
        // A script with an error still adds its counts to the totals; it is counted as failed
        // besides.
        failed += scan.error.isEmpty() ? 0 : 1;
        if (json) {
            // The separator goes before each object but the first, so no comma trails the last
            // one. One script with 5 records gives {"scripts":[, a line with
            // {"file":"...","records":5,...,"error":""} and then
            // ],"total":{"scripts":1,"failed":0,"records":5,...}}.
            out += i ? ",\n{\"file\":" : "\n{\"file\":";
            appendJsonString(out, shownPath(scan.relativePath));
            appendCounts(scan);
            out += ",\"error\":";
            appendJsonString(out, scan.error);
            out += '}';
            continue;
        }
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                   .arg(cell(shownPath(scan.relativePath)))
                   .arg(scan.records)
                   .arg(scan.translated)
                   .arg(scan.needsReview)
                   .arg(scan.tooLong)
                   .arg(scan.unencodable)
                   .arg(scan.sourceChanged)
                   .arg(cell(scan.error))
                   .toUtf8();
    }
    if (json) {
        out += "\n],\"total\":{\"scripts\":" + QByteArray::number(scans.size()) +
               ",\"failed\":" + QByteArray::number(failed);
        appendCounts(total);
        out += "}}\n";
    } else {
        out += QStringLiteral("total\t%1\t%2\t%3\t%4\t%5\t%6\t%7 scripts, %8 failed\n")
                   .arg(total.records)
                   .arg(total.translated)
                   .arg(total.needsReview)
                   .arg(total.tooLong)
                   .arg(total.unencodable)
                   .arg(total.sourceChanged)
                   .arg(scans.size())
                   .arg(failed)
                   .toUtf8();
    }
    // The reason line is empty when the reader closed the pipe; the exit code is a failure even
    // then.
    if (!Console::writeOut(out)) {
        const QString line = Console::outputFailureLine();
        if (!line.isEmpty())
            Console::writeErrorLine(line);
        return ExitCode::Failure;
    }
    // An unreadable script outranks long or unencodable texts: 1 failed and 2 too long give 3,
    // while 0 failed and 2 unencodable give 1.
    if (failed > 0)
        return ExitCode::BrokenWalk;
    return total.tooLong + total.unencodable > 0 ? ExitCode::TooLong : ExitCode::Success;
}

// Builds the scripts and reports them: built ones go to standard output, messages of the others to
// standard error. A skipped script does not change the exit code.
int runBuild(const GameProject &project, bool lossy, int threads)
{
    GameBuildOptions options;
    options.lossy = lossy;
    options.threads = threads;
    QVector<ScriptBuild> results;
    QString error;
    if (!buildGame(project, options, nullptr, nullptr, &results, &error)) {
        Console::writeErrorLine(error);
        return ExitCode::Failure;
    }
    QByteArray out;
    bool failed = false;
    // The messages are written during the loop, the rows after it, so on a terminal the messages
    // come before the list of built scripts.
    for (const ScriptBuild &result : qAsConst(results)) {
        if (result.outcome == ScriptBuild::Built)
            out += (cell(shownPath(project.outputPath(result.relativePath))) +
                    QStringLiteral("\tlength=%1\n").arg(result.length))
                       .toUtf8();
        else if (!result.message.isEmpty())
            Console::writeErrorLine(result.message);
        failed = failed || result.outcome == ScriptBuild::Failed;
    }
    // The result is kept rather than acted on at once, so that the summary is printed even when
    // standard output fails.
    const bool written = Console::writeOut(out);
    QString summary = buildSummaryText(results, false);
    // Only the first line of the summary is shown; if it has no line feed, indexOf gives -1 and
    // left returns the whole text.
    Console::writeErrorLine(summary.left(summary.indexOf(QLatin1Char('\n'))));
    if (!written) {
        const QString line = Console::outputFailureLine();
        if (!line.isEmpty())
            Console::writeErrorLine(line);
        return ExitCode::Failure;
    }
    return failed ? ExitCode::Failure : ExitCode::Success;
}

// Null for an unknown name; the comparison is case-sensitive. The pointer leads into the static
// table and needs no release.
const GameCommandSpec *findGameSpec(const QString &name)
{
    for (const GameCommandSpec &spec : gameCommandSpecs) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

} // namespace

// "help" counts only with a command of this table after it; "help" alone is looked up as a name,
// is not found, and gives false.
bool isGameCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    if (arguments.first() == QLatin1String("help") && arguments.size() >= 2)
        return findGameSpec(arguments.at(1)) != nullptr;
    return findGameSpec(arguments.first()) != nullptr;
}

// Call only with words for which isGameCommand returned true: the list is indexed and the spec
// dereferenced without a further check.
int runGameCommand(const QStringList &arguments)
{
    QStringList words = arguments;
    // "help build" becomes "build --help", so both forms take the same path; words after the
    // command's name are dropped.
    if (words.first() == QLatin1String("help"))
        words = QStringList{words.at(1), QStringLiteral("--help")};
    // The spec and isBuild must be taken before words[0] is overwritten below.
    const GameCommandSpec &spec = *findGameSpec(words.first());
    const bool isBuild = words.first() == QLatin1String("build");
    QCommandLineParser parser;
    // A word after a single dash is read as one long option, so -json means --json and not a row
    // of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on this command."));
    const QCommandLineOption codec(QStringLiteral("codec"),
                                   QStringLiteral("The codec of the translations (default: the "
                                                  "project's, else Shift-JIS)."),
                                   QStringLiteral("codec"));
    const QCommandLineOption sourceCodec(QStringLiteral("source-codec"),
                                         QStringLiteral("The codec of the scripts' own texts."),
                                         QStringLiteral("codec"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Prints JSON."));
    const QCommandLineOption lossy(QStringLiteral("lossy"),
                                   QStringLiteral("Writes characters the codec cannot encode as "
                                                  "\"?\"."));
    const QCommandLineOption jobs(QStringLiteral("j"),
                                  QStringLiteral("Works on N scripts at once (default: the "
                                                 "number of cores)."),
                                  QStringLiteral("N"));
    parser.addOption(help);
    parser.addOption(codec);
    parser.addOption(sourceCodec);
    // Only the option that fits the command is registered, so --json with build or --lossy with
    // status is refused as unknown, and the help lists just the right one.
    parser.addOption(isBuild ? lossy : json);
    parser.addOption(jobs);
    // The parser takes the first word for the program's name and skips it, so the command's name
    // is replaced rather than left to count as an argument.
    words[0] = QStringLiteral("zelvar-cli");
    if (!parser.parse(words))
        return usage(parser.errorText() + QLatin1Char('.'));
    // Answered before the project is looked at, so help needs no arguments; an unknown option
    // beside --help is still refused above.
    if (parser.isSet(help)) {
        if (!Console::writeOut(helpOf(spec, parser).toUtf8()))
            return ExitCode::Failure;
        return ExitCode::Success;
    }
    GameProject project;
    QString error;
    // With one argument the error came from reading the project file and is printed as it is;
    // otherwise the count of arguments was wrong, and the command's name and the usage hint are
    // added.
    if (!projectOf(parser.positionalArguments(), isBuild, &project, &error))
        return parser.positionalArguments().size() == 1
                   ? (Console::writeErrorLine(error), ExitCode::Failure)
                   : usage(QLatin1String(spec.name) + QStringLiteral(": ") + error);
    int threads = 0;
    // This comes after projectOf because the codec options are applied to the project it filled.
    // Both calls run before the loop starts, and the first refusal that isn't empty is the one
    // reported.
    for (const QString &refusal : {takeCodecOptions(parser, codec, sourceCodec, &project),
                                   takeJobsOption(parser, jobs, &threads)}) {
        if (!refusal.isEmpty())
            return usage(refusal);
    }
    if (isBuild)
        return runBuild(project, parser.isSet(lossy), threads);
    return runStatus(project, parser.isSet(json), threads);
}

// Pairs of synopsis and unwrapped description, in table order.
QVector<QPair<QString, QString>> gameCommandsHelp()
{
    QVector<QPair<QString, QString>> help;
    for (const GameCommandSpec &spec : gameCommandSpecs)
        help.append({QLatin1String(spec.synopsis), QString::fromUtf8(spec.description)});
    return help;
}
