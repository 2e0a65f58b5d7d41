#pragma once

#include <QDialog>

// placeholder: implemented by its owner
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;
};
