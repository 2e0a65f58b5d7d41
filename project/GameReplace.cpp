/*
 * Finds and makes replacements in the translations of a whole game. The preview works on scans
 * already in memory and writes nothing. Applying goes script by script: the script is walked
 * again, its patch is loaded, each change is checked against the text the patch holds now, and the
 * result is saved. The document that made the change is then kept with its patch path and game
 * folder, so that undo can step it back and save the patch once more.
 */
#include "project/GameReplace.h"

#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/FileIO.h"
#include "script/RecordStatus.h"
#include "script/TranslationDocument.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QVector<GameReplacement> previewGameReplace(const QVector<ScriptScan> &scans,
                                            const GameSearch &search, const QString &replacement)
{
    QVector<GameReplacement> changes;
    for (const GameSearchHit &hit : search.run(scans)) {
        const ScannedRecord &row = scans.at(hit.script).rows.at(hit.record);
        // A scan shows the source as the translation of a record that has none, so a replacement
        // here would turn source text into a translation.
        if (!(row.flags & RecordStatus::Translated))
            continue;
        // A hit may come from the source or the speaker alone; the translation then comes back the
        // same and is not listed.
        const QString after = search.replaced(row.translation, replacement);
        if (after != row.translation)
            changes.append({hit.script, hit.record, row.command, row.translation, after});
    }
    return changes;
}

namespace {

// The patch and the review marks beside it are written together: neither may land in the game's
// folder (its real path) through a link.
bool keepsPatchOffTheGame(const QString &patchPath, const QString &realGameFolder, QString *error)
{
    const QString refusal = patchWriteRefusal(patchPath, realGameFolder);
    if (!refusal.isEmpty())
        *error = refusal;
    return refusal.isEmpty();
}

} // namespace

// Defined here because the header only declares TranslationDocument, and the map's unique_ptr
// needs the whole type to delete it.
GameReplaceHistory::GameReplaceHistory() = default;
GameReplaceHistory::~GameReplaceHistory() = default;

bool GameReplaceHistory::apply(const GameProject &project, const QString &relativePath,
                               const QVector<GameReplacement> &changes, QString *error,
                               const QString &what, int *applied)
{
    // Set first, so that each early return reports no changed records.
    if (applied)
        *applied = 0;
    auto document = std::make_unique<TranslationDocument>();
    DatObject &model = document->model();
    const QString scriptPath = project.scriptPath(relativePath);
    const QString patchPath = project.patchPath(relativePath);
    // Checked before the script or the patch is read and before a folder is made.
    if (!keepsPatchOffTheGame(patchPath, canonicalPath(project.scriptFolder), error))
        return false;
    ScriptSession session;
    model.sourceCodec = project.sourceCodec();
    WalkOptions walk;
    walk.quiet = true;
    QString output;
    const OpenResult opened =
        loadAndWalk(scriptPath, model.sourceCodec, walk, session, model, output, error);
    // A script walked only in part has fewer records than its patch has texts, so only a complete
    // walk goes on. When loading failed, the error already holds the reason.
    if (!opened.loaded || opened.headerCut || opened.walk.stoppedOnError()) {
        if (opened.loaded)
            *error = QStringLiteral("the walk stopped before the end of the script.");
        *error = shownPath(scriptPath) + QStringLiteral(": ") + *error;
        return false;
    }
    WalkFacts facts;
    facts.ran = facts.filled = true;
    document->reset(scriptPath, facts);
    // One ordinary replacement among the changes is enough to make a missing patch an error, as
    // there would be no text to compare with.
    const bool fillsOnly =
        std::all_of(changes.cbegin(), changes.cend(),
                    [](const GameReplacement &change) { return change.whileUntranslated; });
    // A fill may reach a script nobody has translated yet: its patch is then made.
    const bool newPatch = fillsOnly && pathStatus(patchPath).kind == PathKind::Missing;
    QByteArray bytes;
    PatchFile patch;
    if (newPatch) {
        if (!QDir().mkpath(QFileInfo(patchPath).absolutePath())) {
            *error = shownPath(patchPath) + QStringLiteral(": its folder cannot be made.");
            return false;
        }
    } else if (!readWholeFile(patchPath, &bytes, error) ||
               !document->parsePatch(patchPath, bytes, &patch, error)) {
        *error = shownPath(patchPath) + QStringLiteral(": ") + *error;
        return false;
    }
    // Nobody can be asked here, so a question about the count is a refusal.
    if (!newPatch && !document->patchCountQuestion(patch).isEmpty()) {
        *error = shownPath(patchPath) + QStringLiteral(": ") +
                 patchCountMismatchText(patch.texts.size(), document->recordCount());
        return false;
    }
    if (!newPatch && !document->loadPatch(patch, error))
        return false;
    QVector<RecordChange> records;
    for (const GameReplacement &change : changes) {
        // The patch changed since the game was read: that record is left as it is.
        if (change.whileUntranslated ? document->isTranslated(change.command)
                                     : document->text(change.command) != change.before)
            continue;
        RecordChange record;
        record.command = change.command;
        record.text = change.after;
        // The present review is read first and only this mark is set in it, so its other contents
        // stay.
        if (change.needsReview) {
            record.changesReview = true;
            record.review = document->review(change.command);
            record.review.needsReview = true;
        }
        records.append(record);
    }
    // Nothing changed, so the patch is not written and an earlier replace of this script can still
    // be undone.
    if (document->changeRecords(what, records) == 0)
        return true;
    if (!document->savePatch(patchPath, error))
        return false;
    if (applied)
        *applied = records.size();
    // Stored only once the patch is saved. A second replace in the same script drops the document
    // of the first, so only the latest can be taken back.
    documents[relativePath] = std::move(document);
    patches[relativePath] = patchPath;
    gameFolders[relativePath] = canonicalPath(project.scriptFolder);
    return true;
}

bool GameReplaceHistory::canUndo(const QString &relativePath) const
{
    const auto it = documents.find(relativePath);
    return it != documents.end() && it->second->canUndo();
}

bool GameReplaceHistory::undo(const QString &relativePath, QString *error)
{
    const auto it = documents.find(relativePath);
    if (it == documents.end() || !it->second->canUndo())
        return false;
    // Checked again because links on the way to the patch may have changed since the replace was
    // made.
    if (!keepsPatchOffTheGame(patches.at(relativePath), gameFolders.at(relativePath), error))
        return false;
    it->second->undo();
    if (!it->second->savePatch(patches.at(relativePath), error)) {
        // The patch was not saved, so the step is made again: the document keeps the replaced
        // texts and undo can be tried once more.
        it->second->redo();
        return false;
    }
    documents.erase(it);
    patches.erase(relativePath);
    gameFolders.erase(relativePath);
    return true;
}

QStringList GameReplaceHistory::scripts() const
{
    QStringList list;
    for (const auto &entry : documents)
        list << entry.first;
    return list;
}
