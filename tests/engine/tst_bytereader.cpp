/*
 * Checks how bytes of a script are read and how the results are printed, both into a QString and
 * into a Utf8Text. A function ending in _data fills a table, and the test of the same name then
 * runs once for each row. A ByteReader works on the cursor and output variables of the test
 * itself, so the test sees the effect of a read by looking at them afterwards. errorOf() turns a
 * thrown ReadError into a value to compare with the row. Integer reads must advance the cursor,
 * text and hex reads must leave it, and a read that fails must change neither cursor nor output.
 */
#include "VirtualBytes.h"
#include "WalkFixture.h"
#include "parser/ByteReader.h"
#include "parser/CommandTable.h"
#include "parser/ScriptLoader.h"

#include <QTextCodec>
#include <QtTest>

#include <climits>
#include <limits>

namespace {

QTextCodec *shiftJis()
{
    return QTextCodec::codecForName("Shift-JIS");
}

// Selects the reader method in integerReads(), which also derives the width from it: 4 bytes for
// Int32 and 2 for the others. A new value of another width needs both places changed.
enum class IntRead { Int32, UInt16, Int16 };

// The formatting functions, each written into a QString and into a Utf8Text.
enum class Format {
    Hex,
    LowerHex,
    PaddedHex,
    Decimal,
    HexBytes,
    PackedHexBytes,
    Decoded,
    ErrorLine
};

// Gives the formatting functions one common signature, so that a row can name a function and the
// test can run it on either text type. A kind uses only the arguments it needs and ignores the
// rest; the codec, for instance, matters to Decoded alone.
template <class Text>
void format(Text &out, Format kind, qint64 value, const QByteArray &bytes, QTextCodec *codec)
{
    using namespace OutputFormat;
    switch (kind) {
    case Format::Hex:
        appendHex(out, value);
        break;
    case Format::LowerHex:
        appendHex(out, value, false);
        break;
    case Format::PaddedHex:
        // Only the size of bytes counts here, as the number of digits; its content is ignored.
        // Four bytes of any value ask for four digits.
        appendPaddedHex(out, value, bytes.size());
        break;
    case Format::Decimal:
        appendDecimal(out, value);
        break;
    case Format::HexBytes:
        appendHexBytes(out, bytes.constData(), bytes.size());
        break;
    case Format::PackedHexBytes:
        appendPackedHexBytes(out, bytes.constData(), bytes.size());
        break;
    case Format::Decoded:
        // The codec may be null here: the row "no codec given" passes none on purpose.
        appendDecoded(out, codec, bytes.constData(), bytes.size());
        break;
    case Format::ErrorLine:
        // The message goes in without a length, so it has to end with a zero byte, which
        // QByteArray keeps behind its data. The value serves as the cursor and is narrowed to int,
        // so rows must stay in that range.
        appendErrorLine(out, bytes.constData(), int(value));
        break;
    }
}

// Larger than MaxTextLength, so that a text read of all of it passes the bound too.
constexpr int LargeReadSize = 1100000000;

// The error a call threw, or none.
struct Thrown {
    bool thrown = false;
    // Without an error these two fields keep their defaults, and OutOfRange is also a real result.
    // Check thrown before reading kind or cursor.
    ReadErrorKind kind = ReadErrorKind::OutOfRange;
    int cursor = 0;
};

// Runs the call and reports the ReadError it threw, if there was one. Another type of exception
// passes through and fails the test. The callers capture by reference, so a variable set inside
// the call keeps its old value when the read throws before the assignment.
template <typename Call> Thrown errorOf(Call call)
{
    Thrown result;
    try {
        call();
    } catch (const ReadError &error) {
        result = {true, error.kind, error.cursor};
    }
    return result;
}

} // namespace

// Test columns hold their values in a QVariant, which needs these declarations for types of our
// own. The macro has to stand outside any namespace, after the types and before the first
// addColumn() that uses them.
Q_DECLARE_METATYPE(IntRead)
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(ReadErrorKind)
Q_DECLARE_METATYPE(WalkStatus)

class TestByteReader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by name: the slot with _data appended runs first. Renaming
    // one without the other leaves the test without its table.
    void integerReads_data();
    void integerReads();
    void failedReadThenShorterRead();
    void viewReads_data();
    void viewReads();
    void viewReadsLeaveCursorAndRepeat();
    void textUsesTheGivenCodec();
    void textPiecesDecodeOnTheirOwn();
    void cursorLabel_data();
    void cursorLabel();
    void outOfRangeLine_data();
    void outOfRangeLine();
    void loadReport_data();
    void loadReport();
    void commandErrors_data();
    void commandErrors();
    void textLengthBound_data();
    void textLengthBound();
    void largeReads_data();
    void largeReads();
    void utf8TextEncodesAsToUtf8_data();
    void utf8TextEncodesAsToUtf8();
    void numbersAsTheToolkitWritesThem_data();
    void numbersAsTheToolkitWritesThem();
    void formatsPrintTheSameIntoUtf8_data();
    void formatsPrintTheSameIntoUtf8();
};

// Rows lie on both sides of each limit. Where fits is false, value is only a filler that the test
// does not compare.
void TestByteReader::integerReads_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<IntRead>("read");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("value");

    // The low byte comes first: 0x01 + 0x02 * 256 = 513.
    QTest::newRow("int32 01 02 00 00")
        << hexBytes("01020000") << 0 << IntRead::Int32 << true << 513;
    QTest::newRow("int32 FF FF FF FF") << hexBytes("FFFFFFFF") << 0 << IntRead::Int32 << true << -1;
    QTest::newRow("int32 sign bit only")
        << hexBytes("00000080") << 0 << IntRead::Int32 << true << int(0x80000000u);
    // The exact fit: 1 + 4 is the size of the data, 5. The leading AA shows that the read starts
    // at the cursor and not at the first byte.
    QTest::newRow("int32 last four bytes")
        << hexBytes("AA 78563412") << 1 << IntRead::Int32 << true << 0x12345678;
    QTest::newRow("int32 three bytes left")
        << hexBytes("AA 785634") << 1 << IntRead::Int32 << false << 0;
    QTest::newRow("int32 5 bytes cursor 2")
        << hexBytes("0102030405") << 2 << IntRead::Int32 << false << 0;
    // The end of this read, -1 + 4 = 3, lies inside the data, so a check of the end alone would
    // let it through. The start has to be checked too.
    QTest::newRow("int32 negative cursor")
        << hexBytes("0102030405") << -1 << IntRead::Int32 << false << 0;
    QTest::newRow("int32 empty data") << QByteArray() << 0 << IntRead::Int32 << false << 0;
    // INT_MAX + 4 does not fit in an int. A bound computed in int could wrap around to a negative
    // number and look as if it were in range.
    QTest::newRow("int32 largest cursor")
        << hexBytes("0102030405") << INT_MAX << IntRead::Int32 << false << 0;
    // 0xFE + 0xFF * 256 = 65534. The int16 row with the same bytes expects -2, so the two rows
    // together tell the unsigned read from the signed one.
    QTest::newRow("uint16 FE FF") << hexBytes("FEFF") << 0 << IntRead::UInt16 << true << 65534;
    QTest::newRow("uint16 34 12") << hexBytes("3412") << 0 << IntRead::UInt16 << true << 0x1234;
    QTest::newRow("uint16 one byte left") << hexBytes("0102") << 1 << IntRead::UInt16 << false << 0;
    QTest::newRow("uint16 cursor at end") << hexBytes("0102") << 2 << IntRead::UInt16 << false << 0;
    // Here size minus cursor is 2 - 7 = -5, which would turn into a huge number if it were
    // compared as unsigned.
    QTest::newRow("uint16 cursor past end")
        << hexBytes("0102") << 7 << IntRead::UInt16 << false << 0;
    QTest::newRow("uint16 negative cursor")
        << hexBytes("0102") << -1 << IntRead::UInt16 << false << 0;
    QTest::newRow("uint16 empty data") << QByteArray() << 0 << IntRead::UInt16 << false << 0;
    QTest::newRow("uint16 largest cursor")
        << hexBytes("0102") << INT_MAX << IntRead::UInt16 << false << 0;
    QTest::newRow("int16 FE FF") << hexBytes("FEFF") << 0 << IntRead::Int16 << true << -2;
    // This row and the next are the two ends of the signed range: 0x8000 is -32768 and 0x7FFF is
    // 32767.
    QTest::newRow("int16 00 80") << hexBytes("0080") << 0 << IntRead::Int16 << true << -32768;
    QTest::newRow("int16 FF 7F") << hexBytes("FF7F") << 0 << IntRead::Int16 << true << 32767;
    QTest::newRow("int16 one byte left") << hexBytes("FEFF") << 1 << IntRead::Int16 << false << 0;
    // -2 + 2 = 0, so the read would end just where the data begins; it must fail all the same.
    QTest::newRow("int16 negative cursor")
        << hexBytes("FEFF") << -2 << IntRead::Int16 << false << 0;
}

void TestByteReader::integerReads()
{
    QFETCH(QByteArray, data);
    QFETCH(int, cursor);
    QFETCH(IntRead, read);
    QFETCH(bool, fits);
    QFETCH(int, value);

    const int width = read == IntRead::Int32 ? 4 : 2;
    // The reader moves the cursor variable itself, so the starting position has to be saved before
    // the read.
    const int before = cursor;
    // Text already present shows that an integer read neither prints nor clears the output,
    // whether it succeeds or fails.
    QString output = QStringLiteral("kept");
    ByteReader reader(data, cursor, shiftJis(), output);
    int got = 0;
    const Thrown error = errorOf([&] {
        switch (read) {
        case IntRead::Int32:
            got = reader.readInt32();
            break;
        case IntRead::UInt16:
            got = reader.readUInt16();
            break;
        case IntRead::Int16:
            got = reader.readInt16();
            break;
        }
    });
    QCOMPARE(error.thrown, !fits);
    if (fits) {
        QCOMPARE(got, value);
        QCOMPARE(cursor, before + width);
    } else {
        QCOMPARE(error.kind, ReadErrorKind::OutOfRange);
        // The error names the position where the read began, and the cursor is still there, so a
        // caller can report the place or try something shorter.
        QCOMPARE(error.cursor, before);
        QCOMPARE(cursor, before);
    }
    QCOMPARE(output, QStringLiteral("kept"));
}

void TestByteReader::failedReadThenShorterRead()
{
    // Five bytes, cursor 2: four do not fit, two do, then one byte is left.
    const QByteArray data = hexBytes("0102030405");
    int cursor = 2;
    QString output;
    ByteReader reader(data, cursor, shiftJis(), output);
    QVERIFY_EXCEPTION_THROWN(reader.readInt32(), ReadError);
    QCOMPARE(cursor, 2);
    // The bytes at 2 and 3 are 03 and 04, low byte first. The failed read before must not have
    // consumed them.
    QCOMPARE(reader.readUInt16(), 0x0403);
    QCOMPARE(cursor, 4);
    QVERIFY_EXCEPTION_THROWN(reader.readUInt16(), ReadError);
    QCOMPARE(cursor, 4);
}

// A read fails when cursor + count lies past the end, also with a negative count. When it passes,
// a negative count takes everything from the cursor on, and a negative cursor clips the range to
// the part inside the data. The last column is what gets printed, empty on the failing rows.
void TestByteReader::viewReads_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("printed");

    const QByteArray abc("ABCDE");
    // Each byte prints as two digits and a blank, so the text ends with a blank too.
    QTest::newRow("hex 00 AB 0C") << hexBytes("00AB0C") << 0 << 3 << false << true
                                  << QStringLiteral("00 AB 0C ");
    QTest::newRow("hex upper-case digits")
        << hexBytes("FEDCBA") << 1 << 2 << false << true << QStringLiteral("DC BA ");
    QTest::newRow("hex count 0") << abc << 2 << 0 << false << true << QString();
    QTest::newRow("hex one past end") << abc << 3 << 3 << false << false << QString();
    // 3 - 1 = 2 passes the bound, and the negative count then means the rest: bytes 3 and 4, which
    // are D and E.
    QTest::newRow("hex negative count takes the rest")
        << abc << 3 << -1 << false << true << QStringLiteral("44 45 ");
    // The range runs from -2 up to 2, and only offsets 0 and 1 hold data. The count is not shifted
    // to start at 0, which would print four bytes.
    QTest::newRow("hex negative cursor keeps offsets from 0")
        << abc << -2 << 4 << false << true << QStringLiteral("41 42 ");
    QTest::newRow("hex negative cursor and count")
        << abc << -2 << -7 << false << true << QStringLiteral("41 42 43 44 45 ");
    // The range ends at -5 + 3 = -2, before the first byte. That is an empty result and not an
    // error.
    QTest::newRow("hex range before the data") << abc << -5 << 3 << false << true << QString();
    // The end of the data is a valid position for an empty read. One past it, as in the row with
    // cursor 6, is an error even for count 0.
    QTest::newRow("text count 0 at the end") << abc << 5 << 0 << true << true << QString();
    QTest::newRow("text count 1 at the end") << abc << 5 << 1 << true << false << QString();
    QTest::newRow("text count 0 past the end") << abc << 6 << 0 << true << false << QString();
    // The bound test counts from the cursor whatever the sign of the count.
    QTest::newRow("text negative count past the end")
        << abc << 9 << -1 << true << false << QString();
    // 7 - 1 = 6 is still past the size of 5, so this fails, while the next row gives 9 - 4 = 5 and
    // passes with nothing to print.
    QTest::newRow("hex negative count past the end")
        << abc << 7 << -1 << false << false << QString();
    QTest::newRow("hex negative count back to the end")
        << abc << 9 << -4 << false << true << QString();
    QTest::newRow("text negative count back inside") << abc << 9 << -6 << true << true << QString();
    QTest::newRow("hex largest cursor") << abc << INT_MAX << 1 << false << false << QString();
    QTest::newRow("hex largest count") << abc << 1 << INT_MAX << false << false << QString();
    // INT_MAX - 1 needs no wider type but is far past the end; the negative count must not be
    // taken as the rest before the bound is tested.
    QTest::newRow("text largest cursor negative count")
        << abc << INT_MAX << -1 << true << false << QString();
    // The sum of the two is -4294967296, which only a type wider than int can hold. It is below
    // the size, so the read passes, and the negative count takes all of the data.
    QTest::newRow("hex smallest cursor and count")
        << abc << INT_MIN << INT_MIN << false << true << QStringLiteral("41 42 43 44 45 ");
    QTest::newRow("text ascii") << abc << 1 << 3 << true << true << QStringLiteral("BCD");
    // The A is one byte and each of the three characters after it is two, so cursor 1 and count 6
    // cover just those three.
    QTest::newRow("text shift-jis") << ScriptBuilder::sjis(QString::fromUtf8("A日本語")) << 1 << 6
                                    << true << true << QString::fromUtf8("日本語");
    // Nine single-byte characters, the blank included, and one character of two bytes make 11. The
    // run crosses from ASCII into double-byte text within one read.
    QTest::newRow("text mixed run") << ScriptBuilder::sjis(QString::fromUtf8("voice_01 声")) << 0
                                    << 11 << true << true << QString::fromUtf8("voice_01 声");
    QTest::newRow("text empty data count 1")
        << QByteArray() << 0 << 1 << true << false << QString();
    QTest::newRow("hex empty data count 0") << QByteArray() << 0 << 0 << false << true << QString();
}

void TestByteReader::viewReads()
{
    QFETCH(QByteArray, data);
    QFETCH(int, cursor);
    QFETCH(int, count);
    QFETCH(bool, asText);
    QFETCH(bool, fits);
    QFETCH(QString, printed);

    const int before = cursor;
    // The mark in front shows that a read appends. Since printed is empty on failing rows, the one
    // comparison below also proves that a failed read left nothing half printed.
    QString output = QStringLiteral(">");
    ByteReader reader(data, cursor, shiftJis(), output);
    const Thrown error = errorOf([&] {
        if (asText)
            reader.readText(count);
        else
            reader.readHex(count);
    });
    QCOMPARE(error.thrown, !fits);
    if (!fits) {
        QCOMPARE(error.kind, ReadErrorKind::OutOfRange);
        QCOMPARE(error.cursor, before);
    }
    QCOMPARE(output, QStringLiteral(">") + printed);
    QCOMPARE(cursor, before);
}

// Nothing advances between the calls, so the second text read gives WXYZ again and the hex read
// starts at W, which is 0x57.
void TestByteReader::viewReadsLeaveCursorAndRepeat()
{
    const QByteArray data("WXYZ");
    int cursor = 0;
    QString output;
    ByteReader reader(data, cursor, shiftJis(), output);
    reader.readText(4);
    reader.readText(4);
    reader.readHex(1);
    QCOMPARE(output, QStringLiteral("WXYZWXYZ57 "));
    QCOMPARE(cursor, 0);
}

void TestByteReader::textUsesTheGivenCodec()
{
    // The same byte is a Cyrillic letter in CP1251 and a half-width katakana in Shift-JIS.
    const QByteArray data = hexBytes("C0");
    // One cursor serves all the readers below, which works only because readText() does not move
    // it.
    int cursor = 0;
    QString cyrillic;
    ByteReader(data, cursor, QTextCodec::codecForName("CP1251"), cyrillic).readText(1);
    QCOMPARE(cyrillic, QString::fromUtf8("А"));
    QString japanese;
    ByteReader(data, cursor, shiftJis(), japanese).readText(1);
    QCOMPARE(japanese, QString::fromUtf8("ﾀ"));
    // Without a codec the reader must decode as Shift-JIS, so the result has to equal the Japanese
    // one.
    QString fallback;
    ByteReader(data, cursor, nullptr, fallback).readText(1);
    QCOMPARE(fallback, japanese);

    // Below 0x80 the Shift-JIS codec does not map every byte to itself; the reader agrees.
    const QByteArray control = hexBytes("1A1C7F5C7E");
    QString decoded;
    ByteReader(control, cursor, shiftJis(), decoded).readText(control.size());
    // The expected text comes from the codec itself, so the test does not depend on what the codec
    // makes of these bytes.
    QCOMPARE(decoded, shiftJis()->toUnicode(control));
}

void TestByteReader::textPiecesDecodeOnTheirOwn()
{
    // Pieces read one after another decode as each would alone: a lead byte at the end of one
    // piece never pairs with the first byte of the next.
    const QList<QByteArray> pieces = {hexBytes("6162 82"), hexBytes("A0 41"), hexBytes("82 0A"),
                                      hexBytes("A0 5A"),   hexBytes("82A0"),  hexBytes("82"),
                                      hexBytes("A0")};
    QByteArray data;
    for (const QByteArray &piece : pieces)
        data += piece;
    QTextCodec *codec = shiftJis();
    QString expected;
    // toUnicode() on a single array carries no state from one call to the next, which makes this
    // the decoding of each piece by itself.
    for (const QByteArray &piece : pieces)
        expected += codec->toUnicode(piece);

    int cursor = 0;
    QString output;
    ByteReader reader(data, cursor, codec, output);
    for (const QByteArray &piece : pieces) {
        reader.readText(piece.size());
        // readText() leaves the cursor alone, so the test steps it to the next piece. The reader
        // sees the change because it works on this same variable.
        cursor += piece.size();
    }
    QCOMPARE(output, expected);
    // 82 A0 is あ in Shift-JIS. If the 82 ending the first piece joined the A0 of the second, the
    // 41 after it would give あA. The character あ alone proves nothing, as the piece 82A0 rightly
    // yields it.
    QVERIFY(!output.contains(QString::fromUtf8("あA")));
}

// The hex digits are upper-case, and a negative cursor prints as a sign and its magnitude: -26
// gives 0x-1A, not a two's complement.
void TestByteReader::cursorLabel_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << QStringLiteral("cursor = 0x0 (0) ");
    QTest::newRow("8") << 8 << QStringLiteral("cursor = 0x8 (8) ");
    QTest::newRow("26") << 26 << QStringLiteral("cursor = 0x1A (26) ");
    QTest::newRow("-1") << -1 << QStringLiteral("cursor = 0x-1 (-1) ");
    QTest::newRow("-26") << -26 << QStringLiteral("cursor = 0x-1A (-26) ");
    QTest::newRow("0xABCDEF") << 0xABCDEF << QStringLiteral("cursor = 0xABCDEF (11259375) ");
}

void TestByteReader::cursorLabel()
{
    QFETCH(int, cursor);
    QFETCH(QString, label);
    QCOMPARE(cursorLabelText(cursor), label);
}

// Unlike the cursor label, this line has lower-case digits: 26 is 0x1a here and 0x1A there.
void TestByteReader::outOfRangeLine_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("line");
    QTest::newRow("0x1a lower-case")
        << 26 << QStringLiteral("\n\n(!)Error: out of range! cursor=0x1a (26)\n");
    QTest::newRow("0") << 0 << QStringLiteral("\n\n(!)Error: out of range! cursor=0x0 (0)\n");
    QTest::newRow("-9") << -9 << QStringLiteral("\n\n(!)Error: out of range! cursor=0x-9 (-9)\n");
}

void TestByteReader::outOfRangeLine()
{
    QFETCH(int, cursor);
    QFETCH(QString, line);
    QCOMPARE(outOfRangeText(cursor), line);
}

void TestByteReader::loadReport_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("cursor");

    const QString file = QString::fromUtf8("Файл \"/tmp/x.dat\"\n\n");
    QByteArray script = ScriptBuilder().end().script();
    // The builder writes a header of 8 bytes and the end command adds one, hence 9. The cursor is
    // left at 8, on the first command.
    QTest::newRow("a script") << script << file + QString::fromUtf8("OBJ\nДлина файла 9 байт\n")
                              << 8;
    // 88 13 00 00 is 0x1388 = 5000, while the array holds only 8 bytes. The report prints the
    // recorded number without comparing the two.
    QByteArray recorded = QByteArray("OBJ", 3) + hexBytes("00 88130000");
    QTest::newRow("the length it records, not its size")
        << recorded << file + QString::fromUtf8("OBJ\nДлина файла 5000 байт\n") << 8;
    // The length is read as a signed number, so four FF bytes report -1.
    QTest::newRow("a negative length")
        << QByteArray("OBJ", 3) + hexBytes("00 FFFFFFFF")
        << file + QString::fromUtf8("OBJ\nДлина файла -1 байт\n") << 8;
    // The first four bytes are there, so OBJ is printed and the cursor moves to 4. The length then
    // needs four bytes where three are left, and the error line follows the text already printed.
    QTest::newRow("seven bytes") << QByteArray("OBJ", 3) + hexBytes("00 010203")
                                 << file + QStringLiteral(
                                               "OBJ\n\n\n(!)Error: out of range! cursor=0x4 (4)\n")
                                 << 4;
    // Too short even for the first field: OBJ is not printed and the cursor stays at 0.
    QTest::newRow("two bytes") << QByteArray("OB")
                               << file +
                                      QStringLiteral("\n\n(!)Error: out of range! cursor=0x0 (0)\n")
                               << 0;
    QTest::newRow("empty") << QByteArray()
                           << file + QStringLiteral("\n\n(!)Error: out of range! cursor=0x0 (0)\n")
                           << 0;
}

void TestByteReader::loadReport()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, report);
    QFETCH(int, cursor);

    // A value no row expects, so the comparison below shows that the function sets the cursor
    // itself and does not go on from the old one.
    int at = 1234;
    QString output = QStringLiteral("earlier\n");
    appendLoadReport(QStringLiteral("/tmp/x.dat"), data, at, shiftJis(), output);
    QCOMPARE(output, QStringLiteral("earlier\n") + report);
    QCOMPARE(at, cursor);

    // The command-line tool's report: the same text in UTF-8.
    at = 1234;
    Utf8Text utf8;
    appendLoadReport(QStringLiteral("/tmp/x.dat"), data, at, shiftJis(), utf8);
    QCOMPARE(utf8.toByteArray(), report.toUtf8());
    // Utf8Text counts UTF-16 units, not bytes. A Cyrillic letter of the report is two bytes in
    // toByteArray() but counts as one here.
    QCOMPARE(utf8.size(), qint64(report.size()));
    QCOMPARE(at, cursor);
}

void TestByteReader::commandErrors_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("executeGoto");
    QTest::addColumn<ReadErrorKind>("kind");
    QTest::addColumn<int>("errorCursor");
    QTest::addColumn<WalkStatus>("status");

    QTest::newRow("opcode without a row")
        << ScriptBuilder().byte(0x01).end().script() << 8 << false
        << ReadErrorKind::UnknownCombination << 8 << WalkStatus::UnknownCombination;
    // The end command counts as one only on the last byte. This one is at 8 and another byte
    // follows at 9.
    QTest::newRow("end before the last byte")
        << ScriptBuilder().end().end().script() << 8 << false << ReadErrorKind::UnknownCombination
        << 8 << WalkStatus::UnknownCombination;
    // executeGoto is on and the return stack starts empty, so there is no position to go back to.
    QTest::newRow("return without call")
        << ScriptBuilder().ret().end().script() << 8 << true << ReadErrorKind::ReturnWithoutCall
        << 8 << WalkStatus::ReturnWithoutCall;
    QTest::newRow("cursor before the data")
        << ScriptBuilder().end().script() << -3 << false << ReadErrorKind::OutOfRange << -3
        << WalkStatus::OutOfRange;
    // A field that runs past the end stops the read at the field, not at the opcode.
    QTest::newRow("dump past the end")
        << ScriptBuilder().byte(0x12).raw("abc").script() << 8 << false << ReadErrorKind::OutOfRange
        << 9 << WalkStatus::OutOfRange;
    // Opcode at 8, voice length at 9, its two bytes at 11, the byte p at 13, the text length at
    // 14. The text starts at 16 and asks for 50 bytes where one is left, so the error names 16.
    QTest::newRow("dialogue text past the end")
        << ScriptBuilder().byte(0x03).str("ab").byte(0).u16(50).raw("x").script() << 8 << false
        << ReadErrorKind::OutOfRange << 16 << WalkStatus::OutOfRange;
    // The 16-bit length starts at 9 and only one of its bytes exists, so the failure is in the
    // length itself, before any text.
    QTest::newRow("length field cut off")
        << ScriptBuilder().byte(0x75).byte(0x02).script() << 8 << false << ReadErrorKind::OutOfRange
        << 9 << WalkStatus::OutOfRange;
}

// Runs the same command twice: directly, to see the exception, and through a whole walk, to see
// the status and the printed line made from it.
void TestByteReader::commandErrors()
{
    QFETCH(QByteArray, script);
    QFETCH(int, cursor);
    QFETCH(bool, executeGoto);
    QFETCH(ReadErrorKind, kind);
    QFETCH(int, errorCursor);
    QFETCH(WalkStatus, status);

    int at = cursor;
    QString output;
    ByteReader reader(script, at, shiftJis(), output);
    QVector<int> returnStack;
    CommandContext context{reader, returnStack, executeGoto};
    const Thrown error = errorOf([&] { runCommand(context); });
    QVERIFY(error.thrown);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.cursor, errorCursor);

    // The walk reports the same kind, with the line that names the cursor where there is one.
    Walk walk(script);
    // A Walk starts at 8 by default, so the cursor of the row has to be copied in; the row that
    // starts at -3 depends on it.
    walk.cursor = cursor;
    walk.executeGoto = executeGoto;
    QCOMPARE(walk.run().status, status);
    QString line;
    if (kind == ReadErrorKind::OutOfRange)
        line = outOfRangeText(errorCursor);
    else if (kind == ReadErrorKind::ReturnWithoutCall)
        OutputFormat::appendErrorLine(line, "return without call!", errorCursor);
    else
        line = QString::fromUtf8("Неизвестная комбинация\n");
    // Looks for the line anywhere in the output, since the walk may print more around it. On
    // failure the message shows the whole output.
    QVERIFY2(walk.output.contains(line), qPrintable(walk.output));
}

void TestByteReader::textLengthBound_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");

    // A dumped byte takes three characters, two digits and a blank, so the bound in bytes is a
    // third of the bound in characters, rounded down.
    const qint64 hexBound = MaxTextLength / 3;
    QTest::newRow("hex up to the bound") << qint64(0) << hexBound << 3 << true;
    QTest::newRow("hex one byte past the bound") << qint64(0) << hexBound + 1 << 3 << false;
    // Three characters a byte times this count is just past the largest int: in int the size
    // wraps around to a negative number.
    QTest::newRow("hex size that wraps around in int")
        << qint64(0) << qint64(715827883) << 3 << false;
    QTest::newRow("hex of the largest int count") << qint64(0) << qint64(INT_MAX) << 3 << false;
    // Three times this count overflows 64 bits as well, so a wider type alone does not make the
    // multiplication work.
    QTest::newRow("largest count of all") << qint64(0) << qint64(LLONG_MAX) << 3 << false;
    QTest::newRow("text up to the bound") << qint64(0) << MaxTextLength << 1 << true;
    QTest::newRow("text one past the bound") << qint64(0) << MaxTextLength + 1 << 1 << false;
    QTest::newRow("a full text takes one more character")
        << MaxTextLength << qint64(1) << 1 << false;
    QTest::newRow("a full text takes nothing") << MaxTextLength << qint64(0) << 1 << true;
    const qint64 longOutput = 1000000000;
    // Packed hex takes two characters a byte, so half of the remaining characters is the largest
    // count that fits after this output.
    const qint64 packedRoom = (MaxTextLength - longOutput) / 2;
    QTest::newRow("packed hex after a long output") << longOutput << packedRoom << 2 << true;
    QTest::newRow("packed hex one byte more after a long output")
        << longOutput << packedRoom + 1 << 2 << false;
    QTest::newRow("negative count") << qint64(0) << qint64(-1) << 3 << false;
    // A text beyond the bound is refused even when nothing is added, while one exactly at the
    // bound still accepts a count of 0.
    QTest::newRow("text already past the bound") << MaxTextLength + 5 << qint64(0) << 1 << false;
}

void TestByteReader::textLengthBound()
{
    QFETCH(qint64, length);
    QFETCH(qint64, count);
    QFETCH(int, width);
    QFETCH(bool, fits);
    QCOMPARE(OutputFormat::fitsInText(length, count, width), fits);
}

// These rows separate two limits: the end of the file, which throws OutOfRange, and the length of
// the text, which throws TextTooLong. On rows that fit, kind is a filler.
void TestByteReader::largeReads_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<qint64>("length"); // what the read would append; -1 when out of range
    QTest::addColumn<bool>("fits");
    QTest::addColumn<ReadErrorKind>("kind");
    QTest::addColumn<QString>("printed");

    // The file the rows read is one of these many zero bytes.
    const int size = LargeReadSize;
    QTest::newRow("hex of the whole file, count -1")
        << 0 << -1 << false << qint64(3) * size << false << ReadErrorKind::TextTooLong << QString();
    // The expected length, MaxTextLength + 3, is right just as long as MaxTextLength is a multiple
    // of 3, since the division rounds down. Keep this in mind when changing the constant.
    QTest::newRow("hex one byte past the bound")
        << 0 << int(MaxTextLength / 3 + 1) << false << MaxTextLength + 3 << false
        << ReadErrorKind::TextTooLong << QString();
    // 350000000 + 750000000 is exactly the file size, so the range itself is good. The dump would
    // need 2250000000 characters, more than an int can hold.
    QTest::newRow("hex of 750 MB from a cursor inside")
        << 350000000 << 750000000 << false << qint64(2250000000) << false
        << ReadErrorKind::TextTooLong << QString();
    QTest::newRow("text of the whole file")
        << 0 << -1 << true << qint64(size) << false << ReadErrorKind::TextTooLong << QString();
    // 100 + INT_MAX overflows an int and lies past the file. The range is checked before the
    // length, so the error is OutOfRange and there is no length to report.
    QTest::newRow("text of the largest count runs past the end")
        << 100 << INT_MAX << true << qint64(-1) << false << ReadErrorKind::OutOfRange << QString();
    QTest::newRow("hex at the end fits") << size - 2 << 2 << false << qint64(6) << true
                                         << ReadErrorKind::OutOfRange << QStringLiteral("00 00 ");
    QTest::newRow("text of the rest at the end fits")
        << size - 3 << -1 << true << qint64(3) << true << ReadErrorKind::OutOfRange
        << QString(3, QChar(0));
}

void TestByteReader::largeReads()
{
    QFETCH(int, cursor);
    QFETCH(int, count);
    QFETCH(bool, asText);
    QFETCH(qint64, length);
    QFETCH(bool, fits);
    QFETCH(ReadErrorKind, kind);
    QFETCH(QString, printed);

    // The reader works directly on this mapping, so the object must live until the last read is
    // done.
    const VirtualBytes file(LargeReadSize);
    if (!file.isValid())
        QSKIP("no address space for a large mapping");
    const int before = cursor;
    QString output = QStringLiteral(">");
    ByteReader reader(file.data(), cursor, shiftJis(), output);

    // Stays -1 when the length function throws, which is the value the rows use for a read out of
    // range.
    qint64 got = -1;
    // The length functions throw for a bad range but still return a length that is too long for a
    // text. That lets a caller learn the size without starting the read.
    const Thrown lengthError =
        errorOf([&] { got = asText ? reader.textReadLength(count) : reader.hexReadLength(count); });
    QCOMPARE(lengthError.thrown, length < 0);
    QCOMPARE(got, length);

    const Thrown error = errorOf([&] {
        if (asText)
            reader.readText(count);
        else
            reader.readHex(count);
    });
    QCOMPARE(error.thrown, !fits);
    if (!fits) {
        QCOMPARE(error.kind, kind);
        QCOMPARE(error.cursor, before);
    }
    QCOMPARE(output, QStringLiteral(">") + printed);
    QCOMPARE(cursor, before);
}

void TestByteReader::utf8TextEncodesAsToUtf8_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("0008|\"V0001\" 0x1\n");
    QTest::newRow("Cyrillic") << QString::fromUtf8("Комманда 0x03| Часть диалога");
    QTest::newRow("Japanese and the ideographic space")
        << QString::fromUtf8("クイック\u3000セーブ「ゼルヴァー」");
    // Each pair of neighbours sits where the encoding changes: 7F and 80 go from one byte to two,
    // 7FF and 800 from two to three. D7FF and E000 enclose the surrogates, which are no characters
    // by themselves.
    QTest::newRow("the bounds of two and three bytes")
        << QString::fromUtf8("\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFD\uFFFF");
    // A character beyond the basic plane is two UTF-16 units but one sequence of four bytes, so
    // the units must not be encoded one at a time.
    QTest::newRow("a pair after text of the basic plane")
        << QString::fromUtf8("港\U0001F600 \U00010348");
    QTest::newRow("a pair first") << QString::fromUtf8("\U0001F600a");
    QTest::newRow("a high surrogate at the end") << QStringLiteral("ab") + QChar(0xD83D);
    QTest::newRow("a high surrogate before a letter")
        << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    QTest::newRow("a low surrogate alone") << QString(QChar(0xDE00)) + QString::fromUtf8("я");
    // The first high surrogate stays alone and the second forms a pair with the low one. An
    // encoder that skips two units after the first would miss that pair.
    QTest::newRow("two high surrogates, then a low one")
        << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00);
    // How a file name's bytes that are no UTF-8 are held.
    QTest::newRow("file name bytes escaped as low surrogates")
        << QStringLiteral("/tmp/") + QChar(0xDCFF) + QChar(0xDC80) + QStringLiteral(".dat");
}

// Appended after earlier text, a text gives the bytes toUtf8() gives it, counted in its
// UTF-16 code units.
void TestByteReader::utf8TextEncodesAsToUtf8()
{
    QFETCH(QString, text);
    Utf8Text utf8;
    // Puts a byte in front so that the test sees appending, and the size of the earlier text is
    // included in the count.
    utf8.appendAscii("x", 1);
    utf8.appendUtf16(text);
    QCOMPARE(utf8.toByteArray(), QByteArray("x") + text.toUtf8());
    QCOMPARE(utf8.size(), qint64(1 + text.size()));
}

void TestByteReader::numbersAsTheToolkitWritesThem_data()
{
    QTest::addColumn<qint64>("value");
    // Each side of the lengths in digits, in both bases.
    const qint64 values[] = {0,
                             1,
                             9,
                             10,
                             15,
                             16,
                             99,
                             100,
                             255,
                             256,
                             999,
                             1000,
                             4095,
                             4096,
                             65535,
                             65536,
                             999999,
                             1000000,
                             0x123456789,
                             0xFEDCBA9876,
                             -1,
                             -10,
                             -256,
                             -65536,
                             INT_MAX,
                             INT_MIN,
                             std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    // The number is also the name of its row, so a failure shows the value at once. The cast
    // matches the argument to the %lld format.
    for (const qint64 value : values)
        QTest::addRow("%lld", static_cast<long long>(value)) << value;
}

// Hex in both cases, padded hex and decimal: the digits the toolkit writes, in either text.
void TestByteReader::numbersAsTheToolkitWritesThem()
{
    QFETCH(qint64, value);
    // The toolkit writes a negative number in hex as its two's complement; ours has a sign.
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Subtracting in unsigned arithmetic gives the magnitude even for the smallest qint64, whose
    // negation does not fit in the signed type.
    const QString magnitude =
        QString::number(value < 0 ? quint64(0) - quint64(value) : quint64(value), 16);
    // The sign stands before the padding and is not counted in the eight digits: -10 gives "-A -a
    // -0000000A -10". Longer numbers are not cut.
    const QString expected = sign + magnitude.toUpper() + ' ' + sign + magnitude + ' ' + sign +
                             magnitude.toUpper().rightJustified(8, QLatin1Char('0')) + ' ' +
                             QString::number(value);
    // A generic lambda, so the same sequence of calls is compiled for QString and for Utf8Text and
    // the two cannot drift apart.
    const auto write = [value](auto &out) {
        OutputFormat::appendHex(out, value);
        OutputFormat::appendAscii(out, " ", 1);
        OutputFormat::appendHex(out, value, false);
        OutputFormat::appendAscii(out, " ", 1);
        OutputFormat::appendPaddedHex(out, value, 8);
        OutputFormat::appendAscii(out, " ", 1);
        OutputFormat::appendDecimal(out, value);
    };
    QString utf16;
    write(utf16);
    QCOMPARE(utf16, expected);
    Utf8Text utf8;
    write(utf8);
    QCOMPARE(utf8.toByteArray(), expected.toUtf8());
}

void TestByteReader::formatsPrintTheSameIntoUtf8_data()
{
    QTest::addColumn<Format>("kind");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("bytes"); // PaddedHex: its size is the number of digits
    QTest::addColumn<QByteArray>("codec");

    const QByteArray sjis = "Shift-JIS";
    QTest::newRow("hex of 0") << Format::Hex << qint64(0) << QByteArray() << sjis;
    QTest::newRow("hex of -1") << Format::Hex << qint64(-1) << QByteArray() << sjis;
    QTest::newRow("hex of the smallest value")
        << Format::Hex << std::numeric_limits<qint64>::min() << QByteArray() << sjis;
    QTest::newRow("lower-case hex") << Format::LowerHex << qint64(0xABCDEF) << QByteArray() << sjis;
    QTest::newRow("padded hex of 8")
        << Format::PaddedHex << qint64(8) << QByteArray(4, 'x') << sjis;
    // Five digits with a width of four: the width is a minimum, and no digit may be dropped.
    QTest::newRow("padded hex wider than asked")
        << Format::PaddedHex << qint64(0x12345) << QByteArray(4, 'x') << sjis;
    QTest::newRow("padded hex of -5")
        << Format::PaddedHex << qint64(-5) << QByteArray(4, 'x') << sjis;
    // A 64-bit number has at most 16 hex digits, so a width of 70 checks that the padding is not
    // limited to a buffer made for the digits.
    QTest::newRow("padded hex of more digits than a number has")
        << Format::PaddedHex << qint64(1) << QByteArray(70, 'x') << sjis;
    QTest::newRow("decimal of the smallest value")
        << Format::Decimal << std::numeric_limits<qint64>::min() << QByteArray() << sjis;
    QTest::newRow("decimal of the largest value")
        << Format::Decimal << std::numeric_limits<qint64>::max() << QByteArray() << sjis;
    QTest::newRow("decimal of 1000000")
        << Format::Decimal << qint64(1000000) << QByteArray() << sjis;
    QTest::newRow("hex bytes") << Format::HexBytes << qint64(0) << hexBytes("00 0A AB FF 7F")
                               << sjis;
    QTest::newRow("packed hex bytes")
        << Format::PackedHexBytes << qint64(0) << hexBytes("00 0A AB FF 7F") << sjis;
    QTest::newRow("Shift-JIS text") << Format::Decoded << qint64(0)
                                    << ScriptBuilder::sjis(QString::fromUtf8("港町の朝")) << sjis;
    QTest::newRow("Shift-JIS with the ASCII bytes it maps elsewhere")
        << Format::Decoded << qint64(0) << hexBytes("41 1A 1C 7F 5C 7E 42") << sjis;
    // 81 is a lead byte and 20 cannot follow one; the final 82 has nothing after it. Both texts
    // must treat such bytes alike, whatever they print for them.
    QTest::newRow("invalid Shift-JIS")
        << Format::Decoded << qint64(0) << hexBytes("81 20 FF FE 41 82") << sjis;
    QTest::newRow("no codec given") << Format::Decoded << qint64(0)
                                    << ScriptBuilder::sjis(QString::fromUtf8("港")) << QByteArray();
    // The byte 98 has no character in CP1251, so the row mixes letters, an unassigned byte and
    // ASCII.
    QTest::newRow("CP1251 text") << Format::Decoded << qint64(0) << hexBytes("CF F0 E8 98 20 41")
                                 << QByteArray("CP1251");
    // F0 9F 98 80 is one character of two UTF-16 units. ED A0 80 encodes a lone surrogate, which
    // UTF-8 forbids, and the last two bytes are a sequence cut short.
    QTest::newRow("UTF-8 beyond the basic plane")
        << Format::Decoded << qint64(0) << hexBytes("F0 9F 98 80 ED A0 80 41 F0 9F")
        << QByteArray("UTF-8");
    QTest::newRow("error line") << Format::ErrorLine << qint64(0x1F) << QByteArray("out of range!")
                                << sjis;
}

// Each format writes into a Utf8Text the characters it writes into a QString, and counts them
// as the QString does.
void TestByteReader::formatsPrintTheSameIntoUtf8()
{
    QFETCH(Format, kind);
    QFETCH(qint64, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codec);
    QTextCodec *const textCodec = codec.isEmpty() ? nullptr : QTextCodec::codecForName(codec);
    // An unknown codec name also gives null, which would quietly test the default decoding instead
    // of the codec the row asks for.
    QVERIFY(codec.isEmpty() || textCodec);

    // The letter is one UTF-16 unit but two bytes in UTF-8, so a Utf8Text that counted bytes would
    // fail the size comparison.
    QString utf16 = QString::fromUtf8("ж");
    format(utf16, kind, value, bytes, textCodec);
    Utf8Text utf8;
    utf8.appendUtf16(QString::fromUtf8("ж"));
    format(utf8, kind, value, bytes, textCodec);
    // Makes sure the format wrote something after the first letter; otherwise two outputs that
    // both stayed unchanged would pass as equal.
    QVERIFY(utf16.size() > 1);
    QCOMPARE(utf8.toByteArray(), utf16.toUtf8());
    QCOMPARE(utf8.size(), qint64(utf16.size()));
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestByteReader)
#include "tst_bytereader.moc"
