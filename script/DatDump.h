#pragma once

#include <QString>

#include <functional>

class DatObject;

// Appends the text of "Print dat" for the model: commands, links and unresolved links. When
// takeOutput is set, the text is handed on as it is made, between two lines once the output
// holds a piece of some 65,000 characters, and at the end; each time the output is emptied.
void appendDatDump(const DatObject &datObject, QString &output,
                   const std::function<void(const QString &text)> &takeOutput = nullptr);
