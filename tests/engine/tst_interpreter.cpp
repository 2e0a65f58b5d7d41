/*
 * Runs the script interpreter over small scripts built in memory and checks how each walk ends. A
 * test sets data, cursor and options on a Walk, calls run(), then reads the status, text, model,
 * cursor and return stack from the same object. With executeGoto off the commands are walked in
 * file order; with it on, jumps, calls and returns move the cursor. Expected offsets start at 8,
 * where the script body begins behind its header. The fixture swaps in a message handler around
 * each test to prove that a walk reports through its result alone.
 */
#include "WalkFixture.h"
#include "parser/ByteReader.h"
#include "script/Messages.h"

#include <QtTest>

namespace {

// The expected line of a 0x17 command. It takes one byte and has no fields, so the tests use it as
// filler whose offsets are easy to count.
QString line17(int offset)
{
    return linePrefix(offset) + u8("Комманда 0x17| Возврат к выбору темы разговора\n");
}

// A call into a subroutine that returns, then a jump over the subroutine to the end byte:
//  8 call +4 (to 15) | 11 0x17 | 12 jump +6 (to 21) | 15 0x1A | 16 return | 21 end
QByteArray callAndReturnScript()
{
    // jumpTo may name a label that is placed later. It writes opcode 0x13 unless another is given,
    // here 0x14 for the call. A return takes 5 bytes, the opcode and four parameter bytes, which
    // puts the end byte at 16 + 5 = 21.
    return ScriptBuilder()
        .jumpTo("sub", 0x14)
        .byte(0x17)
        .jumpTo("end")
        .label("sub")
        .byte(0x1A)
        .ret(hexBytes("01020304"))
        .label("end")
        .end()
        .script();
}

// Offsets in model order, which is the order of the walk and not of the file once jumps are
// followed.
QList<int> offsetsOf(const DatObject &model)
{
    QList<int> offsets;
    for (const DatCommand &command : model.commands)
        offsets << command.offset;
    return offsets;
}

} // namespace

class TestInterpreter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingToWalk_data();
    void nothingToWalk();
    void endByteIsHandedOver();
    void outputIsAppended();
    void prefixOfLongOffsets();
    void textUsesTheWalkCodec();
    void unknownOpcodeExample();
    void endByteBeforeTheLastByte();
    void cutShortDialogueKeepsEarlierCommands();
    void gotoOffWalksStraightThrough();
    void gotoOnFollowsCallAndReturn();
    void returnStackIsKeptAcrossRuns();
    void returnWithoutCall_data();
    void returnWithoutCall();
    void jumpPastTheEndEndsTheWalk();
    void jumpBeforeTheStart();
    void subKind2AtTheVeryEnd();
    void loopStopsAfterAMillionCommands();
    void loopBoundGrowsWithTheData();
    void fillOffKeepsTheOutputAndEmptiesTheModel();
    void unresolvedLinkIsLeftToTheCaller();
    void jumpedOverCommandsAreMissing();
    void secondRunWalksNothing();
    void outputLimit_data();
    void outputLimit();
    void lastCommandStart_data();
    void lastCommandStart();

private:
    QStringList messages;
    MessageHandler previousHandler;
};

void TestInterpreter::init()
{
    messages.clear();
    // The lambda holds this object, so cleanup must put the former handler back after each test.
    previousHandler = setMessageHandler([this](const QString &text) { messages << text; });
}

void TestInterpreter::cleanup()
{
    // Restore first: a failing QVERIFY returns from the function at once and would leave the
    // test's handler installed.
    setMessageHandler(previousHandler);
    // The walk itself never reports through a message box; the caller shows the warning.
    QVERIFY(messages.isEmpty());
}

void TestInterpreter::nothingToWalk_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cursor");
    QTest::newRow("empty data") << QByteArray() << 0;
    // 8 header bytes and two commands make 10 bytes, so 10 is the first position behind the data.
    QTest::newRow("cursor at the end") << ScriptBuilder().byte(0x17).end().script() << 10;
    QTest::newRow("cursor past the end") << ScriptBuilder().end().script() << 50;
}

void TestInterpreter::nothingToWalk()
{
    QFETCH(QByteArray, data);
    QFETCH(int, cursor);
    Walk walk(data);
    walk.cursor = cursor;
    // A leftover command shows that run() empties the model even when there is nothing to walk.
    walk.datObject.addCommand(8, hexBytes("17"));
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.output, maxLengthLine(0));
    QVERIFY(walk.datObject.commands.isEmpty());
    QCOMPARE(walk.cursor, cursor);
}

void TestInterpreter::endByteIsHandedOver()
{
    Walk walk(ScriptBuilder().end().script());
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    // The end byte gets an offset prefix but no text of its own. It still counts as a command,
    // goes into the model and moves the cursor past itself, from 8 to 9.
    QCOMPARE(walk.output, QStringLiteral("0008|") + maxLengthLine(0));
    QCOMPARE(walk.datObject.commands.size(), 1);
    QCOMPARE(walk.datObject.commands.at(0).offset, 8);
    QCOMPARE(walk.datObject.commands.at(0).bytes, QByteArray(1, '\0'));
    QCOMPARE(walk.cursor, 9);
    QCOMPARE(walk.result.commandsWalked, 1);
}

void TestInterpreter::outputIsAppended()
{
    Walk walk(ScriptBuilder().byte(0x17).end().script());
    walk.output = QStringLiteral("earlier\n");
    walk.run();
    // run() adds to the text already there, whereas it starts the model afresh. A caller who wants
    // only the new text has to clear the output first.
    QCOMPARE(walk.output,
             QStringLiteral("earlier\n") + line17(8) + linePrefix(9) + maxLengthLine(0));
}

void TestInterpreter::prefixOfLongOffsets()
{
    // There is no header here: the data is 0x12345 bytes of 0x17 and then the end byte at 0x12345.
    // Starting on the last 0x17 shows that a prefix grows to five digits rather than being cut to
    // four.
    QByteArray data(0x12345, char(0x17));
    data += char(0);
    Walk walk(data);
    walk.cursor = 0x12344;
    walk.run();
    QCOMPARE(walk.output, line17(0x12344) + QStringLiteral("12345|") + maxLengthLine(0));
}

void TestInterpreter::textUsesTheWalkCodec()
{
    Walk walk(ScriptBuilder().sceneTitle(hexBytes("CFF0E8E2E5F2")).end().script());
    // In CP1251 each of the six title bytes is one Cyrillic letter. The codec has to be set before
    // run(), since the text is decoded during the walk.
    walk.codec = QTextCodec::codecForName("CP1251");
    walk.run();
    QVERIFY(
        walk.output.startsWith(u8("0008|Комманда 0x75| Установить название сцены в \"Привет\"\n")));
}

void TestInterpreter::unknownOpcodeExample()
{
    // An unknown opcode 0xFF at offset 0x20, followed by 01 02 and the end of the data.
    ScriptBuilder script;
    // 0x18 one-byte commands fill offsets 8 to 0x1F, so the unknown opcode lands on 0x20.
    for (int i = 0; i < 0x18; ++i)
        script.byte(0x17);
    script.raw(hexBytes("FF0102"));
    Walk walk(script.script());
    walk.run();

    QString expected;
    for (int offset = 8; offset < 0x20; ++offset)
        expected += line17(offset);
    expected += u8("0020|Неизвестная комбинация\n");
    // The report shows the remaining bytes twice, as hex and as text in the walk's codec. The
    // cursor stays on the unknown opcode, which does not enter the model.
    expected += QStringLiteral("FF 01 02 \n(\"") + walk.codec->toUnicode(hexBytes("FF0102")) +
                QStringLiteral("\")\n") + maxLengthLine(0);
    QCOMPARE(walk.result.status, WalkStatus::UnknownCombination);
    QCOMPARE(walk.output, expected);
    QCOMPARE(walk.cursor, 0x20);
    QCOMPARE(walk.datObject.commands.size(), 0x18);
}

void TestInterpreter::endByteBeforeTheLastByte()
{
    // A zero byte ends the script only as the last byte of the data. Here 31 bytes follow the
    // first zero, so it is reported as an unknown combination.
    const QByteArray body = QByteArray(1, '\0') + QByteArray(30, char(0x17)) + QByteArray(1, '\0');
    Walk walk(ScriptBuilder::withHeader(body));
    walk.run();
    // The report shows at most 20 bytes: the zero and 19 of the 30 bytes of 0x17.
    const QByteArray shown = body.left(20);
    QCOMPARE(walk.result.status, WalkStatus::UnknownCombination);
    QCOMPARE(walk.output, u8("0008|Неизвестная комбинация\n00 ") + QString("17 ").repeated(19) +
                              QStringLiteral("\n(\"") + walk.codec->toUnicode(shown) +
                              QStringLiteral("\")\n") + maxLengthLine(0));
    QCOMPARE(walk.cursor, 8);
    QVERIFY(walk.datObject.commands.isEmpty());
}

void TestInterpreter::cutShortDialogueKeepsEarlierCommands()
{
    const QByteArray hello = ScriptBuilder::sjis(u8("こんにちは"));
    Walk walk(ScriptBuilder()
                  .byte(0x17)
                  .dialogue("V1", hello)
                  .byte(0x03)
                  .str("V2")
                  .byte(0)
                  .u16(40)
                  .raw(hello)
                  .script());
    walk.run();
    // 8: 0x17 | 9: dialogue of 18 bytes | 27: the dialogue whose text does not fit, at 27 + 8.
    QCOMPARE(walk.result.status, WalkStatus::OutOfRange);
    // Opcode 1, name length 2, name 2, one byte and text length 2 make 8 bytes, so the text would
    // start at 35. It claims 40 bytes and only 10 are left. Unlike an unknown opcode, a field that
    // does not fit leaves the cursor at the field, not at the command's start.
    QCOMPARE(walk.cursor, 27 + 8);
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{8, 9}));
    // The claimed length counts towards the maximum even though the text could not be read.
    QCOMPARE(walk.result.maxMessageLength, 40);
    // The line keeps what was printed before the failure, up to the opening quote, and the report
    // follows it.
    QVERIFY(walk.output.endsWith(u8("001B|Комманда 0x03| Часть диалога, звук.файл: \"V2\" 0x0 "
                                    "текст: \"\n") +
                                 outOfRangeText(35) + maxLengthLine(40)));
}

void TestInterpreter::gotoOffWalksStraightThrough()
{
    Walk walk(callAndReturnScript());
    // 99 is a marker: with goto off, the call must not push onto the stack and the return must not
    // pop from it.
    walk.returnStack = {99};
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    // The jumps only print their distance here. The return shows 0x11, the position right behind
    // its opcode at 0x10, since it goes nowhere.
    QCOMPARE(walk.output, u8("0008|Комманда 0x14|0xB cursor+=0x4 (4)\n") + line17(11) +
                              u8("000C|Комманда 0x13| cursor+=0x6 (6)\n"
                                 "000F|Комманда 0x1A| Начало загрузки\n"
                                 "0010|Комманда 0x15|0x11 Возврат из подпрограммы, cursor=0x11, "
                                 "параметры: 01 02 03 04 \n"
                                 "0015|") +
                              maxLengthLine(0));
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{8, 11, 12, 15, 16, 21}));
    QCOMPARE(walk.returnStack, QVector<int>{99});
    QVERIFY(walk.datObject.unresolvedLinks.isEmpty());
}

void TestInterpreter::gotoOnFollowsCallAndReturn()
{
    Walk walk(callAndReturnScript());
    walk.executeGoto = true;
    // The call pushes 8 + 3 = 11 above the marker and the return takes it off again, so 99 alone
    // is left at the end.
    walk.returnStack = {99};
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.output, u8("0008|Комманда 0x14|0xB cursor+=0x4 (4)\n"
                             "000F|Комманда 0x1A| Начало загрузки\n"
                             "0010|Комманда 0x15|0x11 Возврат из подпрограммы, cursor=0xB, "
                             "параметры: 01 02 03 04 \n") +
                              line17(11) +
                              u8("000C|Комманда 0x13| cursor+=0x6 (6)\n"
                                 "0015|") +
                              maxLengthLine(0));
    // The model gets the commands in walk order, each with its own bytes, not its target's.
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{8, 15, 16, 11, 12, 21}));
    QCOMPARE(walk.datObject.commands.at(2).bytes, hexBytes("15 01020304"));
    QCOMPARE(walk.datObject.commands.at(0).bytes, hexBytes("14 0400"));
    QCOMPARE(walk.returnStack, QVector<int>{99});
    // The end byte at 21 is consumed, which leaves the cursor one past it.
    QCOMPARE(walk.cursor, 22);
    QVERIFY(walk.datObject.unresolvedLinks.isEmpty());
}

void TestInterpreter::returnStackIsKeptAcrossRuns()
{
    //  8 call to the end byte | 11 0x17 | 12 jump to the end byte | 15 return | 20 end
    Walk walk(ScriptBuilder()
                  .jumpTo("end", 0x14)
                  .byte(0x17)
                  .jumpTo("end")
                  .ret()
                  .label("end")
                  .end()
                  .script());
    walk.executeGoto = true;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    // The call went straight to the end byte, so no return took its address 11 off. run() does not
    // clear the stack, and the second run below depends on that.
    QCOMPARE(walk.returnStack, QVector<int>{11});
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{8, 20}));

    // A later run from the return goes back behind the call of the run before.
    walk.cursor = 15;
    walk.output.clear();
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.output,
             u8("000F|Комманда 0x15|0x10 Возврат из подпрограммы, cursor=0xB, параметры: "
                "00 00 00 00 \n") +
                 line17(11) + u8("000C|Комманда 0x13| cursor+=0x5 (5)\n0014|") + maxLengthLine(0));
    QVERIFY(walk.returnStack.isEmpty());
    // The model holds the second run's commands only, though the return used an address from the
    // first.
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{15, 11, 12, 20}));
}

void TestInterpreter::returnWithoutCall_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("at");
    QTest::newRow("return after a command") << hexBytes("17 15 00000000 00") << 9;
    // The parameters are missing as well, but the empty stack is what gets reported, not a field
    // out of range.
    QTest::newRow("return cut short") << hexBytes("17 15 00") << 9;
    QTest::newRow("return first") << hexBytes("15 01020304 00") << 8;
}

void TestInterpreter::returnWithoutCall()
{
    QFETCH(QByteArray, body);
    QFETCH(int, at);
    Walk walk(ScriptBuilder::withHeader(body));
    walk.executeGoto = true;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::ReturnWithoutCall);
    QCOMPARE(walk.cursor, at);
    // The commands before the return are one byte each, so at - 8 is their number. The failing
    // return itself is not added.
    QCOMPARE(walk.datObject.commands.size(), at - 8);
    QVERIFY(walk.output.endsWith(
        linePrefix(at) +
        QString("\n\n(!)Error: return without call! cursor=0x%1 (%2)\n").arg(at, 0, 16).arg(at) +
        maxLengthLine(0)));
}

void TestInterpreter::jumpPastTheEndEndsTheWalk()
{
    Walk walk(ScriptBuilder().jump(100).byte(0x17).end().script());
    walk.executeGoto = true;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.output, u8("0008|Комманда 0x13| cursor+=0x64 (100)\n") + maxLengthLine(0));
    // The jump ends at 11 and adds 100. A cursor at or behind the end of the data finishes the
    // walk normally, so the status is Completed and the only trace of the bad target is the
    // unresolved link.
    QCOMPARE(walk.cursor, 111);
    QCOMPARE(walk.datObject.unresolvedLinks.size(), 1);
}

void TestInterpreter::jumpBeforeTheStart()
{
    // From the end of the jump at 11, 20 back is -9: the next opcode lies before the data.
    Walk walk(ScriptBuilder().jump(-20).end().script());
    walk.executeGoto = true;
    walk.run();
    // Unlike a target past the end, a negative cursor is an error. The jump was carried out before
    // that, so it stays in the model.
    QCOMPARE(walk.result.status, WalkStatus::OutOfRange);
    QCOMPARE(walk.cursor, -9);
    // Negative numbers keep their sign after the 0x, and the prefix writes it before the four
    // digits: 0x-14 and -0009.
    QCOMPARE(walk.output, u8("0008|Комманда 0x13| cursor+=0x-14 (-20)\n") +
                              QStringLiteral("-0009|") + outOfRangeText(-9) + maxLengthLine(0));
    QCOMPARE(walk.datObject.commands.size(), 1);
}

void TestInterpreter::subKind2AtTheVeryEnd()
{
    // start + 5 lies past the byte that stands for the end of the data: no location part.
    Walk walk(ScriptBuilder::withHeader(hexBytes("40 02 AA BB")));
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.output, u8("0008|Комманда 0x40| Назначение неизвестно параметры: 02 AA BB \n") +
                              maxLengthLine(0));
    QCOMPARE(walk.datObject.commands.size(), 1);
    // The data ends at 12 while start + 5 is 13. The model must hold the four real bytes and
    // nothing read from behind them.
    QCOMPARE(walk.datObject.commands.at(0).bytes, hexBytes("40 02 AA BB"));
}

void TestInterpreter::loopStopsAfterAMillionCommands()
{
    // A jump to itself; the data is small, so the bound is a million commands.
    Walk walk(ScriptBuilder().jump(-3).end().script());
    walk.executeGoto = true;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::TooManyCommands);
    // 16 commands per byte would allow only 16 * 12 = 192 here, so the minimum of a million
    // applies.
    QCOMPARE(walk.result.commandsWalked, 1000000);
    QCOMPARE(walk.cursor, 8);
    const QString jumpLine = u8("0008|Комманда 0x13| cursor+=0x-3 (-3)\n");
    // Comparing lengths covers all the lines without building a second text of a million lines;
    // the check below covers the ending.
    QCOMPARE(walk.output.size(),
             jumpLine.size() * 1000000 +
                 QString("\n\n(!)Error: too many commands, the script may loop! cursor=0x8 (8)\n")
                     .size() +
                 maxLengthLine(0).size());
    QVERIFY(walk.output.endsWith(
        jumpLine + "\n\n(!)Error: too many commands, the script may loop! cursor=0x8 (8)\n" +
        maxLengthLine(0)));
    // The walk up to the bound stays in the model.
    QCOMPARE(walk.datObject.commands.size(), 1000000);
    QCOMPARE(walk.datObject.commands.last().offset, 8);
}

void TestInterpreter::loopBoundGrowsWithTheData()
{
    // 70,000 bytes: 16 commands per byte are more than a million.
    ScriptBuilder script;
    // The first jump has distance 0 and leads to 11, where the second jumps back to itself. The
    // walk passes 8 once and then stays at 11.
    script.jumpTo("loop").label("loop").jump(-3);
    // The two jumps take 6 bytes. The filler is not reached; it only brings the data to 70,000
    // bytes.
    Walk walk(script.raw(QByteArray(70000 - 8 - 6, char(0x17))).script());
    QCOMPARE(walk.data.size(), 70000);
    walk.executeGoto = true;
    // Without this the model would store more than a million commands.
    walk.fillDatObject = false;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::TooManyCommands);
    // 1,120,000 commands: the bound is taken from the size of the data, not from the number of
    // commands in it.
    QCOMPARE(walk.result.commandsWalked, 16 * 70000);
    QCOMPARE(walk.cursor, 11);
    QCOMPARE(walk.result.lastCommandStart, std::optional<int>(11));
    QVERIFY(walk.output.endsWith(
        "\n\n(!)Error: too many commands, the script may loop! cursor=0xb (11)\n" +
        maxLengthLine(0)));
    QVERIFY(walk.datObject.commands.isEmpty());
}

void TestInterpreter::fillOffKeepsTheOutputAndEmptiesTheModel()
{
    const QByteArray script = ScriptBuilder()
                                  .dialogue("V", ScriptBuilder::sjis(u8("はい")))
                                  .jump(50)
                                  .sceneTitle("T")
                                  .end()
                                  .script();
    Walk filled(script);
    filled.run();
    QCOMPARE(filled.datObject.commands.size(), 4);
    QCOMPARE(filled.datObject.unresolvedLinks.size(), 1);

    Walk empty(script);
    empty.fillDatObject = false;
    // This leftover jump targets 8 + 3 + 5 = 16, where no command is known. The model thus starts
    // with a command, a link and an unresolved link, all of which run() must drop even though it
    // adds nothing.
    empty.datObject.addCommand(8, hexBytes("13 0500"));
    empty.run();
    QCOMPARE(empty.output, filled.output);
    // The longest text is measured whether or not the model is filled: two Shift-JIS characters of
    // two bytes each.
    QCOMPARE(empty.result.maxMessageLength, 4);
    QVERIFY(empty.datObject.commands.isEmpty());
    QVERIFY(empty.datObject.links.isEmpty());
    QVERIFY(empty.datObject.unresolvedLinks.isEmpty());
}

void TestInterpreter::unresolvedLinkIsLeftToTheCaller()
{
    // The jump's target, 11 + 7, is no command's start.
    Walk walk(ScriptBuilder().jump(7).byte(0x17).end().script());
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.datObject.unresolvedLinks.size(), 1);
    // Neither the status nor the text mentions the link. A caller has to look at unresolvedLinks
    // and show the warning itself.
    QVERIFY(walk.output.endsWith(linePrefix(12) + maxLengthLine(0)));
    QCOMPARE(unresolvedLinksWarning(),
             QStringLiteral("Warning! I can't resolve some links! Result file will be broken!"));
}

void TestInterpreter::jumpedOverCommandsAreMissing()
{
    Walk walk(ScriptBuilder().jump(2).byte(0x17).byte(0x17).end().script());
    walk.executeGoto = true;
    walk.run();
    QCOMPARE(walk.output, u8("0008|Комманда 0x13| cursor+=0x2 (2)\n000D|") + maxLengthLine(0));
    // The two commands at 11 and 12 are jumped over and so are absent. A model filled with goto on
    // covers only what was walked, not the whole script.
    QCOMPARE(offsetsOf(walk.datObject), (QList<int>{8, 13}));
    QVERIFY(walk.datObject.unresolvedLinks.isEmpty());
}

void TestInterpreter::secondRunWalksNothing()
{
    Walk walk(ScriptBuilder().dialogue("V", "abc").end().script());
    walk.run();
    QCOMPARE(walk.datObject.commands.size(), 2);
    walk.output.clear();
    // The cursor still stands behind the end byte, so this run finds nothing, empties the model
    // and resets the longest length. To walk the script again, set the cursor back first.
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    QCOMPARE(walk.result.maxMessageLength, 0);
    QCOMPARE(walk.output, maxLengthLine(0));
    QVERIFY(walk.datObject.commands.isEmpty());
}

// A walk whose text would outgrow what a string holds stops before the next command with a
// report, instead of failing to allocate; the limit is small here so that the test is quick.
void TestInterpreter::outputLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("walked");

    // The limit is checked before each command against the text so far, and reaching it is enough
    // to stop. At these four-digit offsets the lines of 0x17 are equally long, so a limit can be
    // given in lines.
    const int line = line17(8).size();
    QTest::newRow("no room at all") << QString() << 0 << 0;
    // The output is empty before the first command, 0 is below 1, and so one whole line is written
    // past the limit.
    QTest::newRow("room for one line") << QString() << 1 << 1;
    QTest::newRow("exactly two lines") << QString() << 2 * line << 2;
    // After two lines the text is one character short of the limit, so a third command still runs.
    QTest::newRow("just over two lines") << QString() << 2 * line + 1 << 3;
    // One line's worth of earlier text leaves room for one command, not two.
    QTest::newRow("earlier text counts") << QString(line, QChar('x')) << 2 * line << 1;
}

void TestInterpreter::outputLimit()
{
    QFETCH(QString, before);
    QFETCH(int, limit);
    QFETCH(int, walked);

    // Ten commands are more than any row walks, so the limit stops the walk before the end byte.
    Walk walk(ScriptBuilder().raw(QByteArray(10, char(0x17))).end().script());
    walk.output = before;
    walk.outputLimit = limit;
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::OutputTooLong);
    QCOMPARE(walk.result.commandsWalked, walked);
    QCOMPARE(walk.datObject.commands.size(), walked);
    QCOMPARE(walk.cursor, 8 + walked);
    QString expected = before;
    for (int i = 0; i < walked; ++i)
        expected += line17(8 + i);
    // The report and the closing line are added after the stop and are not held back by the limit.
    expected += QString("\n\n(!)Error: the output is too long! cursor=0x%1 (%2)\n")
                    .arg(8 + walked, 0, 16)
                    .arg(8 + walked) +
                maxLengthLine(0);
    QCOMPARE(walk.output, expected);
}

// The label follows the walk to each command's start, so after a run it shows the start of the
// last command begun, not where the cursor came to rest.
void TestInterpreter::lastCommandStart_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("executeGoto");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<int>("start");

    const QByteArray walked = ScriptBuilder().byte(0x17).dialogue("V", "abc").end().script();
    // The 0x17 takes 1 byte and the dialogue 10, so the end byte starts at 8 + 1 + 10 = 19. It
    // counts as a command begun.
    QTest::newRow("walk to the end byte") << walked << 8 << false << true << 8 + 1 + 10;
    // No command is begun, so the optional stays empty and the 0 in the last column is not
    // compared.
    QTest::newRow("nothing to walk") << walked << walked.size() << false << false << 0;
    QTest::newRow("empty data") << QByteArray() << 0 << false << false << 0;
    // The command at 9 fails on one of its fields. The start must remain 9 wherever the cursor
    // stopped.
    QTest::newRow("field past the end")
        << ScriptBuilder().byte(0x17).byte(0x12).raw("ab").script() << 8 << false << true << 9;
    QTest::newRow("unknown opcode")
        << ScriptBuilder().byte(0x17).byte(0x17).byte(0xFF).script() << 8 << false << true << 10;
    // Goto has to be on here, since a return fails for want of a call only when it is followed.
    QTest::newRow("return without call")
        << ScriptBuilder().byte(0x17).ret().end().script() << 8 << true << true << 9;
    // The start is recorded before the opcode is read, so even a command that cannot be read
    // counts as begun.
    QTest::newRow("cursor before the data") << walked << -2 << false << true << -2;
    // The jump moves the cursor to 12 + 40 = 52, but nothing begins there and the start stays at
    // the jump.
    QTest::newRow("jump past the end")
        << ScriptBuilder().byte(0x17).jump(40).end().script() << 8 << true << true << 9;
}

void TestInterpreter::lastCommandStart()
{
    QFETCH(QByteArray, script);
    QFETCH(int, cursor);
    QFETCH(bool, executeGoto);
    QFETCH(bool, begun);
    QFETCH(int, start);

    Walk walk(script);
    walk.cursor = cursor;
    walk.executeGoto = executeGoto;
    walk.run();
    QCOMPARE(walk.result.lastCommandStart.has_value(), begun);
    // Reading an empty optional is undefined, so the value is compared only for rows where a
    // command was begun.
    if (begun)
        QCOMPARE(*walk.result.lastCommandStart, start);
}

QTEST_GUILESS_MAIN(TestInterpreter)
#include "tst_interpreter.moc"
