/*
 * These tests drive DatObject by handing it commands the way an interpreter walk would, then check
 * its links, look-ups, record navigation and texts. Walks come from CommandList scripts, hand-made
 * byte rows or seeded random generators, and may visit an offset several times. LinearModel takes
 * the same calls and the same direct list edits, and differences() compares the two after each
 * added command, so the first step where they part is the one reported. The other tests state
 * their expected indices and texts outright. Each test function builds its own model, so their
 * order does not matter.
 */
#include "ModelFixture.h"
#include "script/DatObject.h"

#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

// addColumn and QFETCH carry the walk through a QVariant, which needs the type declared as a meta
// type. The declaration has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(QVector<WalkedCommand>)
Q_DECLARE_METATYPE(QVector<QVector<int>>)

namespace {

// The model as its plain definition reads: linear searches, and a pass over every pending link
// after each added command. The indexed model must leave exactly the same lists behind.
struct LinearModel {
    // In the order walked, not sorted by offset, and with repeats kept: a command walked twice
    // takes two indices.
    QVector<DatCommand> commands;
    QVector<DatLink> links;
    // Positions in links, not command indices. They are appended in rising order and taken out
    // without reordering, so the list stays sorted, and the comparison relies on that order.
    QVector<int> unresolvedLinks;

    // Returns the lowest index when several commands share an offset, so a command walked again
    // never takes over links from its first visit. Gives -1 when no command starts exactly there,
    // even if the offset lies inside one.
    int findCommandByOffset(int offset) const
    {
        for (int i = 0; i < commands.size(); ++i) {
            if (commands.at(i).offset == offset)
                return i;
        }
        return -1;
    }

    // Tries the target at once, which settles backward jumps, and queues the link only when that
    // fails. The caller's fromCommand is stored without a check.
    void addLink(int fromCommand, int toAddress, int fieldPos, int fieldWidth)
    {
        DatLink link;
        link.fromCommand = fromCommand;
        link.toCommand = findCommandByOffset(toAddress);
        link.toAddress = toAddress;
        link.fieldPos = fieldPos;
        link.fieldWidth = fieldWidth;
        links.append(link);
        if (link.toCommand == -1)
            unresolvedLinks.append(links.size() - 1);
    }

    void addCommand(int offset, const QByteArray &bytes)
    {
        // Appended before the link is made, so that a jump to its own first byte already finds
        // itself.
        commands.append(DatCommand{offset, bytes, QByteArray()});
        // An empty command has no byte 0 to read; -1 matches no opcode.
        const int opcode = bytes.isEmpty() ? -1 : quint8(bytes.at(0));
        // A jump cut off before its two distance bytes stays in the list as a command but gets no
        // link.
        if ((opcode == 0x13 || opcode == 0x14) && bytes.size() >= 3) {
            // The low byte comes first. Without the quint8 casts a signed char would spread its
            // sign over the high byte: FB 00 would read as -5 instead of 251. The outer qint16
            // then makes FB FF the backward distance -5.
            const qint16 distance = qint16(quint8(bytes.at(1)) | (quint8(bytes.at(2)) << 8));
            // Distances count from the end of the command: a 3-byte jump at 8 with distance 2 aims
            // at 8 + 3 + 2 = 13. The field at byte 1, two bytes wide, is the distance itself.
            addLink(commands.size() - 1, offset + bytes.size() + distance, 1, 2);
        }
        // The index moves on only when nothing is removed, since remove() shifts the next entry
        // into the current slot. Advancing anyway would skip the second of two neighbouring links
        // to the same target.
        for (int i = 0; i < unresolvedLinks.size();) {
            DatLink &link = links[unresolvedLinks.at(i)];
            link.toCommand = findCommandByOffset(link.toAddress);
            if (link.toCommand != -1)
                unresolvedLinks.remove(i);
            else
                ++i;
        }
    }
};

// Used for failure messages only. A jump from command 0 to command 2 at address 12 reads
// "0->2@12/1:2".
QString describeLinks(const QVector<DatLink> &links)
{
    QStringList parts;
    for (const DatLink &link : links) {
        parts << QStringLiteral("%1->%2@%3/%4:%5")
                     .arg(link.fromCommand)
                     .arg(link.toCommand)
                     .arg(link.toAddress)
                     .arg(link.fieldPos)
                     .arg(link.fieldWidth);
    }
    return parts.join(QLatin1Char(' '));
}

// Compares every list the two models share; returns an empty string when they agree.
QString differences(const DatObject &model, const LinearModel &reference)
{
    // Checked first, so that the loop below can index both lists by the same i.
    if (model.commands.size() != reference.commands.size())
        return QStringLiteral("command count %1 vs %2")
            .arg(model.commands.size())
            .arg(reference.commands.size());
    for (int i = 0; i < model.commands.size(); ++i) {
        // The reference has no rule for outBytes, so the model's own value is tested: a command
        // that was only added must have it empty.
        if (model.commands.at(i).offset != reference.commands.at(i).offset ||
            model.commands.at(i).bytes != reference.commands.at(i).bytes ||
            !model.commands.at(i).outBytes.isEmpty())
            return QStringLiteral("command %1 differs").arg(i);
    }
    // A difference in size makes this false before the loop starts, which keeps at(i) inside the
    // shorter list.
    bool sameLinks = model.links.size() == reference.links.size();
    for (int i = 0; sameLinks && i < model.links.size(); ++i) {
        const DatLink &a = model.links.at(i);
        const DatLink &b = reference.links.at(i);
        sameLinks = a.fromCommand == b.fromCommand && a.toCommand == b.toCommand &&
                    a.toAddress == b.toAddress && a.fieldPos == b.fieldPos &&
                    a.fieldWidth == b.fieldWidth;
    }
    if (!sameLinks)
        return QStringLiteral("links [%1] vs [%2]")
            .arg(describeLinks(model.links), describeLinks(reference.links));
    // Order counts here as well as content: the same pending links in another order are a
    // difference.
    if (model.unresolvedLinks != reference.unresolvedLinks) {
        QStringList a, b;
        for (int p : model.unresolvedLinks)
            a << QString::number(p);
        for (int p : reference.unresolvedLinks)
            b << QString::number(p);
        return QStringLiteral("unresolved [%1] vs [%2]").arg(a.join(','), b.join(','));
    }
    return QString();
}

// Writes the distance as two's complement, low byte first: -3 becomes FD FF. Bits above the lowest
// 16 are dropped, so distances must fit a qint16 to read back unchanged.
QByteArray jumpBytes(int opcode, int distance)
{
    QByteArray bytes;
    bytes.append(char(opcode));
    bytes.append(char(distance & 0xFF));
    bytes.append(char((distance >> 8) & 0xFF));
    return bytes;
}

// A goto walk over a file: each step either goes on to the next command or jumps to one chosen
// at random, so offsets come back again and again, in and out of file order. With fileFirst the
// walk first takes the whole file in order, as a walk without goto would, and only then loops.
QVector<WalkedCommand> randomGotoWalk(quint32 seed, int fileCommands, int steps,
                                      bool fileFirst = false)
{
    // A fixed seed gives the same numbers on each run, so a failing row can be repeated from the
    // seed in its name.
    QRandomGenerator random(seed);
    QVector<WalkedCommand> file;
    // Script commands start at offset 8, the same base CommandList subtracts when it cuts them out
    // of the body.
    int offset = 8;
    for (int i = 0; i < fileCommands; ++i) {
        QByteArray bytes;
        switch (random.bounded(4)) {
        case 0:
            bytes = QByteArray(1, char(0x00));
            break;
        case 1:
            // The literal is split because a hex escape takes in every hex digit that follows:
            // "\x00ab" would be one escape. The explicit size 5 is needed since the data holds a
            // zero byte.
            bytes = QByteArray("\x75\x02\x00"
                               "ab",
                               5);
            break;
        default:
            // Distances land on command starts, inside commands and outside the file alike.
            bytes = jumpBytes(random.bounded(2) ? 0x13 : 0x14, random.bounded(-40, 40));
            break;
        }
        // The offset advances by the size of each command, so the file has no gaps or overlaps and
        // its offsets strictly grow.
        file.append({offset, bytes});
        offset += bytes.size();
    }
    // With fileFirst the loop below still starts at command 0, so the first step after the whole
    // file goes back to offset 8. A file of 80 commands and 200 steps gives a walk of 280.
    QVector<WalkedCommand> walk = fileFirst ? file : QVector<WalkedCommand>();
    int at = 0;
    for (int i = 0; i < steps; ++i) {
        walk.append(file.at(at));
        // One step in three goes to a random command; the others go on to the next and wrap from
        // the last to the first. The distance inside a jump command plays no part in where the
        // walk goes.
        at = random.bounded(3) == 0 ? random.bounded(fileCommands) : (at + 1) % fileCommands;
    }
    return walk;
}

// Commands at offsets drawn from a narrow range, so that many share an offset and many jumps
// aim at the same few addresses.
QVector<WalkedCommand> randomCrowdedOffsets(quint32 seed, int steps)
{
    QRandomGenerator random(seed);
    QVector<WalkedCommand> walk;
    for (int i = 0; i < steps; ++i) {
        // Only the 24 offsets from 8 to 31 occur, so a walk of 300 steps must repeat them. The
        // commands overlap as they could not in a real file, but the models look only at the start
        // offsets.
        const int offset = 8 + random.bounded(24);
        if (random.bounded(3) == 0)
            walk.append({offset, QByteArray(1, char(0x00))});
        else
            walk.append({offset, jumpBytes(0x13, random.bounded(-30, 30))});
    }
    return walk;
}

// Each entry of order is an index into file and may occur more than once or not at all; offsets
// and bytes stay those of the file, as when a goto returns to a command.
QVector<WalkedCommand> inOrder(const QVector<WalkedCommand> &file, const QVector<int> &order)
{
    QVector<WalkedCommand> walk;
    for (int index : order)
        walk.append(file.at(index));
    return walk;
}

DatObject filledModel(const CommandList &list)
{
    DatObject model;
    list.fill(model);
    return model;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// to fill its table. A renamed test needs its _data slot renamed with it, or it loses its rows.
class TestDatObject : public QObject {
    Q_OBJECT

private slots:
    void clearEmptiesListsAndKeepsCodecs();
    void clearForgetsOffsetsOfTheOldRun();
    void linkResolution_data();
    void linkResolution();
    void matchesLinearModel_data();
    void matchesLinearModel();
    void matchesLinearModelAfterListsChangedDirectly();
    void recordNavigation_data();
    void recordNavigation();
    void isTextCommandByOpcode();
    void commandTexts_data();
    void commandTexts();
    void localizedTextCreatesEntryOnce();
    void setLocalizedTextKeepsPositions();
    void localizedTextsOnlyForTextCommands_data();
    void localizedTextsOnlyForTextCommands();
    void findLocalizedTextAfterListChangedDirectly();
};

void TestDatObject::clearEmptiesListsAndKeepsCodecs()
{
    DatObject model;
    // Codecs are compared as pointers: Qt owns them and hands out the same object for the same
    // name.
    QCOMPARE(model.patchCodec, QTextCodec::codecForName("UTF-8"));
    QVERIFY(model.sourceCodec == nullptr);
    QVERIFY(model.localizedCodec == nullptr);

    CommandList list;
    // The jump aims 50 bytes past its own end, where no command is added, so one link is left
    // pending for clear() to remove.
    list.dialogue("v", "a").jump(50).end();
    list.fill(model);
    // Called for its side effect: it creates an entry, without which the later check that
    // localizedTexts is empty would prove nothing.
    model.localizedText(0);
    model.sourceCodec = QTextCodec::codecForName("CP1251");
    model.localizedCodec = QTextCodec::codecForName("Shift-JIS");
    QCOMPARE(model.unresolvedLinks.size(), 1);

    model.clear();
    QVERIFY(model.commands.isEmpty());
    QVERIFY(model.links.isEmpty());
    QVERIFY(model.unresolvedLinks.isEmpty());
    QVERIFY(model.localizedTexts.isEmpty());
    QCOMPARE(model.sourceCodec, QTextCodec::codecForName("CP1251"));
    QCOMPARE(model.localizedCodec, QTextCodec::codecForName("Shift-JIS"));
    QCOMPARE(model.patchCodec, QTextCodec::codecForName("UTF-8"));
    // Offset 8 and command 0 had answers before clear(). Empty lists alone do not show that the
    // look-ups behind them forgot those answers too.
    QCOMPARE(model.findCommandByOffset(8), -1);
    QCOMPARE(model.findLocalizedText(0), -1);
}

void TestDatObject::clearForgetsOffsetsOfTheOldRun()
{
    // The second run puts other commands at the offsets of the first; nothing of the first
    // run may answer a look-up.
    DatObject model;
    model.addCommand(8, QByteArray(1, char(0)));
    model.addCommand(9, QByteArray(1, char(0)));
    // Aims at 10 + 3 + 20 = 33 and is still pending when the model is cleared.
    model.addCommand(10, jumpBytes(0x13, 20));
    model.clear();

    model.addCommand(20, QByteArray(1, char(0)));
    model.addCommand(9, jumpBytes(0x13, -2)); // to 10, not walked in this run
    QCOMPARE(model.findCommandByOffset(8), -1);
    QCOMPARE(model.findCommandByOffset(20), 0);
    QCOMPARE(model.links.size(), 1);
    QCOMPARE(model.links.at(0).toCommand, -1);
    QCOMPARE(model.unresolvedLinks, QVector<int>{0});
    model.addCommand(33, QByteArray(1, char(0))); // the old run's pending target
    QCOMPARE(model.unresolvedLinks, QVector<int>{0});
    // The new run has added 20, 9 and 33 before this, so the command at 10 gets index 3.
    model.addCommand(10, QByteArray(1, char(0)));
    QCOMPARE(model.links.at(0).toCommand, 3);
    QVERIFY(model.unresolvedLinks.isEmpty());
}

// Each row gives a walk, then one expected toCommand per link in the order the links are made,
// with -1 for a link that finds no target. The last column needs one list for each command walked.
void TestDatObject::linkResolution_data()
{
    QTest::addColumn<QVector<WalkedCommand>>("walk");
    QTest::addColumn<QVector<int>>("toCommands");
    // unresolvedLinks after each addCommand
    QTest::addColumn<QVector<QVector<int>>>("pendingAfterEach");

    // The commands stand at 8, 11 and 12. Label t is 12, so the link waits through the end command
    // at 11 and is settled by command 2.
    QTest::addRow("forward jump resolved by its target")
        << CommandList().jumpTo("t").end().label("t").end().commands() << QVector<int>{2}
        << QVector<QVector<int>>{{0}, {0}, {}};
    // The target is 8 + 3 + 0 = 11. Even so the link is pending after its own command, because the
    // next one has not been added yet.
    QTest::addRow("distance 0 links to the next command")
        << CommandList().jump(0).end().commands() << QVector<int>{1}
        << QVector<QVector<int>>{{0}, {}};
    // The jump stands at 10 and ends at 13, so -5 leads to 8, which is already known as command 0.
    QTest::addRow("backward jump never pending")
        << CommandList().end().end().jump(-5).commands() << QVector<int>{0}
        << QVector<QVector<int>>{{}, {}, {}};
    QTest::addRow("jump to its own first byte") << CommandList().end().jump(-3).commands()
                                                << QVector<int>{1} << QVector<QVector<int>>{{}, {}};
    QTest::addRow("call links like a jump")
        << CommandList().call(1).end().end().commands() << QVector<int>{2}
        << QVector<QVector<int>>{{0}, {0}, {}};
    // The third jump aims at 117 and is never settled. When command 4 arrives, links 0 and 1 leave
    // in one pass and 2 remains.
    QTest::addRow("two links to one target resolved together")
        << CommandList().jumpTo("t").jumpTo("t", 0x14).jump(100).end().label("t").end().commands()
        << QVector<int>{4, 4, -1} << QVector<QVector<int>>{{0}, {0, 1}, {0, 1, 2}, {0, 1, 2}, {2}};
    // Links 1 and 2 sit side by side behind one that stays; a pass that steps on after a removal
    // would leave link 2 pending.
    QTest::addRow("adjacent pending links behind an unresolved one")
        << CommandList().jump(100).jumpTo("t").jumpTo("t").label("t").end().commands()
        << QVector<int>{-1, 3, 3} << QVector<QVector<int>>{{0}, {0, 1}, {0, 1, 2}, {0}};
    // Label a is reached before b, so the later link is settled first and is taken from the end of
    // the pending list, not its front.
    QTest::addRow("pending links resolved out of their order")
        << CommandList().jumpTo("b").jumpTo("a").label("a").end().label("b").end().commands()
        << QVector<int>{3, 2} << QVector<QVector<int>>{{0}, {0, 1}, {0}, {}};
    QTest::addRow("target never walked stays pending")
        << CommandList().jump(50).end().commands() << QVector<int>{-1}
        << QVector<QVector<int>>{{0}, {0}};
    // The jump aims at 12, while the dialogue starts at 11: an offset in the middle of a command
    // does not count as one.
    QTest::addRow("target inside a command is no command")
        << CommandList().jump(1).dialogue("v", "text").commands() << QVector<int>{-1}
        << QVector<QVector<int>>{{0}, {0}};

    // A goto walk revisits offsets: the first command at an offset is the one links name.
    const QVector<WalkedCommand> loop = CommandList().end().jump(-4).commands();
    // The walk visits 8, 9, 8, 9. Both jumps aim at 8, and the second must still name command 0,
    // not the newer command 2.
    QTest::addRow("goto: first command at an offset wins")
        << inOrder(loop, {0, 1, 0, 1}) << QVector<int>{0, 0}
        << QVector<QVector<int>>{{}, {}, {}, {}};
    const QVector<WalkedCommand> forward =
        CommandList().jumpTo("t").end().label("t").end().commands();
    // The target at 12 becomes command 1 and then command 2. The first link keeps 1, and the jump
    // walked again at the end finds 1 as well.
    QTest::addRow("goto: target walked again changes nothing")
        << inOrder(forward, {0, 2, 2, 0}) << QVector<int>{1, 1}
        << QVector<QVector<int>>{{0}, {}, {}, {}};
    QTest::addRow("goto: target walked before the jump")
        << inOrder(forward, {2, 0}) << QVector<int>{0} << QVector<QVector<int>>{{}, {}};

    // The jump aims at 13, inside the 5-byte command at 11. Adding 16 goes past the target without
    // settling it; only the command that starts at 13, index 3, does. A model may not give up on a
    // target because the walk has passed it.
    QTest::addRow("goto: target passed inside a command, then walked")
        << QVector<WalkedCommand>{{8, jumpBytes(0x13, 2)},
                                  {11, QByteArray::fromHex("3001020304")},
                                  {16, QByteArray(1, char(0))},
                                  {13, QByteArray(1, char(0x17))}}
        << QVector<int>{3} << QVector<QVector<int>>{{0}, {0}, {0}, {}};

    QTest::addRow("short jump gets no link")
        << QVector<WalkedCommand>{{8, QByteArray("\x13\x00", 2)}, {10, QByteArray(1, char(0))}}
        << QVector<int>{} << QVector<QVector<int>>{{}, {}};
}

void TestDatObject::linkResolution()
{
    QFETCH(QVector<WalkedCommand>, walk);
    QFETCH(QVector<int>, toCommands);
    QFETCH(QVector<QVector<int>>, pendingAfterEach);
    // Guards pendingAfterEach.at(i) in the loop against a row with the wrong number of lists.
    QCOMPARE(pendingAfterEach.size(), walk.size());

    DatObject model;
    for (int i = 0; i < walk.size(); ++i) {
        model.addCommand(walk.at(i).offset, walk.at(i).bytes);
        QVERIFY2(model.unresolvedLinks == pendingAfterEach.at(i),
                 qPrintable(QStringLiteral("after command %1").arg(i)));
    }
    QCOMPARE(model.links.size(), toCommands.size());
    for (int i = 0; i < toCommands.size(); ++i) {
        QCOMPARE(model.links.at(i).toCommand, toCommands.at(i));
        QCOMPARE(model.links.at(i).fieldPos, 1);
        QCOMPARE(model.links.at(i).fieldWidth, 2);
        // The target is worked out again from the stored bytes, so the test also covers the
        // address of links that stay pending. Bytes 1 and 2 exist because shorter jumps get no
        // link.
        const DatCommand &jump = model.commands.at(model.links.at(i).fromCommand);
        const int distance = qint16(quint8(jump.bytes.at(1)) | (quint8(jump.bytes.at(2)) << 8));
        QCOMPARE(model.links.at(i).toAddress, jump.offset + jump.bytes.size() + distance);
    }
}

void TestDatObject::matchesLinearModel_data()
{
    QTest::addColumn<QVector<WalkedCommand>>("walk");

    CommandList script;
    script.label("top")
        .dialogue("v1", ScriptBuilder::sjis("はい"))
        .jumpTo("skip")
        .sceneTitle("room")
        .label("skip")
        .jumpTo("top", 0x14)
        .jumpTo("end")
        .jumpTo("skip")
        .jump(900)
        .label("end")
        .end();
    // Labels put "top" at command 0, "skip" at 3 and "end" at 7; the jump over 900 bytes has no
    // target. The index lists below refer to this order.
    const QVector<WalkedCommand> file = script.commands();
    QTest::addRow("file order") << file;
    // Follows the jumps themselves: 1 leads to 3, 3 leads back to 0, and after the third round 4
    // leads to 7.
    QTest::addRow("goto: loop run three times") << inOrder(file, {0, 1, 3, 0, 1, 3, 0, 1, 3, 4, 7});
    QTest::addRow("goto: targets before their jumps") << inOrder(file, {7, 3, 5, 4, 0, 2, 1, 6, 5});
    // The offsets grow while jumps wait for their targets, then one repeats or goes back: the
    // look-ups before the turn bisect the commands, those after it use the table.
    QTest::addRow("offsets grow, then repeat") << inOrder(file, {0, 1, 3, 4, 5, 3, 2, 6, 0, 7});
    // Command 1 waits for command 3 while the walk goes on to 4, 5 and 7, so its target turns up
    // only after larger offsets.
    QTest::addRow("offsets grow past targets, then go back to them")
        << inOrder(file, {1, 4, 5, 7, 3, 0, 2, 3});
    QTest::addRow("offsets grow, then the first command again") << inOrder(file, {0, 1, 2, 0});
    QTest::addRow("one command walked twice") << inOrder(file, {4, 4});
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("goto walk, seed %u", seed) << randomGotoWalk(seed, 60, 400);
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::addRow("whole file in order, then goto walk, seed %u", seed)
            << randomGotoWalk(seed, 80, 200, true);
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::addRow("crowded offsets, seed %u", seed) << randomCrowdedOffsets(seed, 300);
}

void TestDatObject::matchesLinearModel()
{
    QFETCH(QVector<WalkedCommand>, walk);
    // The walk must not be empty. The highest value is the end of the furthest command, not its
    // start.
    int lowest = walk.first().offset;
    int highest = lowest;
    for (const WalkedCommand &command : qAsConst(walk)) {
        lowest = qMin(lowest, command.offset);
        highest = qMax(highest, command.offset + command.bytes.size());
    }

    DatObject model;
    LinearModel reference;
    for (int i = 0; i < walk.size(); ++i) {
        model.addCommand(walk.at(i).offset, walk.at(i).bytes);
        reference.addCommand(walk.at(i).offset, walk.at(i).bytes);
        const QString difference = differences(model, reference);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("after command %1: %2").arg(i).arg(difference)));
        // Probing each offset, with two to spare on both sides, also covers the bytes inside
        // commands and outside the walk, where a look-up must give -1.
        for (int probe = lowest - 2; probe <= highest + 2; ++probe) {
            QVERIFY2(model.findCommandByOffset(probe) == reference.findCommandByOffset(probe),
                     qPrintable(QStringLiteral("offset %1 after command %2").arg(probe).arg(i)));
        }
    }
}

void TestDatObject::matchesLinearModelAfterListsChangedDirectly()
{
    // The lists are public: a caller that edits them must still get the plain results.
    const QVector<WalkedCommand> walk = randomCrowdedOffsets(99, 200);
    DatObject model;
    LinearModel reference;
    for (int i = 0; i < walk.size(); ++i) {
        // All later commands move down by one index, and an offset whose first command is gone
        // must now answer with its next repeat. Links settled earlier keep their old toCommand, as
        // neither model renumbers them.
        if (i == 50 || i == 120) {
            model.commands.removeFirst();
            reference.commands.removeFirst();
        }
        // The link stays in links with toCommand -1 but is no longer pending, so a later command
        // at its target must not settle it. One check serves both models, since the step before
        // proved their lists equal.
        if (i == 90 && !model.unresolvedLinks.isEmpty()) {
            model.unresolvedLinks.removeLast();
            reference.unresolvedLinks.removeLast();
        }
        // Both lists go together, because unresolvedLinks holds positions in links and would point
        // past its end.
        if (i == 150) {
            model.links.clear();
            model.unresolvedLinks.clear();
            reference.links.clear();
            reference.unresolvedLinks.clear();
        }
        if (i == 170) {
            // A command put straight at a pending target: the next pass must find it.
            QVERIFY(!model.unresolvedLinks.isEmpty());
            const int target = model.links.at(model.unresolvedLinks.first()).toAddress;
            model.commands.append(DatCommand{target, QByteArray(1, char(0)), QByteArray()});
            reference.commands.append(DatCommand{target, QByteArray(1, char(0)), QByteArray()});
        }
        if (i == 185) {
            // Links added straight after an edit, one to a command that is there, one pending
            // for a command put into the list before the next addCommand.
            model.commands.append(DatCommand{5000, QByteArray(1, char(0)), QByteArray()});
            reference.commands.append(DatCommand{5000, QByteArray(1, char(0)), QByteArray()});
            // The walk's own offsets end at 31 and its targets at 63, so 5000 and 6000 can match
            // only the commands placed here by hand. The first link settles at once; the second
            // waits until the addCommand below.
            model.addLink(1, 5000, 1, 2);
            reference.addLink(1, 5000, 1, 2);
            model.addLink(2, 6000, 1, 2);
            reference.addLink(2, 6000, 1, 2);
            QCOMPARE(differences(model, reference), QString());
            model.commands.append(DatCommand{6000, QByteArray(1, char(0)), QByteArray()});
            reference.commands.append(DatCommand{6000, QByteArray(1, char(0)), QByteArray()});
        }
        if (i == 190) {
            // A command put straight at a pending target, then a link added through the model
            // before the next addCommand: that addCommand must still find the target.
            QVERIFY(!model.unresolvedLinks.isEmpty());
            const int target = model.links.at(model.unresolvedLinks.last()).toAddress;
            model.commands.append(DatCommand{target, QByteArray(1, char(0)), QByteArray()});
            reference.commands.append(DatCommand{target, QByteArray(1, char(0)), QByteArray()});
            // No command ever starts at 7000, so this link stays pending to the end of the test.
            model.addLink(3, 7000, 1, 2);
            reference.addLink(3, 7000, 1, 2);
        }
        model.addCommand(walk.at(i).offset, walk.at(i).bytes);
        reference.addCommand(walk.at(i).offset, walk.at(i).bytes);
        const QString difference = differences(model, reference);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("after command %1: %2").arg(i).arg(difference)));
    }
}

// Each byte of opcodes stands for one command, so from and expected are positions in that string.
// Sizes are given explicitly because the strings contain zero bytes.
void TestDatObject::recordNavigation_data()
{
    QTest::addColumn<QByteArray>("opcodes");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("expected");

    const QByteArray none("\x00\x00", 2);
    QTest::addRow("next of -1 on an empty model") << QByteArray() << true << -1 << -1;
    QTest::addRow("next of -1 without records") << none << true << -1 << -1;
    // For next, -1 is a valid start that means "before the first command"; for prev it is out of
    // range, as a later row shows.
    QTest::addRow("next of -1 finds the first record at 5")
        << QByteArray("\x00\x13\x00\x14\x00\x03\x75", 7) << true << -1 << 5;
    QTest::addRow("next skips other commands")
        << QByteArray("\x03\x00\x13\x69", 4) << true << 0 << 3;
    QTest::addRow("next of the last record stays")
        << QByteArray("\x03\x00\x75\x00", 4) << true << 2 << 2;
    // With no record left in that direction the start index comes back, even when it is not a
    // record itself. A caller cannot take the result for a text command without checking.
    QTest::addRow("next from behind the last record stays")
        << QByteArray("\x03\x00\x00", 3) << true << 1 << 1;
    QTest::addRow("prev of the first record stays")
        << QByteArray("\x00\x03\x00\x75", 4) << false << 1 << 1;
    QTest::addRow("prev skips other commands")
        << QByteArray("\x69\x00\x13\x75", 4) << false << 3 << 0;
    QTest::addRow("prev from a command that is no record")
        << QByteArray("\x00\x75\x00", 3) << false << 2 << 1;
    QTest::addRow("next of -2 is out of range") << QByteArray("\x03", 1) << true << -2 << -1;
    // An index out of range gives -1, which tells it apart from a search that found nothing and
    // stayed.
    QTest::addRow("next of the count is out of range")
        << QByteArray("\x03\x75", 2) << true << 2 << -1;
    QTest::addRow("prev of -1 is out of range") << QByteArray("\x03\x75", 2) << false << -1 << -1;
    QTest::addRow("prev of the count is out of range")
        << QByteArray("\x03\x75", 2) << false << 2 << -1;
}

void TestDatObject::recordNavigation()
{
    QFETCH(QByteArray, opcodes);
    QFETCH(bool, forward);
    QFETCH(int, from);
    QFETCH(int, expected);

    CommandList list;
    for (char opcode : opcodes) {
        switch (quint8(opcode)) {
        case 0x03:
        case 0x69:
            list.dialogue("v", "line", quint8(opcode));
            break;
        case 0x75:
            list.sceneTitle("scene");
            break;
        case 0x13:
        case 0x14:
            // Distance 0 keeps the jump well formed; its link has no influence on navigation.
            list.raw(jumpBytes(quint8(opcode), 0));
            break;
        // Any byte without a case of its own becomes an end command, so a new opcode in the table
        // needs a case here.
        default:
            list.end();
            break;
        }
    }
    const DatObject model = filledModel(list);
    QCOMPARE(forward ? model.nextTextCommand(from) : model.prevTextCommand(from), expected);
}

void TestDatObject::isTextCommandByOpcode()
{
    DatObject model;
    // The three text opcodes come first, which is why i < 3 is the expected answer. 0x04 and 0x76
    // lie right next to text opcodes and must not pass as a range would let them.
    const QByteArray opcodes("\x03\x69\x75\x00\x13\x14\x04\x76", 8);
    for (int i = 0; i < opcodes.size(); ++i)
        model.addCommand(8 + 10 * i, QByteArray(1, opcodes.at(i)) + QByteArray(9, '\0'));
    for (int i = 0; i < opcodes.size(); ++i)
        QCOMPARE(model.isTextCommand(i), i < 3);
    QVERIFY(!model.isTextCommand(-1));
    QVERIFY(!model.isTextCommand(opcodes.size()));
    // The same index was just refused for being past the end. Now a command exists there, but it
    // has no bytes and so no opcode to read.
    model.addCommand(100, QByteArray());
    QVERIFY(!model.isTextCommand(opcodes.size()));
}

void TestDatObject::commandTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codecName");
    QTest::addColumn<QString>("sourceText");
    QTest::addColumn<QString>("audioFileName");

    const QString japanese = QString::fromUtf8("こんにちは、世界");
    const QString cyrillic = QString::fromUtf8("Привет, мир");
    const QByteArray cp1251 = QTextCodec::codecForName("CP1251")->fromUnicode(cyrillic);
    // Takes the bytes of a one-command script, so these rows use the builder's layout instead of
    // repeating it by hand.
    const auto dialogue = [](const QByteArray &voice, const QByteArray &text, int opcode) {
        return CommandList().dialogue(voice, text, opcode).commands().at(0).bytes;
    };

    QTest::addRow("dialogue 0x03") << dialogue("v0001", ScriptBuilder::sjis(japanese), 0x03)
                                   << QByteArray("Shift-JIS") << japanese << "v0001";
    QTest::addRow("dialogue 0x69")
        << dialogue("v02", "abc", 0x69) << QByteArray("Shift-JIS") << "abc"
        << "v02";
    // The name length at bytes 1 and 2 is 0, the text length 2 stands at bytes 4 and 5, and "hi"
    // follows at 6. The byte at 3 must not be taken for part of either.
    QTest::addRow("empty audio name reads the text at byte 4")
        << QByteArray("\x03\x00\x00\x07\x02\x00hi", 8) << QByteArray("Shift-JIS") << "hi"
        << "";
    QTest::addRow("scene name") << CommandList().sceneTitle("title").commands().at(0).bytes
                                << QByteArray("Shift-JIS") << "title"
                                << "";
    QTest::addRow("null source codec decodes Shift-JIS")
        << dialogue("v", ScriptBuilder::sjis(japanese), 0x03) << QByteArray() << japanese << "v";
    QTest::addRow("CP1251 source codec")
        << dialogue("v", cp1251, 0x03) << QByteArray("CP1251") << cyrillic << "v";
    QTest::addRow("jump has no texts") << jumpBytes(0x13, 5) << QByteArray("Shift-JIS") << ""
                                       << "";
    // The length field says 16 but only two bytes follow; the text is cut to those instead of
    // being dropped.
    QTest::addRow("text length beyond the command takes what is there")
        << QByteArray("\x75\x10\x00"
                      "ab",
                      5)
        << QByteArray("Shift-JIS") << "ab"
        << "";
    QTest::addRow("text length field cut off")
        << QByteArray("\x75\x05", 2) << QByteArray("Shift-JIS") << ""
        << "";
    // The name claims five bytes and gets the two that exist. Nothing is left for a text length,
    // so the text is empty.
    QTest::addRow("dialogue ending inside its audio name") << QByteArray("\x03\x05\x00"
                                                                         "ab",
                                                                         5)
                                                           << QByteArray("Shift-JIS") << ""
                                                           << "ab";

    // Lengths inside a command are unsigned: a 0x8000-byte name must not move the text
    // position in front of the command.
    const QByteArray longVoice(0x8000, 'v');
    QTest::addRow("audio name of 0x8000 bytes")
        << dialogue(longVoice, "after the name", 0x03) << QByteArray("Shift-JIS")
        << "after the name" << QString::fromLatin1(longVoice);
    // 0xFFFF is the largest length two bytes can hold; read as signed it would be -1.
    const QByteArray longestVoice(0xFFFF, 'w');
    QTest::addRow("audio name of 0xFFFF bytes")
        << dialogue(longestVoice, "x", 0x69) << QByteArray("Shift-JIS") << "x"
        << QString::fromLatin1(longestVoice);
    // The length is exactly 32768, so the text must neither turn out empty, as with a negative
    // length, nor run on into "tail".
    const QByteArray longText(0x8000, 't');
    QTest::addRow("text of 0x8000 bytes with bytes behind it")
        << QByteArray("\x75\x00\x80", 3) + longText + "tail" << QByteArray("Shift-JIS")
        << QString::fromLatin1(longText) << "";
}

void TestDatObject::commandTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codecName);
    QFETCH(QString, sourceText);
    QFETCH(QString, audioFileName);

    DatObject model;
    // An empty name in the table stands for no codec at all, which is how the row for the null
    // source codec reaches the model.
    model.sourceCodec = codecName.isEmpty() ? nullptr : QTextCodec::codecForName(codecName);
    // Puts a command without text at index 0, so the one under test is index 1 and index 2 is just
    // past the end.
    model.addCommand(8, QByteArray(1, char(0)));
    model.addCommand(9, bytes);
    QCOMPARE(model.sourceText(1), sourceText);
    QCOMPARE(model.audioFileName(1), audioFileName);
    QCOMPARE(model.sourceText(0), QString());
    QCOMPARE(model.sourceText(-1), QString());
    QCOMPARE(model.sourceText(2), QString());
    QCOMPARE(model.audioFileName(2), QString());
}

void TestDatObject::localizedTextCreatesEntryOnce()
{
    CommandList list;
    list.end().dialogue("v1", "first").jump(0).sceneTitle("second");
    DatObject model = filledModel(list);

    // A plain search must not create an entry; only localizedText() does, starting it with the
    // source text.
    QCOMPARE(model.findLocalizedText(1), -1);
    QCOMPARE(model.localizedText(1), QStringLiteral("first"));
    QCOMPARE(model.localizedTexts.size(), 1);
    QCOMPARE(model.localizedTexts.at(0).commandIndex, 1);
    QCOMPARE(model.localizedTexts.at(0).text, QStringLiteral("first"));
    QCOMPARE(model.findLocalizedText(1), 0);

    QCOMPARE(model.localizedText(1), QStringLiteral("first"));
    QCOMPARE(model.localizedTexts.size(), 1);

    QCOMPARE(model.localizedText(3), QStringLiteral("second"));
    QCOMPARE(model.localizedTexts.size(), 2);
    // Entries are numbered in the order they were created, so command 3 is found at position 1.
    QCOMPARE(model.findLocalizedText(3), 1);
}

void TestDatObject::setLocalizedTextKeepsPositions()
{
    CommandList list;
    list.dialogue("a", "1").sceneTitle("2").dialogue("b", "3");
    DatObject model = filledModel(list);

    // The return value is the position in localizedTexts, not the command index: command 2 comes
    // first and gets 0, and setting it again replaces the text in place.
    QCOMPARE(model.setLocalizedText(2, "third"), 0);
    QCOMPARE(model.setLocalizedText(0, "first"), 1);
    QCOMPARE(model.setLocalizedText(2, "third again"), 0);
    // Reading counts as a first use too: command 1 had no entry, so this appends one at position 2
    // with its source text.
    QCOMPARE(model.localizedText(1), QStringLiteral("2"));
    QCOMPARE(model.localizedTexts.size(), 3);
    QCOMPARE(model.localizedTexts.at(0).commandIndex, 2);
    QCOMPARE(model.localizedTexts.at(0).text, QStringLiteral("third again"));
    QCOMPARE(model.localizedTexts.at(1).commandIndex, 0);
    QCOMPARE(model.localizedTexts.at(2).commandIndex, 1);
    QCOMPARE(model.localizedText(2), QStringLiteral("third again"));
}

void TestDatObject::localizedTextsOnlyForTextCommands_data()
{
    QTest::addColumn<int>("index");
    QTest::addRow("jump command") << 1;
    QTest::addRow("end command") << 2;
    QTest::addRow("index -1") << -1;
    // The list below has three commands, so 3 is the first index past the end.
    QTest::addRow("index past the last command") << 3;
    QTest::addRow("large index") << 1000000;
}

void TestDatObject::localizedTextsOnlyForTextCommands()
{
    QFETCH(int, index);
    CommandList list;
    list.dialogue("v", "text").jump(0).end();
    DatObject model = filledModel(list);

    // Setting comes first, so the checks after it would also notice an entry left behind by a
    // refused call.
    QCOMPARE(model.setLocalizedText(index, "stray"), -1);
    QCOMPARE(model.localizedText(index), QString());
    QCOMPARE(model.findLocalizedText(index), -1);
    QVERIFY(model.localizedTexts.isEmpty());
}

void TestDatObject::findLocalizedTextAfterListChangedDirectly()
{
    CommandList list;
    list.dialogue("a", "1").sceneTitle("2").dialogue("b", "3");
    DatObject model = filledModel(list);
    model.setLocalizedText(0, "x");
    model.setLocalizedText(1, "y");
    model.setLocalizedText(2, "z");

    // The remaining entries move down by one, so positions remembered from the calls above are now
    // wrong for all three commands.
    model.localizedTexts.removeFirst();
    QCOMPARE(model.findLocalizedText(0), -1);
    QCOMPARE(model.findLocalizedText(1), 0);
    QCOMPARE(model.findLocalizedText(2), 1);

    model.localizedTexts.clear();
    // Command 2 was at position 1 before this edit and is at 0 now, while commands 0 and 1 have no
    // entry left. The next setLocalizedText must therefore append at position 1.
    model.localizedTexts.append(LocalizedText{2, "direct"});
    QCOMPARE(model.findLocalizedText(2), 0);
    QCOMPARE(model.localizedText(2), QStringLiteral("direct"));
    QCOMPARE(model.setLocalizedText(0, "appended"), 1);
    QCOMPARE(model.findLocalizedText(0), 1);
}

// The model needs no windows, so the tests run on a QCoreApplication. The moc output is included
// after the class because a Q_OBJECT class defined in a .cpp file has no header for it to come
// from.
QTEST_GUILESS_MAIN(TestDatObject)
#include "tst_datobject.moc"
