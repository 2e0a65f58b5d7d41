/*
 * Compiles a pattern once, in the constructor, and reuses it for each text it is matched against.
 * An empty pattern matches every text, yet find and replaced treat it as nothing to do; an
 * expression that does not compile matches nothing. recordMatches applies one search to the record
 * fields picked by a bit mask.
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
    // Escaping turns a typed a.b into a\.b, whose dot matches only a dot.
    expression = QRegularExpression(
        regularExpression ? pattern : QRegularExpression::escape(pattern), options);
    expression.optimize();
}

bool TextSearch::isValid() const
{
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
    // A from equal to the text's size goes through, since an expression such as $ can still match
    // there with length 0. The outputs are written only on success, and start counts from the
    // beginning of the text, not from from.
    if (pattern.isEmpty() || !isValid() || from > text.size())
        return false;
    const QRegularExpressionMatch match = expression.match(text, from);
    if (!match.hasMatch())
        return false;
    *start = match.capturedStart();
    *length = match.capturedLength();
    return true;
}

QString TextSearch::replaced(const QString &text, const QString &replacement) const
{
    QString result = text;
    if (pattern.isEmpty() || !isValid())
        return result;
    if (regularExpression)
        return result.replace(expression, replacement);
    // The literal overload keeps a \1 in the replacement as two plain characters.
    return result.replace(pattern, replacement, caseSensitivity);
}

bool recordMatches(const WorkspaceRecord &row, const TextSearch &search, int fields)
{
    if (search.isEmpty())
        return true;
    // A mask of 0x5 looks at source and speaker only; one matching field is enough.
    return ((fields & SearchSource) && search.matches(row.source)) ||
           ((fields & SearchTranslation) && search.matches(row.translation)) ||
           ((fields & SearchSpeaker) && search.matches(row.speaker)) ||
           ((fields & SearchVoice) && search.matches(row.voice));
}
