#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "script/TextCodecs.h"
#include "script/exchange/TranslationMatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCodec>

namespace {

// The one-line account of a batch, on standard error at its end.
struct BatchTally {
    int files = 0;
    int byCode[5] = {};
    int tooLong = 0;
    int translated = 0, untranslated = 0, fuzzy = 0, moved = 0, leftOut = 0;

    QString summary(CommandKind kind) const
    {
        QString text = QStringLiteral("%1 files: %2 done").arg(files).arg(byCode[0]);
        const struct {
            int code;
            const char *what;
        } parts[] = {{ExitCode::TooLong, "with records too long"},
                     {ExitCode::Unresolved, "with unresolved links"},
                     {ExitCode::BrokenWalk, "with a broken walk"},
                     {ExitCode::Failure, "failed"}};
        for (const auto &part : parts) {
            if (byCode[part.code] > 0)
                text +=
                    QStringLiteral(", %1 %2").arg(byCode[part.code]).arg(QLatin1String(part.what));
        }
        if (kind == CommandKind::Check)
            text += QStringLiteral("; %1 records too long").arg(tooLong);
        if (kind == CommandKind::Import)
            text += QStringLiteral("; ") +
                    importSummaryText(translated, untranslated, fuzzy, moved, leftOut);
        return text;
    }
};

int runPlan(const CommandPlan &plan)
{
    const CommandOptions &options = plan.options;
    int exitCode = ExitCode::Success;
    for (const QString &problem : plan.problems) {
        Console::writeErrorLine(problem);
        exitCode = ExitCode::worst(exitCode, ExitCode::Failure);
    }
    if (plan.jobs.isEmpty()) {
        Console::writeErrorLine(QStringLiteral("No script to work on."));
        return ExitCode::Failure;
    }

    BatchTally tally;
    QElapsedTimer progressTimer;
    bool outputBroken = false;
    bool jsonStarted = false;
    const auto print = [&outputBroken](const QByteArray &bytes) {
        if (!outputBroken && !bytes.isEmpty() && !Console::writeOut(bytes)) {
            outputBroken = true;
            Console::writeErrorLine(QStringLiteral("Error writing standard output."));
        }
    };
    if (options.json)
        print("[");

    const int count = plan.jobs.size();
    const std::function<FileOutcome(int)> work = [&plan, &options](int i) {
        const PlannedJob &planned = plan.jobs.at(i);
        if (!planned.refusal.isEmpty()) {
            FileOutcome refused;
            refused.exitCode = ExitCode::Failure;
            refused.messages << planned.refusal;
            return refused;
        }
        return runCommandOnFile(options, planned.job, plan.batch);
    };
    const std::function<void(int, FileOutcome &)> deliver = [&](int i, FileOutcome &outcome) {
        const QString &path = plan.jobs.at(i).job.scriptPath;
        for (const QString &message : outcome.messages)
            Console::writeErrorLine(plan.batch ? path + QStringLiteral(": ") + message : message);
        if (options.json) {
            if (outcome.jsonObjects > 0) {
                print(jsonStarted ? ",\n" : "\n");
                jsonStarted = true;
            }
        }
        print(outcome.standardOutput);
        outcome.standardOutput.clear();

        exitCode = ExitCode::worst(exitCode, outcome.exitCode);
        ++tally.files;
        if (outcome.exitCode >= 0 && outcome.exitCode < 5)
            ++tally.byCode[outcome.exitCode];
        tally.tooLong += outcome.tooLong;
        tally.translated += outcome.translated;
        tally.untranslated += outcome.untranslated;
        tally.fuzzy += outcome.fuzzy;
        tally.moved += outcome.moved;
        tally.leftOut += outcome.leftOut;
        // A few times a second is enough to see the batch move.
        if (plan.batch && i + 1 < count &&
            (!progressTimer.isValid() || progressTimer.elapsed() >= 100)) {
            Console::showProgress(QStringLiteral("[%1/%2] %3").arg(i + 1).arg(count).arg(path));
            progressTimer.start();
        }
    };
    runInOrder<FileOutcome>(count, plan.threads, work, deliver);

    if (options.json)
        print(jsonStarted ? "\n]\n" : "]\n");
    if (plan.batch) {
        Console::showProgress(QString());
        Console::writeErrorLine(tally.summary(options.kind));
    } else if (options.kind == CommandKind::Import) {
        Console::writeErrorLine(importSummaryText(tally.translated, tally.untranslated, tally.fuzzy,
                                                  tally.moved, tally.leftOut));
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
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVAR_VERSION));
    const QByteArrayList missing = missingTextCodecs(requiredTextCodecNames());
    if (!missing.isEmpty()) {
        Console::writeErrorLine(QStringLiteral("The text codec %1 is missing from Qt.")
                                    .arg(QString::fromLatin1(missing.first())));
        return ExitCode::Failure;
    }

    const CommandPlan plan = planCommand(app.arguments().mid(1));
    if (!plan.runs) {
        if (plan.textIsError)
            Console::writeErrorLine(plan.text);
        else
            Console::writeOut(plan.text.toUtf8());
        return plan.exitCode;
    }
    return runPlan(plan);
}
