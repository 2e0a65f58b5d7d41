/*
 * Ties the main window and the records window together through signals in both directions: a
 * script or record shown in the main window moves the records window along, and a record picked or
 * a match found there goes back to the editor. Both windows work on the main window's one
 * document, so there are no texts to keep in step between them. Export, import and migration ask,
 * read and check first and touch a file or the document as their last step, so a cancelled dialog
 * or an unreadable file leaves everything as it was. Import and migration apply their plans
 * through WorkspaceWindow::changeTranslations, which makes each a step of the document's history.
 */
#include "app/TranslatorWorkspace.h"

#include "app/FileDialogs.h"
#include "app/GameMenu.h"
#include "app/MainWindow.h"
#include "app/RecordTextMapping.h"
#include "app/RecordsModel.h"
#include "app/TranslationEditing.h"
#include "app/TranslationExchange.h"
#include "app/TranslationSpelling.h"
#include "app/UserSettings.h"
#include "app/WindowFiles.h"
#include "app/WorkspaceWindow.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/Messages.h"
#include "script/TranslationDocument.h"
#include "script/exchange/ExchangeFormat.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Remembers whether the records window comes up with a script. The menu action writes true and
// closing the window writes false; with nothing stored, scriptShown takes it as true.
const char recordsWindowKey[] = "workspace/recordsWindow";
const char exchangeFilter[] = "Gettext PO(*.po *.pot);;CSV table(*.csv)";

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The script's folder and base name with another extension: s0001.dat gives s0001.po.
QString besideScript(const QString &scriptPath, const QString &extension)
{
    // An empty path would otherwise give a name made of the extension alone, in the current
    // folder.
    if (scriptPath.isEmpty())
        return QString();
    const QFileInfo script(scriptPath);
    // The base name is cut at the last dot, so "s0001.old.dat" gives "s0001.old.po".
    return script.dir().filePath(script.completeBaseName() + extension);
}

} // namespace

// The main window is the QObject parent and so deletes this object, while the records window
// belongs to the unique_ptr. The records window gets its document here, before any signal is
// connected, so the slots below find it ready.
TranslatorWorkspace::TranslatorWorkspace(MainWindow *mainWindow, QTextEdit *translationEdit)
    : QObject(mainWindow), mainWindow(mainWindow), localizedEdit(translationEdit),
      records(std::make_unique<WorkspaceWindow>())
{
    makeTabMoveFocus(localizedEdit);
    // Used when the records window is first shown and has no stored geometry, so it must be set
    // before that show.
    records->setPlaceBeside(mainWindow);
    // The records window follows the document the main window edits, not the main window.
    records->setDocument(&mainWindow->document(), localizedTextCodec);
    speller = new TranslationSpelling(localizedEdit);

    workspaceMenu = mainWindow->menuBar()->addMenu(QStringLiteral("Workspace"));
    workspaceMenu->setObjectName(QStringLiteral("menuWorkspace"));
    QAction *showRecords = workspaceMenu->addAction(QStringLiteral("Records window"));
    showRecords->setObjectName(QStringLiteral("actionRecords_window"));
    showRecords->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The setting is written too, so that the next script brings the window up again after it was
    // closed. raise and activateWindow are for a window already open behind others, on which show
    // alone does nothing.
    connect(showRecords, &QAction::triggered, this, [this] {
        userSettings().setValue(QLatin1String(recordsWindowKey), true);
        records->show();
        records->raise();
        records->activateWindow();
    });
    // Comes from the window's closeEvent, so a plain hide leaves the setting as it is.
    connect(records.get(), &WorkspaceWindow::closedByUser, this,
            [] { userSettings().setValue(QLatin1String(recordsWindowKey), false); });
    workspaceMenu->addSeparator();
    // The same actions serve both windows, so that their keys work in either.
    for (QAction *action : records->navigationActions())
        workspaceMenu->addAction(action);
    workspaceMenu->addSeparator();
    QAction *exportAction = workspaceMenu->addAction(QStringLiteral("Export to PO or CSV..."));
    exportAction->setObjectName(QStringLiteral("actionExport_translations"));
    connect(exportAction, &QAction::triggered, this, &TranslatorWorkspace::exportTranslations);
    QAction *importAction = workspaceMenu->addAction(QStringLiteral("Import from PO or CSV..."));
    importAction->setObjectName(QStringLiteral("actionImport_translations"));
    connect(importAction, &QAction::triggered, this, &TranslatorWorkspace::importTranslations);
    QAction *migrateAction =
        workspaceMenu->addAction(QStringLiteral("Carry translations from an older script..."));
    migrateAction->setObjectName(QStringLiteral("actionMigrate_translations"));
    connect(migrateAction, &QAction::triggered, this, &TranslatorWorkspace::migrateTranslations);
    // Spelling that is off says why, once in the records window and for good in this menu.
    if (!speller->isAvailable()) {
        workspaceMenu->addSeparator();
        QAction *spellingOff = workspaceMenu->addAction(speller->unavailableReason());
        spellingOff->setObjectName(QStringLiteral("actionSpelling_unavailable"));
        // A disabled entry can be read but not triggered.
        spellingOff->setEnabled(false);
        records->setNoticeForNextScript(speller->unavailableReason());
    }
    // The menu bar gives the shortcut to the main window; adding the action here makes it work
    // while the records window has the keyboard.
    records->addAction(showRecords);

    connect(mainWindow, &MainWindow::scriptShown, this, &TranslatorWorkspace::scriptShown);
    connect(mainWindow, &MainWindow::recordShown, this, &TranslatorWorkspace::recordShown);
    connect(mainWindow, &MainWindow::translationsReplaced, this,
            &TranslatorWorkspace::translationsReplaced);
    connect(mainWindow, &MainWindow::localizedCodecChanged, this,
            &TranslatorWorkspace::codecChanged);
    connect(records.get(), &WorkspaceWindow::recordActivated, mainWindow, &MainWindow::goToRecord);
    connect(records.get(), &WorkspaceWindow::translationMatchFound, this,
            &TranslatorWorkspace::showMatchInEditor);
}

TranslatorWorkspace::~TranslatorWorkspace() = default;

void TranslatorWorkspace::scriptShown()
{
    // Set before the window is shown, so that it comes up with the right row selected.
    records->setCurrentRecord(mainWindow->shownRecord());
    // The records come up with every script until the translator closes their window.
    // It comes up without taking the keyboard from the editor.
    if (userSettings().value(QLatin1String(recordsWindowKey), true).toBool() &&
        !records->isVisible()) {
        records->setAttribute(Qt::WA_ShowWithoutActivating);
        records->show();
        // The attribute holds for this one show. Left on, it would keep later shows from
        // activating the window as well.
        records->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void TranslatorWorkspace::recordShown(int record)
{
    // The edit shows the record's own document; the underlining follows it there.
    speller->followDocument();
    // The number is a command id, not a row; the records window looks up the row itself.
    records->setCurrentRecord(record);
}

void TranslatorWorkspace::translationsReplaced()
{
    // The records are the same and their texts differ, so the rows are refreshed without
    // listDocument, which would clear the filter, the search and a replace preview. Previewed
    // changes whose text is now another are dropped in replaceAll.
    records->recordsModel()->refreshTranslations();
}

void TranslatorWorkspace::codecChanged()
{
    records->setCodec(localizedTextCodec);
}

// Expects the edit to show the record the match is in; findNextMatch activates that record before
// it sends the match.
void TranslatorWorkspace::showMatchInEditor(int start, int length)
{
    // The match lies in the stored text; the edit holds one block separator for each of its line
    // ends (CRLF among them) and no closing line feed, so positions are counted as it counts.
    const RecordsModel *model = records->recordsModel();
    const int row = model->rowOfCommand(mainWindow->shownRecord());
    const QString stored = row == -1 ? QString() : model->record(row).translation;
    // A position in the edit is the length of the stored text before it, once converted to the
    // edit's form.
    const auto shownPosition = [&stored](int position) {
        return RecordTextMapping::documentRawText(stored.left(position)).size();
    };
    // characterCount includes the document's final block separator, so the last cursor position is
    // one less: an empty document counts 1 and allows position 0. setPosition refuses anything
    // beyond, hence the qMin below.
    const int last = localizedEdit->document()->characterCount() - 1;
    QTextCursor cursor(localizedEdit->document());
    cursor.setPosition(qMin(int(shownPosition(start)), last));
    cursor.setPosition(qMin(int(shownPosition(start + length)), last), QTextCursor::KeepAnchor);
    // The cursor is a copy; the edit shows the selection when it is handed back.
    localizedEdit->setTextCursor(cursor);
}

bool TranslatorWorkspace::exportTranslations()
{
    const QString scriptPath = mainWindow->scriptFilePath();
    if (scriptPath.isEmpty()) {
        showMessage(QStringLiteral("Open a script first: there are no records to export."));
        return false;
    }
    const QString fileName = FileDialogs::getSaveFileName(
        QStringLiteral("Export translations"), QLatin1String(exchangeFilter),
        besideScript(scriptPath, QStringLiteral(".po")), QStringLiteral("po"));
    if (fileName.isEmpty())
        return false;
    // The dialog may have offered to replace the script itself, its text patch (or, with a game
    // project open, another of the game's files): none is ever written.
    if (pathStatus(fileName).sameFileAs(pathStatus(scriptPath))) {
        showMessage(shownPath(fileName) +
                    QStringLiteral(": this is the open script, which an export never writes "
                                   "over. Nothing was written."));
        return false;
    }
    // A document without a patch has an empty path, and there is nothing to compare.
    const QString patch = mainWindow->document().patchPath();
    if (!patch.isEmpty() && pathStatus(fileName).sameFileAs(pathStatus(patch))) {
        showMessage(shownPath(fileName) +
                    QStringLiteral(": this is the text patch of the open script, which an "
                                   "export never writes over. Nothing was written."));
        return false;
    }
    // There may be no game session, or one without a project; then the script and the patch are
    // the files kept off.
    const GameProjectSession *game = GameProjectSession::of(mainWindow);
    QString refused;
    if (game && game->hasProject() &&
        !keepsOffTheGame(fileName, game->project(), QStringLiteral("the export"), &refused)) {
        showMessage(refused + QStringLiteral(" Nothing was written."));
        return false;
    }
    const ExchangeFormat *format = exportFormatFor(fileName);
    QStringList notes;
    // The leading :: picks the free function. Without it the name would find this method, which
    // takes no arguments. The bytes are complete in memory before the file is written.
    const QByteArray bytes =
        ::exportTranslations(mainWindow->model(), localizedTextCodec, scriptPath, format, &notes,
                             &mainWindow->document().reviewMarks());
    QString message;
    if (!writeWindowFile(fileName, bytes, &message)) {
        showMessage(message);
        return false;
    }
    QStringList report;
    // The path goes in last, as a "%1" inside it would be filled by a later arg.
    report << QStringLiteral("%1 records written to %2.")
                  .arg(mainWindow->model().recordCount())
                  .arg(nativePath(fileName));
    report << notes;
    showMessage(report.join(QLatin1Char('\n')));
    return true;
}

// Rebuilds the older script with its translations in a DatObject of its own, then plans against
// the open model. The open document is first changed by changeTranslations at the end.
bool TranslatorWorkspace::migrateTranslations()
{
    const QString scriptPath = mainWindow->scriptFilePath();
    if (scriptPath.isEmpty()) {
        showMessage(QStringLiteral("Open the new version of the script first."));
        return false;
    }
    const QString olderPath = FileDialogs::getOpenFileName(QStringLiteral("Open the older script"),
                                                           QStringLiteral("Zelvar Script(*.dat)"),
                                                           QFileInfo(scriptPath).absolutePath());
    if (olderPath.isEmpty())
        return false;
    // The patch is suggested by the older script's name: old/s0001.dat proposes old/s0001.ztp.
    const QString patchPath =
        FileDialogs::getOpenFileName(QStringLiteral("Open the older script's text patch"),
                                     QStringLiteral("Zelvar Text Patch(*.ztp)"),
                                     besideScript(olderPath, QStringLiteral(".ztp")));
    if (patchPath.isEmpty())
        return false;

    // Both files are read as the main window reads what a user names: regular files only.
    QByteArray olderBytes;
    QByteArray patch;
    QString message;
    // The patch is not read when the script fails, so the message is about the first file that
    // could not be read.
    if (!readWindowFile(olderPath, &olderBytes, &message) ||
        !readWindowFile(patchPath, &patch, &message)) {
        showMessage(message);
        return false;
    }
    DatObject older;
    // The older script is decoded with the open script's codec, since the same bytes read through
    // two codecs could give different source texts and look like changed records.
    older.sourceCodec = mainWindow->model().sourceCodec;
    ScriptSession session;
    QString output;
    takeLoadedScript(olderPath, olderBytes, older.sourceCodec, session.data, session.cursor,
                     output);
    WalkOptions options;
    options.quiet = true;
    // The walk works on the bytes and the cursor that takeLoadedScript left in the session, and
    // has to come before the patch is applied to the same object.
    walkScript(session.data, session.cursor, session.returnStack, older.sourceCodec, options, older,
               output);
    QString error;
    TextPatchLoad load;
    // A patch that is refused has touched the local object alone, so returning here needs no
    // undoing.
    if (!older.applyTextPatch(patch, PatchCountMismatch::Refuse, &load, &error)) {
        showMessage(error + QLatin1Char('\n') + nativePath(patchPath));
        return false;
    }
    const MigrationPlan plan = planMigration(older, mainWindow->model(), localizedTextCodec);
    records->changeTranslations(QStringLiteral("migration"), plan.changes);
    showMessage(plan.messages.join(QLatin1Char('\n')));
    return true;
}

bool TranslatorWorkspace::importTranslations()
{
    if (mainWindow->scriptFilePath().isEmpty()) {
        showMessage(QStringLiteral("Open a script first: there are no records to import into."));
        return false;
    }
    const QString fileName = FileDialogs::getOpenFileName(
        QStringLiteral("Import translations"), QLatin1String(exchangeFilter),
        besideScript(mainWindow->scriptFilePath(), QStringLiteral(".po")));
    if (fileName.isEmpty())
        return false;
    QByteArray bytes;
    QString error;
    // The plan's two lists are joined with changes first. changeTranslations takes the first
    // change it meets for a command and skips later ones, so that order decides which of two wins.
    ImportPlan plan;
    if (!readWindowFile(fileName, &bytes, &error)) {
        showMessage(error);
        return false;
    }
    if (!planImport(mainWindow->model(), localizedTextCodec, fileName, bytes, &plan, &error)) {
        showMessage(error);
        return false;
    }
    // One step of the document's history, the fuzzy entries with their "needs review" marks and
    // the notes of the file; the editor shows the new text.
    records->changeTranslations(QStringLiteral("import"), plan.changes + plan.reviewChanges,
                                &plan.marks);
    showMessage(plan.messages.join(QLatin1Char('\n')));
    return true;
}
