// The game project on a generated game of 500 scripts and about 200,000 records: the overview
// read cold on all cores and reopened from its cache, the search over the whole game, and the
// build of the game on all cores against one script after another and against
// zelvar-cli apply --out-dir of the same folders. Each figure is the best of a few runs.
//   build/bench/game/zelvar-bench-game [SCRIPTS [RECORDS_PER_SCRIPT]]

#include "GameBench.h"
#include "project/GameBuild.h"
#include "project/GameScan.h"
#include "project/GameSearch.h"
#include "script/GameProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {

using GameBench::bestOf;
using GameBench::seconds;

QTextStream out(stdout);

void line(const QString &what, double value, const QString &unit, const QString &goal, bool met)
{
    out << what.leftJustified(52) << QString::number(value, 'f', 3).rightJustified(9) << ' '
        << unit.leftJustified(6) << " goal " << goal << (met ? "  met" : "  NOT MET") << '\n';
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvar"));
    QCoreApplication::setApplicationName(QStringLiteral("zelvar-bench-game"));
    // The cache of the benchmark's own games never mixes with the user's.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GameProject project;
    if (!GameBench::writeGame(app.arguments(), dir.path(), out, &written, &project))
        return 1;
    project.outputFolder = dir.filePath(QStringLiteral("out"));
    const int cores = QThread::idealThreadCount();
    QString error;

    // The overview: every script read, cold (no cache), then reopened from the cache.
    QVector<ScriptScan> scans;
    const double cold = bestOf(3, [&] {
        QFile::remove(gameScanCachePath(project));
        return seconds([&] { scanGame(project, GameScanOptions(), &scans, &error); });
    });
    const double reopened = bestOf(
        5, [&] { return seconds([&] { scanGame(project, GameScanOptions(), &scans, &error); }); });
    line(QStringLiteral("overview complete, cold, all cores"), cold, QStringLiteral("s"),
         QStringLiteral("<= 2 s"), cold <= 2.0);
    line(QStringLiteral("overview complete, reopened from the cache"), reopened,
         QStringLiteral("s"), QStringLiteral("<= 0.3 s"), reopened <= 0.3);

    // The search: the first query, then the slowest of the next ones.
    const QVector<GameSearchQuery> queries = {
        {QStringLiteral("корабль"), false, false, GameSearchQuery::AllFields},
        {QStringLiteral("港町"), false, false, GameSearchQuery::Source},
        {QStringLiteral("^Да\\.$"), true, false, GameSearchQuery::AllFields},
        {QStringLiteral("мира"), false, false, GameSearchQuery::Speaker},
        {QStringLiteral("V0420_"), false, true, GameSearchQuery::Voice},
        {QStringLiteral("(рын|мор)[а-я]+"), true, false, GameSearchQuery::Translation},
    };
    double first = 0, slowest = 0;
    int hits = 0;
    for (int round = 0; round < 3; ++round) {
        for (int q = 0; q < queries.size(); ++q) {
            const double t = seconds([&] {
                GameSearch search;
                search.prepare(queries.at(q), &error);
                hits = search.run(scans).size();
            });
            if (round == 2)
                out << "  query " << queries.at(q).pattern << ": " << hits << " records, "
                    << QString::number(t * 1000, 'f', 1) << " ms\n";
            if (round == 0 && q == 0)
                first = t;
            else
                slowest = std::max(slowest, t);
        }
    }
    line(QStringLiteral("search, first query"), first * 1000, QStringLiteral("ms"),
         QStringLiteral("(none)"), true);
    line(QStringLiteral("search, slowest query after the first"), slowest * 1000,
         QStringLiteral("ms"), QStringLiteral("<= 100 ms"), slowest <= 0.1);

    // The build: one script after another, all cores, and zelvar-cli apply --out-dir, in turns.
    GameBuildOptions serial;
    serial.threads = 1;
    serial.lossy = true;
    GameBuildOptions parallel;
    parallel.lossy = true;
    // Every build goes into an output folder of its own, new and empty: one writing new files
    // and the next one replacing them would not be the same work, and emptying the folder
    // between builds leaves the file system a heap of just deleted files, which slows the
    // making of new ones more with every round.
    QVector<ScriptBuild> results;
    double one = 1e9, all = 1e9, cli = 1e9;
    int outputs = 0;
    const auto newOutputFolder = [&] {
        return dir.filePath(QStringLiteral("out-%1").arg(++outputs));
    };
    const auto build = [&](const GameBuildOptions &options) {
        GameProject into = project;
        into.outputFolder = newOutputFolder();
        return seconds([&] { buildGame(into, options, nullptr, nullptr, &results, &error); });
    };
    // A build of the whole game takes a hundredth of a second on all cores, where one thread
    // held up by the machine for a millisecond costs a tenth: the best of seven rounds.
    for (int round = 0; round < 7; ++round) {
        one = std::min(one, build(serial));
        all = std::min(all, build(parallel));
        const QString cliOutput = newOutputFolder();
        cli = std::min(cli, seconds([&] {
                           QProcess process;
                           process.setStandardOutputFile(QProcess::nullDevice());
                           process.setStandardErrorFile(QProcess::nullDevice());
                           process.start(QStringLiteral(ZELVAR_CLI_PATH),
                                         {QStringLiteral("apply"), written.gameFolder,
                                          written.patchFolder, QStringLiteral("--out-dir"),
                                          cliOutput, QStringLiteral("--lossy")});
                           process.waitForFinished(-1);
                       }));
    }
    const double speedUp = one / all;
    line(QStringLiteral("build, one after another"), one * 1000, QStringLiteral("ms"),
         QStringLiteral("(reference)"), true);
    line(QStringLiteral("build, all cores"), all * 1000, QStringLiteral("ms"),
         QStringLiteral("(none)"), true);
    line(QStringLiteral("build speed-up on all cores"), speedUp, QStringLiteral("x"),
         QStringLiteral(">= %1 (0.7 x %2 cores)").arg(0.7 * cores, 0, 'f', 1).arg(cores),
         speedUp >= 0.7 * cores);
    line(QStringLiteral("build against zelvar-cli apply --out-dir"), all / cli, QStringLiteral("x"),
         QStringLiteral("<= 1.2"), all / cli <= 1.2);
    return 0;
}
