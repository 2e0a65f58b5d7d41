// Writes the seed corpus of every fuzz target, forged with the tests' script builder:
//   zelvar_fuzz_seeds DIR    makes DIR/script, DIR/textpatch, DIR/bootbin, DIR/exchange and
//                            DIR/memory
#include "ScriptBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QVector>

#include <cstdio>

namespace {

struct Seed {
    QString name;
    QByteArray bytes;
};

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// Filler for argument bytes: counting(3) is 01 02 03. With first at 1 and the counts used here, at
// most 10, no filler byte is 00.
QByteArray counting(int count, int first = 1)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(first + i);
    return bytes;
}

// One command of every layout the walk knows, with every sub-kind chain, each on its own.
QVector<QByteArray> everyCommand()
{
    // The position in this list becomes the number in the command-NN.dat name. The 23 plain
    // entries take 00 to 22 and the 0x18 below is 23, so a command inserted in the middle renames
    // the seeds after it.
    QVector<QByteArray> commands;
    // body() is taken rather than script(), because scriptSeeds puts these pieces behind one
    // another and calls script() on the result.
    const auto add = [&commands](const ScriptBuilder &b) { commands.append(b.body()); };
    // Each pair is an opcode and the number of filler bytes behind it: {0x20, 2} becomes 20 01 02,
    // and {0x17, 0} is the bare opcode.
    const int plain[][2] = {{0x12, 7}, {0x17, 0}, {0x1A, 0}, {0x1B, 0}, {0x20, 2}, {0x30, 4},
                            {0x5D, 7}, {0x60, 5}, {0x61, 3}, {0x63, 2}, {0x65, 0}, {0x66, 4},
                            {0x67, 1}, {0x68, 1}, {0x6B, 3}, {0x6C, 0}, {0x73, 1}, {0x7A, 0},
                            {0x7B, 0}, {0x7D, 0}, {0x7E, 0}, {0x77, 4}, {0x78, 2}};
    for (const auto &command : plain)
        add(ScriptBuilder().byte(command[0]).raw(counting(command[1])));
    add(ScriptBuilder().byte(0x18).str("script01").raw(counting(1)));
    add(ScriptBuilder().byte(0x5B).str("movie.pss").raw(counting(2)));
    add(ScriptBuilder().sceneTitle(ScriptBuilder::sjis(QStringLiteral("第一章"))));
    add(ScriptBuilder().byte(0x36).byte(0).str("bg01").raw(counting(9)));
    add(ScriptBuilder().byte(0x36).byte(3).str("bg02").raw(counting(5)));
    add(ScriptBuilder().byte(0x37).byte(2).str("bg01"));
    add(ScriptBuilder().byte(0x39).byte(1).str("obj").raw(counting(9)));
    add(ScriptBuilder().byte(0x3A).byte(1).str("obj").raw(counting(4)));
    add(ScriptBuilder().byte(0x3C).byte(4).str("img").raw(counting(3)));
    for (int k : {0, 1, 5})
        add(ScriptBuilder().byte(0x3E).byte(k).raw(counting(2)));
    // A chain holds several sub-kinds behind one opcode. Here sub-kind 0 with 8 bytes leads into
    // sub-kind 1 with 10, and the next entry starts at sub-kind 1 directly.
    add(ScriptBuilder().byte(0x32).byte(0).raw(counting(8)).byte(1).raw(counting(10)));
    add(ScriptBuilder().byte(0x32).byte(1).raw(counting(10)));
    add(ScriptBuilder().byte(0x33).byte(0).raw(counting(2)).byte(1).raw(counting(6)));
    add(ScriptBuilder().byte(0x35).byte(0).raw(counting(3)).byte(2));
    add(ScriptBuilder().byte(0x38).byte(0).str("bg03").raw(counting(2)).byte(2));
    add(ScriptBuilder().byte(0x38).byte(2));
    // Sub-kinds 0 and 1 carry a 16-bit value before their two bytes, sub-kind 3 only the two
    // bytes. The 99 fits in one byte, while the 300 of the next entry is 0x012C and needs both.
    add(ScriptBuilder()
            .byte(0x3D)
            .byte(0)
            .u16(8)
            .raw(counting(2))
            .byte(1)
            .u16(99)
            .raw(counting(2))
            .byte(3)
            .raw(counting(2)));
    add(ScriptBuilder().byte(0x3D).byte(1).u16(300).raw(counting(2)));
    add(ScriptBuilder()
            .byte(0x56)
            .byte(0)
            .raw(counting(2))
            .byte(1)
            .raw(counting(2))
            .byte(6)
            .raw(counting(2))
            .byte(8));
    add(ScriptBuilder()
            .byte(0x57)
            .byte(0)
            .raw(counting(2))
            .byte(1)
            .raw(counting(2))
            .byte(7)
            .raw(counting(2))
            .byte(12)
            .raw(counting(6)));
    add(ScriptBuilder().byte(0x5E).byte(0).str("bgm01").raw(counting(4)).byte(1).raw(counting(4)));
    add(ScriptBuilder().byte(0x40).byte(0).raw(counting(4)));
    add(ScriptBuilder().byte(0x40).byte(2).raw(counting(2)).byte(0x40).byte(0).raw(counting(4)));
    // In every-command.dat this one is followed by the dialogue added next, in its own file by
    // end().
    add(ScriptBuilder().byte(0x40).byte(2).raw(counting(2)));
    add(ScriptBuilder().dialogue("v0001", ScriptBuilder::sjis(QStringLiteral("こんにちは、世界。")),
                                 1));
    add(ScriptBuilder().dialogue("", "", 0, 0x69));
    add(ScriptBuilder().jump(0));
    add(ScriptBuilder().call(0));
    add(ScriptBuilder().ret());
    return commands;
}

QVector<Seed> scriptSeeds()
{
    QVector<Seed> seeds;
    const QByteArray hello = ScriptBuilder::sjis(QStringLiteral("こんにちは"));

    const QVector<QByteArray> commands = everyCommand();
    ScriptBuilder every;
    for (const QByteArray &command : commands)
        every.raw(command);
    seeds.append({"every-command.dat", every.end().script()});
    for (int i = 0; i < commands.size(); ++i)
        seeds.append({QStringLiteral("command-%1.dat").arg(i, 2, 10, QLatin1Char('0')),
                      ScriptBuilder().raw(commands.at(i)).end().script()});

    // A translation's typical shape: records between jumps, a call and its return.
    ScriptBuilder flow;
    // The first jump passes over v1. The 0x14 jump goes to sub, where v3 is followed by ret, which
    // comes back to v2; the jump to out then keeps the flow from entering sub a second time. The
    // labels are named before they are placed, so their targets can only be filled in afterwards.
    flow.sceneTitle("Scene")
        .jumpTo("skip")
        .dialogue("v1", hello, 0)
        .label("skip")
        .jumpTo("sub", 0x14)
        .dialogue("v2", ScriptBuilder::sjis(QStringLiteral("世界")), 1, 0x69)
        .jumpTo("out")
        .label("sub")
        .dialogue("v3", "abc", 2)
        .ret()
        .label("out")
        .byte(0x17)
        .end();
    seeds.append({"calls-and-jumps.dat", flow.script()});

    // Jumps backwards, to themselves, and to the next command; one into the middle of a command.
    ScriptBuilder back;
    back.label("top").dialogue("a", "b").jump(0).jumpTo("top").jump(-1).sceneTitle("t").end();
    seeds.append({"backward-jumps.dat", back.script()});

    // An empty scene title behind a 0x40 of sub-kind 2, whose follow-up rule looks at the title.
    ScriptBuilder location;
    location.byte(0x40).byte(2).raw(counting(2)).sceneTitle("T").jumpTo("end").label("end").end();
    seeds.append({"location-then-title.dat", location.script()});

    // A return with nothing to return to, with goto on.
    seeds.append({"lonely-return.dat", ScriptBuilder().ret().end().script()});

    // Damaged files: cut inside a text, an unknown opcode, a 0x00 inside, a short header.
    ScriptBuilder cut;
    cut.dialogue("voice", hello);
    // script() is called twice on one builder, for the bytes and for their count, so it has to
    // give the same result each time.
    seeds.append({"cut-dialogue.dat", cut.script().left(cut.script().size() - 3)});
    seeds.append({"unknown-opcode.dat", ScriptBuilder().byte(0x17).byte(0xFF).byte(1).script()});
    seeds.append({"zero-inside.dat", ScriptBuilder().end().byte(0x17).end().script()});
    // The length is given because QByteArray would otherwise stop at the first zero and keep three
    // bytes.
    seeds.append({"short-header.dat", QByteArray("OBJ\0\x0A", 5)});
    seeds.append({"header-only.dat", ScriptBuilder().script()});
    seeds.append(
        {"long-text-length.dat", ScriptBuilder().byte(0x75).u16(0xFFFF).raw("short").script()});

    return seeds;
}

// count is separate from the texts so that a seed can claim more than it holds. The texts a, empty
// and b with count 7 give 5A 54 50 00 07 00 61 00 00 62 00, where the empty text is a lone zero.
QByteArray patchOf(const QStringList &texts, int count)
{
    QByteArray patch("ZTP", 3);
    patch += char(0);
    patch += char(count & 0xFF);
    patch += char((count >> 8) & 0xFF);
    // The zero comes from zeros(1), because appending a "\0" literal would add nothing.
    for (const QString &text : texts)
        patch += text.toUtf8() + zeros(1);
    return patch;
}

QVector<Seed> patchSeeds()
{
    const QStringList three = {"a", "", "b"};
    const QStringList mixed = {QStringLiteral("Привет"), QStringLiteral("こんにちは"),
                               QStringLiteral("\uFEFFwith a byte-order mark"),
                               QStringLiteral("\U0001F600")};
    QStringList many;
    // Nine texts are more than the five records of the largest template script in
    // fuzz_textpatch.cpp, so some are left over.
    for (int i = 0; i < 9; ++i)
        many << QStringLiteral("text %1").arg(i);
    // By the rules of referenceTexts in fuzz_textpatch.cpp, long-magic.ztp is readable, as only
    // the start of the header is compared. 0x8001 counts as 32769, so three texts fall short of
    // it, as they do of 7. cut-count.ztp has one of the two count bytes and no-zero.ztp has
    // neither.
    return {
        {"empty.ztp", patchOf({}, 0)},
        {"three.ztp", patchOf(three, 3)},
        {"mixed.ztp", patchOf(mixed, mixed.size())},
        {"surplus.ztp", patchOf(many, many.size())},
        {"fewer-than-count.ztp", patchOf(three, 7)},
        {"negative-count.ztp", patchOf(three, 0x8001)},
        {"cut-count.ztp", QByteArray("ZTP\0\x03", 5)},
        {"lower-case.ztp", QByteArray("ztp\0\x01\x00x\0", 8)},
        {"long-magic.ztp", QByteArray("ZTPX\0\x01\x00x\0", 9)},
        {"no-zero.ztp", QByteArray("ZTP")},
        {"bad-utf8.ztp", QByteArray("ZTP\0\x02\x00\xC0\x80\0\xED\xA0\x80\xFF\0", 15)},
    };
}

// The boot target's layout: mode, n, [piece start], [n bytes of text], m, From, k, To, file.
QByteArray bootInput(const QByteArray &text, const QByteArray &from, const QByteArray &to,
                     const QByteArray &file, int pieceStart = -1)
{
    // The sizes of text, from and to go into one byte each, so none may exceed 255. With a piece
    // start only the size of text is stored, not its bytes: 4 bytes at 27 give 01 04 1B 00. The
    // file comes last and needs no length.
    QByteArray input;
    if (pieceStart >= 0) {
        input += char(1);
        input += char(text.size());
        input += char(pieceStart & 0xFF);
        input += char((pieceStart >> 8) & 0xFF);
    } else {
        input += char(0);
        input += char(text.size());
        input += text;
    }
    input += char(from.size()) + from;
    input += char(to.size()) + to;
    return input + file;
}

QVector<Seed> bootSeeds()
{
    // The literal is split after \x7F because a hex escape takes in all hex digits that follow,
    // and the E of ELF is one.
    QByteArray elf("\x7F"
                   "ELF\x01\x01\x01",
                   7);
    elf += zeros(9);
    const QByteArray hello = ScriptBuilder::sjis(QStringLiteral("こんにちは"));
    const QByteArray world = ScriptBuilder::sjis(QStringLiteral("世界"));
    // Behind the 16 header bytes, hello (10 bytes) lies at 16, 31 and 48, world (4 bytes) at 27
    // and aaa at 44.
    QByteArray file = elf + hello + zeros(1) + world + hello + zeros(3) + "aaa" + zeros(1) + hello;
    const QByteArray helloUtf8 = QStringLiteral("こんにちは").toUtf8();
    // The piece start is 16 + 10 + 1 = 27, where world lies. In overlap.bin, aa matches aaa at 0
    // and at 1. Read as hexadecimal, 7fffffff and -80000000 are the ends of the signed 32-bit
    // range.
    return {
        {"find-twice.bin", bootInput(helloUtf8, "10", "1a", file)},
        {"find-piece.bin", bootInput(world, "0", "FFFF", file, 16 + hello.size() + 1)},
        {"overlap.bin", bootInput("aa", "-5", "3", "aaa")},
        {"empty-text.bin", bootInput("", "7fffffff", "-80000000", file)},
        {"nothing-loaded.bin", bootInput("x", "", "", QByteArray())},
        {"to-below-from.bin", bootInput("ELF", "20", "4", file)},
        {"not-a-number.bin", bootInput("\xE2\x82\xAC", "zz", "1A", file)},
    };
}

QVector<Seed> exchangeSeeds()
{
    // Covers a header entry, escapes inside a msgid, a fuzzy entry whose msgid is spread over
    // several lines and has no translation, and an obsolete entry behind #~.
    const QByteArray po = "# Translation of demo.dat\n"
                          "msgid \"\"\n"
                          "msgstr \"\"\n"
                          "\"Project-Id-Version: demo.dat\\n\"\n"
                          "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                          "\n"
                          "#. v0001\n"
                          "#: demo.dat:3\n"
                          "msgctxt \"3\"\n"
                          "msgid \"\xe3\x81\x93\xe3\x82\x93\\n\\t\\\"q\\\\\"\n"
                          "msgstr \"\xd0\x9f\xd1\x80\xd0\xb8\"\n"
                          "\n"
                          "#, fuzzy\n"
                          "msgctxt \"5\"\n"
                          "msgid \"\"\n"
                          "\"two\\n\"\n"
                          "\"lines\"\n"
                          "msgstr \"\"\n"
                          "\n"
                          "#~ msgid \"old\"\n"
                          "#~ msgstr \"alt\"\n";
    // The byte E9 is a whole character in ISO-8859-1 but not in UTF-8, so the charset in the
    // header decides how the msgid reads. The msgstr spells A and B as an octal and a hex escape.
    const QByteArray poLatin1 = "msgid \"\"\nmsgstr \"Content-Type: text/plain; "
                                "charset=ISO-8859-1\\n\"\n\nmsgctxt \"0\"\nmsgid \"\xe9\"\n"
                                "msgstr \"\\101\\x42\"\n";
    // The first record has doubled quotes and a line break inside a quoted field, so a record
    // cannot be found by splitting at line ends.
    const QByteArray csv = "\xef\xbb\xbfindex,kind,voice,source,translation,bytes\r\n"
                           "3,dialogue 0x03,v0001,\"a, \"\"quoted\"\"\r\nline\",\xd0\x9f,4\r\n"
                           "5,scene title 0x75,,,,0\r\n";
    // The columns stand in another order, and the line ends are mixed: a line feed after the
    // header, a lone carriage return after each record.
    const QByteArray csvReordered = "translation,source,index\nx,y,0\r\"a\nb\",c,1\r";
    return {
        {"entries.po", po},
        {"latin1.po", poLatin1},
        {"unclosed.po", "msgid \"abc\nmsgstr \"\"\n"},
        {"records.csv", csv},
        {"reordered.csv", csvReordered},
        {"unclosed.csv", "index,source,translation\n1,\"abc,x\n"},
    };
}

QVector<Seed> memorySeeds()
{
    // The carriage return is written as &#13; because an XML parser turns a literal CR LF into a
    // single line feed. The second unit uses lang instead of xml:lang, with an upper-case code and
    // one with a region.
    const QByteArray tmx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\">\n"
        "<header srclang=\"en\" datatype=\"PlainText\"/>\n<body>\n"
        "<tu changedate=\"20260101T120000Z\"><prop type=\"x-zelvar-origin\">s.dat#1</prop>"
        "<tuv xml:lang=\"ja\"><seg>\xe5\xbe\x85\xe3\x81\xa3\xe3\x81\xa6&#13;\n</seg></tuv>"
        "<tuv xml:lang=\"ru\"><seg>\xd0\xa1\xd1\x82\xd0\xbe\xd0\xb9 <ph>&lt;b&gt;</ph>!</seg>"
        "</tuv></tu>\n"
        "<tu><tuv lang=\"JA\"><seg>a</seg></tuv><tuv lang=\"ru-RU\"><seg>b</seg></tuv></tu>\n"
        "</body>\n</tmx>\n";
    // Half of the TMX lacks its closing tags, so it is not well-formed. The TBX names its entries
    // in two ways, termEntry with langSet and conceptEntry with langSec, and nests its terms at
    // different depths.
    return {
        {"po2tmx.tmx", tmx},
        {"cut.tmx", tmx.left(tmx.size() / 2)},
        {"glossary.csv", "term,translation,note\r\n\xe3\x82\xa2\xe3\x83\xa9\xe3\x83\xb3,"
                         "\"\xd0\x90\xd0\xbb\xd0\xb0\xd0\xbd|\"\"x\"\"\",hero\r\n,empty,\r\n"},
        {"substitutes.csv", "character,substitute\n\xc2\xab,\xe2\x80\x9c\n\xf0\x9f\x98\x80,:)\n"},
        {"glossary.tbx",
         "<?xml version=\"1.0\"?>\n<martif type=\"TBX\" xml:lang=\"en\"><text><body>\n"
         "<termEntry><descrip type=\"definition\">hero</descrip>"
         "<langSet xml:lang=\"ja-JP\"><tig><term>\xe3\x82\xa2\xe3\x83\xa9\xe3\x83\xb3</term>"
         "</tig></langSet><langSet xml:lang=\"ru\"><ntig><termGrp><term>\xd0\x90\xd0\xbb"
         "\xd0\xb0\xd0\xbd</term></termGrp></ntig></langSet></termEntry>\n"
         "<conceptEntry><langSec xml:lang=\"ja\"><termSec><term>a</term></termSec></langSec>"
         "</conceptEntry>\n</body></text></martif>\n"},
    };
}

// Files of the same name are overwritten and others in the directory stay, so seeds that were
// renamed or dropped remain until deleted by hand. The first failure, a short write included, ends
// the run and leaves the files already written.
bool writeSeeds(const QString &dir, const QVector<Seed> &seeds)
{
    if (!QDir().mkpath(dir))
        return false;
    for (const Seed &seed : seeds) {
        QFile file(dir + QLatin1Char('/') + seed.name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(seed.bytes) != seed.bytes.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvar_fuzz_seeds DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The chain of || stops at the first directory that fails, so the later ones are not written.
    if (!writeSeeds(dir + QStringLiteral("/script"), scriptSeeds()) ||
        !writeSeeds(dir + QStringLiteral("/textpatch"), patchSeeds()) ||
        !writeSeeds(dir + QStringLiteral("/bootbin"), bootSeeds()) ||
        !writeSeeds(dir + QStringLiteral("/exchange"), exchangeSeeds()) ||
        !writeSeeds(dir + QStringLiteral("/memory"), memorySeeds())) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
