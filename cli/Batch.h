#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// One script to work on: the path to open and the path below the folder it was found in (its
// file name when it was named directly), which the output and companion layouts keep.
struct ScriptFile {
    QString path;
    QString relativePath;
};

// The scripts named by the arguments, in argument order: a file stands for itself (also one
// that does not exist, so that it is reported when opened), a folder for every "*.dat" below
// it, in path order, symbolic links followed within it (a link to a folder outside it is
// reported and not followed). The relative path of a script found in a folder
// is built from the names below that folder, so it is the same whatever the folder's spelling
// and never leaves it. What a folder holds that cannot be worked on goes to problems, one line
// each starting with its path: a FIFO, device or socket named *.dat, a link to nothing or a
// loop of links, a link back to a folder above it, a folder that cannot be read, a folder
// without any script.
QVector<ScriptFile> findScripts(const QStringList &arguments, QStringList *problems);

// Whether a file whose name ends in suffix (".ztp") lies anywhere below the folder.
bool holdsFileBelow(const QString &folder, const QString &suffix);

// relativePath with its last extension replaced by extension (".ztp", ".po", ...): the core's,
// which the game project shares.
QString withExtension(const QString &relativePath, const QString &extension);

// folder/relativePath, the separators of both kept as they are; "." or an empty folder leaves
// relativePath alone.
QString pathBelow(const QString &folder, const QString &relativePath);

// Runs work(i) for every i below count on `threads` threads (the calling thread alone when it
// is 1) and hands every result to deliver(i, result) on the calling thread in the order of i,
// as soon as it and all results before it are done. At most a few results per thread wait for
// their turn, so a batch of large outputs does not pile up in memory.
template <typename Result>
void runInOrder(int count, int threads, const std::function<Result(int)> &work,
                const std::function<void(int, Result &)> &deliver)
{
    if (threads <= 1 || count <= 1) {
        for (int i = 0; i < count; ++i) {
            Result result = work(i);
            deliver(i, result);
        }
        return;
    }
    threads = qMin(threads, count);
    const int window = threads * 4;
    std::vector<std::optional<Result>> done(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable resultReady, slotFree;
    int next = 0;
    int delivered = 0;

    const auto worker = [&]() {
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                slotFree.wait(lock, [&]() { return next >= count || next < delivered + window; });
                if (next >= count)
                    return;
                i = next++;
            }
            Result result = work(i);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done[size_t(i)].emplace(std::move(result));
            }
            resultReady.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(worker);
        } catch (const std::system_error &) {
            // The system grants no more threads (memory for their stacks, a process limit):
            // those already running share the work.
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    if (workers.empty()) {
        runInOrder<Result>(count, 1, work, deliver);
        return;
    }
    for (int i = 0; i < count; ++i) {
        Result result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            resultReady.wait(lock, [&]() { return done[size_t(i)].has_value(); });
            result = std::move(*done[size_t(i)]);
            done[size_t(i)].reset();
        }
        deliver(i, result);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            delivered = i + 1;
        }
        slotFree.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
}

// The number of threads for -j when it is not given: the cores of the machine.
int defaultThreadCount();

// Every worker thread takes address space of its own beyond its work: its stack and the memory
// allocator's arena. Under a limit of the process's address space (ulimit -v) more workers than
// fit end the process, so a batch runs on no more threads than half the room left holds, and on
// at least one. Without a limit, the requested count stands.
int threadsWithinAddressSpace(int requested, qint64 limit, qint64 inUse, qint64 perThread);
// The same for this process and its limit.
int affordableThreads(int requested);
