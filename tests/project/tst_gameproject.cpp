/*
 * Runs the project-file, scan, search, build, replace and exchange functions on small generated
 * games in temporary folders. In a typical test makeGame writes scripts and patches, one
 * whole-game call works on the resulting GameProject, and its results are held against the counts
 * in GeneratedGame::Written. Where a call must keep its hands off the game, the script folder is
 * read before and after and the two snapshots must match. A whole-game call can return true
 * although single scripts failed, so the tests look into the per-script results and messages for
 * the outcome.
 */
#include "GeneratedGame.h"
#include "project/GameBuild.h"
#include "project/GameExchange.h"
#include "project/GameReplace.h"
#include "project/GameScan.h"
#include "project/GameSearch.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/exchange/CsvFormat.h"
#include "script/exchange/PoFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>
#include <numeric>

#include <unistd.h>

// Qt Test runs the private slots in the order they are declared, and takes a slot named like a
// test with _data added as the source of that test's rows. Because the class with Q_OBJECT stands
// in a .cpp file, the generated .moc file has to be included at the end.
class TestGameProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void projectFileRoundTrips();
    void refusesDamagedProjectFiles_data();
    void refusesDamagedProjectFiles();
    void refusesFoldersThatTouchTheGame_data();
    void refusesFoldersThatTouchTheGame();
    void projectFileKeepsOffTheGamesFiles_data();
    void projectFileKeepsOffTheGamesFiles();
    void scanCountsEveryScript();
    void scanListsBrokenScriptsAndRefusedPatches();
    void reopenedScanComesFromTheCacheUntilAFileChanges();
    void searchFindsRecords_data();
    void searchFindsRecords();
    void buildWritesWhatApplyWrites();
    void buildRefusesLossyScriptsUnlessAsked();
    void buildReportsEveryScriptInListedOrder_data();
    void buildReportsEveryScriptInListedOrder();
    void buildNeverWritesThroughALinkedOutputFolder_data();
    void buildNeverWritesThroughALinkedOutputFolder();
    void cancelledBuildLeavesNoHalfWrittenFile();
    void checksBeforeTheBuildListEveryProblem();
    void scannerReportsEachScriptThenFinishes();
    void wholeGameExchangeRoundTrips_data();
    void wholeGameExchangeRoundTrips();
    void wholeGameExchangeNeverWritesThroughALinkIntoTheGame_data();
    void replaceNeverWritesThroughALinkIntoTheGame_data();
    void replaceNeverWritesThroughALinkIntoTheGame();
    // Stands apart from its _data slot, which does no harm: Qt Test pairs the two by name, not by
    // position.
    void wholeGameExchangeNeverWritesThroughALinkIntoTheGame();

private:
    // A small generated game: 12 scripts of 40 records in ROOT/game and ROOT/patches.
    GameProject makeGame(const QString &root, GeneratedGame::Written *written,
                         GeneratedGame::Options options = smallGame());
    // Gives 12 x 40 = 480 records, some too long and some with characters the codec cannot encode.
    // The unencodable ones make a build refuse their script, so tests that expect clean builds set
    // unencodableEvery to 0; the too long ones do not stop a build and may stay.
    static GeneratedGame::Options smallGame()
    {
        GeneratedGame::Options options;
        options.scripts = 12;
        options.recordsPerScript = 40;
        options.tooLongEvery = 7;
        options.unencodableEvery = 11;
        return options;
    }
};

void TestGameProject::initTestCase()
{
    // The cache goes to a scratch folder of the test's own, never to the user's.
    QStandardPaths::setTestModeEnabled(true);
    // The order matters: writableLocation gives the test location only after test mode is on, and
    // before that this would delete the user's real cache folder. Clearing it keeps scans saved by
    // an earlier run from answering for this one.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .removeRecursively();
}

// Writes a game below root and returns a project pointing at it. The written argument must not be
// null, since the folders are read back from it. The output folder is only named, not created, so
// a test that puts a link inside it has to make it first.
GameProject TestGameProject::makeGame(const QString &root, GeneratedGame::Written *written,
                                      GeneratedGame::Options options)
{
    QString error;
    // QVERIFY cannot be used here, because on failure it does a plain return and this function
    // returns a value. qFatal ends the whole run instead, which suits a failure that would leave
    // the test without a game.
    if (!GeneratedGame::write(root, options, written, &error))
        qFatal("%s", qPrintable(error));
    GameProject project;
    project.scriptFolder = written->gameFolder;
    project.patchFolder = written->patchFolder;
    project.outputFolder = QDir(root).filePath(QStringLiteral("out"));
    return project;
}

// Writes a project, looks at the raw text, reads it back and compares. The text is checked as well
// because a round trip alone would also pass if all folders were stored whole, and then a moved
// project would lose its folders.
void TestGameProject::projectFileRoundTrips()
{
    QTemporaryDir dir;
    GameProject project;
    project.scriptFolder = dir.filePath(QStringLiteral("game"));
    project.patchFolder = dir.filePath(QStringLiteral("work/patches"));
    project.outputFolder = QStringLiteral("/elsewhere/out");
    project.codecName = QStringLiteral("CP1251");
    project.language = QStringLiteral("uk");
    const QString path = dir.filePath(QStringLiteral("game.zgp"));
    QString error;
    QVERIFY2(writeGameProject(path, project, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Folders below the project file are kept relative to it, others whole.
    QVERIFY(text.contains("\nscripts=game\n"));
    QVERIFY(text.contains("\npatches=work/patches\n"));
    QVERIFY(text.contains("\noutput=/elsewhere/out\n"));
    GameProject read;
    QVERIFY2(readGameProject(path, &read, &error), qPrintable(error));
    QCOMPARE(read, project);
    // The path of a script inside the game carries over to the other folders: the patch keeps
    // ch1/s0001 and changes .dat to .ztp, while the built script keeps its name whole.
    QCOMPARE(read.patchPath(QStringLiteral("ch1/s0001.dat")),
             dir.filePath(QStringLiteral("work/patches/ch1/s0001.ztp")));
    QCOMPARE(read.outputPath(QStringLiteral("ch1/s0001.dat")),
             QStringLiteral("/elsewhere/out/ch1/s0001.dat"));

    // Moved with its folders, the project still finds them.
    QTemporaryDir moved;
    // Just the project file is copied, so no folder named game exists beside the copy. Reading
    // must therefore resolve scripts=game against the place of the file being read, without asking
    // whether the folder is there.
    QVERIFY(QFile::copy(path, moved.filePath(QStringLiteral("game.zgp"))));
    QVERIFY(readGameProject(moved.filePath(QStringLiteral("game.zgp")), &read, &error));
    QCOMPARE(read.scriptFolder, moved.filePath(QStringLiteral("game")));

    // The format holds one key=value pair to a line. A folder name with a line break would spill
    // over into a line of its own and be read as another entry, so writing has to refuse it.
    project.scriptFolder += QStringLiteral("\nline");
    QVERIFY(!writeGameProject(path, project, &error));
    QVERIFY(error.contains(QStringLiteral("line break")));
}

// Each row gives the bytes of a project file and a part of the message expected for it. Rows that
// are to fail on one point are otherwise built from the valid head and folders, so that no other
// complaint can come first.
void TestGameProject::refusesDamagedProjectFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray head = "# Zelvar game project\nformat=1\n";
    const QByteArray folders = "scripts=g\npatches=p\noutput=o\n";
    QTest::newRow("not a project") << QByteArray("scripts=g\n") << "not a Zelvar game project";
    QTest::newRow("line without =") << head + "scripts g\n"
                                    << "line 3: no \"=\"";
    QTest::newRow("unknown key") << head + folders + "colour=red\n"
                                 << "unknown key \"colour\"";
    // The folders text has already set output=o, so this second entry must be refused rather than
    // quietly win over the first.
    QTest::newRow("key twice") << head + folders + "output=x\n"
                               << "\"output\" is given twice";
    QTest::newRow("no output") << head + "scripts=g\npatches=p\n"
                               << "\"output\" is not given";
    QTest::newRow("unknown codec") << head + folders + "codec=UTF-8\n"
                                   << "neither Shift-JIS nor CP1251";
    // Brings its own head, as the shared one says format=1. The folders are complete, which leaves
    // the format number as the reason for the refusal.
    QTest::newRow("newer format") << QByteArray("# Zelvar game project\nformat=2\n") + folders
                                  << "format 2 is not known";
}

void TestGameProject::refusesDamagedProjectFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    GameProject project;
    // Set beforehand to show that parsing is all or nothing: after a failure the caller's project
    // must be as it was, even where some lines were read well before the bad one.
    project.language = QStringLiteral("untouched");
    QString message;
    QVERIFY(!parseGameProject(text, QStringLiteral("/p"), &project, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(project.language, QStringLiteral("untouched"));
}

// Patch and output folders are relative to the test's folder, where game is a real folder and link
// a symbolic link to it. An empty error means the project must be accepted.
void TestGameProject::refusesFoldersThatTouchTheGame_data()
{
    QTest::addColumn<QString>("patches");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    QTest::newRow("apart") << "patches"
                           << "out"
                           << "";
    QTest::newRow("output is the game") << "patches"
                                        << "game"
                                        << "output folder must lie apart";
    QTest::newRow("output is the game, spelt otherwise") << "patches"
                                                         << "game/../game/."
                                                         << "output folder must lie apart";
    QTest::newRow("output through a link") << "patches"
                                           << "link"
                                           << "output folder must lie apart";
    // Neither new nor out exists, so the full path has no canonical form to compare. The check has
    // to find the nearest part that exists, here link, and see that it leads into the game.
    QTest::newRow("output still to be made below a link") << "patches"
                                                          << "link/new/out"
                                                          << "output folder must lie apart";
    QTest::newRow("patches still to be made below a link") << "link/new"
                                                           << "out"
                                                           << "patch folder must lie apart";
    QTest::newRow("output inside the game") << "patches"
                                            << "game/out"
                                            << "output folder";
    // The dot is the test's own folder, the parent of game. Lying apart has to hold in both
    // directions, so an output folder that contains the game is refused too.
    QTest::newRow("game inside the output") << "patches"
                                            << "."
                                            << "output folder";
    QTest::newRow("patches inside the game") << "game/p"
                                             << "out"
                                             << "patch folder must lie apart";
    QTest::newRow("patches are the game") << "game"
                                          << "out"
                                          << "patch folder";
}

void TestGameProject::refusesFoldersThatTouchTheGame()
{
    QFETCH(QString, patches);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("game")));
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("game")), dir.filePath(QStringLiteral("link"))));
    GameProject project;
    project.scriptFolder = dir.filePath(QStringLiteral("game"));
    // cleanPath works on the text alone: "game/../game/." becomes "game" and "." falls away, but a
    // symbolic link stays as it is. The rows with link thus still reach the check unresolved.
    project.patchFolder = QDir::cleanPath(dir.filePath(patches));
    project.outputFolder = QDir::cleanPath(dir.filePath(output));
    QString message;
    // One body serves both kinds of row, since success is compared with the lack of an expected
    // error. For the accepted row the test on the message passes by itself, because any string
    // contains the empty one.
    QCOMPARE(checkGameProject(project, &message), error.isEmpty());
    QVERIFY2(message.contains(error), qPrintable(message));
    // The build refuses the same before it writes anything.
    QVector<ScriptBuild> results;
    // The game folder is empty here, so the accepted row also shows that a game without scripts
    // builds successfully, with nothing to do.
    QCOMPARE(buildGame(project, GameBuildOptions(), nullptr, nullptr, &results, &message),
             error.isEmpty());
}

void TestGameProject::projectFileKeepsOffTheGamesFiles_data()
{
    // The path typed into the save dialog, relative to the test's folder, and the words of the
    // refusal (none: the place is fine).
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("a fine place") << "game.zgp"
                                  << "";
    QTest::newRow("inside the game folder") << "game/proj.zgp"
                                            << "not saved inside the game's folder";
    QTest::newRow("a script's own path") << "game/chapter01/s0011.dat"
                                         << "not saved inside the game's folder";
    // The link lies outside the game and has a harmless name; what counts is where a write through
    // it would land.
    QTest::newRow("through a symbolic link to a script") << "script-link.zgp"
                                                         << "not saved inside the game's folder";
    // The target does not exist, so there is no file to resolve or compare. Writing through the
    // link would create it inside the game's folder, hence the same refusal as for a file that is
    // there.
    QTest::newRow("through a link to nothing yet inside the game")
        << "dangling-link.zgp"
        << "not saved inside the game's folder";
    QTest::newRow("through a link to the game folder") << "game-link/proj.zgp"
                                                       << "not saved inside the game's folder";
    QTest::newRow("the game folder spelt otherwise") << "patches/../game/./chapter01//proj.zgp"
                                                     << "not saved inside the game's folder";
    // A hard link is a full name of the same file, with nothing in its path that leads to the
    // game. It has to be recognised by the identity of the file, which is why the refusal has
    // other words than the path rows.
    QTest::newRow("a second name of a script") << "hard-link.zgp"
                                               << "the game's own file";
    QTest::newRow("over a patch in the patch folder") << "patches/chapter01/s0011.ztp"
                                                      << "never saved over a patch";
    // There is no such patch on disk, but the game has a script chapter01/s0012.dat, whose patch
    // belongs at this very path. The refusal must come from the list of names in use, not from a
    // file being there.
    QTest::newRow("where a patch is still to come") << "patches/chapter01/s0012.ztp"
                                                    << "never saved over a patch";
    QTest::newRow("over a patch's review marks") << "patches/chapter01/s0011.ztp.review"
                                                 << "never saved over a patch";
    // The patch folder as such is not forbidden; a project file may lie in it as long as its name
    // is not one that belongs to a patch or its marks.
    QTest::newRow("the patch folder under a name of its own") << "patches/game.zgp"
                                                              << "";
    QTest::newRow("over a built script") << "out/chapter01/s0011.dat"
                                         << "never saved over a built script";
    // On a file system that tells case apart this is a different, unused name. It is refused all
    // the same, so the comparison with the built scripts' names has to ignore case.
    QTest::newRow("a built script spelt in capitals") << "out/chapter01/S0011.DAT"
                                                      << "never saved over a built script";
    QTest::newRow("the output folder under a name of its own") << "out/game.zgp"
                                                               << "";
}

// Lays out a tiny game with patches, an output and four kinds of link, then tries to save a
// project at the row's path. Besides the answer, the test compares all files before and after, so
// a refusal that came too late would show up as changed bytes.
void TestGameProject::projectFileKeepsOffTheGamesFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // Makes a file with its folders. QVERIFY and QCOMPARE leave the enclosing function with a bare
    // return, which works in this lambda because it returns nothing.
    const auto put = [&dir](const QString &relative, const QByteArray &bytes) {
        const QString file = dir.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
    };
    const QByteArray script("$SCRIPT\x00 the game's own bytes");
    put(QStringLiteral("game/chapter01/s0011.dat"), script);
    put(QStringLiteral("game/chapter01/s0012.dat"), script);
    put(QStringLiteral("patches/chapter01/s0011.ztp"), "a patch");
    put(QStringLiteral("patches/chapter01/s0011.ztp.review"), "its review marks");
    put(QStringLiteral("out/chapter01/s0011.dat"), "a built script");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("game/chapter01/s0011.dat")),
                        dir.filePath(QStringLiteral("script-link.zgp"))));
    // The target is given as a relative path, which the system resolves from the folder that holds
    // the link. Here that is the test's folder, so the link means game/new.zgp, which nobody has
    // made.
    QVERIFY(QFile::link(QStringLiteral("game/new.zgp"),
                        dir.filePath(QStringLiteral("dangling-link.zgp"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("game")),
                        dir.filePath(QStringLiteral("game-link"))));
    // The system call below takes bytes, not a QString, and encodeName gives them in the encoding
    // Qt itself uses for file names.
    const QByteArray scriptName =
        QFile::encodeName(dir.filePath(QStringLiteral("game/chapter01/s0011.dat")));
    const QByteArray secondName = QFile::encodeName(dir.filePath(QStringLiteral("hard-link.zgp")));
    // On Unix QFile::link makes symbolic links, so the hard link needs the system's own link().
    // Both names must be on one file system, which holds as they share the temporary folder.
    QCOMPARE(::link(scriptName.constData(), secondName.constData()), 0);
    GameProject project;
    project.scriptFolder = dir.filePath(QStringLiteral("game"));
    project.patchFolder = dir.filePath(QStringLiteral("patches"));
    project.outputFolder = dir.filePath(QStringLiteral("out"));
    const QString target = dir.filePath(path);
    // Taken after the whole layout is in place and before the first call under test. The keys are
    // full paths, and a file that cannot be opened is noted as "?" so that it still counts. The
    // iterator does not go down into linked folders, so game-link adds no second copy of the game.
    const QMap<QString, QByteArray> before = [&dir] {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            files.insert(file, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("?"));
        }
        return files;
    }();

    QString message;
    // The question and the write are tested one after the other, as they must agree: the first
    // lets a caller ask ahead without writing, the second has to refuse on its own even when
    // nobody asked.
    QCOMPARE(mayHoldGameProject(target, project, &message), error.isEmpty());
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(writeGameProject(target, project, &message), error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(message.contains(error), qPrintable(message));
        // The refusal names the file as it was given.
        QVERIFY2(message.startsWith(shownPath(target)), qPrintable(message));
    }
    QMap<QString, QByteArray> after;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        after.insert(file, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("?"));
    }
    if (error.isEmpty()) {
        // Only the project file is new; every other file is as it was.
        QVERIFY(after.contains(target));
        // With the new file taken out, what remains must equal the earlier snapshot, and the
        // accepted and refused rows can share the comparison at the end.
        after.remove(target);
        GameProject read;
        QVERIFY2(readGameProject(target, &read, &message), qPrintable(message));
        QCOMPARE(read, project);
    }
    // Comparing whole maps catches a changed file, a missing one and an extra one, such as a
    // temporary file left behind, in one step.
    QCOMPARE(after, before);
}

// Scans a game with known flaws and compares the sums over all scripts with the generator's own
// counts, then looks closely at the one script that was given marks. Two scripts have no patch, to
// show that they are still listed with all their records.
void TestGameProject::scanCountsEveryScript()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scriptsWithoutPatch = 2;
    const GameProject project = makeGame(dir.path(), &written, options);
    // One record of the first script is marked for review.
    ReviewMarks marks;
    // The two kinds of mark overlap on purpose: 3 and 5 need review, 5 and 6 have a changed
    // source. Each count must come to 2, and record 5 must carry both marks without one hiding the
    // other.
    marks.setNeedsReview(3, true);
    marks.setNeedsReview(5, true);
    // A migration found the source of one of them rewritten, and of another record alone.
    marks.setSourceChanged(5, true);
    marks.setSourceChanged(6, true);
    const QString patchPath = project.patchPath(GeneratedGame::relativePathOf(0, options));
    QByteArray patch;
    QString error;
    // The patch is read and written back with the same bytes, so that the marks are the one thing
    // added and the generator's counts of translations still hold.
    QVERIFY(readWholeFile(patchPath, &patch, &error));
    QVERIFY(writePatchWithReview(patchPath, patch, marks, &error));

    QVector<ScriptScan> scans;
    GameScanOptions scanOptions;
    // The counts must come from the files themselves; with the cache on, a saved scan could answer
    // in their place.
    scanOptions.useCache = false;
    QVERIFY2(scanGame(project, scanOptions, &scans, &error), qPrintable(error));
    QCOMPARE(scans.size(), written.scripts.size());
    int records = 0, translated = 0, tooLong = 0, unencodable = 0, review = 0, withPatch = 0,
        changed = 0;
    for (int i = 0; i < scans.size(); ++i) {
        const ScriptScan &scan = scans.at(i);
        QCOMPARE(scan.relativePath, written.scripts.at(i));
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        QCOMPARE(scan.rows.size(), scan.records);
        records += scan.records;
        translated += scan.translated;
        tooLong += scan.tooLong;
        unencodable += scan.unencodable;
        review += scan.needsReview;
        changed += scan.sourceChanged;
        withPatch += scan.hasPatch ? 1 : 0;
        for (const ScannedRecord &row : scan.rows)
            QVERIFY(!row.voice.isEmpty() || row.source.startsWith(QStringLiteral("第")));
    }
    QCOMPARE(records, written.records);
    QCOMPARE(translated, written.translated);
    QCOMPARE(tooLong, written.tooLong);
    QCOMPARE(unencodable, written.unencodable);
    QCOMPARE(review, 2);
    QCOMPARE(changed, 2);
    QCOMPARE(withPatch, written.scripts.size() - 2);
    // The script is looked up by its path, because the scans follow the order of written.scripts
    // and the marked script need not stand first there.
    const ScriptScan &first =
        scans.at(written.scripts.indexOf(GeneratedGame::relativePathOf(0, options)));
    QCOMPARE(first.needsReview, 2);
    QVERIFY(first.rows.at(3).needsReview);
    QCOMPARE(first.sourceChanged, 2);
    // Record 3 was marked for review alone, so its source must not be reported as changed; this
    // tells the two marks apart where the sums, both 2, could not.
    QVERIFY(!(first.rows.at(3).flags & RecordStatus::SourceChanged));
    QVERIFY(first.rows.at(5).flags & RecordStatus::SourceChanged);
    QVERIFY(first.rows.at(6).flags & RecordStatus::SourceChanged);
    QVERIFY(first.hasProblems());
    QVERIFY(!first.finished());
    // The scene title is left untranslated: the first record to translate.
    QCOMPARE(first.firstUntranslatedRecord(), 0);
    QVERIFY(!first.rows.at(1).speaker.isEmpty());
}

// Puts three kinds of damage into one game: a script that cannot be walked, a patch that does not
// fit and a file that is no script. The scan as a whole must still succeed and give each its own
// error.
void TestGameProject::scanListsBrokenScriptsAndRefusedPatches()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.brokenScripts = 1;
    const GameProject project = makeGame(dir.path(), &written, options);
    // A patch with one text too many is refused, as zelvar-cli refuses it.
    const QString relative = GeneratedGame::relativePathOf(1, options);
    QStringList texts;
    // The script has 40 records and the loop makes 40 + 1 texts, which is the "41 texts" looked
    // for in the refusal below.
    for (int i = 0; i < options.recordsPerScript + 1; ++i)
        texts << QStringLiteral("текст");
    QString error;
    QVERIFY(writeWholeFile(project.patchPath(relative), GeneratedGame::patchOf(texts), &error));
    // A file that is no script at all.
    QVERIFY(QDir(project.scriptFolder).mkpath(QStringLiteral("zz")));
    QVERIFY(writeWholeFile(project.scriptPath(QStringLiteral("zz/empty.dat")), "OB", &error));

    QVector<ScriptScan> scans;
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVERIFY(scanGame(project, scanOptions, &scans, &error));
    // The file added by hand is listed like the others, so 12 generated scripts give 13 scans; a
    // broken script is reported, not dropped.
    QCOMPARE(scans.size(), written.scripts.size() + 1);
    // Finds a scan by path, as the added file is not in written.scripts. A path that was not
    // scanned yields an empty ScriptScan, whose empty error then fails the check that follows.
    const auto scanOf = [&](const QString &path) {
        for (const ScriptScan &scan : scans)
            if (scan.relativePath == path)
                return scan;
        return ScriptScan();
    };
    const ScriptScan broken = scanOf(GeneratedGame::relativePathOf(0, options));
    QVERIFY2(broken.error.contains(QStringLiteral("unknown command")), qPrintable(broken.error));
    QVERIFY(broken.hasProblems());
    const ScriptScan refused = scanOf(relative);
    QVERIFY2(refused.error.contains(QStringLiteral("41 texts")), qPrintable(refused.error));
    // The message has to begin with the patch, not the script, since the patch is the file at
    // fault and the script itself is sound.
    QVERIFY(refused.error.startsWith(shownPath(project.patchPath(relative))));
    QVERIFY(!scanOf(QStringLiteral("zz/empty.dat")).error.isEmpty());
}

void TestGameProject::reopenedScanComesFromTheCacheUntilAFileChanges()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    const GameProject project = makeGame(dir.path(), &written);
    const QString cache = gameScanCachePath(project);
    // The cache is kept outside the project's folders, so the removal of the temporary folder does
    // not take it away. That is why a file of this name is removed before the scan that has to be
    // cold.
    QVERIFY(!cache.startsWith(dir.path()));
    QFile::remove(cache);
    QVector<ScriptScan> cold, warm;
    QString error;
    // Default options have the cache on. This first scan finds none, reads the scripts and leaves
    // the cache file that the next line looks for.
    QVERIFY(scanGame(project, GameScanOptions(), &cold, &error));
    QVERIFY(QFileInfo::exists(cache));
    // The cache is taken as it stands: a scan from it gives what the cold scan gave.
    QVERIFY(scanGame(project, GameScanOptions(), &warm, &error));
    QCOMPARE(warm.size(), cold.size());
    for (int i = 0; i < cold.size(); ++i) {
        QCOMPARE(warm.at(i).translated, cold.at(i).translated);
        QCOMPARE(warm.at(i).tooLong, cold.at(i).tooLong);
        QCOMPARE(warm.at(i).rows.size(), cold.at(i).rows.size());
        QCOMPARE(warm.at(i).rows.last().translation, cold.at(i).rows.last().translation);
        QCOMPARE(warm.at(i).rows.last().speaker, cold.at(i).rows.last().speaker);
    }
    // A patch saved with another size is read again, not taken from the cache.
    const QString relative = written.scripts.first();
    QVector<ScriptScan> single;
    QStringList texts;
    // Records without a translation have their source in this field, so writing all the texts back
    // leaves them untranslated. The title alone is replaced, and the number of translated records
    // must rise by exactly one.
    for (const ScannedRecord &row : cold.first().rows)
        texts << row.translation;
    texts[0] = QStringLiteral("Первая глава, переведённая заново\n");
    QVERIFY(writeWholeFile(project.patchPath(relative), GeneratedGame::patchOf(texts), &error));
    QVERIFY(scanGame(project, GameScanOptions(), &single, &error));
    QCOMPARE(single.first().rows.first().translation, texts[0]);
    QCOMPARE(single.first().translated, cold.first().translated + 1);
    // A damaged cache costs a scan, nothing else.
    QVERIFY(writeWholeFile(cache, "damaged", &error));
    QVERIFY(scanGame(project, GameScanOptions(), &single, &error));
    QCOMPARE(single.first().translated, cold.first().translated + 1);
}

// The last two columns are the number of hits and the text that each hit must cover. With no hits
// the second is never compared and stays empty.
void TestGameProject::searchFindsRecords_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("hits");
    QTest::addColumn<QString>("matched");
    // Three scripts of 20 records: two with patches translating records 1 to 12.
    const int all = GameSearchQuery::AllFields;
    QTest::newRow("source, plain")
        << "港町の朝は早い" << false << false << all << 5 << "港町の朝は早い";
    // The enum values are cast because the column was declared as int and Qt Test demands the
    // exact type. The pattern is in lower case but the expected match has its capital, so a hit
    // must point at the text as it stands, not at a folded copy.
    QTest::newRow("translation, any case")
        << "подожди" << false << false << int(GameSearchQuery::Translation) << 2 << "Подожди";
    // The same pattern that gave two hits above gives none once case counts, since both texts
    // begin with a capital.
    QTest::newRow("translation, match case")
        << "подожди" << false << true << int(GameSearchQuery::Translation) << 0 << "";
    // The doubled backslash reaches the expression as "\.", a literal dot, and the anchors let it
    // match records whose whole text is "Да.".
    QTest::newRow("regular expression") << "^Да\\.$" << true << false << all << 2 << "Да.";
    // Мира's plate stands over records 1 to 3 and 16 to 18 of the first script.
    QTest::newRow("speaker") << "мира" << false << false << int(GameSearchQuery::Speaker) << 6
                             << "Мира";
    QTest::newRow("voice") << "V0002_0013" << false << false << int(GameSearchQuery::Voice) << 1
                           << "V0002_0013";
    // Untranslated records hold their source as their text: it is no translation.
    QTest::newRow("untranslated text is no translation")
        << "港町の朝は早い" << false << false << int(GameSearchQuery::Translation) << 0 << "";
}

// Runs one query over three scripts of 20 records and checks each hit by cutting the matched text
// out of the scan again. The too long and unencodable texts are turned off, which leaves a known
// set of texts for the expected numbers.
void TestGameProject::searchFindsRecords()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, matchCase);
    QFETCH(int, fields);
    QFETCH(int, hits);
    QFETCH(QString, matched);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options;
    options.scripts = 3;
    options.recordsPerScript = 20;
    options.scriptsWithoutPatch = 1;
    options.tooLongEvery = 0;
    options.unencodableEvery = 0;
    const GameProject project = makeGame(dir.path(), &written, options);
    QVector<ScriptScan> scans;
    QString error;
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVERIFY(scanGame(project, scanOptions, &scans, &error));
    GameSearchQuery query;
    query.pattern = pattern;
    query.regularExpression = regex;
    query.caseSensitive = matchCase;
    query.fields = fields;
    GameSearch search;
    // prepare checks and takes over the query, so it must succeed before run is called; changing
    // the query afterwards has no effect until it is prepared again.
    QVERIFY2(search.prepare(query, &error), qPrintable(error));
    const QVector<GameSearchHit> found = search.run(scans);
    QCOMPARE(found.size(), hits);
    for (const GameSearchHit &hit : found) {
        // A hit holds indexes, not texts: script counts within the scans that were searched and
        // record within that script's rows. It can be read only together with the same, unchanged
        // scans.
        const ScannedRecord &row = scans.at(hit.script).rows.at(hit.record);
        // Start and length refer to the one field the hit names, so the text has to be chosen by
        // that field first. A position in the source would mean nothing in the translation.
        const QString &text = hit.field == GameSearchQuery::Source        ? row.source
                              : hit.field == GameSearchQuery::Translation ? row.translation
                              : hit.field == GameSearchQuery::Speaker     ? row.speaker
                                                                          : row.voice;
        QCOMPARE(text.mid(hit.start, hit.length), matched);
    }
    // The second argument limits the number of hits: a row with 5 hits gives 1 here, and a row
    // with none stays at 0.
    QCOMPARE(search.run(scans, 1).size(), qMin(hits, 1));
    // An open bracket without its partner is a broken regular expression. It must be turned down
    // by prepare with a message, before any search is run.
    query.pattern = QStringLiteral("(");
    query.regularExpression = true;
    QVERIFY(!search.prepare(query, &error));
    QVERIFY(error.contains(QStringLiteral("not valid")));
}

// Every file below the folder with its bytes.
static QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    // Keys are relative to the folder, so that two output folders can be compared with each other.
    // Hidden brings in temporary files that start with a dot, and System brings in links that lead
    // nowhere, which are otherwise left out. Folders are not recorded, so a new empty one does not
    // show.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Builds the game, reads the built scripts back as if they were a game of their own and compares
// their texts with the patches. The original scripts must not change by a single byte.
void TestGameProject::buildWritesWhatApplyWrites()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.unencodableEvery = 0;
    options.scriptsWithoutPatch = 1;
    const GameProject project = makeGame(dir.path(), &written, options);
    const QMap<QString, QByteArray> gameBefore = filesBelow(project.scriptFolder);
    QVector<ScriptBuild> results;
    QString error;
    int lastProgress = 0;
    QVERIFY2(buildGame(
                 project, GameBuildOptions(), nullptr,
                 [&](int done, int) { lastProgress = qMax(lastProgress, done); }, &results, &error),
             qPrintable(error));
    // Progress counts scripts dealt with, not files written: it reaches 12 although the script
    // without a patch is skipped and 11 files come out.
    QCOMPARE(lastProgress, written.scripts.size());
    QCOMPARE(filesBelow(project.scriptFolder), gameBefore);
    const QMap<QString, QByteArray> built = filesBelow(project.outputFolder);
    QCOMPARE(built.size(), written.scripts.size() - 1);
    for (const ScriptBuild &result : results) {
        if (result.outcome == ScriptBuild::Skipped) {
            QVERIFY(!built.contains(result.relativePath));
            continue;
        }
        QCOMPARE(result.outcome, ScriptBuild::Built);
        QCOMPARE(built.value(result.relativePath).size(), result.length);
        // The built script walks and holds the patch's texts.
        GameProject builtGame = project;
        // The output folder takes the role of the game and the patch folder is one that does not
        // exist. The texts found by this scan are therefore those inside the built script, with no
        // patch laid over them.
        builtGame.scriptFolder = project.outputFolder;
        builtGame.patchFolder = dir.filePath(QStringLiteral("none"));
        const ScriptScan scan = scanGameScript(builtGame, result.relativePath);
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        const ScriptScan source = scanGameScript(project, result.relativePath);
        QCOMPARE(scan.records, source.records);
        // isUntranslatedText serves here as the comparison of two texts: it must hold the text in
        // the built script to be the same as the patch's. Records never translated pass too, as
        // their translation field holds the source.
        for (int r = 0; r < scan.rows.size(); ++r)
            QVERIFY2(RecordStatus::isUntranslatedText(scan.rows.at(r).source,
                                                      source.rows.at(r).translation),
                     qPrintable(scan.rows.at(r).source));
    }
    QVERIFY(
        buildSummaryText(results, false)
            .startsWith(QStringLiteral("Built 11 scripts, skipped 1 without a patch, 0 failed.")));
}

// Goes through the refusals of a single script: first for characters that would be lost, then for
// outputs that are links into the game. The lossy option lifts the first kind and must not lift
// the second.
void TestGameProject::buildRefusesLossyScriptsUnlessAsked()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scripts = 2;
    const GameProject project = makeGame(dir.path(), &written, options);
    const QString relative = written.scripts.first();
    ScriptBuild refused = buildGameScript(project, relative, GameBuildOptions());
    QCOMPARE(refused.outcome, ScriptBuild::Failed);
    QVERIFY2(refused.message.contains(QStringLiteral("U+00AB")), qPrintable(refused.message));
    // The refusal has to come before the output is opened; not even an empty or partial file may
    // be left.
    QVERIFY(!QFileInfo::exists(project.outputPath(relative)));
    GameBuildOptions lossy;
    lossy.lossy = true;
    QCOMPARE(buildGameScript(project, relative, lossy).outcome, ScriptBuild::Built);
    // An output that is a link to the game's own script is never written through.
    QVERIFY(QFile::remove(project.outputPath(relative)));
    QVERIFY(QFile::link(project.scriptPath(relative), project.outputPath(relative)));
    const ScriptBuild linked = buildGameScript(project, relative, lossy);
    QCOMPARE(linked.outcome, ScriptBuild::Failed);
    QVERIFY(linked.message.contains(QStringLiteral("file of the game")));
    // Nor through a link to a file not there yet, which the write would make in the game.
    const QString newInGame = QFileInfo(project.scriptPath(relative)).dir().filePath("new.dat");
    QVERIFY(QFile::remove(project.outputPath(relative)));
    QVERIFY(QFile::link(newInGame, project.outputPath(relative)));
    // One thread and then all cores, so that the refusal is shown to hold whichever way the work
    // is shared out. The link stays in place between the rounds, as neither may touch it.
    for (int threads : {1, 0}) {
        GameBuildOptions options = lossy;
        options.threads = threads;
        QVector<ScriptBuild> results;
        QString error;
        QVERIFY(buildGame(project, options, nullptr, nullptr, &results, &error));
        // The result is found by its path rather than by position, and the check against cend
        // keeps a missing entry from being dereferenced.
        const auto built =
            std::find_if(results.cbegin(), results.cend(),
                         [&](const ScriptBuild &b) { return b.relativePath == relative; });
        QVERIFY(built != results.cend());
        QCOMPARE(built->outcome, ScriptBuild::Failed);
        QVERIFY2(built->message.contains(QStringLiteral("file of the game")),
                 qPrintable(built->message));
        // exists follows the link's target path, so this shows directly that no file was made in
        // the game, even if the result had claimed a failure.
        QVERIFY(!QFileInfo::exists(newInGame));
    }
}

// A thread count of 0 stands for all cores. The last two rows are the edges of sharing out work: a
// single script, and 16 threads for 3 scripts, where most find nothing to do.
void TestGameProject::buildReportsEveryScriptInListedOrder_data()
{
    QTest::addColumn<int>("scripts");
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 30 << 1;
    QTest::newRow("two threads") << 30 << 2;
    QTest::newRow("all cores") << 30 << 0;
    QTest::newRow("one script, all cores") << 1 << 0;
    QTest::newRow("more threads than scripts") << 3 << 16;
}

// However the scripts are spread over threads, the results must come back in the order of
// listGameScripts. The progress calls are held to less: their number and order are left open.
void TestGameProject::buildReportsEveryScriptInListedOrder()
{
    QFETCH(int, scripts);
    QFETCH(int, threads);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scripts = scripts;
    // Turned off so that each script can be built; the loop below expects no other outcome.
    options.unencodableEvery = 0;
    const GameProject project = makeGame(dir.path(), &written, options);
    QStringList listed;
    QString error;
    QVERIFY(listGameScripts(project, &listed, &error));
    QCOMPARE(listed.size(), scripts);

    GameBuildOptions build;
    build.threads = threads;
    // The progress function may be called from several threads at once, so the counters and the
    // set are touched only under this lock. They are compared after buildGame has returned.
    std::mutex mutex;
    int reports = 0, highest = 0;
    // Collects the totals that were reported. In the end it must hold one value, the number of
    // scripts, so the total may not grow or shrink during a build.
    QSet<int> totals;
    QVector<ScriptBuild> results;
    QVERIFY2(buildGame(
                 project, build, nullptr,
                 [&](int done, int total) {
                     const std::lock_guard<std::mutex> lock(mutex);
                     ++reports;
                     highest = qMax(highest, done);
                     totals.insert(total);
                 },
                 &results, &error),
             qPrintable(error));
    QStringList built;
    for (const ScriptBuild &result : qAsConst(results)) {
        built << result.relativePath;
        QCOMPARE(result.outcome, ScriptBuild::Built);
    }
    QCOMPARE(built, listed);
    // The highest count is compared, not the last one received, since reports from different
    // threads can overtake each other. One of them has to reach the full number.
    QCOMPARE(highest, scripts);
    QCOMPARE(totals, QSet<int>{scripts});
    QVERIFY(reports >= 1);
}

void TestGameProject::buildNeverWritesThroughALinkedOutputFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("threads");
    // out/chapter01 is a link to game/chapter02.
    QTest::newRow("folder that is the link") << QStringLiteral("chapter01/s0001.dat") << 1;
    // The script's folder chapter01/extra is not yet in the output. Making it by way of the link
    // would create game/chapter02/extra, so the refusal has to come before the folders are made,
    // not just before the file is opened.
    QTest::newRow("missing folder below the link")
        << QStringLiteral("chapter01/extra/s0001.dat") << 1;
    QTest::newRow("missing folder below the link, all cores")
        << QStringLiteral("chapter01/extra/s0001.dat") << 0;
}

// Puts a link to one of the game's chapters where the output would have a chapter of its own. A
// build that did not notice would write the scripts of chapter01 into game/chapter02 under names
// the game may use.
void TestGameProject::buildNeverWritesThroughALinkedOutputFolder()
{
    QFETCH(QString, relativePath);
    QFETCH(int, threads);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.unencodableEvery = 0;
    const GameProject project = makeGame(dir.path(), &written, options);
    // A second copy of the first script and its patch one folder deeper.
    const QString first = written.scripts.first();
    QVERIFY(QDir().mkpath(QFileInfo(project.scriptPath(relativePath)).path()));
    QVERIFY(QDir().mkpath(QFileInfo(project.patchPath(relativePath)).path()));
    // In the first row the path can be that of the first script itself, and QFile::copy fails when
    // its target exists, so the copying is left out there.
    if (relativePath != first) {
        QVERIFY(QFile::copy(project.scriptPath(first), project.scriptPath(relativePath)));
        QVERIFY(QFile::copy(project.patchPath(first), project.patchPath(relativePath)));
    }
    // buildGame would make this folder itself, but the link has to lie in it before the build
    // starts.
    QVERIFY(QDir().mkpath(project.outputFolder));
    QVERIFY(QFile::link(QDir(project.scriptFolder).filePath(QStringLiteral("chapter02")),
                        project.outputPath(QStringLiteral("chapter01"))));
    // Taken after the extra script was added, so that any difference later on comes from the build
    // alone.
    const QMap<QString, QByteArray> gameBefore = filesBelow(project.scriptFolder);

    GameBuildOptions build;
    build.threads = threads;
    QVector<ScriptBuild> results;
    QString error;
    QVERIFY2(buildGame(project, build, nullptr, nullptr, &results, &error), qPrintable(error));
    QCOMPARE(filesBelow(project.scriptFolder), gameBefore);
    // The snapshot lists files and would miss an empty folder, so the folder that a careless build
    // would make is looked for by name.
    QVERIFY(
        !QFileInfo::exists(QDir(project.scriptFolder).filePath(QStringLiteral("chapter02/extra"))));
    int refused = 0;
    for (const ScriptBuild &result : qAsConst(results)) {
        if (!result.relativePath.startsWith(QLatin1String("chapter01/")))
            continue;
        QCOMPARE(result.outcome, ScriptBuild::Failed);
        QVERIFY2(result.message.contains(QStringLiteral("file of the game")),
                 qPrintable(result.message));
        ++refused;
    }
    // Keeps the loop from passing for the wrong reason: without a script from chapter01 among the
    // results, nothing in it would have been checked.
    QVERIFY(refused > 0);
}

// Builds the game once in full as a reference, then again with a cancel after a few scripts. Each
// file the cancelled build left must equal its counterpart in the reference.
void TestGameProject::cancelledBuildLeavesNoHalfWrittenFile()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scripts = 40;
    options.unencodableEvery = 0;
    const GameProject project = makeGame(dir.path(), &written, options);
    QVector<ScriptBuild> full;
    QString error;
    GameProject reference = project;
    reference.outputFolder = dir.filePath(QStringLiteral("reference"));
    QVERIFY(buildGame(reference, GameBuildOptions(), nullptr, nullptr, &full, &error));
    const QMap<QString, QByteArray> complete = filesBelow(reference.outputFolder);

    // Atomic because the progress function may set it on one thread while others read it to decide
    // whether to take another script.
    std::atomic<bool> cancel{false};
    QVector<ScriptBuild> results;
    GameBuildOptions two;
    two.threads = 2;
    QVERIFY(buildGame(
        project, two, &cancel,
        [&](int done, int) {
            // With 40 scripts and two threads there is plenty left at this point. The test is for
            // at least 5, not exactly 5, so that a count that is passed over does not lose the
            // cancel.
            if (done >= 5)
                cancel = true;
        },
        &results, &error));
    const QMap<QString, QByteArray> written2 = filesBelow(project.outputFolder);
    QVERIFY(written2.size() < complete.size());
    int cancelled = 0;
    for (const ScriptBuild &result : results)
        cancelled += result.outcome == ScriptBuild::Cancelled ? 1 : 0;
    QVERIFY(cancelled > 0);
    // Each of the 40 scripts is either written or reported as cancelled, never both. A left-over
    // temporary file would break this sum, and its name, unknown to the reference, would also fail
    // the comparison of bytes below.
    QCOMPARE(written2.size() + cancelled, complete.size());
    // What is there is whole, and nothing else is: no temporary file is left behind.
    for (auto it = written2.cbegin(); it != written2.cend(); ++it)
        QVERIFY2(complete.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(buildSummaryText(results, true).contains(QStringLiteral("Cancelled")));
}

// Turns the scans into the list of problems shown before a build and counts it by kind. The totals
// must equal the generator's, so no problem may be missing or listed twice.
void TestGameProject::checksBeforeTheBuildListEveryProblem()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.brokenScripts = 1;
    const GameProject project = makeGame(dir.path(), &written, options);
    QVector<ScriptScan> scans;
    QString error;
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVERIFY(scanGame(project, scanOptions, &scans, &error));
    const QVector<BuildProblem> problems = buildProblems(project, scans);
    int tooLong = 0, unencodable = 0, broken = 0;
    for (const BuildProblem &problem : problems) {
        // A negative record marks a problem of the script as a whole, here the one that cannot be
        // read. It has to be sorted out first, as the number would be used as an index below.
        if (problem.record < 0) {
            ++broken;
            continue;
        }
        // The position in written.scripts is also the position in scans, since both follow the
        // listing. The problem's command must agree with the row's, so that record and command
        // point at the same place in the script.
        const ScannedRecord &row =
            scans.at(written.scripts.indexOf(problem.relativePath)).rows.at(problem.record);
        QCOMPARE(row.command, problem.command);
        if (problem.what.startsWith(QStringLiteral("too long")))
            ++tooLong;
        else if (problem.what.contains(QStringLiteral("cannot encode")))
            ++unencodable;
    }
    QCOMPARE(broken, 1);
    QCOMPARE(tooLong, written.tooLong);
    QCOMPARE(unencodable, written.unencodable);
}

// Follows the scanner through its signals: one listing, one report for each script and a finish. A
// second run with the same object shows that it can be used again, and that a missing folder ends
// with a reason.
void TestGameProject::scannerReportsEachScriptThenFinishes()
{
    QTemporaryDir dir;
    GeneratedGame::Written written;
    const GameProject project = makeGame(dir.path(), &written);
    GameScanner scanner;
    QStringList order;
    QVector<int> scanned;
    connect(&scanner, &GameScanner::listed, this, [&](const QStringList &paths) {
        order << QStringLiteral("listed %1").arg(paths.size());
    });
    // Passing this as the context makes Qt run the function on the test's own thread, so scanned
    // needs no lock. The index must refer to the listing, whatever the order in which the scripts
    // get done.
    connect(&scanner, &GameScanner::scriptScanned, this, [&](int index, const ScriptScan &scan) {
        QCOMPARE(scan.relativePath, written.scripts.at(index));
        scanned << index;
    });
    QSignalSpy finished(&scanner, &GameScanner::finished);
    GameScanOptions options;
    options.useCache = false;
    scanner.start(project, options);
    // The window's thread is free while the scripts are read: the reports come as events.
    QVERIFY(scanner.isRunning());
    // wait runs the event loop, without which the queued reports would not be delivered. The time
    // limit is there so that a scanner that never finishes fails the test instead of hanging it.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(order, QStringList{QStringLiteral("listed %1").arg(written.scripts.size())});
    // The scripts may be reported in any order. Sorted, the indexes have to be exactly 0 to 11,
    // which rules out a script left out as well as one reported twice.
    std::sort(scanned.begin(), scanned.end());
    QVector<int> all(written.scripts.size());
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(scanned, all);
    QVERIFY(!scanner.isRunning());

    // A folder that is not there: the reason, and no script.
    GameProject missing = project;
    missing.scriptFolder = dir.filePath(QStringLiteral("nowhere"));
    scanned.clear();
    // Without this, first() below would still be the finish of the run before, with its empty
    // message.
    finished.clear();
    scanner.start(missing, options);
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toString().contains(QStringLiteral("cannot be read")));
    QVERIFY(scanned.isEmpty());
}

void TestGameProject::wholeGameExchangeRoundTrips_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("po") << false;
    QTest::newRow("csv") << true;
}

// Exports the game, imports the files into an empty patch folder and scans again; translations and
// review marks must have survived the way through the text format. One script has no patch, so
// that an export made from the source alone is covered too.
void TestGameProject::wholeGameExchangeRoundTrips()
{
    QFETCH(bool, csv);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scriptsWithoutPatch = 1;
    const GameProject project = makeGame(dir.path(), &written, options);
    ReviewMarks marks;
    marks.setNeedsReview(2, true);
    // The mark is put on the fifth script instead of the first, so that marks carried over to the
    // wrong script would be noticed.
    const QString marked = project.patchPath(written.scripts.at(4));
    QByteArray patch;
    QString error;
    QVERIFY(readWholeFile(marked, &patch, &error));
    QVERIFY(writePatchWithReview(marked, patch, marks, &error));
    QVector<ScriptScan> before;
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVERIFY(scanGame(project, scanOptions, &before, &error));

    // Never into the game's own folder.
    QVector<ScriptExchange> results;
    // Refused as a whole, with false and one message, rather than script by script: no file of the
    // export could be placed rightly in the game's folder.
    QVERIFY(!exportGame(project, poFormat(), project.scriptFolder, &results, &error));
    QVERIFY(error.contains(QStringLiteral("must lie apart from the game's folder")));

    const QString folder = dir.filePath(QStringLiteral("exchange"));
    QVERIFY2(exportGame(project, csv ? csvFormat() : poFormat(), folder, &results, &error),
             qPrintable(error));
    // The script without a patch is exported as well, which is how a translator gets hold of one
    // not yet begun.
    QCOMPARE(results.size(), written.scripts.size());
    const QString extension = csv ? QStringLiteral(".csv") : QStringLiteral(".po");
    for (const QString &relative : qAsConst(written.scripts))
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(withExtension(relative, extension))));

    // Back into a patch folder of its own: the same translations and the same marks.
    GameProject back = project;
    // This folder does not exist yet, so the import has to make it. With the old patches out of
    // reach, what the second scan finds can have come from the exchange files alone.
    back.patchFolder = dir.filePath(QStringLiteral("patches-back"));
    // No format is passed: the import has to tell from the files in the folder whether they are PO
    // or CSV.
    QVERIFY2(importGame(back, folder, &results, &error), qPrintable(error));
    for (const ScriptExchange &result : qAsConst(results)) {
        QVERIFY2(!result.failed, qPrintable(result.messages.join(QLatin1Char('\n'))));
        QVERIFY(result.messages.last().contains(QStringLiteral("translated")));
    }
    QVERIFY(exchangeTotalText(results).startsWith(
        QStringLiteral("%1 scripts done, 0 skipped, 0 failed").arg(written.scripts.size())));
    QVector<ScriptScan> after;
    QVERIFY(scanGame(back, scanOptions, &after, &error));
    for (int i = 0; i < before.size(); ++i) {
        // Counts and texts are both compared. The texts alone would match even if an untranslated
        // record, which holds its source, had come back as a translated one.
        QCOMPARE(after.at(i).translated, before.at(i).translated);
        QCOMPARE(after.at(i).needsReview, before.at(i).needsReview);
        for (int r = 0; r < before.at(i).rows.size(); ++r)
            QCOMPARE(after.at(i).rows.at(r).translation, before.at(i).rows.at(r).translation);
    }
    QCOMPARE(after.at(4).needsReview, 1);
}

// Makes main() with a QCoreApplication, enough for the event loop the scanner test needs and free
// of any display. The member functions defined after it belong to the class all the same, as the
// slots are known from its declaration.
QTEST_GUILESS_MAIN(TestGameProject)

void TestGameProject::wholeGameExchangeNeverWritesThroughALinkIntoTheGame_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("linked"); // the file written that is a link to a game's script
    QTest::newRow("export") << "export"
                            << "exchange/%1.po";
    // The placeholder takes the script's path without its extension, so chapter01/s0001.dat gives
    // patches-back/chapter01/s0001.ztp. The patch and its marks are separate files, and each needs
    // a check of its own before it is written.
    QTest::newRow("import, the patch") << "import"
                                       << "patches-back/%1.ztp";
    QTest::newRow("import, its review marks") << "import"
                                              << "patches-back/%1.ztp.review";
}

// Makes one file that the exchange is about to write a link to a real script. That script alone
// must fail; the others are done as usual and the game stays as it was.
void TestGameProject::wholeGameExchangeNeverWritesThroughALinkIntoTheGame()
{
    QFETCH(QString, direction);
    QFETCH(QString, linked);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scripts = 3;
    GameProject project = makeGame(dir.path(), &written, options);
    const QString folder = dir.filePath(QStringLiteral("exchange"));
    QVector<ScriptExchange> results;
    QString error;
    // An import needs files to read, so they are exported first, before there is a link in the
    // way. The change to a fresh patch folder then leaves room for the link where the imported
    // patch would go.
    if (direction == QLatin1String("import")) {
        QVERIFY2(exportGame(project, poFormat(), folder, &results, &error), qPrintable(error));
        project.patchFolder = dir.filePath(QStringLiteral("patches-back"));
    }
    const QString relative = written.scripts.first();
    // Cuts off the 4 characters of ".dat": chapter01/s0001.dat has 19, and the first 15 remain as
    // the stem.
    const QString stem = relative.left(relative.size() - int(qstrlen(".dat")));
    const QString link = dir.filePath(linked.arg(stem));
    // The folder for the link is missing in at least the export row, and a link cannot be made in
    // a folder that is not there.
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(project.scriptPath(relative), link));
    const QMap<QString, QByteArray> gameBefore = filesBelow(project.scriptFolder);

    if (direction == QLatin1String("export"))
        QVERIFY2(exportGame(project, poFormat(), folder, &results, &error), qPrintable(error));
    else
        QVERIFY2(importGame(project, folder, &results, &error), qPrintable(error));
    QCOMPARE(filesBelow(project.scriptFolder), gameBefore);
    for (const ScriptExchange &result : qAsConst(results)) {
        const QString messages = result.messages.join(QLatin1Char('\n'));
        // Compares both ways at once: the linked script must have failed, and no other may have,
        // so one refusal does not stop the rest.
        QCOMPARE(result.failed, result.relativePath == relative);
        if (result.failed)
            QVERIFY2(messages.contains(QStringLiteral("lies in the game's folder")),
                     qPrintable(messages));
    }
}

void TestGameProject::replaceNeverWritesThroughALinkIntoTheGame_data()
{
    QTest::addColumn<bool>("fill");      // a fill, which makes the patch of a script without one
    QTest::addColumn<QString>("linked"); // below the patch folder, a link into the game
    QTest::newRow("review marks beside the patch, a link to nothing") << false << "%1.ztp.review";
    QTest::newRow("new patch below a linked folder") << true << "chapter01";
}

// Applies one replacement whose write would end up in the game by way of a link. The call must
// refuse it, leave the game alone and keep no trace in its history.
void TestGameProject::replaceNeverWritesThroughALinkIntoTheGame()
{
    QFETCH(bool, fill);
    QFETCH(QString, linked);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GeneratedGame::Options options = smallGame();
    options.scripts = 2;
    const GameProject project = makeGame(dir.path(), &written, options);
    const QString relative = written.scripts.first();
    // One row names chapter01 outright as the folder to be replaced by a link, which only fits if
    // the first script lies there.
    QVERIFY(relative.startsWith(QLatin1String("chapter01/")));
    const QString stem = relative.left(relative.size() - int(qstrlen(".dat")));
    QVector<ScriptScan> scans;
    QString error;
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVERIFY(scanGame(project, scanOptions, &scans, &error));
    const ScriptScan &scan = scans.first();
    QCOMPARE(scan.relativePath, relative);
    // Record 0 is the scene title, which the generator leaves untranslated.
    const int record = 0;
    // The values go by the order of the struct's fields. Command and old translation are taken
    // from the scan just made, so the change fits the files as they are and the link is left as
    // the reason for a refusal.
    GameReplacement change{0,
                           record,
                           scan.rows.at(record).command,
                           scan.rows.at(record).translation,
                           QStringLiteral("Стой"),
                           fill,
                           true};
    const QString link = QDir(project.patchFolder).filePath(linked.arg(stem));
    if (fill) {
        // The script's patch folder is a link into the game, its patch not there yet.
        QVERIFY(QDir(project.patchFolder + QStringLiteral("/chapter01")).removeRecursively());
        QVERIFY(
            QFile::link(QDir(project.scriptFolder).filePath(QStringLiteral("chapter02")), link));
    } else {
        // A link to nothing yet: the marks would be written into the game as a new file.
        QVERIFY(QFile::link(QDir(project.scriptFolder).filePath(QStringLiteral("chapter01/marks")),
                            link));
    }
    // Taken once the link is in place. A marks file or patch that slipped through would appear
    // here as a new file of the game.
    const QMap<QString, QByteArray> gameBefore = filesBelow(project.scriptFolder);
    GameReplaceHistory history;
    QVERIFY(!history.apply(project, relative, {change}, &error));
    QVERIFY2(error.contains(QStringLiteral("lies in the game's folder")), qPrintable(error));
    QCOMPARE(filesBelow(project.scriptFolder), gameBefore);
    // A refused change must not be entered in the history, or an undo would try to take back
    // something that was never written.
    QVERIFY(!history.canUndo(relative));
}

#include "tst_gameproject.moc"
