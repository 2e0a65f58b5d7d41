#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// What loading a script file appends to the parser's output, once its bytes are in data: the
// file line, the first three bytes as text and the length line. Leaves cursor at 8; a file
// shorter than that ends the text with the out-of-range line and leaves cursor where it failed.
void appendLoadReport(const QString &path, const QByteArray &data, int &cursor, QTextCodec *codec,
                      QString &output);
