#pragma once

#include "GeneratedGame.h"
#include "script/GameProject.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

// What the benchmarks over a whole generated game share: the timing of their figures and the game
// they measure.
namespace GameBench {

inline double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

inline double bestOf(int runs, const std::function<double()> &run)
{
    double best = run();
    for (int i = 1; i < runs; ++i)
        best = std::min(best, run());
    return best;
}

// Writes the generated game into root, of as many scripts and records per script as the
// benchmark's arguments say ([SCRIPTS [RECORDS_PER_SCRIPT]]), fills the project's script and
// patch folders and prints what was made. False when it could not be written, the error printed.
inline bool writeGame(const QStringList &args, const QString &root, QTextStream &out,
                      GeneratedGame::Written *written, GameProject *project)
{
    GeneratedGame::Options options;
    if (args.size() > 1)
        options.scripts = qMax(1, args.at(1).toInt());
    if (args.size() > 2)
        options.recordsPerScript = qMax(2, args.at(2).toInt());
    QString error;
    if (!GeneratedGame::write(root, options, written, &error)) {
        out << error << '\n';
        return false;
    }
    project->scriptFolder = written->gameFolder;
    project->patchFolder = written->patchFolder;
    out << "generated game: " << written->scripts.size() << " scripts, " << written->records
        << " records; " << QThread::idealThreadCount() << " cores\n";
    return true;
}

} // namespace GameBench
