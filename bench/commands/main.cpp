// What a user of zelvar-cli waits for: every command on one script of about 1, 10 and 50 MB,
// its time as a ratio to xxd on the same file, its peak memory per input byte, how its time
// grows with the script; then a batch of 200 scripts with -j N against N processes of xargs.
// Every figure is measured in this run: the contenders take turns, and each keeps its best time.
#include "GameScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

extern char **environ;

namespace {

// One run of a program: wall time and the peak resident memory of its process.
struct Run {
    double seconds = 0;
    qint64 peakBytes = 0;
    int exitCode = -1;
};

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs the program with standard output going to stdoutPath and standard error to /dev/null.
Run runProgram(const QStringList &command, const QString &stdoutPath = QStringLiteral("/dev/null"))
{
    std::vector<QByteArray> storage;
    for (const QString &argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outPath = QFile::encodeName(stdoutPath);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const double start = now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = now() - start;
    run.peakBytes = qint64(usage.ru_maxrss) * 1024;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Contenders measured in turns, so that a slow moment of the machine falls on all of them.
struct Contender {
    QString name;
    QStringList command;
    QString stdoutPath = QStringLiteral("/dev/null");
    double bestSeconds = 1e100;
    qint64 peakBytes = 0;
    int failedExitCode = 0; // a run that did not exit with 0 counts as no figure
};

void measureInTurns(std::vector<Contender> &contenders, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (Contender &contender : contenders) {
            if (contender.failedExitCode != 0)
                continue;
            const Run run = runProgram(contender.command, contender.stdoutPath);
            if (run.exitCode != 0) {
                contender.failedExitCode = run.exitCode;
                continue;
            }
            contender.bestSeconds = std::min(contender.bestSeconds, run.seconds);
            contender.peakBytes = std::max(contender.peakBytes, run.peakBytes);
        }
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// One labelled figure, its goal beside it.
void printFigure(const QString &label, double value, const char *comparison, double goal)
{
    const bool met = comparison[0] == '<' ? value <= goal : value >= goal;
    std::printf("%-44s %8.2f   goal %s %.2f  %s\n", qPrintable(label), value, comparison, goal,
                verdict(met));
    std::fflush(stdout);
}

struct CommandGoal {
    const char *name;
    double timeGoal;   // times xxd of the same file
    double memoryGoal; // peak bytes per input byte
};

// The commands that print the walk or the model keep their text; the others only a model.
const CommandGoal commandGoals[] = {
    {"walk", 1.0, 20},    {"dump", 1.0, 20},  {"extract", 0.5, 12}, {"apply", 0.5, 12},
    {"records", 0.5, 12}, {"check", 0.5, 12}, {"export", 0.5, 12},  {"import", 0.5, 12},
};

QStringList commandLine(const QString &cli, const char *name, const QString &script,
                        const QString &work)
{
    const QString command = QString::fromLatin1(name);
    const QString patch = work + QStringLiteral("/patch.ztp");
    if (command == QLatin1String("extract"))
        return {cli, command, script, QStringLiteral("-o"), work + QStringLiteral("/out.ztp")};
    if (command == QLatin1String("apply"))
        return {
            cli, command, script, patch, QStringLiteral("-o"), work + QStringLiteral("/out.dat")};
    if (command == QLatin1String("check"))
        return {cli, command, script, patch};
    if (command == QLatin1String("export"))
        return {
            cli, command, script, patch, QStringLiteral("-o"), work + QStringLiteral("/out.po")};
    if (command == QLatin1String("import"))
        return {cli,
                command,
                script,
                work + QStringLiteral("/texts.po"),
                QStringLiteral("-o"),
                work + QStringLiteral("/imported.ztp")};
    return {cli, command, script};
}

struct SizeFigures {
    qint64 scriptBytes = 0;
    std::vector<double> seconds; // per command, in the order of commandGoals
};

SizeFigures measureSize(const QString &cli, const QString &xxd, int megabytes, int rounds,
                        const QString &work)
{
    SizeFigures figures;
    const QByteArray script = gameScript(megabytes * 1000 * 1000, megabytes);
    figures.scriptBytes = script.size();
    const QString path = work + QStringLiteral("/script.dat");
    writeFile(path, script);
    // The companions of apply, check and import, made by the tool itself.
    runProgram({cli, QStringLiteral("extract"), path, QStringLiteral("-o"),
                work + QStringLiteral("/patch.ztp")});
    runProgram({cli, QStringLiteral("export"), path, work + QStringLiteral("/patch.ztp"),
                QStringLiteral("-o"), work + QStringLiteral("/texts.po")});

    std::vector<Contender> contenders;
    contenders.push_back({QStringLiteral("xxd"), {xxd, path}});
    for (const CommandGoal &goal : commandGoals)
        contenders.push_back(
            {QString::fromLatin1(goal.name), commandLine(cli, goal.name, path, work)});
    measureInTurns(contenders, rounds);

    const double xxdSeconds = contenders.front().bestSeconds;
    std::printf("\n%d MB script: %lld bytes; xxd %.3f s (best of %d)\n", megabytes,
                static_cast<long long>(figures.scriptBytes), xxdSeconds, rounds);
    for (size_t i = 0; i < std::size(commandGoals); ++i) {
        const Contender &contender = contenders.at(i + 1);
        const CommandGoal &goal = commandGoals[i];
        figures.seconds.push_back(contender.bestSeconds);
        if (contender.failedExitCode != 0) {
            std::printf("%-44s   FAILED (exit code %d)\n",
                        qPrintable(QStringLiteral("%1 %2 MB").arg(goal.name).arg(megabytes)),
                        contender.failedExitCode);
            continue;
        }
        printFigure(QStringLiteral("%1 %2 MB: time / xxd").arg(goal.name).arg(megabytes),
                    contender.bestSeconds / xxdSeconds, "<=", goal.timeGoal);
        // The memory goal is set for scripts of 10 MB and more, where the process's own start-up
        // no longer counts.
        if (megabytes >= 10)
            printFigure(
                QStringLiteral("%1 %2 MB: peak memory / input byte").arg(goal.name).arg(megabytes),
                double(contender.peakBytes) / figures.scriptBytes, "<=", goal.memoryGoal);
    }
    return figures;
}

// -j N of the tool against N processes of it started by xargs -P N, on the same files.
void measureBatch(const QString &cli, const QString &work, int cores, int files, int rounds)
{
    const QString game = work + QStringLiteral("/game");
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/chapter%2").arg(game).arg(i % 10);
        QDir().mkpath(folder);
        const QString path =
            QStringLiteral("%1/s%2.dat").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        writeFile(path, gameScript(100 * 1000, 1000 + i));
        paths << path;
    }
    const QString list = work + QStringLiteral("/files.txt");
    writeFile(list, paths.join(QLatin1Char('\n')).toUtf8() + '\n');
    QDir().mkpath(work + QStringLiteral("/ztp"));
    const QString j = QString::number(cores);

    std::printf("\nbatch of %d scripts of 100 KB, -j %d against xargs -P %d (best of %d)\n", files,
                cores, cores, rounds);
    struct Batch {
        const char *name;
        QStringList threads;
        QString processes;
    };
    const Batch batches[] = {
        {"walk",
         {cli, QStringLiteral("walk"), QStringLiteral("-j"), j, game},
         QStringLiteral("xargs -P %1 -n 1 %2 walk < %3").arg(j, cli, list)},
        {"extract",
         {cli, QStringLiteral("extract"), QStringLiteral("-j"), j, game,
          QStringLiteral("--out-dir"), work + QStringLiteral("/ztp")},
         QStringLiteral("xargs -P %1 -I{} %2 extract {} -o {}.ztp < %3").arg(j, cli, list)},
        {"records",
         {cli, QStringLiteral("records"), QStringLiteral("-j"), j, game},
         QStringLiteral("xargs -P %1 -n 1 %2 records < %3").arg(j, cli, list)},
    };
    for (const Batch &batch : batches) {
        std::vector<Contender> contenders;
        contenders.push_back({QStringLiteral("threads"), batch.threads});
        contenders.push_back({QStringLiteral("processes"),
                              {QStringLiteral("sh"), QStringLiteral("-c"), batch.processes}});
        measureInTurns(contenders, rounds);
        printFigure(QStringLiteral("%1 batch: processes time / -j time").arg(batch.name),
                    contenders.at(1).bestSeconds / contenders.at(0).bestSeconds, ">=", 1.0);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("usage: zelvar-bench-commands [--quick | --write-script MB FILE]\n"
                    "  --quick         scripts of 1 and 10 MB only, fewer rounds\n"
                    "  --write-script  writes the script of MB megabytes the benchmark uses\n");
        return 0;
    }
    // For profiling by hand: the script the benchmark measures, written to a file.
    const int write = arguments.indexOf(QStringLiteral("--write-script"));
    if (write != -1 && write + 2 < arguments.size()) {
        const int megabytes = arguments.at(write + 1).toInt();
        return writeFile(arguments.at(write + 2), gameScript(megabytes * 1000 * 1000, megabytes))
                   ? 0
                   : 1;
    }
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    // ZELVAR_CLI names another build of the tool, to measure it the same way.
    const QString cli = qEnvironmentVariableIsSet("ZELVAR_CLI") ? qEnvironmentVariable("ZELVAR_CLI")
                                                                : QStringLiteral(ZELVAR_CLI_PATH);
    const QString xxd = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    if (xxd.isEmpty()) {
        std::fprintf(stderr, "xxd is not installed (Debian package xxd)\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int cores = QThread::idealThreadCount();
    std::printf("zelvar-cli commands against xxd of the same file, %d cores\n", cores);

    struct Size {
        int megabytes;
        int rounds;
    };
    std::vector<Size> sizes = {{1, 7}, {10, 5}};
    if (!quick)
        sizes.push_back({50, 3});
    else
        sizes.back().rounds = 3;
    std::vector<SizeFigures> figures;
    for (const Size &size : sizes)
        figures.push_back(measureSize(cli, xxd, size.megabytes, size.rounds, dir.path()));

    std::printf("\ngrowth of each command's time with the script\n");
    for (size_t s = 1; s < figures.size(); ++s) {
        const double sizeRatio = double(figures[s].scriptBytes) / figures[s - 1].scriptBytes;
        for (size_t i = 0; i < std::size(commandGoals); ++i)
            if (figures[s].seconds[i] < 1e99 && figures[s - 1].seconds[i] < 1e99)
                printFigure(QStringLiteral("%1 %2 MB -> %3 MB: time ratio")
                                .arg(commandGoals[i].name)
                                .arg(sizes[s - 1].megabytes)
                                .arg(sizes[s].megabytes),
                            figures[s].seconds[i] / figures[s - 1].seconds[i],
                            "<=", 1.2 * sizeRatio);
    }

    measureBatch(cli, dir.path(), cores, 200, quick ? 2 : 3);
    return 0;
}
