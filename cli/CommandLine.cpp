/*
 * Turns the words typed after the program's name into a CommandPlan: a text to print, a usage
 * error, or jobs to run. planCommand drives the steps: parseCommandLine finds the command's row in
 * commandSpecs and checks options and arguments, resolveJobs turns scripts and folders into jobs
 * with companion and output paths, and refuseCollisions marks jobs whose output would hit a file
 * of the same run. The steps must keep this order, since each reads what the one before filled in.
 * A failed parse or resolveJobs leaves a usage error in place of the whole plan, with plan.runs
 * not set.
 */
#include "cli/CommandLine.h"

#include "cli/Batch.h"
#include "cli/BootReplace.h"
#include "cli/GameCommands.h"
#include "cli/HelpText.h"
#include "cli/QualityCommand.h"
#include "script/ThreadCodec.h"
#include "script/FileIO.h"
#include "script/exchange/ExchangeFormat.h"

#include "ZelvarVersion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextCodec>

#include <unistd.h>

namespace {

// One row per command. CommandParser decides from it which options exist, readFiles how the
// positional arguments are split, and both help texts what they print, so a change to a row
// reaches parsing, checks and help together.
struct CommandSpec {
    // Read through QLatin1String, as the synopses are, so it must stay plain ASCII; findSpec
    // compares it exactly, letter case included.
    const char *name;
    CommandKind kind;
    const char *synopsis;      // one script, as the table of commands names it
    // Null has a wider effect than on the help: the command then gets neither --out-dir nor -j,
    // and the error for a missing output names -o alone.
    const char *batchSynopsis; // several scripts and folders; null: one script only
    // Goes through QString::fromUtf8, since some rows quote Cyrillic labels of the window; as
    // Latin-1 those would come out garbled.
    const char *description;   // UTF-8
    // The positional arguments after the scripts: none, an optional or a required companion;
    // migrate takes its three files in their own order.
    enum Companion {
        NoCompanion,
        // Taken from the end of the arguments only when there are at least two and looksLikePatch
        // accepts the last one; otherwise all of them are scripts.
        OptionalPatch,
        RequiredPatch,
        RequiredTranslations,
        OldScriptAndPatch
    } companion;
    // True adds -o to the command and makes an output compulsory: readFiles refuses the command
    // when neither -o nor --out-dir names one.
    bool writesFiles;
};

// The table of commands; README.md holds the same table, and a test holds the two side by side.
const CommandSpec commandSpecs[] = {
    {"walk", CommandKind::Walk, "walk [--goto] [--no-fill] FILE",
     "walk [--goto] [--no-fill] FILE...",
     "Standard output receives exactly the text that the parser window appends to its output when "
     "it loads FILE and runs the interpreter once from offset 8, the appended pieces one after "
     "another as they are (the window itself shows a carriage return as a line break): the load "
     "lines, one prefixed line per command, the error report if the walk stopped, and the maximum "
     "message length line. --goto is the option \"Исполнять команды goto\" switched on, --no-fill "
     "is \"Заполнять объект dat\" switched off. When links stay unresolved, the warning text "
     "\"Warning! I can't resolve some links! Result file will be broken!\" goes to standard error "
     "as one line.",
     CommandSpec::NoCompanion, false},
    {"dump", CommandKind::Dump, "dump FILE", "dump FILE...",
     "Walks FILE (fill on, goto off, the walk's text discarded), then standard output receives "
     "exactly the text of \"Print dat\".",
     CommandSpec::NoCompanion, false},
    {"extract", CommandKind::Extract, "extract FILE -o PATCH", "extract FILE... --out-dir DIR",
     "Walks FILE, then writes a text patch that holds the exact source text of every record, in "
     "record order, with no line feed added.",
     CommandSpec::NoCompanion, true},
    {"apply", CommandKind::Apply,
     "apply FILE PATCH -o OUT [--codec Shift-JIS|CP1251] [--force] [--lossy]",
     "apply FILE... PATCH-FOLDER --out-dir DIR [--codec Shift-JIS|CP1251] [--force] [--lossy]",
     "Walks FILE, loads PATCH as \"Load patch from file\" does, writes OUT as \"Save script "
     "file\" does with the given codec for localized text (default Shift-JIS); once OUT is "
     "written, standard output receives length=N and a line feed. A patch whose count of texts "
     "is not the script's count of records, or whose file holds bytes behind its last counted "
     "text, is refused unless --force is given, which loads the texts that have a record and "
     "reports the others and the bytes left. A script in which a text would lose "
     "characters that the codec cannot encode is refused, naming the record and the characters, "
     "unless --lossy is given, which writes them as \"?\" and names on standard error each "
     "record it changed, with the characters and their U+ codes.",
     CommandSpec::RequiredPatch, true},
    {"records", CommandKind::Records, "records FILE [--json] [--codec Shift-JIS|CP1251]",
     "records FILE... [--json] [--codec Shift-JIS|CP1251]",
     "One row per record: command index, kind (dialogue 0x03, dialogue 0x69, scene title 0x75), "
     "voice file name, source text and its length in bytes in the codec, separated by tabs "
     "(backslashes, tabs and line breaks in texts written as \\\\, \\t, \\n, \\r, other control "
     "characters, NUL included, as \\xHH). --json prints one JSON array of objects with the keys "
     "file, index, kind, voice, source, bytes; a file name that is not UTF-8 has U+FFFD for each "
     "odd byte in file, and its bytes as \\xHH in a key file_escaped.",
     CommandSpec::NoCompanion, false},
    {"check", CommandKind::Check, "check FILE PATCH [--codec Shift-JIS|CP1251] [--force]",
     "check FILE... PATCH-FOLDER [--codec Shift-JIS|CP1251] [--force]",
     "Loads PATCH and prints index<TAB>length<TAB>excess for every record whose localized text, "
     "measured as it will be written (the text as the patch holds it, no line feed added; an "
     "untranslated one as its source), takes more than 156 bytes in the codec (default Shift-JIS), "
     "and index<TAB>unencodable<TAB>the "
     "characters with their U+ codes for every record whose localized text holds characters "
     "that the codec cannot encode. A record the patch does not reach is measured with its "
     "source text. The patch's count of texts is checked as apply checks it. With PATCH.review "
     "beside PATCH, standard error receives PATCH: needs review N, notes M.",
     CommandSpec::RequiredPatch, false},
    {"export", CommandKind::Export, "export FILE [PATCH] [--format po|csv] -o OUT [--force]",
     "export FILE... [PATCH-FOLDER] [--format po|csv] --out-dir DIR [--force]",
     "Writes the records as a gettext PO file or an RFC 4180 CSV table (the format from "
     "--format, else from the extension of OUT, else PO), with the translations of PATCH; a "
     "patch text that is its record's source text counts as untranslated, and with the review "
     "marks of PATCH.review beside it. The patch's count of texts is checked as apply checks "
     "it.",
     CommandSpec::OptionalPatch, true},
    {"import", CommandKind::Import, "import FILE TRANSLATIONS -o PATCH [-q] [--force]",
     "import FILE... TRANSLATIONS-FOLDER --out-dir DIR [--format po|csv] [-q] [--force]",
     "Reads a PO or CSV file (by its extension, or --format) and writes a text patch holding, "
     "for every record in record order, its translation, or its source text where there is "
     "none, and beside it PATCH.review with the review marks: a fuzzy entry (a CSV "
     "needs_review cell) gives its translation to its record marked \"needs review\", a "
     "translator comment (a CSV note cell) gives the record its note. An entry with an empty "
     "source is no record's translation. An entry that names a voice never goes to a record of "
     "another voice. An entry goes to the record of its index with its source text, else to "
     "the record with its voice and source text in the same neighbourhood, counted as moved; "
     "where several are as good, the nearest to its index, and with none nearest it is left "
     "out, never guessed. An empty file, or one with a header alone, is refused, and so is a "
     "CSV row with more fields than the header row, unless --force reads it by the header's "
     "columns. Standard error receives a line for every entry moved or left out (not with -q) "
     "and FILE: translated T, untranslated U, fuzzy F, moved M, left out L.",
     CommandSpec::RequiredTranslations, true},
    {"migrate", CommandKind::Migrate, "migrate OLD.dat OLD_PATCH NEW.dat -o NEW_PATCH [--force]",
     nullptr,
     "Carries the translations of OLD_PATCH from OLD.dat to NEW.dat, a new version of the "
     "script, and writes NEW_PATCH. A record takes the translation of the old record with its "
     "voice file (or, without one, of its kind) and its source text in the same neighbourhood; "
     "else, with a voice, that of the one old record left with its voice; never one of another "
     "voice. Standard output receives one line per record: kept or moved, new (untranslated), "
     "changed (its source was edited: the old translation is kept, marked for review and as "
     "changed source in NEW_PATCH.review, where the marks of OLD_PATCH.review go with their "
     "records) or removed "
     "(with its translation, so that nothing is lost), with the old and the new command index. A "
     "record that several old ones match equally well is left "
     "new, and named on standard error.",
     CommandSpec::OldScriptAndPatch, true},
};

// The table of exit codes, as README.md holds it.
const struct {
    // Printed in the order of the rows, not sorted by number.
    int code;
    const char *meaning;
} exitCodeMeanings[] = {
    {ExitCode::Success, "the walk reached the end of the data and no link stayed unresolved; the "
                        "command did all it was asked"},
    {ExitCode::TooLong, "check only: at least one record is too long, or holds characters that "
                        "the codec cannot encode"},
    {ExitCode::Failure,
     "usage error, or a file that cannot be opened, read or written, an output that is a file "
     "the run reads, or a text patch that is refused; the message goes to standard error, after "
     "the file it is about (\"Can't open this file.\", \"This is not 'Zelvar Text Patch' "
     "file!\", \"Error opening file for writing.\", and so on, with the system's reason)"},
    {ExitCode::BrokenWalk,
     "the walk stopped on an error (a read out of range, an unknown combination, or another "
     "reason the walk stops early, a file shorter than its 8-byte header included); its error "
     "line goes to standard error"},
    {ExitCode::Unresolved,
     "the walk reached the end, but links stayed unresolved (3 wins when both apply)"},
    {ExitCode::LeftOut, "import only: entries of the translations were left out (they match no "
                        "record, repeat one, or give a text to an empty source)"},
};

// The column limit handed to wrapped for the descriptions and notes of the help; the synopsis
// lines are not wrapped and may run past it.
constexpr int HelpWidth = 79;
// The help texts spell this limit out as 1024, in the description of -j and in the section on many
// files, so a new value must be put there as well. The error message for -j takes it from here.
constexpr int MaxThreads = 1024;

// Returns a pointer into the static table, valid for the whole run, or null for an unknown name.
// boot-replace has no row here; parseCommandLine deals with it before it asks.
const CommandSpec *findSpec(const QString &name)
{
    for (const CommandSpec &spec : commandSpecs) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

// Builds a complete plan that prints to standard error and exits with Failure. It does not set
// runs, which is how planCommand knows to stop. Callers assign it over a plan that is already
// partly filled, so no options or jobs of the refused command are left behind.
CommandPlan usageError(const QString &message)
{
    CommandPlan plan;
    plan.exitCode = ExitCode::Failure;
    plan.textIsError = true;
    plan.text = QStringLiteral("zelvar-cli: %1\nRun 'zelvar-cli --help' for usage.").arg(message);
    return plan;
}

// The codecs are shared by the worker threads.
QTextCodec *codecNamed(const QString &name)
{
    // Only these two spellings are accepted, in either letter case: "shift-jis" works, while
    // another alias that Qt itself would know, such as "SJIS", gives null. The callers turn null
    // into a usage error that quotes the typed name.
    if (name.compare(QLatin1String("Shift-JIS"), Qt::CaseInsensitive) == 0)
        return threadFriendlyCodec(QTextCodec::codecForName("Shift-JIS"));
    if (name.compare(QLatin1String("CP1251"), Qt::CaseInsensitive) == 0)
        return threadFriendlyCodec(QTextCodec::codecForName("CP1251"));
    return nullptr;
}

// Every name but CP1251 comes out as Shift-JIS, an unknown one included. The result therefore
// means something only for a name that codecNamed accepts; readOptions refuses the others right
// after calling this.
QString canonicalCodecName(const QString &name)
{
    return name.compare(QLatin1String("CP1251"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("CP1251")
               : QStringLiteral("Shift-JIS");
}

// export's optional PATCH: the last argument when it names a text patch or a folder of them,
// or standard input after a script.
bool looksLikePatch(const QString &argument)
{
    // "-" has no extension to go by, so it is decided first. In "export a.dat -" the dash is thus
    // the patch; a lone "-" never gets here, because readFiles asks only when there are two
    // arguments or more, and so stays the script.
    if (isStandardStream(argument))
        return true;
    // A folder that holds both .ztp and .dat files counts as a folder of scripts, so naming a
    // mixed folder last adds its scripts to the batch instead of turning it into the companion.
    if (pathStatus(argument).kind == PathKind::Directory)
        return holdsFileBelow(argument, QStringLiteral(".ztp")) &&
               !holdsFileBelow(argument, QStringLiteral(".dat"));
    // Goes by the name alone, so a patch path that does not exist still counts as the patch and is
    // not taken for one more script.
    return QFileInfo(argument).suffix().compare(QLatin1String("ztp"), Qt::CaseInsensitive) == 0;
}

// The format is used for Export alone and must not be null there, which resolveJobs sees to by
// settling it first. Import may pass null, since its output is a text patch whatever it reads.
QString outputExtension(CommandKind kind, const ExchangeFormat *format)
{
    switch (kind) {
    case CommandKind::Extract:
    case CommandKind::Import:
        return QStringLiteral(".ztp");
    case CommandKind::Export:
        return format->extension();
    default:
        return QStringLiteral(".dat");
    }
}

// Joins the table's synopsis and description with the option list cut out of Qt's own help text,
// so the options shown are exactly those CommandParser added for this command.
QString commandHelpText(const CommandSpec &spec, const QCommandLineParser &parser)
{
    QString text = QStringLiteral("Usage: zelvar-cli %1\n").arg(QLatin1String(spec.synopsis));
    // The seven spaces are as wide as "Usage: ", which lines the second form up under the first.
    if (spec.batchSynopsis)
        text += QStringLiteral("       zelvar-cli %1\n").arg(QLatin1String(spec.batchSynopsis));
    text += QLatin1Char('\n');
    text += wrapped(QString::fromUtf8(spec.description), 0, HelpWidth) + QLatin1Char('\n');
    // The parser's own help names the program and the positional arguments generically; its
    // option list is what is wanted here.
    QString options = parser.helpText();
    const int at = options.indexOf(QLatin1String("Options:"));
    // CommandParser declares no positional arguments to Qt, so this section is normally absent.
    // end is then -1, and mid with a length of -1 takes everything from "Options:" to the end.
    const int end = options.indexOf(QLatin1String("\nArguments:"));
    text += options.mid(at, end < 0 ? -1 : end - at).trimmed() + QLatin1Char('\n');
    return text;
}

} // namespace

// Needs no parsed command: it walks the same commandSpecs and exitCodeMeanings tables the rest of
// the code uses, then adds the entries that the boot-replace, game project and quality modules
// supply.
QString programHelpText()
{
    QString text = QStringLiteral("Usage: zelvar-cli COMMAND [OPTIONS] ARGUMENTS\n\n");
    text += wrapped(QStringLiteral("The headless tool for the scripts of Bramoria Zelvar no "
                                   "Tindaleo, on the same core as the desktop tool. Results go to "
                                   "standard output or to files, messages for a person to "
                                   "standard error, everything in UTF-8."),
                    0, HelpWidth);
    text += QStringLiteral("\nCommands:\n");
    for (const CommandSpec &spec : commandSpecs) {
        // The six spaces after the line break indent the first line of the description, and the 6
        // passed to wrapped is the same indent; the two must change together.
        text += QStringLiteral("  zelvar-cli %1\n      ").arg(QLatin1String(spec.synopsis));
        text += wrapped(QString::fromUtf8(spec.description), 6, HelpWidth);
    }
    text += bootReplaceHelpEntries(HelpWidth);
    text += QStringLiteral("\nGame projects:\n");
    for (const auto &command : gameCommandsHelp())
        text += QStringLiteral("  zelvar-cli %1\n      ").arg(command.first) +
                wrapped(command.second, 6, HelpWidth);
    text += QStringLiteral("\nQuality checks:\n");
    text += QStringLiteral("  zelvar-cli %1\n      ").arg(qualityCommandHelp().first) +
            wrapped(qualityCommandHelp().second, 6, HelpWidth);
    text += QLatin1Char('\n');
    text += wrapped(
        QStringLiteral("All commands take --source-codec Shift-JIS|CP1251 (default Shift-JIS): the "
                       "codec that decodes the script's own texts, as the two open actions of the "
                       "main window choose it. extract, apply, export, import and migrate still "
                       "write their output when the walk ends with 3 or 4, exactly as the desktop "
                       "tool would save after such a walk, and then exit with that code."),
        0, HelpWidth);
    text += QLatin1Char('\n');
    text += wrapped(
        QStringLiteral("Files: every message line begins with the file it is about. No command "
                       "writes onto a file it reads in the same run (the same path, or the same "
                       "file through a link): such an output is refused before anything is "
                       "written, naming both. An output that is a device or a FIFO is written "
                       "into, never replaced; a folder is refused. -o - writes to standard "
                       "output, and - as FILE, PATCH or TRANSLATIONS reads standard input. "
                       "'zelvar-cli help COMMAND' prints what 'zelvar-cli COMMAND --help' "
                       "prints."),
        0, HelpWidth);
    text += QLatin1Char('\n');
    text += wrapped(
        QStringLiteral("Many files at once: every command but migrate takes several files and "
                       "folders; a folder stands for every *.dat below it. --out-dir DIR takes the "
                       "outputs, keeping the folders below each named folder, each output with its "
                       "kind's "
                       "extension (.dat, .ztp, .po, .csv). A folder may stand for PATCH or "
                       "TRANSLATIONS: each script's companion is the file at the same relative "
                       "path with .ztp (or .po, else .csv); a script without one is reported and "
                       "skipped, and so is one whose output would be another script of the batch "
                       "or the output of another. The path below a folder is the same whatever "
                       "the folder's spelling. A FIFO, device or socket named *.dat, a link to "
                       "nothing and a loop of links found in a folder are reported and skipped. "
                       "-j N works on N files at once, 1 to 1024 (default: the number of cores), "
                       "never more threads than files. "
                       "Results come in input order; rows of records and check and the length "
                       "lines of apply begin with the script's path and a tab. A broken file is "
                       "reported and the others go on; import prints its line for each script. "
                       "A one-line summary ends the run; a batch stops when standard output "
                       "fails."),
        0, HelpWidth);
    text += QStringLiteral("\nExit codes:\n");
    // Two spaces, a one-digit code and two more spaces fill five columns, which is the 5 passed to
    // wrapped. A code of two digits would put the first line out of step with the others.
    for (const auto &row : exitCodeMeanings)
        text += QStringLiteral("  %1  ").arg(row.code) +
                wrapped(QString::fromUtf8(row.meaning), 5, HelpWidth);
    text += wrapped(QStringLiteral("Over several files the exit code is the worst of the files', "
                                   "in the order 2, 3, 5, 4, 1, 0."),
                    0, HelpWidth);
    text += QStringLiteral("\nRun 'zelvar-cli COMMAND --help' for the options of one command.\n");
    return text;
}

namespace {

// Names the missing piece in the "needs a script and a ..." error. It is called just for the two
// kinds that require a companion; any kind but RequiredTranslations gets "text patch".
QString companionName(const CommandSpec &spec)
{
    return spec.companion == CommandSpec::RequiredTranslations ? QStringLiteral("PO or CSV file")
                                                               : QStringLiteral("text patch");
}

// Asked twice, by CommandParser to add --codec and by readOptions to read it, so that the two
// agree. Reading an option that was never added makes Qt print a warning and gives no value.
bool takesCodec(CommandKind kind)
{
    return kind == CommandKind::Apply || kind == CommandKind::Records ||
           kind == CommandKind::Check || kind == CommandKind::Export ||
           kind == CommandKind::Import || kind == CommandKind::Migrate;
}

// Decides, together with Import, who gets --force. Import is kept apart because its companion is a
// table of translations and its --force has another meaning and description.
bool takesPatch(CommandKind kind)
{
    return kind == CommandKind::Apply || kind == CommandKind::Check ||
           kind == CommandKind::Export || kind == CommandKind::Migrate;
}

// The options of one command, added to its parser.
struct CommandParser {
    // QCommandLineParser cannot be copied, and so neither can this struct. The pointers in added
    // depend on that, as they point at members of this very object.
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows the options of this command.")};
    // The default value lets readOptions look the codec up without asking whether the option was
    // typed.
    const QCommandLineOption sourceCodec{
        QStringLiteral("source-codec"),
        QStringLiteral("The codec of the script's own texts: Shift-JIS (default) or CP1251."),
        QStringLiteral("codec"), QStringLiteral("Shift-JIS")};
    // Not const, unlike most of its neighbours, because the constructor fills in a description
    // that depends on the command; the same goes for format and force.
    QCommandLineOption codec{QStringLiteral("codec"), QString(), QStringLiteral("codec"),
                             QStringLiteral("Shift-JIS")};
    const QCommandLineOption executeGoto{
        QStringLiteral("goto"),
        QStringLiteral("Follows jumps, calls and returns (\"Исполнять команды goto\").")};
    const QCommandLineOption noFill{
        QStringLiteral("no-fill"),
        QStringLiteral("Leaves the model empty (\"Заполнять объект dat\" off).")};
    const QCommandLineOption json{QStringLiteral("json"),
                                  QStringLiteral("Prints one JSON array of objects.")};
    // Has no default value on purpose of its readers: readOptions leaves options.format alone
    // unless the option is set, and the later steps then choose by file extension.
    QCommandLineOption format{QStringLiteral("format"), QString(), QStringLiteral("format")};
    const QCommandLineOption language{QStringLiteral("language"),
                                      QStringLiteral("The PO header's language code (default ru)."),
                                      QStringLiteral("code"), QStringLiteral("ru")};
    QCommandLineOption force{
        QStringLiteral("force"),
        QStringLiteral("Loads a text patch whose count of texts is not the script's count of "
                       "records: the texts that have a record, the others reported.")};
    const QCommandLineOption lossy{
        QStringLiteral("lossy"),
        QStringLiteral("Writes texts that hold characters the codec cannot encode, as \"?\".")};
    const QCommandLineOption quiet{
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Prints only the summaries and the errors, no line per entry.")};
    const QCommandLineOption output{QStringLiteral("o"),
                                    QStringLiteral("The output file (one script); - for "
                                                   "standard output."),
                                    QStringLiteral("file")};
    const QCommandLineOption outDir{
        QStringLiteral("out-dir"),
        QStringLiteral("The folder of the outputs (several scripts); folders are kept."),
        QStringLiteral("dir")};
    const QCommandLineOption jobs{
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Works on N files at once, 1 to 1024 (default: the number of cores)."),
        QStringLiteral("N")};

    explicit CommandParser(const CommandSpec &spec)
    {
        const CommandKind kind = spec.kind;
        // A single dash is followed by short options run together, so "-j8" means -j with the
        // value 8. Read as a long option, it would be an unknown one named "j8".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        // The descriptions have to be set before add is called, since addOption stores a copy of
        // the option; a later change would not show in the help.
        codec.setDescription(
            (kind == CommandKind::Apply   ? QStringLiteral("The codec the localized texts are "
                                                             "written in")
             : kind == CommandKind::Check ? QStringLiteral("The codec the localized texts are "
                                                           "measured in")
                                          : QStringLiteral("The codec the byte counts are taken "
                                                           "in")) +
            QStringLiteral(": Shift-JIS (default) or CP1251."));
        format.setDescription(kind == CommandKind::Export
                                  ? QStringLiteral("po or csv; by default the extension of -o, "
                                                   "else po.")
                                  : QStringLiteral("po or csv, for files whose name ends in "
                                                   "neither, and for the companions in a "
                                                   "TRANSLATIONS folder (default: .po, else "
                                                   ".csv)."));
        // Replaces the default text about the count of texts in a patch, which does not apply when
        // a PO or CSV file is read.
        if (kind == CommandKind::Import)
            force.setDescription(QStringLiteral("Reads CSV rows with more fields than the header "
                                                "row by the header's columns, each reported."));
        // Qt lists options in the order they were added, so the order of these calls is the order
        // in the command's help.
        add(help);
        add(sourceCodec);
        if (takesCodec(kind))
            add(codec);
        if (kind == CommandKind::Walk) {
            add(executeGoto);
            add(noFill);
        }
        if (kind == CommandKind::Records)
            add(json);
        if (kind == CommandKind::Export || kind == CommandKind::Import)
            add(format);
        if (kind == CommandKind::Export)
            add(language);
        if (takesPatch(kind) || kind == CommandKind::Import)
            add(force);
        if (kind == CommandKind::Apply)
            add(lossy);
        if (kind == CommandKind::Import)
            add(quiet);
        if (spec.writesFiles)
            add(output);
        // Both conditions are needed: walk, dump, records and check take several scripts but write
        // no files, while migrate writes a file but takes one script.
        if (spec.writesFiles && spec.batchSynopsis)
            add(outDir);
        if (spec.batchSynopsis)
            add(jobs);
    }

    // Every option the command takes.
    const QVector<const QCommandLineOption *> &options() const { return added; }

private:
    // Registers the option with Qt and remembers it for optionError. It must be handed a member of
    // this object and never a temporary, because the address is kept.
    void add(const QCommandLineOption &option)
    {
        parser.addOption(option);
        added << &option;
    }
    // Points into the members above, in the order they were added.
    QVector<const QCommandLineOption *> added;
};

// An option as typed: "-o", "--codec".
QString dashed(const QString &name)
{
    // One letter takes one dash: "o" becomes "-o" and "codec" becomes "--codec", the forms in
    // which the options are typed.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What the toolkit's parser refused, in the tool's own words.
QString optionError(const CommandSpec &spec, const CommandParser &command)
{
    const QString name = QLatin1String(spec.name);
    // Unknown options are looked at first, because Qt lists their names directly; for the other
    // errors the option has to be dug out of the message text. Only the first unknown one is
    // reported.
    const QStringList unknown = command.parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("%1 has no option %2.").arg(name, dashed(unknown.first()));
    // The parser names the option in its text, as typed.
    const QString text = command.parser.errorText();
    // Captures what stands in quotes after a leading dash, up to an equals sign or the closing
    // quote. From "Missing value after '--codec'." it takes "--codec", and from a quoted
    // '--json=x' it would take "--json".
    const QRegularExpression quoted(QStringLiteral("'(-[^'=]*)[^']*'"));
    const QString option = quoted.match(text).captured(1);
    if (!option.isEmpty()) {
        for (const QCommandLineOption *known : command.options()) {
            for (const QString &optionName : known->names()) {
                // Compares with the dashes on, under each name of the option, so that both "-j"
                // and "--jobs" are found and the message repeats the spelling the user typed.
                if (dashed(optionName) != option)
                    continue;
                // Parsing failed on an option the command does know, so the value is at fault. An
                // option without a value name is a plain switch and was given one; any other lacks
                // its value, as in "-j needs a value: N."
                if (known->valueName().isEmpty())
                    return QStringLiteral("%1 takes no value.").arg(option);
                return QStringLiteral("%1 needs a value: %2.").arg(option, known->valueName());
            }
        }
    }
    // Reached when the message quotes no option, or one that is not among the command's own, so
    // that a failed parse still gives a readable error.
    return QStringLiteral("the options of %1 cannot be read.").arg(name);
}

// For help and version texts: the exit code and textIsError keep their defaults, and runs is not
// set, so planCommand hands the plan back without looking for files.
CommandPlan textPlan(const QString &text)
{
    CommandPlan plan;
    plan.text = text;
    return plan;
}

// The options into plan.options; false plus a usage error in *refusal.
bool readOptions(const CommandSpec &spec, const CommandParser &command, CommandPlan &plan,
                 CommandPlan *refusal)
{
    // Each option is read only under the same condition that made CommandParser add it. The &&
    // chains below put the test of the kind first for that reason, so Qt is never asked about an
    // option this command lacks.
    const QCommandLineParser &parser = command.parser;
    CommandOptions &options = plan.options;
    const CommandKind kind = spec.kind;
    options.kind = kind;
    options.sourceCodec = codecNamed(parser.value(command.sourceCodec));
    if (!options.sourceCodec) {
        *refusal = usageError(QStringLiteral("--source-codec takes Shift-JIS or CP1251, not "
                                             "\"%1\".")
                                  .arg(parser.value(command.sourceCodec)));
        return false;
    }
    // Commands without --codec still get a usable codec here; for the others the next lines
    // replace it with the chosen one.
    options.codec = codecNamed(QStringLiteral("Shift-JIS"));
    if (takesCodec(kind)) {
        options.codec = codecNamed(parser.value(command.codec));
        // Stored before the null check below, which is harmless because a null codec refuses the
        // command and the plan is then thrown away.
        options.codecName = canonicalCodecName(parser.value(command.codec));
        if (!options.codec) {
            *refusal = usageError(QStringLiteral("--codec takes Shift-JIS or CP1251, not \"%1\".")
                                      .arg(parser.value(command.codec)));
            return false;
        }
    }
    if (kind == CommandKind::Walk) {
        options.executeGoto = parser.isSet(command.executeGoto);
        // The option is negative and the setting positive: without --no-fill the model is filled.
        options.fillDatObject = !parser.isSet(command.noFill);
    }
    options.json = kind == CommandKind::Records && parser.isSet(command.json);
    options.force =
        (takesPatch(kind) || kind == CommandKind::Import) && parser.isSet(command.force);
    options.lossy = kind == CommandKind::Apply && parser.isSet(command.lossy);
    options.quiet = kind == CommandKind::Import && parser.isSet(command.quiet);
    if ((kind == CommandKind::Export || kind == CommandKind::Import) &&
        parser.isSet(command.format)) {
        // Null after this block means that no format was typed, never that a wrong one was, since
        // an unknown name is refused here. resolveJobs and findCompanion rely on that.
        options.format = exchangeFormatNamed(parser.value(command.format));
        if (!options.format) {
            *refusal = usageError(QStringLiteral("--format takes po or csv, not \"%1\".")
                                      .arg(parser.value(command.format)));
            return false;
        }
    }
    if (kind == CommandKind::Export)
        options.language = parser.value(command.language);

    // Set for every command, so a valid count is there even where -j does not exist or was not
    // typed.
    plan.threads = defaultThreadCount();
    if (spec.batchSynopsis && parser.isSet(command.jobs)) {
        bool isNumber = false;
        plan.threads = parser.value(command.jobs).toInt(&isNumber);
        // toInt reports failure for text and for numbers too large for an int, so "abc" and
        // "99999999999" are refused, as are "0" and "1025"; "1" and "1024" pass.
        if (!isNumber || plan.threads < 1 || plan.threads > MaxThreads) {
            *refusal = usageError(QStringLiteral("-j takes a number of files from 1 to %1, not "
                                                 "\"%2\".")
                                      .arg(MaxThreads)
                                      .arg(parser.value(command.jobs)));
            return false;
        }
    }
    return true;
}

// The positional arguments: the scripts, the companion, the output.
bool readFiles(const CommandSpec &spec, const CommandParser &command, ParsedFiles &files,
               CommandPlan *refusal)
{
    const QCommandLineParser &parser = command.parser;
    // Worked on from its ends: the companion, and for migrate the old script, are taken out, and
    // what remains are the scripts.
    QStringList inputs = parser.positionalArguments();
    const QString name = QLatin1String(spec.name);
    if (spec.companion == CommandSpec::OldScriptAndPatch) {
        if (inputs.size() != 3) {
            *refusal = usageError(QStringLiteral("%1 needs OLD.dat OLD_PATCH NEW.dat.").arg(name));
            return false;
        }
        // The order of the two calls follows the synopsis: "old.dat old.ztp new.dat" gives old.dat
        // as the old script and old.ztp as the companion, and leaves new.dat as the one script.
        files.oldScript = inputs.takeFirst();
        files.companion = inputs.takeFirst();
    } else if (spec.companion == CommandSpec::RequiredPatch ||
               spec.companion == CommandSpec::RequiredTranslations) {
        if (inputs.size() < 2) {
            *refusal = usageError(
                QStringLiteral("%1 needs a script and a %2.").arg(name, companionName(spec)));
            return false;
        }
        // The last argument is the companion whatever it is called: in "apply a.dat b.dat patches"
        // it is patches, and the scripts are a.dat and b.dat.
        files.companion = inputs.takeLast();
    } else if (spec.companion == CommandSpec::OptionalPatch && inputs.size() >= 2 &&
               looksLikePatch(inputs.last())) {
        files.companion = inputs.takeLast();
    }
    // Can be true only for commands without a required companion, as the branches above have
    // already counted the arguments of the rest.
    if (inputs.isEmpty()) {
        *refusal = usageError(QStringLiteral("%1 needs a script.").arg(name));
        return false;
    }
    files.scripts = inputs;
    if (spec.writesFiles) {
        // A missing option and an empty value look the same here, so -o "" is treated as no output
        // given.
        files.output = parser.value(command.output);
        if (spec.batchSynopsis)
            files.outDir = parser.value(command.outDir);
        // After this check and the next one exactly one of the two is set for a command that
        // writes files, which resolveJobs counts on when it builds the output paths.
        if (!files.output.isEmpty() && !files.outDir.isEmpty()) {
            *refusal = usageError(QStringLiteral("-o and --out-dir exclude each other."));
            return false;
        }
        if (files.output.isEmpty() && files.outDir.isEmpty()) {
            *refusal = usageError(
                spec.batchSynopsis ? QStringLiteral("%1 needs -o OUT or --out-dir DIR.").arg(name)
                                   : QStringLiteral("%1 needs -o OUT.").arg(name));
            return false;
        }
    }
    // Standard input can be read once.
    QStringList all = files.scripts;
    // The companion and the old script may be empty texts, which do not match "-". The output is
    // left out on purpose of the count, as "-" means standard output there and may stand beside
    // one "-" for input.
    all << files.companion << files.oldScript;
    if (all.count(QStringLiteral("-")) > 1) {
        *refusal = usageError(QStringLiteral("standard input (-) can stand for one file only."));
        return false;
    }
    return true;
}

} // namespace

// Works on the words alone, apart from looksLikePatch, which may look at a path on disk. On
// success files holds the arguments as typed, for resolveJobs to expand; otherwise plan holds the
// text to print and files must not be used.
ParsedCommand parseCommandLine(const QStringList &arguments)
{
    ParsedCommand parsed;
    if (arguments.isEmpty()) {
        parsed.plan = usageError(QStringLiteral("no command given."));
        return parsed;
    }
    QStringList words = arguments;
    const QString first = words.first();
    // "help walk" becomes "walk --help" and goes on below like any other command; words after the
    // command's name are dropped. "help" alone falls to the next branch and prints the program's
    // help.
    if (first == QLatin1String("help") && words.size() >= 2) {
        // "help COMMAND" is "COMMAND --help".
        words = QStringList{words.at(1), QStringLiteral("--help")};
    } else if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
               first == QLatin1String("help")) {
        parsed.plan = textPlan(programHelpText());
        return parsed;
    } else if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        parsed.plan = textPlan(QStringLiteral("zelvar-cli " ZELVAR_VERSION_TEXT "\n"));
        return parsed;
    }
    // Comes after the rewriting of "help COMMAND", so "help boot-replace" reaches its own planner
    // as "--help", and before findSpec, which would call the name unknown.
    if (words.first() == QLatin1String("boot-replace")) {
        parsed.plan = planBootReplace(words.mid(1));
        return parsed;
    }
    const CommandSpec *spec = findSpec(words.first());
    if (!spec) {
        parsed.plan = usageError(QStringLiteral("unknown command \"%1\".").arg(words.first()));
        return parsed;
    }
    CommandParser command(*spec);
    // Qt takes the first word for the program's name and skips it, so the command's name gives up
    // its place; without a word there the first real argument would be lost.
    words[0] = QStringLiteral("zelvar-cli");
    if (!command.parser.parse(words)) {
        parsed.plan = usageError(optionError(*spec, command));
        return parsed;
    }
    // Asked before options and files are checked, so "apply --help" works with no script named. A
    // misspelt option beside --help is still an error, because parse has failed by then.
    if (command.parser.isSet(command.help)) {
        parsed.plan = textPlan(commandHelpText(*spec, command.parser));
        return parsed;
    }
    // Kept apart from parsed.plan, which readOptions fills bit by bit; on failure the refusal
    // replaces the half-filled plan as a whole.
    CommandPlan refusal;
    if (!readOptions(*spec, command, parsed.plan, &refusal) ||
        !readFiles(*spec, command, parsed.files, &refusal)) {
        parsed.plan = refusal;
        return parsed;
    }
    // The only place that sets runs, reached after every check has passed.
    parsed.plan.runs = true;
    return parsed;
}

namespace {

// The companion of a script in a folder of companions: the first candidate that is a file.
void findCompanion(const CommandOptions &options, const QString &folder, const ScriptFile &script,
                   PlannedJob &planned)
{
    // All candidates are gathered before any is tried, so that the refusal can name each place
    // that was searched.
    QStringList candidates;
    if (options.kind == CommandKind::Import) {
        for (const ExchangeFormat *format : exchangeFormats()) {
            // Without --format the order of exchangeFormats() decides which file wins when a
            // script has several; with it, just the file of that format is looked for.
            if (!options.format || options.format == format)
                candidates << pathBelow(folder,
                                        withExtension(script.relativePath, format->extension()));
        }
    } else {
        candidates << pathBelow(folder, withExtension(script.relativePath, QStringLiteral(".ztp")));
    }
    for (const QString &candidate : qAsConst(candidates)) {
        // A folder or a FIFO of the right name does not count as a companion.
        if (pathStatus(candidate).kind == PathKind::Regular) {
            planned.job.companionPath = candidate;
            return;
        }
    }
    QStringList shown;
    for (const QString &candidate : qAsConst(candidates))
        shown << shownPath(candidate);
    // The job stays in the plan with its reason instead of being dropped, so that this script can
    // be reported while the others go on.
    planned.refusal = QStringLiteral("no companion file (looked for %1), skipped.")
                          .arg(shown.join(QStringLiteral(" and ")));
}

} // namespace

// Looks at the disk and fills plan.jobs, one per script found. False means that plan has become a
// usage error. What concerns a single script, such as a missing companion, goes into that job's
// refusal instead and does not stop the batch.
bool resolveJobs(const ParsedFiles &files, CommandPlan &plan)
{
    CommandOptions &options = plan.options;
    const CommandKind kind = options.kind;
    // A single folder makes a batch even if just one script lies in it, so whether -o is allowed
    // does not depend on what the folder happens to hold.
    bool namesFolder = false;
    for (const QString &input : files.scripts)
        namesFolder = namesFolder || pathStatus(input).kind == PathKind::Directory;
    plan.batch = files.scripts.size() > 1 || namesFolder;
    if (!files.output.isEmpty() && plan.batch) {
        plan = usageError(QStringLiteral("-o names one output; several scripts need "
                                         "--out-dir DIR."));
        return false;
    }
    if (files.scripts.contains(QStringLiteral("-")) && plan.batch) {
        plan = usageError(QStringLiteral("standard input (-) stands for one script, not a batch."));
        return false;
    }
    // An explicit --format wins, then the extension of the output, then the first format of the
    // list. It must be settled before outputExtension is called, which reads the format for
    // export.
    if (kind == CommandKind::Export && !options.format) {
        options.format = exchangeFormatOfFile(files.output);
        if (!options.format)
            options.format = exchangeFormats().first();
    }

    const QVector<ScriptFile> scripts = findScripts(files.scripts, &plan.problems);
    const bool companionIsFolder =
        !files.companion.isEmpty() && pathStatus(files.companion).kind == PathKind::Directory;
    // Counts the scripts found, not the arguments typed: a folder that holds a single script may
    // go with a single patch file.
    if (!files.companion.isEmpty() && !companionIsFolder && scripts.size() > 1) {
        plan = usageError(QStringLiteral("several scripts need a folder of companions, not the "
                                         "one file \"%1\".")
                              .arg(shownPath(files.companion)));
        return false;
    }
    if (!files.outDir.isEmpty()) {
        const PathStatus outDir = pathStatus(files.outDir);
        // A path that does not exist yet passes; only something else in the folder's place is
        // refused.
        if (outDir.exists() && outDir.kind != PathKind::Directory) {
            plan = usageError(
                QStringLiteral("--out-dir \"%1\" is not a folder.").arg(shownPath(files.outDir)));
            return false;
        }
    }

    const QString extension = outputExtension(kind, options.format);
    for (const ScriptFile &script : scripts) {
        PlannedJob planned;
        planned.job.scriptPath = script.path;
        planned.job.oldScriptPath = files.oldScript;
        if (companionIsFolder)
            findCompanion(options, files.companion, script, planned);
        else
            planned.job.companionPath = files.companion;
        // With -o there is a single script, as the check at the top has refused a batch. A command
        // that writes no files gets neither branch and keeps an empty output path, which
        // refuseCollisions skips.
        if (!files.output.isEmpty()) {
            planned.job.outputPath = files.output;
        } else if (!files.outDir.isEmpty()) {
            QString relative = script.relativePath;
            // apply writes scripts again, so a name that already ends in .dat keeps its spelling:
            // "SCENE.DAT" stays "SCENE.DAT". For extract the same script gives a name ending in
            // .ztp.
            if (kind != CommandKind::Apply || QFileInfo(relative).suffix().compare(
                                                  QLatin1String("dat"), Qt::CaseInsensitive) != 0)
                relative = withExtension(relative, extension);
            planned.job.outputPath = pathBelow(files.outDir, relative);
        }
        plan.jobs << planned;
    }
    // Goes by the number of jobs and not by plan.batch, so a folder with one script counts as one
    // file too. A refused job is counted like any other.
    options.processEndsAfterOneFile = plan.jobs.size() == 1;
    return true;
}

namespace {

// A file of the run, known by its path and, while it exists, by its device and inode.
struct RunFile {
    QString path;
    PathStatus status;
    QString canonical;
};

// A path of the run in a message; "-" is standard input or output.
QString messageName(const QString &path, int standardStream)
{
    // The second argument tells which way the stream goes, because "-" alone does not say whether
    // it was meant for reading or writing.
    if (!isStandardStream(path))
        return shownPath(path);
    return standardStream == STDIN_FILENO ? QStringLiteral("standard input")
                                          : QStringLiteral("standard output");
}

// Collects what RunFiles compares. Looking up the status as well as the canonical path lets two
// hard links to one file be recognised, whose canonical paths differ.
RunFile runFile(const QString &path)
{
    RunFile file{path, pathStatus(path), canonicalPath(path)};
    // A file not there yet is known by its folder's canonical path and its name.
    if (file.canonical.isEmpty()) {
        // Makes "out.ztp" and "./out.ztp" the same file before either exists: the folder is
        // resolved and the name put behind it. If the folder is missing too, the absolute path
        // with its dots cleaned up has to do.
        const QFileInfo info(path);
        const QString folder = canonicalPath(info.path());
        file.canonical = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                          : folder + QLatin1Char('/') + info.fileName();
    }
    return file;
}

// The file behind a standard stream. Only a file or a disk counts: a terminal or a pipe is
// read and written at once as it should be.
RunFile standardStreamFile(const QString &path, int fd)
{
    // The canonical path stays empty, since a descriptor gives no path to compare; such a file is
    // matched by device and inode alone. This catches a script redirected to standard input while
    // the output goes onto the same file.
    RunFile file{path, descriptorStatus(fd), QString()};
    if (file.status.kind != PathKind::Regular && file.status.kind != PathKind::BlockDevice)
        file.status = PathStatus();
    return file;
}

// Files by what makes them the same file: their device and inode while they exist, else their
// canonical path.
class RunFiles {
public:
    void add(const RunFile &file, const QString &owner)
    {
        // A file that exists is stored under both keys, one that does not under its path alone. An
        // empty canonical path is never stored, as otherwise all files without a path would count
        // as the same one.
        if (file.status.exists())
            byInode.insert({file.status.device, file.status.inode}, owner);
        if (!file.canonical.isEmpty())
            byCanonical.insert(file.canonical, owner);
    }
    // The owner of the same file, or an empty text.
    QString find(const RunFile &file) const
    {
        if (file.status.exists()) {
            // Device and inode are tried first and the path second. For a terminal or a pipe
            // behind a standard stream neither applies, and the lookup of the empty path gives an
            // empty owner, that is, no collision.
            const auto found = byInode.constFind({file.status.device, file.status.inode});
            if (found != byInode.constEnd())
                return found.value();
        }
        return byCanonical.value(file.canonical);
    }

private:
    QHash<QPair<quint64, quint64>, QString> byInode;
    QHash<QString, QString> byCanonical;
};

} // namespace

// Changes nothing but the refusal of a job. It runs before any job does, so a clash is found while
// all the files are still untouched.
void refuseCollisions(CommandPlan &plan)
{
    // Every file the run reads: scripts and their companions, migrate's old script, and the
    // file behind standard input when it stands for one of them.
    RunFiles read;
    // The inputs of all jobs are gathered before the first output is judged, because the output of
    // an early job may be the script of a later one. Jobs already refused add their files too.
    for (const PlannedJob &planned : qAsConst(plan.jobs)) {
        for (const QString &path :
             {planned.job.scriptPath, planned.job.companionPath, planned.job.oldScriptPath}) {
            // Commands without a companion or an old script leave these paths empty, and there is
            // no file to record for them.
            if (path.isEmpty())
                continue;
            if (isStandardStream(path))
                read.add(standardStreamFile(path, STDIN_FILENO), path);
            else
                read.add(runFile(path), path);
        }
    }
    RunFiles written; // output -> the script that writes it
    for (PlannedJob &planned : plan.jobs) {
        const QString &output = planned.job.outputPath;
        // A job refused earlier, for want of a companion, keeps its first reason and does not
        // claim its output, so another job may still write there.
        if (!planned.refusal.isEmpty() || output.isEmpty())
            continue;
        // Standard output is known by the file behind it, as it is then written into.
        const RunFile out =
            isStandardStream(output) ? standardStreamFile(output, STDOUT_FILENO) : runFile(output);
        const QString input = read.find(out);
        // Standard output is not checked against the outputs of other jobs, only against the files
        // that are read.
        const QString writer = isStandardStream(output) ? QString() : written.find(out);
        // A clash with an input is reported ahead of one with another output. Between two jobs
        // with the same output the earlier one keeps it, since a path is recorded only when its
        // job passes both tests.
        if (!input.isEmpty())
            planned.refusal =
                QStringLiteral("its output %1 is %2, which this run reads; nothing "
                               "was written to it.")
                    .arg(messageName(output, STDOUT_FILENO), messageName(input, STDIN_FILENO));
        else if (!writer.isEmpty())
            planned.refusal = QStringLiteral("its output %1 is the output of %2 as well, skipped.")
                                  .arg(shownPath(output), shownPath(writer));
        else
            written.add(out, planned.job.scriptPath);
    }
}

// The entry point for a whole command line without the program's name. It runs no job itself: the
// caller gets a plan and can tell from runs whether to carry it out or just print its text.
CommandPlan planCommand(const QStringList &arguments)
{
    ParsedCommand parsed = parseCommandLine(arguments);
    if (!parsed.plan.runs)
        return parsed.plan;
    if (!resolveJobs(parsed.files, parsed.plan))
        return parsed.plan;
    refuseCollisions(parsed.plan);
    return parsed.plan;
}
