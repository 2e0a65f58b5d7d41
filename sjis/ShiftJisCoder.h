#pragma once

#include <QDialog>

// placeholder: implemented by its owner
class ShiftJisCoder : public QDialog {
    Q_OBJECT
public:
    explicit ShiftJisCoder(QWidget *parent = nullptr);
    ~ShiftJisCoder() override;
};
