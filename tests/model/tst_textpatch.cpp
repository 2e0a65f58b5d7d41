/*
 * Checks writing and reading of text patches, which carry the texts of a script's records in
 * record order: a magic ended by a zero byte, a 16-bit count, then UTF-8 texts that each end in a
 * zero byte. Small scripts are built in memory, then patches go through buildTextPatch and
 * applyTextPatch as bytes, or through writeTextPatch and readTextPatch as files, whose messages a
 * recorder collects. Expected bytes are mostly put together by hand, so that a mistake shared by
 * writer and reader still shows. The refusal tests also check that the model's entries, or a file
 * already on disk, stay as they were.
 */
#include "ModelFixture.h"
#include "script/DatObject.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// A script of the given number of records, with other commands between them so that record
// numbers and command indices differ.
void fillRecords(DatObject &model, int records, QTextCodec *sourceCodec)
{
    // The codec is dereferenced here, so it must not be null. Even records become dialogue with
    // the names v0, v2 and so on, odd ones become scene titles, so that a script of two or more
    // records has both kinds of text command.
    CommandList list;
    list.end();
    for (int i = 0; i < records; ++i) {
        const QByteArray text = sourceCodec->fromUnicode(QStringLiteral("source %1").arg(i));
        if (i % 2 == 0)
            list.dialogue(QByteArray("v") + QByteArray::number(i), text);
        else
            list.sceneTitle(text);
        list.jump(0);
    }
    list.end();
    // The model gets the codec that encoded the texts, so a record without an entry can be shown
    // as its source text again, which roundTrip relies on.
    model.sourceCodec = sourceCodec;
    list.fill(model);
}

QVector<int> recordIndices(const DatObject &model)
{
    // Starting from -1 finds the first text command. The walk ends at -1 or when the model returns
    // the command it was given; without that second check such an answer would repeat forever.
    QVector<int> records;
    for (int r = model.nextTextCommand(-1); r != -1; r = model.nextTextCommand(r)) {
        if (!records.isEmpty() && records.last() == r)
            break;
        records.append(r);
    }
    return records;
}

// A patch as its layout reads, written here without the model's code.
QByteArray patchBytes(const QStringList &texts, int count = -1)
{
    // A negative count means the real number of texts. Any other value is written as it is, which
    // lets the tests make files whose count and texts disagree.
    if (count < 0)
        count = texts.size();
    // Length 4 takes in the literal's own closing zero byte, which ends the magic.
    QByteArray bytes("ZTP", 4);
    // The count is written low byte first: 0x8000 becomes 00 80. Only 16 bits are kept, so 0xFFFF
    // is the largest count that comes out unchanged.
    bytes.append(char(count & 0xFF));
    bytes.append(char((count >> 8) & 0xFF));
    for (const QString &text : texts)
        bytes += text.toUtf8() + QByteArray(1, '\0');
    return bytes;
}

using Entries = QVector<QPair<int, QString>>;

// Gives the entries in the order the model holds them, with command indices and not record
// numbers. Comparing two of these lists therefore also catches entries that were moved, added or
// dropped.
Entries entriesOf(const DatObject &model)
{
    Entries entries;
    for (const LocalizedText &entry : model.localizedTexts)
        entries.append({entry.commandIndex, entry.text});
    return entries;
}

QTextCodec *shiftJis()
{
    // Qt owns the codec, so callers don't delete it. The result is null if the Qt build lacks
    // Shift-JIS.
    return QTextCodec::codecForName("Shift-JIS");
}

// Loads a patch the reader must refuse into a script of four records with one typed text, as
// bytes and from a file; the model must come out as it went in both times.
void loadRefusedPatch(const QByteArray &file, QString *error, QStringList *messages)
{
    // A failed check in here leaves only this function, not the test that called it. Callers
    // therefore ask QTest::currentTestFailed() before they look at the error and the messages.
    QTemporaryDir dir;
    const QString path = dir.filePath("refused.ztp");
    writeFile(path, file);

    DatObject model;
    fillRecords(model, 4, shiftJis());
    model.setLocalizedText(recordIndices(model).at(1), "typed");
    const Entries before = entriesOf(model);
    QVERIFY(!model.applyTextPatch(file, error));
    QCOMPARE(entriesOf(model), before);

    // The recorder is created after the load from bytes, so messages holds what the load from the
    // file reports. Callers expect it to be exactly one message, equal to the error from the
    // bytes.
    MessageRecorder recorder;
    model.readTextPatch(path);
    *messages = recorder.messages;
    QCOMPARE(entriesOf(model), before);
}

} // namespace

class TestTextPatch : public QObject {
    Q_OBJECT

private slots:
    void writtenBytes_data();
    void writtenBytes();
    void roundTrip_data();
    void roundTrip();
    void countMismatch_data();
    void countMismatch();
    void rejectedHeader_data();
    void rejectedHeader();
    void longerMagicAccepted();
    void damagedFile_data();
    void damagedFile();
    void countField_data();
    void countField();
    void countAboveSignedRange();
    void countsCompared_data();
    void countsCompared();
    void surplusReported();
    void invalidUtf8_data();
    void invalidUtf8();
    void bytesBehindTheLastText_data();
    void bytesBehindTheLastText();
    void trailingBytesIgnoredOnRequest();
    void notUtf8Text_data();
    void notUtf8Text();
    void controlCharacterOfTheSourceLoads();
    void scriptWithoutRecords();
    void fileCannotBeRead_data();
    void fileCannotBeRead();
    void writerRefusals_data();
    void writerRefusals();
    void mostEntriesWritten();
    void fileCannotBeWritten_data();
    void fileCannotBeWritten();
};

void TestTextPatch::writtenBytes_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected");
    // Without entries the patch is still whole: 4 bytes of magic and 2 of count. In the next row
    // the empty text takes a single zero byte, so the length is 6 + 2 + 1 + 2 = 11.
    QTest::addRow("no entries") << QStringList() << QByteArray("\x5A\x54\x50\x00\x00\x00", 6);
    QTest::addRow("a, empty, b") << QStringList{"a", "", "b"}
                                 << QByteArray("\x5A\x54\x50\x00\x03\x00\x61\x00\x00\x62\x00", 11);
    QTest::addRow("UTF-8 without byte-order mark")
        << QStringList{QString::fromUtf8("я")} << QByteArray("ZTP\0\x01\x00\xD1\x8F\x00", 9);
    // The first text has 1 + 2 + 3 bytes and the second 4, each with a zero byte: 6 + 7 + 5 = 18.
    // The literal is split after \x00 because the letter a is a hex digit and would be read as
    // part of the escape.
    QTest::addRow("one, two, three and four bytes a character")
        << QStringList{QString::fromUtf8("aé€"), QString::fromUtf8("😀")}
        << QByteArray("ZTP\0\x02\x00"
                      "a\xC3\xA9\xE2\x82\xAC\x00\xF0\x9F\x98\x80\x00",
                      18);
    // What an unpaired surrogate becomes is the UTF-8 codec's rule, which differs between the
    // toolkit's versions.
    const QString unpaired = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    // The last three bytes are the zero byte that ends the first text, the letter c, and its own
    // zero byte.
    QTest::addRow("unpaired surrogate")
        << QStringList{unpaired, QStringLiteral("c")}
        << QByteArray("ZTP\0\x02\x00", 6) +
               QTextCodec::codecForName("UTF-8")->fromUnicode(unpaired) + QByteArray("\0c\0", 3);
}

void TestTextPatch::writtenBytes()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);
    DatObject model;
    fillRecords(model, texts.size(), shiftJis());
    const QVector<int> records = recordIndices(model);
    // Setting an empty text still makes an entry: the row with the empty text in the middle
    // expects a count of 3, not 2.
    for (int i = 0; i < texts.size(); ++i)
        model.setLocalizedText(records.at(i), texts.at(i));

    QByteArray patch;
    QString error;
    QVERIFY(model.buildTextPatch(&patch, &error));
    QCOMPARE(patch, expected);

    // The same patch is written once more through a file, which must hold the same bytes as the
    // built array, with no message for a successful write.
    QTemporaryDir dir;
    MessageRecorder recorder;
    model.writeTextPatch(dir.filePath("t.ztp"));
    QCOMPARE(recorder.messages, QStringList());
    QCOMPARE(readFile(dir.filePath("t.ztp")), expected);
}

void TestTextPatch::roundTrip_data()
{
    QTest::addColumn<QStringList>("texts");
    // The codec of the script's source texts only. The patch is UTF-8 whatever it is, so a text
    // may hold characters which that codec lacks, like the musical clef in the mixed row.
    QTest::addColumn<QByteArray>("sourceCodec");
    QTest::addRow("Cyrillic, CP1251 script")
        << QStringList{QString::fromUtf8("Привет, путник!"), QString::fromUtf8("Ёлка\nи ёж"),
                       QString::fromUtf8("Щ")}
        << QByteArray("CP1251");
    QTest::addRow("Japanese, Shift-JIS script")
        << QStringList{QString::fromUtf8("こんにちは、世界"),
                       QString::fromUtf8("ブラモリア・ゼルバー"), QString::fromUtf8("「はい」")}
        << QByteArray("Shift-JIS");
    QTest::addRow("mixed scripts and symbols")
        << QStringList{QString::fromUtf8("Да / はい / yes"), "", QString::fromUtf8("♪ 𝄞 ~")}
        << QByteArray("Shift-JIS");
    // U+FEFF at the start belongs to the text here. A decoder that takes it for a byte-order mark
    // and drops it would lose the character, and this row would fail.
    QTest::addRow("text that begins with a byte-order mark")
        << QStringList{QString(QChar(0xFEFF)) + "after the mark", "plain"} << QByteArray("CP1251");
}

void TestTextPatch::roundTrip()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, sourceCodec);
    QTextCodec *const codec = QTextCodec::codecForName(sourceCodec);

    DatObject translated;
    // Two records more than there are texts, so that the patch is shorter than the script and the
    // last records stay untranslated.
    fillRecords(translated, texts.size() + 2, codec);
    const QVector<int> records = recordIndices(translated);
    for (int i = 0; i < texts.size(); ++i)
        translated.setLocalizedText(records.at(i), texts.at(i));

    QTemporaryDir dir;
    const QString path = dir.filePath("round.ztp");
    MessageRecorder recorder;
    translated.writeTextPatch(path);

    DatObject reopened;
    fillRecords(reopened, texts.size() + 2, codec);
    reopened.readTextPatch(path);
    // The recorder has been there since before the write, so one comparison covers the messages of
    // both writing and reading.
    QCOMPARE(recorder.messages, QStringList());
    QCOMPARE(entriesOf(reopened), entriesOf(translated));
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(reopened.localizedText(records.at(i)), texts.at(i));
    // The first record behind the patch's texts must still show its source text and not an empty
    // one.
    QCOMPARE(reopened.localizedText(records.at(texts.size())),
             QStringLiteral("source %1").arg(texts.size()));
}

void TestTextPatch::countMismatch_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("patch");
    QTest::addColumn<QVector<int>>("enteredBefore");   // record numbers given a text first
    QTest::addColumn<QVector<int>>("expectedRecords"); // record number of each entry, in order
    QTest::addColumn<QStringList>("expectedTexts");

    QTest::addRow("2 texts into 5 records") << 5 << QStringList{"one", "two"} << QVector<int>{}
                                            << QVector<int>{0, 1} << QStringList{"one", "two"};
    // Texts typed for records 3 and 0 stand in that order. The patch replaces the text of record 0
    // in its place, appends record 1, and does not touch record 3, which it has no text for. That
    // gives the order 3, 0, 1.
    QTest::addRow("2 texts into 5 records with entries behind them")
        << 5 << QStringList{"one", "two"} << QVector<int>{3, 0} << QVector<int>{3, 0, 1}
        << QStringList{"typed 3", "one", "two"};
    // The surplus has no record: it is left out, not piled onto the last record.
    QTest::addRow("5 texts into 2 records")
        << 2 << QStringList{"one", "two", "three", "four", "five"} << QVector<int>{}
        << QVector<int>{0, 1} << QStringList{"one", "two"};
    // The patch reaches records 0, 1 and 2. Records 2 and 0 have entries already and keep their
    // places, and only record 1 is added at the end, so the third text comes first in the list.
    QTest::addRow("entries replaced where they stand")
        << 4 << QStringList{"one", "two", "three"} << QVector<int>{2, 0} << QVector<int>{2, 0, 1}
        << QStringList{"three", "one", "two"};
}

void TestTextPatch::countMismatch()
{
    QFETCH(int, records);
    QFETCH(QStringList, patch);
    QFETCH(QVector<int>, enteredBefore);
    QFETCH(QVector<int>, expectedRecords);
    QFETCH(QStringList, expectedTexts);

    DatObject model;
    fillRecords(model, records, shiftJis());
    const QVector<int> indices = recordIndices(model);
    QCOMPARE(indices.size(), records);
    for (int record : enteredBefore)
        model.setLocalizedText(indices.at(record), QStringLiteral("typed %1").arg(record));

    QString error;
    // This form of applyTextPatch takes no PatchCountMismatch and loads what fits, so differing
    // counts are no failure here. countsCompared tests the form that can refuse them.
    QVERIFY2(model.applyTextPatch(patchBytes(patch), &error), qPrintable(error));
    // The table speaks of record numbers, while entries hold command indices, so each number is
    // looked up in indices first.
    Entries expected;
    for (int i = 0; i < expectedRecords.size(); ++i)
        expected.append({indices.at(expectedRecords.at(i)), expectedTexts.at(i)});
    QCOMPARE(entriesOf(model), expected);
}

void TestTextPatch::rejectedHeader_data()
{
    // These files do not begin with the three bytes ZTP in capitals, so they are told to be
    // another kind of file. Files that do begin with them but break off later are reported as
    // damaged; those rows are in damagedFile_data.
    QTest::addColumn<QByteArray>("file");
    QTest::addRow("lower-case ztp") << QByteArray("ztp\0\x01\x00x\0", 8);
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("ZT and its zero byte") << QByteArray("ZT\0P\x01\x00x\0", 8);
    QTest::addRow("zero byte first") << QByteArray("\0ZTP\x01\x00x\0", 8);
    QTest::addRow("a script file") << ScriptBuilder().sceneTitle("t").script();
}

void TestTextPatch::rejectedHeader()
{
    QFETCH(QByteArray, file);
    QString error;
    QStringList messages;
    loadRefusedPatch(file, &error, &messages);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(error, QStringLiteral("This is not 'Zelvar Text Patch' file!"));
    QCOMPARE(messages, QStringList{error});
}

void TestTextPatch::longerMagicAccepted()
{
    // The magic runs up to its zero byte and only has to begin with ZTP. Here the zero byte is at
    // offset 5, so the count is read from offset 6 and not from 4. A reader with a fixed header of
    // 6 bytes would take the wrong bytes for the count.
    DatObject model;
    fillRecords(model, 2, shiftJis());
    // 6 bytes of magic, 2 of count, then 6 and 7 for the texts make 21. The literal is split
    // because the f of first would otherwise be taken into the hex escape before it.
    QByteArray file("ZTP-2\0\x02\x00"
                    "first\0second\0",
                    21);
    QString error;
    QVERIFY2(model.applyTextPatch(file, &error), qPrintable(error));
    const QVector<int> records = recordIndices(model);
    QCOMPARE(entriesOf(model), (Entries{{records.at(0), "first"}, {records.at(1), "second"}}));
}

void TestTextPatch::damagedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = patchBytes({"one", "two", "three"});
    QTest::addRow("magic without its zero byte") << QByteArray("ZTP") << "count";
    QTest::addRow("ends after the magic") << QByteArray("ZTP\0", 4) << "count";
    QTest::addRow("ends inside the count") << QByteArray("ZTP\0\x03", 5) << "count";
    // The last text and its zero byte take 6 bytes, so the cut falls exactly between two texts and
    // only the count tells that one is gone.
    QTest::addRow("ends before the last text") << whole.left(whole.size() - 6) << "2 of its 3";
    // A text without its zero byte is not counted as read, even though its letters are all there:
    // it may have been cut short.
    QTest::addRow("last text without its zero byte")
        << whole.left(whole.size() - 1) << "2 of its 3";
    QTest::addRow("count larger than the texts") << patchBytes({"one", "two"}, 5) << "2 of its 5";
    QTest::addRow("no texts behind the count") << patchBytes({}, 1) << "0 of its 1";
}

void TestTextPatch::damagedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    QStringList messages;
    loadRefusedPatch(file, &error, &messages);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(error.contains("damaged") && error.contains(reason), qPrintable(error));
    QCOMPARE(messages, QStringList{error});
}

void TestTextPatch::countField_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("textsInFile");
    QTest::addColumn<QString>("refusal"); // empty: the file loads
    // The script has two records, yet a patch of no texts loads without a message, since
    // readTextPatch loads what fits. With PatchCountMismatch::Refuse an empty patch is refused, as
    // countsCompared_data shows.
    QTest::addRow("count 0") << 0 << 0 << QString();
    // Texts the count leaves out make a damaged file, not a silent nothing.
    QTest::addRow("count 0 with two texts") << 0 << 2 << "14 bytes follow the last of the 0 texts";
    // The count is unsigned: 0x8000 and above are no "nothing", they want that many texts.
    QTest::addRow("count 0x8000 with two texts") << 0x8000 << 2 << "2 of its 32768";
    QTest::addRow("count 0xFFFF with two texts") << 0xFFFF << 2 << "2 of its 65535";
}

void TestTextPatch::countField()
{
    QFETCH(int, count);
    QFETCH(int, textsInFile);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ztp");
    QStringList texts;
    for (int i = 0; i < textsInFile; ++i)
        texts << QStringLiteral("text %1").arg(i);
    writeFile(path, patchBytes(texts, count));

    DatObject model;
    fillRecords(model, 2, shiftJis());
    MessageRecorder recorder;
    model.readTextPatch(path);
    // Holds for each row: a count of 0 stores nothing, and a refused patch must not leave the
    // texts read before the error.
    QVERIFY(model.localizedTexts.isEmpty());
    if (refusal.isEmpty()) {
        QCOMPARE(recorder.messages, QStringList());
        return;
    }
    QCOMPARE(recorder.messages.size(), 1);
    QVERIFY2(recorder.messages.at(0).contains(refusal), qPrintable(recorder.messages.at(0)));
}

void TestTextPatch::countAboveSignedRange()
{
    // 0x8000 texts for as many records: all of them load, the last into the last record.
    const int count = 0x8000;
    DatObject model;
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        // Each command is a text record here, with no others between them, so the record number is
        // also the command index. The last entry is therefore expected at command 32767.
        model.addCommand(8 + 4 * i, QByteArray("\x75\x01\x00t", 4));
        texts << QString::number(i % 10);
    }
    TextPatchLoad load;
    QString error;
    // PatchCountMismatch::Refuse makes the test strict: a count taken as negative or cut short
    // would differ from the number of records and fail the load.
    QVERIFY2(model.applyTextPatch(patchBytes(texts), PatchCountMismatch::Refuse, &load, &error),
             qPrintable(error));
    QCOMPARE(load.texts, count);
    QCOMPARE(load.records, count);
    QCOMPARE(model.localizedTexts.size(), count);
    QCOMPARE(model.localizedTexts.last().commandIndex, count - 1);
    QCOMPARE(model.localizedTexts.last().text, QString::number((count - 1) % 10));
}

void TestTextPatch::countsCompared_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("texts");
    // Kept as int in the table, because a column of the enum type would need that type registered
    // with Qt's meta-type system. countsCompared casts it back.
    QTest::addColumn<int>("mismatch"); // PatchCountMismatch
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("storedTexts");
    QTest::addColumn<int>("ignoredTexts");
    const int refuse = int(PatchCountMismatch::Refuse);
    const int fit = int(PatchCountMismatch::LoadWhatFits);
    QTest::addRow("equal counts, refusing") << 3 << 3 << refuse << true << 3 << 0;
    QTest::addRow("fewer texts, refusing") << 3 << 2 << refuse << false << 0 << 0;
    // The surplus is counted even when the patch is refused: 5 texts for 3 records give 2 ignored
    // texts, while none is stored.
    QTest::addRow("more texts, refusing") << 3 << 5 << refuse << false << 0 << 2;
    QTest::addRow("empty patch, refusing") << 3 << 0 << refuse << false << 0 << 0;
    QTest::addRow("fewer texts, loading what fits") << 3 << 2 << fit << true << 2 << 0;
    QTest::addRow("more texts, loading what fits") << 3 << 5 << fit << true << 3 << 2;
}

void TestTextPatch::countsCompared()
{
    QFETCH(int, records);
    QFETCH(int, texts);
    QFETCH(int, mismatch);
    QFETCH(bool, loads);
    QFETCH(int, storedTexts);
    QFETCH(int, ignoredTexts);
    DatObject model;
    fillRecords(model, records, shiftJis());
    QStringList patch;
    for (int i = 0; i < texts; ++i)
        patch << QStringLiteral("patch %1").arg(i);

    TextPatchLoad load;
    QString error;
    QCOMPARE(model.applyTextPatch(patchBytes(patch), PatchCountMismatch(mismatch), &load, &error),
             loads);
    // The numbers in load are filled in on refusal too, so that a caller can show both counts
    // before deciding whether to load what fits.
    QCOMPARE(load.texts, texts);
    QCOMPARE(load.records, records);
    QCOMPARE(load.ignoredTexts, ignoredTexts);
    QCOMPARE(model.localizedTexts.size(), storedTexts);
    const QVector<int> indices = recordIndices(model);
    // Three ways to list the records must agree: the model's own list, the one handed out with the
    // load, and the walk with nextTextCommand. The order matters, as text i belongs to the command
    // at place i.
    QCOMPARE(model.recordCommands(), indices);
    QCOMPARE(load.recordCommands, indices);
    for (int i = 0; i < storedTexts; ++i)
        QCOMPARE(model.localizedText(indices.at(i)), QStringLiteral("patch %1").arg(i));
    if (!loads) {
        // The error has to begin with the text that patchCountMismatchText gives for the same
        // counts, and that text has to name both numbers.
        const QString counts = patchCountMismatchText(texts, records);
        QVERIFY2(error.startsWith(counts), qPrintable(error));
        QVERIFY2(counts.contains(QString::number(texts)) &&
                     counts.contains(QString::number(records)),
                 qPrintable(counts));
    }
}

void TestTextPatch::surplusReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ztp");
    writeFile(path, patchBytes({"one", "two", "three", "four"}));
    DatObject model;
    fillRecords(model, 2, shiftJis());
    MessageRecorder recorder;
    model.readTextPatch(path);
    // Loading succeeds, but the 4 - 2 = 2 texts left over are reported once, so they don't vanish
    // unnoticed.
    QCOMPARE(recorder.messages,
             QStringList{"2 texts of the text patch beyond the script's 2 records were ignored."});
    const QVector<int> indices = recordIndices(model);
    QCOMPARE(entriesOf(model), (Entries{{indices.at(0), "one"}, {indices.at(1), "two"}}));
}

void TestTextPatch::invalidUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    // Offsets count from the start of the file, beginning with 0, while texts are numbered from 1
    // in the message.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("text");
    // Two texts, each as raw bytes; the first starts at offset 6.
    const auto file = [](const QByteArray &first, const QByteArray &second) {
        return QByteArray("ZTP\0\x02\x00", 6) + first + '\0' + second + '\0';
    };
    // The bad byte comes after three good letters: 6 + 3 = 9. In the next row the second text
    // begins at 6 + 3 = 9 as well, since "ok" and its zero byte take three bytes.
    QTest::addRow("Latin-1 byte in the first text") << file("caf\xE9", "ok") << 9 << 1;
    QTest::addRow("stray continuation byte") << file("ok", "\x80x") << 9 << 2;
    // The offset is that of the byte that begins the sequence, not of the zero byte where its
    // second half is missing: 9 + 2 = 11.
    QTest::addRow("cut two-byte sequence at the text's end") << file("ok", "ab\xD1") << 11 << 2;
    // These three rows have the bit pattern of UTF-8 sequences but are forbidden by the standard:
    // a slash written in two bytes, the surrogate U+D800, and U+110000, one past the last code
    // point.
    QTest::addRow("overlong slash") << file("\xC0\xAF", "ok") << 6 << 1;
    QTest::addRow("encoded surrogate") << file("\xED\xA0\x80", "ok") << 6 << 1;
    QTest::addRow("above U+10FFFF") << file("ok", "\xF4\x90\x80\x80") << 9 << 2;
}

void TestTextPatch::invalidUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(int, offset);
    QFETCH(int, text);
    QString error;
    QStringList messages;
    loadRefusedPatch(file, &error, &messages);
    if (QTest::currentTestFailed())
        return;
    // The space behind the offset is part of the searched text. Without it an expected 9 would
    // also be found in a wrong 90.
    QVERIFY2(
        error.contains(
            QStringLiteral("text %1 is not valid UTF-8 at byte offset %2 ").arg(text).arg(offset)),
        qPrintable(error));
    QCOMPARE(messages, QStringList{error});
}

void TestTextPatch::bytesBehindTheLastText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    // With a count of 1, reading ends behind "one". What remains is "two" and its zero byte, 4
    // bytes.
    QTest::addRow("a text the count leaves out")
        << patchBytes({"one", "two"}, 1) << "4 bytes follow the last of the 1 texts";
    QTest::addRow("bytes without a zero byte") << patchBytes({"one", "two"}) + "tail"
                                               << "4 bytes follow the last of the 2 texts";
    // A single zero byte could pass for one more empty text, but the count does not include it, so
    // the file is refused like the others.
    QTest::addRow("a lone zero byte")
        << patchBytes({"one"}) + QByteArray(1, '\0') << "1 bytes follow the last of the 1 texts";
    QTest::addRow("a count of 0 with texts behind it")
        << patchBytes({"one"}, 0) << "4 bytes follow the last of the 0 texts";
}

void TestTextPatch::bytesBehindTheLastText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    QStringList messages;
    loadRefusedPatch(file, &error, &messages);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(error.contains("damaged") && error.contains(reason) &&
                 error.endsWith("Nothing was loaded."),
             qPrintable(error));
    QCOMPARE(messages, QStringList{error});
}

void TestTextPatch::trailingBytesIgnoredOnRequest()
{
    QStringList texts;
    QString error;
    int trailing = -1;
    QVERIFY2(readTextPatchTexts(patchBytes({"one", "two", "three"}, 2), &texts, &error,
                                PatchTrailingBytes::Ignore, &trailing),
             qPrintable(error));
    QCOMPARE(texts, (QStringList{"one", "two"}));
    // The third text, "three", and its zero byte are left: 6 bytes. They are not counted in texts
    // but in bytes.
    QCOMPARE(trailing, 6);
    // The variable still holds 6 from the call before, so the 0 below shows that it is written
    // also when nothing follows the last text.
    QVERIFY(readTextPatchTexts(patchBytes({"one"}), &texts, &error, PatchTrailingBytes::Refuse,
                               &trailing));
    QCOMPARE(trailing, 0);
}

void TestTextPatch::notUtf8Text_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    // UTF-16 texts behind a good header: each text in little or big endian, ended by one zero
    // byte or by two.
    const auto utf16 = [](const QStringList &texts, bool bigEndian, int terminator) {
        QByteArray file("ZTP\0", 4);
        file += char(texts.size());
        file += char(0);
        for (const QString &text : texts) {
            for (const QChar c : text) {
                const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
                file += bigEndian ? high : low;
                file += bigEndian ? low : high;
            }
            file += QByteArray(terminator, '\0');
        }
        return file;
    };
    const QStringList cyrillic{"Один", "Два", "Три", "Четыре"};
    // In these Cyrillic words no byte is zero and each is below 0x80, so the file has four texts
    // of valid UTF-8 and its count is right. Only the control characters give it away: U+041E is
    // stored as 1E 04, so 1E is the first one met. In big-endian order it is 04.
    QTest::addRow("UTF-16LE Cyrillic, one zero byte each")
        << utf16(cyrillic, false, 1) << "holds the control character U+001e";
    QTest::addRow("UTF-16BE Cyrillic, one zero byte each")
        << utf16(cyrillic, true, 1) << "holds the control character U+0004";
    // With two zero bytes behind each word, the second one reads as an empty text. The count of 4
    // is used up after two words, and the other two are left over.
    QTest::addRow("UTF-16LE Cyrillic, two zero bytes each")
        << utf16(cyrillic, false, 2) << "follow the last of the 4 texts";
    // Each Latin letter has a zero byte as its high half, so every letter ends a text. The first
    // word alone gives "o", "n", "e" and an empty text, which uses up the count of 4.
    QTest::addRow("UTF-16LE Latin letters")
        << utf16({"one", "two", "six", "ten"}, false, 2) << "follow the last of the 4 texts";
    // This file, too, ends its texts with two zero bytes and would have bytes left over, but the
    // message has to name the byte-order mark, which tells the user more about what the file is.
    QTest::addRow("UTF-16 with its byte-order mark")
        << utf16({QStringLiteral("\uFEFFОдин"), "Два", "Три", "Четыре"}, false, 2)
        << "begins with a UTF-16 byte-order mark";
}

void TestTextPatch::notUtf8Text()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    QStringList messages;
    loadRefusedPatch(file, &error, &messages);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(error.contains("damaged") && error.contains(reason), qPrintable(error));
    QCOMPARE(messages, QStringList{error});
}

void TestTextPatch::controlCharacterOfTheSourceLoads()
{
    // A script whose own text holds a control character gives it to its patch, which loads.
    DatObject model;
    CommandList list;
    list.end();
    // The string is split so that the escape ends at 01; otherwise the b would be read as a third
    // hex digit.
    list.dialogue("v", QByteArray("a\x01"
                                  "b"))
        .sceneTitle("t");
    list.end();
    model.sourceCodec = shiftJis();
    list.fill(model);
    QString error;
    QVERIFY2(model.applyTextPatch(patchBytes({"x\x01y", "t2"}), &error), qPrintable(error));
    const QVector<int> records = recordIndices(model);
    QCOMPARE(entriesOf(model), (Entries{{records.at(0), "x\x01y"}, {records.at(1), "t2"}}));
    // The same character in the other record, whose source lacks it, is refused.
    DatObject other;
    list.fill(other);
    other.sourceCodec = shiftJis();
    // The dialogue text is fine and the title is not, so the check must go record by record; a
    // control character somewhere in the script is not enough. The message gives the text number
    // from 1 and the command index. The indices taken from the first model hold here because both
    // were filled from the same list.
    QVERIFY(!other.applyTextPatch(patchBytes({"a", "t\x01"}), &error));
    QVERIFY2(error.contains(QStringLiteral("text 2, for command %1, holds the control character "
                                           "U+0001")
                                .arg(records.at(1))),
             qPrintable(error));
    QVERIFY(other.localizedTexts.isEmpty());
}

void TestTextPatch::scriptWithoutRecords()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ztp");
    writeFile(path, patchBytes({"one", "two"}));

    DatObject empty;
    DatObject noRecords;
    CommandList().end().jump(0).end().fill(noRecords);
    // One script has no commands at all, the other has commands but none with a text. Both must be
    // refused with the same kind of message.
    for (DatObject *model : {&empty, &noRecords}) {
        MessageRecorder recorder;
        model->readTextPatch(path);
        QCOMPARE(recorder.messages.size(), 1);
        QVERIFY2(recorder.messages.at(0).contains("no records"),
                 qPrintable(recorder.messages.at(0)));
        QVERIFY(model->localizedTexts.isEmpty());
        // nextTextCommand answers -1 when there are no records. Looking up that value must find
        // nothing, so a text was not stored under it by mistake.
        QCOMPARE(model->findLocalizedText(-1), -1);
    }
}

void TestTextPatch::fileCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("cancelled dialog") << QString();
    QTest::addRow("missing file") << "missing.ztp";
    QTest::addRow("a directory") << "folder";
}

void TestTextPatch::fileCannotBeRead()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    DatObject model;
    fillRecords(model, 2, shiftJis());
    model.setLocalizedText(model.nextTextCommand(-1), "kept");
    const Entries before = entriesOf(model);

    MessageRecorder recorder;
    // The empty name is passed on as it is. Joined to the directory it would become the path of
    // the directory, which is what the last row tests.
    model.readTextPatch(name.isEmpty() ? QString() : dir.filePath(name));
    QCOMPARE(recorder.messages, QStringList{"Can't open this file."});
    QCOMPARE(entriesOf(model), before);
}

void TestTextPatch::writerRefusals_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("zeroInEntry"); // -1: none
    QTest::addColumn<QString>("reason");
    // One more than the 32767 entries that mostEntriesWritten gets through. The limit is the
    // writer's: the reader takes a count of 0x8000, as countAboveSignedRange shows.
    QTest::addRow("32768 entries") << 32768 << -1 << "32768 texts";
    QTest::addRow("text holding U+0000") << 3 << 1 << "zero character";
    QTest::addRow("last text ending in U+0000") << 3 << 2 << "zero character";
}

void TestTextPatch::writerRefusals()
{
    QFETCH(int, entries);
    QFETCH(int, zeroInEntry);
    QFETCH(QString, reason);

    DatObject model;
    for (int i = 0; i < entries; ++i)
        model.addCommand(8 + 4 * i, QByteArray("\x75\x01\x00t", 4));
    for (int i = 0; i < entries; ++i)
        model.setLocalizedText(i, "t");
    // Row 1 makes "be", U+0000, "fore", row 2 the same without "fore". A zero byte ends a text in
    // the patch, so writing either would give the reader one text too many and move the texts
    // behind it to the wrong records.
    if (zeroInEntry >= 0)
        model.setLocalizedText(zeroInEntry,
                               QString("be") + QChar(0) + (zeroInEntry == 1 ? "fore" : ""));

    QByteArray patch("untouched");
    QString error;
    QVERIFY(!model.buildTextPatch(&patch, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    if (zeroInEntry >= 0)
        QVERIFY2(error.contains(QStringLiteral("command %1").arg(zeroInEntry)), qPrintable(error));
    // A refused build leaves the caller's array alone, so no half-built patch can be taken for a
    // whole one.
    QCOMPARE(patch, QByteArray("untouched"));

    QTemporaryDir dir;
    const QString existing = dir.filePath("old.ztp");
    writeFile(existing, patchBytes({"old"}));
    MessageRecorder recorder;
    // The texts have to be checked before the file is opened for writing, because opening would
    // already empty the old patch. Neither write may change the old file or create a new one, and
    // both report the error that buildTextPatch gave.
    model.writeTextPatch(existing);
    model.writeTextPatch(dir.filePath("fresh.ztp"));
    QCOMPARE(recorder.messages, (QStringList{error, error}));
    QCOMPARE(readFile(existing), patchBytes({"old"}));
    QVERIFY(!QFileInfo::exists(dir.filePath("fresh.ztp")));
}

void TestTextPatch::mostEntriesWritten()
{
    DatObject model;
    for (int i = 0; i < 32767; ++i)
        model.addCommand(8 + 4 * i, QByteArray("\x75\x01\x00t", 4));
    for (int i = 0; i < 32767; ++i)
        model.setLocalizedText(i, QString::number(i % 10));
    QByteArray patch;
    QString error;
    QVERIFY2(model.buildTextPatch(&patch, &error), qPrintable(error));
    // Each text is one digit and a zero byte, behind the 6 bytes of the header. The count 32767 is
    // 0x7FFF, stored low byte first as FF 7F.
    QCOMPARE(patch.size(), 6 + 2 * 32767);
    QCOMPARE(patch.mid(4, 2), QByteArray("\xFF\x7F", 2));

    DatObject reopened;
    for (int i = 0; i < 32767; ++i)
        reopened.addCommand(8 + 4 * i, QByteArray("\x75\x01\x00t", 4));
    QVERIFY2(reopened.applyTextPatch(patch, &error), qPrintable(error));
    QCOMPARE(entriesOf(reopened), entriesOf(model));
}

void TestTextPatch::fileCannotBeWritten_data()
{
    addUnwritableNames();
}

void TestTextPatch::fileCannotBeWritten()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = unwritablePath(dir, name);
    DatObject model;
    fillRecords(model, 1, shiftJis());
    // The entries are recorded after this call, so whatever the lookup does to them is not taken
    // for a change made by the failed write.
    model.localizedText(model.nextTextCommand(-1));
    const Entries before = entriesOf(model);
    MessageRecorder recorder;
    model.writeTextPatch(path);
    QCOMPARE(recorder.messages, QStringList{"Error opening file for writing."});
    QCOMPARE(entriesOf(model), before);
    // The failed write may leave nothing behind: the folder is still a folder, and no file,
    // partial or temporary, is listed in the directory.
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestTextPatch)
#include "tst_textpatch.moc"
