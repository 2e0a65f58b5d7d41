/*
 * Checks which characters of a text a given codec cannot encode, how many places they take up, and
 * how such characters are written out in a message. The first test is table-driven: its data
 * function names a codec, a text and the expected findings, and the body runs once for each row.
 * The second test needs no codec and compares the descriptions directly.
 */
#include "script/Encodability.h"

#include <QTextCodec>
#include <QtTest>

class TestEncodability : public QObject {
    Q_OBJECT

private slots:
    void findsWhatTheCodecCannotHold_data();
    void findsWhatTheCodecCannotHold();
    void describesEachCharacterWithItsCode();
};

void TestEncodability::findsWhatTheCodecCannotHold_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<uint>>("characters");
    QTest::addColumn<int>("occurrences");

    QTest::addRow("plain Russian in Shift-JIS")
        << QByteArray("Shift-JIS") << QStringLiteral("Привет, мир!") << QVector<uint>{} << 0;
    QTest::addRow("Japanese in Shift-JIS")
        << QByteArray("Shift-JIS") << QStringLiteral("おはよう！\n") << QVector<uint>{} << 0;
    QTest::addRow("a question mark is a character like any other")
        << QByteArray("Shift-JIS") << QStringLiteral("Что?") << QVector<uint>{} << 0;
    // Characters are listed once each, in order of first appearance, while occurrences count every
    // place: two «, two » and one — give three characters and 5.
    QTest::addRow("Russian typography in Shift-JIS")
        << QByteArray("Shift-JIS") << QStringLiteral("«Да» — «Нет»")
        << QVector<uint>{0xAB, 0xBB, 0x2014} << 5;
    // The order is that of the text, not of the codes: 0x457 comes before 0x456.
    QTest::addRow("Ukrainian letters in Shift-JIS")
        << QByteArray("Shift-JIS") << QStringLiteral("їжак і ґанок є")
        << QVector<uint>{0x457, 0x456, 0x491, 0x454} << 4;
    QTest::addRow("the same typography in CP1251")
        << QByteArray("CP1251") << QStringLiteral("«Да» — «Нет»") << QVector<uint>{} << 0;
    QTest::addRow("Japanese in CP1251")
        << QByteArray("CP1251") << QStringLiteral("港a町") << QVector<uint>{0x6E2F, 0x753A} << 2;
    // The toolkit's fromUcs4 drops a leading U+FEFF as a byte-order mark: alone, the character
    // must still be measured, or a pasted zero-width no-break space would be written as "?".
    QTest::addRow("a zero-width no-break space in Shift-JIS")
        << QByteArray("Shift-JIS") << QStringLiteral("Да\uFEFFнет") << QVector<uint>{0xFEFF} << 1;
    // Two UTF-16 units in the QString, yet one character and one occurrence.
    QTest::addRow("a character outside the basic plane")
        << QByteArray("Shift-JIS") << QStringLiteral("a\U0001F600b") << QVector<uint>{0x1F600} << 1;
    // Joined from pieces because a string literal may not name a surrogate by its code.
    QTest::addRow("a lone surrogate")
        << QByteArray("Shift-JIS") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
        << QVector<uint>{0xD800} << 1;
    QTest::addRow("empty text") << QByteArray("Shift-JIS") << QString() << QVector<uint>{} << 0;
}

void TestEncodability::findsWhatTheCodecCannotHold()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    QFETCH(QVector<uint>, characters);
    QFETCH(int, occurrences);

    const UnencodableCharacters found =
        findUnencodableCharacters(QTextCodec::codecForName(codec), text);
    // Converted from char32_t so that QCOMPARE gets the same vector type as the column.
    QVector<uint> got;
    for (const char32_t c : found.characters)
        got << uint(c);
    QCOMPARE(got, characters);
    QCOMPARE(found.occurrences, occurrences);
    // The empty state must agree with the count in both directions.
    QCOMPARE(found.isEmpty(), occurrences == 0);
}

void TestEncodability::describesEachCharacterWithItsCode()
{
    QCOMPARE(describeCharacters({0xAB, 0xBB}), QStringLiteral("« U+00AB, » U+00BB"));
    QCOMPARE(describeCharacters({0x1F600}), QStringLiteral("\U0001F600 U+1F600"));
    // A control character or a lone surrogate would show as nothing or break the line: the code
    // alone stands for it.
    QCOMPARE(describeCharacters({0x9, 0xD800}), QStringLiteral("U+0009, U+D800"));
    QCOMPARE(describeCharacters({}), QString());
}

QTEST_GUILESS_MAIN(TestEncodability)
#include "tst_encodability.moc"
