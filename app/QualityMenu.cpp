/*
 * Keeps a translation memory, a glossary and a table of character substitutes for the main window
 * and shares them between the memory panel, the two checks windows, pre-translation and the save
 * check. The windows are given pointers to the session's own objects, so a loaded file is assigned
 * into them and the views are then refreshed. Each finished scan of a game project refills the
 * memory's record translations, and fills of other scripts go through their patches and can be
 * taken back. Before a script is saved, checkScriptSave asks about texts that would change and can
 * substitute characters as one undoable step.
 */
#include "app/QualityMenu.h"

#include "app/ChecksWindow.h"
#include "app/FileDialogs.h"
#include "app/GameMenu.h"
#include "app/GameWindows.h"
#include "app/MainWindow.h"
#include "app/MemoryPanel.h"
#include "app/Questions.h"
#include "project/GameQuality.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/Tbx.h"
#include "script/Messages.h"
#include "script/Tmx.h"
#include "script/TranslationDocument.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTextCodec>

// The Shift-JIS defaults and tableCodec start as a matching pair, which the codec handler below
// relies on to tell an untouched table from a changed one. A game session has to be a child of the
// window before this runs: it is looked up once here, and without it none of the project
// connections are made.
QualitySession::QualitySession(MainWindow *window)
    : QObject(window), window(window),
      table(CharacterSubstitutes::defaultsFor(QByteArrayLiteral("Shift-JIS"))),
      tableCodec(QTextCodec::codecForName("Shift-JIS"))
{
    // QualitySession::of finds the session by this name among the window's direct children, so the
    // two strings have to stay equal.
    setObjectName(QStringLiteral("qualitySession"));
    TranslationDocument *document = &window->document();
    // The panel and the windows get the addresses of translationMemory, terms and table. Later
    // code therefore changes those members in place and does not swap them for other objects.
    panel = new MemoryPanel(document, &translationMemory, &terms, window);
    checks = new ChecksWindow(document, &terms, &table, window);
    gameChecks = new GameChecksWindow(&terms, &table, window);
    connect(window, &MainWindow::recordShown, panel, &MemoryPanel::showRecord);
    // The member is reached as this->window because the constructor's parameter has the same name
    // and is not captured.
    connect(window, &MainWindow::scriptShown, panel,
            [this] { panel->showRecord(this->window->shownRecord()); });
    // The comparison has to use the old tableCodec, so that is updated only afterwards. With the
    // Shift-JIS defaults still in table, a change of codec brings in the new codec's defaults;
    // with one substitute edited, the comparison fails and the edited table is kept.
    connect(window, &MainWindow::localizedCodecChanged, checks, [this] {
        // The defaults follow the codec; a table the translator changed stays.
        if (table == CharacterSubstitutes::defaultsFor(tableCodec))
            table = CharacterSubstitutes::defaultsFor(localizedTextCodec);
        tableCodec = localizedTextCodec;
        checks->setCodec(localizedTextCodec);
    });
    connect(checks, &ChecksWindow::recordRequested, window, &MainWindow::goToRecord);
    // With a game project open, the memory holds the translations of the whole game, taken from
    // its overview each time the game has been read; the open script's records are named as
    // the overview names them, so that none counts twice.
    if (GameProjectSession *game = GameProjectSession::of(window)) {
        // This runs after each scan, but takeProjectFiles returns at once for a project it has
        // already taken. The memory's record translations are set before the panel is shown again,
        // so its matches come from the new scan.
        connect(game, &GameProjectSession::scanFinished, this, [this, game] {
            takeProjectFiles(game->projectFilePath());
            translationMemory.setRecordTranslations(memoryEntriesOf(
                game->overviewModel()->allScans(), QDateTime::currentDateTimeUtc()));
            panel->showRecord(this->window->shownRecord());
        });
        connect(gameChecks, &GameChecksWindow::scriptRecordRequested, game,
                [game](int script, int record) { game->openScript(script, record); });
        // Connected after the handler above, and Qt calls slots in the order of connection, so a
        // newly opened project's glossary and substitutes are loaded before the visible checks are
        // run over it.
        connect(game, &GameProjectSession::scanFinished, this, [this] {
            if (gameChecks->isVisible())
                showGameChecks();
        });
        // An empty name is returned while no project is open, since there is no project folder to
        // name the script against.
        panel->setScriptNamer([game](const QString &scriptPath) {
            return game->hasProject() ? game->project().relativePathOf(scriptPath) : QString();
        });
        // The panel reaches the other scripts only through these two functions. Without a game
        // session they are not set. The bool passed to write is not used here.
        MemoryPanel::GameFill fill;
        fill.find = [this, game](const QString &sourceKey) {
            return untranslatedInOtherScripts(game, sourceKey);
        };
        fill.write = [this, game](const QVector<GameReplacement> &changes, bool) {
            return fillOtherScripts(game, changes);
        };
        panel->setGameFill(fill);
    }
    // Saving needs a path, which takeProjectFiles may have set for a file that does not exist yet.
    // Without one the new term stays in memory, and the checks still run with it.
    connect(panel, &MemoryPanel::glossaryChanged, this, [this] {
        if (!glossaryPath.isEmpty())
            saveGlossary(glossaryPath);
        checks->runChecks();
    });
}

QualitySession::~QualitySession() = default;

// Scans the overview for records whose source has the given key and that are not flagged as
// translated. sourceKey must already come from TranslationMemory::key, because each row's source
// is passed through that function before the comparison. Without a project the result is empty.
QVector<GameReplacement> QualitySession::untranslatedInOtherScripts(GameProjectSession *game,
                                                                    const QString &sourceKey) const
{
    QVector<GameReplacement> found;
    if (!game->hasProject())
        return found;
    // The open script's records are the document's, which the panel counts itself.
    const QString open = game->project().relativePathOf(window->scriptFilePath());
    const QVector<ScriptScan> &scans = game->overviewModel()->allScans();
    for (int script = 0; script < scans.size(); ++script) {
        const ScriptScan &scan = scans.at(script);
        if (scan.relativePath == open)
            continue;
        for (int record = 0; record < scan.rows.size(); ++record) {
            const ScannedRecord &row = scan.rows.at(record);
            if (row.flags & RecordStatus::Translated ||
                TranslationMemory::key(row.source) != sourceKey)
                continue;
            // The script number is an index into the current allScans list, so a change has to be
            // applied before the game is scanned again. The translation seen by the scan goes
            // along as before.
            GameReplacement change;
            change.script = script;
            change.record = record;
            change.command = row.command;
            change.before = row.translation;
            change.whileUntranslated = true;
            found << change;
        }
    }
    return found;
}

// Groups the changes by script so that each patch is written once, with all its records in one
// step. A script that fails does not stop the others. The result is the number of records filled,
// summed over the scripts that succeeded.
int QualitySession::fillOtherScripts(GameProjectSession *game,
                                     const QVector<GameReplacement> &changes)
{
    QMap<QString, QVector<GameReplacement>> byScript;
    const QVector<ScriptScan> &scans = game->overviewModel()->allScans();
    // Indexes outside the scan list are dropped. The map is keyed by relative path, which fills
    // and lastFill also use to name a script.
    for (const GameReplacement &change : changes) {
        if (change.script >= 0 && change.script < scans.size())
            byScript[scans.at(change.script).relativePath] << change;
    }
    QStringList failures;
    int filled = 0, scripts = 0;
    // Cleared before anything is written, so undoGameFill covers this fill alone and not an
    // earlier one.
    lastFill.clear();
    for (auto it = byScript.cbegin(); it != byScript.cend(); ++it) {
        QString error;
        int applied = 0;
        // Success can still mean that no record was changed. If one script applies 4 changes,
        // another 0 and a third fails, filled is 4, scripts is 1, lastFill holds the first script
        // alone and the third adds its error to the message.
        if (fills.apply(game->project(), it.key(), it.value(), &error,
                        tr("Fill records of the same source"), &applied)) {
            filled += applied;
            scripts += applied > 0 ? 1 : 0;
            if (applied > 0)
                lastFill << it.key();
        } else {
            failures << error;
        }
    }
    QStringList lines = failures;
    lines << tr("%1 records of the same source filled in %2 other scripts; their patches are "
                "saved.")
                 .arg(filled)
                 .arg(scripts);
    showMessage(lines.join(QLatin1Char('\n')));
    // The overview still shows the state before the patches were written, so the game is read
    // again. The scans reference taken above is not used past this point.
    game->rescan();
    return filled;
}

// Null when no session has been installed in the window; unencodableTooltip and checkScriptSave
// then fall back to the codec's default substitutes.
QualitySession *QualitySession::of(MainWindow *window)
{
    return window->findChild<QualitySession *>(QStringLiteral("qualitySession"),
                                               Qt::FindDirectChildrenOnly);
}

void QualitySession::showMemoryPanel()
{
    panel->showRecord(window->shownRecord());
    panel->show();
    panel->raise();
}

void QualitySession::showChecks()
{
    // The codec is handed over again on each opening, so the checks start from the current one.
    checks->setCodec(localizedTextCodec);
    checks->show();
    checks->raise();
}

// Loads the glossary and the substitutes that lie beside the project file. Both are optional, and
// a missing or unreadable one leaves the session's present data in place.
void QualitySession::takeProjectFiles(const QString &projectFile)
{
    if (projectFile.isEmpty() || projectFile == takenProject)
        return;
    // Remembered before the files are read, so that a broken file is reported once and not after
    // each later scan of the same project.
    takenProject = projectFile;
    // Beside PROJECT.zgp, as zelvar-cli qa finds them.
    const QString stem = projectFile.left(projectFile.lastIndexOf(QLatin1Char('.')));
    // For "game/story.zgp" the stem is "game/story", which gives "game/story.glossary.csv". If
    // that file is missing, its path is adopted only while the glossary is empty; a glossary that
    // already holds terms keeps the path it has.
    const QString glossaryFile = stem + QStringLiteral(".glossary.csv");
    if (pathStatus(glossaryFile).kind == PathKind::Regular)
        openGlossary(glossaryFile);
    else if (terms.isEmpty())
        glossaryPath = glossaryFile; // made by the first term added
    const QString substitutesFile = stem + QStringLiteral(".substitutes.csv");
    if (pathStatus(substitutesFile).kind == PathKind::Regular) {
        QByteArray data;
        QString error, reason;
        // Parsed into a local table first, so a file with an error cannot leave the session with
        // half of its substitutes.
        CharacterSubstitutes read;
        if (!readWholeFile(substitutesFile, &data, &error, &reason))
            showMessage(shownPath(substitutesFile) + QStringLiteral(": ") + error +
                        (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        else if (!readSubstitutesCsv(data, &read, &error))
            showMessage(shownPath(substitutesFile) + QStringLiteral(": ") + error);
        else
            table = read;
    }
}

// Also called by the scanFinished handler while the window is visible, which is how the window
// gets the new scans.
bool QualitySession::showGameChecks()
{
    GameProjectSession *game = GameProjectSession::of(window);
    if (!game || !game->hasProject()) {
        showMessage(tr("Open a game project first (\"Game\", \"Open game project...\")."));
        return false;
    }
    // The codec is the project's own, not localizedTextCodec, which the single-script checks use.
    gameChecks->setGame(game->project(), game->overviewModel()->allScans(),
                        game->project().codec());
    gameChecks->show();
    gameChecks->raise();
    return true;
}

// Returns the number of records filled. The threshold is a percentage and is passed on even when
// fuzzy is false.
int QualitySession::preTranslate(bool fuzzy, int threshold)
{
    PreTranslateOptions options;
    options.fuzzy = fuzzy;
    options.fuzzyThreshold = threshold;
    PreTranslateSummary summary;
    const int filled =
        preTranslateDocument(window->document(), translationMemory, options, &summary);
    // The hint about Undo is added only when something was filled; otherwise there would be no
    // step of this call to take back.
    showMessage(describePreTranslate(summary) +
                (filled > 0 ? tr(" \"Undo\" takes it back whole.") : QString()));
    return filled;
}

void QualitySession::preTranslateFromDialog()
{
    PreTranslateDialog dialog(window);
    if (dialog.exec() == QDialog::Accepted)
        preTranslate(dialog.fuzzyBox()->isChecked(), dialog.thresholdBox()->value());
}

// Entries are added only after the whole file has loaded, so a file that fails leaves the memory
// as it was.
bool QualitySession::addTmxFile(const QString &path)
{
    TmxDocument tmx;
    QString error;
    if (!loadTmxFile(path, &tmx, &error)) {
        showMessage(error);
        return false;
    }
    // The reported number is the growth of the memory, not the number of pairs in the file: going
    // from 120 to 150 entries reports 30, even if the file held more.
    const int before = translationMemory.size();
    translationMemory.addEntries(tmx.entries);
    showMessage(tr("%1: %2 pairs %3 → %4 added to the translation memory.")
                    .arg(shownPath(path))
                    .arg(translationMemory.size() - before)
                    .arg(tmx.sourceLanguage, tmx.targetLanguage));
    // The record on screen may now have matches it did not have before.
    panel->showRecord(window->shownRecord());
    return true;
}

void QualitySession::addTmxFromDialog()
{
    const QString path = FileDialogs::getOpenFileName(tr("Add a TMX file to the memory"),
                                                      tr("TMX files (*.tmx);;Any file (*)"));
    if (!path.isEmpty())
        addTmxFile(path);
}

// Every refusal shows its own message, so callers simply return false without adding another. It
// has to be called before the target is opened for writing.
bool QualitySession::mayWrite(const QString &path, const QString &what) const
{
    const TranslationDocument &document = window->document();
    const PathStatus target = pathStatus(path);
    // Files are compared through their path status and not as strings, so a different spelling of
    // the same path does not get past the check. The review file's name is derived from the
    // patch's, so without a patch there is none to compare.
    for (const QString &read :
         {document.scriptPath(), document.patchPath(),
          document.patchPath().isEmpty() ? QString() : reviewFilePath(document.patchPath())}) {
        if (!read.isEmpty() && target.sameFileAs(pathStatus(read))) {
            showMessage(QStringLiteral("%1: this is a file of the open script's work, which %2 "
                                       "never writes over. Nothing was written.")
                            .arg(shownPath(path), what));
            return false;
        }
    }
    const GameProjectSession *game = GameProjectSession::of(window);
    QString refused;
    if (game && game->hasProject() && !keepsOffTheGame(path, game->project(), what, &refused)) {
        showMessage(refused + QStringLiteral(" Nothing was written."));
        return false;
    }
    return true;
}

bool QualitySession::saveMemoryAsTmx(const QString &path)
{
    if (!mayWrite(path, QStringLiteral("the memory's TMX file")))
        return false;
    TmxDocument tmx;
    tmx.entries = translationMemory.entries();
    QString error, reason;
    QByteArray bytes;
    // The whole document is built in memory first. An error in making the TMX therefore ends the
    // save before the target file is touched.
    if (!writeTmx(tmx, &bytes, &error)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error);
        return false;
    }
    if (!writeWholeFile(path, bytes, &error, &reason)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error +
                    (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        return false;
    }
    return true;
}

void QualitySession::saveMemoryFromDialog()
{
    const QString path = FileDialogs::getSaveFileName(
        tr("Save the memory as TMX"), tr("TMX files (*.tmx)"), QString(), QStringLiteral("tmx"));
    if (!path.isEmpty())
        saveMemoryAsTmx(path);
}

// Replaces the glossary instead of merging into it. The present terms and their path are kept
// unless the new file has been both read and parsed.
bool QualitySession::openGlossary(const QString &path)
{
    QByteArray data;
    QString error, reason;
    Glossary read;
    if (!readWholeFile(path, &data, &error, &reason)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error +
                    (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        return false;
    }
    if (!readGlossaryCsv(data, &read, &error)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error);
        return false;
    }
    // Assigned in place because the panel and both checks windows point to this object. The path
    // changes with it, so that later automatic saves go to the file these terms came from.
    terms = read;
    glossaryPath = path;
    panel->showRecord(window->shownRecord());
    checks->runChecks();
    return true;
}

void QualitySession::openGlossaryFromDialog()
{
    const QString path =
        FileDialogs::getOpenFileName(tr("Open a glossary"), tr("Glossary (*.csv);;Any file (*)"));
    if (!path.isEmpty())
        openGlossary(path);
}

bool QualitySession::saveGlossary(const QString &path)
{
    if (!mayWrite(path, QStringLiteral("the glossary")))
        return false;
    QString error, reason;
    if (!writeWholeFile(path, writeGlossaryCsv(terms), &error, &reason)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error +
                    (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        return false;
    }
    // Adopted only after a successful write; after a failure, automatic saves keep going to the
    // previous file.
    glossaryPath = path;
    return true;
}

void QualitySession::saveGlossaryFromDialog()
{
    const QString path = FileDialogs::getSaveFileName(
        tr("Save the glossary"), tr("Glossary (*.csv)"), glossaryPath, QStringLiteral("csv"));
    if (!path.isEmpty())
        saveGlossary(path);
}

// Adds the speaker names of the open script and returns how many were new. The file is rewritten
// only if there was a new name and the glossary already has a path.
int QualitySession::seedGlossary()
{
    const int added = terms.seedNames(speakerNames(window->document().model()));
    showMessage(tr("%1 names of the name plates added to the glossary.").arg(added));
    if (added > 0 && !glossaryPath.isEmpty())
        saveGlossary(glossaryPath);
    panel->showRecord(window->shownRecord());
    return added;
}

// Works through lastFill, so it reaches back one fill only. A script with nothing left to undo is
// passed over, and one that fails is reported while the others go on.
int QualitySession::undoGameFill()
{
    GameProjectSession *game = GameProjectSession::of(window);
    QStringList failures;
    int undone = 0;
    for (const QString &script : qAsConst(lastFill)) {
        QString error;
        if (!fills.canUndo(script))
            continue;
        if (fills.undo(script, &error))
            ++undone;
        else
            failures << error;
    }
    // Emptied whatever the outcome, so a second call finds no scripts and reports that there is
    // nothing to take back.
    lastFill.clear();
    if (undone == 0 && failures.isEmpty()) {
        showMessage(tr("No fill of the other scripts to take back."));
        return 0;
    }
    // The summary follows any errors. With two scripts, one undone and one failed, the message
    // shows the error and then a count of 1, and 1 is returned.
    failures << tr("The fill was taken back in %1 scripts; their patches are saved.").arg(undone);
    showMessage(failures.join(QLatin1Char('\n')));
    if (game)
        game->rescan();
    return undone;
}

bool QualitySession::importTbx(const QString &path)
{
    QByteArray data;
    QString error, reason;
    if (!readWholeFile(path, &data, &error, &reason)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error +
                    (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
        return false;
    }
    GameProjectSession *game = GameProjectSession::of(window);
    // The target language comes from the open project; without one, a default-constructed
    // GameProject supplies it.
    const QString target =
        game && game->hasProject() ? game->project().language : GameProject().language;
    int added = 0;
    if (!readGlossaryTbx(data, &terms, &error, QStringLiteral("ja"), target, &added)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error);
        return false;
    }
    // A failed save has already been reported by saveGlossary, so the message of success is
    // skipped. A glossary without a path takes the terms into memory only.
    if (added > 0 && !glossaryPath.isEmpty() && !saveGlossary(glossaryPath))
        return false;
    showMessage(tr("%1 terms of %2 added to the glossary.").arg(added).arg(shownPath(path)));
    panel->showRecord(window->shownRecord());
    checks->runChecks();
    return true;
}

void QualitySession::importTbxFromDialog()
{
    const QString path = FileDialogs::getOpenFileName(tr("Import a TBX termbase"),
                                                      tr("TBX termbase (*.tbx);;Any file (*)"));
    if (!path.isEmpty())
        importTbx(path);
}

bool QualitySession::substituteInShownRecord()
{
    return applySubstitutes(window->document(), window->shownRecord(), localizedTextCodec, table);
}

int QualitySession::substituteInScript()
{
    return applySubstitutesToAll(window->document(), localizedTextCodec, table);
}

PreTranslateDialog::PreTranslateDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Pre-translate"));
    auto *form = new QFormLayout(this);
    fuzzy = new QCheckBox(tr("Also fuzzy matches"), this);
    threshold = new QSpinBox(this);
    // The fuzzy threshold stays between 1 and 99 percent and starts at 90. It can be edited while
    // the box is unticked, but fuzzy is then passed as false.
    threshold->setRange(1, 99);
    threshold->setValue(90);
    threshold->setSuffix(QStringLiteral(" %"));
    form->addRow(fuzzy);
    form->addRow(tr("From"), threshold);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// To be called after the game session has been created, because the session's constructor connects
// to it. The menu actions call the session's methods directly, and the window owns the session as
// its parent.
void installQualityMenu(MainWindow *window)
{
    auto *session = new QualitySession(window);
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("Quality"));
    menu->setObjectName(QStringLiteral("menuQuality"));
    QAction *memory = menu->addAction(QStringLiteral("Translation memory"), session,
                                      &QualitySession::showMemoryPanel);
    memory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction *checks =
        menu->addAction(QStringLiteral("Checks"), session, &QualitySession::showChecks);
    checks->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    menu->addAction(QStringLiteral("Checks of the game"), session, &QualitySession::showGameChecks);
    menu->addAction(QStringLiteral("Pre-translate script..."), session,
                    &QualitySession::preTranslateFromDialog);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Add TMX file to the memory..."), session,
                    &QualitySession::addTmxFromDialog);
    menu->addAction(QStringLiteral("Save the memory as TMX..."), session,
                    &QualitySession::saveMemoryFromDialog);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Open glossary..."), session,
                    &QualitySession::openGlossaryFromDialog);
    menu->addAction(QStringLiteral("Save glossary as..."), session,
                    &QualitySession::saveGlossaryFromDialog);
    menu->addAction(QStringLiteral("Add the name plates to the glossary"), session,
                    &QualitySession::seedGlossary);
    menu->addAction(QStringLiteral("Import TBX into the glossary..."), session,
                    &QualitySession::importTbxFromDialog);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Substitute characters in this record..."), session,
                    &QualitySession::substituteInShownRecord);
    menu->addAction(QStringLiteral("Substitute characters in the script..."), session,
                    &QualitySession::substituteInScript);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Undo the fill in the other scripts"), session,
                    &QualitySession::undoGameFill);
}

// Uses the window's table, including the translator's changes, so the tooltip names the
// substitutes that the menu command would apply.
QString unencodableTooltip(MainWindow *window, const QString &text)
{
    QualitySession *session = QualitySession::of(window);
    const CharacterSubstitutes defaults = CharacterSubstitutes::defaultsFor(localizedTextCodec);
    const QString lines =
        substitutesTooltip(text, localizedTextCodec, session ? session->substitutes() : defaults);
    if (lines.isEmpty())
        return QString();
    return QObject::tr("Saved as \"?\":\n%1\n\"Quality\", \"Substitute characters in this "
                       "record...\" replaces them.")
        .arg(lines);
}

namespace {

// "3, 5, 9", the first twenty of a long list followed by "and N more", as the save question
// lists its texts.
QString listedCommands(const QStringList &commands)
{
    // Exactly 20 commands are still listed in full; 23 give the first 20 followed by "and 3 more".
    constexpr int MaxListed = 20;
    if (commands.size() <= MaxListed)
        return commands.join(QStringLiteral(", "));
    return QObject::tr("%1 and %2 more")
        .arg(commands.mid(0, MaxListed).join(QStringLiteral(", ")))
        .arg(commands.size() - MaxListed);
}

} // namespace

// Works on the document before the caller writes it. Suppose command 3 is only too long, 5 loses a
// character with a substitute and 9 loses one without: the first question offers to change 5
// alone, and after that change a second question asks about 3 and 9.
ScriptSaveCheck checkScriptSave(MainWindow *window, QTextCodec *codec, const QString &codecName)
{
    TranslationDocument &document = window->document();
    const QString problems = document.saveProblemsQuestion(codec, codecName);
    if (problems.isEmpty())
        return ScriptSaveCheck::Save;
    QualitySession *session = QualitySession::of(window);
    const CharacterSubstitutes table =
        session ? session->substitutes() : CharacterSubstitutes::defaultsFor(codec);
    QVector<char32_t> covered;
    QVector<RecordChange> changes;
    QStringList commands;
    for (const SaveProblem &problem : document.saveProblems(codec)) {
        // A text that is only too long has no lost characters to replace, and changeRecords is
        // given records only.
        if (problem.lost.isEmpty() || !document.isRecord(problem.command))
            continue;
        int replaced = 0;
        // A count of zero means the table has nothing for this text's lost characters, so the
        // record is left out of the step.
        const QString after = table.apply(document.text(problem.command), codec, &replaced);
        if (replaced == 0)
            continue;
        // Gathered over all the records without repeats, so the question describes each substitute
        // once however many texts need it.
        for (const char32_t lost : problem.lost.characters) {
            if (table.has(lost) && !covered.contains(lost))
                covered << lost;
        }
        RecordChange change;
        change.command = problem.command;
        change.text = after;
        changes << change;
        commands << QString::number(problem.command);
    }
    // With nothing to substitute, the plain yes or no question is enough.
    if (changes.isEmpty())
        return Questions::confirm(problems) ? ScriptSaveCheck::Save : ScriptSaveCheck::Cancel;
    const QString question =
        problems +
        QObject::tr("\n\nSubstitutes %1 holds:\n%2\n\n\"Substitute and save\" puts them in "
                    "command %3 as one step (Undo takes it back) and saves; \"Save with \"?\"\" "
                    "saves the texts as they are shown.")
            .arg(codecName, table.describeAll(covered), listedCommands(commands));
    const Questions::Answer answer =
        Questions::ask(Questions::Kind::SubstituteSaveCancel, question);
    // Yes is what Questions returns here for the button that saves with question marks; the
    // document is left unchanged.
    if (answer == Questions::Answer::Yes)
        return ScriptSaveCheck::Save;
    if (answer != Questions::Answer::Substitute)
        return ScriptSaveCheck::Cancel;
    // Zero means that no record was changed, so there is no step to undo and the save is cancelled
    // directly.
    if (document.changeRecords(QObject::tr("Substitute characters"), changes) == 0)
        return ScriptSaveCheck::Cancel;
    // What the substitutes did not cover, or a text they made longer, is asked about as before.
    const QString left = document.saveProblemsQuestion(codec, codecName);
    // The problems are worked out again from the changed document. Refusing here undoes the
    // substitution, so a cancelled save leaves the texts as they were.
    if (!left.isEmpty() && !Questions::confirm(left)) {
        takeBackSubstitution(window);
        return ScriptSaveCheck::Cancel;
    }
    // Tells the caller that a new step lies in the history, to be taken back if the file is not
    // written after all.
    return ScriptSaveCheck::Substituted;
}

// Undoes the newest step of the document, whatever it is. It must therefore be called only after a
// substitution was made and before any other change to the document.
void takeBackSubstitution(MainWindow *window)
{
    window->document().undo();
}
