/*
 * Tests how DatObject rebuilds a binary script from its commands after the texts of some have been
 * replaced. A test describes a small script with CommandList, fills a model from it, sets
 * translations and then calls buildLocalizedScript for the bytes alone or writeLocalizedScript for
 * a file and its messages. The result is checked against literal bytes, or cut up again by
 * decodeScript, which relies on the length fields in the output and on nothing the writer worked
 * out. Most checks turn on one rule: a changed text changes the size of its record, so the
 * distance of a jump across that record must change with it, while other bytes stay as they were
 * read.
 */
#include "ModelFixture.h"
#include "ShiftJisCodes.h"
#include "script/DatObject.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Reads a little-endian 16-bit field, low byte first. The casts to quint8 matter because
// QByteArray holds plain char: where char is signed, 0x80 would widen to a negative int and spoil
// the upper bits. The caller must make sure that pos + 1 is still inside the array.
int u16(const QByteArray &bytes, int pos)
{
    return quint8(bytes.at(pos)) | (quint8(bytes.at(pos + 1)) << 8);
}

// Jump distances are signed, so the same two bytes are narrowed to qint16: FD FF reads as 65533
// through u16 and as -3 here. Text and audio lengths have to go through u16 instead.
int s16(const QByteArray &bytes, int pos)
{
    return qint16(u16(bytes, pos));
}

// The upper half is cast to quint32 before the shift, because an upper half of 0x8000 or more
// shifted left by 16 as a plain int would run into the sign bit.
quint32 u32(const QByteArray &bytes, int pos)
{
    return quint32(u16(bytes, pos)) | (quint32(u16(bytes, pos + 2)) << 16);
}

// Splits a written script back into its commands by their own layouts, independently of how
// the writer computed anything.
QVector<WalkedCommand> decodeScript(const QByteArray &script)
{
    QVector<WalkedCommand> commands;
    // The eight header bytes are skipped: four of signature and four of total size.
    int pos = 8;
    while (pos < script.size()) {
        int size = 1;
        switch (quint8(script.at(pos))) {
        case 0x03:
        case 0x69: {
            const int audio = u16(script, pos + 1);
            // Opcode 1, audio length 2, the audio name, one carried byte, text length 2, then the
            // text. The text length therefore sits at 4 + audio, and the fixed parts add up to 6:
            // a name of 5 bytes with an empty text gives 11.
            size = 6 + audio + u16(script, pos + 4 + audio);
            break;
        }
        case 0x75:
            size = 3 + u16(script, pos + 1);
            break;
        case 0x13:
        case 0x14:
            size = 3;
            break;
        case 0x15:
            size = 5;
            break;
        // Anything else counts as a single byte, which suits the end command and the raw one-byte
        // commands of these tests. A longer command not listed above would be cut into pieces, so
        // a test that uses one, such as 0x40, reads fixed offsets or adds a case here.
        default:
            break;
        }
        // The offset is kept along with the bytes because the jump checks compare positions in the
        // written script, not in the source.
        commands.append({pos, script.mid(pos, size)});
        pos += size;
    }
    return commands;
}

// Finds the text length field first: directly behind the opcode in a scene title, behind the audio
// name and the carried byte in a dialogue. It must only be given text records, since any opcode
// but 0x75 is read as a dialogue.
QString textOf(const QByteArray &command, QTextCodec *codec)
{
    const int opcode = quint8(command.at(0));
    const int at = opcode == 0x75 ? 1 : 4 + u16(command, 1);
    return codec->toUnicode(command.mid(at + 2, u16(command, at)));
}

// Every kind of jump the writer relocates, around records of every kind.
CommandList jumpFixture()
{
    // Labels take no command number, so the numbers in the margin are the indexes into
    // model.commands that the tests use. Adding or removing a command here shifts them and breaks
    // the record lists and distances written out in the tests.
    CommandList list;
    list.label("top")
        .dialogue("v001", "Hello") // 0
        .jumpTo("after")           // 1: forward across a record
        .sceneTitle("Scene")       // 2
        .label("after")
        .jump(0)                            // 3: to the next command
        .dialogue("v002", "Line two", 0x69) // 4
        .jumpTo("top")                      // 5: backward across every record above
        .label("self")
        .jumpTo("self") // 6: to its own first byte
        .label("prev")
        .sceneTitle("prev")          // 7
        .jumpTo("prev")              // 8: to the command in front of it
        .jumpTo("far", 0x14)         // 9: forward across two records
        .dialogue("", "Empty voice") // 10
        .sceneTitle("Z")             // 11
        .label("far")
        .end(); // 12
    return list;
}

// Marks a record for which no translation is set at all. An empty string can't serve for that,
// because an empty translation is a case of its own: it must be written with length 0, while a
// record without an entry keeps its source text.
const QString NoEntry = QStringLiteral("<no entry>");

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name, so the two names have to be changed together.
class TestLocalizedScriptWriter : public QObject {
    Q_OBJECT

private slots:
    void noEditsKeepsEveryCommand();
    void distancesFollowNewSizes_data();
    void distancesFollowNewSizes();
    void distancesOfSpecialJumps();
    void manyCommandsAsRangesOfOneScript();
    void rebuiltRecordLayouts();
    void audioNameOfUnsignedLength();
    void emptyModelIsEightBytes();
    void unresolvedLinkKeepsSourceDistance();
    void longestFieldsAreWritten();
    void refusals_data();
    void refusals();
    void titleBehindShortLocationCommand_data();
    void titleBehindShortLocationCommand();
    void fileCannotBeOpened_data();
    void fileCannotBeOpened();
    void savingTwiceWritesTheSameFile();
    void strayEntriesAndLinksAreSkipped();
    void untouchedRecordsKeepTheirBytes_data();
    void untouchedRecordsKeepTheirBytes();
    void sharedCharactersTakeTheSourceCode_data();
    void sharedCharactersTakeTheSourceCode();
    void untranslatedInAnotherCodecIsItsSource();
};

// Saves a model without any translation and expects the source script back byte for byte, which
// covers all jump kinds of the fixture at once. The single message must give the size of the file.
void TestLocalizedScriptWriter::noEditsKeepsEveryCommand()
{
    CommandList list = jumpFixture();
    DatObject model;
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");

    QTemporaryDir dir;
    const QString path = dir.filePath("out.dat");
    MessageRecorder recorder;
    model.writeLocalizedScript(path);

    const QByteArray written = readFile(path);
    QCOMPARE(recorder.messages, QStringList{QStringLiteral("length=%1").arg(written.size())});
    QCOMPARE(written, list.script());
    // The size field counts the whole file, its own eight header bytes included.
    QCOMPARE(u32(written, 4), quint32(QFileInfo(path).size()));
    for (const DatCommand &command : qAsConst(model.commands))
        QCOMPARE(command.outBytes, command.bytes);

    // The header is written anew, whatever the source header held.
    DatObject fromBrokenHeader;
    // This model gets one end command at offset 8 and never sees a source header, so the signature
    // and the size 9 (8 + 1) can only come from the writer. The expected literal needs its
    // explicit length because it contains zero bytes.
    fromBrokenHeader.addCommand(8, QByteArray(1, char(0)));
    QByteArray rebuilt;
    QString error;
    QVERIFY(fromBrokenHeader.buildLocalizedScript(&rebuilt, &error));
    QCOMPARE(rebuilt, QByteArray("OBJ\0\x09\0\0\0\0", 9));
}

void TestLocalizedScriptWriter::distancesFollowNewSizes_data()
{
    QTest::addColumn<QStringList>("texts"); // for the records 0, 2, 4, 7, 10, 11
    QTest::addColumn<QByteArray>("codecName");
    QTest::addColumn<bool>("rangesOfOneScript"); // as a walk hands the commands over

    struct Case {
        const char *name;
        QStringList texts;
        QByteArray codecName;
    };
    // The cases cover sizes that grow, shrink, stay and fall to nothing, in both directions across
    // the jumps. The double-byte row makes sure lengths are counted in encoded bytes and not in
    // characters: five kana take 10 bytes, so record 0 becomes 6 + 4 + 10 = 20 bytes.
    const Case cases[] = {
        {"texts as read", {"Hello", "Scene", "Line two", "prev", "Empty voice", "Z"}, "Shift-JIS"},
        {"every text grows",
         {"Hello there, traveller", "A much longer scene name", "Line two, longer", "previous",
          "Empty voice, but a long line now", "ZZZZZZZZ"},
         "Shift-JIS"},
        {"every text shrinks", {"H", "S", "L", "p", "E", ""}, "Shift-JIS"},
        {"empty texts", {"", "", "", "", "", ""}, "CP1251"},
        {"grow and shrink mixed, Cyrillic",
         {QString::fromUtf8("Здравствуй, путник"), "S", NoEntry,
          QString::fromUtf8("Предыдущая сцена"), "", NoEntry},
         "CP1251"},
        {"Japanese double-byte texts",
         {QString::fromUtf8("こんにちは"), NoEntry, QString::fromUtf8("二行目です"), "p",
          QString::fromUtf8("声なし"), QString::fromUtf8("場面")},
         "Shift-JIS"},
    };
    for (const Case &c : cases) {
        // The name goes in as an argument because addRow treats its first parameter as a printf
        // format. Each case runs twice, with the commands filled in separately and as ranges of
        // one script, and both must meet the same expectations.
        QTest::addRow("%s", c.name) << c.texts << c.codecName << false;
        QTest::addRow("%s, ranges of one script", c.name) << c.texts << c.codecName << true;
    }
}

// Rebuilds the fixture with the row's texts, splits the output by its own length fields and then
// checks every link in two ways: by the position the jump lands on and by the sum of the command
// sizes in between.
void TestLocalizedScriptWriter::distancesFollowNewSizes()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, codecName);
    QFETCH(bool, rangesOfOneScript);
    QTextCodec *const codec = QTextCodec::codecForName(codecName);
    // Command numbers of the text records in the fixture, in the order of the row's texts.
    const QVector<int> records{0, 2, 4, 7, 10, 11};

    DatObject model;
    if (rangesOfOneScript)
        jumpFixture().fillAsRanges(model);
    else
        jumpFixture().fill(model);
    // A link without a target would keep its source distance, and the checks below would then fail
    // for a reason that has nothing to do with the sizes.
    QVERIFY(model.unresolvedLinks.isEmpty());
    model.localizedCodec = codec;
    for (int i = 0; i < records.size(); ++i) {
        if (texts.at(i) != NoEntry)
            model.setLocalizedText(records.at(i), texts.at(i));
    }

    QByteArray script;
    QString error;
    QVERIFY2(model.buildLocalizedScript(&script, &error), qPrintable(error));
    QCOMPARE(u32(script, 4), quint32(script.size()));

    const QVector<WalkedCommand> written = decodeScript(script);
    QCOMPARE(written.size(), model.commands.size());
    // Comparing each piece with outBytes ties the script to the model: the commands stand in model
    // order with nothing between them, and the model remembers what was written.
    for (int i = 0; i < written.size(); ++i)
        QCOMPARE(written.at(i).bytes, model.commands.at(i).outBytes);
    for (int i = 0; i < records.size(); ++i) {
        const QString expected =
            texts.at(i) == NoEntry ? model.sourceText(records.at(i)) : texts.at(i);
        // The rows leave out an entry only where the source text is plain ASCII, so it reads the
        // same through either codec.
        QCOMPARE(textOf(written.at(records.at(i)).bytes, codec), expected);
    }
    // Commands 1, 3, 5, 6, 8 and 9. The plain jump(0) counts as a link too, since its distance
    // ends on the start of the next command.
    QCOMPARE(model.links.size(), 6);
    for (const DatLink &link : qAsConst(model.links)) {
        const WalkedCommand &jump = written.at(link.fromCommand);
        // A distance counts from the end of the jump, not from its first byte. With the texts as
        // read, command 1 lies at 23 and ends at 26, command 2 takes 8 bytes, and the target is
        // command 4's neighbour in front, at 34: distance 8.
        const int target = jump.offset + jump.bytes.size() + s16(jump.bytes, 1);
        QVERIFY2(target == written.at(link.toCommand).offset,
                 qPrintable(QStringLiteral("jump of command %1").arg(link.fromCommand)));

        // The same distance by the two sums: the commands between a forward jump and its
        // target, or minus the target through the jump itself for a target at or before it.
        int sum = 0;
        // The jump itself is left out going forward, because counting starts behind it, so a jump
        // to the next command sums to 0. Going back it is included, so a jump to its own first
        // byte gives -3. Swapping either bound shifts distances by the size of a command.
        if (link.toCommand > link.fromCommand) {
            for (int i = link.fromCommand + 1; i < link.toCommand; ++i)
                sum += written.at(i).bytes.size();
        } else {
            for (int i = link.toCommand; i <= link.fromCommand; ++i)
                sum -= written.at(i).bytes.size();
        }
        QCOMPARE(s16(jump.bytes, 1), sum);
    }
}

void TestLocalizedScriptWriter::manyCommandsAsRangesOfOneScript()
{
    // Groups of a record, one-byte commands and jumps back and forth across groups, so that the
    // commands fill several blocks of the writer's sums and the texts grow, shrink or stay.
    constexpr int Groups = 120;
    CommandList list;
    for (int n = 0; n < Groups; ++n) {
        list.label(QStringLiteral("g%1").arg(n))
            .dialogue("v" + QByteArray::number(n), "line " + QByteArray::number(n))
            .raw("\x1A")
            .raw("\x1B");
        // The first three groups have no group that far back. With 120 groups this gives 120 * 4 +
        // 117 + 1 = 598 commands.
        if (n >= 3)
            list.jumpTo(QStringLiteral("g%1").arg(n - 3));
        // Groups 115 to 119 have nothing five groups ahead and jump to the end command instead.
        list.jumpTo(n + 5 < Groups ? QStringLiteral("g%1").arg(n + 5) : QStringLiteral("end"));
    }
    list.label(QStringLiteral("end")).end();
    // Keeps the test meaningful if Groups is lowered: with too few commands the sums would no
    // longer run over several blocks.
    QVERIFY(list.count() > 512);

    // One result for each way of filling the model, compared at the end.
    QByteArray scripts[2];
    for (const bool rangesOfOneScript : {false, true}) {
        DatObject model;
        if (rangesOfOneScript)
            list.fillAsRanges(model);
        else
            list.fill(model);
        QVERIFY(model.unresolvedLinks.isEmpty());
        int n = 0;
        // Of every four records the first grows, the second shrinks to its bare number, the third
        // gets its own source as an entry and the fourth gets no entry. Neighbouring commands thus
        // change by different amounts, and an error in a running sum can't cancel out evenly.
        for (const int record : model.recordCommands()) {
            if (n % 4 == 0)
                model.setLocalizedText(record, QStringLiteral("a longer line number %1").arg(n));
            else if (n % 4 == 1)
                model.setLocalizedText(record, QStringLiteral("%1").arg(n));
            else if (n % 4 == 2)
                model.setLocalizedText(record, model.sourceText(record));
            ++n;
        }
        QCOMPARE(n, Groups);
        QByteArray &script = scripts[rangesOfOneScript ? 1 : 0];
        QString error;
        QVERIFY2(model.buildLocalizedScript(&script, &error), qPrintable(error));
        const QVector<WalkedCommand> written = decodeScript(script);
        QCOMPARE(written.size(), model.commands.size());
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(written.at(i).bytes, model.commands.at(i).outBytes);
        for (const DatLink &link : qAsConst(model.links)) {
            const WalkedCommand &jump = written.at(link.fromCommand);
            QCOMPARE(jump.offset + jump.bytes.size() + s16(jump.bytes, 1),
                     written.at(link.toCommand).offset);
        }
    }
    // How the model holds its source bytes must not show in the output.
    QCOMPARE(scripts[1], scripts[0]);
}

// Checks the distances against numbers worked out by hand, with only records 2 and 7 grown. Jumps
// that cross neither of them, such as 3 and 6, must come out as in the source.
void TestLocalizedScriptWriter::distancesOfSpecialJumps()
{
    DatObject model;
    jumpFixture().fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(2, "a scene name that grew");
    model.setLocalizedText(7, "previous scene");

    QByteArray script;
    QString error;
    QVERIFY(model.buildLocalizedScript(&script, &error));
    // Reads the distance from the rebuilt bytes, where it follows the one-byte opcode.
    const auto distanceOf = [&model](int command) {
        return s16(model.commands.at(command).outBytes, 1);
    };
    QCOMPARE(distanceOf(3), 0);
    QCOMPARE(distanceOf(6), -3);
    // The jump right behind a grown title: the title takes 3 + 14 bytes, and the jump's own 3 are
    // added, which makes -20.
    QCOMPARE(distanceOf(8), -(3 + 14) - 3);
    // Only command 2 lies between the jump and its target, now 3 + 22 = 25 bytes.
    QCOMPARE(distanceOf(1), 3 + 22);
    // The source distance of the jump to the command behind the grown record was 3 + 5.
    QCOMPARE(s16(model.commands.at(1).bytes, 1), 3 + 5);
}

// Spells out the rebuilt bytes of each record kind, so that a change of field order or width shows
// up here directly and not as a jump that misses its target.
void TestLocalizedScriptWriter::rebuiltRecordLayouts()
{
    CommandList list;
    list.dialogue("voice", "old text").dialogue("", "x", 0x69).sceneTitle("scene").end();
    DatObject model;
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("CP1251");
    const QString cyrillic = QString::fromUtf8("Новый");
    model.setLocalizedText(0, "");
    model.setLocalizedText(1, cyrillic);
    model.setLocalizedText(2, "ab");

    QByteArray script;
    QString error;
    QVERIFY(model.buildLocalizedScript(&script, &error));
    // An empty text keeps the name and the carried byte, then length 0: A+6 bytes.
    QCOMPARE(model.commands.at(0).outBytes, QByteArray("\x03\x05\x00voice\x00\x00\x00", 11));
    // No audio name, so its length is 0, followed by the carried byte and a text length of 5:
    // CP1251 uses one byte for each of the five letters.
    QCOMPARE(model.commands.at(1).outBytes,
             QByteArray("\x69\x00\x00\x00\x05\x00", 6) +
                 QTextCodec::codecForName("CP1251")->fromUnicode(cyrillic));
    // The literal is split in two because a and b are hex digits and would otherwise be read as
    // part of the \x00 escape.
    QCOMPARE(model.commands.at(2).outBytes, QByteArray("\x75\x02\x00"
                                                       "ab",
                                                       5));
    QCOMPARE(model.commands.at(3).outBytes, QByteArray(1, char(0)));
    // The script behind its header is exactly the commands joined in order, without padding.
    QCOMPARE(script.mid(8), model.commands.at(0).outBytes + model.commands.at(1).outBytes +
                                model.commands.at(2).outBytes + model.commands.at(3).outBytes);
}

void TestLocalizedScriptWriter::audioNameOfUnsignedLength()
{
    // A name of 0x8000 bytes or more has a length field that reads negative when signed.
    const QByteArray voice(0x8001, 'v');
    // 0x8001 is stored as 01 80. Read as signed it would be -32767, and the search for the text
    // length would start in front of the record.
    CommandList list;
    list.dialogue(voice, "old").end();
    DatObject model;
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(0, "new");

    QByteArray script;
    QString error;
    QVERIFY(model.buildLocalizedScript(&script, &error));
    QByteArray expected("\x03\x01\x80", 3);
    expected += voice;
    expected += QByteArray("\x00\x03\x00new", 6);
    QCOMPARE(model.commands.at(0).outBytes, expected);
    // Header, the rebuilt record and the one-byte end command.
    QCOMPARE(script.size(), 8 + expected.size() + 1);
}

// Without commands the header stands alone, and its size field still counts itself: 8, not 0.
void TestLocalizedScriptWriter::emptyModelIsEightBytes()
{
    DatObject model;
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.dat");
    MessageRecorder recorder;
    model.writeLocalizedScript(path);
    QCOMPARE(recorder.messages, QStringList{"length=8"});
    QCOMPARE(readFile(path), QByteArray("OBJ\0\x08\0\0\0", 8));
}

void TestLocalizedScriptWriter::unresolvedLinkKeepsSourceDistance()
{
    CommandList list;
    // The jumps end at 23 and 26. A distance of 500 leads to 523, far beyond the script, and -7
    // leads to 19, the last byte of the dialogue, which is no start of a command. Neither can be
    // tied to a target.
    list.dialogue("v", "short").jump(500).jump(-7).end();
    DatObject model;
    list.fill(model);
    // The list holds numbers of links, not of commands: links 0 and 1 belong to commands 1 and 2.
    QCOMPARE(model.unresolvedLinks, (QVector<int>{0, 1}));
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(0, "a much longer text than before");

    QByteArray script;
    QString error;
    QVERIFY(model.buildLocalizedScript(&script, &error));
    // The text in front has grown, yet both jumps keep their bytes, as there is no target to
    // measure a new distance to.
    QCOMPARE(model.commands.at(1).outBytes, model.commands.at(1).bytes);
    QCOMPARE(model.commands.at(2).outBytes, model.commands.at(2).bytes);
}

void TestLocalizedScriptWriter::longestFieldsAreWritten()
{
    // 65535 text bytes, and jumps of exactly +32767 and -32768, still fit their fields.
    QByteArray script;
    QString error;
    DatObject forward;
    CommandList().jumpTo("behind").dialogue("v", "x").label("behind").end().fill(forward);
    forward.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    // A dialogue with a one-byte name has 7 bytes besides its text, so the whole record is 32767
    // bytes, just what the jump has to cross.
    forward.setLocalizedText(1, QString(32767 - 7, QLatin1Char('a')));
    QVERIFY2(forward.buildLocalizedScript(&script, &error), qPrintable(error));
    QCOMPARE(s16(forward.commands.at(0).outBytes, 1), 32767);

    DatObject backward;
    CommandList().label("back").sceneTitle("t").jumpTo("back").end().fill(backward);
    backward.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    // The title adds 3 bytes and the jump's own size another 3, so the way back is exactly 32768.
    // The negative side reaches one further than the positive one.
    backward.setLocalizedText(0, QString(32768 - 3 - 3, QLatin1Char('b')));
    QVERIFY2(backward.buildLocalizedScript(&script, &error), qPrintable(error));
    QCOMPARE(s16(backward.commands.at(1).outBytes, 1), -32768);

    DatObject longest;
    // A single record without jumps, because no distance could span a text of this length.
    longest.addCommand(8, QByteArray("\x75\x01\x00t", 4));
    longest.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    longest.setLocalizedText(0, QString(0xFFFF, QLatin1Char('c')));
    QVERIFY2(longest.buildLocalizedScript(&script, &error), qPrintable(error));
    QCOMPARE(script.size(), 8 + 3 + 0xFFFF);
    // The record starts at 8, so its length field is at 9.
    QCOMPARE(u16(script, 9), 0xFFFF);
}

void TestLocalizedScriptWriter::refusals_data()
{
    QTest::addColumn<int>("recordIndex");
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<QString>("namedCommand");

    // The fixture: 0 scene, 1 jump behind 2, 2 dialogue, 3 jump back to 0, 4 end.
    QTest::addRow("text of 65536 bytes") << 2 << 65536 << "command 2";
    QTest::addRow("scene name of 70000 bytes") << 0 << 70000 << "command 0";
    // The dialogue becomes 7 + 32761 = 32768 bytes, one more than the forward jump can hold. The
    // jump back at command 3 would be too long as well, but the message is expected to name
    // command 1.
    QTest::addRow("forward jump of 32768") << 2 << 32768 - 8 + 1 << "command 1";
    // The title takes 3 + 32752 bytes, the first jump 3, the dialogue 8 and the jump itself 3:
    // together 32769. The forward jump crosses only the dialogue and still fits, so command 3 is
    // the one to be named.
    QTest::addRow("backward jump of -32769") << 0 << 32769 - 3 - 3 - 3 - 8 << "command 3";
}

// A script that doesn't fit its fields is refused as a whole. Neither the output array, the
// model's rebuilt bytes nor a file on disk may show any trace of the attempt.
void TestLocalizedScriptWriter::refusals()
{
    QFETCH(int, recordIndex);
    QFETCH(int, textBytes);
    QFETCH(QString, namedCommand);

    CommandList list;
    list.label("back")
        .sceneTitle("t")
        .jumpTo("behind")
        .dialogue("v", "x")
        .label("behind")
        .jumpTo("back")
        .end();
    DatObject model;
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(recordIndex, QString(textBytes, QLatin1Char('a')));

    // Filled beforehand so that an output cleared or half written on failure would be noticed.
    QByteArray script("untouched");
    QString error;
    QVERIFY(!model.buildLocalizedScript(&script, &error));
    QVERIFY2(error.contains(namedCommand), qPrintable(error));
    QCOMPARE(script, QByteArray("untouched"));
    // No command may keep rebuilt bytes from a refused build, not even those that were in order
    // themselves.
    for (const DatCommand &command : qAsConst(model.commands))
        QVERIFY(command.outBytes.isEmpty());

    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.dat");
    writeFile(existing, "the old script");
    const QString fresh = dir.filePath("fresh.dat");
    MessageRecorder recorder;
    model.writeLocalizedScript(existing);
    model.writeLocalizedScript(fresh);
    // Each save reports the reason given by buildLocalizedScript and nothing else, so no length is
    // announced for a script that was not written.
    QCOMPARE(recorder.messages, (QStringList{error, error}));
    QCOMPARE(readFile(existing), QByteArray("the old script"));
    QVERIFY(!QFileInfo::exists(fresh));
    // The old file is the only one left, so no new or temporary file remains either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"existing.dat"});
}

void TestLocalizedScriptWriter::titleBehindShortLocationCommand_data()
{
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<bool>("written");

    // A 0x40 of sub-kind 2 takes the command behind it in when that command's second byte is 0,
    // so a scene title whose new length has a low byte of 0 would vanish into it.
    QTest::addRow("empty title") << 0 << false;
    // 256 is stored as 00 01, so the low byte comes first and is 0. 257 is stored as 01 01 and
    // passes, although it is longer.
    QTest::addRow("title of 256 bytes") << 256 << false;
    QTest::addRow("title of 512 bytes") << 512 << false;
    QTest::addRow("title of 1 byte") << 1 << true;
    QTest::addRow("title of 257 bytes") << 257 << true;
}

// Puts a scene title right behind the short 0x40 command and gives it a text of the row's length.
// The build must fail and name the title whenever the low length byte would be 0, whatever the
// high byte is.
void TestLocalizedScriptWriter::titleBehindShortLocationCommand()
{
    QFETCH(int, textBytes);
    QFETCH(bool, written);

    DatObject model;
    CommandList().raw(QByteArray::fromHex("40020102")).sceneTitle("T").end().fill(model);
    // Shows that the source itself is read as three separate commands; the title's length 1 keeps
    // it from being taken in.
    QCOMPARE(model.commands.size(), 3);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(1, QString(textBytes, QLatin1Char('a')));

    QByteArray script;
    QString error;
    QCOMPARE(model.buildLocalizedScript(&script, &error), written);
    if (written) {
        QCOMPARE(script.mid(8, 4), QByteArray::fromHex("40020102"));
        // The 0x40 command fills 8 to 11 and the title's opcode is at 12, so its length starts at
        // 13.
        QCOMPARE(u16(script, 13), textBytes);
    } else {
        QVERIFY2(error.contains("command 1"), qPrintable(error));
        QVERIFY(script.isEmpty());
    }

    // A dialogue behind it keeps its audio name length as read, so it never changes the walk.
    DatObject dialogue;
    // The second byte of this dialogue is the low byte of its audio length, 1 for "v". A new text
    // can't alter it, so all rows must succeed here, including those refused for a title.
    CommandList().raw(QByteArray::fromHex("40020102")).dialogue("v", "x").end().fill(dialogue);
    dialogue.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    dialogue.setLocalizedText(1, QString(textBytes, QLatin1Char('a')));
    QVERIFY2(dialogue.buildLocalizedScript(&script, &error), qPrintable(error));
}

void TestLocalizedScriptWriter::fileCannotBeOpened_data()
{
    addUnwritableNames();
}

// The build succeeds and only opening the target fails, so the length is reported first and the
// error after it: 8 for the header, 3 + 3 for the title and 1 for the end make 15.
void TestLocalizedScriptWriter::fileCannotBeOpened()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = unwritablePath(dir, name);

    DatObject model;
    CommandList().sceneTitle("t").end().fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    model.setLocalizedText(0, "new");
    MessageRecorder recorder;
    model.writeLocalizedScript(path);
    QCOMPARE(recorder.messages, (QStringList{"length=15", "Error opening file for writing."}));
    // The folder in the way must still be a folder, and no stray file may be left beside it.
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    // The model keeps what it rebuilt.
    QCOMPARE(model.commands.at(0).outBytes, QByteArray("\x75\x03\x00new", 6));
}

// The second save starts from a model that already holds rebuilt bytes and must still give the
// same script. If new sizes or distances were worked out from the previous output, the changes
// would add up with each save.
void TestLocalizedScriptWriter::savingTwiceWritesTheSameFile()
{
    DatObject model;
    jumpFixture().fill(model);
    model.localizedCodec = QTextCodec::codecForName("CP1251");
    model.setLocalizedText(0, QString::fromUtf8("Длинный перевод первой строки"));
    model.setLocalizedText(4, "");

    QTemporaryDir dir;
    MessageRecorder recorder;
    model.writeLocalizedScript(dir.filePath("first.dat"));
    model.writeLocalizedScript(dir.filePath("second.dat"));
    const QByteArray first = readFile(dir.filePath("first.dat"));
    // Guards the next comparison, which two empty arrays would also pass.
    QVERIFY(!first.isEmpty());
    QCOMPARE(readFile(dir.filePath("second.dat")), first);
    QCOMPARE(recorder.messages.size(), 2);
    QCOMPARE(recorder.messages.at(1), QStringLiteral("length=%1").arg(first.size()));

    // Writing over an existing script replaces it whole.
    writeFile(dir.filePath("first.dat"), QByteArray(5000, 'x'));
    model.writeLocalizedScript(dir.filePath("first.dat"));
    // The 5000 bytes are longer than the script, so a file that was not cut to its new size would
    // end in leftover x.
    QCOMPARE(readFile(dir.filePath("first.dat")), first);
}

void TestLocalizedScriptWriter::strayEntriesAndLinksAreSkipped()
{
    // Lists edited by hand must not make the writer read or write outside the commands.
    DatObject model;
    CommandList().sceneTitle("t").jump(0).end().fill(model);
    model.localizedTexts.append(LocalizedText{7, "out of range"});
    model.localizedTexts.append(LocalizedText{-1, "minus one"});
    // Command 2 exists but is the end command, which has no text to replace.
    model.localizedTexts.append(LocalizedText{2, "not a record"});
    DatLink stray;
    stray.fromCommand = 2;
    // The start of this link is a real command, but its target lies outside the three there are.
    stray.toCommand = 40;
    model.links.append(stray);
    // The reverse case: a real target, but no command 9 to write a distance into.
    stray.fromCommand = 9;
    stray.toCommand = 0;
    model.links.append(stray);
    stray.fromCommand = 0;
    // Command 0 is only 4 bytes long, so a distance at byte 5 would land behind its end.
    stray.fieldPos = 5;
    model.links.append(stray);

    QByteArray script;
    QString error;
    QVERIFY(model.buildLocalizedScript(&script, &error)); // localizedCodec unset: Shift-JIS
    // The title, the jump with distance 0 and the end command, all as in the source, despite six
    // bad list entries.
    QCOMPARE(script.mid(8), QByteArray("\x75\x01\x00t\x13\x00\x00\x00", 8));
}

void TestLocalizedScriptWriter::untouchedRecordsKeepTheirBytes_data()
{
    QTest::addColumn<QString>("form"); // how each record's untouched text is stored
    QTest::newRow("the source itself, as a patch holds it") << "source";
    QTest::newRow("with the editor's closing line feed") << "line feed";
    QTest::newRow("no entries at all") << "none";
}

// A record whose text was not changed has to be copied and not encoded again, since several codes
// can stand for one character and the codec writes only one of them. The test runs over all codes
// the codec reads, once for each way an untouched text may be stored.
void TestLocalizedScriptWriter::untouchedRecordsKeepTheirBytes()
{
    QFETCH(QString, form);
    // Every code the codec reads, among them those it writes with other bytes (87 90, ED 40,
    // FA 4A, ...), in dialogue lines and scene titles between jumps.
    const QVector<QByteArray> texts = everyShiftJisCodeInTexts();
    // Without enough such codes, encoding again would give the same bytes and the test would prove
    // nothing.
    QVERIFY(shiftJisCodesWrittenOtherwise() > 300);
    CommandList list;
    list.label("top");
    // Two dialogues and a scene title in turn, with a jump back to the top after every tenth
    // record, so both layouts get copied between commands that do change.
    for (int i = 0; i < texts.size(); ++i) {
        if (i % 3 == 2)
            list.sceneTitle(texts[i]);
        else
            list.dialogue("V" + QByteArray::number(i), texts[i]);
        if (i % 10 == 0)
            list.jumpTo("top");
    }
    list.end();
    DatObject model;
    model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    // For the form "none" the loop ends at once and no entry is made.
    for (int i = 0; i < model.commands.size() && form != QLatin1String("none"); ++i) {
        if (model.isTextCommand(i))
            model.setLocalizedText(i, model.sourceText(i) +
                                          (form == QLatin1String("line feed") ? "\n" : ""));
    }
    // One record translated, so that the jumps move and the rest is still copied.
    model.setLocalizedText(model.nextTextCommand(-1), QStringLiteral("Перевод"));
    QByteArray written;
    QString error;
    QVERIFY2(model.buildLocalizedScript(&written, &error), qPrintable(error));
    const QVector<WalkedCommand> source = list.commands();
    const QVector<WalkedCommand> out = decodeScript(written);
    QCOMPARE(out.size(), source.size());
    // Starts at 1 because command 0 is the translated record.
    for (int i = 1; i < source.size(); ++i) {
        // Every jump goes back to the top and so crosses record 0, whose size has changed.
        if (quint8(source[i].bytes.at(0)) == 0x13)
            continue; // the distance over the translated record changed
        QVERIFY2(out[i].bytes == source[i].bytes,
                 qPrintable(QStringLiteral("command %1: %2 became %3")
                                .arg(i)
                                .arg(QString::fromLatin1(source[i].bytes.toHex(' ')),
                                     QString::fromLatin1(out[i].bytes.toHex(' ')))));
    }
    // Without the translation the script comes back whole.
    model.setLocalizedText(model.nextTextCommand(-1), model.sourceText(model.nextTextCommand(-1)));
    QVERIFY(model.buildLocalizedScript(&written, &error));
    // Compared whole this time, jumps included, since all sizes are back to those of the source.
    QCOMPARE(written, list.script());
}

void TestLocalizedScriptWriter::sharedCharactersTakeTheSourceCode_data()
{
    QTest::addColumn<QByteArray>("sourceCode"); // how the script writes the character
    QTest::addColumn<QByteArray>("written");    // how a translation holding it is written
    QTest::newRow("NEC row 13 ≒") << QByteArray("\x87\x90") << QByteArray("\x87\x90");
    QTest::newRow("JIS X 0208 ≒") << QByteArray("\x81\xE0") << QByteArray("\x81\xE0");
    QTest::newRow("NEC-selected IBM 纊") << QByteArray("\xED\x40") << QByteArray("\xED\x40");
    QTest::newRow("IBM 纊") << QByteArray("\xFA\x5C") << QByteArray("\xFA\x5C");
    QTest::newRow("IBM Roman numeral Ⅰ") << QByteArray("\xFA\x4A") << QByteArray("\xFA\x4A");
    QTest::newRow("NEC Roman numeral Ⅰ") << QByteArray("\x87\x54") << QByteArray("\x87\x54");
    // A script without the character leaves the codec its own choice.
    QTest::newRow("not in the script") << QByteArray() << QByteArray();
}

// When a translation uses a character the script already contains, it has to be written with the
// script's own code for it. The character stands in the first record and the translation belongs
// to the second, so the code must be found in the script as a whole, not in the record being
// replaced.
void TestLocalizedScriptWriter::sharedCharactersTakeTheSourceCode()
{
    QFETCH(QByteArray, sourceCode);
    QFETCH(QByteArray, written);
    QTextCodec *const codec = QTextCodec::codecForName("Shift-JIS");
    // The last row has no source code, but still needs a character with more than one code, so it
    // decodes 87 90 for itself.
    const QString character =
        codec->toUnicode(sourceCode.isEmpty() ? QByteArray("\x87\x90") : sourceCode);
    QCOMPARE(character.size(), 1);
    // With nothing in the script to follow, what the codec writes by itself is the expected code.
    if (written.isEmpty())
        written = codec->fromUnicode(character);
    else
        QVERIFY2(sourceCode == codec->fromUnicode(character) ||
                     codec->fromUnicode(character) != written,
                 "the row must show a code the codec would not write itself");
    CommandList list;
    list.dialogue("V1", "\x82\xA0" + sourceCode) // あ and the character
        .dialogue("V2", "\x82\xA2")              // い
        .end();
    DatObject model;
    model.sourceCodec = codec;
    list.fill(model);
    model.localizedCodec = codec;
    // The second record's translation holds the character twice, between other text.
    model.setLocalizedText(1, QStringLiteral("Да ") + character + QStringLiteral(" и ") +
                                  character + QStringLiteral("\n"));
    QByteArray script;
    QString error;
    QVERIFY2(model.buildLocalizedScript(&script, &error), qPrintable(error));
    // A dialogue has 6 bytes besides its name and text, and the name "V2" adds 2, so the text
    // starts at 8.
    const QByteArray text = decodeScript(script).at(1).bytes.mid(6 + 2);
    // Both occurrences must take the same code, and the text around them and the final line feed
    // must come through unchanged.
    QCOMPARE(text, codec->fromUnicode(QStringLiteral("Да ")) + written +
                       codec->fromUnicode(QStringLiteral(" и ")) + written + "\n");
    // Whichever code is written, reading it back gives the translation that was entered.
    QCOMPARE(codec->toUnicode(text), model.localizedTexts.last().text);
}

void TestLocalizedScriptWriter::untranslatedInAnotherCodecIsItsSource()
{
    // Latin text reads the same in CP1251, so its bytes stay; Japanese does not, so the source
    // is encoded (as "?") without the editor's line feed, as it is measured.
    CommandList list;
    list.dialogue("V1", "Hello").dialogue("V2", "\x82\xA0").end();
    DatObject model;
    model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    list.fill(model);
    model.localizedCodec = QTextCodec::codecForName("CP1251");
    // Both entries equal their source apart from the closing line feed, so they count as
    // untranslated.
    model.setLocalizedText(0, QStringLiteral("Hello\n"));
    model.setLocalizedText(1, QStringLiteral("あ\n"));
    QByteArray script;
    QString error;
    QVERIFY2(model.buildLocalizedScript(&script, &error), qPrintable(error));
    const QVector<WalkedCommand> out = decodeScript(script);
    QCOMPARE(out.at(0).bytes, list.commands().at(0).bytes);
    // One character becomes one "?". A line feed behind it would mean the entry was encoded
    // instead of the source.
    QCOMPARE(out.at(1).bytes.mid(6 + 2), QByteArray("?"));
}

// No window is needed, so the test runs on a core application. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalizedScriptWriter)
#include "tst_localizedscriptwriter.moc"
