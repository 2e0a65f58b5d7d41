#pragma once

#include "app/AboutDialog.h"
#include "bootbin/BootBinEditor.h"
#include "parser/DatParser.h"
#include "sjis/ShiftJisCoder.h"

#include <QByteArrayList>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QSettings;
class QTextCodec;

namespace Ui {
class MainWindow;
}

// The codec in which localized text is measured and saved; the main window's combo box chooses
// it. Not owned: the toolkit's codec registry keeps its codecs for the whole run.
extern QTextCodec *localizedTextCodec;

// The translator's workspace: opens a script through the parser window, shows one record at a
// time with its source and localized text, and saves the script or its texts.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens the script at the path with the Japanese codec and shows its first record. False when
    // the file could not be loaded; the model, the record and the widgets are then unchanged.
    bool openScript(const QString &path);
    // Puts the path at the top of the recent-file list and rebuilds the menu.
    void addRecentFile(const QString &path);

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

private:
    // Opens a script with the given source codec through the parser window's Load dialog.
    void openScriptFromDialog(QTextCodec *sourceCodec);
    // Sets the model's source codec and runs load. A cancelled or failed load gives the model its
    // codec back and tells so; the script on screen and its translations stay as they were.
    bool loadWithSourceCodec(QTextCodec *sourceCodec, const std::function<bool()> &load);
    // Walks the bytes the parser window loaded and shows the script's first record.
    void walkLoadedScript();
    void showRecord();
    void updateRecentFileActions();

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
};
