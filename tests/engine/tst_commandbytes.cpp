/*
 * Checks that the bytes a command refers to stay readable and unchanged as long as something holds
 * them, and that the shared buffers behind them are given up afterwards. Scripts are built in
 * memory, then walked or cut into ranges directly, and the results are compared with plain copies
 * of the same bytes. CommandBuffers::liveBuffers() is a count beyond any one object, so the tests
 * that use it take its value first and compare with that. Several open an inner block so that
 * their holders are gone before the last count.
 */
#include "WalkFixture.h"
#include "script/CommandBytes.h"

#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A script of every kind of command the walk stores, jumps included, and many one-byte commands
// behind them: more commands than a walk takes references for at first.
QByteArray storedScript()
{
    // Four commands, 20000 one-byte ones and the end byte make the 20005 that
    // buffersGoWithTheirLastHolder() expects; 0x3D, its sub-kind 0x01 and the two words are one
    // command of 6 bytes. The dialogue comes first, 1 + 2 + 4 + 1 + 2 + 4 = 14 bytes at offset 8.
    ScriptBuilder b;
    b.dialogue("V001", ScriptBuilder::sjis(QStringLiteral("はい")))
        .jump(0)
        .sceneTitle("room")
        .byte(0x3D)
        .byte(0x01)
        .u16(3)
        .u16(0);
    for (int i = 0; i < 20000; ++i)
        b.byte(0x17);
    b.end();
    return b.script();
}

// The bytes of every command of a walk of the script, copied out while the walk lives.
QVector<QByteArray> walkedBytes(const Walk &walk)
{
    QVector<QByteArray> bytes;
    for (const DatCommand &command : walk.datObject.commands)
        bytes << walk.data.mid(command.offset, command.bytes.size());
    return bytes;
}

} // namespace

class TestCommandBytes : public QObject {
    Q_OBJECT

private slots:
    void copiesOutliveTheirModel_data();
    void copiesOutliveTheirModel();
    void buffersGoWithTheirLastHolder();
    void rangesAreCutToTheirBytes_data();
    void rangesAreCutToTheirBytes();
    void convertsAndCompares();
    void rangesLongerThanALengthWord_data();
    void rangesLongerThanALengthWord();
    void moreScriptsCutThanRangedNumbers();
    void threadsShareBuffers();
};

void TestCommandBytes::copiesOutliveTheirModel_data()
{
    QTest::addColumn<QString>("kept");
    // The two list rows differ through Qt's implicit sharing: assignment shares the model's block
    // of elements, while detach() copies the commands one by one.
    QTest::addRow("the command list") << "commands";
    QTest::addRow("the command list, detached") << "detached";
    QTest::addRow("one command") << "command";
    QTest::addRow("bytes alone") << "bytes";
    QTest::addRow("bytes as written") << "outBytes";
}

void TestCommandBytes::copiesOutliveTheirModel()
{
    QFETCH(QString, kept);
    const int before = CommandBuffers::liveBuffers();
    QVector<DatCommand> commands;
    QVector<QByteArray> expected;
    {
        auto walk = std::make_unique<Walk>(storedScript());
        walk->quiet = true;
        walk->run();
        QCOMPARE(walk->result.status, WalkStatus::Completed);
        expected = walkedBytes(*walk);
        QString error;
        QByteArray written;
        QVERIFY2(walk->datObject.buildLocalizedScript(&written, &error), qPrintable(error));
        const QVector<DatCommand> &model = walk->datObject.commands;
        if (kept == "commands") {
            commands = model;
        } else if (kept == "detached") {
            commands = model;
            commands.detach();
        } else if (kept == "command") {
            commands << model.at(0);
        } else if (kept == "bytes") {
            commands << DatCommand{0, model.at(0).bytes, CommandBytes()};
        } else {
            commands << DatCommand{0, model.at(0).outBytes, CommandBytes()};
        }
        // The script's bytes and the model go; the kept copy holds what it needs.
        walk->data.fill('\xEE');
    }
    QVERIFY(CommandBuffers::liveBuffers() > before);
    QVERIFY(!commands.isEmpty());
    if (kept == "commands" || kept == "detached") {
        QCOMPARE(commands.size(), expected.size());
        for (int i = 0; i < commands.size(); ++i)
            QVERIFY2(commands.at(i).bytes == expected.at(i), qPrintable(QString::number(i)));
        QVERIFY(commands.constLast().outBytes == expected.constLast());
    } else {
        // The rows for a single command put the bytes under test into the bytes field, outBytes
        // too. Nothing in this script is translated, so the written dialogue equals the one read.
        QCOMPARE(commands.at(0).bytes.toByteArray(), expected.at(0));
    }
    commands.clear();
    QCOMPARE(CommandBuffers::liveBuffers(), before);
}

void TestCommandBytes::buffersGoWithTheirLastHolder()
{
    const int before = CommandBuffers::liveBuffers();
    Walk walk(storedScript());
    walk.quiet = true;
    walk.run();
    QCOMPARE(walk.datObject.commands.size(), 20005);
    // The walk's buffer, and the rebuilt script's.
    QCOMPARE(CommandBuffers::liveBuffers(), before + 1);
    QByteArray written;
    QString error;
    QVERIFY2(walk.datObject.buildLocalizedScript(&written, &error), qPrintable(error));
    QCOMPARE(CommandBuffers::liveBuffers(), before + 2);
    // A second rebuild must not add a buffer: the one from the first rebuild goes when the
    // commands take their new bytes.
    QVERIFY2(walk.datObject.buildLocalizedScript(&written, &error), qPrintable(error));
    QCOMPARE(CommandBuffers::liveBuffers(), before + 2);
    // A walk again replaces the old commands: their buffers go once nothing holds them.
    const CommandBytes keptFirst = walk.datObject.commands.at(0).outBytes;
    // The first run left the cursor at the end of the script, so it is put back to offset 8, just
    // behind the header.
    walk.cursor = 8;
    walk.run();
    // Two again: one buffer for the new commands, and one that keptFirst alone keeps from the
    // round before.
    QCOMPARE(CommandBuffers::liveBuffers(), before + 2);
    QCOMPARE(keptFirst.toByteArray(), walk.data.mid(8, keptFirst.size()));
    walk.datObject.commands.removeLast();
    walk.datObject.commands.resize(1);
    walk.datObject.commands.first().bytes = QByteArray("\x17", 1);
    // Shrinking the list to one command and giving it other bytes leaves the total at two. After
    // clear() the one left is keptFirst's.
    QCOMPARE(CommandBuffers::liveBuffers(), before + 2);
    walk.datObject.clear();
    QCOMPARE(CommandBuffers::liveBuffers(), before + 1);
}

void TestCommandBytes::rangesAreCutToTheirBytes_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    // Of "bcdefgh", itself the range [1, 8) of "abcdefghij".
    QTest::addRow("inside") << 2 << 3 << QByteArray("def");
    QTest::addRow("all of it") << 0 << 7 << QByteArray("bcdefgh");
    // Bytes 5 and 6 of the seven are "gh"; a cut made against the array behind the range would run
    // on to "ghij".
    QTest::addRow("past its end, not past the buffer's") << 5 << 4 << QByteArray("gh");
    QTest::addRow("starting past its end") << 9 << 2 << QByteArray();
    // A negative start moves to 0 and the count stays 2, where QByteArray::mid(-3, 2) would give
    // nothing. Likewise a count of -1 means empty in the next row, not "up to the end".
    QTest::addRow("starting before it") << -3 << 2 << QByteArray("bc");
    QTest::addRow("negative count") << 1 << -1 << QByteArray();
    QTest::addRow("empty at its end") << 7 << 0 << QByteArray();
}

void TestCommandBytes::rangesAreCutToTheirBytes()
{
    QFETCH(int, pos);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    const CommandBytes middle(QByteArray("abcdefghij"), 1, 7);
    QCOMPARE(middle.toByteArray(), QByteArray("bcdefgh"));
    QCOMPARE(middle.range(pos, count).toByteArray(), expected);
    QCOMPARE(middle.range(pos, count).size(), expected.size());
    CommandRanges ranges(middle.toByteArray());
    QCOMPARE(ranges.range(pos, count).toByteArray(), expected);
}

void TestCommandBytes::convertsAndCompares()
{
    // The length 6 is given because the bytes hold zeros, and a plain C string would end after
    // two.
    const QByteArray script("\x75\x02\x00hi\x00", 6);
    const CommandBytes whole(script);
    // The whole array converts back without a copy; a part is copied.
    QCOMPARE(whole.toByteArray().constData(), script.constData());
    CommandRanges ranges(script);
    QCOMPARE(ranges.range(0, 6).toByteArray().constData(), script.constData());
    QCOMPARE(ranges.range(0, 3).toByteArray(), QByteArray("\x75\x02\x00", 3));
    const CommandBytes part(script, 1, 4);
    QCOMPARE(QByteArray(part), QByteArray("\x02\x00hi", 4));
    QCOMPARE(part.left(2), QByteArray("\x02\x00", 2));
    QCOMPARE(part.mid(2), QByteArray("hi"));
    QCOMPARE(part.at(2), 'h');
    QVERIFY(part == QByteArray("\x02\x00hi", 4));
    QVERIFY(QByteArray("\x02\x00hi", 4) == part);
    QVERIFY(part != whole);
    // Equality goes by content and length, not by origin: these two were made separately.
    QVERIFY(part == whole.range(1, 4));
    QVERIFY(part != QByteArray("\x02\x00h", 3));
    // Empty bytes read as empty, wherever they come from.
    QVERIFY(CommandBytes().isEmpty());
    // Empty bytes still give a pointer from which one terminating zero can be read.
    QCOMPARE(CommandBytes().constData()[0], '\0');
    QVERIFY(CommandBytes() == QByteArray());
    QVERIFY(CommandBytes(script, 6, 3) == CommandBytes());
    QVERIFY(CommandBytes(script, 2, -1).isEmpty());
    // A copy of the array taken later is not changed by a change to the array.
    QByteArray changing = script;
    const CommandBytes shared(changing, 3, 2);
    // The write detaches the array from the block it shares, so shared goes on reading the old 'h'
    // at position 3.
    changing[3] = 'X';
    QCOMPARE(shared.toByteArray(), QByteArray("hi"));
}

void TestCommandBytes::rangesLongerThanALengthWord_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("count");
    // Of a script of 300,000 bytes, then of the range [pos, pos + count) of that.
    QTest::addColumn<int>("innerPos");
    QTest::addColumn<int>("innerCount");
    // Lengths from 280000 up do not fit into 16 bits (65535 at most), while 20, 40 and 1 do. In
    // the third row both ranges stop exactly at their end: 100 + 299900 = 300000 and 10 + 299890 =
    // 299900. In the last row the inner byte is the last of the outer range, script byte 1039.
    QTest::addRow("long, then short inside") << 5 << 290000 << 7 << 20;
    QTest::addRow("long, then long inside") << 5 << 290000 << 1 << 280000;
    QTest::addRow("long to the end, then long to the end") << 100 << 299900 << 10 << 299890;
    QTest::addRow("short, then shorter") << 1000 << 40 << 39 << 1;
}

void TestCommandBytes::rangesLongerThanALengthWord()
{
    QFETCH(int, pos);
    QFETCH(int, count);
    QFETCH(int, innerPos);
    QFETCH(int, innerCount);
    const int before = CommandBuffers::liveBuffers();
    {
        QByteArray script(300000, Qt::Uninitialized);
        // The array starts uninitialized, so the loop sets each byte. Adding i / 256 shifts the
        // pattern from block to block: byte 0 is 0 and byte 256 is 1, so a range that is 256 off
        // shows.
        for (int i = 0; i < script.size(); ++i)
            script[i] = char(i * 7 + i / 256);
        CommandRanges ranges(script);
        const CommandBytes outer = ranges.range(pos, count);
        const CommandBytes inner = outer.range(innerPos, innerCount);
        // The ranges share this array, so fill() works on a detached copy and they have to keep
        // the old bytes. The pattern is then written again for the comparison.
        script.fill('\0');
        QCOMPARE(outer.size(), count);
        QCOMPARE(inner.size(), innerCount);
        for (int i = 0; i < script.size(); ++i)
            script[i] = char(i * 7 + i / 256);
        QVERIFY(outer == script.mid(pos, count));
        QVERIFY(inner == script.mid(pos + innerPos, innerCount));
        QVERIFY(CommandBytes(outer) == outer);
    }
    QCOMPARE(CommandBuffers::liveBuffers(), before);
}

void TestCommandBytes::moreScriptsCutThanRangedNumbers()
{
    // Every script being cut holds a number of its own; past the last one, its ranges still
    // hold the right bytes, each in a buffer of its own.
    const int before = CommandBuffers::liveBuffers();
    {
        // The CommandRanges stay alive together here, which is what uses up the numbers. Growing
        // the vector relocates them, and ranges already cut have to survive that.
        std::vector<CommandRanges> scripts;
        QVector<CommandBytes> cut;
        for (int i = 0; i < int(CommandBuffers::RangedBuffers) + 20; ++i) {
            // For i = 17 the script is "100017" and its two overlapping ranges are "000" and
            // "0017".
            scripts.emplace_back(QByteArray::number(100000 + i));
            cut << scripts.back().range(1, 3) << scripts.back().range(2, 4);
        }
        for (int i = 0; i < cut.size(); i += 2) {
            const QByteArray number = QByteArray::number(100000 + i / 2);
            QVERIFY2(cut.at(i) == number.mid(1, 3), qPrintable(QString::number(i)));
            QVERIFY2(cut.at(i + 1) == number.mid(2, 4), qPrintable(QString::number(i)));
        }
    }
    QCOMPARE(CommandBuffers::liveBuffers(), before);
}

void TestCommandBytes::threadsShareBuffers()
{
    const int before = CommandBuffers::liveBuffers();
    const QByteArray script = storedScript();
    {
        const CommandBytes whole(script);
        std::vector<std::unique_ptr<QThread>> threads;
        // One slot per thread, sized before any thread starts, so they count without a lock. The
        // slots are checked after wait(), because a failing QCOMPARE only returns from the
        // function it stands in.
        std::vector<int> mismatches(8, 0);
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop changes it; the other captures refer to
            // locals that have to outlive the threads.
            threads.emplace_back(QThread::create([&, t] {
                QVector<CommandBytes> kept;
                CommandRanges ranges(script);
                for (int i = 0; i < 20000; ++i) {
                    kept << ranges.range(i % 100, 3);
                    if (i % 5 == 0)
                        kept << whole.range(i % 100, 4);
                    if (i % 7 == 0)
                        kept << CommandBytes(script, i % 50, 2);
                    // A range was appended in this same turn, so the list is not empty. Dropping
                    // some makes one thread release references while others take them.
                    if (i % 3 == 0)
                        kept.removeLast();
                }
                for (const CommandBytes &bytes : qAsConst(kept)) {
                    // The offset is worked out from the address, which relies on the ranges
                    // pointing into the script's own array and not into a copy.
                    const int begin = int(bytes.constData() - script.constData());
                    if (bytes.toByteArray() != script.mid(begin, bytes.size()))
                        ++mismatches[size_t(t)];
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        for (int count : mismatches)
            QCOMPARE(count, 0);
    }
    QCOMPARE(CommandBuffers::liveBuffers(), before);
}

QTEST_GUILESS_MAIN(TestCommandBytes)
#include "tst_commandbytes.moc"
