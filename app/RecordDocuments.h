#pragma once

#include "app/RecordTextMapping.h"

#include <QHash>
#include <QObject>
#include <QString>

class QTextDocument;
class QTextEdit;

// One text document per record for the translation edit, so that each record keeps its own undo
// history while the script is open: stepping away and back brings the record's document back,
// and Ctrl+Z goes on undoing that record's edits. A record whose stored text changed behind the
// edit (a patch, a replace, an import) gets a fresh document with that text.
class RecordDocuments : public QObject {
    Q_OBJECT

public:
    explicit RecordDocuments(QTextEdit *edit);
    ~RecordDocuments();
    RecordDocuments(const RecordDocuments &) = delete;
    RecordDocuments &operator=(const RecordDocuments &) = delete;

    // Puts the record's document into the edit, its text the given one, and swaps the edit's
    // mapping for the record's own. The mapping of the record shown before is kept with it. The
    // edit's change signal stays quiet.
    void show(int record, const QString &text, RecordTextMapping &mapping);
    // A new script: every document goes; the edit gets an empty one of its own.
    void clear(RecordTextMapping &mapping);

    int shownRecord() const { return shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Parked {
        QTextDocument *document = nullptr;
        RecordTextMapping mapping;
    };
    QTextDocument *newDocument() const;

    QTextEdit *edit;
    QHash<int, Parked> parked;
    int shown = -1;
};
