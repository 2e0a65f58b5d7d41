// Measures zelvar-cli on a synthetic game: walk, extract and apply over a folder of scripts with
// one thread and with one thread per core, and the walk's text written to /dev/null against the
// hex dump of xxd for one script of about 1 MB. First, the text codec: the toolkit's Shift-JIS
// codec against the one the tool's threads share, on one thread and on all cores.

#include "ScriptBuilder.h"
#include "cli/ThreadCodec.h"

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

QByteArray sjis(const QString &text)
{
    return ScriptBuilder::sjis(text);
}

// A script shaped like the game's: about five bytes a command, a dialogue line with its voice
// file among set-up commands (name plates, faces, loading, sound, scene numbers, short jumps),
// until it reaches the wanted size. A 1 MB script is then about 240,000 commands and 20 MB of
// walk text.
QByteArray syntheticScript(int targetBytes, int seed)
{
    static const QStringList lines = {
        QStringLiteral("おはよう！　今日もいい天気だね。"),
        QStringLiteral("港町の朝は早い。"),
        QStringLiteral("……そうか。"),
        QStringLiteral("「ゼルヴァー」の名を聞いたことはあるか？"),
        QStringLiteral("待って！"),
    };
    ScriptBuilder b;
    b.byte(0x1A).sceneTitle(sjis(QStringLiteral("第%1話　港町の朝").arg(seed))).byte(0x1B);
    b.byte(0x3E).byte(0).u16(0);
    for (int n = 0; b.offset() < targetBytes; ++n) {
        b.byte(0x3D).byte(0x01).u16(1 + (n + seed) % 22).u16(0);
        b.byte(0x30).raw(QByteArray::fromHex("01020304"));
        const QByteArray voice =
            QByteArray("V") + QByteArray::number(seed * 100000 + n).rightJustified(7, '0');
        b.dialogue(voice, sjis(lines[(n + seed) % lines.size()]), n & 0x0F,
                   n % 5 == 0 ? 0x69 : 0x03);
        for (int opcode : {0x1A, 0x1B, 0x17, 0x65, 0x6C, 0x7A, 0x7D, 0x7E})
            b.byte(opcode);
        b.byte(0x61).raw("\x01\x02\x03").byte(0x63).raw("\x01\x02");
        b.byte(0x67).byte(1).byte(0x68).byte(2).byte(0x3E).byte(1).u16(0);
        b.jump(0).byte(0x5D).raw(QByteArray(7, '\x01'));
        b.byte(0x78).u16(n).byte(0x77).u16(1).u16(n);
        if (n % 50 == 49)
            b.sceneTitle(sjis(QStringLiteral("場面 %1").arg(n)));
    }
    b.end();
    return b.script();
}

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
        const QByteArray script = syntheticScript(kilobytes * 1024, i);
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

    // The walk's text of one ~1 MB script against xxd's hex dump of the same file.
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    const QByteArray bigScript = syntheticScript(1024 * 1024, 7);
    writeFile(big, bigScript);
    const QString xxd = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    const QString walkText = dir.filePath(QStringLiteral("big.walk.txt"));
    timedRun(cli, {QStringLiteral("walk"), big}, walkText);
    const qint64 walkBytes = QFileInfo(walkText).size();
    const double walkSeconds = bestOf(5, [&]() {
        return timedRun(cli, {QStringLiteral("walk"), big});
    });
    out << "\nwalk of one " << bigScript.size() / 1024
        << " KB script > /dev/null: " << walkBytes / 1e6 << " MB of text in " << walkSeconds * 1000
        << " ms = " << walkBytes / walkSeconds / 1e6 << " MB/s\n";
    if (xxd.isEmpty()) {
        out << "xxd is not installed (Debian package xxd): no comparison\n";
        return allMet ? 0 : 2;
    }
    const QString hexText = dir.filePath(QStringLiteral("big.xxd.txt"));
    timedRun(xxd, {big}, hexText);
    const qint64 hexBytes = QFileInfo(hexText).size();
    const double hexSeconds = bestOf(5, [&]() { return timedRun(xxd, {big}); });
    const double ratio = (walkBytes / walkSeconds) / (hexBytes / hexSeconds);
    out << "xxd  of the same script  > /dev/null: " << hexBytes / 1e6 << " MB of text in "
        << hexSeconds * 1000 << " ms = " << hexBytes / hexSeconds / 1e6 << " MB/s\n";
    out << "walk / xxd bytes per second: " << ratio << " (target >= 0.5) "
        << (ratio >= 0.5 ? "met" : "MISSED") << "\n";
    return allMet && ratio >= 0.5 ? 0 : 2;
}
