#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVector>

struct WorkspaceRecord;

// A search as the translator types it: plain text or a regular expression, case-insensitive
// unless asked otherwise. An empty pattern matches every text.
class TextSearch {
public:
    TextSearch() = default;
    TextSearch(const QString &pattern, bool regularExpression, bool caseSensitive);

    bool isEmpty() const { return pattern.isEmpty(); }
    // False for a regular expression that does not compile; errorString says why.
    bool isValid() const;
    QString errorString() const;

    bool matches(const QString &text) const;
    // The first match at or after from: its start and length, or false.
    bool find(const QString &text, int from, int *start, int *length) const;
    // How many matches the text holds (0 for an empty pattern), each counted where find stops.
    int count(const QString &text) const;
    // Every match replaced; in a regular expression \1 ... stand for its groups.
    QString replaced(const QString &text, const QString &replacement) const;

private:
    QString pattern;
    bool regularExpression = false;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    QRegularExpression expression;
};

// The fields of a record a search looks at.
enum SearchField {
    SearchSource = 0x1,
    SearchTranslation = 0x2,
    SearchSpeaker = 0x4,
    SearchVoice = 0x8,
    SearchAllFields = 0xF,
};

bool recordMatches(const WorkspaceRecord &row, const TextSearch &search, int fields);
// The matches in the searched fields of the record, each field's counted apart.
int recordMatchCount(const WorkspaceRecord &row, const TextSearch &search, int fields);
// The record's text in one field (one of SearchSource ... SearchVoice).
const QString &recordField(const WorkspaceRecord &row, SearchField field);

// One translation a replace would change.
struct TranslationChange {
    int command = -1;
    QString before;
    QString after;
    // The record's source changed since the translation was made: the translator reviews it.
    bool sourceChanged = false;
};
Q_DECLARE_TYPEINFO(TranslationChange, Q_MOVABLE_TYPE);
