#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/GameCommands.h"
#include "cli/QualityCommand.h"
#include "cli/Console.h"
#include "script/FileIO.h"
#include "script/TextCodecs.h"
#include "script/exchange/TranslationMatch.h"

#include "ZelvarVersion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCodec>

#include <atomic>
#include <csignal>
#include <new>

namespace {

// The one-line account of a batch, on standard error at its end.
struct BatchTally {
    int files = 0;
    int byCode[ExitCode::Count] = {};
    int tooLong = 0;
    int translated = 0, untranslated = 0, fuzzy = 0, moved = 0, leftOut = 0;

    // An exit code outside the table still counts as a file but falls under no heading, so the
    // headings can add up to less than the total.
    void add(const FileOutcome &outcome)
    {
        ++files;
        if (outcome.exitCode >= 0 && outcome.exitCode < ExitCode::Count)
            ++byCode[outcome.exitCode];
        tooLong += outcome.tooLong;
        translated += outcome.translated;
        untranslated += outcome.untranslated;
        fuzzy += outcome.fuzzy;
        moved += outcome.moved;
        leftOut += outcome.leftOut;
    }

    // Code 0 counts as done and headings with a zero count are left out: three files done and one
    // failed give "4 files: 3 done, 1 failed".
    QString summary(CommandKind kind) const
    {
        QString text = QStringLiteral("%1 files: %2 done").arg(files).arg(byCode[0]);
        const struct {
            int code;
            const char *what;
        } parts[] = {{ExitCode::TooLong, "with records too long or lossy"},
                     {ExitCode::Unresolved, "with unresolved links"},
                     {ExitCode::LeftOut, "with entries left out"},
                     {ExitCode::BrokenWalk, "with a broken walk"},
                     {ExitCode::Failure, "failed"}};
        for (const auto &part : parts) {
            if (byCode[part.code] > 0)
                text +=
                    QStringLiteral(", %1 %2").arg(byCode[part.code]).arg(QLatin1String(part.what));
        }
        if (kind == CommandKind::Check)
            text += QStringLiteral("; %1 records too long or lossy").arg(tooLong);
        if (kind == CommandKind::Import)
            text += QStringLiteral("; ") +
                    importSummaryText(translated, untranslated, fuzzy, moved, leftOut);
        return text;
    }
};

int runPlan(const CommandPlan &plan)
{
    const CommandOptions &options = plan.options;
    BatchTally tally;
    int exitCode = ExitCode::Success;
    // Each thing a folder holds that cannot be worked on counts as a failed file.
    for (const QString &problem : plan.problems) {
        Console::writeErrorLine(problem);
        FileOutcome failed;
        failed.exitCode = ExitCode::Failure;
        tally.add(failed);
        exitCode = ExitCode::worst(exitCode, ExitCode::Failure);
    }
    if (plan.jobs.isEmpty()) {
        Console::writeErrorLine(QStringLiteral("No script to work on."));
        return ExitCode::Failure;
    }

    QElapsedTimer progressTimer;
    std::atomic<bool> outputBroken{false};
    bool jsonStarted = false;
    const auto print = [&outputBroken, &plan](const QByteArray &bytes) {
        if (!outputBroken && !bytes.isEmpty() && !Console::writeOut(bytes)) {
            outputBroken = true;
            const QString line = Console::outputFailureLine(
                plan.batch ? QStringLiteral("The run stops.") : QString());
            if (!line.isEmpty())
                Console::writeErrorLine(line);
        }
    };
    if (options.json)
        print("[");

    const int count = plan.jobs.size();
    const std::function<FileOutcome(int)> work = [&plan, &options, &outputBroken](int i) {
        FileOutcome outcome;
        // Once standard output fails, nothing more is worked on.
        if (outputBroken) {
            outcome.skipped = true;
            return outcome;
        }
        const PlannedJob &planned = plan.jobs.at(i);
        if (!planned.refusal.isEmpty()) {
            outcome.exitCode = ExitCode::Failure;
            outcome.messages << messagePath(planned.job.scriptPath) + QStringLiteral(": ") +
                                    planned.refusal;
            return outcome;
        }
        // Memory may run short with many threads at work: the job is done again on the
        // calling thread, once the others have handed their results on.
        try {
            return runCommandOnFile(options, planned.job, plan.batch);
        } catch (const std::bad_alloc &) {
            outcome.outOfMemory = true;
            return outcome;
        }
    };
    const auto runAgain = [&plan, &options](int i) {
        const PlannedJob &planned = plan.jobs.at(i);
        try {
            return runCommandOnFile(options, planned.job, plan.batch);
        } catch (const std::bad_alloc &) {
            FileOutcome outcome;
            outcome.exitCode = ExitCode::Failure;
            outcome.messages << messagePath(planned.job.scriptPath) +
                                    QStringLiteral(": not enough memory to work on this file.");
            return outcome;
        }
    };
    const std::function<void(int, FileOutcome &)> deliver = [&](int i, FileOutcome &outcome) {
        if (outcome.skipped || outputBroken)
            return;
        if (outcome.outOfMemory)
            outcome = runAgain(i);
        const QString &path = plan.jobs.at(i).job.scriptPath;
        for (const QString &message : outcome.messages)
            Console::writeErrorLine(message);
        if (options.json && outcome.jsonObjects > 0) {
            print(jsonStarted ? ",\n" : "\n");
            jsonStarted = true;
        }
        print(outcome.standardOutput);
        outcome.standardOutput.clear();
        if (outputBroken)
            outcome.exitCode = ExitCode::Failure;

        exitCode = ExitCode::worst(exitCode, outcome.exitCode);
        tally.add(outcome);
        // A few times a second is enough to see the batch move.
        if (plan.batch && i + 1 < count &&
            (!progressTimer.isValid() || progressTimer.elapsed() >= 100)) {
            Console::showProgress(
                QStringLiteral("[%1/%2] %3").arg(i + 1).arg(count).arg(messagePath(path)));
            progressTimer.start();
        }
    };
    runInOrder<FileOutcome>(count, affordableThreads(plan.threads), work, deliver);

    if (options.json)
        print(jsonStarted ? "\n]\n" : "]\n");
    // A reader that went away (| head) wanted no more, not even the summary.
    const bool readerGone = outputBroken && Console::outputFailureLine().isEmpty();
    if (plan.batch && !readerGone) {
        Console::showProgress(QString());
        Console::writeErrorLine(tally.summary(options.kind));
    }
    if (outputBroken)
        exitCode = ExitCode::worst(exitCode, ExitCode::Failure);
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvar-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVAR_VERSION_TEXT));
    // Before the arguments are decoded: a file name that is not UTF-8 keeps its bytes.
    installFileNameEncoding();
    // An interrupted run leaves no temporary file beside its outputs.
    removeTemporaryFilesOnSignals();
    // A reader of standard output that goes away (| head) makes the next write fail, which ends
    // the run with exit code 2 as every failed write to standard output does.
    ::signal(SIGPIPE, SIG_IGN);
    const QByteArrayList missing = missingTextCodecs(requiredTextCodecNames());
    if (!missing.isEmpty()) {
        Console::writeErrorLine(QStringLiteral("The text codec %1 is missing from Qt.")
                                    .arg(QString::fromLatin1(missing.first())));
        return ExitCode::Failure;
    }

    // The arguments as the system gave them, so that a name that is not UTF-8 keeps its bytes
    // whatever the toolkit makes of it.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << decodeFileName(QByteArray(argv[i]));
    if (isGameCommand(arguments))
        return runGameCommand(arguments);
    if (isQualityCommand(arguments))
        return runQualityCommand(arguments);
    const CommandPlan plan = planCommand(arguments);
    if (plan.run)
        return plan.run();
    if (!plan.runs) {
        if (plan.textIsError) {
            Console::writeErrorLine(plan.text);
            return plan.exitCode;
        }
        if (!Console::writeOut(plan.text.toUtf8())) {
            const QString line = Console::outputFailureLine();
            if (!line.isEmpty())
                Console::writeErrorLine(line);
            return ExitCode::Failure;
        }
        return plan.exitCode;
    }
    return runPlan(plan);
}
