/*
 * Exercises whole-file reading and writing on real files in temporary folders, together with the
 * helpers that classify paths, convert file names and recognise descriptor names. Most write tests
 * prepare a target, call the writer, then check three things: the result or error text, the bytes
 * on disk, and that no temporary file stays beside the target. Special targets such as links,
 * FIFOs and devices must keep their kind after a write. Some tests change state of the whole
 * process, such as the umask or a size limit, and put it back before their checks, because a
 * failed check returns at once.
 */
#include "DeviceNodes.h"
#include "ModelFixture.h"
#include "script/FileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Hidden is needed because the writer's temporary files start with a dot; without it a leftover
// would go unseen. FIFOs, sockets and device nodes are not listed, as that would take
// QDir::System. QDir sorts by name by default, which the comparisons with several names rely on.
QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

#ifdef Q_OS_UNIX
// A local socket bound at path; the descriptor stays open for the test's life.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // A name as long as sun_path is refused as well, since qstrcpy also copies the terminating
    // zero.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    qstrcpy(address.sun_path, name.constData());
    // Binding alone creates the socket's entry in the folder; nothing has to listen for its kind
    // to be seen.
    return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}
#endif

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data appended has
// added. Each run makes its own QTemporaryDir, which is removed when the run returns, so rows
// share no files.
class TestFileIO : public QObject {
    Q_OBJECT

private slots:
    void readsWholeFile_data();
    void readsWholeFile();
    void readRefused_data();
    void readRefused();
    void writeReplacesWholeFile();
    void newFilesFromManyThreadsKeepTheUmask();
    void writeCannotOpen_data();
    void writeCannotOpen();
    void failedWriteKeepsOldFile();
    void kindsOfPaths_data();
    void kindsOfPaths();
    void sameFileThroughOtherPaths();
    void writeKeepsDevice_data();
    void writeKeepsDevice();
    void writeIntoFifo();
    void writeFailureNamesReason_data();
    void writeFailureNamesReason();
    void writeThroughSymbolicLink();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();
    void writeThroughLinkToNothing();
    void writeKeepsHardLinksTogether();
    void longestNameIsWritten();
    void staleTemporaryFilesAreRemoved();
    void signalRemovesTemporaryFile_data();
    void signalRemovesTemporaryFile();
    void readStopsAtTheLimit_data();
    void readStopsAtTheLimit();
    void descriptorNames_data();
    void descriptorNames();
};

void TestFileIO::readsWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty file") << QByteArray();
    // The explicit length keeps the zeros: without it the array would end after "ZTP".
    QTest::addRow("bytes with zeros and high bytes") << QByteArray("ZTP\0\x01\x00\xFF\x80\0", 9);
}

void TestFileIO::readsWholeFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.bin");
    writeFile(path, content);
    // Old content in the output must be replaced, not appended to; for the empty file it must be
    // cleared.
    QByteArray data("stale");
    QString error;
    QVERIFY2(readWholeFile(path, &data, &error), qPrintable(error));
    QCOMPARE(data, content);
}

void TestFileIO::readRefused_data()
{
    QTest::addColumn<QString>("name");      // relative to a temporary directory; empty: no name
    QTest::addColumn<qint64>("sparseSize"); // a file of this size is made there first; 0: none
    QTest::addRow("cancelled dialog") << QString() << qint64(0);
    QTest::addRow("missing file") << "missing.dat" << qint64(0);
    QTest::addRow("a directory") << "folder" << qint64(0);
    // A byte array cannot hold it: the read must not come back empty as if it had succeeded.
    QTest::addRow("larger than a byte array holds") << "huge.dat" << qint64(0x80000001);
}

void TestFileIO::readRefused()
{
    QFETCH(QString, name);
    QFETCH(qint64, sparseSize);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    // Resizing sets the length without writing the data, so on a file system with sparse files
    // this takes almost no space. 0x80000001 is 2147483649, two more than the largest signed
    // 32-bit number.
    if (sparseSize > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (!file.resize(sparseSize))
            QSKIP("This file system cannot make a file of that size");
    }

    // A refused read must leave the caller's array as it was, so it starts with bytes that can be
    // recognised afterwards.
    QByteArray data("untouched");
    QString error;
    QVERIFY(!readWholeFile(path, &data, &error));
    QCOMPARE(error, QStringLiteral("Can't open this file."));
    QCOMPARE(data, QByteArray("untouched"));
}

void TestFileIO::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.dat");
    // The old content is far longer than the new 9 bytes, so any part of it that survived would
    // show as a tail.
    writeFile(path, QByteArray(5000, 'x'));
    QString error;
    QVERIFY2(writeWholeFile(path, QByteArray("new\0bytes", 9), &error), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("new\0bytes", 9));
    QCOMPARE(filesIn(dir), QStringList{"out.dat"});
}

// Threads writing new files at once, as a game build does: each file gets the permissions a new
// file gets, and the process's umask is the same afterwards.
void TestFileIO::newFilesFromManyThreadsKeepTheUmask()
{
    QTemporaryDir dir;
    // The umask belongs to the whole process, so a writer that changed it even for a moment could
    // give another thread's file the wrong permissions. The value returned here is kept to be
    // restored below.
    const mode_t mask = ::umask(027);
    std::vector<std::thread> threads;
    // The threads only count failures; the checks are made in the test's own thread, as QVERIFY
    // would merely return from the lambda.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                const QString path = dir.filePath(QStringLiteral("f%1-%2.dat").arg(t).arg(i));
                if (!writeWholeFile(path, QByteArray("bytes"), nullptr))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The umask can be read only by setting it, so this one call both restores the old mask and
    // fetches the one the threads left. It comes before the checks, so that a failure does not
    // pass 027 on to later tests.
    const mode_t after = ::umask(mask);
    QCOMPARE(after, mode_t(027));
    QCOMPARE(failures.load(), 0);
    const QStringList files = filesIn(dir);
    // 8 threads with 250 files each; a temporary file left behind would raise the number.
    QCOMPARE(files.size(), 2000);
    for (const QString &name : files) {
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0);
        // The mask 07777 drops the file type bits. A new file asks for 0666, and 0666 without the
        // bits of 027 is 0640.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }
}

void TestFileIO::writeCannotOpen_data()
{
    addUnwritableNames();
}

void TestFileIO::writeCannotOpen()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QString error;
    QVERIFY(!writeWholeFile(unwritablePath(dir, name), "data", &error));
    QCOMPARE(error, QStringLiteral("Error opening file for writing."));
    // A refused write must leave nothing behind: the folder is still a folder, and no file, hidden
    // or not, has appeared.
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QCOMPARE(filesIn(dir), QStringList());
}

void TestFileIO::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath("script.dat");
    writeFile(path, "the old script");

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit previous;
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    // Only the soft limit is lowered. The hard limit stays, so that even an unprivileged process
    // may raise the soft one again afterwards.
    rlimit small = previous;
    small.rlim_cur = 4096;
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call fails with an error instead, and that is the path under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    const bool written = writeWholeFile(path, QByteArray(256 * 1024, 'n'), &error);
    // The limit and the handler are put back before any check, since a failed QVERIFY returns at
    // once and would leave later tests with a limit of 4096 bytes.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    // Only the start and the end are fixed; the system's reason stands between them.
    QVERIFY2(error.startsWith(QStringLiteral("Error writing file: ")) &&
                 error.endsWith(QStringLiteral("The file on disk was left as it was.")),
             qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("the old script"));
    QCOMPARE(filesIn(dir), QStringList{"script.dat"});
#else
    QSKIP("Needs a file size limit");
#endif
}

void TestFileIO::kindsOfPaths_data()
{
    QTest::addColumn<QString>("name"); // made in a temporary folder by kindsOfPaths
    QTest::addColumn<int>("kind");     // PathKind
    QTest::addRow("missing") << "missing" << int(PathKind::Missing);
    // The system reports this as "not a directory" rather than "no such file", yet it must count
    // as missing all the same.
    QTest::addRow("below a regular file") << "file/below" << int(PathKind::Missing);
    QTest::addRow("regular file") << "file" << int(PathKind::Regular);
    QTest::addRow("folder") << "folder" << int(PathKind::Directory);
    QTest::addRow("link to a file") << "link" << int(PathKind::Regular);
    QTest::addRow("dangling link") << "dangling" << int(PathKind::Missing);
    // Kept apart from a dangling link: the path cannot be resolved at all, so nothing can be said
    // about what it names.
    QTest::addRow("loop of links") << "loop" << int(PathKind::Unreachable);
    QTest::addRow("FIFO") << "fifo" << int(PathKind::Fifo);
    QTest::addRow("socket") << "socket" << int(PathKind::Socket);
    QTest::addRow("character device") << "/dev/null" << int(PathKind::CharacterDevice);
}

void TestFileIO::kindsOfPaths()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, name);
    QFETCH(int, kind);
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QFile::link(dir.filePath("file"), dir.filePath("link")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    // A symbolic link may be made before its target exists, which lets these two point at each
    // other. Following either one never ends, and the system gives up with an error.
    QVERIFY(QFile::link(dir.filePath("loop2"), dir.filePath("loop")));
    QVERIFY(QFile::link(dir.filePath("loop"), dir.filePath("loop2")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QVERIFY(makeSocket(dir.filePath("socket")));

    // An absolute name such as /dev/null is used as it is; the others are looked up in the
    // temporary folder.
    const PathStatus status = pathStatus(name.startsWith('/') ? name : dir.filePath(name));
    QCOMPARE(int(status.kind), kind);
    if (status.kind == PathKind::Unreachable)
        QCOMPARE(status.reason, QStringLiteral("Too many levels of symbolic links"));
#else
    QSKIP("Needs FIFOs and sockets");
#endif
}

void TestFileIO::sameFileThroughOtherPaths()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.dat"), "x");
    writeFile(dir.filePath("b.dat"), "x");
    QVERIFY(QFile::link(dir.filePath("a.dat"), dir.filePath("link.dat")));
    QCOMPARE(::link(QFile::encodeName(dir.filePath("a.dat")).constData(),
                    QFile::encodeName(dir.filePath("hard.dat")).constData()),
             0);
    // Sameness means one file on disk, not equal text or equal content: a symbolic link, a hard
    // link and a path with "/./" all lead to a.dat, while b.dat holds the same byte and is still
    // another file. Two missing paths are never the same file, even when spelled alike.
    const PathStatus a = pathStatus(dir.filePath("a.dat"));
    QVERIFY(a.sameFileAs(pathStatus(dir.filePath("link.dat"))));
    QVERIFY(a.sameFileAs(pathStatus(dir.filePath("hard.dat"))));
    QVERIFY(a.sameFileAs(pathStatus(dir.path() + "/./a.dat")));
    QVERIFY(!a.sameFileAs(pathStatus(dir.filePath("b.dat"))));
    QVERIFY(!pathStatus(dir.filePath("missing")).sameFileAs(pathStatus(dir.filePath("missing"))));
}

void TestFileIO::writeKeepsDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<uint>("minor"); // of the memory devices, major 1
    QTest::addRow("/dev/null") << "/dev/null" << 3u;
    QTest::addRow("/dev/zero") << "/dev/zero" << 5u;
}

void TestFileIO::writeKeepsDevice()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, device);
    QFETCH(uint, minor);
    // Only root could replace a device node, so only root can show that it is not replaced.
    if (::geteuid() != 0)
        QSKIP("Needs root: anyone else cannot replace a device node anyway");
    if (!DeviceNodes::isCharacterDevice(device, 1, minor))
        QSKIP("No such device here");
    // A node of the test's own first: a write that replaced it must not reach the real one.
    QTemporaryDir dir;
    const QString own = dir.filePath("device");
    if (!DeviceNodes::makeCharacterDevice(own, 1, minor))
        QSKIP("This system makes no device nodes");
    QString error;
    // The result is not checked here: a file system mounted with nodev lets a node be made but not
    // opened. Whether the write succeeds or not, the node must still be there.
    writeWholeFile(own, "bytes for the device", &error);
    QVERIFY2(DeviceNodes::isCharacterDevice(own, 1, minor), "the write replaced the device node");
    // The node itself is not listed, so an empty list means that no regular file was left next to
    // it.
    QCOMPARE(filesIn(dir), QStringList());

    const bool written = writeWholeFile(device, "bytes for the device", &error);
    // Looked up before restoreDevNull, which could hide a replacement, and checked only after it,
    // so that a failure cannot leave the system without its device.
    const bool replaced = !DeviceNodes::isCharacterDevice(device, 1, minor);
    DeviceNodes::restoreDevNull();
    QVERIFY2(written, qPrintable(error));
    QVERIFY(!replaced);
    QVERIFY(QDir("/dev").entryList({QFileInfo(device).fileName() + ".*"}, QDir::System).isEmpty());
#else
    QSKIP("Needs device nodes");
#endif
}

void TestFileIO::writeIntoFifo()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for writing normally waits until someone opens it for reading, so the reader
    // needs a thread of its own. Its readAll ends when the writer closes its end.
    std::thread reader([&]() {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    });
    QString error;
    // More than the 65536 bytes a Linux pipe holds by default, so the write has to go on in pieces
    // while the reader drains it.
    const QByteArray data(100000, 'f');
    const bool written = writeWholeFile(path, data, &error);
    // received belongs to the reader thread until this join; only after it may it be compared.
    reader.join();
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(received, data);
    QCOMPARE(int(pathStatus(path).kind), int(PathKind::Fifo));
    QCOMPARE(filesIn(dir), QStringList());
#else
    QSKIP("Needs FIFOs");
#endif
}

void TestFileIO::writeFailureNamesReason_data()
{
    QTest::addColumn<QString>("path"); // "DIR" stands for a temporary folder
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a folder") << "DIR/folder"
                              << "Error opening file for writing."
                              << "Is a directory";
    QTest::addRow("a missing folder") << "DIR/missing/out.dat"
                                      << "Error opening file for writing."
                                      << "No such file or directory";
    // This device opens normally and fails on each write, so the message is the one for writing
    // and carries the reason itself. The rows that fail on opening keep the reason out of the
    // message.
    QTest::addRow("a full device") << "/dev/full"
                                   << "Error writing file: No space left on device."
                                   << "No space left on device";
    QTest::addRow("a loop of links") << "DIR/loop"
                                     << "Error opening file for writing."
                                     << "Too many levels of symbolic links";
    QTest::addRow("a read-only folder") << "DIR/readonly/out.dat"
                                        << "Error opening file for writing."
                                        << "Permission denied";
}

void TestFileIO::writeFailureNamesReason()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, path);
    QFETCH(QString, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QDir(dir.path()).mkdir("readonly"));
    // Without the write permission no entry can be added to the folder, neither the target nor a
    // temporary file.
    QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(dir.filePath("loop2"), dir.filePath("loop")));
    QVERIFY(QFile::link(dir.filePath("loop"), dir.filePath("loop2")));
    if (reason == QLatin1String("Permission denied") && ::geteuid() == 0)
        QSKIP("root may write into any folder");
    // This must come before DIR is replaced. Afterwards every path starts with '/', and a row such
    // as DIR/missing/out.dat, which is meant not to exist, would be skipped.
    if (path.startsWith('/') && !QFileInfo::exists(path))
        QSKIP("No such device here");
    path.replace("DIR", dir.path());

    QString text, why;
    // The last two outputs differ: text is the whole message for the user, why the system's bare
    // reason.
    QVERIFY(!writeWholeFile(path, "data", &text, &why));
    QCOMPARE(text, error);
    QCOMPARE(why, reason);
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QCOMPARE(QDir(dir.filePath("readonly")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile::setPermissions(dir.filePath("readonly"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#else
    QSKIP("Needs POSIX file kinds");
#endif
}

void TestFileIO::writeThroughSymbolicLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    writeFile(dir.filePath("real/script.dat"), "old");
    QVERIFY(QFile::link(dir.filePath("real/script.dat"), dir.filePath("link.dat")));
    QString error;
    QVERIFY2(writeWholeFile(dir.filePath("link.dat"), "new", &error), qPrintable(error));
    // Renaming a new file over the link would turn it into a regular file and leave the real
    // script old. The link must survive and the bytes must arrive in its target, with no temporary
    // file left in the target's folder.
    QVERIFY(QFileInfo(dir.filePath("link.dat")).isSymLink());
    QCOMPARE(readFile(dir.filePath("real/script.dat")), QByteArray("new"));
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"script.dat"});
}

void TestFileIO::fileNamesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::addRow("Latin-1 letters") << QByteArray("caf\xE9.dat") << "caf\\xe9.dat";
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the b would become part of the escape.
    QTest::addRow("a lone continuation byte") << QByteArray("a\x80"
                                                            "b.dat")
                                              << "a\\x80b.dat";
    // E3 opens a three-byte UTF-8 sequence, and only one more byte follows, so both are shown as
    // escapes.
    QTest::addRow("a cut sequence at the end") << QByteArray("ab\xE3\x81") << "ab\\xe3\\x81";
    QTest::addRow("valid UTF-8 stays") << QByteArray("第一話 Глава.dat") << "第一話 Глава.dat";
    // Valid UTF-8, but it would break a message into two lines, so it is escaped for showing only.
    QTest::addRow("a line feed") << QByteArray("two\nlines.dat") << "two\\x0alines.dat";
}

void TestFileIO::fileNamesKeepTheirBytes()
{
#ifdef Q_OS_UNIX
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString decoded = decodeFileName(name);
    // Decoding must lose nothing: encoding the decoded name gives back the same bytes, even where
    // they are not valid UTF-8. The shown form is for messages and is a separate conversion.
    QCOMPARE(encodeFileName(decoded), name);
    QCOMPARE(shownPath(decoded), shown);

    // Written under the decoded name, found on disk under its own bytes, read back.
    const QString path = decodeFileName(encodeFileName(dir.path()) + '/' + name);
    QString error;
    QVERIFY2(writeWholeFile(path, "bytes", &error), qPrintable(error));
    // Asks the system with the raw bytes, so that a mistake made alike in encoding and decoding
    // cannot hide itself.
    QCOMPARE(::access((encodeFileName(dir.path()) + '/' + name).constData(), F_OK), 0);
    QCOMPARE(int(pathStatus(path).kind), int(PathKind::Regular));
    // The temporary folder may itself be reached through a link, so its canonical form is used for
    // the expected path too.
    QCOMPARE(canonicalPath(path),
             decodeFileName(encodeFileName(canonicalPath(dir.path())) + '/' + name));
    QByteArray data;
    QVERIFY2(readWholeFile(path, &data, &error), qPrintable(error));
    QCOMPARE(data, QByteArray("bytes"));
    // A folder of such a name, made with the ones above it.
    QString reason;
    QVERIFY2(!makeFolders(path + "/below", &reason), "a file stands in the way");
    QCOMPARE(reason, QStringLiteral("Not a directory"));
    // Neither level exists yet, so makeFolders has to create the oddly named parent before vu.
    const QString other = decodeFileName(encodeFileName(dir.path()) + "/d\xE9j\xE0/vu");
    QVERIFY2(makeFolders(other, &reason), qPrintable(reason));
    QCOMPARE(int(pathStatus(other).kind), int(PathKind::Directory));
    QCOMPARE(::access((encodeFileName(dir.path()) + "/d\xE9j\xE0/vu").constData(), F_OK), 0);
#else
    QSKIP("Needs byte file names");
#endif
}

void TestFileIO::writeThroughLinkToNothing()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    // A relative link, from another folder, to a file not made yet.
    QVERIFY(QFile::link("real/made.ztp", dir.filePath("link.ztp")));
    QString error;
    // The link's text is relative to the folder the link is in, not to the working directory of
    // the process. The write has to create real/made.ztp there and leave the link a link.
    QVERIFY2(writeWholeFile(dir.filePath("link.ztp"), "new", &error), qPrintable(error));
    QVERIFY(QFileInfo(dir.filePath("link.ztp")).isSymLink());
    QCOMPARE(readFile(dir.filePath("real/made.ztp")), QByteArray("new"));
    QCOMPARE(readFile(dir.filePath("link.ztp")), QByteArray("new"));
}

void TestFileIO::writeKeepsHardLinksTogether()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    writeFile(dir.filePath("first.ztp"), "the old bytes, longer than the new");
    QCOMPARE(::link(QFile::encodeName(dir.filePath("first.ztp")).constData(),
                    QFile::encodeName(dir.filePath("second.ztp")).constData()),
             0);
    QString error;
    QVERIFY2(writeWholeFile(dir.filePath("second.ztp"), "new", &error), qPrintable(error));
    QCOMPARE(readFile(dir.filePath("first.ztp")), QByteArray("new"));
    QCOMPARE(readFile(dir.filePath("second.ztp")), QByteArray("new"));
    struct stat first, second;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("first.ztp")).constData(), &first), 0);
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("second.ztp")).constData(), &second), 0);
    // Replacing second.ztp by a rename would give it a new inode and leave first.ztp with the old
    // bytes. One inode with a link count of 2 shows that the shared file itself was written.
    QCOMPARE(first.st_ino, second.st_ino);
    QCOMPARE(int(first.st_nlink), 2);
    QCOMPARE(filesIn(dir), (QStringList{"first.ztp", "second.ztp"}));
#else
    QSKIP("Needs hard links");
#endif
}

void TestFileIO::longestNameIsWritten()
{
    QTemporaryDir dir;
    // 255 bytes: the longest name a folder holds; its temporary file must fit as well.
    const QString name = QString(249, QLatin1Char('n')) + QStringLiteral("ы.dat");
    // 249 letters of one byte, two bytes for ы and four for ".dat" make 255. Counted in characters
    // the name has only 254, so a length taken from the QString would be too small.
    QCOMPARE(name.toUtf8().size(), 255);
    // The first round creates the file and the second replaces it; both need a temporary name that
    // fits.
    for (const QByteArray &bytes : {QByteArray("first"), QByteArray("second")}) {
        QString error;
        QVERIFY2(writeWholeFile(dir.filePath(name), bytes, &error), qPrintable(error));
        QCOMPARE(readFile(dir.filePath(name)), bytes);
    }
    QCOMPARE(filesIn(dir), QStringList{name});
}

void TestFileIO::staleTemporaryFilesAreRemoved()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    // The number of a process that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    int status = 0;
    // An ended child keeps its process number until it is waited for, so only after this does the
    // number belong to no process.
    QCOMPARE(::waitpid(child, &status, 0), child);
    const QString dead = QStringLiteral(".a.ztp.zelvar-tmp-%1.AbC123").arg(child);
    const QString alive = QStringLiteral(".b.ztp.zelvar-tmp-1.XyZ789"); // init runs
    // The last part has five characters where the other two names have six, so this is not taken
    // for a temporary file, although its process has ended too.
    const QString unlike = QStringLiteral(".c.ztp.zelvar-tmp-%1.short").arg(child);
    for (const QString &name : {dead, alive, unlike})
        writeFile(dir.filePath(name), "left behind");
    QVERIFY(isTemporaryFileName(dead.toUtf8()));
    QVERIFY(!isTemporaryFileName(unlike.toUtf8()));
    QVERIFY(!isTemporaryFileName("a.ztp"));

    QString error;
    QVERIFY2(writeWholeFile(dir.filePath("new.ztp"), "new", &error), qPrintable(error));
    // Writing any file clears the folder of leftovers from ended processes, whatever target they
    // were for. The file of running process 1 stays, and so does the one whose name does not fit
    // the pattern.
    QCOMPARE(filesIn(dir), (QStringList{alive, unlike, "new.ztp"}));
#else
    QSKIP("Needs processes");
#endif
}

void TestFileIO::signalRemovesTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void TestFileIO::signalRemovesTemporaryFile()
{
#ifdef Q_OS_UNIX
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString target = dir.filePath("big.ztp");
    const QByteArray folder = QFile::encodeName(dir.path());
    // 256 MiB, so that the temporary file exists long enough for the watcher to catch it
    // half-written. It is allocated before the fork, which leaves the child ready to write at
    // once.
    const QByteArray data(256 << 20, 'x');
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The signal comes once the temporary file is being written.
        ::signal(signal, SIG_DFL);
        // The default action is set first, so the child does not depend on what it inherited:
        // under nohup, for example, SIGHUP arrives ignored.
        removeTemporaryFilesOnSignals();
        std::thread watcher([&folder, signal]() {
            for (;;) {
                DIR *entries = ::opendir(folder.constData());
                while (const dirent *entry = entries ? ::readdir(entries) : nullptr) {
                    struct stat info;
                    const QByteArray name = folder + '/' + entry->d_name;
                    // Waits for a size above zero, so the signal strikes after bytes have been
                    // written and not just after the file was created.
                    if (isTemporaryFileName(entry->d_name) &&
                        ::stat(name.constData(), &info) == 0 && info.st_size > 0)
                        ::kill(::getpid(), signal);
                }
                if (entries)
                    ::closedir(entries);
                ::usleep(200);
            }
        });
        // The child never leaves the loop below, so there is no point at which to join. If a write
        // ends before the watcher has seen its temporary file, the next one gives another chance.
        watcher.detach();
        for (;;)
            writeWholeFile(QFile::decodeName(QFile::encodeName(target)), data, nullptr);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must die of the signal itself, not exit normally after cleaning up, so that
    // whoever waits for it can tell it was interrupted.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    // A finished big.ztp may be there from an earlier round of the loop; any other name is a
    // leftover.
    const QStringList left = filesIn(dir);
    QVERIFY2(left.isEmpty() || left == QStringList{"big.ztp"}, qPrintable(left.join(' ')));
#else
    QSKIP("Needs signals");
#endif
}

void TestFileIO::readStopsAtTheLimit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes"); // through a pipe when path is empty
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    // The limit is inclusive: 1000 bytes pass with a limit of 1000, and 1001 do not.
    QTest::addRow("a pipe within the limit")
        << QString() << QByteArray(1000, 'p') << qint64(1000) << true;
    QTest::addRow("a pipe past the limit")
        << QString() << QByteArray(1001, 'p') << qint64(1000) << false;
    // 3145728 bytes against a limit of 3145727. A pipe hands over far less at a time, so the
    // excess shows only in the running total, at the very last byte.
    QTest::addRow("a pipe of many pieces past the limit")
        << QString() << QByteArray(3 << 20, 'p') << qint64((3 << 20) - 1) << false;
    // It has no size to ask for and never ends, so only counting while reading can stop this.
    QTest::addRow("an endless device") << "/dev/zero" << QByteArray() << qint64(1 << 20) << false;
    QTest::addRow("a file past the limit")
        << "FILE" << QByteArray(5000, 'f') << qint64(4999) << false;
    QTest::addRow("a file within the limit")
        << "FILE" << QByteArray(5000, 'f') << qint64(5000) << true;
}

void TestFileIO::readStopsAtTheLimit()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(bool, read);
    QTemporaryDir dir;
    QByteArray data;
    QString error, reason;
    bool done = false;
    if (path.isEmpty()) {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        // The larger texts do not fit into a pipe, so writing them in this thread would wait
        // forever for a reader. Closing the write end gives the reader its end of file.
        std::thread writer([&]() {
            writeToDescriptor(ends[1], bytes.constData(), bytes.size());
            ::close(ends[1]);
        });
        done = readWholeDescriptor(ends[0], &data, &error, &reason, limit);
        // Whatever the reader left is taken, so that the writer ends.
        char rest[4096];
        while (::read(ends[0], rest, sizeof rest) > 0) {
        }
        // The read end stays open until the writer is done: writing to a pipe that has no reader
        // raises SIGPIPE, which would end the whole test by default.
        writer.join();
        ::close(ends[0]);
    } else {
        // FILE stands for a regular file that is made here, as the temporary folder is not known
        // when the rows are added.
        if (path == QLatin1String("FILE")) {
            path = dir.filePath("file");
            writeFile(path, bytes);
        }
        done = readWholeFile(path, &data, &error, &reason, limit);
    }
    QCOMPARE(done, read);
    if (read) {
        QCOMPARE(data, bytes);
    } else {
        QCOMPARE(error, QStringLiteral("Can't open this file."));
        QCOMPARE(
            reason,
            QStringLiteral("larger than %1 bytes, the most a file read whole may hold").arg(limit));
    }
#else
    QSKIP("Needs pipes");
#endif
}

void TestFileIO::descriptorNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("fd");
    QTest::addRow("/dev/stdout") << "/dev/stdout" << 1;
    QTest::addRow("/dev/stderr") << "/dev/stderr" << 2;
    QTest::addRow("/dev/fd/7") << "/dev/fd/7" << 7;
    QTest::addRow("/proc/self/fd/12") << "/proc/self/fd/12" << 12;
    // A path through /proc with a process number counts only when the number is this process's
    // own; the row for process 1 must give -1, because descriptor 3 there is another one.
    QTest::addRow("this process by number")
        << QStringLiteral("/proc/%1/fd/3").arg(QCoreApplication::applicationPid()) << 3;
    QTest::addRow("another process") << "/proc/1/fd/3" << -1;
    QTest::addRow("not a number") << "/dev/fd/x" << -1;
    // Starting like a known name is not enough; the whole path has to match.
    QTest::addRow("a file") << "/dev/stdout.txt" << -1;
}

void TestFileIO::descriptorNames()
{
    QFETCH(QString, path);
    QFETCH(int, fd);
    QCOMPARE(descriptorNamed(path), fd);
}

// A class with Q_OBJECT defined in a .cpp file needs its moc output included after the definition,
// hence the line below.
QTEST_GUILESS_MAIN(TestFileIO)
#include "tst_fileio.moc"
