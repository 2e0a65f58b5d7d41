#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The ways the tool writes a text so that it stays on one line of its outputs.
enum class EscapeStyle {
    TableCell, // a cell of the records and check tables: \\ \t \n \r, other control
               // characters (NUL included) and DEL as \xHH
    Json,      // a JSON string: \" \\ \n \r \t, other control characters as \u00xx
    Po,        // a PO string: \" \\ \n \t \r, other control characters and DEL as octal \ooo
};

// Appends text with the escapes of the style; quotes around it are the caller's.
void appendEscaped(QString &out, const QString &text, EscapeStyle style);
// The same, appended as UTF-8: what appendEscaped and then QString::toUtf8 make, without the
// text in between.
void appendEscaped(QByteArray &out, QStringView text, EscapeStyle style);

// Appends the decimal digits of value, as QByteArray::number writes them.
void appendNumber(QByteArray &out, qint64 value);
