#pragma once

#include "project/GameReplace.h"
#include "script/CharacterSubstitutes.h"
#include "script/Glossary.h"
#include "script/TranslationMemory.h"

#include <QDialog>
#include <QObject>
#include <QString>

class ChecksWindow;
class GameChecksWindow;
class GameProjectSession;
class MainWindow;
class MemoryPanel;
class QCheckBox;
class QSpinBox;
class QTextCodec;

// Installs the "Quality" menu after the main window's other menus: the translation memory panel,
// the Checks window, pre-translation, the memory's TMX files, the glossary and the character
// substitutes. The session it makes is a child of the window.
void installQualityMenu(MainWindow *window);

// The memory, the glossary and the substitutes of the main window's work, with their windows.
class QualitySession : public QObject {
    Q_OBJECT
public:
    explicit QualitySession(MainWindow *window);
    ~QualitySession() override;

    static QualitySession *of(MainWindow *window);

    TranslationMemory &memory() { return translationMemory; }
    Glossary &glossary() { return terms; }
    CharacterSubstitutes &substitutes() { return table; }
    MemoryPanel &memoryPanel() { return *panel; }
    ChecksWindow &checksWindow() { return *checks; }

    void showMemoryPanel();
    void showChecks();
    // The checks over every script of the open game project; false without one.
    bool showGameChecks();
    GameChecksWindow &gameChecksWindow() { return *gameChecks; }
    // Pre-translates the open script from the memory as one step and reports the summary.
    int preTranslate(bool fuzzy, int threshold);
    void preTranslateFromDialog();
    // Adds the TMX file to the memory (reported), or writes the memory as one.
    bool addTmxFile(const QString &path);
    void addTmxFromDialog();
    bool saveMemoryAsTmx(const QString &path);
    void saveMemoryFromDialog();
    // The glossary's CSV file: read, or written (also after every term added).
    bool openGlossary(const QString &path);
    void openGlossaryFromDialog();
    bool saveGlossary(const QString &path);
    void saveGlossaryFromDialog();
    int seedGlossary();
    // Adds the terms of a TBX termbase to the glossary (Japanese terms, translated into the game
    // project's language, by default a new project's), reported, and saves the glossary where it
    // has a file.
    bool importTbx(const QString &path);
    void importTbxFromDialog();
    // Takes the last fill of the same source in the other scripts of the game back, each
    // script's patch saved again; the number of scripts.
    int undoGameFill();
    // The substitutes applied to the record on screen after a preview.
    bool substituteInShownRecord();
    int substituteInScript();

private:
    // A file of the memory or the glossary is never written over the open script, its text patch
    // or review file, nor into the game (with a game project open); false after the message
    // that names the file and the reason.
    bool mayWrite(const QString &path, const QString &what) const;
    // The glossary and the substitutes of a game project: PROJECT.glossary.csv and
    // PROJECT.substitutes.csv beside PROJECT.zgp, taken once when the project is first read.
    void takeProjectFiles(const QString &projectFile);
    // The fill of the same source over the other scripts of the game: their untranslated
    // records of the source, and each script's fill written to its patch as one step (the
    // replace over the game's road), reported, then the game read again.
    QVector<GameReplacement> untranslatedInOtherScripts(GameProjectSession *game,
                                                        const QString &sourceKey) const;
    int fillOtherScripts(GameProjectSession *game, const QVector<GameReplacement> &changes);

    MainWindow *window;
    QString takenProject;
    TranslationMemory translationMemory;
    Glossary terms;
    QString glossaryPath;
    CharacterSubstitutes table;
    QTextCodec *tableCodec;
    MemoryPanel *panel;
    ChecksWindow *checks;
    GameChecksWindow *gameChecks;
    GameReplaceHistory fills;
    QStringList lastFill; // the scripts the last fill over the game wrote
};

// Pre-translation's choices: exact matches only, or fuzzy ones too from a percent.
class PreTranslateDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreTranslateDialog(QWidget *parent = nullptr);
    QCheckBox *fuzzyBox() const { return fuzzy; }
    QSpinBox *thresholdBox() const { return threshold; }

private:
    QCheckBox *fuzzy;
    QSpinBox *threshold;
};

// The tooltip of the record editor's length: the characters the codec cannot hold, each with
// the substitute the window's quality session has for it ("« U+00AB → “ U+201C"), and where to
// apply them; empty when the codec holds the whole text.
QString unencodableTooltip(MainWindow *window, const QString &text);

// The save check of the script, before the file dialog: the question that lists the texts that
// will not be saved as shown (too long, or with characters the codec cannot hold). Where the
// window's substitutes (the defaults of the codec without a quality session) cover some of
// those characters, the question names each one and offers to put them in the affected records
// as one step of the document's history before saving; a question about what is left then
// follows. Cancel when the user stops (a substitution made is then taken back), Save to save
// the texts as they are, Substituted to save after the substitution (taken back by
// takeBackSubstitution when the save does not happen).
enum class ScriptSaveCheck { Cancel, Save, Substituted };
ScriptSaveCheck checkScriptSave(MainWindow *window, QTextCodec *codec, const QString &codecName);
void takeBackSubstitution(MainWindow *window);
