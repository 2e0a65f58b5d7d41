/*
 * Checks the text that appendDatDump writes for a DatObject: the numbered commands, then the
 * links, then the indexes of links that have no target command. A model is either built by hand
 * with addCommand or filled by a Walk over script bytes, which must run before the dump is taken.
 * The later tests set several ways of producing one dump against each other: a whole string,
 * pieces passed to a callback, and Utf8Text.
 */
#include "WalkFixture.h"
#include "script/DatDump.h"

#include <QtTest>

namespace {

// everyLineCarriesItsNumber looks for this header's text without its newlines, so the two must
// change together.
const QString CommandsHeader = QStringLiteral("\n\n\n_______________printing dat____________\n");
const QString LinksHeader = QStringLiteral("\n_______________printing dat links____________\n");
const QString PendingHeader =
    QStringLiteral("\n_______________ not resolved links_______________\n");

QString dumpOf(const DatObject &model)
{
    QString output;
    appendDatDump(model, output);
    return output;
}

} // namespace

class TestDatDump : public QObject {
    Q_OBJECT

private slots:
    void emptyModel();
    void jumpNeverWalked();
    void callToItself();
    void linkToOffset255();
    void bytesAsRead();
    void walkedScript();
    void appendsToTheOutput();
    void handedOnInPieces_data();
    void handedOnInPieces();
    void everyLineCarriesItsNumber();
    void utf8DumpIsTheTextInUtf8_data();
    void utf8DumpIsTheTextInUtf8();
};

void TestDatDump::emptyModel()
{
    DatObject model;
    QCOMPARE(dumpOf(model),
             CommandsHeader + LinksHeader + "count=0\n" + PendingHeader + "count=0\n");
}

void TestDatDump::jumpNeverWalked()
{
    // The jump 13 03 00 at offset 8 targets 0xE, which the walk never reaches.
    Walk walk(ScriptBuilder().jump(3).script());
    walk.run();
    // The jump ends at 0xB and adds 3, which gives 0xE. No command starts there, so the link shows
    // to=-1 and its index 0 is listed as pending.
    QCOMPARE(dumpOf(walk.datObject),
             CommandsHeader + QString::fromUtf8("command №0|address=0x8 \"130300\"\n") +
                 LinksHeader + "count=1\nlink(0),to_address=E, from=0, to=-1\n" + PendingHeader +
                 "count=1\nid=0\n");
}

void TestDatDump::callToItself()
{
    DatObject model;
    // FD FF is -3 in little-endian order: 0x1A + 3 bytes - 3 is 0x1A again. The target is the
    // command being added, so the link must resolve to index 0 and leave nothing pending.
    model.addCommand(0x1A, hexBytes("14 FD FF"));
    QCOMPARE(dumpOf(model), CommandsHeader +
                                QString::fromUtf8("command №0|address=0x1A \"14FDFF\"\n") +
                                LinksHeader + "count=1\nlink(0),to_address=1A, from=0, to=0\n" +
                                PendingHeader + "count=0\n");
}

void TestDatDump::linkToOffset255()
{
    DatObject model;
    // 0xF0 + 3 bytes + 0x0C = 0xFF. Link addresses are printed without the 0x that command
    // addresses carry.
    model.addCommand(0xF0, hexBytes("13 0C 00"));
    QVERIFY(dumpOf(model).contains("link(0),to_address=FF, from=0, to=-1\n"));
}

void TestDatDump::bytesAsRead()
{
    DatObject model;
    model.addCommand(8, hexBytes("75 0100 41"));
    // Edited bytes are kept apart from the bytes read, and the dump must go on showing the latter.
    model.commands[0].outBytes = hexBytes("75 0200 4243");
    const QString dump = dumpOf(model);
    QVERIFY(dump.contains(QString::fromUtf8("command №0|address=0x8 \"75010041\"\n")));
    QVERIFY(!dump.contains("750200"));
}

void TestDatDump::walkedScript()
{
    // 8 jump +1 (to 12) | 11 0x17 | 12 call -7 (back to 8) | 15 jump +0x100 (never walked) | 18 end
    Walk walk(ScriptBuilder().jump(1).byte(0x17).call(-7).jump(0x100).end().script());
    walk.run();
    // from and to are command indexes, while the pending id is a link index: link 2 starts at
    // command 3. Its address is 18 + 0x100 = 0x112.
    QCOMPARE(dumpOf(walk.datObject), CommandsHeader +
                                         QString::fromUtf8("command №0|address=0x8 \"130100\"\n"
                                                           "command №1|address=0xB \"17\"\n"
                                                           "command №2|address=0xC \"14F9FF\"\n"
                                                           "command №3|address=0xF \"130001\"\n"
                                                           "command №4|address=0x12 \"00\"\n") +
                                         LinksHeader +
                                         "count=3\n"
                                         "link(0),to_address=C, from=0, to=2\n"
                                         "link(1),to_address=8, from=2, to=0\n"
                                         "link(2),to_address=112, from=3, to=-1\n" +
                                         PendingHeader + "count=1\nid=2\n");
}

void TestDatDump::appendsToTheOutput()
{
    DatObject model;
    QString output = QStringLiteral("walk text\n");
    appendDatDump(model, output);
    QVERIFY(output.startsWith(QStringLiteral("walk text\n") + CommandsHeader));
}

void TestDatDump::handedOnInPieces_data()
{
    QTest::addColumn<int>("jumps");
    QTest::addRow("one short piece") << 3;
    QTest::addRow("many pieces") << 20000;
}

// The dump handed on piece by piece, as zelvar-cli dump streams it, is the dump made whole.
void TestDatDump::handedOnInPieces()
{
    QFETCH(int, jumps);
    ScriptBuilder b;
    // Offset 0 leads to the next jump and resolves; 1000 is no multiple of the 3-byte jump size,
    // so it hits no command start and stays pending. That makes all three sections grow with the
    // count.
    for (int i = 0; i < jumps; ++i)
        b.jump(i % 2 == 0 ? 0 : 1000);
    Walk walk(b.script());
    walk.run();
    const QString whole = QStringLiteral("before\n") + dumpOf(walk.datObject);

    QString output = QStringLiteral("before\n");
    QString pieces;
    int count = 0;
    appendDatDump(walk.datObject, output, [&](const QString &piece) {
        pieces += piece;
        ++count;
    });
    // With a callback the string ends up empty, and the text it held before the call goes out as
    // part of the pieces.
    QCOMPARE(output, QString());
    QCOMPARE(pieces, whole);
    // More than one piece is expected exactly when the text is longer than 65536 characters.
    QCOMPARE(count > 1, whole.size() > (1 << 16));
}

// Numbered past each power of ten, every line shows its own number and address.
void TestDatDump::everyLineCarriesItsNumber()
{
    ScriptBuilder b;
    // Numbers run from 0 to 10000, one to five digits, and addresses from 0x8 to 0x2718.
    for (int i = 0; i < 10001; ++i)
        b.byte(0x17);
    Walk walk(b.script());
    walk.run();
    const QStringList lines = dumpOf(walk.datObject).split(QLatin1Char('\n'));
    // indexOf gives -1 for a missing header, which becomes 0 here and fails the check below.
    const int first = lines.indexOf(QStringLiteral("_______________printing dat____________")) + 1;
    QVERIFY(first > 0);
    for (int i = 0; i < 10001; ++i) {
        const QString expected = QString::fromUtf8("command №%1|address=0x%2 \"17\"")
                                     .arg(i)
                                     .arg(QString::number(8 + i, 16).toUpper());
        QCOMPARE(lines.at(first + i), expected);
    }
}

void TestDatDump::utf8DumpIsTheTextInUtf8_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addRow("empty model") << QByteArray();
    QTest::addRow("links, pending links and the end byte")
        << ScriptBuilder().jump(1).byte(0x17).call(-7).jump(0x100).end().script();
    ScriptBuilder many;
    for (int i = 0; i < 20000; ++i)
        many.jump(i % 2 == 0 ? 0 : 1000).dialogue("V1", QByteArray("text"));
    QTest::addRow("many pieces") << many.script();
}

// The command-line tool's dump, made whole and handed on: the dump's text in UTF-8, in pieces
// ended on the same lines.
void TestDatDump::utf8DumpIsTheTextInUtf8()
{
    QFETCH(QByteArray, script);
    Walk walk(script);
    // The empty script stands for a model that no walk has filled.
    if (!script.isEmpty())
        walk.run();

    QString output = QStringLiteral("before\n");
    QByteArrayList pieces;
    appendDatDump(walk.datObject, output,
                  [&pieces](const QString &piece) { pieces.append(piece.toUtf8()); });

    Utf8Text whole;
    whole.appendAscii("before\n", 7);
    appendDatDump(walk.datObject, whole);
    QCOMPARE(whole.toByteArray(), pieces.join());
    // Utf8Text counts its size in UTF-16 units, as QString does, not in bytes.
    QCOMPARE(whole.size(), qint64(QString::fromUtf8(whole.toByteArray()).size()));

    Utf8Text output8;
    output8.appendAscii("before\n", 7);
    QByteArrayList utf8Pieces;
    appendDatDump(walk.datObject, output8,
                  [&utf8Pieces](const Utf8Text &piece) { utf8Pieces.append(piece.toByteArray()); });
    QVERIFY(output8.isEmpty());
    // Comparing the lists, not the joined bytes, also proves that both forms cut at the same
    // places.
    QCOMPARE(utf8Pieces, pieces);
}

// The class is declared in a .cpp file, so the .moc include has to follow it for its slots to be
// found and linked.
QTEST_GUILESS_MAIN(TestDatDump)
#include "tst_datdump.moc"
