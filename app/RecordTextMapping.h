#pragma once

#include <QString>
#include <QVector>

// Keeps one record's text exactly as stored while it is edited in a rich text document. The
// document turns every line end (CR, CRLF, LF, U+2029) into a block separator, and its plain
// text turns U+00A0 into a space and U+2028 into a line feed; read back that way, merely showing
// a record would rewrite it. The mapping instead compares the document's raw text (which keeps
// every character, with U+2029 between blocks) before and after each change, keeps the stored
// characters of the unchanged start and end, and converts only the edited middle: a block
// separator typed there becomes the line end the text already uses, a line feed by default.
class RecordTextMapping {
public:
    RecordTextMapping() { reset(QString()); }

    // The raw text of a document filled with the text by setPlainText.
    static QString documentRawText(const QString &text);

    // Starts over with the text that the document is about to show. A new line typed into it
    // takes the text's first line end, else the given one (the record's own), else a line feed;
    // it stays so while the text is edited, also when the edit removes every line end.
    void reset(const QString &text, const QString &preferredLineEnd = QString());
    // Takes the document's raw text after a change and returns the stored text it stands for.
    const QString &update(const QString &rawText);
    const QString &text() const { return stored; }

private:
    QString stored;
    QString raw;
    // Where each character of raw begins in stored; one more entry for the end.
    QVector<int> storedStart;
    QString lineEnd;

    void map();
};
