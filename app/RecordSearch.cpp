/*
 * Turns a typed pattern into one compiled expression and runs it over single texts and over the
 * fields of a record. The constructor builds the expression once; matches, find and count all use
 * it, and count is a loop over find. Plain text takes another route only when replacing. An empty
 * pattern accepts every text in matches and recordMatches, yet yields nothing to find, count or
 * replace. An expression that does not compile matches nothing.
 */
#include "app/RecordSearch.h"

#include "app/RecordsModel.h"

TextSearch::TextSearch(const QString &pattern, bool regularExpression, bool caseSensitive)
    : pattern(pattern), regularExpression(regularExpression),
      caseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
{
    // Plain text is matched as an escaped expression too: the expression engine folds case
    // several times faster than a case-insensitive QString::contains over Japanese text.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    expression = QRegularExpression(
        regularExpression ? pattern : QRegularExpression::escape(pattern), options);
    expression.optimize();
}

bool TextSearch::isValid() const
{
    // Plain text is escaped before it is compiled, so only a typed expression can fail.
    return !regularExpression || expression.isValid();
}

QString TextSearch::errorString() const
{
    if (isValid())
        return QString();
    return QStringLiteral("Regular expression: %1 at %2")
        .arg(expression.errorString())
        .arg(expression.patternErrorOffset());
}

bool TextSearch::matches(const QString &text) const
{
    if (pattern.isEmpty())
        return true;
    if (!isValid())
        return false;
    return expression.match(text).hasMatch();
}

bool TextSearch::find(const QString &text, int from, int *start, int *length) const
{
    // A start equal to the text's length is let through, since an empty match can lie at the very
    // end; one beyond it ends the loop in count.
    if (pattern.isEmpty() || !isValid() || from > text.size())
        return false;
    const QRegularExpressionMatch match = expression.match(text, from);
    if (!match.hasMatch())
        return false;
    *start = match.capturedStart();
    *length = match.capturedLength();
    return true;
}

int TextSearch::count(const QString &text) const
{
    if (pattern.isEmpty() || !isValid())
        return 0;
    int matches = 0;
    int from = 0;
    int start = 0;
    int length = 0;
    // As find next steps: an empty match moves on by one character.
    while (find(text, from, &start, &length)) {
        ++matches;
        // With "a*" over "ba" the matches are empty at 0, "a" at 1 and empty at 2, so count gives
        // 3. Without the minimum step of 1 the first empty match would be found forever.
        from = start + qMax(length, 1);
    }
    return matches;
}

QString TextSearch::replaced(const QString &text, const QString &replacement) const
{
    QString result = text;
    if (pattern.isEmpty() || !isValid())
        return result;
    if (regularExpression)
        return result.replace(expression, replacement);
    // Goes by the typed pattern, not the escaped expression, so a backslash and digit in the
    // replacement stay literal text.
    return result.replace(pattern, replacement, caseSensitivity);
}

bool recordMatches(const WorkspaceRecord &row, const TextSearch &search, int fields)
{
    if (search.isEmpty())
        return true;
    return ((fields & SearchSource) && search.matches(row.source)) ||
           ((fields & SearchTranslation) && search.matches(row.translation)) ||
           ((fields & SearchSpeaker) && search.matches(row.speaker)) ||
           ((fields & SearchVoice) && search.matches(row.voice));
}

const QString &recordField(const WorkspaceRecord &row, SearchField field)
{
    switch (field) {
    case SearchSource:
        return row.source;
    case SearchTranslation:
        return row.translation;
    case SearchSpeaker:
        return row.speaker;
    // Voice also takes any value that is not a single field, such as SearchAllFields, so callers
    // pass one field at a time.
    default:
        return row.voice;
    }
}

int recordMatchCount(const WorkspaceRecord &row, const TextSearch &search, int fields)
{
    // Zero here, although recordMatches accepts the same empty search: the row is listed but holds
    // no matches.
    if (search.isEmpty())
        return 0;
    int matches = 0;
    for (SearchField field : {SearchSpeaker, SearchVoice, SearchSource, SearchTranslation}) {
        if (fields & field)
            matches += search.count(recordField(row, field));
    }
    return matches;
}
