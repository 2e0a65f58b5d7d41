#include "script/exchange/ExchangeImport.h"

#include <QHash>

#include <algorithm>

namespace {

QString extraFieldsText(const TranslationEntry &entry)
{
    QString text = QStringLiteral("line %1: the row has %2 more field%3 than the header row")
                       .arg(entry.line)
                       .arg(entry.extraFields)
                       .arg(entry.extraFields == 1 ? QString() : QStringLiteral("s"));
    if (!entry.extraFieldsHint.isEmpty())
        text += QStringLiteral(" (likely %1)").arg(entry.extraFieldsHint);
    return text;
}

} // namespace

bool importEntries(const QVector<RecordRow> &records, QVector<TranslationEntry> entries, bool force,
                   ExchangeImport *result, QString *error)
{
    ExchangeImport out;
    // An empty file, or a header alone, would make a patch of sources that looks like a result.
    const bool onlyMarks = std::all_of(entries.cbegin(), entries.cend(), [](const auto &entry) {
        return entry.source.isEmpty() && entry.translation.isEmpty() && entry.closingLineFeed;
    });
    if (entries.isEmpty() || onlyMarks) {
        *error = QStringLiteral("the file holds no entries. Nothing was written.");
        return false;
    }
    QStringList extraRows;
    for (const TranslationEntry &entry : qAsConst(entries)) {
        if (entry.extraFields == 0)
            continue;
        extraRows << extraFieldsText(entry);
        out.reports << MatchReport{MatchReport::LeftOut, entry.line,
                                   extraRows.last() +
                                       QStringLiteral(", read by the header's columns")};
    }
    if (!extraRows.isEmpty() && !force) {
        *error = extraRows.join(QStringLiteral("; ")) +
                 QStringLiteral(". Nothing was written. Give --force to read such rows by "
                                "their header's columns.");
        return false;
    }

    // Entries with an empty source stay out of the matching: a record with an empty source is
    // left as it is, but for the closing line feed the file lists for it.
    QHash<int, bool> emptyWithLineFeed; // command index
    QVector<TranslationEntry> matched;
    matched.reserve(entries.size());
    for (TranslationEntry &entry : entries) {
        if (!entry.source.isEmpty()) {
            // A lone line feed closing a translation whose source ends in no line break is the
            // record editor's: it stays a line feed, whatever line ends the source uses.
            const QLatin1Char lineFeed('\n');
            QString &translation = entry.translation;
            if (!entry.closingLineFeed && translation.size() > 1 &&
                translation.endsWith(lineFeed) && !translation.endsWith(QLatin1String("\r\n")) &&
                !entry.source.endsWith(lineFeed) && !entry.source.endsWith(QLatin1Char('\r'))) {
                translation.chop(1);
                entry.closingLineFeed = true;
            }
            matched << std::move(entry);
            continue;
        }
        if (!entry.translation.isEmpty()) {
            ++out.leftOut;
            out.reports << MatchReport{MatchReport::LeftOut, entry.line,
                                       QStringLiteral("line %1: an entry with an empty source is "
                                                      "no record's translation, left out")
                                           .arg(entry.line)};
        } else if (entry.closingLineFeed && entry.referenceIndex >= 0) {
            emptyWithLineFeed.insert(entry.referenceIndex, true);
        }
    }
    entries = QVector<TranslationEntry>();
    // The matching takes a fuzzy entry's translation as any other; its mark is this side's.
    QVector<bool> fuzzy(matched.size());
    for (int e = 0; e < matched.size(); ++e) {
        fuzzy[e] = matched[e].fuzzy;
        matched[e].fuzzy = false;
    }
    out.match = matchTranslations(records, matched);
    out.leftOut += out.match.leftOut;
    out.reports += out.match.reports;
    std::stable_sort(out.reports.begin(), out.reports.end(),
                     [](const MatchReport &a, const MatchReport &b) { return a.line < b.line; });
    out.texts.reserve(records.size());
    out.fromFile.fill(false, records.size());
    for (int i = 0; i < records.size(); ++i) {
        const RecordRow &record = records[i];
        const int e = out.match.entryOf.value(i, -1);
        if (e == -1) {
            ++out.untranslated;
            const bool lineFeed =
                record.source.isEmpty() && emptyWithLineFeed.contains(record.index);
            out.texts << (lineFeed ? QStringLiteral("\n") : record.source);
            continue;
        }
        const TranslationEntry &entry = matched[e];
        QString text = out.match.texts.value(i, record.source);
        // The mark stands for the line feed taken off the translation, which may itself end in
        // line breaks the translator typed; an untranslated record's source gets one only where
        // it has none.
        if (entry.translation.isEmpty()) {
            text = record.source;
            if (entry.closingLineFeed && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
        } else if (entry.closingLineFeed) {
            text += QLatin1Char('\n');
        }
        if (entry.translation.isEmpty())
            ++out.untranslated;
        else if (fuzzy[e])
            ++out.fuzzy;
        else
            ++out.translated;
        out.texts << text;
        out.fromFile[i] = !entry.translation.isEmpty();
        RecordReview review;
        review.needsReview = fuzzy[e];
        review.note = entry.note;
        out.marks.set(i, review);
    }
    *result = out;
    return true;
}

bool readExchangeFile(const ExchangeFormat &format, const QByteArray &bytes,
                      QVector<TranslationEntry> *entries, QString *error)
{
    if (bytes.isEmpty()) {
        *error = QStringLiteral("the file is empty. Nothing was written.");
        return false;
    }
    return format.read(bytes, entries, error);
}
