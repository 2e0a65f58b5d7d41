#include "WalkFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

// A walk whose text nobody reads, a walk that hands its text on in pieces and the walks that print
// UTF-8, against the walk that keeps its whole text: the same model, links, stop, cursor and
// error report, and for the UTF-8 walks the same text in UTF-8, handed on at the same commands.

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sjis(const char *utf8)
{
    return ScriptBuilder::sjis(QString::fromUtf8(utf8));
}

// A walk from offset 8 of the script with the given options.
Walk walkOf(const QByteArray &script, const QByteArray &codec, bool executeGoto, bool fillDatObject)
{
    Walk walk(script);
    walk.codec = QTextCodec::codecForName(codec);
    walk.executeGoto = executeGoto;
    walk.fillDatObject = fillDatObject;
    return walk;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

void compareModels(const DatObject &actual, const DatObject &expected)
{
    QCOMPARE(actual.commands.size(), expected.commands.size());
    for (int i = 0; i < actual.commands.size(); ++i) {
        QCOMPARE(actual.commands.at(i).offset, expected.commands.at(i).offset);
        QCOMPARE(actual.commands.at(i).bytes.toByteArray(),
                 expected.commands.at(i).bytes.toByteArray());
    }
    QCOMPARE(actual.links.size(), expected.links.size());
    for (int i = 0; i < actual.links.size(); ++i) {
        QCOMPARE(actual.links.at(i).fromCommand, expected.links.at(i).fromCommand);
        QCOMPARE(actual.links.at(i).toCommand, expected.links.at(i).toCommand);
        QCOMPARE(actual.links.at(i).toAddress, expected.links.at(i).toAddress);
    }
    QCOMPARE(actual.unresolvedLinks, expected.unresolvedLinks);
}

void compareEnds(const Walk &actual, const Walk &expected)
{
    QCOMPARE(int(actual.result.status), int(expected.result.status));
    QCOMPARE(actual.result.errorReport, expected.result.errorReport);
    QCOMPARE(actual.result.maxMessageLength, expected.result.maxMessageLength);
    QCOMPARE(actual.result.commandsWalked, expected.result.commandsWalked);
    QCOMPARE(actual.result.lastCommandStart, expected.result.lastCommandStart);
    QCOMPARE(actual.cursor, expected.cursor);
    QCOMPARE(actual.returnStack, expected.returnStack);
}

} // namespace

class WalkEquivalenceTest : public QObject {
    Q_OBJECT

private slots:
    void quietAndStreamedWalksEndAsThePrintingWalk_data();
    void quietAndStreamedWalksEndAsThePrintingWalk();
    void outputLimitStopsPrintedTextOnly_data();
    void outputLimitStopsPrintedTextOnly();
};

void WalkEquivalenceTest::quietAndStreamedWalksEndAsThePrintingWalk_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<bool>("executeGoto");
    QTest::addColumn<bool>("fillDatObject");

    QVector<QPair<QString, QByteArray>> scripts;
    // Scripts whose texts are read with another codec than Shift-JIS.
    QHash<QString, QByteArray> codecs;
    scripts.append({"demo", readFile(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat"))});
    {
        ScriptBuilder b;
        b.sceneTitle(sjis("第一話")).label("top").dialogue("V0001", sjis("おはよう！"), 3);
        b.dialogue("", QByteArray(), 0, 0x69).jumpTo("after").byte(0x3D).byte(1).u16(8).u16(0);
        b.label("after").raw(QByteArray::fromHex("5600100001100006100008"));
        b.raw(QByteArray::fromHex("40020102")).raw(QByteArray::fromHex("4000AABBCCDDEE"));
        b.byte(0x77).u16(1).u16(2).byte(0x14).u16(0).ret().jumpTo("fin").jumpTo("top");
        b.label("fin").end();
        scripts.append({"every kind of field", b.script()});
    }
    {
        // Commands of fixed size, with texts, and parts that follow others, cut at every
        // length: each field of each part runs past the end of the data somewhere, and the
        // one-byte fields read the zero that stands past it.
        ScriptBuilder b;
        b.byte(0x5D).raw("1234567").byte(0x3C).byte(7).str("pic").raw("abc");
        b.byte(0x38).byte(0).str("bg").u16(9).byte(0x02).byte(4);
        b.byte(0x3D).byte(0).u16(3).u16(0).byte(1).u16(4).u16(0).byte(3).u16(0);
        b.byte(0x36).byte(1).str("ev").raw("12345").byte(0x77).u16(1).u16(2);
        b.byte(0x3E).byte(1).u16(0).byte(0x3E).byte(7).u16(0).call(0).byte(0x40).byte(2);
        b.dialogue("V9", sjis("終わり"), 1, 0x69).jump(-3).byte(0x15).raw("abcd").byte(0x38);
        const QByteArray whole = b.script();
        for (int size = 9; size <= whole.size(); ++size)
            scripts.append({QStringLiteral("fields cut to %1 bytes").arg(size), whole.left(size)});
    }
    {
        ScriptBuilder b;
        b.dialogue("V1", sjis("壊れる前")).byte(0xFF).byte(0x01).byte(0x02);
        scripts.append({"unknown opcode", b.script()});
    }
    {
        ScriptBuilder b;
        b.dialogue("V1", sjis("最初")).byte(0x03).u16(5).raw("V1");
        scripts.append({"dialogue cut short", b.script()});
    }
    {
        ScriptBuilder b;
        b.byte(0x03).str("V1").byte(0).u16(900).raw("abc");
        scripts.append({"text longer than the data", b.script()});
    }
    {
        ScriptBuilder b;
        b.jump(1).byte(0xFF);
        scripts.append({"unresolved and broken", b.script()});
    }
    {
        ScriptBuilder b;
        b.byte(0x17).byte(0x00).byte(0x17).end();
        scripts.append({"end byte before the end", b.script()});
    }
    {
        ScriptBuilder b;
        b.ret().end();
        scripts.append({"return without call", b.script()});
    }
    {
        ScriptBuilder b;
        b.label("loop").byte(0x17).jumpTo("loop").end();
        scripts.append({"loop", b.script()});
    }
    {
        // A lead byte with a wrong trail byte, bytes that start no character, a lead byte at the
        // end of a text, half-width katakana, and the ASCII bytes the codec may map elsewhere.
        ScriptBuilder b;
        b.sceneTitle(QByteArray("\x81\x20\xFF\xFE", 4)).dialogue("V\x82", "abc\x82", 1);
        b.sceneTitle("\xB1\xB2\\~").dialogue("\xE0", "\x82\xA0\x82", 2).end();
        scripts.append({"invalid Shift-JIS", b.script()});
    }
    {
        ScriptBuilder b;
        b.sceneTitle("\xCF\xF0\xE8\xE2\xE5\xF2").dialogue("V\x98", "\xC0\xE1\xE2 \x98\xFF");
        b.byte(0x3D).byte(1).u16(13).u16(0).end();
        scripts.append({"CP1251 texts", b.script()});
        codecs.insert("CP1251 texts", "CP1251");
    }
    {
        // Characters outside the basic plane are surrogate pairs in UTF-16; the bytes of a
        // surrogate, a cut sequence and a stray continuation byte decode to replacements.
        ScriptBuilder b;
        b.sceneTitle("\xF0\x9F\x98\x80 \xF0\x90\x8D\x88").dialogue("\xED\xA0\x80", "\xF0\x9F");
        b.dialogue("\x80\xC3", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80").end();
        scripts.append({"UTF-8 texts beyond the basic plane", b.script()});
        codecs.insert("UTF-8 texts beyond the basic plane", "UTF-8");
    }
    scripts.append({"shorter than the header", QByteArray("OBJ\0\x05", 5)});
    scripts.append({"empty file", QByteArray()});
    const QDir regressions(QStringLiteral(ZELVAR_FUZZ_REGRESSIONS_DIR));
    for (const QString &name : regressions.entryList(QDir::Files))
        scripts.append({"fuzz finding " + name, readFile(regressions.filePath(name))});

    for (const auto &script : scripts) {
        for (const bool executeGoto : {false, true}) {
            for (const bool fill : {true, false}) {
                // A loop walked without goto simply ends; with goto it runs to the command limit,
                // once is enough.
                if (script.first == "loop" && !fill)
                    continue;
                QTest::addRow("%s, goto %s, fill %s", qPrintable(script.first),
                              executeGoto ? "on" : "off", fill ? "on" : "off")
                    << script.second << codecs.value(script.first, "Shift-JIS") << executeGoto
                    << fill;
            }
        }
    }
}

void WalkEquivalenceTest::quietAndStreamedWalksEndAsThePrintingWalk()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, codec);
    QFETCH(bool, executeGoto);
    QFETCH(bool, fillDatObject);

    Walk printing = walkOf(script, codec, executeGoto, fillDatObject);
    printing.run();
    QVERIFY(printing.output.endsWith(printing.result.errorReport +
                                     maxLengthLine(printing.result.maxMessageLength)));
    QCOMPARE(printing.result.errorReport.isEmpty(), !printing.result.stoppedOnError());

    Walk quiet = walkOf(script, codec, executeGoto, fillDatObject);
    quiet.quiet = true;
    quiet.run();
    QCOMPARE(quiet.output, QString());
    compareEnds(quiet, printing);
    compareModels(quiet.datObject, printing.datObject);

    // Each piece as UTF-8: a piece ends between two commands, so no surrogate pair is cut.
    Walk streamed = walkOf(script, codec, executeGoto, fillDatObject);
    QCryptographicHash pieces(QCryptographicHash::Sha1);
    QVector<QByteArray> pieceHashes;
    streamed.takeOutput = [&](const QString &piece) {
        pieces.addData(QByteArray::fromRawData(reinterpret_cast<const char *>(piece.constData()),
                                               int(piece.size()) * 2));
        pieceHashes.append(sha1(piece.toUtf8()));
    };
    streamed.run();
    QCOMPARE(streamed.output, QString());
    compareEnds(streamed, printing);
    compareModels(streamed.datObject, printing.datObject);
    QCOMPARE(pieces.result(),
             sha1(QByteArray(reinterpret_cast<const char *>(printing.output.constData()),
                             printing.output.size() * 2)));
    // A long text comes in several pieces, each ended between two commands.
    if (printing.output.size() > 2 * WalkOutputPieceChars)
        QVERIFY(pieceHashes.size() > 2);

    // The walk printing UTF-8 keeps the printing walk's text, converted.
    const QByteArray utf8 = printing.output.toUtf8();
    Walk utf8Whole = walkOf(script, codec, executeGoto, fillDatObject);
    Utf8Text wholeText;
    utf8Whole.runPrintingUtf8(wholeText);
    QCOMPARE(sha1(wholeText.toByteArray()), sha1(utf8));
    QCOMPARE(wholeText.size(), qint64(printing.output.size()));
    compareEnds(utf8Whole, printing);
    compareModels(utf8Whole.datObject, printing.datObject);

    // And handed on, it hands on the same pieces.
    Walk utf8Streamed = walkOf(script, codec, executeGoto, fillDatObject);
    Utf8Text left;
    QVector<QByteArray> utf8PieceHashes;
    utf8Streamed.runPrintingUtf8(
        left, [&](const Utf8Text &piece) { utf8PieceHashes.append(sha1(piece.toByteArray())); });
    QVERIFY(left.isEmpty());
    QCOMPARE(utf8PieceHashes, pieceHashes);
    compareEnds(utf8Streamed, printing);
    compareModels(utf8Streamed.datObject, printing.datObject);
}

void WalkEquivalenceTest::outputLimitStopsPrintedTextOnly_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<bool>("utf8");
    QTest::addRow("text kept whole") << false << false;
    QTest::addRow("text handed on in pieces") << true << false;
    QTest::addRow("UTF-8 kept whole") << false << true;
    QTest::addRow("UTF-8 handed on in pieces") << true << true;
}

// A walk's text that reaches the limit stops the walk; a walk that prints nothing goes on to
// the end, since the limit guards printed text, not the model. A walk printing UTF-8 counts the
// same characters, not its bytes (the labels are Cyrillic and the texts Japanese), and so stops
// at the same command.
void WalkEquivalenceTest::outputLimitStopsPrintedTextOnly()
{
    QFETCH(bool, streamed);
    QFETCH(bool, utf8);
    ScriptBuilder b;
    for (int i = 0; i < 20000; ++i)
        b.dialogue("V" + QByteArray::number(i), sjis("こんにちは"));
    b.end();
    const int limit = 3 * WalkOutputPieceChars + 17;

    Walk printing(b.script());
    printing.outputLimit = limit;
    QString handedOn;
    QByteArray utf8HandedOn;
    Utf8Text utf8Text;
    if (!utf8) {
        if (streamed)
            printing.takeOutput = [&handedOn](const QString &piece) { handedOn += piece; };
        printing.run();
    } else if (streamed) {
        printing.runPrintingUtf8(utf8Text, [&utf8HandedOn](const Utf8Text &piece) {
            utf8HandedOn += piece.toByteArray();
        });
    } else {
        printing.runPrintingUtf8(utf8Text);
        utf8HandedOn = utf8Text.toByteArray();
    }
    QCOMPARE(int(printing.result.status), int(WalkStatus::OutputTooLong));
    const QString text = utf8       ? QString::fromUtf8(utf8HandedOn)
                         : streamed ? handedOn
                                    : printing.output;
    const QString stop = QStringLiteral("\n\n(!)Error: the output is too long! cursor=0x");
    const int stopAt = text.indexOf(stop);
    QVERIFY(stopAt >= limit);
    QVERIFY(stopAt < limit + 200);
    if (utf8) {
        Walk reference(b.script());
        reference.outputLimit = limit;
        reference.run();
        QCOMPARE(utf8HandedOn, reference.output.toUtf8());
    }

    Walk quiet(b.script());
    quiet.outputLimit = limit;
    quiet.quiet = true;
    quiet.run();
    QCOMPARE(int(quiet.result.status), int(WalkStatus::Completed));
    QCOMPARE(quiet.datObject.commands.size(), 20001);
    QCOMPARE(quiet.cursor, b.script().size());
}

QTEST_GUILESS_MAIN(WalkEquivalenceTest)
#include "tst_walkequivalence.moc"
