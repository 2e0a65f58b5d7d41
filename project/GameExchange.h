#pragma once

#include "script/GameProject.h"

#include <QString>
#include <QStringList>
#include <QVector>

class ExchangeFormat;

// One script's part of a whole-game export or import: its summary line and the lines about its
// entries, each beginning with its file.
struct ScriptExchange {
    QString relativePath;
    bool failed = false;
    bool skipped = false; // import: no PO or CSV file for it
    QStringList messages;
    int records = 0;
    int translated = 0, untranslated = 0, fuzzy = 0, moved = 0, leftOut = 0;
};

// Writes every script of the game, with the translations and review marks of its patch, into
// FOLDER at its relative path as a PO file or a CSV table, as "zelvar-cli export game/ patches/
// --out-dir FOLDER" writes them. A folder that is the game's own, inside it or holding it is
// refused. False plus the reason when the project is refused or cannot be listed.
bool exportGame(const GameProject &project, const ExchangeFormat &format, const QString &folder,
                QVector<ScriptExchange> *results, QString *error);

// Reads for every script the PO file (else the CSV table) at its relative path below FOLDER and
// writes its patch into the project's patch folder with its review marks, as "zelvar-cli import
// game/ FOLDER --out-dir patches/" does. A script without such a file is skipped.
bool importGame(const GameProject &project, const QString &folder, QVector<ScriptExchange> *results,
                QString *error);

// "120 scripts: translated T, untranslated U, fuzzy F, moved M, left out L; 2 failed".
QString exchangeTotalText(const QVector<ScriptExchange> &results);
