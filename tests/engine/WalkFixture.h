#pragma once

#include "ScriptBuilder.h"
#include "parser/ScriptInterpreter.h"
#include "script/Utf8Text.h"
#include "script/DatObject.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <QVector>

// The members of the parser window that a walk works on, held here so that a test can set them,
// run the interpreter once and look at what it left behind.
struct Walk {
    QByteArray data;
    int cursor = 8;
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    QVector<int> returnStack;
    bool executeGoto = false;
    bool fillDatObject = true;
    DatObject datObject;
    int outputLimit = DefaultWalkOutputLimit;
    bool quiet = false;
    std::function<void(const QString &)> takeOutput = nullptr;
    QString output;
    WalkResult result;

    explicit Walk(const QByteArray &script = QByteArray()) : data(script) {}

    WalkResult &run()
    {
        WalkState state = walkState();
        state.takeOutput = takeOutput;
        result = runInterpreter(state, output);
        return result;
    }

    // The same walk printing UTF-8 into utf8, handed on to takeUtf8Output when that is set.
    WalkResult &runPrintingUtf8(Utf8Text &utf8,
                                const std::function<void(const Utf8Text &)> &takeUtf8Output = {})
    {
        WalkState state = walkState();
        state.takeUtf8Output = takeUtf8Output;
        result = runInterpreter(state, utf8);
        return result;
    }

private:
    WalkState walkState()
    {
        WalkState state{data,        cursor,        codec,     returnStack,
                        executeGoto, fillDatObject, datObject, outputLimit};
        state.quiet = quiet;
        return state;
    }
};

inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Bytes written as hex pairs, blanks ignored: "56 00 AA BB".
inline QByteArray hexBytes(const char *pairs)
{
    return QByteArray::fromHex(QByteArray(pairs));
}

// The prefix a command's line starts with.
inline QString linePrefix(int offset)
{
    return QString("%1|").arg(offset, 4, 16, QChar('0')).toUpper();
}

inline QString maxLengthLine(int length)
{
    return QString::fromUtf8("Максимальная длина сообщения: %1\n").arg(length);
}
