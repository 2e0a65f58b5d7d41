// The boot executable's texts: the search, the replacement in place and the table of
// replacements, as the boot bin editor and zelvar-cli boot-replace use them.
#include "script/BootText.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Qt owns the codec; callers must not delete it.
QTextCodec *shiftJis()
{
    return QTextCodec::codecForName("Shift-JIS");
}

// Gives the expected bytes through the same codec that the replacement is handed, so kana and
// Cyrillic letters need not be spelled out as bytes in the rows.
QByteArray sjis(const QString &text)
{
    return shiftJis()->fromUnicode(text);
}

} // namespace

// Each test works on byte arrays and texts in memory; no file is opened. The tables state the
// messages word for word, so a change of wording in the code has to be made here as well.
class BootTextTest : public QObject {
    Q_OBJECT

private slots:
    void findsNonOverlappingMatchesWithTheirStringEnds();
    void replacesWithinTheStringsRoom_data();
    void replacesWithinTheStringsRoom();
    void readsOffsets_data();
    void readsOffsets();
    void readsTables_data();
    void readsTables();
    void refusesHugeFiles();
};

void BootTextTest::findsNonOverlappingMatchesWithTheirStringEnds()
{
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // "aa" lies at 0, 5 and 9; the one at 1 overlaps the first and is not counted.
    const QByteArray data("aaa\0xaax\0aa", 11);
    const BootTextMatches matches = findBootText(data, "aa", 2);
    QCOMPARE(matches.total, 3);
    // The limit of 2 shortens the list but not the total, so a caller can tell that more was found
    // than is listed.
    QCOMPARE(matches.listed.size(), 2);
    QCOMPARE(matches.listed[0].offset, 0);
    QCOMPARE(matches.listed[0].stringEnd, 3);
    QCOMPARE(matches.listed[1].offset, 5);
    QCOMPARE(matches.listed[1].stringEnd, 8);
    // No zero byte follows the last string, so its end is the size of the data, 11.
    QCOMPARE(findBootText(data, "aa", 10).listed.last().stringEnd, 11);
    QCOMPARE(findBootText(data, QByteArray(), 10).total, 0);
}

void BootTextTest::replacesWithinTheStringsRoom_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    // -1 leaves it to the replacement to find the end of the string from the data; another value
    // is taken as the end already known.
    QTest::addColumn<int>("stringEnd");
    QTest::addColumn<QByteArray>("result"); // empty: refused
    QTest::addColumn<QString>("message");   // the refusal, or the line of the replacement
    // Eight bytes: A, a zero byte, two kana of two bytes each at 2 to 5, a zero byte and Z. The
    // string at 2 therefore has room for four bytes.
    const QByteArray boot =
        QByteArray("A\0", 2) + sjis(QStringLiteral("はい")) + QByteArray("\0Z", 2);
    // Cyrillic letters take two bytes each in Shift-JIS, so these two fill the room of four
    // exactly.
    QTest::newRow("shorter: padded with zero bytes")
        << boot << 2 << QStringLiteral("Да") << -1
        << QByteArray("A\0", 2) + sjis(QStringLiteral("Да")) + QByteArray("\0Z", 2)
        << QStringLiteral("replaced at 2: 4 bytes of 4\n");
    // One byte is written and the three left over become zero, so no rest of the old kana stays
    // behind. The zero byte at 6 and the Z keep their places.
    QTest::newRow("one letter") << boot << 2 << QStringLiteral("y") << -1
                                << QByteArray("A\0y\0\0\0\0Z", 8)
                                << QStringLiteral("replaced at 2: 1 bytes of 4\n");
    QTest::newRow("too long") << boot << 2 << QStringLiteral("Нет") << -1 << QByteArray()
                              << QStringLiteral("The text takes 6 bytes in Shift-JIS; the string "
                                                "at 2 has room for 4. Nothing was replaced.");
    // The message names each character that cannot be encoded with its code point, and the text is
    // refused as a whole instead of being written with substitutes.
    QTest::newRow("unencodable") << boot << 2 << QStringLiteral("«x»") << -1 << QByteArray()
                                 << QStringLiteral("« U+00AB, » U+00BB: not in Shift-JIS. Nothing "
                                                   "was replaced.");
    // The end of the file closes the string as a zero byte would: from 7 to 8 there is room for
    // one byte.
    QTest::newRow("the last string, no zero byte after it")
        << boot << 7 << QStringLiteral("Q") << -1
        << QByteArray("A\0", 2) + sjis(QStringLiteral("はい")) + QByteArray("\0Q", 2)
        << QStringLiteral("replaced at 7: 1 bytes of 1\n");
    QTest::newRow("on the zero byte: no room")
        << boot << 1 << QStringLiteral("x") << -1 << QByteArray()
        << QStringLiteral("The text takes 1 bytes in Shift-JIS; the string at 1 has room for 0. "
                          "Nothing was replaced.");
    QTest::newRow("outside the file") << boot << 8 << QStringLiteral("x") << -1 << QByteArray()
                                      << QStringLiteral("Offset 8 lies outside the file (8 "
                                                        "bytes, offsets 0 to 7). Nothing was "
                                                        "replaced.");
    QTest::newRow("negative offset") << boot << -1 << QStringLiteral("x") << -1 << QByteArray()
                                     << QStringLiteral("Offset -1 lies outside the file (8 "
                                                       "bytes, offsets 0 to 7). Nothing was "
                                                       "replaced.");
    // The offset is hexadecimal, the size decimal: 10 is the first offset past 16 bytes.
    QTest::newRow("outside, though its digits are fewer than the size's")
        << QByteArray(16, 'A') << 16 << QStringLiteral("x") << -1 << QByteArray()
        << QStringLiteral("Offset 10 lies outside the file (16 bytes, offsets 0 to F). Nothing "
                          "was replaced.");
    // With no bytes there is no valid offset, so the message leaves out the range that it gives
    // otherwise.
    QTest::newRow("an empty file") << QByteArray() << 0 << QStringLiteral("x") << -1 << QByteArray()
                                   << QStringLiteral("Offset 0 lies outside the file (0 bytes). "
                                                     "Nothing was replaced.");
    // A search for "A" also matches the second byte of "ア" (83 41): writing there would break
    // the character before it.
    const QByteArray katakana = QByteArray("\0", 1) + sjis(QStringLiteral("アA")) + '\0';
    QTest::newRow("inside a two-byte character")
        << katakana << 2 << QStringLiteral("x") << -1 << QByteArray()
        << QStringLiteral("Offset 2 is the second byte of the Shift-JIS character at 1: writing "
                          "there would break that character. Nothing was replaced.");
    // The byte before offset 3 is 41, a letter when seen alone but here the second half of ア.
    // Character bounds have to be told from the whole character, not from a single neighbour.
    QTest::newRow("behind a two-byte character")
        << katakana << 3 << QStringLiteral("x") << -1
        << QByteArray("\0", 1) + sjis(QStringLiteral("アx")) + '\0'
        << QStringLiteral("replaced at 3: 1 bytes of 1\n");
    // 83 can start a two-byte character, but 0A cannot be its second byte, so offset 2 is a
    // character start and may be written. The literal is split because a hex escape takes in all
    // hex digits that follow, and A and B are such digits.
    QTest::newRow("a string's first byte, the byte before it no text")
        << QByteArray("\x83\x0A"
                      "AB\0",
                      5)
        << 2 << QStringLiteral("x") << -1
        << QByteArray("\x83\x0A"
                      "x\0\0",
                      5)
        << QStringLiteral("replaced at 2: 1 bytes of 2\n");
    // A string padded by an earlier replacement keeps the room it was found with.
    QTest::newRow("the room found before an earlier replacement")
        << QByteArray("A\0y\0\0\0\0Z", 8) << 2 << QStringLiteral("abcd") << 6
        << QByteArray("A\0abcd\0Z", 8) << QStringLiteral("replaced at 2: 4 bytes of 4\n");
}

void BootTextTest::replacesWithinTheStringsRoom()
{
    QFETCH(QByteArray, data);
    QFETCH(int, offset);
    QFETCH(QString, text);
    QFETCH(int, stringEnd);
    QFETCH(QByteArray, result);
    QFETCH(QString, message);
    // The replacement changes the array in place, so it gets a copy and the row's data stays for
    // comparison.
    QByteArray bytes = data;
    BootReplacement done;
    QString error;
    const bool replaced =
        replaceBootString(bytes, offset, text, shiftJis(), &done, &error, stringEnd);
    QCOMPARE(replaced, !result.isEmpty());
    if (replaced) {
        QCOMPARE(bytes, result);
        QCOMPARE(bootReplacementLine(done), message);
    } else {
        // A refusal must leave the bytes as they were, with no partial write before the check that
        // failed.
        QCOMPARE(bytes, data);
        QCOMPARE(error, message);
    }
}

void BootTextTest::readsOffsets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("offset"); // -1: refused
    QTest::newRow("hex as Find shows it") << QStringLiteral("1A2B") << 0x1A2B;
    QTest::newRow("lower case") << QStringLiteral("1a2b") << 0x1A2B;
    QTest::newRow("with 0x") << QStringLiteral("0x10") << 16;
    QTest::newRow("blanks around") << QStringLiteral(" 10 ") << 16;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("0x alone") << QStringLiteral("0x") << -1;
    QTest::newRow("a sign") << QStringLiteral("-10") << -1;
    QTest::newRow("not hex") << QStringLiteral("12g") << -1;
    // Hexadecimal 80000000 is 2147483648, one more than the largest 32-bit int; it must be refused
    // and not wrap to a negative offset.
    QTest::newRow("past an int") << QStringLiteral("80000000") << -1;
    // The escape takes four hex digits, so this is U+0085 followed by 10. Qt counts U+0085 as
    // white space and trimmed() would remove it, but only ASCII blanks are accepted around an
    // offset.
    QTest::newRow("a blank that is no ASCII one") << QStringLiteral("\u008510") << -1;
    QTest::newRow("a zero byte inside") << QString::fromLatin1("1\0", 2) << -1;
    // These are digits to Unicode, yet not ASCII ones, and are refused.
    QTest::newRow("full-width digits") << QStringLiteral("１０") << -1;
}

void BootTextTest::readsOffsets()
{
    QFETCH(QString, typed);
    QFETCH(int, offset);
    int read = -1;
    QCOMPARE(parseBootOffset(typed, &read), offset >= 0);
    // The output is compared on success alone; what a refusal leaves in it is not fixed here.
    if (offset >= 0)
        QCOMPARE(read, offset);
}

void BootTextTest::readsTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("requests"); // "line offset text", or the error
    QTest::addColumn<bool>("valid");
    // Comment and empty lines give no request but still count, so the two requests carry line
    // numbers 2 and 4, which match what an editor shows.
    QTest::newRow("two lines, a comment and an empty one")
        << QStringLiteral("# menu\n1A\tДа\n\n0x20\tНет\n")
        << QStringList{QStringLiteral("2 26 Да"), QStringLiteral("4 32 Нет")} << true;
    // The first tab ends the offset and later ones belong to the text. The CR goes with the line
    // end; left in, it would become part of the replacement.
    QTest::newRow("CR LF line ends, a tab in the text")
        << QStringLiteral("10\ta\tb\r\n") << QStringList{QStringLiteral("1 16 a\tb")} << true;
    // A tab with nothing after it is a valid request for an empty text, unlike a line without a
    // tab. The missing line feed at the end does no harm either.
    QTest::newRow("an empty text")
        << QStringLiteral("10\t") << QStringList{QStringLiteral("1 16 ")} << true;
    QTest::newRow("no tab") << QStringLiteral("10 Да\n")
                            << QStringList{QStringLiteral(
                                   "line 1: not an offset in hexadecimal, a tab and a text.")}
                            << false;
    QTest::newRow("no offset on the third line")
        << QStringLiteral("10\ta\n\nzz\tb\n")
        << QStringList{QStringLiteral("line 3: not an offset in hexadecimal, a tab and a text.")}
        << false;
}

void BootTextTest::readsTables()
{
    QFETCH(QString, table);
    QFETCH(QStringList, requests);
    QFETCH(bool, valid);
    QVector<BootReplacementRequest> parsed;
    QString error;
    QCOMPARE(parseBootReplacementTable(table, &parsed, &error), valid);
    if (!valid) {
        // For a bad table the requests column holds the error as its single item, so it is wrapped
        // in a list to compare.
        QCOMPARE(QStringList{error}, requests);
        return;
    }
    QStringList shown;
    // The text goes in last: each arg() replaces the lowest marker still present, so a %1 inside
    // the text would otherwise be taken for one.
    for (const BootReplacementRequest &request : parsed)
        shown << QStringLiteral("%1 %2 %3").arg(request.line).arg(request.offset).arg(request.text);
    QCOMPARE(shown, requests);
}

void BootTextTest::refusesHugeFiles()
{
    QString reason;
    // The limit itself is still allowed and leaves the reason empty; one byte more is refused with
    // both numbers in the reason. The check works on the size alone, so no huge file is needed.
    QVERIFY(bootFileSizeAllowed(MaxBootFileBytes, &reason));
    QVERIFY(reason.isEmpty());
    QVERIFY(!bootFileSizeAllowed(MaxBootFileBytes + 1, &reason));
    QCOMPARE(reason, QStringLiteral("it holds %1 bytes; a boot executable of at most %2 bytes is "
                                    "opened")
                         .arg(MaxBootFileBytes + 1)
                         .arg(MaxBootFileBytes));
}

QTEST_GUILESS_MAIN(BootTextTest)
#include "tst_boottext.moc"
