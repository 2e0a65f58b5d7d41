/*
 * Checks cyrillicToLatin, which swaps Cyrillic letters for the Latin letters of the same shape.
 * Sample texts go through it first, then each UTF-16 code unit from 0 to FFFF alone, which pins
 * down both the replaced and the kept characters. The last test encodes text before and after the
 * conversion to measure the saving: a replaced letter takes one Shift-JIS byte where the Cyrillic
 * one took two.
 */
#include "app/CyrillicToLatin.h"

#include <QMap>
#include <QTextCodec>
#include <QtTest>

class CyrillicToLatinTest : public QObject {
    Q_OBJECT

private slots:
    void convertsLookAlikes_data();
    void convertsLookAlikes();
    void changesOnlyTheEighteenLetters();
    void savesOneShiftJisBytePerReplacedLetter_data();
    void savesOneShiftJisBytePerReplacedLetter();
};

void CyrillicToLatinTest::convertsLookAlikes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("КОТ all three capitals") << QStringLiteral("КОТ") << QStringLiteral("KOT");
    // Case matters: capital К and Т are in the table, small к and т are not, so only the о of кот
    // changes.
    QTest::newRow("кот only the small o") << QStringLiteral("кот") << QStringLiteral("кoт");
    QTest::newRow("capitals of the table")
        << QStringLiteral("АВЕКМНОРСТХ") << QStringLiteral("ABEKMHOPCTX");
    QTest::newRow("small letters of the table")
        << QStringLiteral("аеорсух") << QStringLiteral("aeopcyx");
    QTest::newRow("small в к м н т stay") << QStringLiteral("вкмнт") << QStringLiteral("вкмнт");
    QTest::newRow("Ё ё У stay") << QStringLiteral("ЁёУ") << QStringLiteral("ЁёУ");
    QTest::newRow("Latin digits punctuation blanks line feeds")
        << QStringLiteral("Zelvar 12, \"ok\"!\n\t") << QStringLiteral("Zelvar 12, \"ok\"!\n\t");
    QTest::newRow("sentence mixing both")
        << QStringLiteral("Это мой дом.\nКто там?") << QStringLiteral("Этo мoй дoм.\nKтo тaм?");
    QTest::newRow("combining mark after е is kept, base replaced")
        << QStringLiteral("е\u0308") << QStringLiteral("e\u0308");
    QTest::newRow("surrogate pair passes")
        << QString::fromUcs4(U"А\U0001F600а") << QString::fromUcs4(U"A\U0001F600a");
    QTest::newRow("Japanese passes") << QStringLiteral("ゼルバ") << QStringLiteral("ゼルバ");
}

void CyrillicToLatinTest::convertsLookAlikes()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString converted = cyrillicToLatin(input);
    QCOMPARE(converted, expected);
    // A replacement is one code unit for one, so the length also holds for the rows with a
    // surrogate pair or a combining mark.
    QCOMPARE(converted.size(), input.size());
    // A second pass finds nothing more to replace.
    QCOMPARE(cyrillicToLatin(converted), expected);
}

void CyrillicToLatinTest::changesOnlyTheEighteenLetters()
{
    const QMap<ushort, QChar> table = {
        {0x0410, 'A'}, {0x0412, 'B'}, {0x0415, 'E'}, {0x041A, 'K'}, {0x041C, 'M'}, {0x041D, 'H'},
        {0x041E, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0422, 'T'}, {0x0425, 'X'}, {0x0430, 'a'},
        {0x0435, 'e'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'}, {0x0445, 'x'},
    };
    // Every UTF-16 code unit, one at a time: the table's letters turn Latin, nothing else moves.
    for (uint unit = 0; unit <= 0xFFFF; ++unit) {
        // The counter is wider than ushort, since a 16-bit one would wrap from FFFF to 0 and the
        // loop would not end. Lone surrogates go through as well.
        const QChar in{ushort(unit)};
        const QString out = cyrillicToLatin(QString(in));
        QCOMPARE(out.size(), 1);
        // A unit outside the table expects itself, through the default of value(): 0x0410 gives A,
        // 0x0411 stays 0x0411.
        const QChar expected = table.value(ushort(unit), in);
        if (out.at(0) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1 became U+%2")
                                 .arg(unit, 4, 16, QLatin1Char('0'))
                                 .arg(out.at(0).unicode(), 4, 16, QLatin1Char('0'))));
    }
}

void CyrillicToLatinTest::savesOneShiftJisBytePerReplacedLetter_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("bytesBefore");
    QTest::addColumn<int>("bytesAfter");

    QTest::newRow("КОТ") << QStringLiteral("КОТ") << 6 << 3;
    // С and о shrink to one byte each while к keeps two: 1 + 1 + 2 = 4, down from 6.
    QTest::newRow("Сок two of three") << QStringLiteral("Сок") << 6 << 4;
    QTest::newRow("nothing to replace") << QStringLiteral("вкмнт") << 10 << 10;
}

void CyrillicToLatinTest::savesOneShiftJisBytePerReplacedLetter()
{
    QFETCH(QString, input);
    QFETCH(int, bytesBefore);
    QFETCH(int, bytesAfter);
    QTextCodec *shiftJis = QTextCodec::codecForName("Shift-JIS");
    // codecForName returns null when Qt has no such codec.
    QVERIFY(shiftJis);
    QCOMPARE(shiftJis->fromUnicode(input).size(), bytesBefore);
    QCOMPARE(shiftJis->fromUnicode(cyrillicToLatin(input)).size(), bytesAfter);
}

QTEST_GUILESS_MAIN(CyrillicToLatinTest)
#include "tst_cyrillic_to_latin.moc"
