#pragma once

#include "app/AboutDialog.h"
#include "app/RecordTextMapping.h"
#include "bootbin/BootBinEditor.h"
#include "parser/DatParser.h"
#include "sjis/ShiftJisCoder.h"

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QKeySequence;
class QMenu;
class TranslationDocument;
class TranslatorWorkspace;
class QCloseEvent;
class QSettings;
class QTextCodec;

namespace Ui {
class MainWindow;
}

// The codec in which localized text is measured and saved; the main window's combo box chooses
// it. Not owned: the toolkit's codec registry keeps its codecs for the whole run.
extern QTextCodec *localizedTextCodec;

// The translator's workspace: opens a script through the parser window, shows one record at a
// time with its source and localized text, and saves the script or its texts. It never drops
// translations that differ from the last save without asking.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens the script at the path with the Japanese codec and shows its first record. False when
    // nothing was opened (the user kept unsaved work, or the file could not be loaded); the
    // model, the record and the widgets are then unchanged.
    bool openScript(const QString &path);
    // Opens a script of a game project: the script with its source codec, then its patch from the
    // project's patch folder (the count checked as "Load patch from file" checks it), which
    // "Save patch to file" then proposes; the translations are measured in localizedCodec, and
    // the record at position record among the records is shown. False when nothing was opened.
    bool openGameScript(const QString &scriptPath, const QString &patchPath,
                        QTextCodec *sourceCodec, QTextCodec *localizedCodec, int record);
    // Puts the path at the top of the recent-file list, with the codec its texts are read in
    // (Shift-JIS when none is given), and rebuilds the menu.
    void addRecentFile(const QString &path, QTextCodec *codec = nullptr);

    // The open script and its translations; the same object for the whole run.
    TranslationDocument &document() { return *translation; }

    // True while some translation or review mark differs from the last save.
    bool hasUnsavedTranslations() const;
    // The script the model was walked from; empty while none is.
    QString scriptFilePath() const;

    // For the records window: the model, the record on screen (-1 while none is), and a jump.
    DatObject &model() { return datParser.datObject; }
    int shownRecord() const { return currentRecord; }
    void goToRecord(int record);

signals:
    // A walk replaced the model and its first record (if any) is on screen.
    void scriptShown();
    void recordShown(int record);
    // The change handler stored the record's text; edited when it differs from what was there.
    void recordTextStored(int record, bool edited);
    void localizedCodecChanged();
    // A patch or a recovery replaced the texts of records other than the one on screen.
    void translationsReplaced();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Every slot runs its work through ToolWindow::runHandler: an exception, a failed allocation
    // among them, is shown as a message and the translations in memory stay as they were.
private slots:
    void on_actionLoad_obj_triggered();
    void on_pushButton_prevRec_clicked();
    void on_pushButton_nextRec_clicked();
    void on_textEdit_localized_textChanged();
    void on_actionAbout_triggered();
    void on_actionSave_localized_file_triggered();
    void on_actionParser_Window_triggered();
    void on_pushButton_compress_clicked();
    void on_actionSave_patch_to_file_triggered();
    void on_actionLoad_patch_from_file_triggered();
    void on_actionBoot_bin_patcher_triggered();
    void on_comboBox_currentIndexChanged(int index);
    void on_actionOpen_script_file_in_CP1251_triggered();
    void on_actionShift_JIS_to_hex_triggered();
    void openRecent();

    // The parser window has walked a script: the editor shows the new model.
    void showReplacedModel();
    void recordLoadedScript(const QString &path);

private:
    // Opens a script with the given source codec through the parser window's Load dialog.
    void openScriptFromDialog(QTextCodec *sourceCodec);
    // The common road of every open: asks about unsaved translations, loads with the codec,
    // asks before walking a file that is no script, and walks.
    bool openScriptWith(QTextCodec *sourceCodec, const std::function<bool()> &load);
    // Sets the model's source codec and runs load. A cancelled or failed load gives the model its
    // codec back; the script on screen and its translations stay as they were.
    bool loadWithSourceCodec(QTextCodec *sourceCodec, const std::function<bool()> &load);
    // Shows the record on screen again, or another one; the editor then stores into it.
    void showRecord();
    void showRecord(int record);
    void stepTo(int record);
    // The change handler's work: stores the edit's text into the record on screen.
    void storeShownText();
    void showNewModel();
    void saveScriptFromDialog();
    void loadPatchFromDialog();
    void openRecentEntry(QAction *action);
    void clearRecordDisplay();
    void updateRecentFileActions();

    // Unsaved work: the document compares each record with the last save.
    bool mayDropTranslations();
    bool savePatchFromDialog();
    bool savePatchTo(QString fileName);
    void updateTitle();
    // The text patch of the same name beside the script; offered when the script is opened.
    QString patchBesideScript() const;
    void offerPatchBesideScript();
    bool loadPatchFile(const QString &fileName);

    // The document changed a record: the editor shows what it holds now.
    void followRecordText(int record);
    void followRecordsChanged(const QVector<int> &records);
    // Puts the stored text into the edit without the closing line feed, and the caret after
    // what changed when the record is the one already on screen.
    void showStoredText(int record, bool sameRecord);
    // Ctrl+Z and Ctrl+Shift+Z in the translation edit: the steps of the record on screen.
    void undoInShownRecord(bool redo);

    // The translator's keys beside the specified ones: "Save patch" and "Save patch as..." at
    // the end of "File", the menu "Translation" after the other menus, the list of keys in
    // "Help". Each works in the records window too.
    void buildTranslationActions();
    QAction *addTranslationAction(QMenu *menu, const char *name, const QString &text,
                                  const QKeySequence &shortcut);
    void copySourceIntoTranslation();
    void revertToSource();
    void doneNext();
    // The next (direction 1) or previous (-1) record after the one on screen that is
    // untranslated or needs review, round the end of the script; -1 when there is none.
    int nextToDo(int direction) const;
    void stepToDo(int direction);
    void toggleNeedsReview();
    void editNote();
    void savePatch();
    void showShortcuts();
    void updateReviewAction();

    // Recovery: the translations go to a recovery patch a few seconds after a change and on
    // every record change while they differ from the last save; a save or a discard removes it.
    void scheduleRecovery();
    void writeRecovery();
    void dropRecovery();
    void dropRecoveryIfSaved();
    void offerRecovery();
    // Asks about one recovery file; true when it was restored.
    bool offerRecoveryFile(const QString &recoveryPath, bool kept);

    Ui::MainWindow *ui;
    QTextCodec *japaneseCodec;
    QTextCodec *cyrillicCodec;
    QSettings *settings;
    QList<QAction *> recentFileActions;
    int maxRecentFiles;
    AboutDialog aboutDialog;
    BootBinEditor bootBinEditor;
    ShiftJisCoder shiftJisCoder;
    DatParser datParser;
    int currentRecord;

    RecordTextMapping localizedMapping;
    std::unique_ptr<TranslationDocument> translation;
    // Set while the change handler stores the edit's text, which the edit already shows.
    bool storingEdit = false;
    // The edit's text as the change handler last took it.
    QString handledRawText;
    // The CR of the shown record's closing CRLF, which the edit does not show.
    QString hiddenTail;
    // Set while an open the user has already agreed to runs its walk.
    bool replacementApproved = false;
    // Set while a game project's script opens: its patch comes from the project, not from
    // beside the script.
    bool projectPatchGiven = false;
    QTimer recoveryTimer;
    bool recoveryPending = false;
    // The recovery patch of the script holds this window's work, not one still to be offered.
    bool recoveryOwned = false;
    TranslatorWorkspace *workspace = nullptr;
    QMenu *translationMenu = nullptr;
    QAction *needsReviewAction = nullptr;
};
