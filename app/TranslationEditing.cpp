/*
 * Gives a text edit its Tab handling through an event filter, and replaces its text through a
 * cursor so that undo survives.
 */
#include "app/TranslationEditing.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

void makeTabMoveFocus(QTextEdit *edit)
{
    edit->setTabChangesFocus(true);
    edit->installEventFilter(new TabTypingFilter(edit));
}

bool TabTypingFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QTextEdit *>(watched);
    if (!edit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The modifiers must be Ctrl alone; Ctrl+Shift+Tab passes through.
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier)
        return false;
    // Claimed before any shortcut can take it, then typed.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the same key again as a KeyPress, which does the
        // typing below.
        event->accept();
        return true;
    }
    if (!edit->isReadOnly())
        edit->textCursor().insertText(QStringLiteral("\t"));
    return true;
}

void replaceTextAsOneStep(QTextEdit *edit, const QString &text)
{
    QTextCursor cursor(edit->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    // Inserting over the selection replaces it.
    cursor.insertText(text);
    cursor.endEditBlock();
}
