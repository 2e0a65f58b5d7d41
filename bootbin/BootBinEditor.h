#pragma once

#include <QDialog>

// placeholder: implemented by its owner
class BootBinEditor : public QDialog {
    Q_OBJECT
public:
    explicit BootBinEditor(QWidget *parent = nullptr);
    ~BootBinEditor() override;
};
