#pragma once

#include <QDialog>
#include <QString>

class QTextCodec;

namespace Ui {
class ShiftJisCoder;
}

// Shows the Shift-JIS bytes of a typed text, as it is or with its Cyrillic look-alikes turned
// Latin, one appended line per button press.
class ShiftJisCoder : public QDialog {
    Q_OBJECT

public:
    explicit ShiftJisCoder(QWidget *parent = nullptr);
    ~ShiftJisCoder() override;

    // Every Shift-JIS byte of the text as two lower-case hex digits and a blank.
    QString toHexString(const QString &text);

    // Inserts the text at the very end of the output, whatever the cursor was on.
    void appendOutput(const QString &text);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void appendEncodedLine(const QString &text);

    Ui::ShiftJisCoder *ui;
    QTextCodec *codec;
};
