#include "cli/CommandLine.h"

#include "cli/Batch.h"
#include "cli/ThreadCodec.h"
#include "script/exchange/ExchangeFormat.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>

namespace {

struct CommandSpec {
    const char *name;
    CommandKind kind;
    const char *synopsis;      // one script, as the table of commands names it
    const char *batchSynopsis; // several scripts and folders
    const char *description;   // UTF-8
    // The positional arguments after the scripts: none, an optional or a required companion.
    enum Companion { NoCompanion, OptionalPatch, RequiredPatch, RequiredTranslations } companion;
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
    {"apply", CommandKind::Apply, "apply FILE PATCH -o OUT [--codec Shift-JIS|CP1251]",
     "apply FILE... PATCH-FOLDER --out-dir DIR [--codec Shift-JIS|CP1251]",
     "Walks FILE, loads PATCH as \"Load patch from file\" does, writes OUT as \"Save script "
     "file\" does with the given codec for localized text (default Shift-JIS); standard output "
     "receives length=N and a line feed.",
     CommandSpec::RequiredPatch, true},
    {"records", CommandKind::Records, "records FILE [--json] [--codec Shift-JIS|CP1251]",
     "records FILE... [--json] [--codec Shift-JIS|CP1251]",
     "One row per record: command index, kind (dialogue 0x03, dialogue 0x69, scene title 0x75), "
     "voice file name, source text and its length in bytes in the codec, separated by tabs "
     "(backslashes, tabs and line breaks in texts written as \\\\, \\t, \\n, \\r). --json prints "
     "one JSON array of objects with the keys file, index, kind, voice, source, bytes.",
     CommandSpec::NoCompanion, false},
    {"check", CommandKind::Check, "check FILE PATCH [--codec Shift-JIS|CP1251]",
     "check FILE... PATCH-FOLDER [--codec Shift-JIS|CP1251]",
     "Loads PATCH and prints index<TAB>length<TAB>excess for every record whose localized text, "
     "measured as the record editor measures it (a line feed added when missing), takes more "
     "than 156 bytes in the codec (default Shift-JIS). A record the patch does not reach is "
     "measured with its source text.",
     CommandSpec::RequiredPatch, false},
    {"export", CommandKind::Export, "export FILE [PATCH] [--format po|csv] -o OUT",
     "export FILE... [PATCH-FOLDER] [--format po|csv] --out-dir DIR",
     "Writes the records as a gettext PO file or an RFC 4180 CSV table (the format from "
     "--format, else from the extension of OUT, else PO), with the translations of PATCH.",
     CommandSpec::OptionalPatch, true},
    {"import", CommandKind::Import, "import FILE TRANSLATIONS -o PATCH",
     "import FILE... TRANSLATIONS-FOLDER --out-dir DIR [--format po|csv]",
     "Reads a PO or CSV file (by its extension, or --format) and writes a text patch holding, for "
     "every record in record order, its translation, or its source text where there is none.",
     CommandSpec::RequiredTranslations, true},
};

// The table of exit codes, as README.md holds it.
const struct {
    int code;
    const char *meaning;
} exitCodeMeanings[] = {
    {ExitCode::Success, "the walk reached the end of the data and no link stayed unresolved; the "
                        "command did all it was asked"},
    {ExitCode::TooLong, "check only: at least one record is too long"},
    {ExitCode::Failure,
     "usage error, or a file that cannot be opened, read or written, or a text patch that is "
     "refused; the message goes to standard error (\"Can't open this file.\", \"This is not "
     "'Zelvar Text Patch' file!\", \"Error opening file for writing.\", and so on)"},
    {ExitCode::BrokenWalk,
     "the walk stopped on an error (a read out of range, an unknown combination, or another "
     "reason the walk stops early, a file shorter than its 8-byte header included)"},
    {ExitCode::Unresolved,
     "the walk reached the end, but links stayed unresolved (3 wins when both apply)"},
};

// The text broken into lines of at most width characters (a longer word stands alone), each
// line after the first indented by indent blanks and every line ended by a line feed.
QString wrapped(const QString &text, int indent, int width)
{
    QString out;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width - indent) {
            out += line + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            line.clear();
        }
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line += word;
    }
    return out + line + QLatin1Char('\n');
}

constexpr int HelpWidth = 79;

const CommandSpec *findSpec(const QString &name)
{
    for (const CommandSpec &spec : commandSpecs) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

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
    if (name.compare(QLatin1String("Shift-JIS"), Qt::CaseInsensitive) == 0)
        return threadFriendlyCodec(QTextCodec::codecForName("Shift-JIS"));
    if (name.compare(QLatin1String("CP1251"), Qt::CaseInsensitive) == 0)
        return threadFriendlyCodec(QTextCodec::codecForName("CP1251"));
    return nullptr;
}

QString canonicalCodecName(const QString &name)
{
    return name.compare(QLatin1String("CP1251"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("CP1251")
               : QStringLiteral("Shift-JIS");
}

bool hasFileBelow(const QString &folder, const QString &pattern)
{
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

// export's optional PATCH: the last argument when it names a text patch or a folder of them.
bool looksLikePatch(const QString &argument)
{
    const QFileInfo info(argument);
    if (info.isDir())
        return hasFileBelow(argument, QStringLiteral("*.ztp")) &&
               !hasFileBelow(argument, QStringLiteral("*.dat"));
    return info.suffix().compare(QLatin1String("ztp"), Qt::CaseInsensitive) == 0;
}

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

QString commandHelpText(const CommandSpec &spec, const QCommandLineParser &parser)
{
    QString text = QStringLiteral("Usage: zelvar-cli %1\n       zelvar-cli %2\n\n")
                       .arg(QLatin1String(spec.synopsis), QLatin1String(spec.batchSynopsis));
    text += wrapped(QString::fromUtf8(spec.description), 0, HelpWidth) + QLatin1Char('\n');
    // The parser's own help names the program and the positional arguments generically; its
    // option list is what is wanted here.
    QString options = parser.helpText();
    const int at = options.indexOf(QLatin1String("Options:"));
    const int end = options.indexOf(QLatin1String("\nArguments:"));
    text += options.mid(at, end < 0 ? -1 : end - at).trimmed() + QLatin1Char('\n');
    return text;
}

} // namespace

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
        text += QStringLiteral("  zelvar-cli %1\n      ").arg(QLatin1String(spec.synopsis));
        text += wrapped(QString::fromUtf8(spec.description), 6, HelpWidth);
    }
    text += QLatin1Char('\n');
    text += wrapped(
        QStringLiteral("All commands take --source-codec Shift-JIS|CP1251 (default Shift-JIS): the "
                       "codec that decodes the script's own texts, as the two open actions of the "
                       "main window choose it. extract, apply, export and import still write their "
                       "output when the walk ends with 3 or 4, exactly as the desktop tool would "
                       "save after such a walk, and then exit with that code."),
        0, HelpWidth);
    text += QLatin1Char('\n');
    text += wrapped(
        QStringLiteral("Many files at once: every command takes several files and folders; a "
                       "folder stands for every *.dat below it. --out-dir DIR takes the outputs, "
                       "keeping the folders below each named folder, each output with its kind's "
                       "extension (.dat, .ztp, .po, .csv). A folder may stand for PATCH or "
                       "TRANSLATIONS: each script's companion is the file at the same relative "
                       "path with .ztp (or .po, else .csv); a script without one is reported and "
                       "skipped, and so is one whose output would be another script of the batch "
                       "or the output of another. -j N works on N files at once (default: the "
                       "number of cores). "
                       "Results come in input order; rows of records and check and the length "
                       "lines of apply begin with the script's path and a tab. A broken file is "
                       "reported and the others go on; a one-line summary ends the run."),
        0, HelpWidth);
    text += QStringLiteral("\nExit codes:\n");
    for (const auto &row : exitCodeMeanings)
        text += QStringLiteral("  %1  ").arg(row.code) +
                wrapped(QString::fromUtf8(row.meaning), 5, HelpWidth);
    text += wrapped(QStringLiteral("Over several files the exit code is the worst of the files', "
                                   "in the order 2, 3, 4, 1, 0."),
                    0, HelpWidth);
    text += QStringLiteral("\nRun 'zelvar-cli COMMAND --help' for the options of one command.\n");
    return text;
}

CommandPlan planCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given."));
    const QString first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        CommandPlan plan;
        plan.text = programHelpText();
        return plan;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        CommandPlan plan;
        plan.text = QStringLiteral("zelvar-cli " ZELVAR_VERSION "\n");
        return plan;
    }
    const CommandSpec *spec = findSpec(first);
    if (!spec)
        return usageError(QStringLiteral("unknown command \"%1\".").arg(first));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows the options of this command."));
    const QCommandLineOption sourceCodecOption(
        QStringLiteral("source-codec"),
        QStringLiteral("The codec of the script's own texts: Shift-JIS (default) or CP1251."),
        QStringLiteral("codec"), QStringLiteral("Shift-JIS"));
    const QString codecUse = spec->kind == CommandKind::Apply
                                 ? QStringLiteral("The codec the localized texts are written in")
                             : spec->kind == CommandKind::Check
                                 ? QStringLiteral("The codec the localized texts are measured in")
                                 : QStringLiteral("The codec the byte counts are taken in");
    const QCommandLineOption codecOption(
        QStringLiteral("codec"), codecUse + QStringLiteral(": Shift-JIS (default) or CP1251."),
        QStringLiteral("codec"), QStringLiteral("Shift-JIS"));
    const QCommandLineOption gotoOption(QStringLiteral("goto"),
                                        QStringLiteral("Follows jumps, calls and returns "
                                                       "(\"Исполнять команды goto\")."));
    const QCommandLineOption noFillOption(QStringLiteral("no-fill"),
                                          QStringLiteral("Leaves the model empty (\"Заполнять "
                                                         "объект dat\" off)."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Prints one JSON array of objects."));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        spec->kind == CommandKind::Export
            ? QStringLiteral("po or csv; by default the extension of -o, else po.")
            : QStringLiteral("po or csv, for files whose name ends in neither, and for the "
                             "companions in a TRANSLATIONS folder (default: .po, else .csv)."),
        QStringLiteral("format"));
    const QCommandLineOption languageOption(
        QStringLiteral("language"), QStringLiteral("The PO header's language code (default ru)."),
        QStringLiteral("code"), QStringLiteral("ru"));
    const QCommandLineOption outputOption(QStringLiteral("o"),
                                          QStringLiteral("The output file (one script)."),
                                          QStringLiteral("file"));
    const QCommandLineOption outDirOption(
        QStringLiteral("out-dir"),
        QStringLiteral("The folder of the outputs (several scripts); folders are kept."),
        QStringLiteral("dir"));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Works on N files at once (default: the number of cores)."),
        QStringLiteral("N"));

    const CommandKind kind = spec->kind;
    parser.addOption(helpOption);
    parser.addOption(sourceCodecOption);
    const bool takesCodec = kind == CommandKind::Apply || kind == CommandKind::Records ||
                            kind == CommandKind::Check || kind == CommandKind::Export;
    if (takesCodec)
        parser.addOption(codecOption);
    if (kind == CommandKind::Walk) {
        parser.addOption(gotoOption);
        parser.addOption(noFillOption);
    }
    if (kind == CommandKind::Records)
        parser.addOption(jsonOption);
    if (kind == CommandKind::Export || kind == CommandKind::Import)
        parser.addOption(formatOption);
    if (kind == CommandKind::Export)
        parser.addOption(languageOption);
    if (spec->writesFiles) {
        parser.addOption(outputOption);
        parser.addOption(outDirOption);
    }
    parser.addOption(jobsOption);

    QStringList withProgram = arguments;
    withProgram[0] = QStringLiteral("zelvar-cli");
    if (!parser.parse(withProgram))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        CommandPlan plan;
        plan.text = commandHelpText(*spec, parser);
        return plan;
    }

    CommandPlan plan;
    CommandOptions &options = plan.options;
    options.kind = kind;
    options.sourceCodec = codecNamed(parser.value(sourceCodecOption));
    if (!options.sourceCodec)
        return usageError(QStringLiteral("--source-codec takes Shift-JIS or CP1251, not \"%1\".")
                              .arg(parser.value(sourceCodecOption)));
    options.codec = codecNamed(QStringLiteral("Shift-JIS"));
    if (takesCodec) {
        options.codec = codecNamed(parser.value(codecOption));
        options.codecName = canonicalCodecName(parser.value(codecOption));
        if (!options.codec)
            return usageError(QStringLiteral("--codec takes Shift-JIS or CP1251, not \"%1\".")
                                  .arg(parser.value(codecOption)));
    }
    if (kind == CommandKind::Walk) {
        options.executeGoto = parser.isSet(gotoOption);
        options.fillDatObject = !parser.isSet(noFillOption);
    }
    if (kind == CommandKind::Records)
        options.json = parser.isSet(jsonOption);
    if (kind == CommandKind::Export || kind == CommandKind::Import) {
        if (parser.isSet(formatOption)) {
            options.format = exchangeFormatNamed(parser.value(formatOption));
            if (!options.format)
                return usageError(QStringLiteral("--format takes po or csv, not \"%1\".")
                                      .arg(parser.value(formatOption)));
        }
    }
    if (kind == CommandKind::Export)
        options.language = parser.value(languageOption);

    plan.threads = defaultThreadCount();
    if (parser.isSet(jobsOption)) {
        bool isNumber = false;
        plan.threads = parser.value(jobsOption).toInt(&isNumber);
        if (!isNumber || plan.threads < 1)
            return usageError(QStringLiteral("-j takes a number of files of at least 1, not "
                                             "\"%1\".")
                                  .arg(parser.value(jobsOption)));
    }

    // The positional arguments: the scripts, then the companion.
    QStringList inputs = parser.positionalArguments();
    QString companion;
    const bool companionRequired = spec->companion == CommandSpec::RequiredPatch ||
                                   spec->companion == CommandSpec::RequiredTranslations;
    if (companionRequired) {
        if (inputs.size() < 2)
            return usageError(
                QStringLiteral("%1 needs a script and a %2.")
                    .arg(QLatin1String(spec->name), spec->companion == CommandSpec::RequiredPatch
                                                        ? QStringLiteral("text patch")
                                                        : QStringLiteral("PO or CSV file")));
        companion = inputs.takeLast();
    } else if (spec->companion == CommandSpec::OptionalPatch && inputs.size() >= 2 &&
               looksLikePatch(inputs.last())) {
        companion = inputs.takeLast();
    }
    if (inputs.isEmpty())
        return usageError(QStringLiteral("%1 needs a script.").arg(QLatin1String(spec->name)));

    bool namesFolder = false;
    for (const QString &input : inputs)
        namesFolder = namesFolder || QFileInfo(input).isDir();
    plan.batch = inputs.size() > 1 || namesFolder;

    const QString output = spec->writesFiles ? parser.value(outputOption) : QString();
    const QString outDir = spec->writesFiles ? parser.value(outDirOption) : QString();
    if (spec->writesFiles) {
        if (!output.isEmpty() && !outDir.isEmpty())
            return usageError(QStringLiteral("-o and --out-dir exclude each other."));
        if (output.isEmpty() && outDir.isEmpty())
            return usageError(
                QStringLiteral("%1 needs -o OUT or --out-dir DIR.").arg(QLatin1String(spec->name)));
        if (!output.isEmpty() && plan.batch)
            return usageError(QStringLiteral("-o names one output; several scripts need "
                                             "--out-dir DIR."));
    }
    if (kind == CommandKind::Export && !options.format) {
        options.format = exchangeFormatOfFile(output);
        if (!options.format)
            options.format = exchangeFormats().first();
    }

    QStringList emptyFolders;
    const QVector<ScriptFile> scripts = findScripts(inputs, &emptyFolders);
    for (const QString &folder : emptyFolders)
        plan.problems << QStringLiteral("%1: no *.dat file in this folder.").arg(folder);

    const bool companionIsFolder = !companion.isEmpty() && QFileInfo(companion).isDir();
    if (!companion.isEmpty() && !companionIsFolder && scripts.size() > 1)
        return usageError(QStringLiteral("several scripts need a folder of companions, not the "
                                         "one file \"%1\".")
                              .arg(companion));
    if (!outDir.isEmpty() && QFileInfo(outDir).exists() && !QFileInfo(outDir).isDir())
        return usageError(QStringLiteral("--out-dir \"%1\" is not a folder.").arg(outDir));

    const QString extension = outputExtension(kind, options.format);
    QHash<QString, QString> outputOwner; // output file -> the script that writes it
    // A job that wrote over another job's script would change what that job reads, depending on
    // which thread comes first. Writing over its own script is the user's choice.
    QHash<QString, QString> scriptAt; // absolute path -> the script as named
    for (const ScriptFile &script : scripts)
        scriptAt.insert(QFileInfo(script.path).absoluteFilePath(), script.path);
    QStringList foldersToMake;
    for (const ScriptFile &script : scripts) {
        PlannedJob planned;
        planned.job.scriptPath = script.path;
        if (companionIsFolder) {
            QStringList candidates;
            if (kind == CommandKind::Import) {
                for (const ExchangeFormat *format : exchangeFormats()) {
                    if (!options.format || options.format == format)
                        candidates << withExtension(script.relativePath, format->extension());
                }
            } else {
                candidates << withExtension(script.relativePath, QStringLiteral(".ztp"));
            }
            for (const QString &candidate : candidates) {
                const QString path = pathBelow(companion, candidate);
                if (QFileInfo(path).isFile()) {
                    planned.job.companionPath = path;
                    break;
                }
            }
            if (planned.job.companionPath.isEmpty()) {
                QStringList looked;
                for (const QString &candidate : candidates)
                    looked << pathBelow(companion, candidate);
                planned.refusal = QStringLiteral("no companion file (looked for %1), skipped.")
                                      .arg(looked.join(QStringLiteral(" and ")));
            }
        } else {
            planned.job.companionPath = companion;
        }
        if (!output.isEmpty()) {
            planned.job.outputPath = output;
        } else if (!outDir.isEmpty()) {
            QString relative = script.relativePath;
            if (kind != CommandKind::Apply || QFileInfo(relative).suffix().compare(
                                                  QLatin1String("dat"), Qt::CaseInsensitive) != 0)
                relative = withExtension(relative, extension);
            planned.job.outputPath = pathBelow(outDir, relative);
            const QString key = QFileInfo(planned.job.outputPath).absoluteFilePath();
            const auto owner = outputOwner.constFind(key);
            const auto overwritten = scriptAt.constFind(key);
            if (!planned.refusal.isEmpty()) {
                // Skipped already: it claims no output.
            } else if (owner != outputOwner.constEnd()) {
                planned.refusal = QStringLiteral("its output %1 is the output of %2 as well, "
                                                 "skipped.")
                                      .arg(planned.job.outputPath, owner.value());
            } else if (overwritten != scriptAt.constEnd() &&
                       key != QFileInfo(script.path).absoluteFilePath()) {
                planned.refusal = QStringLiteral("its output %1 is the script %2 of this batch, "
                                                 "skipped.")
                                      .arg(planned.job.outputPath, overwritten.value());
            } else {
                outputOwner.insert(key, script.path);
            }
            foldersToMake << QFileInfo(planned.job.outputPath).absolutePath();
        }
        plan.jobs << planned;
    }
    // Made here, before the workers start, so that no two threads create the same folder.
    foldersToMake.removeDuplicates();
    for (const QString &folder : foldersToMake)
        QDir().mkpath(folder);

    options.processEndsAfterOneFile = plan.jobs.size() == 1;
    plan.runs = true;
    return plan;
}
