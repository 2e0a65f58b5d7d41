#include "app/TranslationExchange.h"

#include "script/DatObject.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeRecords.h"

#include <QDateTime>
#include <QTextCodec>

const ExchangeFormat *exportFormatFor(const QString &path)
{
    const ExchangeFormat *format = exchangeFormatOfFile(path);
    return format ? format : exchangeFormatNamed(QStringLiteral("po"));
}

QByteArray exportTranslations(const DatObject &model, QTextCodec *codec, const QString &scriptPath,
                              const ExchangeFormat *format, QStringList *notes)
{
    const QVector<RecordRow> rows = exchangeRecords(model, codec, true);
    ExchangeHeader header;
    header.scriptFile = scriptPath;
    header.language = QStringLiteral("ru");
    header.revisionDate = QDateTime::currentDateTimeUtc();
    header.codecName = QString::fromLatin1(codec->name());
    if (notes)
        *notes = format->notesOnWrite(rows);
    return format->write(header, rows);
}

MigrationPlan planMigration(const DatObject &older, const DatObject &model, QTextCodec *codec)
{
    MigrationPlan plan;
    plan.result = migrateTranslations(exchangeRecords(older, codec, true),
                                      exchangeRecords(model, codec, false));
    plan.messages << migrationSummaryText(plan.result);
    for (const MigrationRow &row : qAsConst(plan.result.rows)) {
        if (row.status == MigrationRow::Removed) {
            if (!row.translation.isEmpty())
                plan.messages << QStringLiteral("removed record %1: %2")
                                     .arg(row.oldIndex)
                                     .arg(row.translation);
            continue;
        }
        if (!row.tiedWith.isEmpty())
            plan.messages << migrationTieText(row);
        if (row.translation.isEmpty() || row.newIndex == -1)
            continue;
        plan.changes.append(
            {row.newIndex, QString(), row.translation, row.status == MigrationRow::Changed});
    }
    return plan;
}

bool planImport(const DatObject &model, QTextCodec *codec, const QString &path,
                const QByteArray &bytes, ImportPlan *plan, QString *error)
{
    const ExchangeFormat *format = exchangeFormatOfFile(path);
    if (!format) {
        *error = QStringLiteral("%1: the name ends neither in .po nor in .csv.").arg(path);
        return false;
    }
    QVector<TranslationEntry> entries;
    QString reason;
    if (!format->read(bytes, &entries, &reason)) {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    const QVector<RecordRow> rows = exchangeRecords(model, codec, false);
    ImportPlan planned;
    planned.result = matchTranslations(rows, entries);
    const ImportResult &result = planned.result;
    for (int i = 0; i < rows.size(); ++i) {
        const int entry = result.entryOf.value(i, -1);
        // A fuzzy entry or an empty translation counts as none: the record keeps its text.
        if (entry == -1 || entries[entry].fuzzy || entries[entry].translation.isEmpty())
            continue;
        planned.changes.append({rows[i].index, QString(), result.texts[i]});
    }
    for (const MatchReport &report : result.reports)
        planned.messages << path + QStringLiteral(": ") + report.text;
    planned.messages << importSummaryText(result.translated, result.untranslated, result.fuzzy,
                                          result.moved, result.leftOut);
    *plan = planned;
    return true;
}
