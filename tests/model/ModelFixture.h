#pragma once

#include "ScriptBuilder.h"
#include "script/DatObject.h"
#include "script/Messages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

// Records every message instead of showing it, for the life of one test.
class MessageRecorder {
public:
    MessageRecorder()
    {
        previous = setMessageHandler([this](const QString &text) { messages << text; });
    }
    ~MessageRecorder() { setMessageHandler(previous); }
    QStringList messages;

private:
    MessageHandler previous;
};

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// Names that no writer can open, as a table column "name": relative to a temporary directory
// with a folder named "folder" in it; the empty name is what a cancelled dialog hands on.
inline void addUnwritableNames()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("cancelled dialog") << QString();
    QTest::addRow("a directory") << "folder";
    QTest::addRow("a missing directory") << "missing/out.dat";
}

// Makes the folder of those names in dir and gives the path of the name.
inline QString unwritablePath(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.path()).mkdir("folder");
    return name.isEmpty() ? QString() : dir.filePath(name);
}

// One walked command as the interpreter hands it to the model.
struct WalkedCommand {
    int offset = 0;
    QByteArray bytes;
};

// Builds a script command by command and remembers where each one starts, so that tests can
// fill a model the way the interpreter does without walking the bytes.
class CommandList {
public:
    CommandList &dialogue(const QByteArray &voice, const QByteArray &text, int opcode = 0x03)
    {
        mark();
        builder.dialogue(voice, text, 0, opcode);
        return *this;
    }
    CommandList &sceneTitle(const QByteArray &text)
    {
        mark();
        builder.sceneTitle(text);
        return *this;
    }
    CommandList &jump(int distance)
    {
        mark();
        builder.jump(distance);
        return *this;
    }
    CommandList &call(int distance)
    {
        mark();
        builder.call(distance);
        return *this;
    }
    CommandList &jumpTo(const QString &label, int opcode = 0x13)
    {
        mark();
        builder.jumpTo(label, opcode);
        return *this;
    }
    CommandList &label(const QString &name)
    {
        builder.label(name);
        return *this;
    }
    CommandList &end()
    {
        mark();
        builder.end();
        return *this;
    }
    CommandList &raw(const QByteArray &bytes)
    {
        mark();
        builder.raw(bytes);
        return *this;
    }

    int count() const { return starts.size(); }

    // The commands in file order, labels resolved.
    QVector<WalkedCommand> commands() const
    {
        const QByteArray body = builder.body();
        QVector<WalkedCommand> out;
        for (int i = 0; i < starts.size(); ++i) {
            const int begin = starts.at(i) - 8;
            const int end = i + 1 < starts.size() ? starts.at(i + 1) - 8 : body.size();
            out.append({starts.at(i), body.mid(begin, end - begin)});
        }
        return out;
    }

    QByteArray script() const { return builder.script(); }

    // Hands every command to the model in file order, as a walk without goto does.
    void fill(DatObject &model) const
    {
        for (const WalkedCommand &command : commands())
            model.addCommand(command.offset, command.bytes);
    }
    // The same, every command a range of the one script, as a walk hands them over.
    void fillAsRanges(DatObject &model) const
    {
        const QByteArray whole = builder.script();
        CommandRanges ranges(CommandBytes(whole), starts.size());
        for (int i = 0; i < starts.size(); ++i) {
            const int end = i + 1 < starts.size() ? starts.at(i + 1) : whole.size();
            model.addCommand(starts.at(i), ranges.range(starts.at(i), end - starts.at(i)));
        }
    }

private:
    void mark() { starts.append(builder.offset()); }

    ScriptBuilder builder;
    QVector<int> starts;
};
