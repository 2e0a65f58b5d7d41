#pragma once

#include <QDialog>

// placeholder: implemented by its owner
class DatParser : public QDialog {
    Q_OBJECT
public:
    explicit DatParser(QWidget *parent = nullptr);
    ~DatParser() override;
};
