/*
 * Matches one query against the rows of scanned scripts and rewrites text by the same query.
 * prepare stores the query and, for a regular expression, the compiled form; run, find and
 * replaced read both, so prepare has to return true before them. run gives whole scripts to its
 * workers, each script filling a list of its own, and joins the lists in script order. The find
 * that takes an expression holds the matching rule for run and for the public find.
 */
#include "project/GameSearch.h"

#include "script/RecordStatus.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>

// The new query is stored before it is checked, so after a false result the earlier one is gone
// and another prepare has to succeed first.
bool GameSearch::prepare(const GameSearchQuery &wanted, QString *error)
{
    query = wanted;
    if (query.pattern.isEmpty()) {
        *error = QStringLiteral("The search is empty.");
        return false;
    }
    if (query.regularExpression) {
        expression.setPattern(query.pattern);
        expression.setPatternOptions(query.caseSensitive
                                         ? QRegularExpression::NoPatternOption
                                         : QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            *error = QStringLiteral("The regular expression is not valid: %1.")
                         .arg(expression.errorString());
            return false;
        }
        // Compiled once here, not in each thread's first match.
        expression.optimize();
    }
    return true;
}

bool GameSearch::find(const QString &text, int *start, int *length) const
{
    return find(expression, text, start, length);
}

bool GameSearch::find(const QRegularExpression &compiled, const QString &text, int *start,
                      int *length) const
{
    if (query.regularExpression) {
        const QRegularExpressionMatch match = compiled.match(text);
        // A match of no characters has nothing to show or replace and counts as none: "x*" in
        // "abc" matches at 0 with length 0 and gives false.
        if (!match.hasMatch() || match.capturedLength() == 0)
            return false;
        *start = match.capturedStart();
        *length = match.capturedLength();
        return true;
    }
    const int at = text.indexOf(query.pattern, 0,
                                query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0)
        return false;
    *start = at;
    *length = query.pattern.size();
    return true;
}

QString GameSearch::replaced(const QString &text, const QString &replacement) const
{
    QString out = text;
    if (query.regularExpression)
        return out.replace(expression, replacement);
    return out.replace(query.pattern, replacement,
                       query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QVector<GameSearchHit> GameSearch::run(const QVector<ScriptScan> &scans, int limit) const
{
    // One list for each script, made before the threads start, lets them write without a lock and
    // keeps the order apart from who ends first.
    QVector<QVector<GameSearchHit>> perScript(scans.size());
    std::atomic<int> found{0};
    const auto searchScript = [&](const QRegularExpression &compiled, int s) {
        // The limit is looked at only before a script begins. With a limit of 100, 90 found and 30
        // more in this script, found becomes 120; the joining below cuts the surplus.
        if (limit > 0 && found.load() >= limit)
            return;
        QVector<GameSearchHit> &hits = perScript[s];
        const QVector<ScannedRecord> &rows = scans.at(s).rows;
        for (int r = 0; r < rows.size(); ++r) {
            const ScannedRecord &row = rows.at(r);
            const bool translated = row.flags & RecordStatus::Translated;
            const std::pair<GameSearchQuery::Field, const QString *> fields[] = {
                {GameSearchQuery::Source, &row.source},
                {GameSearchQuery::Translation, translated ? &row.translation : nullptr},
                {GameSearchQuery::Speaker, &row.speaker},
                {GameSearchQuery::Voice, &row.voice},
            };
            for (const auto &field : fields) {
                int start = 0, length = 0;
                if (!(query.fields & field.first) || !field.second ||
                    !find(compiled, *field.second, &start, &length))
                    continue;
                hits.append({s, r, field.first, start, length});
                // One hit a record: a word in both the source and the speaker is reported for the
                // source, which stands first in fields.
                break;
            }
        }
        found += hits.size();
    };
    // Small games are searched at once; larger ones on all cores.
    if (scans.size() < 8) {
        for (int s = 0; s < scans.size(); ++s)
            searchScript(expression, s);
    } else {
        QThreadPool pool;
        pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
        std::atomic<int> next{0};
        for (int t = 0; t < pool.maxThreadCount(); ++t) {
            // The tasks hold next, perScript and the query by reference, so waitForDone must
            // return before any of these goes away.
            pool.start([&] {
                // A copy of an expression shares its compiled pattern, which every match then
                // takes a lock for: each thread compiles its own.
                QRegularExpression own;
                if (query.regularExpression) {
                    own = QRegularExpression(expression.pattern(), expression.patternOptions());
                    own.optimize();
                }
                // next++ hands each position to one thread only; a thread that draws one past the
                // end stops.
                for (int s = next++; s < scans.size(); s = next++)
                    searchScript(own, s);
            });
        }
        pool.waitForDone();
    }
    QVector<GameSearchHit> all;
    for (const QVector<GameSearchHit> &hits : qAsConst(perScript)) {
        all += hits;
        if (limit > 0 && all.size() >= limit) {
            all.resize(limit);
            break;
        }
    }
    return all;
}
