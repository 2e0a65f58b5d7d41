/*
 * Puts questions to the user and returns the answer, through a replaceable handler or, when none
 * is set, a modal box. ask and editText look up their handler on each call, so a replacement takes
 * effect at once, and confirm goes through ask. Closing a box without choosing gives the answer
 * that neither discards nor changes anything.
 */
#include "app/Questions.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace Questions {
namespace {

// A static inside the function is built on first use, so a handler can be set even while other
// static objects are being initialised. It starts empty.
Handler &installedHandler()
{
    static Handler handler;
    return handler;
}

TextHandler &installedTextHandler()
{
    static TextHandler handler;
    return handler;
}

Answer askWithBox(Kind kind, const QString &text)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (kind == Kind::RestoreKeepDiscard) {
        QPushButton *restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        QPushButton *keep =
            box.addButton(QStringLiteral("Open without restoring"), QMessageBox::RejectRole);
        QPushButton *discard =
            box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        box.setDefaultButton(restore);
        // Escape or closing the box counts as opening without restoring, so it does not discard
        // anything.
        box.setEscapeButton(keep);
        box.exec();
        if (box.clickedButton() == restore)
            return Answer::Restore;
        if (box.clickedButton() == discard)
            return Answer::Discard;
        return Answer::OpenWithoutRestoring;
    }
    // Saving with question marks is returned as Yes, which checkScriptSave relies on. Cancel is
    // both the default and the escape button, so Enter alone does not save.
    if (kind == Kind::SubstituteSaveCancel) {
        QPushButton *substitute =
            box.addButton(QStringLiteral("Substitute and save"), QMessageBox::AcceptRole);
        QPushButton *anyway =
            box.addButton(QStringLiteral("Save with \"?\""), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == substitute)
            return Answer::Substitute;
        if (box.clickedButton() == anyway)
            return Answer::Yes;
        return Answer::No;
    }
    if (kind == Kind::SaveDiscardCancel) {
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    switch (box.exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // An unexpected result is read as a refusal in the form that suits the kind of question.
    default:
        return kind == Kind::SaveDiscardCancel ? Answer::Cancel : Answer::No;
    }
}

} // namespace

Answer ask(Kind kind, const QString &text)
{
    if (installedHandler())
        return installedHandler()(kind, text);
    return askWithBox(kind, text);
}

bool confirm(const QString &text)
{
    return ask(Kind::YesNo, text) == Answer::Yes;
}

// Returns the previous handler so that the caller can put it back. An empty handler restores the
// message box.
Handler setHandler(Handler handler)
{
    Handler previous = installedHandler();
    installedHandler() = std::move(handler);
    return previous;
}

// text must not be null: it supplies the starting text and, in the dialog, is overwritten only
// when the user accepts.
bool editText(const QString &label, QString *text)
{
    if (installedTextHandler())
        return installedTextHandler()(label, text);
    bool ok = false;
    const QString edited =
        QInputDialog::getMultiLineText(nullptr, QStringLiteral("Note"), label, *text, &ok);
    if (ok)
        *text = edited;
    return ok;
}

TextHandler setTextHandler(TextHandler handler)
{
    TextHandler previous = installedTextHandler();
    installedTextHandler() = std::move(handler);
    return previous;
}

} // namespace Questions
