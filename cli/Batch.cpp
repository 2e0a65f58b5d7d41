/*
 * Expands command-line arguments into the files to work on and works out how many threads a batch
 * can afford. findScripts keeps a file argument as it stands and hands a folder to FolderWalk,
 * whose walk and visit call each other down the tree, collecting files by suffix and noting what
 * they skip in the caller's problem list. The stack of folder identities passed along ends cycles
 * of links, and the canonical root keeps linked folders from leading out of the tree.
 * affordableThreads measures this process and leaves the arithmetic to threadsWithinAddressSpace.
 */
#include "cli/Batch.h"

#include "script/FileIO.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks one folder of a folder argument; its path is spelled as the argument spells it.
class FolderWalk {
public:
    FolderWalk(const QString &root, QVector<ScriptFile> *found, QStringList *problems,
               const QString &suffix = QStringLiteral(".dat"))
        : found(found), problems(problems), suffix(suffix), rootCanonical(canonicalPath(root)),
          rootShown(shownPath(root))
    {
    }

    // The caller must already have put this folder's own status on above; the list comes back as
    // it was.
    void walk(const QString &folder, const QString &relative, QVector<PathStatus> &above)
    {
        DIR *dir = ::opendir(encodeFileName(folder).constData());
        if (!dir) {
            report(folder, QStringLiteral("this folder cannot be read (%1), skipped.")
                               .arg(qt_error_string(errno)));
            return;
        }
        // The names are read and the handle closed before the descent, so a deep tree does not
        // hold a directory open per level. Sorting makes the order of the problem lines
        // independent of the file system's.
        QStringList names;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << decodeFileName(name);
        }
        ::closedir(dir);
        names.sort();
        for (const QString &name : qAsConst(names))
            visit(pathBelow(folder, name), relative.isEmpty() ? name : relative + '/' + name, name,
                  above);
    }

private:
    void visit(const QString &path, const QString &relative, const QString &name,
               QVector<PathStatus> &above)
    {
        const PathStatus status = pathStatus(path);
        switch (status.kind) {
        case PathKind::Directory:
            // A link to a folder elsewhere (/, /sys, another game) would bring in what the user
            // did not name.
            if (isSymbolicLink(path) && !insideRoot(canonicalPath(path))) {
                report(path, QStringLiteral("a symbolic link to a folder outside %1, not "
                                            "followed, skipped.")
                                 .arg(rootShown));
                return;
            }
            // Compares file identity, not spelling. With game/a/up linking to game, above holds
            // game and game/a, up matches the first, and the recursion ends there.
            for (const PathStatus &folder : qAsConst(above)) {
                if (folder.sameFileAs(status)) {
                    report(path, QStringLiteral("a symbolic link back to a folder above it, "
                                                "skipped."));
                    return;
                }
            }
            // above holds just the folders on the way down, so the entry is taken off again after
            // the walk. Two links side by side to the same folder are therefore both walked.
            above << status;
            walk(path, relative, above);
            above.removeLast();
            return;
        case PathKind::Regular:
            if (wanted(name))
                found->append({path, relative});
            return;
        case PathKind::Unreachable:
            report(path, QStringLiteral("%1, skipped.").arg(status.reason));
            return;
        case PathKind::Missing:
            // A name without the suffix is passed over silently, while an unreachable path is
            // reported whatever its name, since it could be a folder.
            if (wanted(name))
                report(path, QStringLiteral("a symbolic link to nothing, skipped."));
            return;
        default:
            if (wanted(name))
                report(path, QStringLiteral("%1, not a regular file, skipped.")
                                 .arg(pathKindName(status.kind)));
            return;
        }
    }

    void report(const QString &path, const QString &text)
    {
        if (problems)
            *problems << shownPath(path) + QStringLiteral(": ") + text;
    }

    bool wanted(const QString &name) const { return name.endsWith(suffix, Qt::CaseInsensitive); }

    static bool isSymbolicLink(const QString &path)
    {
        struct stat info;
        return ::lstat(encodeFileName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
    }

    bool insideRoot(const QString &canonical) const
    {
        // A path that cannot be resolved counts as outside, so its link is not followed.
        if (rootCanonical.isEmpty() || canonical.isEmpty())
            return false;
        if (rootCanonical == QLatin1String("/"))
            return true;
        // The added slash keeps /data/game2 from passing as below /data/game. The root / is
        // handled before, because it would become // here.
        return canonical == rootCanonical || canonical.startsWith(rootCanonical + QLatin1Char('/'));
    }

    QVector<ScriptFile> *found;
    QStringList *problems;
    const QString suffix;
    const QString rootCanonical;
    const QString rootShown;
};

} // namespace

QVector<ScriptFile> findScripts(const QStringList &arguments, QStringList *problems)
{
    QVector<ScriptFile> scripts;
    for (const QString &argument : arguments) {
        const PathStatus status = pathStatus(argument);
        if (status.kind != PathKind::Directory) {
            scripts.append({argument, QFileInfo(argument).fileName()});
            continue;
        }
        QVector<ScriptFile> found;
        QVector<PathStatus> above{status};
        FolderWalk(argument, &found, problems).walk(argument, QString(), above);
        // The walk's order is not yet path order: it enters folder a before it meets a.dat, but
        // a.dat sorts before a/x.dat because '.' comes before '/'.
        std::sort(found.begin(), found.end(), [](const ScriptFile &a, const ScriptFile &b) {
            return a.relativePath < b.relativePath;
        });
        if (found.isEmpty() && problems)
            *problems << shownPath(argument) + QStringLiteral(": no *.dat file in this folder.");
        scripts += found;
    }
    return scripts;
}

bool holdsFileBelow(const QString &folder, const QString &suffix)
{
    QVector<ScriptFile> found;
    QVector<PathStatus> above{pathStatus(folder)};
    // Without a problem list the walk is silent, and a folder that cannot be read just adds
    // nothing. The whole tree is walked even after a first match.
    FolderWalk(folder, &found, nullptr, suffix).walk(folder, QString(), above);
    return !found.isEmpty();
}

QString pathBelow(const QString &folder, const QString &relativePath)
{
    if (folder.isEmpty() || folder == QLatin1String("."))
        return relativePath;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relativePath;
    return folder + QLatin1Char('/') + relativePath;
}

int defaultThreadCount()
{
    // The standard library returns 0 when it cannot tell the number.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

int threadsWithinAddressSpace(int requested, qint64 limit, qint64 inUse, qint64 perThread)
{
    if (requested <= 1 || limit <= 0 || perThread <= 0)
        return std::max(requested, 1);
    // With a limit of 1024 MiB, 200 in use and 88 per thread, half the room is 412 MiB, which
    // holds 4 threads. Use beyond the limit counts as no room and still gives 1.
    const qint64 room = std::max<qint64>(limit - inUse, 0) / 2;
    return int(std::clamp<qint64>(room / perThread, 1, requested));
}

int affordableThreads(int requested)
{
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) != 0 || addressSpace.rlim_cur == RLIM_INFINITY)
        return requested;
    // The process's own address space now: the first number of /proc/self/statm, in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    // Stays 0 when the file cannot be opened, and the whole limit then counts as room.
    qint64 inUse = 0;
    if (statm.open(QIODevice::ReadOnly))
        inUse = statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
    rlimit stack{};
    // An unlimited or unknown stack size is counted as 8 MiB, which makes 88 MiB per thread with
    // the sums below.
    const qint64 stackSize =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? qint64(stack.rlim_cur)
            : qint64(8) << 20;
    // glibc reserves 64 MiB of address space for each thread's arena; a few more for the work.
    const qint64 perThread = stackSize + (qint64(64) << 20) + (qint64(16) << 20);
    return threadsWithinAddressSpace(requested, qint64(addressSpace.rlim_cur), inUse, perThread);
}
