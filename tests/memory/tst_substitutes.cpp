/*
 * Tests the tables that replace characters a codec cannot hold with ones it can. The default
 * tables are checked against the codecs themselves, then the Shift-JIS table is applied to Russian
 * text and asked to describe single characters. The CSV tests write a table out, read it back and
 * compare, and feed the reader a bad line. Each test makes its own tables, so the order in which
 * they run does not matter.
 */
#include "script/CharacterSubstitutes.h"
#include "script/Encodability.h"

#include <QTextCodec>
#include <QtTest>

class TestSubstitutes : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreSound_data();
    void defaultsAreSound();
    void applied_data();
    void applied();
    void describes_data();
    void describes();
    void csvRoundTrip();
    void csvRefusesTwoCharacters();
};

void TestSubstitutes::defaultsAreSound_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("Shift-JIS") << QByteArray("Shift-JIS");
    QTest::newRow("CP1251") << QByteArray("CP1251");
}

void TestSubstitutes::defaultsAreSound()
{
    QFETCH(QByteArray, codec);
    QTextCodec *textCodec = QTextCodec::codecForName(codec);
    QVERIFY(textCodec);
    const CharacterSubstitutes defaults = CharacterSubstitutes::defaultsFor(codec);
    // An empty table would pass the loop below without a single comparison.
    QVERIFY(defaults.size() >= 3);
    // Known by the codec itself as well as by its name.
    QVERIFY(CharacterSubstitutes::defaultsFor(textCodec) == defaults);
    for (auto it = defaults.entries().constBegin(); it != defaults.entries().constEnd(); ++it) {
        const char32_t from = it.key();
        const QString fromText = QString::fromUcs4(&from, 1);
        // Only what the codec cannot hold needs a substitute, and the substitute it holds.
        QVERIFY2(!findUnencodableCharacters(textCodec, fromText).isEmpty(),
                 qPrintable(describeCharacters({from})));
        QVERIFY2(findUnencodableCharacters(textCodec, it.value()).isEmpty(),
                 qPrintable(defaults.describe(from)));
    }
}

void TestSubstitutes::applied_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("replaced");
    QTest::newRow("guillemets and dash")
        << QStringLiteral("«Зельвар» — это имя.") << QStringLiteral("“Зельвар” ― это имя.") << 3;
    QTest::newRow("nothing to replace")
        << QStringLiteral("Подожди!") << QStringLiteral("Подожди!") << 0;
    QTest::newRow("no substitute known: kept")
        << QStringLiteral("€ и «x»") << QStringLiteral("€ и “x”") << 2;
    // The count is of characters replaced, not of characters written: ™ gives two letters and
    // counts once.
    QTest::newRow("trade mark becomes two letters")
        << QStringLiteral("X™") << QStringLiteral("XTM") << 1;
    // The emoji takes two QChars, and both have to come through unbroken.
    QTest::newRow("character outside the plane kept")
        << QStringLiteral("😀—") << QStringLiteral("😀―") << 1;
}

void TestSubstitutes::applied()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, replaced);
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
    const CharacterSubstitutes defaults = CharacterSubstitutes::defaultsFor("Shift-JIS");
    // Starts at a value no count can have, so apply has to set it even when it replaces nothing.
    int count = -1;
    const QString result = defaults.apply(text, sjis, &count);
    QCOMPARE(result, expected);
    QCOMPARE(count, replaced);
    // What is left unencodable is only what has no substitute.
    for (const char32_t lost : findUnencodableCharacters(sjis, result).characters)
        QVERIFY2(!defaults.has(lost), qPrintable(describeCharacters({lost})));
    // The rows with the euro sign or the emoji (its high surrogate is 0xD83D) keep a character
    // without a substitute; in the others nothing unencodable may remain.
    if (!text.contains(QChar(0x20AC)) && !text.contains(QChar(0xD83D)))
        QVERIFY(findUnencodableCharacters(sjis, result).isEmpty());
}

void TestSubstitutes::describes_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<QString>("text");
    QTest::newRow("guillemet") << 0xABu << QStringLiteral("« U+00AB → “ U+201C");
    QTest::newRow("em dash") << 0x2014u << QStringLiteral("— U+2014 → ― U+2015");
    QTest::newRow("several characters")
        << 0x2122u << QStringLiteral("™ U+2122 → T U+0054, M U+004D");
    QTest::newRow("none") << 0x20ACu << QStringLiteral("€ U+20AC: no substitute");
}

void TestSubstitutes::describes()
{
    QFETCH(uint, character);
    QFETCH(QString, text);
    QCOMPARE(CharacterSubstitutes::defaultsFor("Shift-JIS").describe(char32_t(character)), text);
}

// The added entries strain the CSV form: a comma as the character, quotes inside a substitute, and
// an empty substitute, which has to come back as an entry and not be dropped.
void TestSubstitutes::csvRoundTrip()
{
    CharacterSubstitutes table = CharacterSubstitutes::defaultsFor("Shift-JIS");
    table.set(U'😀', QStringLiteral(":)"));
    table.set(U',', QStringLiteral("\"、\""));
    // A character that QString::fromUcs4 would take for a byte-order mark.
    table.set(U'\uFEFF', QString());
    CharacterSubstitutes back;
    QString error;
    QVERIFY2(readSubstitutesCsv(writeSubstitutesCsv(table), &back, &error), qPrintable(error));
    QVERIFY(back == table);
}

void TestSubstitutes::csvRefusesTwoCharacters()
{
    CharacterSubstitutes back;
    QString error;
    QVERIFY(!readSubstitutesCsv("character,substitute\n«,“\n<<,“\n", &back, &error));
    QCOMPARE(error, QStringLiteral("line 3: \"<<\" is not one character"));
}

QTEST_GUILESS_MAIN(TestSubstitutes)
#include "tst_substitutes.moc"
