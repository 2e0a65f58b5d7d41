#pragma once

#include "ScriptBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

// A script for the command-line tests, named for what it shows.
struct CliFixture {
    const char *name;
    QByteArray bytes;
};

inline QByteArray sjis(const char *utf8)
{
    return ScriptBuilder::sjis(QString::fromUtf8(utf8));
}

// Records of every kind with texts that exchange files find hard: line feeds, quotes, an empty
// text, a tab, Cyrillic and Japanese; a backward and a forward jump and a name-plate chain.
inline QByteArray recordsScript()
{
    ScriptBuilder b;
    b.byte(0x1A);
    b.sceneTitle(sjis("第一話　港町の朝"));
    b.byte(0x1B);
    b.label("top");
    b.dialogue("V0001", sjis("おはよう！"));
    b.dialogue("V0002", sjis("一行目\n二行目"), 0x05);
    b.dialogue("", sjis("\"引用\" と 'quote'"));
    b.jumpTo("after");
    b.dialogue("V0004", QByteArray(), 0, 0x69);
    b.label("after");
    b.dialogue("V0005", sjis("タブ\tの後"));
    b.dialogue("V0006", sjis("Привет, мир"));
    b.dialogue("V0007", sjis("末尾の改行\n"));
    b.byte(0x3D).byte(0x01).u16(8).u16(0);
    b.byte(0x30).raw(QByteArray(4, '\0'));
    b.sceneTitle(sjis("終わり"));
    // A backward jump that a walk with goto on jumps over, so that such a walk ends.
    b.jumpTo("fin");
    b.jumpTo("top");
    b.label("fin");
    b.end();
    return b.script();
}

// Scripts whose walks end in each of the ways the exit code tells apart.
inline QVector<CliFixture> walkFixtures()
{
    QVector<CliFixture> fixtures;
    fixtures.append({"complete", recordsScript()});
    {
        ScriptBuilder b;
        b.dialogue("V1", sjis("壊れる前")).byte(0xFF).byte(0x01).byte(0x02);
        fixtures.append({"unknown opcode", b.script()});
    }
    {
        ScriptBuilder b;
        b.dialogue("V1", sjis("最初")).byte(0x03).u16(5).raw("V1");
        fixtures.append({"dialogue cut short", b.script()});
    }
    {
        ScriptBuilder b;
        b.dialogue("V1", sjis("跳ぶ")).jump(2).dialogue("V2", sjis("中")).end();
        fixtures.append({"jump into a command", b.script()});
    }
    {
        ScriptBuilder b;
        b.jump(1).byte(0xFF);
        fixtures.append({"unresolved and broken", b.script()});
    }
    fixtures.append({"shorter than the header", QByteArray("OBJ\0\x05", 5)});
    fixtures.append({"empty file", QByteArray()});
    {
        ScriptBuilder b;
        b.jumpTo("body").label("sub").dialogue("V9", sjis("呼ばれた")).ret();
        b.label("body").jumpTo("sub", 0x14).sceneTitle(sjis("戻った")).byte(0x1B).end();
        fixtures.append({"call and return", b.script()});
    }
    return fixtures;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One run of the built tool.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Decoded whole: a walk's text may hold zero characters.
    QString outText() const { return QString::fromUtf8(out.constData(), out.size()); }
    QString errText() const { return QString::fromUtf8(err.constData(), err.size()); }
};

// Where a run reads and writes beside its arguments.
struct CliStreams {
    QString workingDirectory;
    QByteArray input;                  // standard input; closed at once when empty
    QString standardOutputFile;        // standard output goes there instead of the pipe
    bool appendStandardOutput = false; // as ">>" does, instead of ">"
    QString standardInputFile;         // standard input comes from there instead of input
    QStringList runAs;                 // a program and its arguments that run the tool
};

inline CliRun runCliWith(const QStringList &arguments, const CliStreams &streams)
{
    QProcess process;
    if (!streams.workingDirectory.isEmpty())
        process.setWorkingDirectory(streams.workingDirectory);
    if (!streams.standardOutputFile.isEmpty())
        process.setStandardOutputFile(streams.standardOutputFile, streams.appendStandardOutput
                                                                      ? QIODevice::Append
                                                                      : QIODevice::Truncate);
    if (!streams.standardInputFile.isEmpty())
        process.setStandardInputFile(streams.standardInputFile);
    if (streams.runAs.isEmpty()) {
        process.start(QStringLiteral(ZELVAR_CLI_PATH), arguments);
    } else {
        process.start(streams.runAs.first(), streams.runAs.mid(1)
                                                 << QStringLiteral(ZELVAR_CLI_PATH) << arguments);
    }
    if (!streams.input.isEmpty())
        process.write(streams.input);
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun runCli(const QStringList &arguments, const QString &workingDirectory = QString())
{
    CliStreams streams;
    streams.workingDirectory = workingDirectory;
    return runCliWith(arguments, streams);
}
