/*
 * Turns a script file into printed text: the bytes are read, the header is reported, and the
 * interpreter walks on from where the report left the cursor. The steps are templates over the
 * kind of text, QString or Utf8Text, and the public functions at the end only choose that type.
 * The steps are tied together by one cursor that the caller owns, so the header report has to run
 * before the walk, even when nobody will see its text.
 */
#include "parser/ScriptLoader.h"

#include "parser/ByteReader.h"
#include "script/Utf8Text.h"
#include "script/FileIO.h"

namespace {

// The path line is written before the first read, so it also heads the report of a file too short
// for its header. After a full header the cursor stands at 8.
template <class Text>
void appendReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                  Text &output)
{
    using namespace OutputFormat;
    // The reader needs a QString to print into, while output may be UTF-8. It gets this scratch
    // string, and the signature goes straight to output through readText's second argument.
    QString unread;
    ByteReader reader(data, cursor, codec, unread);
    appendText(output, QStringLiteral("Файл \""));
    appendText(output, path);
    appendText(output, QStringLiteral("\"\n\n"));
    try {
        // The header: the signature as text, then the file length it records.
        cursor = 0;
        reader.readText(3, output);
        appendAscii(output, "\n", 1);
        // The signature took bytes 0 to 2; byte 3 is skipped and the length field fills bytes 4 to
        // 7.
        cursor = 4;
        // The recorded length is only printed, never compared with data.size().
        const int length = reader.readInt32();
        appendText(output, QStringLiteral("Длина файла "));
        appendDecimal(output, length);
        appendText(output, QStringLiteral(" байт\n"));
    } catch (const ReadError &error) {
        // A file too short for its header: the reader's only error is OutOfRange.
        appendErrorLine(output, "out of range!", error.cursor);
    }
}

template <class Text>
void take(const QString &path, const QByteArray &content, QTextCodec *codec, QByteArray &data,
          int &cursor, Text &output)
{
    // This has to come before the report, which reads from data. QByteArray shares its bytes, so
    // the assignment does not duplicate the script.
    data = content;
    // A file shorter than its header ends the report with the out-of-range line; the load
    // report catches the reader's error itself.
    appendReport(path, data, cursor, codec, output);
}

template <class Text>
bool load(const QString &path, QTextCodec *codec, QByteArray &data, int &cursor, Text &output,
          QString *error)
{
    // Reading into a local leaves data, cursor and output as they were when the read fails.
    QByteArray content;
    if (!readWholeFile(path, &content, error))
        return false;
    take(path, content, codec, data, cursor, output);
    return true;
}

// The file's bytes, or false with the error and the system's reason behind it.
bool readScript(const QString &path, QByteArray *content, QString *error)
{
    QString text, reason;
    if (readWholeFile(path, content, &text, &reason))
        return true;
    // The caller may pass null for error. The two-argument arg() fills both places in one pass, so
    // a "%2" inside text is not taken for a placeholder.
    if (error)
        *error = reason.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, reason);
    return false;
}

// WalkState refers to the caller's data, cursor, stack and model, so the results land there and
// these must outlive the call. The options are copied. The interpreter clears the model first, but
// returnStack goes in as it stands.
template <class Text>
WalkResult walk(const QByteArray &data, int &cursor, QVector<int> &returnStack, QTextCodec *codec,
                const WalkOptions &options, DatObject &model, Text &output)
{
    WalkState state(data, cursor, codec, returnStack, options, model);
    return runInterpreter(state, output);
}

template <class Text>
OpenResult open(const QString &path, const QByteArray &content, QTextCodec *codec,
                const WalkOptions &options, ScriptSession &session, DatObject &model, Text &output)
{
    OpenResult result;
    // The load report is printed text as much as the walk's: a quiet open makes none.
    Text loadReport;
    // A quiet open still makes the report, into a throwaway text, because that moves the cursor
    // past the header. Otherwise the report stays in output, where the walk counts it towards its
    // limit and hands it on with the first piece.
    take(path, content, codec, session.data, session.cursor, options.quiet ? loadReport : output);
    result.loaded = true;
    // The header needs 4 + 4 = 8 bytes: with 6, the length read at 4 runs out of range. The flag
    // only informs the caller; the walk below runs either way.
    result.headerCut = session.data.size() < 8;
    result.walk =
        walk(session.data, session.cursor, session.returnStack, codec, options, model, output);
    return result;
}

template <class Text>
OpenResult open(const QString &path, QTextCodec *codec, const WalkOptions &options,
                ScriptSession &session, DatObject &model, Text &output, QString *error)
{
    QByteArray content;
    // On failure session, model and output stay untouched, and the reason is in error.
    if (!readScript(path, &content, error))
        return OpenResult();
    return open(path, content, codec, options, session, model, output);
}

} // namespace

// Sets the caller's cursor itself, whatever it held before.
void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      QString &output)
{
    appendReport(path, data, cursor, codec, output);
}

void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      Utf8Text &output)
{
    appendReport(path, data, cursor, codec, output);
}

void takeLoadedScript(const QString &path, const QByteArray &content, QTextCodec *codec,
                      QByteArray &data, int &cursor, QString &output)
{
    take(path, content, codec, data, cursor, output);
}

void takeLoadedScript(const QString &path, const QByteArray &content, QTextCodec *codec,
                      QByteArray &data, int &cursor, Utf8Text &output)
{
    take(path, content, codec, data, cursor, output);
}

bool loadScript(const QString &path, QTextCodec *codec, QByteArray &data, int &cursor,
                QString &output, QString *error)
{
    return load(path, codec, data, cursor, output, error);
}

WalkResult walkScript(const QByteArray &data, int &cursor, QVector<int> &returnStack,
                      QTextCodec *codec, const WalkOptions &options, DatObject &model,
                      QString &output)
{
    return walk(data, cursor, returnStack, codec, options, model, output);
}

WalkResult walkScript(const QByteArray &data, int &cursor, QVector<int> &returnStack,
                      QTextCodec *codec, const WalkOptions &options, DatObject &model,
                      Utf8Text &output)
{
    return walk(data, cursor, returnStack, codec, options, model, output);
}

OpenResult loadAndWalk(const QString &path, QTextCodec *codec, const WalkOptions &options,
                       ScriptSession &session, DatObject &model, QString &output, QString *error)
{
    return open(path, codec, options, session, model, output, error);
}

OpenResult loadAndWalk(const QString &path, QTextCodec *codec, const WalkOptions &options,
                       ScriptSession &session, DatObject &model, Utf8Text &output, QString *error)
{
    return open(path, codec, options, session, model, output, error);
}

// For bytes already in memory: nothing is read from disk, hence no error parameter, and path
// serves only as the name in the report.
OpenResult loadAndWalk(const QString &path, const QByteArray &content, QTextCodec *codec,
                       const WalkOptions &options, ScriptSession &session, DatObject &model,
                       QString &output)
{
    return open(path, content, codec, options, session, model, output);
}

OpenResult loadAndWalk(const QString &path, const QByteArray &content, QTextCodec *codec,
                       const WalkOptions &options, ScriptSession &session, DatObject &model,
                       Utf8Text &output)
{
    return open(path, content, codec, options, session, model, output);
}
