#pragma once

#include <QObject>
#include <QString>

class QTextEdit;

// Tab moves the keyboard focus on from the edit, as in a form, and Ctrl+Tab types a tab
// character instead. The filter lives as long as the edit.
void makeTabMoveFocus(QTextEdit *edit);

// Replaces the whole text of the edit in one edit step: a single Ctrl+Z brings the old text
// back, where setPlainText would have cleared the edit's undo history.
void replaceTextAsOneStep(QTextEdit *edit, const QString &text);

class TabTypingFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
