#include "bootbin/BootBinEditor.h"

BootBinEditor::BootBinEditor(QWidget *parent) : QDialog(parent) {}
BootBinEditor::~BootBinEditor() = default;
