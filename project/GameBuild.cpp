#include "project/GameBuild.h"

#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/Encodability.h"
#include "script/FileIO.h"
#include "script/RecordStatus.h"
#include "script/TextCodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <thread>

QVector<BuildProblem> buildProblems(const GameProject &project, const QVector<ScriptScan> &scans)
{
    QVector<BuildProblem> problems;
    QTextCodec *codec = project.codec();
    for (const ScriptScan &scan : scans) {
        if (!scan.error.isEmpty()) {
            problems.append({scan.relativePath, -1, -1, scan.error});
            continue;
        }
        if (!scan.hasPatch)
            continue;
        for (int r = 0; r < scan.rows.size(); ++r) {
            const ScannedRecord &row = scan.rows.at(r);
            if (row.flags & RecordStatus::TooLong) {
                const int bytes = codec->fromUnicode(withClosingLineFeed(row.translation)).size();
                problems.append({scan.relativePath, r, row.command,
                                 QStringLiteral("too long: %1 bytes, %2 over the limit of %3")
                                     .arg(bytes)
                                     .arg(bytes - RecordByteLimit)
                                     .arg(RecordByteLimit)});
            }
            if (row.flags & RecordStatus::Unencodable) {
                const UnencodableCharacters lost =
                    findUnencodableCharacters(codec, row.translation);
                problems.append({scan.relativePath, r, row.command,
                                 QStringLiteral("%1 cannot encode: %2")
                                     .arg(project.codecName, describeCharacters(lost.characters))});
            }
        }
    }
    return problems;
}

namespace {

QString withReason(const QString &error, const QString &reason)
{
    if (reason.isEmpty() || error.contains(reason))
        return error;
    return QStringLiteral("%1 (%2)").arg(error, reason);
}

// What the scripts of one build share: asked of the system once per build or per folder, not
// per script.
struct BuildShared {
    explicit BuildShared(const GameProject &project)
        : canonicalScriptFolder(canonicalPath(project.scriptFolder)), codec(project.codec()),
          sourceCodec(project.sourceCodec())
    {
    }
    const QString canonicalScriptFolder;
    QTextCodec *const codec;
    QTextCodec *const sourceCodec;
    std::mutex mutex;
    QSet<QString> madeFolders;
    // Output folders by whether they lie in the game's folder, through links or not.
    QHash<QString, bool> folderInGame;
};

// Whether OUTPUT (a file not there yet) would land in the game's folder: its folder's answer,
// asked of the system once.
bool newOutputInGame(const QString &outputPath, BuildShared &shared)
{
    const QString folder = QFileInfo(outputPath).path();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        const auto found = shared.folderInGame.constFind(folder);
        if (found != shared.folderInGame.constEnd())
            return found.value();
    }
    const bool inGame = landsInFolder(outputPath, shared.canonicalScriptFolder);
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.folderInGame.insert(folder, inGame);
    return inGame;
}

ScriptBuild buildScript(const GameProject &project, const QString &relativePath,
                        const GameBuildOptions &options, BuildShared &shared);

} // namespace

ScriptBuild buildGameScript(const GameProject &project, const QString &relativePath,
                            const GameBuildOptions &options)
{
    BuildShared shared(project);
    return buildScript(project, relativePath, options, shared);
}

namespace {

ScriptBuild buildScript(const GameProject &project, const QString &relativePath,
                        const GameBuildOptions &options, BuildShared &shared)
{
    ScriptBuild build;
    build.relativePath = relativePath;
    const QString scriptPath = project.scriptPath(relativePath);
    const QString patchPath = project.patchPath(relativePath);
    const QString outputPath = project.outputPath(relativePath);
    const auto fail = [&build](const QString &path, const QString &text) {
        build.outcome = ScriptBuild::Failed;
        build.message = shownPath(path) + QStringLiteral(": ") + text;
        return build;
    };
    const PathStatus patchStatus = pathStatus(patchPath);
    if (patchStatus.kind == PathKind::Missing) {
        build.outcome = ScriptBuild::Skipped;
        build.message = shownPath(scriptPath) +
                        QStringLiteral(": no text patch %1; not built.").arg(shownPath(patchPath));
        return build;
    }
    // Through a link or a second name the output could still be one of the run's own files or
    // lie in the game's folder.
    const auto landsInGame = [&] {
        const PathStatus output = pathStatus(outputPath);
        return output.sameFileAs(pathStatus(scriptPath)) || output.sameFileAs(patchStatus) ||
               landsInFolder(outputPath, shared.canonicalScriptFolder);
    };
    // A link to nothing is followed too: the write would make the file it names.
    if (isNewName(outputPath) ? newOutputInGame(outputPath, shared) : landsInGame())
        return fail(outputPath, QStringLiteral("this output is a file of the game or its patch; "
                                               "nothing was written."));

    ScriptSession session;
    DatObject model;
    model.sourceCodec = shared.sourceCodec;
    WalkOptions walk;
    walk.quiet = true;
    QString text, error, reason;
    const OpenResult opened =
        loadAndWalk(scriptPath, model.sourceCodec, walk, session, model, text, &error);
    if (!opened.loaded) {
        readWholeFile(scriptPath, nullptr, nullptr, &reason);
        return fail(scriptPath, withReason(error, reason));
    }
    if (opened.headerCut || opened.walk.stoppedOnError())
        return fail(scriptPath, QStringLiteral("the walk stopped before the end of the script; "
                                               "not built."));
    if (!model.unresolvedLinks.isEmpty())
        return fail(scriptPath, unresolvedLinksWarning());
    QByteArray patch;
    QStringList texts;
    if (!readWholeFile(patchPath, &patch, &error, &reason))
        return fail(patchPath, withReason(error, reason));
    TextPatchLoad load;
    if (!readTextPatchTexts(patch, &texts, &error) ||
        !model.loadPatchTexts(texts, PatchCountMismatch::Refuse, &load, &error))
        return fail(patchPath, error);
    QTextCodec *const codec = shared.codec;
    if (!options.lossy) {
        for (const LocalizedText &entry : qAsConst(model.localizedTexts)) {
            const UnencodableCharacters lost = findUnencodableCharacters(codec, entry.text);
            if (!lost.isEmpty())
                return fail(scriptPath,
                            QStringLiteral("the text of command %1 holds characters that %2 "
                                           "cannot encode: %3; nothing was written.")
                                .arg(entry.commandIndex)
                                .arg(project.codecName, describeCharacters(lost.characters)));
        }
    }
    model.localizedCodec = codec;
    QByteArray bytes;
    if (!model.buildLocalizedScript(&bytes, &error))
        return fail(scriptPath, error);
    const QString folder = QFileInfo(outputPath).path();
    {
        // One thread makes the folders, the others wait for it: at the start of a build into a
        // new output folder every thread would make the same ones at once, and the system lets
        // only one at a time make a name in a folder.
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.madeFolders.contains(folder)) {
            if (!makeFolders(folder, &reason))
                return fail(outputPath,
                            withReason(QStringLiteral("Error opening file for writing."), reason));
            shared.madeFolders.insert(folder);
        }
    }
    if (!writeWholeFile(outputPath, bytes, &error, &reason))
        return fail(outputPath, withReason(error, reason));
    build.outcome = ScriptBuild::Built;
    build.length = bytes.size();
    return build;
}

// The threads that build beside the calling one, kept between builds and woken all at once.
// Starting and ending a dozen threads per build would cost as much as building a good part of a
// small game, and QThreadPool wakes its idle threads one start() at a time: on a machine of 15
// cores that left the last of them idle for the first tenth of a build.
class BuildTeam {
public:
    // Never deleted, as its threads still wait on it when the program ends.
    static BuildTeam &shared()
    {
        static BuildTeam *const team = new BuildTeam;
        return *team;
    }

    // Runs work on helpers of the team's threads and callerWork on the calling thread at once;
    // returns when every one of them has returned. One run at a time: a second waits its turn.
    void run(int helpers, const std::function<void()> &work,
             const std::function<void()> &callerWork)
    {
        const std::lock_guard<std::mutex> turn(runTurn);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            while (int(threadCount) < helpers) {
                std::thread([this, seen = generation] { serve(seen); }).detach();
                ++threadCount;
            }
            job = &work;
            wanted = helpers;
            taken = 0;
            running = helpers;
            ++generation;
        }
        wake.notify_all();
        callerWork();
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return running == 0; });
        job = nullptr;
    }

private:
    void serve(quint64 seen)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return generation != seen; });
            seen = generation;
            // A run may want fewer helpers than the team has threads.
            if (taken == wanted)
                continue;
            ++taken;
            const std::function<void()> *work = job;
            lock.unlock();
            (*work)();
            lock.lock();
            if (--running == 0)
                finished.notify_all();
        }
    }

    std::mutex runTurn;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    quint64 generation = 0;
    const std::function<void()> *job = nullptr;
    size_t threadCount = 0;
    int wanted = 0;
    int taken = 0;
    int running = 0;
};

// The scripts of a build as the listing finds them: the threads build the first ones while the
// folders are still being read, which took as long as building a twentieth of a game on all
// cores. Once the listing is complete, the scripts not taken yet are taken a folder in turn: the
// system creates and names the files of one folder one at a time, so the threads had better
// write into different folders at once.
class BuildQueue {
public:
    struct Taken {
        QString relativePath;
        ScriptBuild *result = nullptr; // null: every script is taken
    };

    void add(const QString &relativePath)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            paths.append(relativePath);
            builds.emplace_back();
            order.append(int(paths.size()) - 1);
        }
        arrived.notify_one();
    }

    // The listing is complete.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            inFolderTurns();
            listed = true;
            total = int(paths.size());
        }
        arrived.notify_all();
    }

    // The next script to build; waits while the listing may still find one.
    Taken take()
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [this] { return next < order.size() || listed; });
        if (next == order.size())
            return Taken();
        const int i = order.at(next++);
        return {paths.at(i), &builds[size_t(i)]};
    }

    // The number of scripts once the listing is complete, -1 before.
    int count() const { return total; }

    // Every script's build, in the sorted order of the listed scripts.
    QVector<ScriptBuild> sortedBuilds()
    {
        QVector<int> byPath(int(paths.size()));
        std::iota(byPath.begin(), byPath.end(), 0);
        std::sort(byPath.begin(), byPath.end(),
                  [this](int a, int b) { return paths.at(a) < paths.at(b); });
        QVector<ScriptBuild> sorted;
        sorted.reserve(byPath.size());
        for (int i : qAsConst(byPath))
            sorted.append(std::move(builds[size_t(i)]));
        return sorted;
    }

private:
    void inFolderTurns()
    {
        QMap<QString, QVector<int>> byFolder;
        for (int n = next; n < order.size(); ++n)
            byFolder[QFileInfo(paths.at(order.at(n))).path()].append(order.at(n));
        order.resize(next);
        for (int round = 0, left = int(paths.size()) - next; left > 0; ++round) {
            for (const QVector<int> &folder : qAsConst(byFolder)) {
                if (round < folder.size()) {
                    order.append(folder.at(round));
                    --left;
                }
            }
        }
    }

    std::mutex mutex;
    std::condition_variable arrived;
    QStringList paths;
    // Never moved once made, unlike a vector's elements: the threads fill them while more come.
    std::deque<ScriptBuild> builds;
    QVector<int> order;
    int next = 0;
    bool listed = false;
    std::atomic<int> total{-1};
};

} // namespace

bool buildGame(const GameProject &project, const GameBuildOptions &options,
               const std::atomic<bool> *cancel,
               const std::function<void(int done, int total)> &progress,
               QVector<ScriptBuild> *results, QString *error)
{
    if (!checkGameProject(project, error))
        return false;
    std::atomic<int> done{0};
    const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    BuildShared shared(project);
    BuildQueue queue;
    const auto report = [&](int now) {
        const int total = queue.count();
        if (progress && total >= 0)
            progress(now, total);
    };
    const std::function<void()> work = [&] {
        for (BuildQueue::Taken taken = queue.take(); taken.result; taken = queue.take()) {
            ScriptBuild &result = *taken.result;
            if (cancel && cancel->load()) {
                result.relativePath = taken.relativePath;
                result.outcome = ScriptBuild::Cancelled;
            } else {
                result = buildScript(project, taken.relativePath, options, shared);
            }
            report(++done);
        }
    };
    bool listed = false;
    // The calling thread lists the scripts, then builds too instead of waiting idle.
    BuildTeam::shared().run(threads - 1, work, [&] {
        listed = visitGameScripts(
            project, [&queue](const QString &relativePath) { queue.add(relativePath); }, error);
        queue.close();
        // The scripts built before the count was known are reported now.
        if (done > 0)
            report(done);
        work();
    });
    if (!listed)
        return false;
    *results = queue.sortedBuilds();
    return true;
}

QString buildSummaryText(const QVector<ScriptBuild> &results, bool cancelled)
{
    int built = 0, skipped = 0, failed = 0, notStarted = 0;
    QStringList failures;
    for (const ScriptBuild &result : results) {
        switch (result.outcome) {
        case ScriptBuild::Built:
            ++built;
            break;
        case ScriptBuild::Skipped:
            ++skipped;
            break;
        case ScriptBuild::Failed:
            ++failed;
            failures << result.message;
            break;
        case ScriptBuild::Cancelled:
            ++notStarted;
            break;
        }
    }
    QString text = QStringLiteral("Built %1 scripts, skipped %2 without a patch, %3 failed.")
                       .arg(built)
                       .arg(skipped)
                       .arg(failed);
    if (cancelled)
        text += QStringLiteral(" Cancelled: %1 scripts were not built.").arg(notStarted);
    for (const QString &failure : qAsConst(failures))
        text += QLatin1Char('\n') + failure;
    return text;
}

struct GameBuilder::Run {
    std::atomic<bool> cancelled{false};
    QThread *thread = nullptr;
};

GameBuilder::GameBuilder(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QVector<ScriptBuild>>();
}

GameBuilder::~GameBuilder()
{
    if (current)
        current->cancelled = true;
    waitForRun();
}

bool GameBuilder::isCancelled() const
{
    return current && current->cancelled;
}

void GameBuilder::cancel()
{
    if (current)
        current->cancelled = true;
}

void GameBuilder::waitForRun()
{
    if (!current)
        return;
    current->thread->wait();
    delete current->thread;
    current.reset();
}

void GameBuilder::start(const GameProject &project, const GameBuildOptions &options)
{
    if (current) {
        current->cancelled = true;
        waitForRun();
    }
    auto run = std::make_shared<Run>();
    current = run;
    running = true;
    Run *tag = run.get();
    run->thread = QThread::create([this, run, project, options, tag] {
        QVector<ScriptBuild> results;
        QString error;
        const bool ok = buildGame(
            project, options, &run->cancelled,
            [this, tag](int done, int total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, tag, done, total] {
                        if (current.get() == tag)
                            emit progress(done, total);
                    },
                    Qt::QueuedConnection);
            },
            &results, &error);
        QMetaObject::invokeMethod(
            this,
            [this, tag, results, ok, error] {
                if (current.get() != tag)
                    return;
                running = false;
                emit finished(results, ok ? QString() : error);
            },
            Qt::QueuedConnection);
    });
    run->thread->start();
}
