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
#include <QMap>
#include <QSet>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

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

// FOLDER already canonical.
bool pathWithin(const QString &path, const QString &canonicalFolder)
{
    QString canonical = canonicalPath(path);
    if (canonical.isEmpty())
        canonical = canonicalPath(QFileInfo(path).path());
    if (canonical.isEmpty() || canonicalFolder.isEmpty())
        return false;
    return canonical == canonicalFolder || canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

// What the scripts of one build share: asked of the system once per build, not per script.
struct BuildShared {
    QString canonicalScriptFolder;
    std::mutex mutex;
    QSet<QString> madeFolders;
};

ScriptBuild buildScript(const GameProject &project, const QString &relativePath,
                        const GameBuildOptions &options, BuildShared &shared);

} // namespace

ScriptBuild buildGameScript(const GameProject &project, const QString &relativePath,
                            const GameBuildOptions &options)
{
    BuildShared shared;
    shared.canonicalScriptFolder = canonicalPath(project.scriptFolder);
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
    if (pathStatus(patchPath).kind == PathKind::Missing) {
        build.outcome = ScriptBuild::Skipped;
        build.message = shownPath(scriptPath) +
                        QStringLiteral(": no text patch %1; not built.").arg(shownPath(patchPath));
        return build;
    }
    // Through a link or a second name the output could still be one of the run's own files or
    // lie in the game's folder.
    const PathStatus output = pathStatus(outputPath);
    if (output.sameFileAs(pathStatus(scriptPath)) || output.sameFileAs(pathStatus(patchPath)) ||
        pathWithin(outputPath, shared.canonicalScriptFolder))
        return fail(outputPath, QStringLiteral("this output is a file of the game or its patch; "
                                               "nothing was written."));

    ScriptSession session;
    DatObject model;
    model.sourceCodec = project.sourceCodec();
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
    QTextCodec *codec = project.codec();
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
    bool made = false;
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        made = shared.madeFolders.contains(folder);
    }
    if (!made) {
        if (!makeFolders(folder, &reason))
            return fail(outputPath,
                        withReason(QStringLiteral("Error opening file for writing."), reason));
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.madeFolders.insert(folder);
    }
    if (!writeWholeFile(outputPath, bytes, &error, &reason))
        return fail(outputPath, withReason(error, reason));
    build.outcome = ScriptBuild::Built;
    build.length = bytes.size();
    return build;
}

// The threads that build beside the calling one, kept between builds: starting and ending a
// dozen threads would cost as much as building a good part of a small game. Never deleted, as
// its threads may still be idle when the program ends.
QThreadPool *buildThreads(int wanted)
{
    static QThreadPool *const pool = new QThreadPool;
    if (pool->maxThreadCount() < wanted)
        pool->setMaxThreadCount(wanted);
    return pool;
}

} // namespace

bool buildGame(const GameProject &project, const GameBuildOptions &options,
               const std::atomic<bool> *cancel,
               const std::function<void(int done, int total)> &progress,
               QVector<ScriptBuild> *results, QString *error)
{
    if (!checkGameProject(project, error))
        return false;
    QStringList scripts;
    if (!listGameScripts(project, &scripts, error))
        return false;
    results->clear();
    results->resize(scripts.size());
    std::atomic<int> done{0};
    const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    const int workers = qMax(1, qMin(threads, int(scripts.size())));
    BuildShared shared;
    shared.canonicalScriptFolder = canonicalPath(project.scriptFolder);
    // The system creates and renames the files of one folder one at a time: the scripts are
    // taken a folder in turn, so that the threads write into different folders at once.
    QMap<QString, QVector<int>> byFolder;
    for (int i = 0; i < scripts.size(); ++i)
        byFolder[QFileInfo(scripts.at(i)).path()].append(i);
    QVector<int> order;
    order.reserve(scripts.size());
    for (int round = 0; order.size() < scripts.size(); ++round) {
        for (const QVector<int> &folder : qAsConst(byFolder)) {
            if (round < folder.size())
                order.append(folder.at(round));
        }
    }
    // One task per thread taking the next script in turn: a task per script would cost the
    // pool's queue more than a small script costs to build.
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int n = next++; n < order.size(); n = next++) {
            const int i = order.at(n);
            ScriptBuild &result = (*results)[i];
            if (cancel && cancel->load()) {
                result.relativePath = scripts.at(i);
                result.outcome = ScriptBuild::Cancelled;
            } else {
                result = buildScript(project, scripts.at(i), options, shared);
            }
            const int now = ++done;
            if (progress)
                progress(now, int(scripts.size()));
        }
    };
    std::mutex mutex;
    std::condition_variable finished;
    int helpersLeft = workers - 1;
    QThreadPool *pool = buildThreads(workers - 1);
    for (int t = 1; t < workers; ++t) {
        pool->start([&] {
            work();
            const std::lock_guard<std::mutex> lock(mutex);
            if (--helpersLeft == 0)
                finished.notify_all();
        });
    }
    // The calling thread builds too, instead of waiting idle for the pool.
    work();
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return helpersLeft == 0; });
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
