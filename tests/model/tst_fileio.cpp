#include "ModelFixture.h"
#include "script/FileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestFileIO : public QObject {
    Q_OBJECT

private slots:
    void readsWholeFile_data();
    void readsWholeFile();
    void readRefused_data();
    void readRefused();
    void writeReplacesWholeFile();
    void writeCannotOpen_data();
    void writeCannotOpen();
    void failedWriteKeepsOldFile();
};

void TestFileIO::readsWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("bytes with zeros and high bytes") << QByteArray("ZTP\0\x01\x00\xFF\x80\0", 9);
}

void TestFileIO::readsWholeFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.bin");
    writeFile(path, content);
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
    if (sparseSize > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (!file.resize(sparseSize))
            QSKIP("This file system cannot make a file of that size");
    }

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
    writeFile(path, QByteArray(5000, 'x'));
    QString error;
    QVERIFY2(writeWholeFile(path, QByteArray("new\0bytes", 9), &error), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("new\0bytes", 9));
    QCOMPARE(filesIn(dir), QStringList{"out.dat"});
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
    rlimit small = previous;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    const bool written = writeWholeFile(path, QByteArray(256 * 1024, 'n'), &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("Error writing file: ")) &&
                 error.endsWith(QStringLiteral("The file on disk was left as it was.")),
             qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("the old script"));
    QCOMPARE(filesIn(dir), QStringList{"script.dat"});
#else
    QSKIP("Needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(TestFileIO)
#include "tst_fileio.moc"
