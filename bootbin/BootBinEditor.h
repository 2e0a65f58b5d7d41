#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QTextCodec;

namespace Ui {
class BootBinEditor;
}

// Looks into the game's boot executable: finds a text by its Shift-JIS bytes and prints ranges of
// file offsets as hex and text. The file is only read, never written back.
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

private slots:
    void on_pushButton_open_file_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_print_clicked();

private:
    // The handlers' work; a text that would pass the tool windows' bound, or a search text that
    // Shift-JIS cannot hold, is refused with a message and changes nothing.
    void openFile();
    void findText();
    void printRange();

    // The bytes of the range, shared with the loaded data, not copied.
    QByteArray bytesToPrint(qint64 count) const;
    static void appendHexOf(QString &text, const QByteArray &bytes);

    Ui::BootBinEditor *ui;
    QTextCodec *codec;
    QByteArray data;
    QString fileName;
    int printFrom = 0;
};
