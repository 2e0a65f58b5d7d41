#include "app/RecordDocuments.h"

#include "script/TextCodecs.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The undo step count right after the closing line feed was put on show; Ctrl+Z then takes it
// back together with the translator's last step.
const char shownLineFeedStep[] = "zelvarShownLineFeedStep";

} // namespace

RecordDocuments::RecordDocuments(QTextEdit *edit) : edit(edit)
{
    edit->installEventFilter(this);
}

bool RecordDocuments::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != edit || event->type() != QEvent::KeyPress ||
        !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo))
        return false;
    QTextDocument *document = edit->document();
    const QVariant step = document->property(shownLineFeedStep);
    if (!step.isValid() || step.toInt() != document->availableUndoSteps())
        return false;
    document->setProperty(shownLineFeedStep, QVariant());
    document->undo();
    return false;
}

RecordDocuments::~RecordDocuments() = default;

QTextDocument *RecordDocuments::newDocument() const
{
    // Parented to the edit, so that the edit never deletes one when it is put aside, and all go
    // with the edit.
    auto *document = new QTextDocument(edit);
    document->setDefaultFont(edit->font());
    return document;
}

void RecordDocuments::show(int record, const QString &text, RecordTextMapping &mapping)
{
    // Swapping documents is no edit: the caller brings the length display up to date itself.
    const QSignalBlocker quiet(edit);
    if (shown != -1) {
        Parked &previous = parked[shown];
        previous.document = edit->document();
        previous.mapping = mapping;
    }
    shown = record;
    const auto found = parked.find(record);
    if (found != parked.end() && found->document) {
        QTextDocument *document = found->document;
        if (found->mapping.text() == text) {
            mapping = found->mapping;
            edit->setDocument(document);
            return;
        }
        // The record comes back with the closing line feed the editor stored: shown too, as
        // part of the record's last edit step, so that its history stays whole.
        if (document->isUndoAvailable() && withClosingLineFeed(found->mapping.text()) == text) {
            edit->setDocument(document);
            QTextCursor end(document);
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral("\n"));
            document->setProperty(shownLineFeedStep, document->availableUndoSteps());
            mapping.reset(text);
            return;
        }
    }
    QTextDocument *document = newDocument();
    mapping.reset(text);
    document->setPlainText(text);
    QTextDocument *replaced = found != parked.end() ? found->document : nullptr;
    edit->setDocument(document);
    parked[record] = {document, mapping};
    if (replaced && replaced != document)
        delete replaced;
}

void RecordDocuments::clear(RecordTextMapping &mapping)
{
    const QSignalBlocker quiet(edit);
    QTextDocument *fresh = newDocument();
    edit->setDocument(fresh);
    for (const Parked &entry : qAsConst(parked)) {
        if (entry.document != fresh)
            delete entry.document;
    }
    parked.clear();
    shown = -1;
    mapping.reset(QString());
}
