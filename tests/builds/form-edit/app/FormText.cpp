/*
 * Sets the form up on a temporary dialog and returns its label's text as a copy that outlives
 * both.
 */
#include "FormText.h"

#include "ui_AboutDialog.h"

#include <QDialog>

QString formClosingText()
{
    QDialog dialog;
    Ui::AboutDialog ui;
    ui.setupUi(&dialog);
    return ui.label_3->text();
}
