/*
 * Checks the command table through whole interpreter runs: a small script is built in memory,
 * walked once, and the printed text, cursor, status and stored commands are compared with
 * hand-written expectations. The tests with a data function keep their cases there as named rows,
 * which the function of the same name fetches one at a time. Together they cover commands read
 * whole, opcodes and sub-kinds that start nothing, parts that may not follow one another, and
 * fields cut by the end of the data. Offsets count from 8, the size of the header put before the
 * body, so a body's first command prints as 0008. The speaker names are also compared directly,
 * without a walk.
 */
#include "WalkFixture.h"
#include "parser/ByteReader.h"
#include "parser/CommandTable.h"
#include "script/SpeakerNameTable.h"

#include <QtTest>

namespace {

// Takes a UTF-8 literal from this source to the Shift-JIS bytes a script holds. The expected
// lengths depend on that: the five kana of the greeting used below become 10 bytes, two for each
// character, and those bytes are what the length columns count.
QByteArray sjis(const char *text)
{
    return ScriptBuilder::sjis(QString::fromUtf8(text));
}

// The words of a text that mix Latin and Cyrillic letters: a look-alike letter typed in the
// wrong alphabet prints the same on screen and differs in every byte.
QStringList mixedScriptWords(const QString &text)
{
    // Letters gather into a word until something that is not a letter ends it, so digits split
    // words too: "0x13" leaves just the Latin "x". Kana and kanji are letters as well, but they
    // set neither flag, so a Japanese word is not reported.
    QStringList mixed;
    QString word;
    bool latin = false;
    bool cyrillic = false;
    // The loop goes one step past the last character and reads a blank there. Without that step a
    // mixed word at the very end of the text would not be closed and so would be missed.
    for (int i = 0; i <= text.size(); ++i) {
        const QChar ch = i < text.size() ? text.at(i) : QChar(' ');
        if (ch.isLetter()) {
            word += ch;
            latin = latin || ch.script() == QChar::Script_Latin;
            cyrillic = cyrillic || ch.script() == QChar::Script_Cyrillic;
            continue;
        }
        // Both flags must be set within the same word. A Latin word beside a Cyrillic one is fine,
        // since the flags are cleared together with the word at each separator.
        if (latin && cyrillic)
            mixed << word;
        word.clear();
        latin = cyrillic = false;
    }
    return mixed;
}

// The opcodes that have a command; every other value is an unknown combination.
const QList<int> KnownOpcodes = {
    0x00, 0x03, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18, 0x1A, 0x1B, 0x20, 0x30, 0x32, 0x33, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3C, 0x3D, 0x3E, 0x40, 0x56, 0x57, 0x5B, 0x5D, 0x5E, 0x60, 0x61, 0x63,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6B, 0x6C, 0x73, 0x75, 0x77, 0x78, 0x7A, 0x7B, 0x7D, 0x7E};

} // namespace

// Slots ending in _data fill the table for the slot of the same name without the suffix; Qt Test
// pairs them by name, so one must not be renamed without the other. Each row runs with a Walk of
// its own, so no cursor, output or model is carried from row to row.
class TestCommandTable : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void knownOpcodes();
    void unknownOpcodes();
    void chainStops_data();
    void chainStops();
    void unknownSubKinds_data();
    void unknownSubKinds();
    void fieldsPastTheEnd_data();
    void fieldsPastTheEnd();
    void speakerNames_data();
    void speakerNames();
    void sharedSpeakerNames();
};

// One command (or a few) followed by the end byte, walked with goto off from offset 8.
// lines: everything printed before the end byte's prefix; lengths: the commands handed over.
void TestCommandTable::commands_data()
{
    // Column names and types must match the QFETCH calls in commands(). The lengths column has one
    // entry for each command handed over, not for each printed line: a chain prints several lines
    // and still counts as a single length. The end byte is left out of it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<int>("maxLength");

    const QByteArray voice("VOICE01");
    const QByteArray hello = sjis("こんにちは");

    // The length is spelled out field by field: opcode 1, voice count 2, voice bytes 7, the single
    // byte 1, text count 2, text bytes 10, which makes 23. The maximum message length is counted
    // in bytes, so five kana give 10 and not 5.
    QTest::newRow("0x03 dialogue")
        << ScriptBuilder().dialogue(voice, hello, 0x2B).body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"VOICE01\" 0x2b текст: \"\n"
              "こんにちは\"\n")
        << QList<int>{1 + 2 + 7 + 1 + 2 + 10} << 10;
    // Empty strings still carry their two-byte counts, so the shortest dialogue is 1 + 2 + 1 + 2 =
    // 6 bytes. Its quotes are printed with nothing between them but the line break.
    QTest::newRow("0x03 empty texts p 0")
        << ScriptBuilder().dialogue("", "", 0).body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"\" 0x0 текст: \"\n\"\n") << QList<int>{6}
        << 0;
    QTest::newRow("0x03 p AB lower-case")
        << ScriptBuilder().dialogue("v", "t", 0xAB).body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"v\" 0xab текст: \"\nt\"\n")
        << QList<int>{8} << 1;
    QTest::newRow("0x69 dialogue")
        << ScriptBuilder().dialogue(voice, hello, 0x01, 0x69).body()
        << u8("Комманда 0x69| Часть диалога, звук.файл: \"VOICE01\" 0x1 текст: \"\n"
              "こんにちは\"\n")
        << QList<int>{23} << 10;
    // The first command is 1 + 2 + 0 + 1 + 2 + 10 = 16 bytes, so the second starts at 8 + 16 = 24,
    // printed as 0018. The shorter text that comes later must not lower the maximum: it stays 10
    // after a text of 3 bytes.
    QTest::newRow("0x03 then 0x69 keeps the longest")
        << ScriptBuilder().dialogue("", hello).dialogue("", "abc", 0, 0x69).body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"\" 0x0 текст: \"\nこんにちは\"\n"
              "0018|Комманда 0x69| Часть диалога, звук.файл: \"\" 0x0 текст: \"\nabc\"\n")
        << QList<int>{16, 9} << 10;
    QTest::newRow("0x12")
        << hexBytes("12 01 02 03 04 05 06 07")
        << u8("Комманда 0x12| Назначение не известно, Параметры: 01 02 03 04 05 06 07 \n")
        << QList<int>{8} << 0;
    // The offset is a signed 16-bit little-endian number: 10 00 is 16. The walk does not follow
    // jumps here, so the next command is expected right behind the three bytes.
    QTest::newRow("0x13 forward") << hexBytes("13 10 00")
                                  << u8("Комманда 0x13| cursor+=0x10 (16)\n") << QList<int>{3} << 0;
    // FD FF is -3. The hex form is a minus sign before the magnitude, "0x-3", and not the two's
    // complement digits; the next row shows the same with two digits, -16 as "0x-10".
    QTest::newRow("0x13 FD FF") << hexBytes("13 FD FF") << u8("Комманда 0x13| cursor+=0x-3 (-3)\n")
                                << QList<int>{3} << 0;
    QTest::newRow("0x13 F0 FF") << hexBytes("13 F0 FF")
                                << u8("Комманда 0x13| cursor+=0x-10 (-16)\n") << QList<int>{3} << 0;
    // The 0xB after the bar is the offset behind this command: it starts at 8 and takes 3 bytes,
    // so 11. It depends on where the command stands and not on the jump distance that follows.
    QTest::newRow("0x14") << hexBytes("14 05 00") << u8("Комманда 0x14|0xB cursor+=0x5 (5)\n")
                          << QList<int>{3} << 0;
    // 00 80 is the lowest value the field can hold, -32768. Its magnitude does not fit in a signed
    // 16-bit number, so the printing has to work in a wider type.
    QTest::newRow("0x14 backward")
        << hexBytes("14 00 80") << u8("Комманда 0x14|0xB cursor+=0x-8000 (-32768)\n")
        << QList<int>{3} << 0;
    // The printed 0x9 is the offset just behind the opcode, 8 + 1, where the four parameter bytes
    // start. With goto off the command is passed over by its length of 5 and no return is made.
    QTest::newRow("0x15 goto off")
        << hexBytes("15 01 02 03 04")
        << u8("Комманда 0x15|0x9 Возврат из подпрограммы, cursor=0x9, параметры: 01 02 03 04 \n")
        << QList<int>{5} << 0;
    QTest::newRow("0x17") << hexBytes("17")
                          << u8("Комманда 0x17| Возврат к выбору темы разговора\n") << QList<int>{1}
                          << 0;
    // A string field is a two-byte count and then its bytes, so this command is 1 + 2 + 6 + 1 = 10
    // bytes long. The other commands with a name add up in the same way.
    QTest::newRow("0x18") << ScriptBuilder().byte(0x18).str("SCR_01").byte(0x07).body()
                          << u8("Комманда 0x18| Запуск скрипта \"SCR_01\" 07 \n") << QList<int>{10}
                          << 0;
    QTest::newRow("0x1A") << hexBytes("1A") << u8("Комманда 0x1A| Начало загрузки\n")
                          << QList<int>{1} << 0;
    QTest::newRow("0x1B") << hexBytes("1B") << u8("Комманда 0x1B| Конец загрузки\n")
                          << QList<int>{1} << 0;
    QTest::newRow("0x20") << hexBytes("20 0A 0B")
                          << u8("Комманда 0x20| Запуск интерактивного диалога, параметры: 0A 0B \n")
                          << QList<int>{3} << 0;
    QTest::newRow("0x30")
        << hexBytes("30 01 02 03 04")
        << u8("Комманда 0x30| Изменение выражения лица, параметры: 01 02 03 04 \n") << QList<int>{5}
        << 0;
    // The sub-kind byte sets how much follows: 00 takes eight more bytes, 01 in the next row takes
    // ten. It is printed as the first of the parameters, so the dump has one byte more than that.
    QTest::newRow("0x32 00")
        << hexBytes("32 00 01 02 03 04 05 06 07 08")
        << u8("Комманда 0x32| Воспроизвести анимацию, параметры: 00 01 02 03 04 05 06 07 08 \n")
        << QList<int>{10} << 0;
    QTest::newRow("0x32 01")
        << hexBytes("32 01 01 02 03 04 05 06 07 08 09 0A")
        << u8("Комманда 0x32| Показать персонажа, параметры: 01 01 02 03 04 05 06 07 08 09 0A \n")
        << QList<int>{12} << 0;
    // A chain: after the part for 00 a byte 01 opens another part of the same command. That part
    // has no opcode of its own and its line has no offset prefix, though it names the command
    // again. The whole is handed over as one piece of 1 + 9 + 11 = 21 bytes.
    QTest::newRow("0x32 chain 00 01")
        << hexBytes("32 00 01 02 03 04 05 06 07 08 01 11 12 13 14 15 16 17 18 19 1A")
        << u8("Комманда 0x32| Воспроизвести анимацию, параметры: 00 01 02 03 04 05 06 07 08 \n"
              "Комманда 0x32| Показать персонажа, параметры: 01 11 12 13 14 15 16 17 18 19 1A \n")
        << QList<int>{21} << 0;
    QTest::newRow("0x33 00") << hexBytes("33 00 AA BB")
                             << u8("Комманда 0x33| Скрыть персонажа, параметры: 00 AA BB \n")
                             << QList<int>{4} << 0;
    QTest::newRow("0x33 01")
        << hexBytes("33 01 01 02 03 04 05 06")
        << u8("Комманда 0x33| Плавно скрыть персонажа, параметры: 01 01 02 03 04 05 06 \n")
        << QList<int>{8} << 0;
    // Part 00 takes two parameter bytes and part 01 takes six, so the chain is 1 + 3 + 7 = 11
    // bytes. A wrong size for the first part would make the walk look for the follow-up in the
    // wrong place.
    QTest::newRow("0x33 chain 00 01")
        << hexBytes("33 00 AA BB 01 01 02 03 04 05 06")
        << u8("Комманда 0x33| Скрыть персонажа, параметры: 00 AA BB \n"
              "Комманда 0x33| Плавно скрыть персонажа, параметры: 01 01 02 03 04 05 06 \n")
        << QList<int>{11} << 0;
    QTest::newRow("0x35 00") << hexBytes("35 00 01 02 03")
                             << u8("Комманда 0x35| Загрузка персонажа, параметры: 00 01 02 03 \n")
                             << QList<int>{5} << 0;
    QTest::newRow("0x35 02") << hexBytes("35 02")
                             << u8("Комманда 0x35| Выгрузить персонажей (0x02 )\n") << QList<int>{2}
                             << 0;
    // The part 02 has no parameters, so it adds a single byte to the 5 before it. It also closes
    // the chain; what happens to bytes behind it is checked in the rows of chainStops.
    QTest::newRow("0x35 chain 00 02")
        << hexBytes("35 00 01 02 03 02")
        << u8("Комманда 0x35| Загрузка персонажа, параметры: 00 01 02 03 \n"
              "Комманда 0x35| Выгрузить персонажей (0x02 )\n")
        << QList<int>{6} << 0;
    // The byte before the name decides how many bytes follow the name: 9 for 0x0 and 5 for 0x1A.
    // The totals are 1 + 1 + 6 + 9 = 17 here and 1 + 1 + 6 + 5 = 13 in the next row.
    QTest::newRow("0x36 b 0 takes 9")
        << ScriptBuilder().byte(0x36).byte(0).str("BG01").raw(hexBytes("010203040506070809")).body()
        << u8("Комманда 0x36| Показать изображение 0x0 \"BG01\" 01 02 03 04 05 06 07 08 09 \n")
        << QList<int>{17} << 0;
    QTest::newRow("0x36 b 1A takes 5")
        << ScriptBuilder().byte(0x36).byte(0x1A).str("BG01").raw(hexBytes("0102030405")).body()
        << u8("Комманда 0x36| Показать изображение 0x1A \"BG01\" 01 02 03 04 05 \n")
        << QList<int>{13} << 0;
    QTest::newRow("0x37") << ScriptBuilder().byte(0x37).byte(0x03).str("IMG").body()
                          << u8("Комманда 0x37| Скрыть изображение 0x03  \"IMG\"\n")
                          << QList<int>{7} << 0;
    QTest::newRow("0x38 00")
        << ScriptBuilder().byte(0x38).byte(0).str("BACK").raw(hexBytes("0A0B")).body()
        << u8("Комманда 0x38| Загрузка изображения, (bg) 0x0 \"BACK\" 0A 0B \n") << QList<int>{10}
        << 0;
    QTest::newRow("0x38 02") << hexBytes("38 02")
                             << u8("Комманда 0x38| Очистка изображений (bg) 0x2\n") << QList<int>{2}
                             << 0;
    // The string makes the first part's size variable: 1 + 1 + 6 + 2 = 10 bytes. The follow-up 02
    // is therefore found only after the name's count has been read and its bytes passed.
    QTest::newRow("0x38 chain 00 02")
        << ScriptBuilder().byte(0x38).byte(0).str("BACK").raw(hexBytes("0A0B 02")).body()
        << u8("Комманда 0x38| Загрузка изображения, (bg) 0x0 \"BACK\" 0A 0B \n"
              "Комманда 0x38| Очистка изображений (bg) 0x2\n")
        << QList<int>{11} << 0;
    QTest::newRow("0x39") << ScriptBuilder()
                                 .byte(0x39)
                                 .byte(1)
                                 .str("OBJ_A")
                                 .raw(hexBytes("010203040506070809"))
                                 .body()
                          << u8("Комманда 0x39| 0x1 Плавное появление объекта \"OBJ_A\" 01 02 03 "
                                "04 05 06 07 08 09 \n")
                          << QList<int>{18} << 0;
    QTest::newRow("0x3A")
        << ScriptBuilder().byte(0x3A).byte(1).str("OBJ_A").raw(hexBytes("01020304")).body()
        << u8("Комманда 0x3A| 0x1 Плавное исчезновение объекта \"OBJ_A\" 01 02 03 04 \n")
        << QList<int>{13} << 0;
    QTest::newRow("0x3C")
        << ScriptBuilder().byte(0x3C).byte(0x2F).str("PIC").raw(hexBytes("010203")).body()
        << u8("Комманда 0x3C| Загрузка изображения, (obj) 0x2F \"PIC\" 01 02 03 \n")
        << QList<int>{10} << 0;
    // The speaker code is a 16-bit little-endian number, 16 00 for 22, looked up in the speaker
    // names. The two bytes after it are dumped as they are. This row and the next hold two names
    // that differ only in the case of the first letter.
    QTest::newRow("0x3D 00 speaker 22")
        << hexBytes("3D 00 16 00 AA BB")
        << u8("Комманда 0x3D| Поменять текст на табличке с именем, 0x0 \"персонал\" AA BB \n")
        << QList<int>{6} << 0;
    QTest::newRow("0x3D 01 speaker 14")
        << hexBytes("3D 01 0E 00 AA BB")
        << u8("Комманда 0x3D| Вывести табличку с именем, 0x1 \"Персонал\" AA BB \n")
        << QList<int>{6} << 0;
    QTest::newRow("0x3D 03")
        << hexBytes("3D 03 AA BB")
        << u8("Комманда 0x3D| Убрать табличку с именем, параметры: 03 AA BB \n") << QList<int>{4}
        << 0;
    // All three parts in the order the chain allows: 5 bytes for 00, 5 for 01 and 3 for 03, with
    // the opcode 14. Both codes lack a name, so they also show the placeholder with the code in
    // upper-case hex and no padding.
    QTest::newRow("0x3D chain 00 01 03")
        << hexBytes("3D 00 17 00 01 02 01 FF 00 03 04 03 05 06")
        << u8("Комманда 0x3D| Поменять текст на табличке с именем, 0x0 \"[Неизвестно (0x17)]\" "
              "01 02 \n"
              "Комманда 0x3D| Вывести табличку с именем, 0x1 \"[Неизвестно (0xFF)]\" 03 04 \n"
              "Комманда 0x3D| Убрать табличку с именем, параметры: 03 05 06 \n")
        << QList<int>{14} << 0;
    QTest::newRow("0x3D chain 00 03")
        << hexBytes("3D 00 63 00 01 02 03 05 06")
        << u8("Комманда 0x3D| Поменять текст на табличке с именем, 0x0 \"? ? ?\" 01 02 \n"
              "Комманда 0x3D| Убрать табличку с именем, параметры: 03 05 06 \n")
        << QList<int>{9} << 0;
    QTest::newRow("0x3D chain 01 03")
        << hexBytes("3D 01 08 00 01 02 03 05 06")
        << u8("Комманда 0x3D| Вывести табличку с именем, 0x1 \"Девушка\" 01 02 \n"
              "Комманда 0x3D| Убрать табличку с именем, параметры: 03 05 06 \n")
        << QList<int>{9} << 0;
    // The byte behind this command is the end byte that commands() appends, and its value 00 is
    // also a sub-kind of this opcode. It must be read as the end of the script: 00 may not follow
    // 01.
    QTest::newRow("0x3D 01 then 00 is the next command")
        << hexBytes("3D 01 00 00 01 02")
        << u8("Комманда 0x3D| Вывести табличку с именем, 0x1 \"[Неизвестно (0x0)]\" 01 02 \n")
        << QList<int>{6} << 0;
    QTest::newRow("0x3E 00") << hexBytes("3E 00 01 02")
                             << u8("Комманда 0x3E| Вывести табличку для вывода диалога, параметры: "
                                   "00 01 02 \n")
                             << QList<int>{4} << 0;
    QTest::newRow("0x3E 01") << hexBytes("3E 01 01 02")
                             << u8("Комманда 0x3E| Убрать табличку для вывода диалога, параметры: "
                                   "01 01 02 \n")
                             << QList<int>{4} << 0;
    // This opcode accepts a sub-kind it does not know and prints a line for it, unlike the opcodes
    // in unknownSubKinds, where such a byte stops the walk. The length stays at 4.
    QTest::newRow("0x3E k 5") << hexBytes("3E 05 AA BB")
                              << u8("Комманда 0x3E| Неизвестно, параметры: 05 AA BB \n")
                              << QList<int>{4} << 0;
    QTest::newRow("0x40 00")
        << hexBytes("40 00 01 02 03 04")
        << u8("Комманда 0x40| Показать инфу о местоположении, параметры 00 01 02 03 04 \n")
        << QList<int>{6} << 0;
    // This chain is found differently: the byte looked at is the one at start + 5, not the one
    // right behind the first part. There it is 00, so the second part's dump starts at it and
    // takes five bytes. The 40 at start + 4 is passed over without being printed, and the ten
    // bytes stay one command.
    QTest::newRow("0x40 02 .. 40 00 ..")
        << hexBytes("40 02 AA BB 40 00 0C 0D 0E 0F")
        << u8("Комманда 0x40| Назначение неизвестно параметры: 02 AA BB \n"
              "Комманда 0x40| Показать инфу о местоположении, параметры 00 0C 0D 0E 0F \n")
        << QList<int>{10} << 0;
    // Two 17 bytes are needed. With one of them the end byte would stand at start + 5, and its 00
    // would open the second part. Here start + 5 holds 17, so the command ends after 4 bytes and
    // the next two start at 12 and 13, printed as 000C and 000D.
    QTest::newRow("0x40 02 then a non-zero byte")
        << hexBytes("40 02 AA BB 17 17")
        << u8("Комманда 0x40| Назначение неизвестно параметры: 02 AA BB \n"
              "000C|Комманда 0x17| Возврат к выбору темы разговора\n"
              "000D|Комманда 0x17| Возврат к выбору темы разговора\n")
        << QList<int>{4, 1, 1} << 0;
    QTest::newRow("0x56 00") << hexBytes("56 00 0A 0B")
                             << u8("Комманда 0x56| Выход из темноты, параметры: 00 0A 0B \n")
                             << QList<int>{4} << 0;
    QTest::newRow("0x56 01")
        << hexBytes("56 01 0A 0B")
        << u8("Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 0A 0B \n") << QList<int>{4}
        << 0;
    QTest::newRow("0x56 06")
        << hexBytes("56 06 0A 0B")
        << u8("Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на "
              "право, параметры: 06 0A 0B \n")
        << QList<int>{4} << 0;
    QTest::newRow("0x56 08") << hexBytes("56 08")
                             << u8("Комманда 0x56| Выход из белого света, кружок, 0x08 \n")
                             << QList<int>{2} << 0;
    // The longest chain of this opcode. The sub-kinds may only go upwards, 00, 01, 06, 08, and the
    // rows below leave some of them out to show that each step may be skipped. The last one has no
    // parameters, so the sum is 1 + 3 + 3 + 3 + 1 = 11.
    QTest::newRow("0x56 chain 00 01 06 08")
        << hexBytes("56 00 A1 B1 01 A2 B2 06 A3 B3 08")
        << u8("Комманда 0x56| Выход из темноты, параметры: 00 A1 B1 \n"
              "Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 A2 B2 \n"
              "Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, параметры: "
              "06 A3 B3 \n"
              "Комманда 0x56| Выход из белого света, кружок, 0x08 \n")
        << QList<int>{11} << 0;
    QTest::newRow("0x56 chain 00 01")
        << hexBytes("56 00 A1 B1 01 A2 B2")
        << u8("Комманда 0x56| Выход из темноты, параметры: 00 A1 B1 \n"
              "Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 A2 B2 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x56 chain 01 06")
        << hexBytes("56 01 A2 B2 06 A3 B3")
        << u8("Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 A2 B2 \n"
              "Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, параметры: "
              "06 A3 B3 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x56 chain 00 06")
        << hexBytes("56 00 A1 B1 06 A3 B3")
        << u8("Комманда 0x56| Выход из темноты, параметры: 00 A1 B1 \n"
              "Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, параметры: "
              "06 A3 B3 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x56 chain 00 08")
        << hexBytes("56 00 A1 B1 08")
        << u8("Комманда 0x56| Выход из темноты, параметры: 00 A1 B1 \n"
              "Комманда 0x56| Выход из белого света, кружок, 0x08 \n")
        << QList<int>{5} << 0;
    QTest::newRow("0x56 chain 01 08")
        << hexBytes("56 01 A2 B2 08")
        << u8("Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 A2 B2 \n"
              "Комманда 0x56| Выход из белого света, кружок, 0x08 \n")
        << QList<int>{5} << 0;
    QTest::newRow("0x56 chain 06 08")
        << hexBytes("56 06 A3 B3 08")
        << u8("Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, параметры: "
              "06 A3 B3 \n"
              "Комманда 0x56| Выход из белого света, кружок, 0x08 \n")
        << QList<int>{5} << 0;
    // The 00 that does not continue is the appended end byte, so the body itself does not show it.
    // If it were taken as a sub-kind, the walk would run out of data instead of completing.
    QTest::newRow("0x56 01 then 00 does not continue")
        << hexBytes("56 01 A2 B2")
        << u8("Комманда 0x56| Выход из темноты (Вспышка?), параметры: 01 A2 B2 \n") << QList<int>{4}
        << 0;
    // Behind a closed chain an ordinary opcode starts a command of its own. It gets its own
    // prefix, 000A for offset 8 + 2, and its own entry in the model.
    QTest::newRow("0x56 08 then 0x17 is the next command")
        << hexBytes("56 08 17")
        << u8("Комманда 0x56| Выход из белого света, кружок, 0x08 \n"
              "000A|Комманда 0x17| Возврат к выбору темы разговора\n")
        << QList<int>{2, 1} << 0;
    QTest::newRow("0x57 00") << hexBytes("57 00 0A 0B")
                             << u8("Комманда 0x57| Уход в темноту, параметры: 00 0A 0B \n")
                             << QList<int>{4} << 0;
    QTest::newRow("0x57 01") << hexBytes("57 01 0A 0B")
                             << u8("Комманда 0x57| Уход в белый свет, параметры: 01 0A 0B \n")
                             << QList<int>{4} << 0;
    QTest::newRow("0x57 07") << hexBytes("57 07 0A 0B")
                             << u8("Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на "
                                   "право, параметры: 07 0A 0B \n")
                             << QList<int>{4} << 0;
    // The one-letter word is a Latin c in a Cyrillic sentence. It is added as a separate
    // QLatin1Char so that its alphabet can be seen in the source. The check for mixed words lets
    // it pass, because it stands alone between blanks.
    QTest::newRow("0x57 0C latin c")
        << hexBytes("57 0C 01 02 03 04 05 06")
        << QStringLiteral("Комманда 0x57| Уход в темноту ") + QLatin1Char('c') +
               u8(" маской, параметры: 0C 01 02 03 04 05 06 \n")
        << QList<int>{8} << 0;
    // Same pattern as the chains of 0x56, with the order 00, 01, 07, 0C. The last part is the long
    // one, six parameter bytes behind its sub-kind, which gives 1 + 3 + 3 + 3 + 7 = 17.
    QTest::newRow("0x57 chain 00 01 07 0C")
        << hexBytes("57 00 A1 B1 01 A2 B2 07 A3 B3 0C 01 02 03 04 05 06")
        << u8("Комманда 0x57| Уход в темноту, параметры: 00 A1 B1 \n"
              "Комманда 0x57| Уход в белый свет, параметры: 01 A2 B2 \n"
              "Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, параметры: "
              "07 A3 B3 \n"
              "Комманда 0x57| Уход в темноту c маской, параметры: 0C 01 02 03 04 05 06 \n")
        << QList<int>{17} << 0;
    QTest::newRow("0x57 chain 00 01")
        << hexBytes("57 00 A1 B1 01 A2 B2")
        << u8("Комманда 0x57| Уход в темноту, параметры: 00 A1 B1 \n"
              "Комманда 0x57| Уход в белый свет, параметры: 01 A2 B2 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x57 chain 01 07")
        << hexBytes("57 01 A2 B2 07 A3 B3")
        << u8("Комманда 0x57| Уход в белый свет, параметры: 01 A2 B2 \n"
              "Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, параметры: "
              "07 A3 B3 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x57 chain 00 07")
        << hexBytes("57 00 A1 B1 07 A3 B3")
        << u8("Комманда 0x57| Уход в темноту, параметры: 00 A1 B1 \n"
              "Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, параметры: "
              "07 A3 B3 \n")
        << QList<int>{7} << 0;
    QTest::newRow("0x57 chain 00 0C")
        << hexBytes("57 00 A1 B1 0C 01 02 03 04 05 06")
        << u8("Комманда 0x57| Уход в темноту, параметры: 00 A1 B1 \n"
              "Комманда 0x57| Уход в темноту c маской, параметры: 0C 01 02 03 04 05 06 \n")
        << QList<int>{11} << 0;
    QTest::newRow("0x57 chain 01 0C")
        << hexBytes("57 01 A2 B2 0C 01 02 03 04 05 06")
        << u8("Комманда 0x57| Уход в белый свет, параметры: 01 A2 B2 \n"
              "Комманда 0x57| Уход в темноту c маской, параметры: 0C 01 02 03 04 05 06 \n")
        << QList<int>{11} << 0;
    QTest::newRow("0x57 chain 07 0C")
        << hexBytes("57 07 A3 B3 0C 01 02 03 04 05 06")
        << u8("Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, параметры: "
              "07 A3 B3 \n"
              "Комманда 0x57| Уход в темноту c маской, параметры: 0C 01 02 03 04 05 06 \n")
        << QList<int>{11} << 0;
    QTest::newRow("0x57 07 then 0x17 is the next command")
        << hexBytes("57 07 A3 B3 17")
        << u8("Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, параметры: "
              "07 A3 B3 \n"
              "000C|Комманда 0x17| Возврат к выбору темы разговора\n")
        << QList<int>{4, 1} << 0;
    QTest::newRow("0x5B") << ScriptBuilder().byte(0x5B).str("MOV01").raw(hexBytes("0102")).body()
                          << u8("Комманда 0x5B| Запустить видео \"MOV01\" 01 02 \n")
                          << QList<int>{10} << 0;
    QTest::newRow("0x5D")
        << hexBytes("5D 01 02 03 04 05 06 07")
        << u8("Комманда 0x5D| Звуковой эффект, параметры: 01 02 03 04 05 06 07 \n") << QList<int>{8}
        << 0;
    QTest::newRow("0x5E 00")
        << ScriptBuilder().byte(0x5E).byte(0).str("BGM").raw(hexBytes("01020304")).body()
        << u8("Комманда 0x5E| Запустить музыку 0x00  \"BGM\" 01 02 03 04 \n") << QList<int>{11}
        << 0;
    QTest::newRow("0x5E 01")
        << hexBytes("5E 01 01 02 03 04")
        << u8("Комманда 0x5E| Остановить музыку 0x01 , параметры: 01 02 03 04 \n") << QList<int>{6}
        << 0;
    // The first part ends behind the name and four bytes, 1 + 1 + 5 + 4 = 11, and the 01 there
    // opens a part of 5 more bytes. The blanks inside the hex text only mark the parts for the
    // reader.
    QTest::newRow("0x5E chain 00 01")
        << ScriptBuilder()
               .byte(0x5E)
               .byte(0)
               .str("BGM")
               .raw(hexBytes("01020304 01 05060708"))
               .body()
        << u8("Комманда 0x5E| Запустить музыку 0x00  \"BGM\" 01 02 03 04 \n"
              "Комманда 0x5E| Остановить музыку 0x01 , параметры: 05 06 07 08 \n")
        << QList<int>{16} << 0;
    QTest::newRow("0x60") << hexBytes("60 01 02 03 04 05")
                          << u8("Комманда 0x60| Назначение неизвестно параметры: 01 02 03 04 05 \n")
                          << QList<int>{6} << 0;
    QTest::newRow("0x61") << hexBytes("61 01 02 03")
                          << u8("Комманда 0x61| Назначение неизвестно параметры: 01 02 03 \n")
                          << QList<int>{4} << 0;
    QTest::newRow("0x63") << hexBytes("63 01 02")
                          << u8("Комманда 0x63| Назначение неизвестно параметры: 01 02 \n")
                          << QList<int>{3} << 0;
    QTest::newRow("0x65") << hexBytes("65") << u8("Комманда 0x65| Назначение неизвестно\n")
                          << QList<int>{1} << 0;
    QTest::newRow("0x66") << hexBytes("66 01 02 03 04")
                          << u8("Комманда 0x66| Назначение неизвестно параметры: 01 02 03 04 \n")
                          << QList<int>{5} << 0;
    QTest::newRow("0x67") << hexBytes("67 09")
                          << u8("Комманда 0x67| Назначение неизвестно параметры: 09 \n")
                          << QList<int>{2} << 0;
    QTest::newRow("0x68") << hexBytes("68 09")
                          << u8("Комманда 0x68| Назначение неизвестно параметры: 09 \n")
                          << QList<int>{2} << 0;
    QTest::newRow("0x6B") << hexBytes("6B 01 02 03")
                          << u8("Комманда 0x6B| Назначение неизвестно параметры: 01 02 03 \n")
                          << QList<int>{4} << 0;
    QTest::newRow("0x6C") << hexBytes("6C") << u8("Комманда 0x6C| Немного приблизить персонажа\n")
                          << QList<int>{1} << 0;
    QTest::newRow("0x73") << hexBytes("73 0F")
                          << u8("Комманда 0x73| Назначение неизвестно, параметр 0x0F \n")
                          << QList<int>{2} << 0;
    // The title takes 1 + 2 + 6 = 9 bytes, but the maximum message length stays 0: only the
    // dialogue texts raise it.
    QTest::newRow("0x75 scene title, not counted")
        << ScriptBuilder().sceneTitle(sjis("第一章")).body()
        << u8("Комманда 0x75| Установить название сцены в \"第一章\"\n") << QList<int>{9} << 0;
    // Both numbers are unsigned and printed in decimal, so FF FF is 65535 and not -1. The jump
    // offsets of 0x13 and 0x14 have the same width but are read as signed.
    QTest::newRow("0x77") << hexBytes("77 2A 00 FF FF")
                          << u8("Комманда 0x77| Назначение неизвестно, номер сцены: 42, номер "
                                "записи: 65535\n")
                          << QList<int>{5} << 0;
    // The low byte comes first: 34 12 is 0x1234, which is 4660. Swapped bytes would print 13330.
    QTest::newRow("0x78") << hexBytes("78 34 12")
                          << u8("Комманда 0x78| Установить номер сцены в 4660\n") << QList<int>{3}
                          << 0;
    QTest::newRow("0x7A") << hexBytes("7A") << u8("Комманда 0x7A| Диалог показывать ли субтитры?\n")
                          << QList<int>{1} << 0;
    // The wide blank is given by its code point, since in a literal it could not be told from an
    // ordinary space. The text has to hold U+3000 there for the comparison to pass.
    QTest::newRow("0x7B ideographic space")
        << hexBytes("7B")
        << u8("Комманда 0x7B| Табличка Quick Save (クイック") + QChar(0x3000) + u8("セーブ)\n")
        << QList<int>{1} << 0;
    QTest::newRow("0x7D") << hexBytes("7D") << u8("Комманда 0x7D| Назначение неизвестно\n")
                          << QList<int>{1} << 0;
    QTest::newRow("0x7E") << hexBytes("7E") << u8("Комманда 0x7E| Назначение неизвестно\n")
                          << QList<int>{1} << 0;
}

// Runs one row and checks it from three sides: the printed text as a whole, the counters left in
// the result, and the model's commands, which must cover the body without a gap or an overlap.
void TestCommandTable::commands()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, lines);
    QFETCH(QList<int>, lengths);
    QFETCH(int, maxLength);

    // The end byte is added here and not in the rows. A 0x00 is the end of a script only as the
    // last byte, so a row's body must not bring its own.
    Walk walk(ScriptBuilder::withHeader(body + QByteArray(1, '\0')));
    walk.run();

    const int end = 8 + body.size();
    QCOMPARE(walk.result.status, WalkStatus::Completed);
    // The whole output is compared, so a stray or missing line fails too. The end byte adds just
    // its prefix, with no text of its own, and the line with the maximum length comes directly
    // behind it.
    QCOMPARE(walk.output, linePrefix(8) + lines + linePrefix(end) + maxLengthLine(maxLength));
    // The comparison above cannot find a look-alike letter that was copied into the expected text
    // as well. This check looks at the alphabets themselves.
    QCOMPARE(mixedScriptWords(walk.output), QStringList());
    QCOMPARE(walk.result.maxMessageLength, maxLength);
    // The end byte is consumed as well, so the cursor stops one past it, which is the size of the
    // data.
    QCOMPARE(walk.cursor, end + 1);

    // Each command reaches the model with its offset and its own bytes, the end byte last.
    QCOMPARE(walk.datObject.commands.size(), lengths.size() + 1);
    // The offset is carried on from length to length, so each command must start where the one
    // before it ended. A command that is a byte too short or too long fails here even if its
    // printed line is right.
    int offset = 8;
    for (int i = 0; i < lengths.size(); ++i) {
        const DatCommand &command = walk.datObject.commands.at(i);
        QCOMPARE(command.offset, offset);
        QCOMPARE(command.bytes, walk.data.mid(offset, lengths.at(i)));
        offset += lengths.at(i);
    }
    // The lengths in a row must add up to the body. This catches a row whose own numbers are
    // wrong, apart from what the walk did.
    QCOMPARE(offset, end);
    QCOMPARE(walk.datObject.commands.last().offset, end);
    QCOMPARE(walk.datObject.commands.last().bytes, QByteArray(1, '\0'));
}

void TestCommandTable::knownOpcodes()
{
    // The count guards the list itself, and the loop below then compares all 256 byte values in
    // both directions: an opcode added to the table but not to the list fails, and so does one
    // removed from the table.
    QCOMPARE(KnownOpcodes.size(), 47);
    for (int opcode = 0; opcode < 256; ++opcode)
        QCOMPARE(hasCommand(opcode), KnownOpcodes.contains(opcode));
}

void TestCommandTable::unknownOpcodes()
{
    // Every opcode without a command stops the walk at its own offset, after the command before.
    for (int opcode = 1; opcode < 256; ++opcode) {
        if (KnownOpcodes.contains(opcode))
            continue;
        // The opcode under test stands between a known one-byte command and a 00. The command
        // before it shows that what was read so far is kept; the walk must then stop at 8 + 1 = 9,
        // with the cursor on the unknown opcode and not behind it.
        const QByteArray body = hexBytes("17") + char(opcode) + hexBytes("00");
        Walk walk(ScriptBuilder::withHeader(body));
        walk.run();
        QCOMPARE(walk.result.status, WalkStatus::UnknownCombination);
        QCOMPARE(walk.cursor, 9);
        QCOMPARE(walk.datObject.commands.size(), 1);
        // The opcode is given in hex as the failure message, since this loop has no rows whose
        // names could tell which value failed.
        QVERIFY2(walk.output.contains(u8("0009|Неизвестная комбинация\n")),
                 qPrintable(QString::number(opcode, 16)));
    }
}

// A sub-kind byte after a part that it may not follow ends the command there; the next command
// starts at that byte, which for all of these values stops the walk (an unknown opcode, a 0x00
// before the last byte, a dialogue cut short).
void TestCommandTable::chainStops_data()
{
    // The body holds the command and the byte that may not continue it; length is the size of the
    // command alone. No end byte is added, so rows that test a 00 put a 17 behind it. As the last
    // byte, that 00 would end the script properly and the walk would not stop on an error.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("length");

    // Ten parameter bytes for sub-kind 01, which with the opcode and the sub-kind make the 12 of
    // both rows. Their value does not matter to the length.
    const QByteArray ten(10, char(0x11));
    QTest::newRow("0x32 01 then 01") << hexBytes("32 01") + ten + hexBytes("01") << 12;
    QTest::newRow("0x32 01 then 00") << hexBytes("32 01") + ten + hexBytes("00 17") << 12;
    QTest::newRow("0x33 01 then 00") << hexBytes("33 01 010203040506 00 17") << 8;
    QTest::newRow("0x33 00 then 00") << hexBytes("33 00 AABB 00 17") << 4;
    QTest::newRow("0x35 02 then 00") << hexBytes("35 02 00 17") << 2;
    QTest::newRow("0x35 02 then 02") << hexBytes("35 02 02") << 2;
    QTest::newRow("0x38 02 then 00") << hexBytes("38 02 00 17") << 2;
    QTest::newRow("0x38 02 then 02") << hexBytes("38 02 02") << 2;
    QTest::newRow("0x3D 03 then 00") << hexBytes("3D 03 AABB 00 17") << 4;
    QTest::newRow("0x3D 03 then 01") << hexBytes("3D 03 AABB 01") << 4;
    // Here the stopping byte 03 is itself a known opcode. It starts a dialogue whose two-byte
    // voice count has only one byte left, so this walk stops because the data ends and not because
    // of an unknown opcode.
    QTest::newRow("0x3D 03 then 03") << hexBytes("3D 03 AABB 03 00") << 4;
    QTest::newRow("0x3D 01 then 01") << hexBytes("3D 01 0800 AABB 01") << 6;
    QTest::newRow("0x3D 00 then 00") << hexBytes("3D 00 0800 AABB 00 17") << 6;
    QTest::newRow("0x40 00 then 00") << hexBytes("40 00 01020304 00 17") << 6;
    // The counterpart of the chain in commands_data: the 00 is at start + 4, and start + 5 holds
    // 17. The byte at start + 4 does not decide, so the command ends after 4 bytes.
    QTest::newRow("0x40 02 with 0 at start + 4 only") << hexBytes("40 02 AABB 00 17") << 4;
    QTest::newRow("0x56 00 then 00") << hexBytes("56 00 AABB 00 17") << 4;
    QTest::newRow("0x56 01 then 01") << hexBytes("56 01 AABB 01") << 4;
    QTest::newRow("0x56 06 then 01") << hexBytes("56 06 AABB 01") << 4;
    QTest::newRow("0x56 06 then 06") << hexBytes("56 06 AABB 06") << 4;
    QTest::newRow("0x56 08 then 01") << hexBytes("56 08 01") << 2;
    QTest::newRow("0x56 08 then 08") << hexBytes("56 08 08") << 2;
    QTest::newRow("0x57 01 then 00") << hexBytes("57 01 AABB 00 17") << 4;
    QTest::newRow("0x57 07 then 01") << hexBytes("57 07 AABB 01") << 4;
    QTest::newRow("0x57 07 then 07") << hexBytes("57 07 AABB 07") << 4;
    QTest::newRow("0x57 0C then 0C") << hexBytes("57 0C 010203040506 0C") << 8;
    QTest::newRow("0x57 0C then 01") << hexBytes("57 0C 010203040506 01") << 8;
    QTest::newRow("0x5E 01 then 00") << hexBytes("5E 01 01020304 00 17") << 6;
    QTest::newRow("0x5E 01 then 01") << hexBytes("5E 01 01020304 01") << 6;
}

void TestCommandTable::chainStops()
{
    QFETCH(QByteArray, body);
    QFETCH(int, length);

    Walk walk(ScriptBuilder::withHeader(body));
    walk.run();
    // This check has to come first, because at(0) below must not be called on an empty list.
    QVERIFY(!walk.datObject.commands.isEmpty());
    QCOMPARE(walk.datObject.commands.at(0).bytes, body.left(length));
    // The byte after the command was taken as the opcode of the next one.
    QVERIFY(walk.output.contains(QLatin1Char('\n') + linePrefix(8 + length)));
    // The reason for the stop differs between rows, an unknown combination or a field past the
    // end, so the test asks only whether it was an error and does not name a status.
    QVERIFY(walk.result.stoppedOnError());
}

// A sub-kind that starts no part, checked before anything of the command is printed.
void TestCommandTable::unknownSubKinds_data()
{
    // Most rows give enough zero bytes behind the sub-kind to fill a part. That way the walk stops
    // for the sub-kind and cannot stop for lack of data.
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("0x32 02") << hexBytes("32 02 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("0x33 02") << hexBytes("33 02 00 00");
    QTest::newRow("0x35 01") << hexBytes("35 01 00 00 00");
    QTest::newRow("0x38 01") << hexBytes("38 01 00 00 00 00");
    QTest::newRow("0x39 02") << hexBytes("39 02 00 00 00 00 00 00 00 00 00 00 00");
    // 0x39 and 0x3A accept 01 but not 00. This is why the rows further down, where the opcode is
    // the last byte and the missing sub-kind reads as 0, also end as an unknown combination.
    QTest::newRow("0x39 00") << hexBytes("39 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("0x3A 00") << hexBytes("3A 00 00 00 00 00 00 00");
    QTest::newRow("0x3D 02") << hexBytes("3D 02 00 00 00 00");
    QTest::newRow("0x40 05") << hexBytes("40 05 00 00 00 00");
    QTest::newRow("0x40 01") << hexBytes("40 01 00 00 00 00");
    QTest::newRow("0x56 02") << hexBytes("56 02 00 00");
    QTest::newRow("0x56 07") << hexBytes("56 07 00 00");
    QTest::newRow("0x57 06") << hexBytes("57 06 00 00");
    QTest::newRow("0x57 08") << hexBytes("57 08 00 00");
    QTest::newRow("0x5E 02") << hexBytes("5E 02 00 00 00 00");
    // At the end of the data the byte after the opcode reads as 0; the dump shows what is there.
    QTest::newRow("0x39 at the end") << hexBytes("39");
    QTest::newRow("0x3A at the end") << hexBytes("3A");
    QTest::newRow("0x00 before the last byte") << hexBytes("00 00");
}

void TestCommandTable::unknownSubKinds()
{
    QFETCH(QByteArray, command);
    Walk walk(ScriptBuilder::withHeader(command));
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::UnknownCombination);
    // The cursor stays on the opcode although the sub-kind behind it has been looked at, so the
    // reported offset is the start of the command and the dump begins with the opcode.
    QCOMPARE(walk.cursor, 8);
    QVERIFY(walk.datObject.commands.isEmpty());
    // The expected dump is made from the row's own bytes, at most 20 of them, as upper-case pairs
    // with a blank after each, the last one included. For 39 at the end of the data it is "39 ",
    // with no zero shown for the missing byte.
    const QString dump = QString::fromLatin1(command.left(20).toHex(' ').toUpper()) + ' ';
    // Only the start and the end of the output are compared. The same bytes shown as text between
    // the quotes are left open.
    QVERIFY(walk.output.startsWith(u8("0008|Неизвестная комбинация\n") + dump + "\n(\""));
    QVERIFY(walk.output.endsWith(u8("\")\n") + maxLengthLine(0)));
}

// Commands cut short by the end of the data: the pieces before the field stay printed, the
// out-of-range line names the field that did not fit, and the command is not handed over.
void TestCommandTable::fieldsPastTheEnd_data()
{
    // The cursor column is where the field that did not fit starts, and handed is the number of
    // commands read whole before it. In a row, 8 + 8 is added up before it is streamed, since +
    // binds tighter than <<.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("handed");

    // The text would start at 8 + 1 + 4 + 1 + 2 = 16 and asks for 10 bytes where 3 are left. The
    // maximum is already 10: it is raised from the count, before the bytes are looked for. None of
    // the partial text is printed.
    QTest::newRow("0x03 dialogue text past the end")
        << ScriptBuilder().byte(0x03).str("VO").byte(0x05).u16(10).raw("abc").body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"VO\" 0x5 текст: \"\n") << 8 + 8 << 10
        << 0;
    // The first dialogue takes 8 bytes and is handed over. The second starts at 16, and its text
    // would start 6 bytes later, at 22. Its count of 300 becomes the maximum although the command
    // never reaches the model.
    QTest::newRow("0x69 raises the maximum before the overrun")
        << ScriptBuilder().dialogue("", "xy").byte(0x69).str("").byte(0).u16(300).body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"\" 0x0 текст: \"\nxy\"\n"
              "0010|Комманда 0x69| Часть диалога, звук.файл: \"\" 0x0 текст: \"\n")
        << 8 + 8 + 6 << 300 << 1;
    // A single byte read past the end gives 0 and still moves the cursor. The data ends at 13, the
    // byte is read there, and the text count is then looked for at 14, one past the size. A
    // two-byte count has no such default and stops the walk.
    QTest::newRow("0x03 p at the end reads as 0")
        << ScriptBuilder().byte(0x03).str("VO").body()
        << u8("Комманда 0x03| Часть диалога, звук.файл: \"VO\" 0x0 текст: \"\n") << 8 + 6 << 0 << 0;
    QTest::newRow("0x03 voice count past the end")
        << hexBytes("03 05") << u8("Комманда 0x03| Часть диалога, звук.файл: \"") << 9 << 0 << 0;
    // A dump is printed whole or not at all: two of the seven bytes are there, yet none is shown,
    // and the cursor stays at the start of the dump.
    QTest::newRow("0x12 dump past the end")
        << hexBytes("12 01 02") << u8("Комманда 0x12| Назначение не известно, Параметры: ") << 9
        << 0 << 0;
    QTest::newRow("0x13 offset past the end")
        << hexBytes("13 01") << u8("Комманда 0x13| cursor+=0x") << 9 << 0 << 0;
    // The offset behind the command, 0xB, is printed although the data ends at 9. It is worked out
    // from the cursor and needs none of the missing bytes.
    QTest::newRow("0x14 offset past the end")
        << hexBytes("14") << u8("Комманда 0x14|0xB cursor+=0x") << 9 << 0 << 0;
    QTest::newRow("0x15 dump past the end")
        << hexBytes("15 01 02")
        << u8("Комманда 0x15|0x9 Возврат из подпрограммы, cursor=0x9, параметры: ") << 9 << 0 << 0;
    QTest::newRow("0x40 at the end of the data")
        << hexBytes("40") << u8("Комманда 0x40| Показать инфу о местоположении, параметры ") << 9
        << 0 << 0;
    // The data is 13 bytes long and start + 5 is 8 + 5 = 13, so the byte looked at lies just past
    // the end and reads as 0. That opens the second part, whose dump then fails at 13. The first
    // part's line stays printed, but nothing is handed over.
    QTest::newRow("0x40 02 with 0 at start + 5 equal to the size")
        << hexBytes("40 02 AA BB 00")
        << u8("Комманда 0x40| Назначение неизвестно параметры: 02 AA BB \n"
              "Комманда 0x40| Показать инфу о местоположении, параметры ")
        << 8 + 5 << 0 << 0;
    // The missing byte is read as a field of its own, so the cursor moves from 9 to 10. In the
    // 0x3E row below it stays at 9, because there the sub-kind is only looked at and then belongs
    // to the dump.
    QTest::newRow("0x36 at the end: b reads as 0, the name does not fit")
        << hexBytes("36") << u8("Комманда 0x36| Показать изображение 0x0 \"") << 10 << 0 << 0;
    QTest::newRow("0x3E at the end: k reads as 0")
        << hexBytes("3E") << u8("Комманда 0x3E| Вывести табличку для вывода диалога, параметры: ")
        << 9 << 0 << 0;
    // The first part ends at 12, and the 06 there opens a part of 3 bytes with 2 left. The cursor
    // names the start of that second part, and the whole command is dropped from the model, its
    // complete first part too.
    QTest::newRow("0x56 00 chain cut in the follow-up")
        << hexBytes("56 00 A1 B1 06 A3")
        << u8("Комманда 0x56| Выход из темноты, параметры: 00 A1 B1 \n"
              "Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, параметры: ")
        << 12 << 0 << 0;
    // The code would take the bytes at 10 and 11, and the data ends at 11. A 16-bit field with
    // half its bytes stops the walk; the missing half is not filled with 0.
    QTest::newRow("0x3D speaker code past the end")
        << hexBytes("3D 00 05") << u8("Комманда 0x3D| Поменять текст на табличке с именем, 0x0 \"")
        << 10 << 0 << 0;
    QTest::newRow("0x77 second number past the end")
        << hexBytes("77 01 00 02")
        << u8("Комманда 0x77| Назначение неизвестно, номер сцены: 1, номер записи: ") << 11 << 0
        << 0;
}

void TestCommandTable::fieldsPastTheEnd()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, printed);
    QFETCH(int, cursor);
    QFETCH(int, maxLength);
    QFETCH(int, handed);

    Walk walk(ScriptBuilder::withHeader(body));
    walk.run();
    QCOMPARE(walk.result.status, WalkStatus::OutOfRange);
    QCOMPARE(walk.cursor, cursor);
    // The out-of-range line follows directly on the unfinished line, with no line break put in
    // between. The maximum length is still printed last, so a walk that stopped early reports it
    // too.
    QCOMPARE(walk.output,
             linePrefix(8) + printed + outOfRangeText(cursor) + maxLengthLine(maxLength));
    QCOMPARE(walk.result.maxMessageLength, maxLength);
    // Only the commands read whole are in the model.
    QCOMPARE(walk.datObject.commands.size(), handed);
}

void TestCommandTable::speakerNames_data()
{
    // The rows lie at the edges of the numbering: the last named code before the gap, 22, then 23
    // and 98 inside it, 99 with a name again and 100 behind it. A code without a name gives the
    // placeholder with its hex value, so 23 reads 0x17.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("8") << 8 << u8("Девушка");
    QTest::newRow("13") << 13 << u8("Господин генеральный директор");
    QTest::newRow("14") << 14 << u8("Персонал");
    QTest::newRow("15") << 15 << u8("Персонал");
    QTest::newRow("21") << 21 << u8("Рефери");
    QTest::newRow("22 lower case") << 22 << u8("персонал");
    QTest::newRow("99") << 99 << u8("? ? ?");
    QTest::newRow("0") << 0 << u8("[Неизвестно (0x0)]");
    QTest::newRow("23") << 23 << u8("[Неизвестно (0x17)]");
    QTest::newRow("98") << 98 << u8("[Неизвестно (0x62)]");
    QTest::newRow("100") << 100 << u8("[Неизвестно (0x64)]");
    QTest::newRow("255") << 255 << u8("[Неизвестно (0xFF)]");
    QTest::newRow("65535") << 65535 << u8("[Неизвестно (0xFFFF)]");
}

void TestCommandTable::speakerNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(speakerName(code), name);
}

void TestCommandTable::sharedSpeakerNames()
{
    // Pairs of codes that must give the same name. They are compared with each other and not with
    // a literal, and the loop below then checks codes 2 and 3 as names.
    QCOMPARE(speakerName(2), speakerName(17));
    QCOMPARE(speakerName(3), speakerName(12));
    // The character rows are short Cyrillic names of their own.
    const QList<int> characters = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 16, 18, 19, 20};
    // A set keeps equal names once, so its size at the end equals the number of codes only if no
    // two of them share a name. Codes 12 and 17 are left out of the list for this reason: they
    // repeat 3 and 2.
    QSet<QString> names;
    for (const int code : characters) {
        const QString name = speakerName(code);
        // The bracket is the first character of the placeholder for codes without a name, so this
        // fails when a code has lost its row in the table.
        QVERIFY2(!name.isEmpty() && !name.startsWith('['), qPrintable(QString::number(code)));
        QVERIFY(name.size() <= 12);
        // A blank or a hyphen does not belong to the Cyrillic script, so this also requires each
        // name to be a single word, besides catching Latin look-alikes.
        for (const QChar ch : name)
            QVERIFY2(ch.script() == QChar::Script_Cyrillic, qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), characters.size());
}

// The guiless main sets up a QCoreApplication, so the test runs without a display. The moc include
// below is needed because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
