#pragma once

#include "project/GameScan.h"
#include "project/GameSearch.h"

#include <QString>
#include <QVector>

#include <map>
#include <memory>

class TranslationDocument;

// One translation that a replace over the game changes.
struct GameReplacement {
    int script = -1; // position in the scans
    int record = -1; // position among the script's records
    int command = -1;
    QString before;
    QString after;
    // A fill of the same source: the record is changed only while it is still untranslated
    // (whatever its text), and a script without a patch gets one. Otherwise the record is
    // changed only while its text is still before.
    bool whileUntranslated = false;
    bool needsReview = false; // the record is marked "needs review" with the change
};
Q_DECLARE_TYPEINFO(GameReplacement, Q_MOVABLE_TYPE);

// Every translation that replacing the search's matches with the replacement would change, in
// script and record order. Only translations are replaced: a search of the source, the speaker or
// the voice finds the records, and their translations change where the pattern stands in them.
QVector<GameReplacement> previewGameReplace(const QVector<ScriptScan> &scans,
                                            const GameSearch &search, const QString &replacement);

// The replaces made in the patches of scripts that are not open: each script's replace is one
// step of a document of its own, saved to its patch at once, and taken back whole by undo.
class GameReplaceHistory {
public:
    GameReplaceHistory();
    ~GameReplaceHistory();

    // Walks the script, loads its patch (its count of texts must be the script's), changes the
    // records as one step and saves the patch with its review marks. False plus the reason;
    // nothing is written then.
    // what names the step; applied, when given, receives how many records it changed.
    bool apply(const GameProject &project, const QString &relativePath,
               const QVector<GameReplacement> &changes, QString *error,
               const QString &what = QStringLiteral("Replace in the game"), int *applied = nullptr);
    bool canUndo(const QString &relativePath) const;
    // Takes the script's latest replace back and saves its patch again.
    bool undo(const QString &relativePath, QString *error);
    // The scripts with a replace to take back, in the order of their paths.
    QStringList scripts() const;

private:
    std::map<QString, std::unique_ptr<TranslationDocument>> documents;
    std::map<QString, QString> patches;
    std::map<QString, QString> gameFolders; // the real path of each script's game folder
};
