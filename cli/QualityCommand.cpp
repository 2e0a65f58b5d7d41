/*
 * Checks the translations of a set of scripts and prints the findings as tab-separated rows or one
 * JSON object, with a summary on standard error. runQualityCommand parses the arguments, settles
 * on a list of QaScript values, loads the glossary and substitutes, then scans the scripts through
 * runInOrder and passes the collected texts to checkScripts in one call. Scripts that fail to load
 * are reported and left out while the others go on. The findings refer to scripts and records by
 * position, so the lists of names, command indices and texts have to grow in step.
 */
#include "cli/QualityCommand.h"

#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/GameOptions.h"
#include "cli/HelpText.h"
#include "script/ThreadCodec.h"
#include "project/GameQuality.h"
#include "project/GameScan.h"
#include "script/CharacterSubstitutes.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/Glossary.h"
#include "script/QualityChecks.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/exchange/TextEscapes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>
#include <QThread>

using namespace QualityChecks;

namespace {

// Both help paths print this same synopsis: qualityCommandHelp for the program's help and the
// --help branch of runQualityCommand.
const char *const Synopsis =
    "qa FILE...|PROJECT.zgp|GAME PATCHES [--json] [--codec Shift-JIS|CP1251] [--glossary CSV] "
    "[--substitutes CSV] [-j N]";

// One unbroken paragraph without line feeds; callers lay it out. The exit codes and the column
// order told here have to follow runQualityCommand when that changes.
QString description()
{
    QString text = QStringLiteral(
        "Runs the quality checks over the translations of the scripts: the scripts named (a "
        "folder stands for every *.dat below it), each with the text patch of the same name "
        "beside it (s0001.ztp for s0001.dat; a script without one counts as untranslated), or "
        "every script of a game project, or of GAME with its patches below PATCHES. Review "
        "marks beside a patch silence the checks they name for their record. The glossary is "
        "--glossary, else PROJECT.glossary.csv beside a project file; the substitutes named "
        "with unencodable characters are --substitutes, else PROJECT.substitutes.csv, else the "
        "defaults of the codec. Standard output receives one row per finding: the script, the "
        "command index, the record number (from 1, as the records window's \"#\" column and "
        "the Checks window number it), the severity, the check and what it found (the check's "
        "sentence where it needs no detail, as the Checks window says it), separated by tabs; "
        "--json prints one object with issues (objects with the keys file, "
        "index, record, severity, check, detail) and total (errors, warnings, info). Standard "
        "error ends with the counts. Exit code 1 when a finding is an error, 2 when a script "
        "cannot be read or its patch or review file is refused.");
    return text;
}

// One check to a paragraph: its name, its severity and what it finds.
QString checksText(int indent)
{
    QString text;
    for (const Check &check : checks()) {
        QString line = QString(indent, QLatin1Char(' '));
        for (const QString &word :
             QStringLiteral("%1 (%2): %3")
                 .arg(check.name, severityName(check.severity), check.sentence)
                 .split(QLatin1Char(' '))) {
            // A line that holds nothing but its indent takes its word without a blank before it,
            // and is not broken even if the word is too long. Otherwise the blank and the word
            // must fit in 79 characters: after 70 characters an 8-letter word stays (70 + 1 + 8 =
            // 79), a 9-letter one moves down.
            if (line.trimmed().size() > 0 && line.size() + 1 + word.size() > 79) {
                text += line + QLatin1Char('\n');
                // Continuation lines hang four blanks deeper than the check's name: with an indent
                // of 2 the name starts after 2 blanks and the rest of the paragraph after 6.
                line = QString(indent + 4, QLatin1Char(' '));
            } else if (line.trimmed().size() > 0) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Prints the message after the command's name with a pointer to --help, and returns the failure
// code so that callers can write "return usage(...)".
int usage(const QString &message)
{
    Console::writeErrorLine(
        QStringLiteral("zelvar-cli: qa: %1\nRun 'zelvar-cli qa --help' for usage.").arg(message));
    return ExitCode::Failure;
}

// Appends the text as a complete JSON string: the quotes come from here, the escaping of what lies
// between them from appendEscaped.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    appendEscaped(out, text, EscapeStyle::Json);
    out += '"';
}

// One script to check: the folders it is read from as a project, and its path below them.
struct QaScript {
    // A copy for each script, not a shared project: scripts named one by one may lie in different
    // folders, and each then gets its own scriptFolder and patchFolder while keeping the codecs of
    // the command line.
    GameProject project;
    // Serves twice: scanGameScript finds the script by it, and patchPath derives the place of its
    // patch from it.
    QString relativePath;
    QString shownName; // as the rows name it
};

// The records of a scan as the checks see them, and the marks that silence them.
ScriptTexts textsOf(const ScriptScan &scan, const QString &patchPath, QString *error)
{
    // Stays empty, and so silences nothing, when the scan found no patch or no review file lies
    // beside it. Whatever else is found at the review path goes to loadReviewMarks, together with
    // the patch's bytes and the number of records, and its complaint lands in error.
    ReviewMarks marks;
    if (scan.hasPatch && pathStatus(reviewFilePath(patchPath)).kind != PathKind::Missing) {
        QByteArray patch;
        readWholeFile(patchPath, &patch, nullptr, nullptr);
        bool matches = true;
        loadReviewMarks(patchPath, patch, scan.rows.size(), &marks, &matches, error);
    }
    return scriptTextsOf(scan, marks);
}

// What the work on one script hands to its delivery: the scan, whose error field tells whether the
// script counts, and the texts made from it for the checks.
struct Loaded {
    ScriptScan scan;
    ScriptTexts texts;
};

// Reads a whole file and, on failure, rebuilds error as "path: message (reason)", leaving out the
// brackets when there is no reason. Both callers end the command on false; whether a file is
// wanted at all is settled before the call, by an empty path.
bool readOptionalFile(const QString &path, QByteArray *data, QString *error)
{
    QString reason;
    if (readWholeFile(path, data, error, &reason))
        return true;
    *error = shownPath(path) + QStringLiteral(": ") + *error +
             (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    return false;
}

} // namespace

bool isQualityCommand(const QStringList &arguments)
{
    // Has to come first, since first() needs a list that is not empty. "help" without a second
    // word is not claimed here, while "help qa" and "qa" with whatever follows are.
    if (arguments.isEmpty())
        return false;
    if (arguments.first() == QLatin1String("help") && arguments.size() >= 2)
        return arguments.at(1) == QLatin1String("qa");
    return arguments.first() == QLatin1String("qa");
}

// The checks are joined to the description as running text: simplified() turns the line breaks and
// indents of checksText into single blanks, so the caller can wrap the whole as one paragraph.
QPair<QString, QString> qualityCommandHelp()
{
    return {QLatin1String(Synopsis),
            description() + QStringLiteral(" The checks: ") + checksText(0).simplified()};
}

int runQualityCommand(const QStringList &arguments)
{
    // Expects arguments that isQualityCommand accepted: first() needs one word, and "help" needs a
    // second. "help qa" becomes "qa --help", so both spellings take the same path from here on.
    QStringList words = arguments;
    if (words.first() == QLatin1String("help"))
        words = QStringList{words.at(1), QStringLiteral("--help")};
    QCommandLineParser parser;
    // With this mode a single dash also introduces a long name, so -json works like --json. The
    // number of jobs therefore has to be set apart from its option, as in "-j 4": "-j4" would be
    // looked up as an option named j4.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on this command."));
    const QCommandLineOption codec(QStringLiteral("codec"),
                                   QStringLiteral("The codec the translations are measured in "
                                                  "(default: the project's, else Shift-JIS)."),
                                   QStringLiteral("codec"));
    const QCommandLineOption sourceCodec(QStringLiteral("source-codec"),
                                         QStringLiteral("The codec of the scripts' own texts."),
                                         QStringLiteral("codec"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Prints JSON."));
    const QCommandLineOption glossary(QStringLiteral("glossary"),
                                      QStringLiteral("The glossary, a CSV file of "
                                                     "term,translation,note."),
                                      QStringLiteral("csv"));
    const QCommandLineOption substitutes(
        QStringLiteral("substitutes"),
        QStringLiteral("The character substitutes, a CSV file of character,substitute."),
        QStringLiteral("csv"));
    const QCommandLineOption jobs(QStringLiteral("j"),
                                  QStringLiteral("Works on N scripts at once (default: the "
                                                 "number of cores)."),
                                  QStringLiteral("N"));
    for (const QCommandLineOption *option :
         {&help, &codec, &sourceCodec, &json, &glossary, &substitutes, &jobs})
        parser.addOption(*option);
    // parse() takes the first word as the program's name and skips it. Putting the name in place
    // of "qa" keeps the command word out of the positional arguments.
    words[0] = QStringLiteral("zelvar-cli");
    if (!parser.parse(words))
        return usage(parser.errorText() + QLatin1Char('.'));
    if (parser.isSet(help)) {
        // Of Qt's own help text just the options are kept, as the usage line is written here. No
        // positional arguments are declared to the parser, so normally there is no "Arguments:"
        // part, end is -1 and mid() takes everything to the end.
        QString options = parser.helpText();
        const int at = options.indexOf(QLatin1String("Options:"));
        const int end = options.indexOf(QLatin1String("\nArguments:"));
        // The multi-argument arg() fills the places in a single pass, so a percent sign inside an
        // inserted text is not taken for another place. chopped(1) drops the line feed that
        // wrapped() ends with, as the pattern brings its own.
        const QString text =
            QStringLiteral("Usage: zelvar-cli %1\n\n%2\n\nChecks:\n%3\n%4\n")
                .arg(QLatin1String(Synopsis), wrapped(description(), 0, 79).chopped(1),
                     checksText(2), options.mid(at, end < 0 ? -1 : end - at).trimmed());
        return Console::writeOut(text.toUtf8()) ? ExitCode::Success : ExitCode::Failure;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(QStringLiteral("give FILE..., PROJECT.zgp or GAME PATCHES."));

    // What is checked: a project file, two folders of a game and its patches, or scripts.
    QVector<QaScript> scripts;
    QString projectFile;
    GameProject base;
    int exitCode = ExitCode::Success;
    const auto isFolder = [](const QString &path) {
        return pathStatus(path).kind == PathKind::Directory;
    };
    // A project file counts as one only when it stands alone; next to other arguments it goes to
    // findScripts like the rest.
    const bool isProject =
        positional.size() == 1 && QFileInfo(positional.first()).suffix() == gameProjectExtension();
    // Two folders are ambiguous: a game with its patches, or two folders of scripts. A .dat file
    // below the second decides for scripts, and both folders are then searched.
    const bool isGameAndPatches = positional.size() == 2 && isFolder(positional.at(0)) &&
                                  isFolder(positional.at(1)) &&
                                  !holdsFileBelow(positional.at(1), QStringLiteral(".dat"));
    QString error;
    if (isProject || isGameAndPatches) {
        if (isProject) {
            projectFile = positional.first();
            if (!readGameProject(projectFile, &base, &error)) {
                Console::writeErrorLine(error);
                return ExitCode::Failure;
            }
        } else {
            // Makes the folders absolute and free of "." and ".." parts, so the project does not
            // hinge on how they were typed.
            const auto absolute = [](const QString &path) {
                return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            };
            base.scriptFolder = absolute(positional.at(0));
            base.patchFolder = absolute(positional.at(1));
        }
    }
    int threads = QThread::idealThreadCount();
    // Comes after the project is read, so that a codec given on the command line replaces the
    // project's, and before base is copied into the scripts, so that the copies carry it. Both
    // calls run before the loop starts; the first refusal, if there is one, ends the command.
    for (const QString &refusal : {takeCodecOptions(parser, codec, sourceCodec, &base),
                                   takeJobsOption(parser, jobs, &threads)}) {
        if (!refusal.isEmpty())
            return usage(refusal);
    }
    if (isProject || isGameAndPatches) {
        QStringList relativePaths;
        if (!listGameScripts(base, &relativePaths, &error)) {
            Console::writeErrorLine(error);
            return ExitCode::Failure;
        }
        for (const QString &relative : qAsConst(relativePaths))
            scripts << QaScript{base, relative, relative};
    } else {
        QStringList problems;
        for (const ScriptFile &file : findScripts(positional, &problems)) {
            // The script's folder stands for the game and the patches alike: its patch lies
            // beside it.
            QaScript script{base, file.relativePath, file.path};
            // Cuts the relative path off the end of the found one: "game/a/s0001.dat" with
            // "a/s0001.dat" leaves "game/". When both are equal nothing is left, which means the
            // current folder.
            QString root = file.path.left(file.path.size() - file.relativePath.size());
            if (root.isEmpty())
                root = QStringLiteral(".");
            script.project.scriptFolder = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
            script.project.patchFolder = script.project.scriptFolder;
            scripts << script;
        }
        // A problem with one argument does not stop the run: the exit code is set to failure now
        // and the scripts that were found are still checked.
        for (const QString &problem : qAsConst(problems)) {
            Console::writeErrorLine(problem);
            exitCode = ExitCode::Failure;
        }
    }
    if (scripts.isEmpty()) {
        Console::writeErrorLine(QStringLiteral("No script to check."));
        return ExitCode::Failure;
    }

    Glossary terms;
    // Follows the codec after the options are applied, so --codec also changes which defaults are
    // used.
    CharacterSubstitutes table = CharacterSubstitutes::defaultsFor(base.codecName.toLatin1());
    // The project's path without its extension, the extra 1 being the dot: "games/demo.zgp" gives
    // "games/demo". It stays empty for runs without a project file, which switches off the search
    // for companion files below.
    const QString projectStem =
        projectFile.isEmpty()
            ? QString()
            : projectFile.left(projectFile.size() - gameProjectExtension().size() - 1);
    QString glossaryPath = parser.value(glossary);
    // The option wins over the project's companion file. A companion that does not exist is passed
    // over silently, but a path taken from either place must then be readable and well formed, or
    // the command ends before a script is scanned. The substitutes follow the same rule.
    if (glossaryPath.isEmpty() && !projectStem.isEmpty() &&
        pathStatus(projectStem + QStringLiteral(".glossary.csv")).kind == PathKind::Regular)
        glossaryPath = projectStem + QStringLiteral(".glossary.csv");
    QString substitutesPath = parser.value(substitutes);
    if (substitutesPath.isEmpty() && !projectStem.isEmpty() &&
        pathStatus(projectStem + QStringLiteral(".substitutes.csv")).kind == PathKind::Regular)
        substitutesPath = projectStem + QStringLiteral(".substitutes.csv");
    if (!glossaryPath.isEmpty()) {
        QByteArray data;
        if (!readOptionalFile(glossaryPath, &data, &error)) {
            Console::writeErrorLine(error);
            return ExitCode::Failure;
        }
        if (!readGlossaryCsv(data, &terms, &error)) {
            Console::writeErrorLine(shownPath(glossaryPath) + QStringLiteral(": ") + error);
            return ExitCode::Failure;
        }
    }
    if (!substitutesPath.isEmpty()) {
        QByteArray data;
        if (!readOptionalFile(substitutesPath, &data, &error)) {
            Console::writeErrorLine(error);
            return ExitCode::Failure;
        }
        if (!readSubstitutesCsv(data, &table, &error)) {
            Console::writeErrorLine(shownPath(substitutesPath) + QStringLiteral(": ") + error);
            return ExitCode::Failure;
        }
    }

    // Every script walked with its patch and marks, on all cores, handed over in order.
    QVector<ScriptTexts> texts;
    // Runs parallel to texts and names: entry i of the three belongs to the same script, and holds
    // the command index of each of its records. An issue's script number is a position in these
    // lists, not in scripts, which still counts the scripts that failed.
    QVector<QVector<int>> commands;
    QVector<QString> names;
    // May run for several scripts at once, so it reads the shared list through at(), which does
    // not detach it, and writes to nothing but its own result.
    const std::function<Loaded(int)> work = [&scripts](int i) {
        Loaded loaded;
        const QaScript &script = scripts.at(i);
        loaded.scan = scanGameScript(script.project, script.relativePath);
        QString marksError;
        loaded.texts =
            textsOf(loaded.scan, script.project.patchPath(script.relativePath), &marksError);
        // A refused review file is passed on as the scan's error, so deliver has one field to
        // test. An error of the scan itself is kept in preference.
        if (loaded.scan.error.isEmpty() && !marksError.isEmpty())
            loaded.scan.error = marksError;
        return loaded;
    };
    // The three lists and the exit code are changed here and not in work. A script with an error
    // returns before the first append, which keeps the lists aligned.
    const std::function<void(int, Loaded &)> deliver = [&](int i, Loaded &loaded) {
        if (!loaded.scan.error.isEmpty()) {
            Console::writeErrorLine(messagePath(scripts.at(i).shownName) + QStringLiteral(": ") +
                                    loaded.scan.error);
            exitCode = ExitCode::worst(exitCode, ExitCode::Failure);
            return;
        }
        QVector<int> indices;
        for (const ScannedRecord &row : qAsConst(loaded.scan.rows))
            indices << row.command;
        commands << indices;
        names << scripts.at(i).shownName;
        texts << loaded.texts;
    };
    // The lists are filled when this returns, and checkScripts below relies on that. Delivery in
    // order gives them the order of scripts, however long single scripts take.
    runInOrder<Loaded>(scripts.size(), affordableThreads(threads), work, deliver);

    Settings settings;
    settings.codec = threadFriendlyCodec(base.codec());
    // Settings holds plain pointers to the glossary and the table, so these locals must outlive
    // the call of checkScripts.
    settings.glossary = &terms;
    settings.substitutes = &table;
    settings.threads = threads;
    // One call for the whole set rather than one per script, which is why each issue carries the
    // number of its script.
    const QVector<Issue> issues = checkScripts(settings, texts);

    // The whole output is gathered before it is written, so a single result of writeOut tells
    // whether it got out.
    QByteArray out;
    if (parser.isSet(json))
        out += "{\"issues\":[";
    bool first = true;
    for (const Issue &issue : issues) {
        const QString &name = names.at(issue.script);
        // Translates the record's position into its command index; a position outside the script's
        // list gives -1 instead of a failed access.
        const int index = commands.at(issue.script).value(issue.record, -1);
        if (parser.isSet(json)) {
            // The separator goes before an object, not after it, so the last one has no trailing
            // comma: the first finding begins with a line feed, later ones with a comma and a line
            // feed.
            out += first ? "\n{" : ",\n{";
            out += "\"file\":";
            appendJsonString(out, name);
            out += ",\"index\":" + QByteArray::number(index);
            out += ",\"record\":" + QByteArray::number(issue.number());
            out += ",\"severity\":";
            appendJsonString(out, severityName(issue.severity()));
            out += ",\"check\":";
            appendJsonString(out, issue.checkName());
            out += ",\"detail\":";
            appendJsonString(out, issue.shownDetail());
            out += '}';
        } else {
            // The name and the detail are escaped as table cells, while the numbers, the severity
            // and the check's name are appended as they are. JSON output above takes the name
            // without messagePath.
            appendEscaped(out, messagePath(name), EscapeStyle::TableCell);
            out += '\t' + QByteArray::number(index) + '\t' + QByteArray::number(issue.number()) +
                   '\t' + severityName(issue.severity()).toUtf8() + '\t' +
                   issue.checkName().toUtf8() + '\t';
            appendEscaped(out, issue.shownDetail(), EscapeStyle::TableCell);
            out += '\n';
        }
        first = false;
    }
    const Tally counts = tally(issues);
    // Closes the array that was opened before the loop. Without findings first is still true and
    // the bracket follows directly, as in "issues":[]; otherwise it stands on a line of its own.
    if (parser.isSet(json))
        out += QByteArray(first ? "" : "\n") +
               "],\"total\":{\"errors\":" + QByteArray::number(counts.errors) +
               ",\"warnings\":" + QByteArray::number(counts.warnings) +
               ",\"info\":" + QByteArray::number(counts.infos) + "}}\n";
    if (!Console::writeOut(out)) {
        Console::writeErrorLine(QStringLiteral("standard output: Error writing standard output."));
        return ExitCode::Failure;
    }
    // Counts what was really checked: scripts that failed to load are in neither number. The
    // summary goes to standard error, so standard output holds just the rows or the JSON.
    int records = 0;
    for (const ScriptTexts &script : qAsConst(texts))
        records += script.records.size();
    Console::writeErrorLine(QStringLiteral("%1 scripts, %2 records checked: %3 errors, %4 "
                                           "warnings, %5 info")
                                .arg(texts.size())
                                .arg(records)
                                .arg(counts.errors)
                                .arg(counts.warnings)
                                .arg(counts.infos));
    // Warnings and infos leave the exit code alone. worst() weighs the errors against a failure
    // noted earlier, so an unreadable script is not simply overwritten by the findings of the
    // others.
    if (counts.errors > 0)
        exitCode = ExitCode::worst(exitCode, ExitCode::TooLong);
    return exitCode;
}
