#include "app/RecordDocuments.h"

#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextEdit>

RecordDocuments::RecordDocuments(QTextEdit *edit) : edit(edit) {}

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
    if (found != parked.end() && found->document && found->mapping.text() == text) {
        mapping = found->mapping;
        if (edit->document() != found->document)
            edit->setDocument(found->document);
        return;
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
