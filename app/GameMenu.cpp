/*
 * Adds the "Game" menu and runs a game project behind it: creating and opening it, scanning its
 * scripts, and the overview, search, build, exchange and replace commands. GameProjectSession
 * holds the one current project and an overview filled by the scanner's signals, and its windows
 * read that overview. openIndex is the open script's position in the overview, or -1; that
 * script's row and its replacements come from the document in the window, while the other scripts
 * are handled through their files. Commands that change patches end in a new scan.
 */
#include "app/GameMenu.h"

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/UserSettings.h"
#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/TranslationDocument.h"
#include "script/exchange/CsvFormat.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/PoFormat.h"
#include "project/GameExchange.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

namespace {

constexpr int MaxRecentProjects = 10;
const char RecentProjectsKey[] = "game/recentProjects";

// Blank text stays empty instead of becoming a path. Otherwise the result is absolute and without
// a trailing slash: with /work as the current folder, " game/../txt/ " gives /work/txt.
QString cleanFolder(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
}

} // namespace

NewGameProjectDialog::NewGameProjectDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New game project"));
    scripts = new QLineEdit(this);
    patches = new QLineEdit(this);
    output = new QLineEdit(this);
    codec = new QComboBox(this);
    codec->addItems({QStringLiteral("Shift-JIS"), QStringLiteral("CP1251")});
    language = new QLineEdit(QStringLiteral("ru"), this);
    auto *form = new QFormLayout;
    const auto folderRow = [this, form](const QString &label, QLineEdit *edit,
                                        const QString &caption) {
        auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        form->addRow(label, row);
        // The edit and the caption are captured by value, because the click comes long after this
        // helper's parameters are gone.
        connect(browse, &QPushButton::clicked, this, [edit, caption] {
            const QString folder = FileDialogs::getExistingDirectory(caption, edit->text());
            // A cancelled choice is an empty path and leaves the typed folder as it was.
            if (!folder.isEmpty())
                edit->setText(QDir::toNativeSeparators(folder));
        });
    };
    folderRow(QStringLiteral("Game's scripts (read only):"), scripts,
              QStringLiteral("The game's folder of scripts"));
    folderRow(QStringLiteral("Text patches:"), patches,
              QStringLiteral("The folder of the text patches"));
    folderRow(QStringLiteral("Built scripts:"), output,
              QStringLiteral("The folder the built game goes to"));
    form->addRow(QStringLiteral("Codec of the translations:"), codec);
    form->addRow(QStringLiteral("Language of PO files:"), language);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewGameProjectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NewGameProjectDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(620, sizeHint().height());
}

// Built from the fields at each call, so accept checks the same values that newProjectFromDialog
// reads after the dialog has closed.
GameProject NewGameProjectDialog::project() const
{
    GameProject project;
    project.scriptFolder = cleanFolder(scripts->text());
    project.patchFolder = cleanFolder(patches->text());
    project.outputFolder = cleanFolder(output->text());
    project.codecName = codec->currentText();
    project.language =
        language->text().trimmed().isEmpty() ? QStringLiteral("ru") : language->text().trimmed();
    return project;
}

// On an error the dialog stays open with its fields intact; only a project that passes
// checkGameProject reaches QDialog::accept and closes it.
void NewGameProjectDialog::accept()
{
    QString error;
    if (!checkGameProject(project(), &error)) {
        showMessage(error);
        return;
    }
    QDialog::accept();
}

GameProjectSession::GameProjectSession(MainWindow *window) : QObject(window), window(window)
{
    // The method of() finds the session by this name among the window's direct children, so the
    // two strings must stay equal.
    setObjectName(QStringLiteral("gameProjectSession"));
    connect(&scanner, &GameScanner::listed, this, [this](const QStringList &paths) {
        // The reset gives the rows new positions, so openIndex has to be worked out again before
        // any scan arrives for them.
        overview.reset(paths);
        openScriptChanged();
    });
    connect(&scanner, &GameScanner::scriptScanned, this, [this](int index, const ScriptScan &scan) {
        // The open script's row follows its edits, not the file on disk.
        if (index == openIndex && this->window->hasUnsavedTranslations()) {
            recountOpenScript();
            return;
        }
        overview.setScan(index, scan);
    });
    connect(&scanner, &GameScanner::finished, this, [this](const QString &error) {
        if (!error.isEmpty())
            showMessage(error);
        // The overview window is created on demand and may not exist when a scan ends.
        if (overviewView)
            overviewView->updateTotals();
        emit scanFinished();
    });
    // Every edit restarts the 150 ms, so fast typing leads to one recount after the last change
    // instead of one per key.
    recount.setSingleShot(true);
    recount.setInterval(150);
    connect(&recount, &QTimer::timeout, this, &GameProjectSession::recountOpenScript);
    const auto edited = [this] {
        // A script outside the project has no row to recount.
        if (openIndex >= 0)
            recount.start();
    };
    connect(window, &MainWindow::recordTextStored, this, edited);
    connect(window, &MainWindow::translationsReplaced, this, edited);
    connect(window, &MainWindow::localizedCodecChanged, this, edited);
    connect(window, &MainWindow::scriptShown, this, &GameProjectSession::openScriptChanged);
    connect(&window->document(), &TranslationDocument::recordsChanged, this, edited);
    connect(&window->document(), &TranslationDocument::reviewChanged, this, edited);
}

// The scan is stopped first. The three windows are created without a parent, so they are deleted
// here, and the overview and search windows hold a pointer to the overview member, which still
// exists at this point.
GameProjectSession::~GameProjectSession()
{
    scanner.cancel();
    delete overviewView;
    delete searchView;
    delete buildView;
}

GameProjectSession *GameProjectSession::of(MainWindow *window)
{
    return window->findChild<GameProjectSession *>(QStringLiteral("gameProjectSession"),
                                                   Qt::FindDirectChildrenOnly);
}

// Nothing of the session changes until the file has been read and checked, so a failure leaves the
// project that was open in place. After that projectFile must be set before showOverview, which
// puts it in the window's name.
bool GameProjectSession::openProject(const QString &path)
{
    GameProject project;
    QString error;
    if (!readGameProject(path, &project, &error)) {
        showMessage(error);
        return false;
    }
    if (!checkGameProject(project, &error)) {
        showMessage(shownPath(path) + QStringLiteral(": ") + error);
        return false;
    }
    current = project;
    projectFile = QFileInfo(path).absoluteFilePath();
    addRecentProject(projectFile);
    showOverview();
    rescan();
    return true;
}

// The check comes before the write, so a rejected project leaves no file. The written file is then
// read back by openProject, and a new project takes the same path as an existing one.
bool GameProjectSession::createProject(const GameProject &project, const QString &path)
{
    QString error;
    if (!checkGameProject(project, &error)) {
        showMessage(error);
        return false;
    }
    if (!writeGameProject(path, project, &error)) {
        showMessage(error);
        return false;
    }
    return openProject(path);
}

void GameProjectSession::newProjectFromDialog()
{
    NewGameProjectDialog dialog(window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const GameProject project = dialog.project();
    // Proposes a place beside the scripts' folder and not inside it: /games/a/scripts gives
    // /games/a/game.zgp.
    const QString proposed =
        QDir(QFileInfo(project.scriptFolder).path()).filePath(QStringLiteral("game.zgp"));
    // A place the project file may not take is named with its reason and the question asked
    // again, so that the three folders chosen are not lost.
    for (;;) {
        const QString path = FileDialogs::getSaveFileName(
            QStringLiteral("Save game project"), QStringLiteral("Zelvar game project (*.zgp)"),
            proposed, gameProjectExtension());
        // A cancel is the way out of the loop without a project.
        if (path.isEmpty())
            return;
        QString error;
        if (mayHoldGameProject(path, project, &error)) {
            createProject(project, path);
            return;
        }
        showMessage(error);
    }
}

void GameProjectSession::openProjectFromDialog()
{
    const QString path = FileDialogs::getOpenFileName(
        QStringLiteral("Open game project"), QStringLiteral("Zelvar game project (*.zgp)"),
        projectFile.isEmpty() ? QString() : QFileInfo(projectFile).path());
    if (!path.isEmpty())
        openProject(path);
}

void GameProjectSession::rescan()
{
    if (!hasProject())
        return;
    scanner.start(current);
}

bool GameProjectSession::openScript(int index, int record)
{
    if (index < 0 || index >= overview.count())
        return false;
    const ScriptScan &scan = overview.scan(index);
    // A negative record means the place to go on working: the script's first untranslated record
    // as the scan counted it.
    const int at = record >= 0 ? record : scan.firstUntranslatedRecord();
    const QString relative = scan.relativePath;
    const bool opened =
        window->openGameScript(current.scriptPath(relative), current.patchPath(relative),
                               current.sourceCodec(), current.codec(), at);
    // The new position is needed at once for edits and replacements. A repeated call for the same
    // script does no harm, since openScriptChanged starts a recount only when the position
    // changes.
    if (opened)
        openScriptChanged();
    return opened;
}

void GameProjectSession::showOverview()
{
    // The window is created and connected once and then reused; connecting again at each call
    // would make one choice open the script several times.
    if (!overviewView) {
        overviewView = new GameOverviewWindow(&overview);
        connect(overviewView, &GameOverviewWindow::scriptChosen, this,
                [this](int index) { openScript(index); });
        connect(overviewView, &GameOverviewWindow::searchRequested, this,
                &GameProjectSession::showSearch);
        connect(overviewView, &GameOverviewWindow::buildRequested, this,
                &GameProjectSession::showBuild);
        connect(overviewView, &GameOverviewWindow::rescanRequested, this,
                &GameProjectSession::rescan);
    }
    overviewView->setProjectName(shownPath(projectFile));
    overviewView->show();
    overviewView->raise();
}

void GameProjectSession::showSearch()
{
    if (!hasProject())
        return;
    if (!searchView) {
        searchView = new GameSearchWindow(&overview);
        connect(searchView, &GameSearchWindow::recordChosen, this,
                [this](int script, int record) { openScript(script, record); });
        connect(searchView, &GameSearchWindow::replaceRequested, this,
                &GameProjectSession::replaceInGame);
        connect(searchView, &GameSearchWindow::undoReplaceRequested, this,
                &GameProjectSession::undoReplaceInGame);
    }
    searchView->show();
    searchView->raise();
    searchView->patternEdit()->setFocus();
}

void GameProjectSession::showBuild()
{
    if (!hasProject())
        return;
    if (!buildView)
        buildView = new GameBuildWindow;
    // A build in progress is only brought into view; prepare would hand the window a new project
    // and new scans in the middle of its work.
    if (buildView->isBuilding()) {
        buildView->show();
        return;
    }
    // The question comes up only when the open script belongs to this project and has unsaved
    // translations; a refusal leaves the build window as it was.
    if (openIndex >= 0 && window->hasUnsavedTranslations() &&
        !Questions::confirm(QStringLiteral("%1 has translations that are not saved to its text "
                                           "patch; the build takes the patch as it was saved. "
                                           "Go on?")
                                .arg(shownPath(overview.scan(openIndex).relativePath))))
        return;
    buildView->prepare(current, overview.allScans());
    buildView->show();
    buildView->raise();
}

QStringList GameProjectSession::recentProjects() const
{
    return userSettings().value(QLatin1String(RecentProjectsKey)).toStringList();
}

void GameProjectSession::addRecentProject(const QString &path)
{
    QStringList recent = recentProjects();
    // Removing the path before putting it first keeps the list free of duplicates and the newest
    // on top. With ten entries, opening the third again still leaves ten, while a new project
    // pushes out the oldest.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > MaxRecentProjects)
        recent.removeLast();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelvar"),
                       QStringLiteral("zelvar-tool"));
    settings.setValue(QLatin1String(RecentProjectsKey), recent);
    updateRecentMenu();
}

void GameProjectSession::updateRecentMenu()
{
    // The submenu is set by installGameMenu after the session is constructed; until then there is
    // nothing to fill.
    if (!recentMenu)
        return;
    recentMenu->clear();
    const QStringList recent = recentProjects();
    for (int i = 0; i < recent.size(); ++i) {
        // Each action captures its own copy of the path, so it does not depend on the local list,
        // which is gone when the action is triggered.
        const QString path = recent.at(i);
        QAction *action = recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { openProject(path); });
    }
    recentMenu->setEnabled(!recent.isEmpty());
}

namespace {

// Lists the messages of all scripts in the order of the results and ends with the total, so the
// report has at least that one line.
QString exchangeReport(const QVector<ScriptExchange> &results)
{
    QStringList lines;
    for (const ScriptExchange &result : results)
        lines += result.messages;
    lines << exchangeTotalText(results);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void GameProjectSession::exportGameFromDialog(const ExchangeFormat &format)
{
    if (!hasProject())
        return;
    const QString folder = FileDialogs::getExistingDirectory(
        QStringLiteral("Export the game to %1 files into").arg(format.name().toUpper()),
        QFileInfo(projectFile).path());
    if (folder.isEmpty())
        return;
    QVector<ScriptExchange> results;
    QString error;
    if (!exportGame(current, format, folder, &results, &error)) {
        showMessage(error);
        return;
    }
    showMessage(exchangeReport(results));
}

void GameProjectSession::importGameFromDialog()
{
    if (!hasProject())
        return;
    const QString folder = FileDialogs::getExistingDirectory(
        QStringLiteral("Import the game from the PO or CSV files in"),
        QFileInfo(projectFile).path());
    if (folder.isEmpty())
        return;
    // The question names both folders and comes before importGame, so a refusal leaves every patch
    // untouched.
    if (!Questions::confirm(QStringLiteral("The import writes the text patch of every script that "
                                           "has a PO or CSV file in %1 into %2, replacing the "
                                           "patch there. Go on?")
                                .arg(shownPath(folder), shownPath(current.patchFolder))))
        return;
    QVector<ScriptExchange> results;
    QString error;
    if (!importGame(current, folder, &results, &error)) {
        showMessage(error);
        return;
    }
    showMessage(exchangeReport(results));
    // The import writes patches on disk, which the overview's counts do not know of until they are
    // scanned again.
    rescan();
}

namespace {

// This text is also how undoReplaceInGame recognises the step in the document's history, so both
// places must use the same constant.
const QString ReplaceStep = QStringLiteral("Replace in the game");

} // namespace

void GameProjectSession::replaceInGame(const QVector<GameReplacement> &changes)
{
    // Grouping hands each script all of its changes in one go. Changes for scripts 2, 0 and 2
    // become one group for script 0 and one of two changes for script 2, handled in ascending
    // order.
    QMap<int, QVector<GameReplacement>> byScript;
    for (const GameReplacement &change : changes)
        byScript[change.script].append(change);
    QStringList lines;
    int changed = 0, failed = 0;
    for (auto it = byScript.cbegin(); it != byScript.cend(); ++it) {
        const QString relative = overview.scan(it.key()).relativePath;
        // The open script is changed in its document and not in its file, so its unsaved
        // translations are kept and the replacement becomes a step that can be undone there.
        if (it.key() == openIndex) {
            TranslationDocument &document = window->document();
            QVector<RecordChange> records;
            for (const GameReplacement &change : it.value()) {
                // A record edited since the search no longer holds the text that was found, so it
                // is left alone.
                if (document.text(change.command) != change.before)
                    continue;
                RecordChange record;
                record.command = change.command;
                record.text = change.after;
                records.append(record);
            }
            if (document.changeRecords(ReplaceStep, records) > 0) {
                ++changed;
                lines << shownPath(relative) +
                             QStringLiteral(": replaced in the open script; save its patch to "
                                            "keep it.");
            }
            continue;
        }
        QString error;
        if (replaces.apply(current, relative, it.value(), &error)) {
            ++changed;
        } else {
            // A script that fails does not stop the others; its reason joins the report and the
            // loop goes on.
            ++failed;
            lines << error;
        }
    }
    lines << QStringLiteral("%1 translations replaced in %2 scripts, %3 failed.")
                 .arg(changes.size())
                 .arg(changed)
                 .arg(failed);
    showMessage(lines.join(QLatin1Char('\n')));
    rescan();
}

void GameProjectSession::undoReplaceInGame(int index)
{
    if (index < 0 || index >= overview.count())
        return;
    const QString relative = overview.scan(index).relativePath;
    // The open script goes back through the document's history, the others through the kept
    // replacements, matching the two ways of replaceInGame.
    if (index == openIndex) {
        TranslationDocument &document = window->document();
        // Only the latest step is looked at: if the translator has edited something after the
        // replacement, nothing is undone, since undo() would take back that edit instead.
        if (document.canUndo() && document.undoText() == ReplaceStep)
            document.undo();
        recount.start();
        return;
    }
    QString error;
    if (!replaces.canUndo(relative))
        return;
    if (!replaces.undo(relative, &error))
        showMessage(error);
    rescan();
}

void GameProjectSession::openScriptChanged()
{
    const int before = openIndex;
    openIndex =
        hasProject() ? overview.indexOf(current.relativePathOf(window->scriptFilePath())) : -1;
    if (openIndex >= 0 && openIndex != before)
        recount.start();
}

void GameProjectSession::recountOpenScript()
{
    // The timer fires later than the edit that started it, and meanwhile the overview may have
    // been refilled or another script opened. The position must still name the script in the
    // window, or its counts would land in another script's row.
    if (openIndex < 0 || openIndex >= overview.count() ||
        overview.indexOf(current.relativePathOf(window->scriptFilePath())) != openIndex)
        return;
    // A copy is recounted and then put back through setScan, so the fields that countRecords does
    // not touch keep the values of the last scan.
    ScriptScan scan = overview.scan(openIndex);
    // The review marks are the document's: a mark set or cleared shows at once too.
    countRecords(window->model(), current.codec(), &window->document().reviewMarks(),
                 QVector<int>(), &scan);
    overview.setScan(openIndex, scan);
}

void installGameMenu(MainWindow *window)
{
    // The window is the session's parent and deletes it; the menu's actions below use the session
    // as their receiver.
    auto *session = new GameProjectSession(window);
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("Game"));
    menu->setObjectName(QStringLiteral("menuGame"));
    menu->addAction(QStringLiteral("New game project..."), session,
                    &GameProjectSession::newProjectFromDialog);
    menu->addAction(QStringLiteral("Open game project..."), session,
                    &GameProjectSession::openProjectFromDialog);
    // The submenu has to be assigned before updateRecentMenu, which returns at once while it is
    // null.
    session->recentMenu = menu->addMenu(QStringLiteral("Open Recent"));
    session->updateRecentMenu();
    menu->addSeparator();
    QAction *overview = menu->addAction(QStringLiteral("Game overview"), session,
                                        &GameProjectSession::showOverview);
    QAction *search = menu->addAction(QStringLiteral("Search the game..."), session,
                                      &GameProjectSession::showSearch);
    QAction *build =
        menu->addAction(QStringLiteral("Build game..."), session, &GameProjectSession::showBuild);
    menu->addSeparator();
    QAction *po = menu->addAction(QStringLiteral("Export game to PO..."), session,
                                  [session] { session->exportGameFromDialog(poFormat()); });
    QAction *csv = menu->addAction(QStringLiteral("Export game to CSV..."), session,
                                   [session] { session->exportGameFromDialog(csvFormat()); });
    QAction *import = menu->addAction(QStringLiteral("Import game from PO or CSV..."), session,
                                      &GameProjectSession::importGameFromDialog);
    // These commands need an open project. They start disabled, and their state is set again each
    // time the menu is about to show, so opening a project needs no signal of its own.
    const QList<QAction *> needProject = {overview, search, build, po, csv, import};
    for (QAction *action : needProject)
        action->setEnabled(false);
    // The list is captured by value because the local one ends with this function, and with the
    // session as context the connection ends when the session is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, session, [session, needProject] {
        for (QAction *action : needProject)
            action->setEnabled(session->hasProject());
    });
}
