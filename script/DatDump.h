#pragma once

#include <QString>

#include <functional>

class DatObject;
class Utf8Text;

// Appends the text of "Print dat" for the model: commands, links and unresolved links. When
// takeOutput is set, the text is handed on as it is made, between two lines once the output
// holds a piece of some 65,000 characters, and at the end; each time the output is emptied.
void appendDatDump(const DatObject &datObject, QString &output,
                   const std::function<void(const QString &text)> &takeOutput = nullptr);
// The same text as UTF-8 (the command-line tool's), in pieces of the same characters.
void appendDatDump(const DatObject &datObject, Utf8Text &output,
                   const std::function<void(const Utf8Text &text)> &takeOutput = nullptr);
