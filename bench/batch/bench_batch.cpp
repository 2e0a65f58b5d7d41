// Measures zelvar-cli on a synthetic game: walk, extract and apply over a folder of scripts with
// one thread and with one thread per core, and the time of the walk of one script of about 1 MB
// (its text to /dev/null) against xxd of the same file. First, the text codec: the toolkit's
// Shift-JIS codec against the one the tool's threads share, on one thread and on all cores.

#include "GameScript.h"
#include "script/ThreadCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QTextStream out(stdout);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a program with its standard output going to /dev/null (or a file); seconds taken.
double timedRun(const QString &program, const QStringList &arguments,
                const QString &outputFile = QProcess::nullDevice(), int *exitCode = nullptr)
{
    QProcess process;
    process.setStandardOutputFile(outputFile);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1)) {
        out << "cannot run " << program << "\n";
        out.flush();
        std::exit(1);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (exitCode)
        *exitCode = process.exitCode();
    return seconds;
}

double bestOf(int runs, const std::function<double()> &run)
{
    double best = run();
    for (int i = 1; i < runs; ++i)
        best = std::min(best, run());
    return best;
}

// Texts decoded per second and per thread: each thread decodes the dialogue lines of a script,
// both directions, the way a walk and a save do.
double codecCallsPerSecond(QTextCodec *codec, const QVector<QByteArray> &texts, int threads)
{
    constexpr int Rounds = 20000;
    std::atomic<int> sink{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&]() {
            int total = 0;
            for (int n = 0; n < Rounds; ++n) {
                const QString text = codec->toUnicode(texts[n % texts.size()]);
                total += codec->fromUnicode(text).size();
            }
            sink += total;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    return 2.0 * Rounds / (timer.nsecsElapsed() / 1e9);
}

void measureCodecs(int cores)
{
    QTextCodec *const toolkit = QTextCodec::codecForName("Shift-JIS");
    QTextCodec *const shared = threadFriendlyCodec(toolkit);
    QVector<QByteArray> texts;
    for (const char *line : {"おはよう！　今日もいい天気だね", "港町の朝は早い。", "……そうか",
                             "「ゼルヴァー」の名を聞いたことはあるか？", "待ってよ"})
        texts << toolkit->fromUnicode(QString::fromUtf8(line));
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("codec"), -20)
               .arg(QStringLiteral("1 thread texts/s"), 18)
               .arg(QStringLiteral("%1 threads, each").arg(cores), 18)
               .arg(QStringLiteral("kept per thread"), 16);
    const struct {
        const char *name;
        QTextCodec *codec;
    } codecs[] = {{"toolkit's Shift-JIS", toolkit}, {"shared by threads", shared}};
    for (const auto &codec : codecs) {
        const double alone = codecCallsPerSecond(codec.codec, texts, 1);
        const double together = codecCallsPerSecond(codec.codec, texts, cores);
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QLatin1String(codec.name), -20)
                   .arg(alone, 18, 'f', 0)
                   .arg(together, 18, 'f', 0)
                   .arg(together / alone, 16, 'f', 2);
    }
    out << "\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString cli = QStringLiteral(ZELVAR_CLI_PATH);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const int kilobytes = argc > 2 ? QByteArray(argv[2]).toInt() : 100;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    QTemporaryDir dir;
    if (!dir.isValid() || files < 1 || kilobytes < 1) {
        out << "usage: bench_batch [files] [KB per file]\n";
        return 1;
    }

    // The game: files spread over a few folders, as a real one is.
    const QString game = dir.filePath(QStringLiteral("game"));
    qint64 gameBytes = 0;
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/chapter%2").arg(game).arg(i % 10);
        QDir().mkpath(folder);
        const QByteArray script = gameScript(kilobytes * 1024, i);
        gameBytes += script.size();
        writeFile(QStringLiteral("%1/s%2.dat").arg(folder).arg(i, 4, 10, QLatin1Char('0')), script);
    }
    out << "zelvar-cli batch benchmark: " << files << " scripts, " << gameBytes / files / 1024
        << " KB each, " << cores << " cores";
    // Other work on the machine takes cores from the parallel runs.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        out << ", load average " << loadAverage.readAll().split(' ').value(0);
    out << "\n\n";
    out.flush();

    measureCodecs(cores);

    // extract first, so that apply has its patches; each pass writes to folders of its own.
    struct Pass {
        const char *name;
        QStringList arguments(const QString &base, int threads) const
        {
            const QString j = QString::number(threads);
            const QString game = base + QStringLiteral("/game");
            if (qstrcmp(name, "walk") == 0)
                return {QStringLiteral("walk"), QStringLiteral("-j"), j, game};
            if (qstrcmp(name, "extract") == 0)
                return {QStringLiteral("extract"),   QStringLiteral("-j"),         j, game,
                        QStringLiteral("--out-dir"), base + QStringLiteral("/ztp")};
            return {QStringLiteral("apply"),
                    QStringLiteral("-j"),
                    j,
                    game,
                    base + QStringLiteral("/ztp"),
                    QStringLiteral("--out-dir"),
                    base + QStringLiteral("/out-j") + j};
        }
    };
    const Pass passes[] = {{"walk"}, {"extract"}, {"apply"}};
    out << QStringLiteral("%1 %2 %3 %4  %5\n")
               .arg(QStringLiteral("command"), -8)
               .arg(QStringLiteral("-j 1 files/s"), 14)
               .arg(QStringLiteral("-j %1 files/s").arg(cores), 14)
               .arg(QStringLiteral("speed-up"), 9)
               .arg(QStringLiteral("target"));
    bool allMet = true;
    for (const Pass &pass : passes) {
        double seconds[2];
        const int threads[2] = {1, cores};
        for (int t = 0; t < 2; ++t) {
            seconds[t] = bestOf(2, [&]() {
                int code = 0;
                const double s = timedRun(cli, pass.arguments(dir.path(), threads[t]),
                                          QProcess::nullDevice(), &code);
                if (code != 0) {
                    out << pass.name << " failed with exit code " << code << "\n";
                    out.flush();
                    std::exit(1);
                }
                return s;
            });
        }
        const double speedUp = seconds[0] / seconds[1];
        const double target = 0.7 * cores;
        allMet = allMet && speedUp >= target;
        out << QStringLiteral("%1 %2 %3 %4  >= %5 %6\n")
                   .arg(QLatin1String(pass.name), -8)
                   .arg(files / seconds[0], 14, 'f', 1)
                   .arg(files / seconds[1], 14, 'f', 1)
                   .arg(speedUp, 8, 'f', 2)
                   .arg(target, 0, 'f', 2)
                   .arg(speedUp >= target ? QStringLiteral("met") : QStringLiteral("MISSED"));
        out.flush();
    }

    // The walk of one ~1 MB script against xxd of the same file, by the time each takes for the
    // same input: the walk prints some five times more than xxd, so a comparison of output
    // bytes per second would flatter it. zelvar-bench-commands does this for every command.
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    const QByteArray bigScript = gameScript(1000 * 1000, 7);
    writeFile(big, bigScript);
    const QString xxd = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    if (xxd.isEmpty()) {
        out << "xxd is not installed (Debian package xxd): no comparison\n";
        return allMet ? 0 : 2;
    }
    double walkSeconds = 1e100;
    double hexSeconds = 1e100;
    for (int round = 0; round < 5; ++round) {
        walkSeconds = std::min(walkSeconds, timedRun(cli, {QStringLiteral("walk"), big}));
        hexSeconds = std::min(hexSeconds, timedRun(xxd, {big}));
    }
    const double ratio = walkSeconds / hexSeconds;
    out << "\nwalk of one " << bigScript.size() / 1000
        << " KB script > /dev/null: " << walkSeconds * 1000
        << " ms; xxd of it: " << hexSeconds * 1000 << " ms\n";
    out << "walk time / xxd time: " << ratio << " (goal <= 1.0) "
        << (ratio <= 1.0 ? "met" : "MISSED") << "\n";
    return allMet && ratio <= 1.0 ? 0 : 2;
}
