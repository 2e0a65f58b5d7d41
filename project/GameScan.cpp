/*
 * Reads the scripts of a game with their patches into rows and counts, and keeps the results in a
 * cache file. A script's cached scan is used while the size and time of the script, its patch and
 * its review file are unchanged; otherwise the script is walked again. A thread pool does the
 * reading and passes scans through a queue to the thread that called scanGame, which runs the
 * callbacks. GameScanner puts that call on a thread of its own and posts the results back to its
 * own thread as signals.
 */
#include "project/GameScan.h"

#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/FileIO.h"
#include "script/RecordSpeakers.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/SpeakerNameTable.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>

// A path that is missing or is no regular file gives the default stamp. scanGameScript takes a
// patch as present when its size is zero or more, so an empty patch file still counts as a patch.
FileStamp fileStamp(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    if (!info.isFile())
        return stamp;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    return stamp;
}

// Gives 0 also when everything is translated or there are no rows, so 0 alone does not prove that
// the first record is untranslated.
int ScriptScan::firstUntranslatedRecord() const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (!(rows.at(i).flags & RecordStatus::Translated))
            return i;
    }
    return 0;
}

// Fills the rows and counts them anew. Two numberings meet here: sourceChanged holds command
// numbers, while the review marks go by the record's position. If the third record is command 57,
// it is looked up as 57 in sourceChanged and as 2 in marks. marks may be null.
void countRecords(const DatObject &model, QTextCodec *codec, const ReviewMarks *marks,
                  const QVector<int> &sourceChanged, ScriptScan *scan)
{
    const QVector<RecordSpeaker> records = recordSpeakers(model);
    scan->rows.clear();
    scan->rows.reserve(records.size());
    scan->records = records.size();
    scan->translated = scan->needsReview = scan->tooLong = scan->unencodable = scan->sourceChanged =
        0;
    // Speakers repeat: each name is made once and shared.
    QHash<int, QString> names;
    for (int n = 0; n < records.size(); ++n) {
        const int i = records.at(n).command;
        ScannedRecord row;
        row.command = i;
        if (records.at(n).speaker >= 0) {
            auto name = names.find(records.at(n).speaker);
            if (name == names.end())
                name = names.insert(records.at(n).speaker, speakerName(records.at(n).speaker));
            row.speaker = *name;
        }
        row.voice = model.audioFileName(i);
        row.source = model.sourceText(i);
        const int entry = model.findLocalizedText(i);
        // Without a localized entry the source stands in as the translation, so the flags, not the
        // text, tell whether a record is translated.
        row.translation = entry >= 0 ? model.localizedTexts.at(entry).text : row.source;
        row.flags = RecordStatus::measure(codec, row.source, row.translation, false).flags;
        if (sourceChanged.contains(i) || (marks && marks->isSourceChanged(n)))
            row.flags |= RecordStatus::SourceChanged;
        row.needsReview = marks && marks->needsReview(n);
        // The counts are independent of each other: one record may be both too long and
        // unencodable and is then counted in both.
        scan->translated += (row.flags & RecordStatus::Translated) ? 1 : 0;
        scan->tooLong += (row.flags & RecordStatus::TooLong) ? 1 : 0;
        scan->unencodable += (row.flags & RecordStatus::Unencodable) ? 1 : 0;
        scan->sourceChanged += (row.flags & RecordStatus::SourceChanged) ? 1 : 0;
        scan->needsReview += row.needsReview ? 1 : 0;
        scan->rows.append(std::move(row));
    }
}

namespace {

QString withReason(const QString &error, const QString &reason)
{
    // Keeps a reason from standing twice in one message.
    if (reason.isEmpty() || error.contains(reason))
        return error;
    return QStringLiteral("%1 (%2)").arg(error, reason);
}

// The line that says why a walk stopped.
QString walkStopText(const WalkResult &result)
{
    const QLatin1String mark("(!)Error: ");
    // The last error of the report is taken, from its mark to the end of its line or, if no
    // newline follows, to the end of the report.
    const int at = result.errorReport.lastIndexOf(mark);
    if (at >= 0) {
        const int end = result.errorReport.indexOf(QLatin1Char('\n'), at);
        return result.errorReport.mid(at, end < 0 ? -1 : end - at).trimmed();
    }
    // Without an error line, the position of the unknown command is given in hex: a start of 420
    // is shown as 0x1a4.
    if (result.status == WalkStatus::UnknownCombination)
        return QStringLiteral("the walk stopped on an unknown command at 0x%1.")
            .arg(QString::number(result.lastCommandStart.value_or(0), 16));
    return QStringLiteral("the walk stopped before the end of the data.");
}

} // namespace

// Scans one script without the cache. Failures do not stop the game's scan: they are put into the
// scan's error. A script that cannot be loaded has no rows; one whose walk stopped early is still
// counted, as far as the model was filled.
ScriptScan scanGameScript(const GameProject &project, const QString &relativePath)
{
    ScriptScan scan;
    scan.relativePath = relativePath;
    const QString scriptPath = project.scriptPath(relativePath);
    const QString patchPath = project.patchPath(relativePath);
    // The stamps are taken before the files are read. If a file changes in between, the stored
    // stamp is the older one and the next scan reads the script again instead of trusting the
    // cache.
    scan.script = fileStamp(scriptPath);
    scan.patch = fileStamp(patchPath);
    scan.review = fileStamp(reviewFilePath(patchPath));
    scan.hasPatch = scan.patch.size >= 0;

    ScriptSession session;
    DatObject model;
    model.sourceCodec = project.sourceCodec();
    WalkOptions walk;
    walk.quiet = true;
    QString output, error;
    const OpenResult opened =
        loadAndWalk(scriptPath, model.sourceCodec, walk, session, model, output, &error);
    if (!opened.loaded) {
        QString reason;
        // Reads the file again only to learn why it cannot be read; its bytes are not wanted.
        readWholeFile(scriptPath, nullptr, nullptr, &reason);
        scan.error = shownPath(scriptPath) + QStringLiteral(": ") + withReason(error, reason);
        return scan;
    }
    if (opened.headerCut || opened.walk.stoppedOnError())
        scan.error = shownPath(scriptPath) + QStringLiteral(": ") + walkStopText(opened.walk);
    else if (!model.unresolvedLinks.isEmpty())
        scan.error = shownPath(scriptPath) + QStringLiteral(": ") + unresolvedLinksWarning();

    ReviewMarks marks;
    // A patch is matched to the records of a whole walk, so after an error in the script it is not
    // loaded and the marks stay empty.
    if (scan.hasPatch && scan.error.isEmpty()) {
        QByteArray patch;
        QStringList texts;
        QString reason;
        TextPatchLoad load;
        bool matches = true;
        // Each step runs only if the one before it succeeded: read the bytes, split them into
        // texts, put these into the model and load the marks that belong to those bytes. A patch
        // whose count differs from the script's is refused rather than fitted.
        if (!readWholeFile(patchPath, &patch, &error, &reason))
            scan.error = shownPath(patchPath) + QStringLiteral(": ") + withReason(error, reason);
        else if (!readTextPatchTexts(patch, &texts, &error) ||
                 !model.loadPatchTexts(texts, PatchCountMismatch::Refuse, &load, &error))
            scan.error = shownPath(patchPath) + QStringLiteral(": ") + error;
        else if (!loadReviewMarks(patchPath, patch, model.recordCount(), &marks, &matches, &error))
            scan.error = error;
    }
    countRecords(model, project.codec(), &marks, QVector<int>(), &scan);
    return scan;
}

// The folders and both codec names make up the key, because a change in any of them can change the
// results. The same game opened with another codec therefore has a cache file of its own. The name
// is the first 24 of the hash's 40 hex digits.
QString gameScanCachePath(const GameProject &project)
{
    const QString key = project.scriptFolder + QLatin1Char('\n') + project.patchFolder +
                        QLatin1Char('\n') + project.codecName + QLatin1Char('\n') +
                        project.sourceCodecName;
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(24);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(folder).filePath(QStringLiteral("Zelvar/game-scans/") + QString::fromLatin1(hash) +
                                 QStringLiteral(".scan"));
}

namespace {

constexpr quint32 CacheMagic = 0x5A475343; // "ZGSC"
// Must be raised when the layout written by encodeScan or writeCache changes; readCache then drops
// the old file and the scripts are scanned anew.
constexpr quint32 CacheVersion = 1;

// The order of the fields must be the same in both operators, as the stream holds no names.
QDataStream &operator<<(QDataStream &out, const FileStamp &stamp)
{
    return out << stamp.size << stamp.modified;
}

QDataStream &operator>>(QDataStream &in, FileStamp &stamp)
{
    return in >> stamp.size >> stamp.modified;
}

// One script's scan as the cache keeps it; the stamps stand beside it in the index.
QByteArray encodeScan(const ScriptScan &scan)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writer and reader name the same stream version, so the format does not follow the version of
    // Qt the program is built with.
    out.setVersion(QDataStream::Qt_5_15);
    // decodeScan reads these fields in the same order and widths. The number of rows goes last,
    // just before the rows.
    out << scan.error << scan.hasPatch << qint32(scan.records) << qint32(scan.translated)
        << qint32(scan.needsReview) << qint32(scan.tooLong) << qint32(scan.unencodable)
        << qint32(scan.sourceChanged) << qint32(scan.rows.size());
    for (const ScannedRecord &row : scan.rows)
        out << qint32(row.command) << qint32(row.flags) << row.needsReview << row.speaker
            << row.voice << row.source << row.translation;
    return bytes;
}

// On false the scan may be half filled and must not be used. The path and the stamps are not
// touched; the caller sets them.
bool decodeScan(const QByteArray &bytes, ScriptScan *scan)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    qint32 records, translated, needsReview, tooLong, unencodable, sourceChanged, rows;
    in >> scan->error >> scan->hasPatch >> records >> translated >> needsReview >> tooLong >>
        unencodable >> sourceChanged >> rows;
    // A row takes more than one byte, so a row count above the number of bytes is damage. The
    // check keeps such a count from asking for a huge allocation: 2000000 rows in a block of 1000
    // bytes are refused.
    if (in.status() != QDataStream::Ok || rows < 0 || rows > bytes.size())
        return false;
    scan->records = records;
    scan->translated = translated;
    scan->needsReview = needsReview;
    scan->tooLong = tooLong;
    scan->unencodable = unencodable;
    scan->sourceChanged = sourceChanged;
    scan->rows.resize(rows);
    QHash<QString, QString> speakers; // one copy of each name
    for (ScannedRecord &row : scan->rows) {
        qint32 command, flags;
        in >> command >> flags >> row.needsReview >> row.speaker >> row.voice >> row.source >>
            row.translation;
        row.command = command;
        row.flags = flags;
        if (!row.speaker.isEmpty()) {
            auto known = speakers.find(row.speaker);
            if (known == speakers.end())
                speakers.insert(row.speaker, row.speaker);
            else
                row.speaker = *known;
        }
    }
    // The stream keeps its first error through later reads, so one test after the loop covers
    // every row.
    return in.status() == QDataStream::Ok;
}

struct CachedScan {
    FileStamp script, patch, review;
    QByteArray bytes;
};

// A cache that cannot be read, has another version or is cut short gives an empty table, which
// only means that every script is scanned.
QHash<QString, CachedScan> readCache(const QString &path)
{
    QHash<QString, CachedScan> cache;
    QByteArray bytes;
    QString error;
    if (!readWholeFile(path, &bytes, &error))
        return cache;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0, version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    if (magic != CacheMagic || version != CacheVersion || count < 0)
        return cache;
    for (int i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString relative;
        CachedScan entry;
        in >> relative >> entry.script >> entry.patch >> entry.review >> entry.bytes;
        cache.insert(relative, entry);
    }
    // Entries read before the break are dropped too, as the last one may be incomplete.
    if (in.status() != QDataStream::Ok)
        cache.clear();
    return cache;
}

// The three lists run in parallel: the same index is the same script in each. Only the stamps of
// the scans are used; the rest is already in the encoded bytes.
void writeCache(const QString &path, const QStringList &scripts, const QVector<ScriptScan> &stamps,
                const QVector<QByteArray> &encoded)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << CacheMagic << CacheVersion << qint32(scripts.size());
    for (int i = 0; i < scripts.size(); ++i)
        out << scripts.at(i) << stamps.at(i).script << stamps.at(i).patch << stamps.at(i).review
            << encoded.at(i);
    QString reason;
    // The cache only saves time: a folder or a write that fails costs the next open a scan.
    if (makeFolders(QFileInfo(path).path(), &reason)) {
        QString error;
        writeWholeFile(path, bytes, &error);
    }
}

// Zero or a negative request means as many threads as the machine suits, but at least one.
int threadCount(int requested)
{
    return requested > 0 ? requested : qMax(1, QThread::idealThreadCount());
}

} // namespace

// Returns false only when the scripts cannot be listed; a cancelled scan returns true. Both
// callbacks run on the calling thread, onListed once before the scans and onScript in the order in
// which the scripts get done, so its index and not the order of calls tells the script.
bool scanGame(const GameProject &project, const GameScanOptions &options,
              const std::function<void(const QStringList &)> &onListed,
              const std::function<void(int, const ScriptScan &)> &onScript,
              const std::atomic<bool> *cancel, QString *error)
{
    QStringList scripts;
    if (!listGameScripts(project, &scripts, error))
        return false;
    if (onListed)
        onListed(scripts);
    const QString cachePath = gameScanCachePath(project);
    const QHash<QString, CachedScan> cache =
        options.useCache ? readCache(cachePath) : QHash<QString, CachedScan>();

    QMutex mutex;
    QWaitCondition ready;
    std::deque<std::pair<int, ScriptScan>> done;
    // Sized before the tasks start, and each task writes only to the elements at its own index.
    // Neither vector may be resized or copied while tasks run.
    QVector<QByteArray> encoded(scripts.size());
    QVector<ScriptScan> stamps(scripts.size());
    // Catches removed scripts: with 120 cached and 119 listed, every scan may come from the cache,
    // yet the file must be written again. A script under a new name is not found in the cache and
    // sets the flag in its task.
    std::atomic<bool> changed{cache.size() != scripts.size()};
    const auto isCancelled = [cancel] { return cancel && cancel->load(); };

    QThreadPool pool;
    // More threads than scripts would be idle: 8 threads for 3 scripts become 3. An empty game
    // still gives the pool a limit of one.
    pool.setMaxThreadCount(qMin(threadCount(options.threads), qMax(1, int(scripts.size()))));
    for (int i = 0; i < scripts.size(); ++i) {
        // The task uses the locals of this function by reference, so the function must not return
        // before the pool is done. Only the index is copied, as the loop changes it.
        pool.start([&, i] {
            ScriptScan scan;
            // A cancelled task skips the reading but still queues an empty scan, because the loop
            // below waits for one result per script.
            if (!isCancelled()) {
                const QString &relative = scripts.at(i);
                const auto cached = cache.constFind(relative);
                bool taken = false;
                if (cached != cache.constEnd()) {
                    const QString patchPath = project.patchPath(relative);
                    scan.relativePath = relative;
                    scan.script = fileStamp(project.scriptPath(relative));
                    scan.patch = fileStamp(patchPath);
                    scan.review = fileStamp(reviewFilePath(patchPath));
                    // The cached bytes are decoded only if all three stamps agree. A patch that
                    // appeared or vanished changes its stamp as well.
                    taken = scan.script == cached->script && scan.patch == cached->patch &&
                            scan.review == cached->review && decodeScan(cached->bytes, &scan);
                    if (taken)
                        encoded[i] = cached->bytes;
                }
                if (!taken) {
                    // Replaces the whole scan, along with anything a failed decode left in it.
                    scan = scanGameScript(project, relative);
                    if (options.useCache)
                        encoded[i] = encodeScan(scan);
                    changed = true;
                }
                // Kept apart from the scan, which is moved into the queue and has gone to the
                // callback by the time the cache is written.
                stamps[i].script = scan.script;
                stamps[i].patch = scan.patch;
                stamps[i].review = scan.review;
            }
            QMutexLocker lock(&mutex);
            done.emplace_back(i, std::move(scan));
            ready.wakeOne();
        });
    }
    int received = 0;
    QMutexLocker lock(&mutex);
    while (received < scripts.size()) {
        // A wait can end without a result being there, so the queue is tested again.
        while (done.empty())
            ready.wait(&mutex);
        std::pair<int, ScriptScan> next = std::move(done.front());
        done.pop_front();
        ++received;
        // The lock is not held during the callback, so a slow receiver does not keep the tasks
        // from delivering their scans.
        lock.unlock();
        if (!isCancelled() && onScript)
            onScript(next.first, next.second);
        lock.relock();
    }
    lock.unlock();
    // The last result is queued before its task has quite ended, and that task still uses the
    // mutex and the condition.
    pool.waitForDone();
    // After a cancel some encoded scans are empty, so the former cache file is left as it is.
    if (options.useCache && changed && !isCancelled())
        writeCache(cachePath, scripts, stamps, encoded);
    return true;
}

// Collects the scans in the order of the list, whatever order they arrive in. If the listing
// fails, the vector is not touched.
bool scanGame(const GameProject &project, const GameScanOptions &options,
              QVector<ScriptScan> *scans, QString *error)
{
    return scanGame(
        project, options, [scans](const QStringList &list) { scans->resize(list.size()); },
        [scans](int index, const ScriptScan &scan) { (*scans)[index] = scan; }, nullptr, error);
}

// The state shared by the scanner and its thread; the thread's function holds a reference to it,
// so the cancel flag lives as long as the scan needs it.
struct GameScanner::Run {
    std::atomic<bool> cancelled{false};
    QThread *thread = nullptr;
};

GameScanner::GameScanner(QObject *parent) : QObject(parent)
{
    // Lets a ScriptScan travel as a signal argument over queued connections.
    qRegisterMetaType<ScriptScan>();
}

GameScanner::~GameScanner()
{
    cancel();
}

// Blocks the caller until the thread has ended. A finished scan also stays current until this is
// called, so it is here that its thread gets deleted.
void GameScanner::cancel()
{
    if (!current)
        return;
    current->cancelled = true;
    // The thread posts to this object until it ends: waited for, so that it never posts to a
    // deleted one. It stops after the scripts being read.
    current->thread->wait();
    // The thread's function holds the Run, and the Run points to the thread. Deleting the thread
    // by hand breaks this circle.
    delete current->thread;
    current.reset();
    running = false;
}

void GameScanner::start(const GameProject &project, const GameScanOptions &options)
{
    cancel();
    auto run = std::make_shared<Run>();
    current = run;
    running = true;
    Run *tag = run.get();
    // The project and the options are captured as copies, since the thread goes on after start has
    // returned.
    run->thread = QThread::create([this, run, project, options, tag] {
        QString error;
        // Queues a call to the thread this object lives in, so the signals are emitted there and
        // running is not changed from the scan thread.
        const auto post = [this, tag](std::function<void()> what) {
            QMetaObject::invokeMethod(
                this,
                [this, tag, what] {
                    if (current.get() == tag)
                        what();
                },
                Qt::QueuedConnection);
        };
        const bool ok = scanGame(
            project, options,
            [&](const QStringList &list) { post([this, list] { emit listed(list); }); },
            [&](int index, const ScriptScan &scan) {
                post([this, index, scan] { emit scriptScanned(index, scan); });
            },
            &run->cancelled, &error);
        // An empty text means the scan ran through. Errors of single scripts are not reported
        // here; they are in the scans already posted.
        post([this, ok, error] {
            running = false;
            emit finished(ok ? QString() : error);
        });
    });
    run->thread->start();
}
