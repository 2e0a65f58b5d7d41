#pragma once

#include "script/DatObject.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class MainWindow;
class QTextCodec;

namespace Ui {
class DatParser;
}

// The window in which a script is examined by hand: it holds the loaded bytes, the byte cursor,
// the walk options and the program's one model, and the main window opens every script through
// it, on screen or not. Its reads and walks run in the core; the window keeps the widgets.
class DatParser : public QDialog {
    Q_OBJECT

public:
    explicit DatParser(QWidget *parent = nullptr);
    ~DatParser() override;

    // Reads the whole file, prints its header and announces the path (scriptLoaded). False when
    // the file could not be read or acceptLoad refused it: data, cursor and the output stay as
    // they were.
    bool loadFile(const QString &path);

    // The reader's operations over this window's bytes, cursor, codec and output.
    void appendOutput(const QString &text);
    int readInt32();
    int readUInt16();
    int readInt16();
    void readText(int count);
    void readHex(int count);
    void showCursor();

    // Puts all output that waits for the box into it, now. Output waits while the window is
    // hidden: a walk made then prints nothing, and its text is made when the window is shown,
    // cut at each later load as that load cuts what came before. On screen, output goes into
    // the box as it is printed.
    void flushOutput();
    // On screen: what waits goes into the box.
    void flushOutputIfVisible();
    // Whether output waits for the box (while the window is hidden).
    bool hasPendingOutput() const;

    // How the last run of the interpreter went: a model that followed jumps, stopped early or
    // began elsewhere than behind the header is no whole script and cannot be saved as one.
    struct WalkRecord {
        bool ran = false;
        bool followedJumps = false;
        bool filled = true;
        bool stoppedEarly = false;
        int startOffset = 0;
    };

    // Asked before a walk replaces the model; false keeps the model and walks nothing.
    std::function<bool()> beforeWalk;
    // Asked once a file's bytes are read, before they replace data; false loads nothing.
    std::function<bool(const QString &path, const QByteArray &content)> acceptLoad;

    DatObject datObject;
    MainWindow *mainWindow;
    Ui::DatParser *ui;
    QTextCodec *codec;
    QByteArray data;
    QVector<int> returnStack;
    bool executeGoto;
    bool fillDatObject;
    int cursor;
    // The path of the bytes in data, and how the model was last filled from them.
    QString loadedPath;
    WalkRecord lastWalk;

signals:
    // A file was read into data; the recent files follow it.
    void scriptLoaded(const QString &path);
    // A walk has emptied and refilled the model.
    void modelReplaced();

public slots:
    // Load: asks for a file and loads it; tells whether it loaded.
    bool on_pushButton_clicked();
    // Runs the interpreter from the cursor.
    void on_pushButton_start_clicked();

private slots:
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_read_as_hex_clicked();
    void on_pushButton_read_as_text_clicked();
    void on_lineEdit_cout_to_read_textChanged(const QString &text);
    void on_checkBox_clicked(bool checked);
    void on_checkBox_2_clicked(bool checked);
    void on_actionPrint_dat_triggered();

private:
    // The work of the Load, "Начать" and "Print dat" handlers, which run it through
    // ToolWindow::runHandler: an exception that would leave a slot is shown as a message.
    bool loadChosenFile();
    void runWalk();
    void printDat();
    // A read button: a count past the data is reported in the output; a text that would pass
    // the tool windows' bound, and any exception, as a message that changes nothing.
    void readAtCursorFromButton(bool asHex);
    void readAtCursor(bool asHex);
    // Puts the first count waiting pieces into the box, walks made now and each load's cut
    // applied in order, as they would have gone in on screen.
    void flushPendingPieces(int count);
    // A load starts the output afresh: what came before is kept only up to EarlierOutputChars.
    void startNewOutput();
    // Keeps what waits bounded: drops what a later load is sure to cut away, and makes the oldest
    // walks' text once too many wait.
    void boundPendingOutput();

    // A walk made while the window was hidden, to be printed if the window is shown in time.
    struct DeferredWalk {
        QByteArray data;
        int startCursor = 0;
        QVector<int> returnStack;
        bool executeGoto = false;
        QTextCodec *codec = nullptr;
    };
    // Output waiting for the box, in order: text, a walk not yet printed, or the start of a
    // load's output, where what came before is cut.
    struct PendingPiece {
        QString text;
        std::optional<DeferredWalk> walk;
        bool loadStart = false;
        // The fewest characters the piece prints: a walk prints at least its commands' offsets.
        qint64 leastChars = 0;
    };
    QVector<PendingPiece> pending;
};
