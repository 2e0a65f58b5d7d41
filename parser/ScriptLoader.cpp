#include "parser/ScriptLoader.h"

#include "parser/ByteReader.h"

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
