#pragma once

#include "ScriptBuilder.h"
#include "parser/ScriptInterpreter.h"
#include "script/DatObject.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <QVector>

// A script walked once into a model, as opening it in the desktop tool leaves it.
inline void walkInto(DatObject &datObject, const QByteArray &script)
{
    int cursor = 8;
    QVector<int> returnStack;
    QString output;
    datObject.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    WalkState state{script, cursor,    datObject.sourceCodec, returnStack, false,
                    true,   datObject, DefaultWalkOutputLimit};
    runInterpreter(state, output);
}

inline QByteArray sjisOf(const QString &text)
{
    return ScriptBuilder::sjis(text);
}

// The name plate: sub-kind 1 shows it with a speaker, 0 changes the name, 3 takes it away. A
// plate part may be followed by parts of sub-kind 1 or 3, so the walk would take the opcode 0x03
// of a dialogue line right behind it for one: the lines behind a plate use 0x69.
inline ScriptBuilder &showPlate(ScriptBuilder &script, int speaker)
{
    return script.byte(0x3D).byte(0x01).u16(speaker).u16(0);
}
inline ScriptBuilder &renamePlate(ScriptBuilder &script, int speaker)
{
    return script.byte(0x3D).byte(0x00).u16(speaker).u16(0);
}
inline ScriptBuilder &removePlate(ScriptBuilder &script)
{
    return script.byte(0x3D).byte(0x03).u16(0);
}

// Five records: a scene title (command 0), then lines by speaker 1 (commands 2, 3), a jump
// (command 4), and lines by speaker 2 (commands 6, 7).
inline QByteArray fiveRecordScript()
{
    ScriptBuilder script;
    script.sceneTitle(sjisOf(QStringLiteral("港町の朝")));
    showPlate(script, 1);
    script.dialogue("V0001", sjisOf(QStringLiteral("おはよう！")), 0, 0x69)
        .dialogue("V0002", sjisOf(QStringLiteral("Good morning, Captain.")))
        .jumpTo(QStringLiteral("next"));
    renamePlate(script.label(QStringLiteral("next")), 2);
    script.dialogue("V0003", sjisOf(QStringLiteral("市場へ行こう。")), 1, 0x69)
        .dialogue("V0004", sjisOf(QStringLiteral("うん！")))
        .end();
    return script.script();
}
