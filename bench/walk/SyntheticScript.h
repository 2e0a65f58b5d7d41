#pragma once

#include "ScriptBuilder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// A script with the command mix of the game's own files: mostly dialogue lines with their voice
// files and name plates, scene changes, fades, sounds and short jumps over a command. The same
// count always gives the same bytes.
class SyntheticScript {
public:
    static QByteArray build(int commandCount)
    {
        SyntheticScript maker;
        return maker.make(commandCount);
    }

private:
    uint32_t state = 0x2545F491u;

    uint32_t next()
    {
        // xorshift32: quick and the same on every machine.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return int(next() % uint32_t(n)); }

    QByteArray japaneseLine()
    {
        static const QStringList phrases = {
            QString::fromUtf8("おはようございます。"),
            QString::fromUtf8("今日はいい天気ですね。"),
            QString::fromUtf8("ゼルヴァーの塔へ行こう！"),
            QString::fromUtf8("……本当に？"),
            QString::fromUtf8("試合の準備はできたか？"),
            QString::fromUtf8("ありがとう、また明日。"),
            QString::fromUtf8("この先は危険だ。"),
            QString::fromUtf8("「クイック　セーブ」"),
        };
        QString text;
        const int parts = 1 + below(2);
        for (int i = 0; i < parts; ++i)
            text += phrases.at(below(phrases.size()));
        return ScriptBuilder::sjis(text);
    }

    QByteArray voiceName()
    {
        return QByteArray("v_") + QByteArray::number(1000 + below(9000)) + '_' +
               QByteArray::number(below(100));
    }

    // One command or a short group of them; returns how many commands it wrote. A name plate is
    // always followed by the dialogue box, never straight by a dialogue line, whose opcode 0x03
    // would read as the plate's closing part.
    int command(ScriptBuilder &script, int label)
    {
        const int pick = below(100);
        if (pick < 12) {
            script.dialogue(voiceName(), japaneseLine(), below(4), below(2) ? 0x03 : 0x69);
            return 1;
        }
        if (pick < 16) {
            script.byte(0x3D).byte(0).u16(1 + below(22)).u16(0).byte(1).u16(1 + below(22)).u16(0);
            script.raw(QByteArray::fromHex("3E000000"));
            return 2;
        }
        if (pick < 22) {
            script.raw(QByteArray::fromHex(below(2) ? "3E000000" : "3E010000"));
            return 1;
        }
        if (pick < 27) {
            script.byte(0x30).raw(QByteArray::fromHex("01020304"));
            return 1;
        }
        if (pick < 31) {
            script.byte(0x5D).raw(QByteArray::fromHex("00010203040506"));
            return 1;
        }
        if (pick < 33) {
            script.raw(QByteArray::fromHex("5600100001100006100008"));
            return 1;
        }
        if (pick < 35) {
            script.byte(0x36)
                .byte(0)
                .str("bg_" + QByteArray::number(below(300)))
                .raw(QByteArray(9, '\0'));
            return 1;
        }
        if (pick < 36) {
            script.sceneTitle(ScriptBuilder::sjis(QString::fromUtf8("第%1章").arg(below(20))));
            return 1;
        }
        if (pick < 42) {
            script.byte(0x78).u16(below(500));
            return 1;
        }
        if (pick < 44) {
            script.byte(0x5E)
                .byte(0)
                .str("bgm_" + QByteArray::number(below(40)))
                .raw(QByteArray::fromHex("00000000"));
            return 1;
        }
        if (pick < 56) {
            // A jump over the next command, as the game skips a branch.
            const QString target = QString::number(label);
            script.jumpTo(target);
            script.byte(0x17);
            script.label(target);
            return 2;
        }
        if (pick < 64) {
            script.byte(0x67).byte(below(256));
            return 1;
        }
        static const char singleByteCommands[] = {0x17, 0x1A, 0x1B, 0x65, 0x6C, 0x7A, 0x7D, 0x7E};
        script.byte(singleByteCommands[below(int(sizeof singleByteCommands))]);
        return 1;
    }

    QByteArray make(int commandCount)
    {
        ScriptBuilder script;
        int written = 0;
        int label = 0;
        while (written < commandCount - 1)
            written += command(script, label++);
        script.end();
        return script.script();
    }
};
