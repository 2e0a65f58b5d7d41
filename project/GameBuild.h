#pragma once

#include "project/GameScan.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// What the checks before a build found in one record: the list the window shows before it
// builds, one line each.
struct BuildProblem {
    QString relativePath;
    int record = -1; // position among the script's records; -1: the script itself
    int command = -1;
    QString what; // "too long: 170 bytes", "unencodable: « U+00AB", the script's error
};

// The checks of "Save script file" for the whole game, from its scans: records over the byte
// limit, records with characters the codec cannot hold (the build refuses such a script unless
// lossy), scripts that could not be read.
QVector<BuildProblem> buildProblems(const GameProject &project, const QVector<ScriptScan> &scans);

struct ScriptBuild {
    enum Outcome { Built, Skipped, Failed, Cancelled };
    QString relativePath;
    Outcome outcome = Skipped;
    QString message; // why it was skipped or failed, naming the file
    int length = 0;  // bytes written
};

Q_DECLARE_METATYPE(ScriptBuild)
Q_DECLARE_METATYPE(QVector<ScriptBuild>)

struct GameBuildOptions {
    bool lossy = false; // write characters the codec cannot hold as "?" instead of refusing
    int threads = 0;    // 0: one per core
};

// Builds one script of the project into the output folder at its relative path, as
// "zelvar-cli apply SCRIPT PATCH -o OUT" does: its patch loaded with the count check, the lossy
// check, the same writer and the same safe write (a temporary file renamed into place, so that
// no half-written script is ever left). A script without a patch is skipped. An output that is
// the script, its patch or any file of the game's folder is refused.
ScriptBuild buildGameScript(const GameProject &project, const QString &relativePath,
                            const GameBuildOptions &options);

// Builds every script of the project on all cores. The project is checked first
// (checkGameProject: never into the game's folder). progress receives the number of scripts
// done after each, on the building threads (the calling one among them). Once cancel is set no
// further script starts; the ones being written finish whole, the others come back Cancelled. False
// plus the reason when the project is refused or its scripts cannot be listed.
bool buildGame(const GameProject &project, const GameBuildOptions &options,
               const std::atomic<bool> *cancel,
               const std::function<void(int done, int total)> &progress,
               QVector<ScriptBuild> *results, QString *error);

// "Built 480 scripts, skipped 20 without a patch, 0 failed." with the failures named below.
QString buildSummaryText(const QVector<ScriptBuild> &results, bool cancelled);

// The build of a game for a window, on a thread of its own, reporting by signals.
class GameBuilder : public QObject {
    Q_OBJECT
public:
    explicit GameBuilder(QObject *parent = nullptr);
    ~GameBuilder() override;

    void start(const GameProject &project, const GameBuildOptions &options = GameBuildOptions());
    void cancel();
    bool isRunning() const { return running; }
    bool isCancelled() const;

signals:
    void progress(int done, int total);
    // error: why the build could not start; empty when it ran (or was cancelled).
    void finished(const QVector<ScriptBuild> &results, const QString &error);

private:
    struct Run;
    std::shared_ptr<Run> current;
    bool running = false;
    void waitForRun();
};
