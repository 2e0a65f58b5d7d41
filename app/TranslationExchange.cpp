/*
 * Turns the open script's records into exchange file bytes, and turns an older script or an
 * exchange file into a plan of changes. Each path first reads the models into record rows and
 * hands them to the shared exchange code. The planning functions take their models as const and
 * return the changes and messages for the caller to apply and show.
 */
#include "app/TranslationExchange.h"

#include "script/DatObject.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeImport.h"
#include "script/exchange/ExchangeRecords.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextCodec>

const ExchangeFormat *exportFormatFor(const QString &path)
{
    const ExchangeFormat *format = exchangeFormatOfFile(path);
    return format ? format : exchangeFormatNamed(QStringLiteral("po"));
}

QByteArray exportTranslations(const DatObject &model, QTextCodec *codec, const QString &scriptPath,
                              const ExchangeFormat *format, QStringList *notes,
                              const ReviewMarks *marks)
{
    QVector<RecordRow> rows = exchangeRecords(model, codec, true);
    // The marks go into the rows before the notes and the file are made, so both are built from
    // the same marked rows.
    if (marks)
        takeReviewMarks(rows, *marks);
    ExchangeHeader header;
    // The script's name, as the command-line tool writes the name it was given: no folders.
    header.scriptFile = QFileInfo(scriptPath).fileName();
    header.language = QStringLiteral("ru");
    header.revisionDate = QDateTime::currentDateTimeUtc();
    header.codecName = QString::fromLatin1(codec->name());
    if (notes)
        *notes = format->notesOnWrite(rows);
    return format->write(header, rows);
}

// Sorts the migration's rows into changes and messages. A row can give both: a tie is reported
// even when its translation is also taken over.
MigrationPlan planMigration(const DatObject &older, const DatObject &model, QTextCodec *codec)
{
    MigrationPlan plan;
    plan.result = migrateTranslations(exchangeRecords(older, codec, true),
                                      exchangeRecords(model, codec, false));
    plan.messages << migrationSummaryText(plan.result);
    for (const MigrationRow &row : qAsConst(plan.result.rows)) {
        // A removed record has no place in the new script, so its translation goes into the
        // messages. Without one there is nothing to lose and the row is passed over silently.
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
        // The last value marks a changed source: a Changed row with newIndex 12 gives a change for
        // record 12 with true, and other statuses give false.
        plan.changes.append(
            {row.newIndex, QString(), row.translation, row.status == MigrationRow::Changed});
    }
    return plan;
}

bool planImport(const DatObject &model, QTextCodec *codec, const QString &path,
                const QByteArray &bytes, ImportPlan *plan, QString *error)
{
    // Unlike export, import does not fall back to PO for an unknown extension; it stops with an
    // error. Both error and plan are written without a null check, so the caller must pass them.
    const ExchangeFormat *format = exchangeFormatOfFile(path);
    if (!format) {
        *error = QStringLiteral("%1: the name ends neither in .po nor in .csv.").arg(path);
        return false;
    }
    QVector<TranslationEntry> entries;
    QString reason;
    const QVector<RecordRow> rows = exchangeRecords(model, codec, false);
    ExchangeImport imported;
    // The order matters: reading fills entries and importEntries then takes them over. When
    // reading fails, the matching is not run and reason keeps the reader's message.
    if (!readExchangeFile(*format, bytes, &entries, &reason) ||
        !importEntries(rows, std::move(entries), false, &imported, &reason)) {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    ImportPlan planned;
    planned.result = imported.match;
    planned.marks = imported.marks;
    // The imported texts, flags and marks go by position in rows, while a change names the record
    // by its own index. For i = 3 the text is texts[3], but the change carries rows[3].index.
    for (int i = 0; i < rows.size(); ++i) {
        // A record without a translation in the file keeps its text; a fuzzy one is kept apart,
        // to go in with its "needs review" mark.
        if (!imported.fromFile.value(i))
            continue;
        (imported.marks.needsReview(i) ? planned.reviewChanges : planned.changes)
            .append({rows[i].index, QString(), imported.texts[i]});
    }
    for (const MatchReport &report : qAsConst(imported.reports))
        planned.messages << path + QStringLiteral(": ") + report.text;
    // Added after the reports so that the summary is the last message.
    planned.messages << importSummaryText(imported.translated, imported.untranslated,
                                          imported.fuzzy, imported.match.moved, imported.leftOut);
    *plan = planned;
    return true;
}
