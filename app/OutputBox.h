#pragma once

#include <QString>
#include <QTextCursor>

// The tool windows' output boxes are only ever appended to: the text goes at the very end of the
// document as plain text, wherever the user has clicked or selected, and no line break is added.
// Serves both QTextEdit and QPlainTextEdit.
template <typename TextBox> void appendToOutputBox(TextBox *box, const QString &text)
{
    QTextCursor cursor = box->textCursor();
    cursor.movePosition(QTextCursor::End);
    box->setTextCursor(cursor);
    box->insertPlainText(text);
}
