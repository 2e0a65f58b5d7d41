/*
 * Checks the review marks kept for the records of a patch: setting and clearing them in memory,
 * writing them as JSON, and reading them back. The tests start with the container alone, go on to
 * buildReviewFile and readReviewFile, which work on bytes, and end with writePatchWithReview and
 * loadReviewMarks, which work on files beside a patch. The reader is given the number of records
 * in the script and the bytes of the patch, so it can refuse a record out of range and tell
 * whether the marks were saved with that patch.
 */
#include "script/ReviewMarks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestReviewMarks : public QObject {
    Q_OBJECT

private slots:
    void emptyMarksLeaveNoEntry();
    void roundTripsThroughTheFile();
    // Qt Test calls a slot with the _data suffix to fill the table and then runs the slot of the
    // same name once for each row. It does not run the _data slot as a test of its own.
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void tellsWhetherTheFileWasSavedWithThisPatch();
    void writesBesideThePatchAndRemovesStaleMarks();
    void aMissingFileIsNoMarks();
};

void TestReviewMarks::emptyMarksLeaveNoEntry()
{
    ReviewMarks marks;
    marks.setNeedsReview(3, true);
    marks.setNote(3, QStringLiteral("проверить имя"));
    marks.setCheckSilenced(5, QStringLiteral("doubled-word"), true);
    QCOMPARE(marks.records(), (QList<int>{3, 5}));
    QCOMPARE(marks.needsReviewCount(), 1);
    QCOMPARE(marks.noteCount(), 1);

    // Record 3 still has its note, so clearing one kind of mark must not drop the record from the
    // list.
    marks.setNeedsReview(3, false);
    QCOMPARE(marks.records(), (QList<int>{3, 5}));
    // An empty note counts as no note. With the last mark of record 3 and the last silenced check
    // of record 5 gone, no empty entry may stay, or isEmpty() would be false here.
    marks.setNote(3, QString());
    marks.setCheckSilenced(5, QStringLiteral("doubled-word"), false);
    QVERIFY(marks.isEmpty());
    // A negative record number is ignored, not stored.
    marks.setNeedsReview(-1, true);
    QVERIFY(marks.isEmpty());

    // A changed source alone is a mark of its own.
    marks.setSourceChanged(4, true);
    QCOMPARE(marks.records(), (QList<int>{4}));
    QCOMPARE(marks.sourceChangedCount(), 1);
    QCOMPARE(marks.needsReviewCount(), 0);
    marks.setSourceChanged(4, false);
    QVERIFY(marks.isEmpty());
}

void TestReviewMarks::roundTripsThroughTheFile()
{
    ReviewMarks marks;
    marks.setNeedsReview(0, true);
    marks.setNote(2, QStringLiteral("«кавычки», \"quotes\"\nи вторая строка"));
    // The checks are silenced in the reverse of alphabetical order on purpose: the last comparison
    // of this test expects digits before trailing-space.
    marks.setCheckSilenced(2, QStringLiteral("trailing-space"), true);
    marks.setCheckSilenced(2, QStringLiteral("digits"), true);
    marks.setNeedsReview(1, true);
    marks.setSourceChanged(1, true);
    // The length is given because the literal holds zero bytes: 4 for the magic, 2 for the count
    // of 3, and 2 for each of the three texts make 12. Without it the array would end after ZTP.
    const QByteArray patch("ZTP\0\3\0a\0b\0c\0", 12);

    ReviewMarks read;
    bool matches = false;
    QString error;
    const QByteArray file = buildReviewFile(marks, patch);
    QVERIFY2(readReviewFile(file, 3, patch, &read, &matches, &error), qPrintable(error));
    QVERIFY(matches);
    QCOMPARE(read, marks);
    QVERIFY(read.isSourceChanged(1));
    QVERIFY(!read.isSourceChanged(0));
    // The key is written for the one record that has it, and the format stays version 1.
    QCOMPARE(file.count("\"sourceChanged\""), 1);
    // The space after the colon is part of the searched text, so a change of the JSON layout alone
    // would fail here.
    QVERIFY(file.contains("\"zelvarReview\": 1"));

    // A file of before the mark existed reads as no changed source.
    const QByteArray older = "{\"zelvarReview\": 1, \"patchSha1\": \"\", \"records\": "
                             "[{\"record\": 1, \"needsReview\": true}]}";
    ReviewMarks fromOlder;
    // The match flag is optional: a null pointer in its place leaves the marks to load as usual.
    QVERIFY2(readReviewFile(older, 3, patch, &fromOlder, nullptr, &error), qPrintable(error));
    QVERIFY(fromOlder.needsReview(1));
    QVERIFY(!fromOlder.isSourceChanged(1));
    QCOMPARE(fromOlder.sourceChangedCount(), 0);
    QCOMPARE(read.at(2).silencedChecks,
             (QStringList{QStringLiteral("digits"), QStringLiteral("trailing-space")}));
}

void TestReviewMarks::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The number of records in the script, handed to the reader; it is not a count of entries in
    // the bytes.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("message");

    QTest::addRow("not JSON") << QByteArray("ZTP") << 3
                              << QStringLiteral("not a Zelvar review file");
    QTest::addRow("JSON of another kind")
        << QByteArray(R"({"records": []})") << 3 << QStringLiteral("not a Zelvar review file");
    QTest::addRow("a later version") << QByteArray(R"({"zelvarReview": 2, "records": []})") << 3
                                     << QStringLiteral("format version 2");
    QTest::addRow("no list of records")
        << QByteArray(R"({"zelvarReview": 1})") << 3 << QStringLiteral("no list of records");
    // Record numbers start at 0, so a script of 3 records has 0 to 2, and 3 is the first number to
    // be refused.
    QTest::addRow("a record past the script")
        << QByteArray(R"({"zelvarReview": 1, "records": [{"record": 3, "needsReview": true}]})")
        << 3 << QStringLiteral("record 3 of a script of 3 records");
    QTest::addRow("a negative record")
        << QByteArray(R"({"zelvarReview": 1, "records": [{"record": -1, "needsReview": true}]})")
        << 3 << QStringLiteral("record -1");
    // JSON numbers may have a fraction. 1.5 must be refused as it stands, not cut to record 1,
    // which would put the mark on a wrong text.
    QTest::addRow("a record that is no whole number")
        << QByteArray(R"({"zelvarReview": 1, "records": [{"record": 1.5, "needsReview": true}]})")
        << 3 << QStringLiteral("record 1.5");
}

void TestReviewMarks::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    QFETCH(QString, message);
    ReviewMarks marks;
    // The mark set beforehand shows that a refused read leaves the caller's marks as they were,
    // neither cleared nor half replaced.
    marks.setNeedsReview(1, true);
    const ReviewMarks before = marks;
    QString error;
    QVERIFY(!readReviewFile(bytes, records, QByteArray(), &marks, nullptr, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(marks, before);
}

void TestReviewMarks::tellsWhetherTheFileWasSavedWithThisPatch()
{
    ReviewMarks marks;
    marks.setNeedsReview(0, true);
    const QByteArray file = buildReviewFile(marks, "first patch");
    // The flag starts with the opposite of the expected answer, so the test fails if the reader
    // leaves it alone. Another patch is no error: the read succeeds both times and only the flag
    // differs. The marks and the error text may be left out with null pointers.
    bool matches = true;
    QVERIFY(readReviewFile(file, 1, "second patch", nullptr, &matches, nullptr));
    QVERIFY(!matches);
    QVERIFY(readReviewFile(file, 1, "first patch", nullptr, &matches, nullptr));
    QVERIFY(matches);
}

void TestReviewMarks::writesBesideThePatchAndRemovesStaleMarks()
{
    QTemporaryDir dir;
    const QString patch = dir.filePath(QStringLiteral("s0001.ztp"));
    ReviewMarks marks;
    marks.setNote(1, QStringLiteral("заметка"));
    QString error;
    QVERIFY2(writePatchWithReview(patch, "patch bytes", marks, &error), qPrintable(error));
    // The suffix goes behind the whole file name, so the .ztp ending stays in it.
    QCOMPARE(reviewFilePath(patch), dir.filePath(QStringLiteral("s0001.ztp.review")));
    QVERIFY(QFile::exists(reviewFilePath(patch)));

    ReviewMarks read;
    bool matches = false;
    // The path given is that of the patch, not of the review file. The note is on record 1, so 2
    // is the smallest number of records with which it can load.
    QVERIFY2(loadReviewMarks(patch, "patch bytes", 2, &read, &matches, &error), qPrintable(error));
    QVERIFY(matches);
    QCOMPARE(read, marks);

    // Saving the patch again without marks must not leave the old ones to attach to new texts.
    QVERIFY2(writePatchWithReview(patch, "new bytes", ReviewMarks(), &error), qPrintable(error));
    QVERIFY(!QFile::exists(reviewFilePath(patch)));
    // Removing the review file must not keep the patch itself from being written.
    QFile written(patch);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("new bytes"));
}

void TestReviewMarks::aMissingFileIsNoMarks()
{
    QTemporaryDir dir;
    ReviewMarks marks;
    // Set before loading, so that the check below shows that a missing review file clears old
    // marks, and does not merely leave an empty object empty.
    marks.setNeedsReview(0, true);
    QString error;
    QVERIFY(loadReviewMarks(dir.filePath(QStringLiteral("none.ztp")), QByteArray(), 1, &marks,
                            nullptr, &error));
    QVERIFY(marks.isEmpty());

    const QString patch = dir.filePath(QStringLiteral("bad.ztp"));
    QFile damaged(reviewFilePath(patch));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{");
    // Closed before the load, so that the buffered byte is on disk when the file is opened again.
    damaged.close();
    // A review file that exists but can't be parsed is a failure, unlike a missing one, and the
    // error has to name the review file and not the patch.
    QVERIFY(!loadReviewMarks(patch, QByteArray(), 1, &marks, nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("bad.ztp.review")), qPrintable(error));
}

// The main function made here runs the tests under QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestReviewMarks)
#include "tst_reviewmarks.moc"
