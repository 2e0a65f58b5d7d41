/*
 * Decides for each script record whether an imported entry supplies its text or the source stays.
 * The first pass of matchTranslations ties entries to records by command index and reports those
 * it cannot place; the second goes through the records in order and judges the entry tied to each.
 */
#include "cli/Translations.h"

#include "script/ScriptBytes.h"

#include <QHash>

QString recordKindName(int opcode)
{
    switch (opcode) {
    case ScriptBytes::DialogueOpcode:
        return QStringLiteral("dialogue 0x03");
    case ScriptBytes::DialogueAltOpcode:
        return QStringLiteral("dialogue 0x69");
    case ScriptBytes::SceneNameOpcode:
        return QStringLiteral("scene title 0x75");
    default:
        return QStringLiteral("0x%1").arg(opcode, 2, 16, QLatin1Char('0'));
    }
}

ImportResult matchTranslations(const QVector<RecordRow> &records,
                               const QVector<TranslationEntry> &entries)
{
    // If two records share an index, the later one replaces the earlier here, and the earlier gets
    // no entry.
    QHash<int, int> recordAt; // command index -> position in records
    for (int i = 0; i < records.size(); ++i)
        recordAt.insert(records[i].index, i);

    ImportResult result;
    QVector<const TranslationEntry *> entryOf(records.size(), nullptr);
    for (const TranslationEntry &entry : entries) {
        bool isNumber = false;
        const int index = entry.context.trimmed().toInt(&isNumber, 10);
        // A failed toInt returns 0, so the flag is asked first: without it the context "abc" would
        // land on a record with index 0.
        const auto found = isNumber ? recordAt.constFind(index) : recordAt.constEnd();
        const QString where = QStringLiteral("line %1: ").arg(entry.line);
        if (found == recordAt.constEnd()) {
            result.reports << where +
                                  QStringLiteral("\"%1\" names no record of the script, left out")
                                      .arg(entry.context);
            ++result.mismatched;
            continue;
        }
        if (entryOf[found.value()]) {
            result.reports << where + QStringLiteral(
                                          "index %1 has an entry already (line %2), left out")
                                          .arg(index)
                                          .arg(entryOf[found.value()]->line);
            ++result.mismatched;
            continue;
        }
        // The first entry claims the record before its content is judged, so even a fuzzy or empty
        // one shuts out a later entry for the same index.
        entryOf[found.value()] = &entry;
    }

    result.texts.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        const RecordRow &record = records[i];
        const TranslationEntry *entry = entryOf[i];
        QString text = record.source;
        if (!entry) {
            ++result.untranslated;
        } else if (entry->fuzzy) {
            // Tested before the source, so a fuzzy entry with an outdated source is counted here
            // without a report.
            ++result.fuzzy;
        } else if (entry->source != record.source) {
            result.reports << QStringLiteral("line %1: index %2: the source text no longer matches "
                                             "the script, left out")
                                  .arg(entry->line)
                                  .arg(record.index);
            ++result.mismatched;
        } else if (entry->translation.isEmpty()) {
            // Reached only while the source still matches; an empty translation of a changed
            // source counts as mismatched.
            ++result.untranslated;
        } else {
            text = entry->translation;
            ++result.translated;
        }
        result.texts << text;
    }
    return result;
}

QString importSummaryText(int translated, int untranslated, int fuzzy, int mismatched)
{
    return QStringLiteral("translated %1, untranslated %2, fuzzy %3, mismatched %4")
        .arg(translated)
        .arg(untranslated)
        .arg(fuzzy)
        .arg(mismatched);
}
