#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MainWindow;
class QAction;
class QMenu;
class QTextEdit;
class TranslationSpelling;
class WorkspaceWindow;

// Joins the records window, the workspace menu, spelling and the exchange files to the main
// window without touching its specified form: the menu "Workspace" comes after "Help", the
// records window is a window of its own that follows the main window's translation document,
// and the record on screen is followed through the main window's signals.
class TranslatorWorkspace : public QObject {
    Q_OBJECT

public:
    // The main window hands over its translation edit, for spelling, the Tab keys and the
    // matches that find selects; nothing else of its form is touched.
    TranslatorWorkspace(MainWindow *mainWindow, QTextEdit *translationEdit);
    ~TranslatorWorkspace() override;

    WorkspaceWindow &window() { return *records; }
    TranslationSpelling *spelling() const { return speller; }
    QMenu *menu() const { return workspaceMenu; }

    // Export to PO or CSV, import from one: the file dialogs, then the same rules as the
    // command-line tool. False when nothing was written or imported.
    bool exportTranslations();
    bool importTranslations();
    // Carries the translations of an older version of the script (its patch) over to the open
    // one: records whose source changed keep the old translation, marked for review.
    bool migrateTranslations();

private:
    void scriptShown();
    void recordShown(int record);
    void translationsReplaced();
    void codecChanged();
    void showMatchInEditor(int start, int length);

    MainWindow *mainWindow;
    QTextEdit *localizedEdit;
    std::unique_ptr<WorkspaceWindow> records;
    TranslationSpelling *speller = nullptr;
    QMenu *workspaceMenu = nullptr;
};
