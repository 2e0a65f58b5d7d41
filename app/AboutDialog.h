#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// Names the tool and shows its picture; closed with the window's own close control.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    Ui::AboutDialog *ui;
};
