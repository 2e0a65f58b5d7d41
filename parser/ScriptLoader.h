#pragma once

#include "parser/ScriptInterpreter.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class DatObject;
class QTextCodec;
class Utf8Text;

// Each function that prints has a twin printing UTF-8 (the command-line tool's), whose bytes are
// those of the QString one's text converted with toUtf8().

// What loading a script file appends to the parser's output, once its bytes are in data: the
// file line, the first three bytes as text and the length line. Leaves cursor at 8; a file
// shorter than that ends the text with the out-of-range line and leaves cursor where it failed.
void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      QString &output);
void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      Utf8Text &output);

// The script the parser window holds: the bytes of the file loaded last, the byte cursor and
// the return offsets of taken calls.
struct ScriptSession {
    QByteArray data;
    int cursor = 0;
    QVector<int> returnStack;
};

// What "Загрузка" does once the file is read: its bytes replace data, and the load report is
// appended.
void takeLoadedScript(const QString &path, const QByteArray &content, QTextCodec *codec,
                      QByteArray &data, int &cursor, QString &output);
void takeLoadedScript(const QString &path, const QByteArray &content, QTextCodec *codec,
                      QByteArray &data, int &cursor, Utf8Text &output);

// Reads the whole file and takes it as the window does. False plus the reason when the file
// cannot be read; data, cursor and the output are then as they were.
bool loadScript(const QString &path, QTextCodec *codec, QByteArray &data, int &cursor,
                QString &output, QString *error);

// "Начать": runs the interpreter once from the cursor into the model.
WalkResult walkScript(const QByteArray &data, int &cursor, QVector<int> &returnStack,
                      QTextCodec *codec, const WalkOptions &options, DatObject &model,
                      QString &output);
WalkResult walkScript(const QByteArray &data, int &cursor, QVector<int> &returnStack,
                      QTextCodec *codec, const WalkOptions &options, DatObject &model,
                      Utf8Text &output);

// What opening a script does, in the parser window (its load, then "Начать") and in the
// command-line tool alike.
struct OpenResult {
    bool loaded = false;
    // The file is shorter than its 8-byte header: the walk went on from where the header read
    // stopped, but the script did not load whole.
    bool headerCut = false;
    WalkResult walk;
};
// Reads the file, then takes and walks it. False in loaded, with "Can't open this file." and
// the system's reason in error ("Can't open this file. (No such file or directory)"), when it
// cannot be read whole; session, model and output are then as they were.
OpenResult loadAndWalk(const QString &path, QTextCodec *codec, const WalkOptions &options,
                       ScriptSession &session, DatObject &model, QString &output, QString *error);
OpenResult loadAndWalk(const QString &path, QTextCodec *codec, const WalkOptions &options,
                       ScriptSession &session, DatObject &model, Utf8Text &output, QString *error);
// The same for bytes read already (standard input, a file the caller read): path is the name
// the load report prints. It always loads.
OpenResult loadAndWalk(const QString &path, const QByteArray &content, QTextCodec *codec,
                       const WalkOptions &options, ScriptSession &session, DatObject &model,
                       QString &output);
OpenResult loadAndWalk(const QString &path, const QByteArray &content, QTextCodec *codec,
                       const WalkOptions &options, ScriptSession &session, DatObject &model,
                       Utf8Text &output);
