#include "app/AboutDialog.h"

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {}
AboutDialog::~AboutDialog() = default;
