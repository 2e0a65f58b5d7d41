#include "WalkFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

// A walk whose text nobody reads, and a walk that hands its text on in pieces, against the walk
// that keeps its whole text: the same model, links, stop, cursor and error report.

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
Walk walkOf(const QByteArray &script, bool executeGoto, bool fillDatObject)
{
    Walk walk(script);
    walk.executeGoto = executeGoto;
    walk.fillDatObject = fillDatObject;
    return walk;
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
    QTest::addColumn<bool>("executeGoto");
    QTest::addColumn<bool>("fillDatObject");

    QVector<QPair<QString, QByteArray>> scripts;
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
                    << script.second << executeGoto << fill;
            }
        }
    }
}

void WalkEquivalenceTest::quietAndStreamedWalksEndAsThePrintingWalk()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executeGoto);
    QFETCH(bool, fillDatObject);

    Walk printing = walkOf(script, executeGoto, fillDatObject);
    printing.run();
    QVERIFY(printing.output.endsWith(printing.result.errorReport +
                                     maxLengthLine(printing.result.maxMessageLength)));
    QCOMPARE(printing.result.errorReport.isEmpty(), !printing.result.stoppedOnError());

    Walk quiet = walkOf(script, executeGoto, fillDatObject);
    quiet.quiet = true;
    quiet.run();
    QCOMPARE(quiet.output, QString());
    compareEnds(quiet, printing);
    compareModels(quiet.datObject, printing.datObject);

    Walk streamed = walkOf(script, executeGoto, fillDatObject);
    QCryptographicHash pieces(QCryptographicHash::Sha1);
    int pieceCount = 0;
    streamed.takeOutput = [&](const QString &piece) {
        pieces.addData(QByteArray::fromRawData(reinterpret_cast<const char *>(piece.constData()),
                                               int(piece.size()) * 2));
        ++pieceCount;
    };
    streamed.run();
    QCOMPARE(streamed.output, QString());
    compareEnds(streamed, printing);
    compareModels(streamed.datObject, printing.datObject);
    QCOMPARE(pieces.result(), QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(
                                                                      printing.output.constData()),
                                                                  printing.output.size() * 2),
                                                       QCryptographicHash::Sha1));
    // A long text comes in several pieces, each ended between two commands.
    if (printing.output.size() > 2 * WalkOutputPieceChars)
        QVERIFY(pieceCount > 2);
}

void WalkEquivalenceTest::outputLimitStopsPrintedTextOnly_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addRow("text kept whole") << false;
    QTest::addRow("text handed on in pieces") << true;
}

// A walk's text that reaches the limit stops the walk; a walk that prints nothing goes on to
// the end, since the limit guards printed text, not the model.
void WalkEquivalenceTest::outputLimitStopsPrintedTextOnly()
{
    QFETCH(bool, streamed);
    ScriptBuilder b;
    for (int i = 0; i < 20000; ++i)
        b.dialogue("V" + QByteArray::number(i), sjis("こんにちは"));
    b.end();
    const int limit = 3 * WalkOutputPieceChars + 17;

    Walk printing(b.script());
    printing.outputLimit = limit;
    QString handedOn;
    if (streamed)
        printing.takeOutput = [&handedOn](const QString &piece) { handedOn += piece; };
    printing.run();
    QCOMPARE(int(printing.result.status), int(WalkStatus::OutputTooLong));
    const QString text = streamed ? handedOn : printing.output;
    const QString stop = QStringLiteral("\n\n(!)Error: the output is too long! cursor=0x");
    const int stopAt = text.indexOf(stop);
    QVERIFY(stopAt >= limit);
    QVERIFY(stopAt < limit + 200);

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
