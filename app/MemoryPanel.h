#pragma once

#include "project/GameReplace.h"
#include "script/CharacterSubstitutes.h"
#include "script/Glossary.h"
#include "script/TranslationMemory.h"

#include <QTimer>
#include <QVector>

#include <functional>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextCodec;
class QTextEdit;
class TranslationDocument;

// The translation memory beside the record on screen: exact matches first (with how often each
// translation is used), then fuzzy ones with their percent and the differences of their source
// highlighted; Ctrl+1 to Ctrl+9 (or a double click) put a match into the record. The source
// shows the glossary's terms highlighted with their translations beside it, and "Add term" takes
// the selected words of the source. When the translator leaves a translated record whose source
// stands untranslated in other records (of the whole game when a game project is open), the
// panel offers to fill them ("37 other records have this source"), marked "needs review" unless
// the translator says they are final. A window of its
// own: it talks to the record editor only through the document.
class MemoryPanel : public QWidget {
    Q_OBJECT

public:
    // The memory and the glossary are the project's; they must outlive the panel. The panel keeps
    // the memory current with the document's translations as they change.
    MemoryPanel(TranslationDocument *document, TranslationMemory *memory, Glossary *glossary,
                QWidget *parent = nullptr);
    ~MemoryPanel() override;

    // The record on screen (a command index), -1 for none.
    void showRecord(int command);
    int shownRecord() const { return current; }
    const QVector<MemoryMatch> &shownMatches() const { return matches; }
    int threshold() const;
    void setThreshold(int percent);

    // Puts the match's translation into the record on screen as one step; false when there is
    // no such match.
    bool insertMatch(int index);

    // The offer to fill the other untranslated records with the source of the record left.
    bool isFillOffered() const;
    QString fillOfferText() const;
    // Fills them as one step; needs review unless final. The number filled.
    int fillOthers(bool final);

    // The glossary's terms in the source on screen, and what the panel shows of them.
    QVector<TermHit> shownTerms() const;
    QString termsText() const;
    // Adds the selected text of the source as a term with the translation typed beside it.
    bool addTermFromSelection();
    QTextEdit *sourceView() const { return source; }
    QLineEdit *termTranslationEdit() const { return termTranslation; }
    QTableWidget *matchTable() const { return table; }

    // The script's name in the memory's origins ("chapter1/s0001.dat" in a game project), from
    // the document's script path; by default the path itself.
    void setScriptNamer(const std::function<QString(const QString &scriptPath)> &namer);
    // Takes every translated record of the document into the memory.
    void takeDocumentIntoMemory();

    // With a game project open, the fill reaches the other scripts of the game: find gives
    // their untranslated records of a source (by its memory key), write fills them (after set,
    // needs review unless final) in their patches and returns how many it filled.
    struct GameFill {
        std::function<QVector<GameReplacement>(const QString &sourceKey)> find;
        std::function<int(const QVector<GameReplacement> &changes, bool final)> write;
    };
    void setGameFill(const GameFill &fill) { gameFill = fill; }

signals:
    void glossaryChanged();

private:
    void refresh();
    void recordChanged(int command);
    void offerFill(int leftCommand);
    QString origin(int command) const;

    TranslationDocument *document;
    TranslationMemory *memory;
    Glossary *glossary;
    std::function<QString(const QString &)> scriptNamer;
    int current = -1;
    int fillSource = -1; // the record whose source the offer is about
    QVector<int> fillTargets;
    GameFill gameFill;
    QVector<GameReplacement> gameTargets; // in the other scripts of the game
    QVector<MemoryMatch> matches;
    QTextEdit *source;
    QLabel *terms;
    QLineEdit *termTranslation;
    QPushButton *addTerm;
    QSpinBox *thresholdBox;
    QTableWidget *table;
    QWidget *fillBar;
    QLabel *fillLabel;
    QTimer refreshLater;
};

// Pre-translation of the document's untranslated records from the memory, as one step of its
// history that undo takes back whole; every filled record is marked "needs review". The number
// filled; summary receives the counts.
int preTranslateDocument(TranslationDocument &document, const TranslationMemory &memory,
                         const PreTranslateOptions &options, PreTranslateSummary *summary);

// What the "?×N" label's tooltip says of a text the codec cannot hold all of: one line per
// character with its substitute ("« U+00AB → “ U+201C").
QString substitutesTooltip(const QString &text, QTextCodec *codec,
                           const CharacterSubstitutes &substitutes);

// Applies the substitutes to the record's translation after showing the change and asking
// (Questions::confirm): one step. False when nothing changed (nothing to replace, or the user
// said no).
bool applySubstitutes(TranslationDocument &document, int command, QTextCodec *codec,
                      const CharacterSubstitutes &substitutes);

// The same for every record of the document, as one step, after one question that names the
// records and the replacements. The number of records changed.
int applySubstitutesToAll(TranslationDocument &document, QTextCodec *codec,
                          const CharacterSubstitutes &substitutes);
