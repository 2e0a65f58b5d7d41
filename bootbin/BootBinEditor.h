#pragma once

#include "script/BootText.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QVector>

class QTextCodec;

namespace Ui {
class BootBinEditor;
}

// Looks into the game's boot executable: finds a text by its Shift-JIS bytes, prints ranges of
// file offsets as hex and text, and writes a translated text over a string that Find found.
// The opened file is only read: the changed bytes go to a new file.
class BootBinEditor : public QDialog {
    Q_OBJECT

public:
    explicit BootBinEditor(QWidget *parent = nullptr);
    ~BootBinEditor() override;

    // Inserts the text at the very end of the output, whatever the cursor was on.
    void appendOutput(const QString &text);

    // Print the count bytes from printFrom on, cut to the loaded bytes: as upper-case hex pairs
    // each followed by a blank, and as Shift-JIS text in one piece.
    void printHex(qint64 count);
    void printText(qint64 count);

    // Find lists this many matches at most, then how many there are in all.
    static constexpr int MaxListedMatches = 10000;
    // Print shows ranges of at most this many bytes: a text box lays out a longer hex line for
    // more than about a second (bench/bootbin measures it), and the window answers nothing
    // meanwhile.
    static constexpr qint64 MaxPrintBytes = 128 * 1024;

    // Whether replacements were made since the file was opened or last saved.
    bool hasUnsavedReplacements() const { return unsavedReplacements > 0; }
    // Asked before the tool ends: with unsaved replacements, saves them, drops them or says no.
    bool mayLeave();

private slots:
    void on_pushButton_open_file_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_print_clicked();
    void on_pushButton_replace_clicked();
    void on_pushButton_save_file_clicked();

public slots:
    // Closing with unsaved replacements asks first: the close button and Escape both come here.
    void reject() override;

private:
    // The handlers' work; a text that would pass the tool windows' bound, or a search text that
    // Shift-JIS cannot hold, is refused with a message and changes nothing.
    void openFile();
    void findText();
    void printRange();
    void replaceText();
    // Saves the bytes to a new file; true when they were written.
    bool saveFile();
    // Asked before the replacements would be lost: saves them, drops them, or keeps them and
    // says no. True when the window may go on.
    bool mayLeaveReplacements();

    // The bytes of the range, shared with the loaded data, not copied.
    QByteArray bytesToPrint(qint64 count) const;
    static void appendHexOf(QString &text, const QByteArray &bytes);

    Ui::BootBinEditor *ui;
    QTextCodec *codec;
    QByteArray data;
    QString fileName;
    int printFrom = 0;
    // The file the bytes were read from, and its bytes as read.
    QString openedPath;
    QByteArray openedData;
    // The strings the last Find matched, still there to be replaced; From names one of them.
    QVector<BootTextMatch> lastMatches;
    // The end of each string written over, by its start, as Find first saw it: the zero bytes a
    // shorter text left are still the string's room when a later Find matches that text.
    QHash<int, int> replacedRoomEnds;
    int unsavedReplacements = 0;
};
