/*
 * Checks the glossary through its public functions: CSV written and read back, term search in a
 * line, the test whether a translation uses a term, seeding from speaker names, and TBX import.
 * Apart from the seeding test, each test runs once per row of its _data function and starts from a
 * new Glossary, so rows don't affect each other. The seeding test builds a small script and walks
 * it into a model, from which the names are taken. The import rows share one fixture file and
 * differ in the languages asked for.
 */
#include "ScriptBuilder.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/Glossary.h"
#include "script/SpeakerNameTable.h"
#include "script/Tbx.h"

#include <QTextCodec>
#include <QtTest>

class TestGlossary : public QObject {
    Q_OBJECT

private slots:
    void csvRoundTrip_data();
    void csvRoundTrip();
    void csvReading_data();
    void csvReading();
    void findsTerms_data();
    void findsTerms();
    void translationHoldsTerm_data();
    void translationHoldsTerm();
    void seedsFromNamePlates();
    void tbxImport_data();
    void tbxImport();
    void tbxRefused_data();
    void tbxRefused();
};

void TestGlossary::csvRoundTrip_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("note");
    QTest::newRow("plain") << QStringLiteral("アラン") << QStringLiteral("Алан")
                           << QStringLiteral("hero");
    // A comma, a quote and a line break inside a field are the characters that CSV has to quote;
    // written bare, they would split the field or the record when read back.
    QTest::newRow("comma and quotes")
        << QStringLiteral("港町") << QStringLiteral("\"Порт\", город") << QStringLiteral("a, b");
    QTest::newRow("line break in the note")
        << QStringLiteral("ゼルヴァー") << QStringLiteral("Зельвар|Зельвара")
        << QStringLiteral("line one\r\nline two");
    QTest::newRow("empty translation") << QStringLiteral("名前") << QString() << QString();
}

void TestGlossary::csvRoundTrip()
{
    QFETCH(QString, term);
    QFETCH(QString, translation);
    QFETCH(QString, note);
    Glossary glossary;
    // A plain term ahead of the tested one shows that records stay apart and in order, since the
    // whole term list is compared.
    glossary.addTerm({QStringLiteral("はい"), QStringLiteral("да"), QString()});
    glossary.addTerm({term, translation, note});
    const QByteArray csv = writeGlossaryCsv(glossary);
    QVERIFY(csv.startsWith("term,translation,note\r\n"));
    Glossary back;
    QString error;
    QVERIFY2(readGlossaryCsv(csv, &back, &error), qPrintable(error));
    QCOMPARE(back.terms(), glossary.terms());
}

void TestGlossary::csvReading_data()
{
    QTest::addColumn<QByteArray>("csv");
    // -1 marks input that must be refused, and secondTranslation is then the complete error text.
    // Otherwise secondTranslation belongs to the last term, which is also the first when the count
    // is 1.
    QTest::addColumn<int>("terms");
    QTest::addColumn<QString>("secondTranslation"); // or the error
    // The header sets the field order, so in ";港町;Порт" the note is empty and Порт is the
    // translation. Take care when changing the first column: a name starting with a to f, or a
    // digit, would be read as part of the \xBF escape.
    QTest::newRow("columns in another order, semicolons, BOM")
        << QByteArray("\xEF\xBB\xBFnote;term;translation\nhero;アラン;Алан\n;港町;Порт\n") << 2
        << QStringLiteral("Порт");
    QTest::newRow("term only") << QByteArray("term\nアラン\n港町\n") << 2 << QString();
    QTest::newRow("a term twice keeps its last row")
        << QByteArray("term,translation\r\nアラン,Алан\r\nアラン,Ален\r\n") << 1
        << QStringLiteral("Ален");
    QTest::newRow("row without a term skipped")
        << QByteArray("term,translation\n,ничто\nアラン,Алан\n") << 1 << QStringLiteral("Алан");
    QTest::newRow("no term column") << QByteArray("word,translation\nアラン,Алан\n") << -1
                                    << QStringLiteral("line 1: the header row has no \"term\" "
                                                      "column");
    QTest::newRow("quote left open") << QByteArray("term,translation\n\"アラン,Алан\n") << -1
                                     << QStringLiteral("line 2: the quoted field has no closing "
                                                       "quote");
}

void TestGlossary::csvReading()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, terms);
    QFETCH(QString, secondTranslation);
    Glossary glossary;
    QString error;
    const bool read = readGlossaryCsv(csv, &glossary, &error);
    // Refused rows end here, because last() below needs a glossary with at least one term.
    if (terms < 0) {
        QVERIFY(!read);
        QCOMPARE(error, secondTranslation);
        return;
    }
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(glossary.size(), terms);
    QCOMPARE(glossary.terms().last().translation, secondTranslation);
}

void TestGlossary::findsTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // term@position, ...
    // Positions count UTF-16 units from 0: アラン takes 0 to 2 and は is 3, so 港町 starts at 4.
    QTest::newRow("two terms") << QStringLiteral("アランは港町へ行った。")
                               << QStringLiteral("アラン@0 港町@4");
    QTest::newRow("the longest at a place")
        << QStringLiteral("港町の朝") << QStringLiteral("港町の朝@0");
    QTest::newRow("twice") << QStringLiteral("アラン、アラン！")
                           << QStringLiteral("アラン@0 アラン@4");
    QTest::newRow("none") << QStringLiteral("待って！") << QString();
}

void TestGlossary::findsTerms()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    Glossary glossary;
    // 港町 is listed ahead of the longer 港町の朝 on purpose for the "longest" row: a search that took
    // the first match in list order would report the shorter term.
    glossary.setTerms({{QStringLiteral("港町"), QStringLiteral("порт"), QString()},
                       {QStringLiteral("アラン"), QStringLiteral("Алан"), QString()},
                       {QStringLiteral("港町の朝"), QStringLiteral("утро в порту"), QString()}});
    QStringList got;
    for (const TermHit &hit : glossary.find(text)) {
        // hit.term is an index into terms(), so it is valid only while the list stays unchanged.
        // The slice of text that the hit covers must be the term itself.
        QCOMPARE(text.mid(hit.position, hit.length), glossary.terms().at(hit.term).term);
        got << QStringLiteral("%1@%2").arg(glossary.terms().at(hit.term).term).arg(hit.position);
    }
    QCOMPARE(got.join(QLatin1Char(' ')), found);
}

void TestGlossary::translationHoldsTerm_data()
{
    QTest::addColumn<QString>("termTranslation");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("holds");
    QTest::newRow("held") << QStringLiteral("Алан") << QStringLiteral("Алан ушёл.") << true;
    QTest::newRow("case ignored") << QStringLiteral("порт") << QStringLiteral("Порт спит.") << true;
    // "|" separates accepted forms of one translation, and finding one of them is enough.
    QTest::newRow("one of the forms")
        << QStringLiteral("Алан|Алана|Алану") << QStringLiteral("Я видел Алана.") << true;
    QTest::newRow("missing") << QStringLiteral("Алан") << QStringLiteral("Он ушёл.") << false;
    // With no translation set there is nothing to look for, so the term counts as held rather than
    // missing.
    QTest::newRow("no translation given") << QString() << QStringLiteral("Он ушёл.") << true;
}

void TestGlossary::translationHoldsTerm()
{
    QFETCH(QString, termTranslation);
    QFETCH(QString, translation);
    QFETCH(bool, holds);
    // The leading :: is needed: inside the class the plain name finds the test slot, which hides
    // the free function.
    QCOMPARE(::translationHoldsTerm(translation, {QStringLiteral("アラン"), termTranslation, {}}),
             holds);
}

void TestGlossary::seedsFromNamePlates()
{
    // Two speakers on the name plates, one of them twice. A plate may be followed by parts of
    // sub-kind 1 or 3, so the lines behind the plates use 0x69.
    ScriptBuilder b;
    b.byte(0x3D).byte(0x01).u16(1).u16(0);
    b.dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("はい")), 0, 0x69);
    b.byte(0x3D).byte(0x01).u16(5).u16(0);
    b.dialogue("V0002", ScriptBuilder::sjis(QStringLiteral("いいえ")), 0, 0x69);
    b.byte(0x3D).byte(0x01).u16(1).u16(0);
    b.dialogue("V0003", ScriptBuilder::sjis(QStringLiteral("そう")), 0, 0x69);
    b.end();
    DatObject model;
    model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    const QByteArray data = b.script();
    int cursor = 8;
    QVector<int> returns;
    QString output;
    WalkOptions options;
    options.quiet = true;
    walkScript(data, cursor, returns, model.sourceCodec, options, model, output);
    // Confirms that the walk reached all three lines before the names are judged; a walk that
    // stopped early could miss a speaker.
    QCOMPARE(model.recordCount(), 3);
    const QStringList names = speakerNames(model);
    // The plates name speakers 1, 5 and 1, so each name is expected once, in order of first
    // appearance.
    QCOMPARE(names, QStringList({speakerName(1), speakerName(5)}));

    Glossary glossary;
    glossary.addTerm({speakerName(5), QStringLiteral("Кто-то"), QStringLiteral("mine")});
    // seedNames returns how many terms it added. Speaker 5 is already in the glossary, so only
    // speaker 1 is new: the result is 1 and the size grows from 1 to 2.
    QCOMPARE(glossary.seedNames(names), 1);
    QCOMPARE(glossary.size(), 2);
    QCOMPARE(glossary.terms().at(0).translation, QStringLiteral("Кто-то")); // kept
    QCOMPARE(glossary.terms().at(1).term, speakerName(1));
    QCOMPARE(glossary.terms().at(1).note, QStringLiteral("name plate"));
    // Seeding again with the same names must add nothing, so it can be repeated.
    QCOMPARE(glossary.seedNames(names), 0);
}

namespace {

// Gives an empty array when the file can't be opened. QVERIFY can't be used here, since it returns
// without a value, so the caller checks for emptiness.
QByteArray tbxFixture()
{
    QFile file(QStringLiteral(ZELVAR_TEST_DATA_DIR "/glossary.tbx"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The glossary's terms as "term=translation=note".
QStringList termRows(const Glossary &glossary)
{
    QStringList rows;
    for (const GlossaryTerm &term : glossary.terms())
        rows << term.term + QLatin1Char('=') + term.translation + QLatin1Char('=') + term.note;
    return rows;
}

} // namespace

void TestGlossary::tbxImport_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("terms");
    // A term of the glossary before the import: one the file replaces, one it leaves.
    const QString kept = QStringLiteral("剣=меч=");
    // Each source term of an entry becomes a glossary term of its own, while its target terms are
    // joined with "|": アラン and アラン様 both get "Алан|Алана".
    QTest::newRow("Japanese to Russian, regional tag and ntig included")
        << QStringLiteral("ja") << QStringLiteral("ru")
        << QStringList({kept, "アラン=Алан|Алана=hero", "アラン様=Алан|Алана=hero",
                        "港町=порт=the first town"});
    QTest::newRow("the file's own language, the first other one as target")
        << QString() << QString() << QStringList({kept, "Alan=アラン|アラン様=hero"});
    // ja-JP finds the same terms as ja. The missing target isn't replaced by another language, and
    // アラン loses its earlier translation "old" to the empty one.
    QTest::newRow("a target the file lacks leaves the translations empty")
        << QStringLiteral("ja-JP") << QStringLiteral("de")
        << QStringList({kept, "アラン==hero", "アラン様==hero", "港町==the first town"});
    QTest::newRow("a source the file lacks falls back to the file's language")
        << QStringLiteral("fr") << QStringLiteral("ru")
        << QStringList({kept, "Alan=Алан|Алана=hero"});
}

void TestGlossary::tbxImport()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QStringList, terms);
    const QByteArray data = tbxFixture();
    QVERIFY(!data.isEmpty());
    Glossary glossary;
    glossary.addTerm({QStringLiteral("剣"), QStringLiteral("меч"), QString()});
    glossary.addTerm({QStringLiteral("アラン"), QStringLiteral("old"), QString()});
    QString error;
    // Starts at -1, a count no row expects, so an import that never sets it fails.
    int added = -1;
    QVERIFY2(readGlossaryTbx(data, &glossary, &error, source, target, &added), qPrintable(error));
    // The "=" in the search keeps アラン様 from passing for アラン. Where アラン is absent, its old row goes
    // to index 1, because it was added second, after 剣.
    QStringList expected = terms;
    // アラン was in the glossary; a file without it as a source term leaves it as it was.
    if (!expected.join(QLatin1Char(' ')).contains(QStringLiteral("アラン=")))
        expected.insert(1, QStringLiteral("アラン=old="));
    QCOMPARE(termRows(glossary), expected);
    // Replaced terms count too: the first row expects four terms, 剣 among them, so added is 3
    // although the glossary grows only from 2 to 4.
    QCOMPARE(added, terms.size() - 1);
}

void TestGlossary::tbxRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    QTest::newRow("a TMX file") << QByteArray("<?xml version=\"1.0\"?>\n<tmx version=\"1.4\"/>")
                                << QStringLiteral("line 2: this is not a TBX termbase");
    QTest::newRow("broken XML") << QByteArray("<martif>\n<text><body><termEntry>\n</body>")
                                << QStringLiteral("line 3: ");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("line 1: ");
}

void TestGlossary::tbxRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    Glossary glossary;
    glossary.addTerm({QStringLiteral("剣"), QStringLiteral("меч"), QString()});
    // Copied before the call to show that a refused import leaves the existing terms as they were.
    const Glossary before = glossary;
    QString got;
    QVERIFY(!readGlossaryTbx(data, &glossary, &got, QStringLiteral("ja")));
    QVERIFY2(got.startsWith(error), qPrintable(got));
    QCOMPARE(termRows(glossary), termRows(before));
}

QTEST_GUILESS_MAIN(TestGlossary)
#include "tst_glossary.moc"
