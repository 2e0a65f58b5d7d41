#include "cli/CommandLine.h"

#include "cli/Batch.h"
#include "cli/ThreadCodec.h"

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
    const char *synopsis;
    const char *summary;
    // The positional arguments after the scripts: none, an optional or a required companion.
    enum Companion { NoCompanion, OptionalPatch, RequiredPatch, RequiredTranslations } companion;
    bool writesFiles;
};

const CommandSpec commandSpecs[] = {
    {"walk", CommandKind::Walk, "walk [--goto] [--no-fill] FILE...",
     "Prints what the parser window appends when it loads FILE and runs the interpreter once.",
     CommandSpec::NoCompanion, false},
    {"dump", CommandKind::Dump, "dump FILE...",
     "Walks FILE, then prints the text of \"Print dat\".", CommandSpec::NoCompanion, false},
    {"extract", CommandKind::Extract, "extract FILE... (-o PATCH | --out-dir DIR)",
     "Writes a text patch holding the exact source text of every record.", CommandSpec::NoCompanion,
     true},
    {"apply", CommandKind::Apply,
     "apply FILE... PATCH (-o OUT | --out-dir DIR) [--codec Shift-JIS|CP1251]",
     "Loads PATCH into FILE and writes the localized script; prints length=N.",
     CommandSpec::RequiredPatch, true},
    {"records", CommandKind::Records, "records FILE... [--json] [--codec Shift-JIS|CP1251]",
     "Lists the records: index, kind, voice file, source text, its length in bytes.",
     CommandSpec::NoCompanion, false},
    {"check", CommandKind::Check, "check FILE... PATCH [--codec Shift-JIS|CP1251]",
     "Lists the records whose localized text takes more than 156 bytes: index, length, excess.",
     CommandSpec::RequiredPatch, false},
    {"export", CommandKind::Export,
     "export FILE... [PATCH] [--format po|csv] (-o OUT | --out-dir DIR)",
     "Writes a gettext PO file or a CSV table of the records, with PATCH's translations.",
     CommandSpec::OptionalPatch, true},
    {"import", CommandKind::Import,
     "import FILE... TRANSLATIONS (-o PATCH | --out-dir DIR) [--format po|csv]",
     "Writes a text patch from a PO or CSV file: each record's translation, or its source.",
     CommandSpec::RequiredTranslations, true},
};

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

QString outputExtension(CommandKind kind, ExchangeFormat format)
{
    switch (kind) {
    case CommandKind::Extract:
    case CommandKind::Import:
        return QStringLiteral(".ztp");
    case CommandKind::Export:
        return format == ExchangeFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".po");
    default:
        return QStringLiteral(".dat");
    }
}

QString commandHelpText(const CommandSpec &spec, const QCommandLineParser &parser)
{
    QString text = QStringLiteral("Usage: zelvar-cli %1\n%2\n\n")
                       .arg(QLatin1String(spec.synopsis), QLatin1String(spec.summary));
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
    QString text = QStringLiteral(
        "Usage: zelvar-cli COMMAND [OPTIONS] ARGUMENTS\n"
        "The headless tool for the scripts of Bramoria Zelvar no Tindaleo, on the same core as "
        "the\n"
        "desktop tool. Results go to standard output or files, messages to standard error, all\n"
        "in UTF-8.\n\nCommands:\n");
    for (const CommandSpec &spec : commandSpecs)
        text += QStringLiteral("  zelvar-cli %1\n      %2\n")
                    .arg(QLatin1String(spec.synopsis), QLatin1String(spec.summary));
    text += QStringLiteral(
        "\nEvery command takes --source-codec Shift-JIS|CP1251 (default Shift-JIS), the codec of\n"
        "the script's own texts; --codec (default Shift-JIS) is the codec of localized texts.\n"
        "walk: --goto follows jumps, calls and returns; --no-fill leaves the model empty.\n"
        "\nSeveral files and folders (searched for *.dat) may be named; then --out-dir DIR takes\n"
        "the outputs, keeping the folders below each named folder, and -j N works on N files at\n"
        "once (default: the number of cores). A folder may stand for PATCH or TRANSLATIONS: each\n"
        "script's companion is the file at the same relative path with .ztp, .po or .csv.\n"
        "\nExit codes:\n"
        "  0  the walk reached the end of the data and no link stayed unresolved; all done\n"
        "  1  check: a record's localized text takes more than 156 bytes\n"
        "  2  usage error, a file that cannot be opened, read or written, a refused patch\n"
        "  3  the walk stopped on an error\n"
        "  4  the walk reached the end, but links stayed unresolved (3 wins over 4)\n"
        "  extract, apply, export and import still write their output on 3 and 4.\n"
        "  Several files: the worst code of the files (2, then 3, 4, 1, 0).\n"
        "\nRun 'zelvar-cli COMMAND --help' for the options of one command.\n");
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
            const QString format = parser.value(formatOption).toLower();
            if (format == QLatin1String("po"))
                options.format = ExchangeFormat::Po;
            else if (format == QLatin1String("csv"))
                options.format = ExchangeFormat::Csv;
            else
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
    if (kind == CommandKind::Export && options.format == ExchangeFormat::Auto)
        options.format = output.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                             ? ExchangeFormat::Csv
                             : ExchangeFormat::Po;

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
    QStringList foldersToMake;
    for (const ScriptFile &script : scripts) {
        PlannedJob planned;
        planned.job.scriptPath = script.path;
        if (companionIsFolder) {
            QStringList candidates;
            if (kind == CommandKind::Import) {
                if (options.format != ExchangeFormat::Csv)
                    candidates << withExtension(script.relativePath, QStringLiteral(".po"));
                if (options.format != ExchangeFormat::Po)
                    candidates << withExtension(script.relativePath, QStringLiteral(".csv"));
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
            if (owner != outputOwner.constEnd() && planned.refusal.isEmpty())
                planned.refusal = QStringLiteral("its output %1 is the output of %2 as well, "
                                                 "skipped.")
                                      .arg(planned.job.outputPath, owner.value());
            else
                outputOwner.insert(key, script.path);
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
