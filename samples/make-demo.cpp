// Writes the demo script that scripts/run opens when no script is named:
//   zelvar-make-demo samples/demo.dat
#include "ScriptBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zelvar-make-demo OUTPUT.dat\n");
        return 2;
    }

    const auto sjis = ScriptBuilder::sjis;
    ScriptBuilder demo;
    // clang-format off
    demo.byte(0x1A)                                       // loading starts
        .sceneTitle(sjis(QStringLiteral("第一話　港町の朝")))
        .byte(0x78).u16(1)                                // scene number
        .byte(0x1B)                                       // loading ends
        .byte(0x3E).byte(0x00).u16(0)                     // dialogue plate shown
        .byte(0x3D).byte(0x01).u16(1).u16(0)              // name plate, speaker 1
        .byte(0x30).raw(QByteArray::fromHex("01000200"))  // face expression
        .dialogue("V0001", sjis(QStringLiteral("おはよう！　今日もいい天気だね。")))
        .dialogue("V0002", sjis(QStringLiteral("船が着くのは昼過ぎだって、\n親方が言ってたよ。")))
        .jumpTo("after-effect")                           // a jump over one command
        .byte(0x5D).raw(QByteArray::fromHex("01020304050607"))
        .label("after-effect")
        .byte(0x3D).byte(0x00).u16(2).u16(0)              // name plate, speaker 2
        .dialogue("V0003", sjis(QStringLiteral("じゃあ、それまで市場を見て回ろうか。")), 1, 0x69)
        .dialogue("V0004", sjis(QStringLiteral("うん！　「ゼルヴァール」の焼き菓子、まだ残ってるかな？")))
        .byte(0x3E).byte(0x01).u16(0)                     // dialogue plate removed
        .end();
    // clang-format on

    QFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Error opening file for writing.\n");
        return 2;
    }
    const QByteArray bytes = demo.script();
    return out.write(bytes) == bytes.size() && out.flush() ? 0 : 2;
}
