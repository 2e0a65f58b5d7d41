#include "GeneratedGame.h"
#include "WindowTestSupport.h"
#include "app/GameMenu.h"
#include "app/TranslatorWorkspace.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/exchange/PoFormat.h"
#include "script/RecordStatus.h"
#include "script/TranslationDocument.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeWidget>

class TestGameProjectWindows : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void gameMenuComesAfterHelp();
    void newProjectFromThreeFolders();
    void newProjectRefusesTheGamesFolderAsOutput();
    void newProjectIsNeverSavedOverTheGamesFiles_data();
    void newProjectIsNeverSavedOverTheGamesFiles();
    void savedScriptKeepsOffTheGamesFolder_data();
    void savedScriptKeepsOffTheGamesFolder();
    void exportedTranslationsKeepOffTheGamesFolder();
    void savedPatchKeepsOffTheGamesFolder();
    void overviewCountsWhatCheckFinds();
    void overviewOpensAScriptWithItsPatchAndFollowsItsEdits();
    void searchOpensTheRecordChosen();
    void buildWritesTheOutputFolderAndRefusesTheGame();
    void cancelledBuildLeavesNothingHalfWritten();
    void wholeGameGoesToPoAndBack();
    void replaceAcrossTheGameIsOneUndoPerScript();

private:
    // A generated game below the working directory, and its project file.
    QString makeGame(GeneratedGame::Written *written, int scripts = 8);
    // The spy notices only signals sent after it is made, so this has to be called right after the
    // step that starts a scan, before anything else lets the event loop run. It returns false when
    // no scan finishes within 30 seconds.
    static bool waitForScan(GameProjectSession *session)
    {
        QSignalSpy finished(session, &GameProjectSession::scanFinished);
        return finished.wait(30000);
    }
    // Reads each file below the folder, hidden ones included, into a map keyed by relative path:
    // game/chapter01/s0001.dat read below game has the key chapter01/s0001.dat. The map is sorted,
    // so two snapshots compare equal whatever order the disk lists them in. Empty folders leave no
    // trace, and a folder that does not exist gives an empty map.
    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(folder).relativeFilePath(path), readFile(path));
        }
        return files;
    }
};

void TestGameProjectWindows::initTestCase()
{
    // The scan cache and the recent projects go to the test's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode has to be on before this path is asked for; otherwise the call would name the
    // user's real cache folder and delete it. Starting with an empty cache keeps results of an
    // earlier run out of the scans.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .removeRecursively();
}

// Fills in written, which must not be null, and returns the path of the project file. Any failure
// ends the whole run through qFatal, because a function that returns a value cannot use QVERIFY
// and no later test could work without the game.
QString TestGameProjectWindows::makeGame(GeneratedGame::Written *written, int scripts)
{
    GeneratedGame::Options options;
    options.scripts = scripts;
    options.recordsPerScript = 30;
    options.tooLongEvery = 6;
    options.unencodableEvery = 7;
    // The tests count on exactly one script without a patch: of 8 scripts a build writes 7 and
    // reports 1 as skipped. Changing this number means changing those expectations too.
    options.scriptsWithoutPatch = 1;
    QString error;
    if (!GeneratedGame::write(workingDirectory->path(), options, written, &error))
        qFatal("%s", qPrintable(error));
    GameProject project;
    project.scriptFolder = written->gameFolder;
    project.patchFolder = written->patchFolder;
    // The output folder lies beside the game's folder, not inside it, because a build refuses an
    // output that is not apart from the game. It is only named here, not created.
    project.outputFolder = workingDirectory->filePath(QStringLiteral("out"));
    const QString path = workingDirectory->filePath(QStringLiteral("game.zgp"));
    if (!writeGameProject(path, project, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

void TestGameProjectWindows::gameMenuComesAfterHelp()
{
    MainWindow window;
    const QList<QAction *> menus = window.menuBar()->actions();
    QVERIFY(menus.size() >= 2);
    // After Help and the workspace's menu; the quality menu comes after it.
    QAction *game = nullptr;
    for (QAction *action : menus)
        if (action->text() == QLatin1String("Game"))
            game = action;
    QVERIFY(game);
    QVERIFY(menus.indexOf(game) >
            menus.indexOf(
                window.menuBar()->findChild<QMenu *>(QStringLiteral("menuHelp"))->menuAction()));
    // Separators are left out and the rest is compared as one ordered list, so an entry that is
    // added, renamed or moved in the menu needs the same change here.
    QStringList items;
    for (QAction *action : game->menu()->actions())
        if (!action->isSeparator())
            items << action->text();
    QCOMPARE(items,
             (QStringList{QStringLiteral("New game project..."),
                          QStringLiteral("Open game project..."), QStringLiteral("Open Recent"),
                          QStringLiteral("Game overview"), QStringLiteral("Search the game..."),
                          QStringLiteral("Build game..."), QStringLiteral("Export game to PO..."),
                          QStringLiteral("Export game to CSV..."),
                          QStringLiteral("Import game from PO or CSV...")}));
    QStringList names;
    for (QAction *action : menus)
        names << (action->menu() ? action->menu()->objectName() : QString());
    // indexOf() gives -1 for a name that is not there, and then a Game menu at any place would
    // pass the comparison below. This check rules that out.
    QVERIFY(names.indexOf(QStringLiteral("menuHelp")) >= 0);
    QVERIFY(names.indexOf(QStringLiteral("menuGame")) > names.indexOf(QStringLiteral("menuHelp")));
}

void TestGameProjectWindows::newProjectFromThreeFolders()
{
    GeneratedGame::Written written;
    makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session);
    const QString projectPath = workingDirectory->filePath(QStringLiteral("mine.zgp"));
    // Queued for the question where to save the project file, which comes after the form with the
    // folders has been accepted.
    user->answer(projectPath);
    bool filled = false;
    // newProjectFromDialog() does not return while its dialog is open, so the form is filled in by
    // a timer that fires in the dialog's own event loop. Capturing by reference is sound because
    // the locals outlive that call. If no dialog is found, filled stays false and the check after
    // the call reports it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<NewGameProjectDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            dialog = topLevelWindow<NewGameProjectDialog>();
        if (!dialog)
            return;
        dialog->scriptFolderEdit()->setText(written.gameFolder);
        dialog->patchFolderEdit()->setText(written.patchFolder);
        dialog->outputFolderEdit()->setText(workingDirectory->filePath(QStringLiteral("built")));
        dialog->codecBox()->setCurrentText(QStringLiteral("Shift-JIS"));
        filled = true;
        dialog->accept();
    });
    session->newProjectFromDialog();
    QVERIFY(filled);
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join(QLatin1Char('\n'))));
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Save);
    GameProject read;
    QString error;
    // Reads the project back from disk rather than from the session, so that the saved file itself
    // is shown to hold the folders typed into the form.
    QVERIFY2(readGameProject(projectPath, &read, &error), qPrintable(error));
    QCOMPARE(read.scriptFolder, QDir::cleanPath(written.gameFolder));
    QCOMPARE(read.outputFolder, workingDirectory->filePath(QStringLiteral("built")));
    QVERIFY(session->hasProject());
    QCOMPARE(session->recentProjects().first(), projectPath);
    QVERIFY(waitForScan(session));
    // The overview has a row for each script of the game, the one without a patch included.
    QCOMPARE(session->overviewModel()->count(), written.scripts.size());
    QVERIFY(session->overviewWindow()->isVisible());
    QVERIFY(session->overviewWindow()->totalsLabel()->text().contains(
        QStringLiteral("%1 records: %2 translated").arg(written.records).arg(written.translated)));
}

void TestGameProjectWindows::newProjectRefusesTheGamesFolderAsOutput()
{
    GeneratedGame::Written written;
    makeGame(&written);
    NewGameProjectDialog dialog;
    dialog.scriptFolderEdit()->setText(written.gameFolder);
    dialog.patchFolderEdit()->setText(written.patchFolder);
    // The same folder spelt another way: comparing the two paths as plain text would find them
    // different and let the game's folder through as output.
    dialog.outputFolderEdit()->setText(written.gameFolder + QStringLiteral("/."));
    dialog.show();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Finishing a dialog hides it, so a dialog still visible after accept() has turned the input
    // down and stays open for the user to correct it.
    QVERIFY(dialog.isVisible());
    QCOMPARE(user->messages.size(), 1);
    QVERIFY(user->messages.first().contains(QStringLiteral("must lie apart from the game's")));
}

void TestGameProjectWindows::newProjectIsNeverSavedOverTheGamesFiles_data()
{
    // The answer to "Save game project", relative to the working directory: written over one of
    // the game's scripts (the user said yes to the dialog's "replace?"), or new in its folder.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    // Both columns are declared as QString; Qt Test converts the plain literals on the way in.
    QTest::newRow("over a script of the game") << "game/chapter01/s0001.dat"
                                               << "not saved inside the game's folder";
    QTest::newRow("a new file in the game's folder") << "game/proj.zgp"
                                                     << "not saved inside the game's folder";
    QTest::newRow("over a patch") << "patches/chapter01/s0001.ztp"
                                  << "never saved over a patch";
}

// Answers the save question with a path that must be refused and checks three things: the message
// names that path and the reason, the question comes a second time, and neither the game nor the
// patches have changed on disk.
void TestGameProjectWindows::newProjectIsNeverSavedOverTheGamesFiles()
{
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    GeneratedGame::Written written;
    makeGame(&written);
    const QMap<QString, QByteArray> game = filesBelow(written.gameFolder);
    const QMap<QString, QByteArray> patches = filesBelow(written.patchFolder);
    // Makes sure the script named in the first data row really exists, so that the row tests
    // overwriting a file and not creating one.
    QVERIFY(game.contains(QStringLiteral("chapter01/s0001.dat")));
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session);
    const QString refused = workingDirectory->filePath(answer);
    user->answer(refused);
    // Asked again after the refusal, the user cancels.
    user->cancel();
    bool filled = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<NewGameProjectDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            dialog = topLevelWindow<NewGameProjectDialog>();
        if (!dialog)
            return;
        dialog->scriptFolderEdit()->setText(written.gameFolder);
        dialog->patchFolderEdit()->setText(written.patchFolder);
        dialog->outputFolderEdit()->setText(workingDirectory->filePath(QStringLiteral("built")));
        filled = true;
        dialog->accept();
    });
    session->newProjectFromDialog();
    QVERIFY(filled);
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().startsWith(shownPath(refused) + QLatin1Char(':')),
             qPrintable(user->messages.first()));
    QVERIFY2(user->messages.first().contains(reason), qPrintable(user->messages.first()));
    // Each comparison adds 0 or 1, so the sum is the number of save questions. Two are expected:
    // the one answered with the refused path and the one that was cancelled.
    int saves = 0;
    for (const UserStandIn::Question &question : user->questions)
        saves += question.kind == FileDialogs::Kind::Save;
    QCOMPARE(saves, 2);
    // Nothing written: the game's scripts and the patches byte for byte as they were.
    QCOMPARE(filesBelow(written.gameFolder), game);
    QCOMPARE(filesBelow(written.patchFolder), patches);
    // A refused path must leave no trace in the session either: no project is open, and the list
    // of recent projects does not offer the path.
    QVERIFY(!session->hasProject());
    QVERIFY(!session->recentProjects().contains(refused));
}

void TestGameProjectWindows::savedScriptKeepsOffTheGamesFolder_data()
{
    // The answer to "Save dat file" for the first script of the game, open from its project:
    // relative to the working directory, "SECOND" standing for the game's second script.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("over another script of the game") << "game/SECOND"
                                                     << "not saved inside the game's folder";
    QTest::newRow("a new name in the game's folder") << "game/chapter01/built.dat"
                                                     << "not saved inside the game's folder";
    // Resolves to the same file as the first row: out/.. leads back to the working directory and
    // the single dot changes nothing. The refusal therefore has to work on the resolved path.
    QTest::newRow("the game's folder spelt otherwise") << "out/../game/./SECOND"
                                                       << "not saved inside the game's folder";
    // An empty answer stands for accepting the path that the dialog proposes, and an empty reason
    // marks the one row where the save must succeed.
    QTest::newRow("its place in the output folder") << ""
                                                    << "";
}

void TestGameProjectWindows::savedScriptKeepsOffTheGamesFolder()
{
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    const QMap<QString, QByteArray> game = filesBelow(written.gameFolder);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    const QString relative = written.scripts.first();
    QVERIFY(session->openScript(session->overviewModel()->indexOf(relative)));
    const QString proposed = session->project().outputPath(relative);
    // The proposed file's folder must exist, or the row that accepts the proposal would fail for
    // want of a folder. It also gives the row that goes through out/.. a real folder to pass.
    QVERIFY(QDir().mkpath(QFileInfo(proposed).path()));
    // The names of the generated scripts are known only now, so the placeholder of the data rows
    // is replaced here. Rows without it pass through unchanged.
    answer.replace(QStringLiteral("SECOND"), written.scripts.at(1));
    const QString target = answer.isEmpty() ? proposed : workingDirectory->filePath(answer);
    user->messages.clear();
    user->answer(target);
    // The save check's question, where the script holds texts too long or unencodable.
    user->reply(Questions::Answer::Yes);
    QAction *save = window.findChild<QAction *>(QStringLiteral("actionSave_localized_file"));
    QVERIFY(save);
    save->trigger();

    // The dialog proposes the script's place in the output folder.
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Save);
    QCOMPARE(user->questions.last().directory, proposed);
    QCOMPARE(filesBelow(written.gameFolder), game);
    if (reason.isEmpty()) {
        // Written, and reported with its length as every saved script is.
        QVERIFY(readFile(proposed).size() > 0);
        // Compares the whole list, so this also shows that the length is the only message. The
        // number is the size of the written file in bytes.
        QCOMPARE(user->messages,
                 QStringList{QStringLiteral("length=%1").arg(readFile(proposed).size())});
    } else {
        QCOMPARE(user->messages.size(), 1);
        QVERIFY2(user->messages.first().startsWith(shownPath(target)),
                 qPrintable(user->messages.first()));
        QVERIFY2(user->messages.first().contains(reason), qPrintable(user->messages.first()));
        // A refused save must not fall back to the proposed place without telling the user.
        QVERIFY(!QFileInfo::exists(proposed));
    }
}

void TestGameProjectWindows::exportedTranslationsKeepOffTheGamesFolder()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    const QMap<QString, QByteArray> game = filesBelow(written.gameFolder);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    QVERIFY(session->openScript(session->overviewModel()->indexOf(written.scripts.first())));
    auto *workspace = window.findChild<TranslatorWorkspace *>();
    QVERIFY(workspace);
    // Over another script of the game, the dialog's replace question answered yes.
    const QString other = session->project().scriptPath(written.scripts.at(1));
    user->messages.clear();
    user->answer(other);
    QVERIFY(!workspace->exportTranslations());
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().startsWith(shownPath(other)),
             qPrintable(user->messages.first()));
    QVERIFY2(user->messages.first().contains(QStringLiteral("not saved inside the game's folder")),
             qPrintable(user->messages.first()));
    QCOMPARE(filesBelow(written.gameFolder), game);
    // Beside the project, it is written.
    const QString beside = workingDirectory->filePath(QStringLiteral("s.po"));
    user->answer(beside);
    QVERIFY(workspace->exportTranslations());
    // msgid is the keyword that opens the source text of a PO entry, so finding it shows that the
    // export wrote entries and not just an empty file.
    QVERIFY(readFile(beside).contains("msgid"));
}

// Tries three ways to save a patch in turn: into the game's folder, into the patch folder with the
// review file linked to a script, and into the patch folder with nothing in the way. Only the last
// may succeed, and the messages are cleared before each so that the counts stand for one save.
void TestGameProjectWindows::savedPatchKeepsOffTheGamesFolder()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    const QMap<QString, QByteArray> game = filesBelow(written.gameFolder);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    const QString relative = written.scripts.first();
    QVERIFY(session->openScript(session->overviewModel()->indexOf(relative)));
    // Beside the script in the game's folder, where a patch of the same name would be offered.
    const QString inGame =
        withExtension(session->project().scriptPath(relative), QStringLiteral(".ztp"));
    user->messages.clear();
    user->answer(inGame);
    QAction *save = window.findChild<QAction *>(QStringLiteral("actionSave_patch_to_file"));
    QVERIFY(save);
    save->trigger();
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().startsWith(shownPath(inGame)),
             qPrintable(user->messages.first()));
    QVERIFY2(user->messages.first().contains(QStringLiteral("not saved inside the game's folder")),
             qPrintable(user->messages.first()));
    QCOMPARE(filesBelow(written.gameFolder), game);
    // Nor its review marks through a link beside the patch to a script of the game.
    const QString patch = session->project().patchPath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(patch).path()));
    // The name of the review file now leads to a script of the game, so writing the marks there
    // would overwrite that script although the path lies in the patch folder. The check has to
    // look at where the link ends.
    QVERIFY(
        QFile::link(session->project().scriptPath(written.scripts.at(1)), reviewFilePath(patch)));
    // Marks a record so that the document has a review mark to save beside the patch.
    window.document().setNeedsReview(window.document().recordCommands().first(), true);
    user->messages.clear();
    user->answer(patch);
    save->trigger();
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().contains(QStringLiteral("not saved inside the game's folder")),
             qPrintable(user->messages.first()));
    QCOMPARE(filesBelow(written.gameFolder), game);
    // Removes the link itself and not the script it leads to, which clears the way for the save
    // below.
    QVERIFY(QFile::remove(reviewFilePath(patch)));
    // Its place in the patch folder takes it.
    user->messages.clear();
    user->answer(patch);
    save->trigger();
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join(QLatin1Char('\n'))));
    // The length is given because the fourth byte is zero; without it the literal would end at
    // that byte and only three bytes would be compared.
    QVERIFY(readFile(patch).startsWith(QByteArray("ZTP\0", 4)));
}

// Holds the overview against an independent count: the command line tool checks the same two
// folders, its output lines are counted per script, and each row's too long and unencodable
// records together must give the same number.
void TestGameProjectWindows::overviewCountsWhatCheckFinds()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    QProcess check;
    check.start(QStringLiteral(ZELVAR_CLI_PATH),
                {QStringLiteral("check"), written.gameFolder, written.patchFolder});
    QVERIFY(check.waitForFinished(60000));
    QMap<QString, int> problems;
    for (const QString &line : QString::fromUtf8(check.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        problems[QDir(written.gameFolder)
                     .relativeFilePath(line.section(QLatin1Char('\t'), 0, 0))]++;
    QVERIFY(!problems.isEmpty());
    const GameOverviewModel *model = session->overviewModel();
    for (int i = 0; i < model->count(); ++i) {
        const QString relative = model->index(i, GameOverviewModel::Script).data().toString();
        const int tooLong = model->index(i, GameOverviewModel::TooLong).data().toInt();
        const int unencodable = model->index(i, GameOverviewModel::Unencodable).data().toInt();
        // The script without a patch: check skips it, the overview counts it untranslated.
        if (!QFileInfo::exists(session->project().patchPath(relative)))
            continue;
        // value() gives 0 for a script the tool printed nothing for, so a script without problems
        // must show none in the overview either.
        QCOMPARE(tooLong + unencodable, problems.value(relative));
    }
    // The filter "Not finished" keeps every script here; "Has problems" those check names and the
    // one without a patch is not among them.
    GameOverviewWindow *overview = session->overviewWindow();
    overview->filterBox()->setCurrentIndex(GameOverviewFilter::HasProblems);
    // The map has one key per script however many lines name it, so its size is the number of rows
    // this filter should leave.
    QCOMPARE(overview->proxy()->rowCount(), problems.size());
    overview->filterBox()->setCurrentIndex(GameOverviewFilter::NotFinished);
    QCOMPARE(overview->proxy()->rowCount(), written.scripts.size());
    // Sorting by a column sorts its numbers as numbers.
    overview->table()->sortByColumn(GameOverviewModel::Translated, Qt::DescendingOrder);
    QVERIFY(overview->proxy()->index(0, GameOverviewModel::Translated).data().toInt() >=
            overview->proxy()
                ->index(overview->proxy()->rowCount() - 1, GameOverviewModel::Translated)
                .data()
                .toInt());
}

void TestGameProjectWindows::overviewOpensAScriptWithItsPatchAndFollowsItsEdits()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    GameOverviewWindow *overview = session->overviewWindow();
    overview->table()->sortByColumn(GameOverviewModel::Script, Qt::AscendingOrder);
    // Rows of the proxy follow the sorting on screen, rows of the model do not. The script's name
    // is therefore taken from the proxy and turned into a model row with indexOf() before any scan
    // is read.
    const QModelIndex first = overview->proxy()->index(0, GameOverviewModel::Script);
    const QString relative = first.data().toString();
    QCOMPARE(relative, written.scripts.first());
    const int index = session->overviewModel()->indexOf(relative);
    // Copied as a plain number, so it still holds the old count after the model's row has changed.
    const int before = session->overviewModel()->scan(index).translated;
    // Sends the signal that the table gives when the user activates a row, which spares the test
    // from aiming a mouse at a cell.
    emit overview->table()->activated(first);
    QCOMPARE(window.scriptFilePath(), session->project().scriptPath(relative));
    // The patch came from the patch folder: the records hold its texts.
    const QVector<int> records = parser->datObject.recordCommands();
    const ScriptScan &scan = session->overviewModel()->scan(index);
    // The scan lists its rows in the order of recordCommands(), so the same position in both lists
    // means the same record.
    QCOMPARE(parser->datObject.localizedText(records.at(1)), scan.rows.at(1).translation);
    QVERIFY(!window.hasUnsavedTranslations());
    // It opens at its first untranslated record: the scene title.
    QCOMPARE(window.shownRecord(), records.at(scan.firstUntranslatedRecord()));
    // Going to the last record, untranslated, and typing there translates it: the row follows.
    window.goToRecord(records.last());
    // The count can rise by one only if this record was not translated before, so that is checked
    // before anything is typed.
    QVERIFY(!(scan.rows.last().flags & RecordStatus::Translated));
    QTextEdit *edit = window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"));
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("A new line"));
    // The row is not up to date the moment the keys return; QTRY_COMPARE runs the event loop and
    // tries again until the count matches or its time is up.
    QTRY_COMPARE(session->overviewModel()->scan(index).translated, before + 1);
    QCOMPARE(session->overviewModel()->index(index, GameOverviewModel::Translated).data().toInt(),
             before + 1);
    // A record marked for review in the document counts in the row at once.
    const int review = session->overviewModel()->scan(index).needsReview;
    QVERIFY(window.document().setNeedsReview(records.at(2), true));
    QTRY_COMPARE(session->overviewModel()->scan(index).needsReview, review + 1);
    // "Save patch to file" proposes the patch in the patch folder.
    user->cancel();
    QAction *save = window.findChild<QAction *>(QStringLiteral("actionSave_patch_to_file"));
    QVERIFY(save);
    save->trigger();
    // The question is recorded even though it is cancelled, so the proposed path can be checked
    // without writing a patch.
    QCOMPARE(user->questions.last().directory, session->project().patchPath(relative));
}

void TestGameProjectWindows::searchOpensTheRecordChosen()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    session->showSearch();
    GameSearchWindow *search = session->searchWindow();
    // One voice file names one record of the game.
    const QString relative = written.scripts.at(3);
    const int index = session->overviewModel()->indexOf(relative);
    const ScannedRecord &wanted = session->overviewModel()->scan(index).rows.at(17);
    search->patternEdit()->setText(wanted.voice);
    // The field is looked up by its label, so the test does not depend on the order of the entries
    // in the box.
    search->fieldsBox()->setCurrentIndex(search->fieldsBox()->findText(QStringLiteral("Voice")));
    QVERIFY(search->search());
    QCOMPARE(search->results()->rowCount(), 1);
    QCOMPARE(search->results()->index(0, GameSearchResults::Script).data().toString(), relative);
    // Records are shown counted from 1: the row taken with at(17) above appears as record 18.
    QCOMPARE(search->results()->index(0, GameSearchResults::Record).data().toInt(), 18);
    // The match is a pair of start and length packed in a QPoint. Here the whole voice name
    // matches, so it starts at 0 and is as long as the name.
    QCOMPARE(
        search->results()->index(0, GameSearchResults::Text).data(GameSearchResults::MatchRole),
        QVariant(QPoint(0, wanted.voice.size())));
    emit search->resultsView()->activated(search->results()->index(0, 0));
    QCOMPARE(window.scriptFilePath(), session->project().scriptPath(relative));
    // The window names records by command index, which is not the same as the row number 17 used
    // to pick the record.
    QCOMPARE(window.shownRecord(), wanted.command);
    // An expression that does not compile says why and finds nothing.
    search->regularExpressionBox()->setChecked(true);
    // Two brackets that are never closed make the expression invalid. The single hit of the search
    // before must be gone too, so that old results do not stand beside the error.
    search->patternEdit()->setText(QStringLiteral("(("));
    QVERIFY(!search->search());
    QVERIFY(search->statusLabel()->text().contains(QStringLiteral("not valid")));
    QCOMPARE(search->results()->rowCount(), 0);
}

void TestGameProjectWindows::buildWritesTheOutputFolderAndRefusesTheGame()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    const QMap<QString, QByteArray> game = filesBelow(written.gameFolder);
    session->showBuild();
    GameBuildWindow *build = session->buildWindow();
    // The checks list every record too long or unencodable: "Build anyway".
    QVERIFY(build->checksList()->topLevelItemCount() > 0);
    QCOMPARE(build->buildButton()->text(), QStringLiteral("Build anyway"));
    // Made before the click, so that the end of the build cannot be missed however quickly it
    // comes.
    QSignalSpy finished(build, &GameBuildWindow::buildFinished);
    build->buildButton()->click();
    QVERIFY(finished.wait(30000));
    // One file for each script that has a patch: 7 of the 8 generated scripts. The count covers
    // the whole output folder, so leftover temporary files would show here as well.
    QCOMPARE(filesBelow(session->project().outputFolder).size(), written.scripts.size() - 1);
    QVERIFY(user->messages.last().startsWith(
        QStringLiteral("Built %1 scripts, skipped 1 without a patch, 0 failed.")
            .arg(written.scripts.size() - 1)));
    QCOMPARE(filesBelow(written.gameFolder), game);

    // A project whose output is the game's own folder is refused, and nothing is written.
    GameProject own = session->project();
    own.outputFolder = written.gameFolder;
    user->messages.clear();
    // Hands the window a changed copy of the project directly, since the project file names a
    // proper output folder. The refusal comes within the click itself, which is why isBuilding()
    // can be checked at once, without waiting for a signal.
    build->prepare(own, session->overviewModel()->allScans());
    build->buildButton()->click();
    QVERIFY(!build->isBuilding());
    QCOMPARE(user->messages.size(), 1);
    QVERIFY(user->messages.first().contains(QStringLiteral("must lie apart from the game's")));
    QCOMPARE(filesBelow(written.gameFolder), game);
}

void TestGameProjectWindows::cancelledBuildLeavesNothingHalfWritten()
{
    GeneratedGame::Written written;
    // Far more scripts than the other tests use, so that the build is still under way when it is
    // cancelled. With only a few, all could be written before the cancel takes effect.
    const QString path = makeGame(&written, 120);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    // The whole build once, for the bytes each script has when it is complete.
    GameProject reference = session->project();
    reference.outputFolder = workingDirectory->filePath(QStringLiteral("reference"));
    QVector<ScriptBuild> results;
    QString error;
    GameBuildOptions lossy;
    // The reference has to be built the way the window builds with "Build anyway", because the
    // files of both are compared byte for byte below.
    lossy.lossy = true;
    QVERIFY(buildGame(reference, lossy, nullptr, nullptr, &results, &error));
    const QMap<QString, QByteArray> complete = filesBelow(reference.outputFolder);

    session->showBuild();
    GameBuildWindow *build = session->buildWindow();
    QSignalSpy finished(build, &GameBuildWindow::buildFinished);
    // Cancel right after the start: the scripts being written finish whole, no other starts.
    build->buildButton()->click();
    QVERIFY(build->isBuilding());
    // No event loop runs between the two clicks, so the finished signal cannot arrive before the
    // test starts to wait for it.
    build->cancelButton()->click();
    QVERIFY(finished.wait(30000));
    // The second argument of the signal tells whether the build was cancelled.
    QCOMPARE(finished.first().at(1).toBool(), true);
    const QMap<QString, QByteArray> written2 = filesBelow(session->project().outputFolder);
    QVERIFY(written2.size() < complete.size());
    // Each file the cancelled build left must equal the complete one. A name the full build does
    // not have yields an empty array from value(), so a stray file with content, such as a
    // half-written temporary one, fails too.
    for (auto it = written2.cbegin(); it != written2.cend(); ++it)
        QVERIFY2(complete.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(user->messages.last().contains(QStringLiteral("Cancelled")));
    QVERIFY(build->isVisible());
}

void TestGameProjectWindows::wholeGameGoesToPoAndBack()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    const QString folder = workingDirectory->filePath(QStringLiteral("po"));
    QVERIFY(QDir().mkpath(folder));
    user->answer(folder);
    session->exportGameFromDialog(poFormat());
    QCOMPARE(user->questions.last().kind, FileDialogs::Kind::Folder);
    // An export changes no translation, so the counts after the semicolon are all 0; only the
    // number of scripts done differs from zero.
    QVERIFY(user->messages.last().endsWith(
        QStringLiteral("%1 scripts done, 0 skipped, 0 failed; translated 0, untranslated 0, fuzzy "
                       "0, moved 0, left out 0")
            .arg(written.scripts.size())));
    QCOMPARE(filesBelow(folder).size(), written.scripts.size());
    const QMap<QString, QByteArray> patches = filesBelow(written.patchFolder);

    // The import asks before it replaces the patches; no changes nothing.
    user->answer(folder);
    session->importGameFromDialog();
    // One question was asked and no answer had been queued for it. The unchanged patches below
    // show that the import went no further.
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(filesBelow(written.patchFolder), patches);
    // The folder has to be queued again, because the first import used up its answer.
    user->answer(folder);
    user->reply(Questions::Answer::Yes);
    session->importGameFromDialog();
    QVERIFY(user->messages.last().contains(
        QStringLiteral("%1 scripts done, 0 skipped, 0 failed").arg(written.scripts.size())));
    // The script without a patch has one now, holding its sources.
    QCOMPARE(filesBelow(written.patchFolder).size(), written.scripts.size());
    QVERIFY(waitForScan(session));
    int translated = 0;
    for (const ScriptScan &scan : session->overviewModel()->allScans())
        translated += scan.translated;
    // The total must equal the one the generator reported. Records of the newly made patch hold
    // their source texts and must not count as translated.
    QCOMPARE(translated, written.translated);
}

void TestGameProjectWindows::replaceAcrossTheGameIsOneUndoPerScript()
{
    GeneratedGame::Written written;
    const QString path = makeGame(&written);
    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QVERIFY(session->openProject(path));
    QVERIFY(waitForScan(session));
    // The open script's share goes to its document, as one step there.
    QVERIFY(session->openScript(0));
    session->showSearch();
    GameSearchWindow *search = session->searchWindow();
    search->patternEdit()->setText(QStringLiteral("подожди"));
    search->fieldsBox()->setCurrentIndex(
        search->fieldsBox()->findText(QStringLiteral("Translation")));
    search->replacementEdit()->setText(QStringLiteral("Стой"));
    QVERIFY(search->previewReplace());
    const QVector<GameReplacement> changes = search->pendingReplacements();
    QVERIFY(changes.size() > 2);
    QCOMPARE(search->previewList()->topLevelItemCount(), changes.size());
    // Only the matched word is replaced: the exclamation mark and the closing line feed after it
    // stay.
    QCOMPARE(changes.first().after, QStringLiteral("Стой!\n"));
    QSet<int> scripts;
    for (const GameReplacement &change : changes)
        scripts.insert(change.script);
    // Picks a script other than the open one, so that its patch on disk can be followed through
    // replace and undo. The set cannot be empty, as more than two changes were found, and the next
    // check makes sure the choice is not script 0.
    const int other = *std::max_element(scripts.cbegin(), scripts.cend());
    QVERIFY(other != 0);
    const QString otherPatch =
        session->project().patchPath(session->overviewModel()->scan(other).relativePath);
    // The patch's bytes before the replacement, to show below that the button wrote the file and
    // not only the list in the window.
    const QByteArray before = readFile(otherPatch);
    const int openChanges = int(std::count_if(
        changes.cbegin(), changes.cend(), [](const GameReplacement &c) { return c.script == 0; }));

    search->replaceAllButton()->click();
    QVERIFY(user->messages.last().endsWith(
        QStringLiteral("%1 translations replaced in %2 scripts, 0 failed.")
            .arg(changes.size())
            .arg(scripts.size())));
    QVERIFY(readFile(otherPatch) != before);
    QVERIFY(waitForScan(session));
    for (const GameReplacement &change : changes) {
        // The open script's part went to its document instead of its patch file, and is checked
        // through the document after this loop.
        if (change.script == 0)
            continue;
        QCOMPARE(session->overviewModel()->scan(change.script).rows.at(change.record).translation,
                 change.after);
    }
    // The open script holds its part as one unsaved step of its history.
    QVERIFY(openChanges > 0);
    QVERIFY(window.hasUnsavedTranslations());
    QCOMPARE(window.document().undoText(), QStringLiteral("Replace in the game"));

    // Undo in one script brings its patch back and leaves the others replaced.
    for (int i = 0; i < search->previewList()->topLevelItemCount(); ++i) {
        // Each entry of the preview carries its script's index in the user role of the first
        // column. Selecting one entry of a script is enough, as the undo button takes back all of
        // that script's changes.
        if (search->previewList()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == other)
            search->previewList()->setCurrentItem(search->previewList()->topLevelItem(i));
    }
    search->undoReplaceButton()->click();
    QVERIFY(waitForScan(session));
    for (const GameReplacement &change : changes) {
        if (change.script == 0)
            continue;
        // The chosen script must be back at its old texts and the other patches still at the new
        // ones, so an undo that reached too far or stopped too early would both fail here.
        QCOMPARE(session->overviewModel()->scan(change.script).rows.at(change.record).translation,
                 change.script == other ? change.before : change.after);
    }
}

QTEST_MAIN(TestGameProjectWindows)
#include "tst_game_project.moc"
