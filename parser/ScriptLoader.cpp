#include "parser/ScriptLoader.h"

#include "parser/ByteReader.h"
#include "script/FileIO.h"

void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      QString &output)
{
    ByteReader reader(data, cursor, codec, output);
    output += QStringLiteral("Файл \"");
    output += path;
    output += QStringLiteral("\"\n\n");
    try {
        // The header: the signature as text, then the file length it records.
        cursor = 0;
        reader.readText(3);
        output += QLatin1Char('\n');
        cursor = 4;
        const int length = reader.readInt32();
        output += QStringLiteral("Длина файла ");
        OutputFormat::appendDecimal(output, length);
        output += QStringLiteral(" байт\n");
    } catch (const ReadError &error) {
        // A file too short for its header: the reader's only error is OutOfRange.
        output += outOfRangeText(error.cursor);
    }
}

void takeLoadedScript(const QString &path, const QByteArray &content, QTextCodec *codec,
                      QByteArray &data, int &cursor, QString &output)
{
    data = content;
    // A file shorter than its header ends the report with the out-of-range line; the load
    // report catches the reader's error itself.
    appendLoadReport(path, data, cursor, codec, output);
}

bool loadScript(const QString &path, QTextCodec *codec, QByteArray &data, int &cursor,
                QString &output, QString *error)
{
    QByteArray content;
    if (!readWholeFile(path, &content, error))
        return false;
    takeLoadedScript(path, content, codec, data, cursor, output);
    return true;
}

WalkResult walkScript(const QByteArray &data, int &cursor, QVector<int> &returnStack,
                      QTextCodec *codec, const WalkOptions &options, DatObject &model,
                      QString &output)
{
    WalkState state{data,
                    cursor,
                    codec,
                    returnStack,
                    options.executeGoto,
                    options.fillDatObject,
                    model,
                    options.outputLimit};
    state.quiet = options.quiet;
    state.takeOutput = options.takeOutput;
    return runInterpreter(state, output);
}

OpenResult loadAndWalk(const QString &path, QTextCodec *codec, const WalkOptions &options,
                       ScriptSession &session, DatObject &model, QString &output, QString *error)
{
    OpenResult result;
    // The load report is printed text as much as the walk's: a quiet open makes none.
    QString loadReport;
    result.loaded = loadScript(path, codec, session.data, session.cursor,
                               options.quiet ? loadReport : output, error);
    if (!result.loaded)
        return result;
    result.headerCut = session.data.size() < 8;
    result.walk = walkScript(session.data, session.cursor, session.returnStack, codec, options,
                             model, output);
    return result;
}
