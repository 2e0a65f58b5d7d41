#pragma once

#include "app/GameWindows.h"
#include "script/GameProject.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

class MainWindow;
class QComboBox;
class QLineEdit;
class ExchangeFormat;
class QMenu;

// Installs the "Game" menu after the main window's other menus: "New game project...", "Open
// game project...", "Open Recent", the overview, the search and the build of the game. The
// session it makes is a child of the window.
void installGameMenu(MainWindow *window);

// The three folders of a new game project, the codec and the language.
class NewGameProjectDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewGameProjectDialog(QWidget *parent = nullptr);

    QLineEdit *scriptFolderEdit() const { return scripts; }
    QLineEdit *patchFolderEdit() const { return patches; }
    QLineEdit *outputFolderEdit() const { return output; }
    QComboBox *codecBox() const { return codec; }
    QLineEdit *languageEdit() const { return language; }

    GameProject project() const;
    // Accepts only a project whose folders checkGameProject takes; otherwise says why.
    void accept() override;

private:
    QLineEdit *scripts;
    QLineEdit *patches;
    QLineEdit *output;
    QComboBox *codec;
    QLineEdit *language;
};

// The game project open in the main window: its overview (filled by a scan on all cores, then
// following the open script's edits), its search and its build.
class GameProjectSession : public QObject {
    Q_OBJECT
public:
    explicit GameProjectSession(MainWindow *window);
    ~GameProjectSession() override;

    // The session of the window, made by installGameMenu.
    static GameProjectSession *of(MainWindow *window);

    // Reads the project file, shows the overview and scans the game. False (reported) when the
    // file cannot be read or the project is refused.
    bool openProject(const QString &path);
    // Writes a new project file and opens it.
    bool createProject(const GameProject &project, const QString &path);
    void newProjectFromDialog();
    void openProjectFromDialog();
    // Scans the game again (the cache gives the scripts that did not change).
    void rescan();

    bool hasProject() const { return !projectFile.isEmpty(); }
    const GameProject &project() const { return current; }
    QString projectFilePath() const { return projectFile; }
    bool isScanning() const { return scanner.isRunning(); }

    GameOverviewModel *overviewModel() { return &overview; }
    GameOverviewWindow *overviewWindow() const { return overviewView; }
    GameSearchWindow *searchWindow() const { return searchView; }
    GameBuildWindow *buildWindow() const { return buildView; }

    // Opens a script of the game in the main window at the record (its position among the
    // script's records); -1 opens it at its first untranslated record.
    bool openScript(int index, int record = -1);
    void showOverview();
    void showSearch();
    void showBuild();

    QStringList recentProjects() const;

    // The whole game to PO or CSV files in a folder the user chooses, and back into the patch
    // folder; one summary line per script and the total.
    void exportGameFromDialog(const ExchangeFormat &format);
    void importGameFromDialog();

    // Replace across the game: each script's changes as one step, saved to its patch at once
    // (the open script's as one step of its document, saved when the translator saves it); undo
    // takes one script's step back.
    void replaceInGame(const QVector<GameReplacement> &changes);
    void undoReplaceInGame(int index);

signals:
    void scanFinished();

private:
    void addRecentProject(const QString &path);
    void updateRecentMenu();
    void openScriptChanged();
    void recountOpenScript();

    MainWindow *window;
    QMenu *recentMenu = nullptr;
    GameProject current;
    QString projectFile;
    GameOverviewModel overview;
    GameScanner scanner;
    QPointer<GameOverviewWindow> overviewView;
    QPointer<GameSearchWindow> searchView;
    QPointer<GameBuildWindow> buildView;
    // The script of the game open in the main window, by its position; -1 while none is.
    int openIndex = -1;
    QTimer recount;
    GameReplaceHistory replaces;

    friend void installGameMenu(MainWindow *window);
};
