#pragma once

#include <QString>

class DatObject;

// Appends the text of "Print dat" for the model: commands, links and unresolved links.
void appendDatDump(const DatObject &datObject, QString &output);
