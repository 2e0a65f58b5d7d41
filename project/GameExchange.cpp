/*
 * Carries the text of a whole game between its patches and exchange files, one file per script.
 * Both directions check the project, list its scripts and then handle them one at a time, each
 * with a fresh model filled by walking the game's script. Exporting lays the patch, if there is
 * one, over that model and writes its rows out; importing matches the file's entries to the rows,
 * puts the texts into the model and writes a new patch. A script that fails is noted in its own
 * result and the loop goes on, so a false return means that the run never began.
 */
#include "project/GameExchange.h"

#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/FileIO.h"
#include "script/ReviewMarks.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeImport.h"
#include "script/exchange/ExchangeRecords.h"
#include "script/exchange/TranslationMatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString withReason(const QString &error, const QString &reason)
{
    // loadAndWalk's error can already end in the reason, as in "Can't open this file. (No such
    // file or directory)"; such an error comes back unchanged rather than with the reason twice.
    if (reason.isEmpty() || error.contains(reason))
        return error;
    return QStringLiteral("%1 (%2)").arg(error, reason);
}

// Whether a write would land in the game's folder through a link in the folder written to (the
// refusal, empty when not); reported in result. The game's own files are never written.
bool refused(const QString &refusal, ScriptExchange &result)
{
    if (refusal.isEmpty())
        return false;
    // The result is only marked here; on true the caller still has to append it and go on to the
    // next script.
    result.messages << refusal;
    result.failed = true;
    return true;
}

// Walks the script; false (reported in result) when it cannot be read or its walk stops.
bool walkScript(const GameProject &project, ScriptExchange &result, DatObject *model)
{
    // The caller must have set relativePath in result already: the script is found by it.
    const QString path = project.scriptPath(result.relativePath);
    ScriptSession session;
    model->sourceCodec = project.sourceCodec();
    WalkOptions walk;
    walk.quiet = true;
    QString output, error;
    const OpenResult opened =
        loadAndWalk(path, model->sourceCodec, walk, session, *model, output, &error);
    // headerCut needs its own test, as a file shorter than 8 bytes still counts as loaded: one of
    // 5 bytes comes back with loaded true, and the walk goes on from where the header read
    // stopped.
    if (!opened.loaded || opened.headerCut || opened.walk.stoppedOnError()) {
        QString reason;
        // Reads the file again just to learn the system's reason, with nowhere to put the bytes. A
        // walk that stopped has no such reason.
        if (!opened.loaded)
            readWholeFile(path, nullptr, nullptr, &reason);
        result.messages << shownPath(path) + QStringLiteral(": ") +
                               (opened.loaded ? QStringLiteral("the walk stopped before the end "
                                                               "of the script.")
                                              : withReason(error, reason));
        result.failed = true;
        return false;
    }
    return true;
}

// Makes the missing folders, then writes the file. A failure is recorded in result, so a caller
// may ignore the returned value.
bool writeMade(const QString &path, const QByteArray &bytes, ScriptExchange &result)
{
    QString error, reason;
    if (makeFolders(QFileInfo(path).path(), &reason) &&
        writeWholeFile(path, bytes, &error, &reason))
        return true;
    // When the folders could not be made the write was never tried and error is still empty, so
    // the stock text stands in for it.
    result.messages << shownPath(path) + QStringLiteral(": ") +
                           withReason(error.isEmpty() ? QStringLiteral("Error opening file for "
                                                                       "writing.")
                                                      : error,
                                      reason);
    result.failed = true;
    return false;
}

} // namespace

// True says that the scripts were gone through, not that each succeeded: look at failed in the
// results. They hold one entry per listed script, in the order of the listing.
bool exportGame(const GameProject &project, const ExchangeFormat &format, const QString &folder,
                QVector<ScriptExchange> *results, QString *error)
{
    if (!checkGameProject(project, error))
        return false;
    // Checked both ways round: with the scripts in /game/scr, /game/scr/out is refused and so is
    // /game itself.
    if (folderWithin(folder, project.scriptFolder) || folderWithin(project.scriptFolder, folder)) {
        *error = shownPath(folder) +
                 QStringLiteral(": the folder must lie apart from the game's folder %1: the "
                                "game's own scripts are never written.")
                     .arg(shownPath(project.scriptFolder));
        return false;
    }
    QStringList scripts;
    if (!listGameScripts(project, &scripts, error))
        return false;
    // Cleared only once the project and the listing are accepted; after a false return the
    // caller's results are as they were.
    results->clear();
    const QString game = canonicalPath(project.scriptFolder);
    for (const QString &relative : qAsConst(scripts)) {
        ScriptExchange result;
        result.relativePath = relative;
        DatObject model;
        if (!walkScript(project, result, &model)) {
            results->append(result);
            continue;
        }
        const QString patchPath = project.patchPath(relative);
        // A script without a patch is exported all the same, from the walked model alone.
        const bool withPatch = QFileInfo(patchPath).isFile();
        ReviewMarks marks;
        if (withPatch) {
            QByteArray patch;
            QStringList texts;
            QString readError, reason;
            TextPatchLoad load;
            bool matches = true;
            // The order matters: the texts come from the patch's bytes, and the marks are loaded
            // against those bytes and the model's record count. A patch with the wrong number of
            // texts is refused, since its texts would land on the wrong records.
            if (!readWholeFile(patchPath, &patch, &readError, &reason) ||
                !readTextPatchTexts(patch, &texts, &readError) ||
                !model.loadPatchTexts(texts, PatchCountMismatch::Refuse, &load, &readError) ||
                !loadReviewMarks(patchPath, patch, model.recordCount(), &marks, &matches,
                                 &readError)) {
                result.messages << shownPath(patchPath) + QStringLiteral(": ") +
                                       withReason(readError, reason);
                result.failed = true;
                results->append(result);
                continue;
            }
        }
        // The rows are taken after the patch is loaded, so that they show its texts; the marks can
        // only be laid on rows that exist.
        QVector<RecordRow> rows = exchangeRecords(model, project.codec(), withPatch);
        if (withPatch)
            takeReviewMarks(rows, marks);
        result.records = rows.size();
        ExchangeHeader header;
        header.scriptFile = relative;
        header.language = project.language;
        header.revisionDate = QDateTime::currentDateTimeUtc();
        header.codecName = project.codecName;
        // Keeps the script's relative path under the folder, which is where importGame looks for
        // it.
        const QString output = QDir(folder).filePath(withExtension(relative, format.extension()));
        // The folder itself was found to lie apart above; this catches a link inside it that leads
        // back into the game.
        if (refused(gameFolderRefusal(output, game), result)) {
            results->append(result);
            continue;
        }
        // Notes are for the reader and do not mark the script as failed.
        for (const QString &note : format.notesOnWrite(rows))
            result.messages << shownPath(output) + QStringLiteral(": ") + note;
        writeMade(output, format.write(header, rows), result);
        results->append(result);
    }
    return true;
}

// Goes by the game's scripts, not by the files in the folder, so a file that matches no script is
// passed over without a message. The patch already there is not loaded: the texts written are
// those the import yields.
bool importGame(const GameProject &project, const QString &folder, QVector<ScriptExchange> *results,
                QString *error)
{
    if (!checkGameProject(project, error))
        return false;
    QStringList scripts;
    if (!listGameScripts(project, &scripts, error))
        return false;
    results->clear();
    const QString game = canonicalPath(project.scriptFolder);
    for (const QString &relative : qAsConst(scripts)) {
        ScriptExchange result;
        result.relativePath = relative;
        QString input;
        // The first one found wins: with both a .po and a .csv for a script, the .csv is not read.
        for (const char *extension : {".po", ".csv"}) {
            const QString candidate =
                QDir(folder).filePath(withExtension(relative, QLatin1String(extension)));
            if (QFileInfo(candidate).isFile()) {
                input = candidate;
                break;
            }
        }
        // No file for this script is no failure; its patch stays untouched.
        if (input.isEmpty()) {
            result.skipped = true;
            results->append(result);
            continue;
        }
        DatObject model;
        if (!walkScript(project, result, &model)) {
            results->append(result);
            continue;
        }
        QByteArray bytes;
        QString readError, reason;
        QVector<TranslationEntry> entries;
        // An extension added to the list above needs a format here too, as the pointer is used
        // without a check.
        const ExchangeFormat *format = exchangeFormatOfFile(input);
        if (!readWholeFile(input, &bytes, &readError, &reason) ||
            !readExchangeFile(*format, bytes, &entries, &readError)) {
            result.messages << shownPath(input) + QStringLiteral(": ") +
                                   withReason(readError, reason);
            result.failed = true;
            results->append(result);
            continue;
        }
        // No patch was loaded into this model, hence false.
        const QVector<RecordRow> rows = exchangeRecords(model, project.codec(), false);
        ExchangeImport imported;
        if (!importEntries(rows, std::move(entries), false, &imported, &readError)) {
            result.messages << shownPath(input) + QStringLiteral(": ") + readError;
            result.failed = true;
            results->append(result);
            continue;
        }
        for (const MatchReport &line : qAsConst(imported.reports))
            result.messages << shownPath(input) + QStringLiteral(": ") + line.text;
        result.records = rows.size();
        result.translated = imported.translated;
        result.untranslated = imported.untranslated;
        result.fuzzy = imported.fuzzy;
        result.moved = imported.match.moved;
        result.leftOut = imported.leftOut;
        // Texts go by position among the rows, while the model is addressed by the row's own
        // index, so imported.texts must hold one text per row in the same order.
        for (int i = 0; i < rows.size(); ++i)
            model.setLocalizedText(rows[i].index, imported.texts[i]);
        const QString patchPath = project.patchPath(relative);
        // Asked before any folder is made, so that a refused script leaves nothing behind on disk.
        if (refused(patchWriteRefusal(patchPath, game), result)) {
            results->append(result);
            continue;
        }
        QByteArray patch;
        // Each step runs only if the one before it succeeded. The patch is built in memory first,
        // so a failure there touches no file.
        if (!model.buildTextPatch(&patch, &readError)) {
            result.messages << shownPath(patchPath) + QStringLiteral(": ") + readError;
            result.failed = true;
        } else if (!makeFolders(QFileInfo(patchPath).path(), &reason)) {
            result.messages << shownPath(patchPath) + QStringLiteral(": ") +
                                   withReason(QStringLiteral("Error opening file for writing."),
                                              reason);
            result.failed = true;
        } else if (!writePatchWithReview(patchPath, patch, imported.marks, &readError)) {
            result.messages << readError;
            result.failed = true;
        } else {
            result.messages << shownPath(project.scriptPath(relative)) + QStringLiteral(": ") +
                                   importSummaryText(result.translated, result.untranslated,
                                                     result.fuzzy, result.moved, result.leftOut);
        }
        results->append(result);
    }
    return true;
}

// Sums up a run of either direction. exportGame sets none of the five text counts, only importGame
// does.
QString exchangeTotalText(const QVector<ScriptExchange> &results)
{
    int done = 0, failed = 0, skipped = 0;
    ScriptExchange total;
    for (const ScriptExchange &result : results) {
        (result.failed ? failed : result.skipped ? skipped : done)++;
        total.translated += result.translated;
        total.untranslated += result.untranslated;
        total.fuzzy += result.fuzzy;
        total.moved += result.moved;
        total.leftOut += result.leftOut;
    }
    return QStringLiteral("%1 scripts done, %2 skipped, %3 failed; translated %4, untranslated %5, "
                          "fuzzy %6, moved %7, left out %8")
        .arg(done)
        .arg(skipped)
        .arg(failed)
        .arg(total.translated)
        .arg(total.untranslated)
        .arg(total.fuzzy)
        .arg(total.moved)
        .arg(total.leftOut);
}
