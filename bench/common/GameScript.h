#pragma once

#include "ScriptBuilder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A script shaped like the game's: about five bytes a command, a dialogue line with its voice
// file among set-up commands (name plates, faces, loading, sound, scene numbers, short jumps),
// until it reaches the wanted size. A 1 MB script is then about 240,000 commands and 20 MB of
// walk text. A text patch holds at most 32767 texts, so a larger script keeps its records under
// MaxRecords and shows a picture in place of the other dialogue lines. The same size and seed
// always give the same bytes.
inline QByteArray gameScript(int targetBytes, int seed)
{
    // A group without its dialogue line is some 80 bytes long; counting with that keeps the
    // records of a large script under the bound.
    constexpr int BytesPerGroup = 80;
    constexpr int MaxRecords = 30000;
    const int groups = targetBytes / BytesPerGroup + 1;
    const int groupsPerRecord = (groups + MaxRecords - 1) / MaxRecords;
    static const QStringList lines = {
        QStringLiteral("おはよう！　今日もいい天気だね。"),
        QStringLiteral("港町の朝は早い。"),
        QStringLiteral("……そうか。"),
        QStringLiteral("「ゼルヴァー」の名を聞いたことはあるか？"),
        QStringLiteral("待って！"),
    };
    QVector<QByteArray> encoded;
    for (const QString &line : lines)
        encoded << ScriptBuilder::sjis(line);
    ScriptBuilder b;
    b.byte(0x1A)
        .sceneTitle(ScriptBuilder::sjis(QStringLiteral("第%1話　港町の朝").arg(seed)))
        .byte(0x1B);
    b.byte(0x3E).byte(0).u16(0);
    for (int n = 0; b.offset() < targetBytes; ++n) {
        b.byte(0x3D).byte(0x01).u16(1 + (n + seed) % 22).u16(0);
        b.byte(0x30).raw(QByteArray::fromHex("01020304"));
        const QByteArray voice =
            QByteArray("V") + QByteArray::number(seed * 100000 + n).rightJustified(7, '0');
        if (n % groupsPerRecord == 0)
            b.dialogue(voice, encoded[(n + seed) % encoded.size()], n & 0x0F,
                       n % 5 == 0 ? 0x69 : 0x03);
        else
            b.byte(0x36).byte(0).str("ev_" + voice).raw(QByteArray(9, '\x02'));
        for (int opcode : {0x1A, 0x1B, 0x17, 0x65, 0x6C, 0x7A, 0x7D, 0x7E})
            b.byte(opcode);
        b.byte(0x61).raw("\x01\x02\x03").byte(0x63).raw("\x01\x02");
        b.byte(0x67).byte(1).byte(0x68).byte(2).byte(0x3E).byte(1).u16(0);
        b.jump(0).byte(0x5D).raw(QByteArray(7, '\x01'));
        b.byte(0x78).u16(n).byte(0x77).u16(1).u16(n);
        if (n % (50 * groupsPerRecord) == 49)
            b.sceneTitle(ScriptBuilder::sjis(QStringLiteral("場面 %1").arg(n)));
    }
    b.end();
    return b.script();
}
