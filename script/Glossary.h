#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class DatObject;

// One term of a project's glossary: the word of the source, how it is translated, a note.
// The translation may name several accepted forms separated by "|" ("Алан|Алана|Алану"), for a
// language that inflects names.
struct GlossaryTerm {
    QString term;
    QString translation;
    QString note;
    bool operator==(const GlossaryTerm &other) const
    {
        return term == other.term && translation == other.translation && note == other.note;
    }
};

// Where a term stands in a text.
struct TermHit {
    int term = -1; // its number in the glossary
    int position = 0;
    int length = 0;
};

class Glossary {
public:
    const QVector<GlossaryTerm> &terms() const { return list; }
    int size() const { return list.size(); }
    bool isEmpty() const { return list.isEmpty(); }
    // The number of the term, or -1.
    int indexOf(const QString &term) const;
    // Adds the term, or replaces the one with the same text; its number. An empty term is
    // refused with -1.
    int addTerm(const GlossaryTerm &term);
    void removeTerm(int index);
    void setTerms(const QVector<GlossaryTerm> &terms);

    // The terms standing in the text, left to right, the longest at each place, none
    // overlapping another.
    QVector<TermHit> find(const QString &text) const;

    // Adds each name that is not a term yet, with an empty translation and the note
    // "name plate"; the number added.
    int seedNames(const QStringList &names);

private:
    void index();
    QVector<GlossaryTerm> list;
    QHash<QString, int> byTerm;
    QHash<QChar, QVector<int>> byFirstCharacter; // longest first
};

// Whether the translation holds one of the term's forms (case ignored); a term without a
// translation is held by any text.
bool translationHoldsTerm(const QString &translation, const GlossaryTerm &term);
// The accepted forms of the term's translation.
QStringList termForms(const GlossaryTerm &term);

// The glossary as a CSV file: the header row "term,translation,note", one row per term, CRLF
// between rows, RFC 4180 quoting.
QByteArray writeGlossaryCsv(const Glossary &glossary);
// Reads such a file: columns found by their header names ("term" is needed, "translation" and
// "note" read when there), separator comma, semicolon or tab, a byte-order mark skipped. A row
// without a term is skipped; a term given twice keeps its last row. False plus an error naming
// the line.
bool readGlossaryCsv(const QByteArray &data, Glossary *glossary, QString *error);

// The names the game shows on the name plates of the model's records, each once, in the order
// of their first line.
QStringList speakerNames(const DatObject &datObject);
