#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTextCodec>

// Writes scripts for tests, fuzz seeds and the demo: commands in, a script file with its header
// out. It writes whatever it is told, so broken files are as easy to forge as good ones.
class ScriptBuilder {
public:
    static QByteArray sjis(const QString &text)
    {
        return QTextCodec::codecForName("Shift-JIS")->fromUnicode(text);
    }

    // File offset of the next byte written (the header is 8 bytes).
    int offset() const { return 8 + bodyBytes.size(); }

    ScriptBuilder &raw(const QByteArray &bytes)
    {
        bodyBytes += bytes;
        return *this;
    }
    ScriptBuilder &byte(int value)
    {
        bodyBytes += char(value & 0xFF);
        return *this;
    }
    ScriptBuilder &u16(int value)
    {
        byte(value);
        return byte(value >> 8);
    }
    // A string field: its 16-bit byte count, then the bytes.
    ScriptBuilder &str(const QByteArray &bytes)
    {
        u16(bytes.size());
        return raw(bytes);
    }

    // 0x03 (or 0x69): voice file name, the byte p, dialogue text.
    ScriptBuilder &dialogue(const QByteArray &voice, const QByteArray &text, int p = 0,
                            int opcode = 0x03)
    {
        byte(opcode).str(voice).byte(p);
        return str(text);
    }
    ScriptBuilder &sceneTitle(const QByteArray &text) { return byte(0x75).str(text); }
    // 0x13 jump and 0x14 call with a distance counted from the end of the command.
    ScriptBuilder &jump(int distance) { return byte(0x13).u16(distance); }
    ScriptBuilder &call(int distance) { return byte(0x14).u16(distance); }
    // A jump or call to a label, resolved when the script is taken.
    ScriptBuilder &jumpTo(const QString &label, int opcode = 0x13)
    {
        pendingJumps.insert(bodyBytes.size(), label);
        return byte(opcode).u16(0);
    }
    ScriptBuilder &label(const QString &name)
    {
        labels.insert(name, offset());
        return *this;
    }
    ScriptBuilder &ret(const QByteArray &params = QByteArray(4, '\0'))
    {
        return byte(0x15).raw(params);
    }
    ScriptBuilder &end() { return byte(0x00); }

    // The commands without the header, labels resolved.
    QByteArray body() const
    {
        QByteArray out = bodyBytes;
        for (auto it = pendingJumps.cbegin(); it != pendingJumps.cend(); ++it) {
            const int at = it.key();
            const int distance = labels.value(it.value()) - (8 + at + 3);
            out[at + 1] = char(distance & 0xFF);
            out[at + 2] = char((distance >> 8) & 0xFF);
        }
        return out;
    }

    // "OBJ", 0, the 32-bit little-endian file size, then the commands.
    QByteArray script() const { return withHeader(body()); }

    static QByteArray withHeader(const QByteArray &body)
    {
        const quint32 size = quint32(8 + body.size());
        QByteArray out("OBJ", 3);
        out += char(0);
        for (int i = 0; i < 4; ++i)
            out += char((size >> (8 * i)) & 0xFF);
        return out + body;
    }

private:
    QByteArray bodyBytes;
    QMap<int, QString> pendingJumps;
    QMap<QString, int> labels;
};
