#pragma once

#include <QMainWindow>

// placeholder: implemented by its owner
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;
};
