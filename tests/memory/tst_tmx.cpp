/*
 * Tests reading and writing of TMX translation memories. Documents go through writeTmx and readTmx
 * in memory and are compared field by field; other tests read fixtures, the output of po2tmx when
 * that program is installed, and small inline files that vary the language attributes. The rest
 * covers refusal: a broken file must give an error and leave the caller's document alone, and text
 * that XML cannot carry is turned away both in writing and in reading. readTmx works on bytes,
 * while loadTmxFile takes a path and uses it in origins and error messages.
 */
#include "script/Tmx.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestTmx : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsTheShapeOfPo2tmx();
    void readsWhatPo2tmxWrites();
    void languagesFromTheHeader_data();
    void languagesFromTheHeader();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void loadedFileIsTheOrigin();
    void textsXmlCannotCarry_data();
    void textsXmlCannotCarry();
    void refusesWhatADeclaredEncodingMangles();
};

void TestTmx::roundTrip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::newRow("plain") << QStringLiteral("待って！") << QStringLiteral("Подожди!");
    // The translation already looks like markup: &amp; has to come back as those five characters
    // and not as &, and ]]> may not stand unescaped in XML text.
    QTest::newRow("markup characters")
        << QStringLiteral("<a> & \"b\"") << QStringLiteral("</seg> &amp; ]]>");
    QTest::newRow("line breaks") << QStringLiteral("一行目\n二行目\n")
                                 << QStringLiteral("Первая\nвторая\n");
    // An XML parser turns a literal CR LF into a single LF, so the carriage return survives only
    // if it is written as a character reference.
    QTest::newRow("carriage return") << QStringLiteral("一\r\n二") << QStringLiteral("Один\r\nдва");
    QTest::newRow("spaces kept") << QStringLiteral("　空白　") << QStringLiteral("  пробелы  ");
    QTest::newRow("outside the plane") << QStringLiteral("𠮷野家") << QStringLiteral("Ёсиноя 😀");
}

void TestTmx::roundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    TmxDocument document;
    document.sourceLanguage = QStringLiteral("ja-JP");
    document.targetLanguage = QStringLiteral("ru");
    // A TMX date is in UTC and goes down to seconds, so this value can be compared exactly after
    // the round trip.
    const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // The second entry has neither origin nor date; it has to come back with an empty origin and
    // an invalid date, not with made-up ones.
    document.entries << MemoryEntry{source, translation, QStringLiteral("s0001.dat#3"), when}
                     << MemoryEntry{QStringLiteral("二"), QStringLiteral("два"), QString(), {}};
    QByteArray bytes;
    QString error;
    QVERIFY2(writeTmx(document, &bytes, &error), qPrintable(error));
    QVERIFY(bytes.contains("<tmx version=\"1.4\">"));
    TmxDocument back;
    QVERIFY2(readTmx(bytes, &back, &error), qPrintable(error));
    QCOMPARE(back.sourceLanguage, QStringLiteral("ja-JP"));
    QCOMPARE(back.targetLanguage, QStringLiteral("ru"));
    QCOMPARE(back.entries.size(), 2);
    QCOMPARE(back.entries[0].source, source);
    QCOMPARE(back.entries[0].translation, translation);
    QCOMPARE(back.entries[0].origin, QStringLiteral("s0001.dat#3"));
    QCOMPARE(back.entries[0].when, when);
    QCOMPARE(back.entries[1].origin, QString());
    QVERIFY(!back.entries[1].when.isValid());
}

void TestTmx::readsTheShapeOfPo2tmx()
{
    // ZELVAR_TEST_DATA_DIR has to be defined by the build as a quoted string, since it is joined
    // to the literal after it at compile time.
    QFile file(QStringLiteral(ZELVAR_TEST_DATA_DIR "/po2tmx.tmx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    TmxDocument document;
    QString error;
    QVERIFY2(readTmx(file.readAll(), &document, &error), qPrintable(error));
    QCOMPARE(document.sourceLanguage, QStringLiteral("ja"));
    QCOMPARE(document.targetLanguage, QStringLiteral("ru"));
    QCOMPARE(document.entries.size(), 3);
    QCOMPARE(document.entries[0].source, QStringLiteral("おはよう！　今日もいい天気だね。"));
    QCOMPARE(document.entries[0].translation,
             QStringLiteral("Доброе утро! Сегодня снова хорошая погода."));
    QCOMPARE(document.entries[1].source,
             QStringLiteral("「ゼルヴァー」の名を聞いたことはあるか？\n港町の朝は早い。"));
    QCOMPARE(document.entries[1].translation,
             QStringLiteral("Слышал ли ты имя «Зельвар»?\nУтро в порту раннее."));
    // An inline code is no text of the segment.
    QCOMPARE(document.entries[2].translation, QStringLiteral("Подожди & стой!"));
}

void TestTmx::readsWhatPo2tmxWrites()
{
    const QString po2tmx = QStandardPaths::findExecutable(QStringLiteral("po2tmx"));
    if (po2tmx.isEmpty())
        QSKIP("po2tmx (Debian translate-toolkit) is not installed; the fixture in its shape is "
              "read by readsTheShapeOfPo2tmx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile po(dir.filePath(QStringLiteral("s0001.po")));
    QVERIFY(po.open(QIODevice::WriteOnly));
    // The first entry, with an empty msgid, is the PO header, and the last has no translation.
    // Neither is a pair, which leaves the two entries expected below.
    po.write("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
             "\"Language: ru\\n\"\n\n"
             "msgctxt \"12\"\nmsgid \"待って！\"\nmsgstr \"Подожди!\"\n\n"
             "msgctxt \"40\"\nmsgid \"一行目\\n二行目\"\nmsgstr \"Первая\\nвторая\"\n\n"
             "msgid \"未訳\"\nmsgstr \"\"\n");
    po.close();
    const QString tmx = dir.filePath(QStringLiteral("s0001.tmx"));
    QProcess process;
    process.start(po2tmx,
                  {QStringLiteral("-l"), QStringLiteral("ru"), QStringLiteral("--source-language"),
                   QStringLiteral("ja"), po.fileName(), tmx});
    // Also false when the program did not start, so the exit code is read only after a real run.
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    TmxDocument document;
    QString error;
    QVERIFY2(loadTmxFile(tmx, &document, &error), qPrintable(error));
    QCOMPARE(document.sourceLanguage, QStringLiteral("ja"));
    QCOMPARE(document.targetLanguage, QStringLiteral("ru"));
    QCOMPARE(document.entries.size(), 2);
    QCOMPARE(document.entries[0].source, QStringLiteral("待って！"));
    QCOMPARE(document.entries[0].translation, QStringLiteral("Подожди!"));
    QCOMPARE(document.entries[1].source, QStringLiteral("一行目\n二行目"));
    QCOMPARE(document.entries[1].translation, QStringLiteral("Первая\nвторая"));
    // The origin is the path of the file that was loaded, which readTmx, given only bytes, could
    // not know.
    QCOMPARE(document.entries[1].origin, tmx);
}

void TestTmx::languagesFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("tmx");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    // The source language stands in the middle, so a reader that went by position instead of
    // srclang would fail both rows that use this.
    const QByteArray three = "<tmx version=\"1.4\"><header srclang=\"ja\"/><body><tu>"
                             "<tuv xml:lang=\"en\"><seg>Wait!</seg></tuv>"
                             "<tuv xml:lang=\"ja\"><seg>待って！</seg></tuv>"
                             "<tuv xml:lang=\"ru-RU\"><seg>Подожди!</seg></tuv></tu></body></tmx>";
    // With no language wanted, the first one that is not the source is taken, here English.
    QTest::newRow("first other language")
        << three << QString() << QStringLiteral("待って！") << QStringLiteral("Wait!");
    QTest::newRow("wanted language, region ignored")
        << three << QStringLiteral("ru") << QStringLiteral("待って！")
        << QStringLiteral("Подожди!");
    // The value *all* names no language as the source, so the first variant of the unit takes that
    // place.
    QTest::newRow("all languages: the first is the source")
        << QByteArray("<tmx version=\"1.4\"><header srclang=\"*all*\"/><body><tu>"
                      "<tuv xml:lang=\"ja\"><seg>はい</seg></tuv>"
                      "<tuv xml:lang=\"ru\"><seg>Да</seg></tuv></tu></body></tmx>")
        << QString() << QStringLiteral("はい") << QStringLiteral("Да");
    // Three things differ at once: lang without the xml prefix, codes in capitals, and the
    // translation ahead of its source.
    QTest::newRow("version 1.1 lang attribute")
        << QByteArray("<tmx version=\"1.1\"><header srclang=\"JA\"/><body><tu>"
                      "<tuv lang=\"RU\"><seg>Да</seg></tuv>"
                      "<tuv lang=\"JA\"><seg>はい</seg></tuv></tu></body></tmx>")
        << QString() << QStringLiteral("はい") << QStringLiteral("Да");
}

void TestTmx::languagesFromTheHeader()
{
    QFETCH(QByteArray, tmx);
    QFETCH(QString, wanted);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    TmxDocument document;
    QString error;
    QVERIFY2(readTmx(tmx, &document, &error, wanted), qPrintable(error));
    QCOMPARE(document.entries.size(), 1);
    QCOMPARE(document.entries[0].source, source);
    QCOMPARE(document.entries[0].translation, translation);
}

void TestTmx::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("tmx");
    // Only the start of the message is compared. For malformed XML that is the line number, as the
    // rest is the parser's own wording.
    QTest::addColumn<QString>("error");
    QTest::newRow("not xml") << QByteArray("msgid \"x\"") << QStringLiteral("line 1:");
    QTest::newRow("other xml") << QByteArray("<xliff version=\"1.2\"/>")
                               << QStringLiteral("line 1: this is not a TMX file (it begins with "
                                                 "<xliff>)");
    QTest::newRow("cut short") << QByteArray("<tmx version=\"1.4\">\n<header srclang=\"ja\"/>\n"
                                             "<body><tu><tuv xml:lang=\"ja\"><seg>は")
                               << QStringLiteral("line 3:");
    QTest::newRow("no header") << QByteArray("<tmx version=\"1.4\"><body/></tmx>")
                               << QStringLiteral("the TMX file has no header");
}

void TestTmx::refusesBrokenFiles()
{
    QFETCH(QByteArray, tmx);
    QFETCH(QString, error);
    TmxDocument document;
    // An entry put in beforehand shows whether a failed read has touched the caller's document.
    document.entries << MemoryEntry{QStringLiteral("x"), QStringLiteral("y"), {}, {}};
    QString got;
    QVERIFY(!readTmx(tmx, &document, &got));
    QVERIFY2(got.startsWith(error), qPrintable(got));
    QCOMPARE(document.entries.size(), 1); // untouched
}

void TestTmx::loadedFileIsTheOrigin()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TmxDocument document;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("missing.tmx"));
    QVERIFY(!loadTmxFile(missing, &document, &error));
    QVERIFY2(error.startsWith(missing + QStringLiteral(": ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("No such file")), qPrintable(error));
}

// Rows of what XML 1.0 does not allow even as a character reference: control characters other than
// tab and line ends, halves of a surrogate pair standing alone, and U+FFFF.
void TestTmx::textsXmlCannotCarry_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("control character") << QStringLiteral("a\x01b");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("x");
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00));
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF));
}

void TestTmx::textsXmlCannotCarry()
{
    QFETCH(QString, text);
    QVERIFY(!xmlCanHold(text));
    TmxDocument document;
    document.entries << MemoryEntry{QStringLiteral("はい"), QStringLiteral("Да"), {}, {}}
                     << MemoryEntry{QStringLiteral("いいえ"), text, {}, {}};
    // The bad text is in the second pair, counted from 1 in the message, so the first is fine when
    // the writer starts; the output still has to be left as it was.
    QByteArray bytes("untouched");
    QString error;
    QVERIFY(!writeTmx(document, &bytes, &error));
    QCOMPARE(error, QStringLiteral("pair 2 holds characters XML cannot carry"));
    QCOMPARE(bytes, QByteArray("untouched"));
    // Tab, line feed and carriage return are the control characters below U+0020 that XML allows,
    // and a complete surrogate pair is allowed too.
    QVERIFY(xmlCanHold(QStringLiteral("tab\tline\ncr\r 😀")));
}

void TestTmx::refusesWhatADeclaredEncodingMangles()
{
    // Found by fuzz_memory: a file declaring an encoding it is not in read as lone surrogates,
    // which the writer could not write back.
    QFile file(QStringLiteral(ZELVAR_TEST_DATA_DIR "/../../../fuzz/regressions/memory/"
                                                   "lone-surrogate-from-declared-encoding.tmx"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    TmxDocument document;
    QString error;
    // Refusing at reading keeps such text out of the memory, where it would make a later writeTmx
    // fail as a whole.
    QVERIFY(!readTmx(file.readAll(), &document, &error));
    QVERIFY2(error.contains(QStringLiteral("holds characters XML cannot carry")),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestTmx)
#include "tst_tmx.moc"
