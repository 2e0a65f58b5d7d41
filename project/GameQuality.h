#pragma once

#include "project/GameScan.h"
#include "script/QualityChecks.h"
#include "script/TranslationMemory.h"

#include <QVector>

// The scans of a game as the translation memory and the quality checks take them.

// Every translated record of the scans, as an entry of the memory whose origin is the record
// ("chapter1/s0001.dat#12"), made at when.
QVector<MemoryEntry> memoryEntriesOf(const QVector<ScriptScan> &scans, const QDateTime &when);

// One scanned script's records for the checks; marks silence checks.
QualityChecks::ScriptTexts scriptTextsOf(const ScriptScan &scan, const ReviewMarks &marks);
