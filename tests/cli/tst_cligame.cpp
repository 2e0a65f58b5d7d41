/*
 * Runs the command-line program as a separate process against a generated game and compares its
 * text, JSON, exit codes and written files with the generator's own counts or with the program's
 * other commands. Qt Test calls init() before each test function and each data row, so every one
 * starts from a new game and project file in the same temporary folder. The tests share written,
 * which tells what the generator produced, and projectFile. run() starts the program, and
 * filesBelow() turns a folder into a map that can be compared whole.
 */
#include "GeneratedGame.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/ReviewMarks.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCliGame : public QObject {
    Q_OBJECT

private slots:
    void init();
    void statusCountsWhatCheckFinds_data();
    void statusCountsWhatCheckFinds();
    void statusPrintsJson();
    void buildWritesWhatApplyWrites();
    void buildRefusesTheGamesOwnFolder_data();
    void buildRefusesTheGamesOwnFolder();
    void helpAndReadmeNameTheCommands();

private:
    struct Run {
        int exitCode = -1;
        QByteArray out, err;
    };
    static Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(ZELVAR_CLI_PATH), arguments);
        process.waitForFinished(120000);
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
    // The keys are paths relative to the folder, so two trees at different places compare equal
    // when they hold the same names and bytes. Hidden files count too; empty folders leave no
    // entry.
    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
        }
        return files;
    }

    QTemporaryDir dir;
    GeneratedGame::Written written;
    QString projectFile;
};

void TestCliGame::init()
{
    GeneratedGame::Options options;
    // The later tests rely on these settings: the too long and unencodable records make status
    // exit with 1 and build refuse without --lossy, and the one script without a patch is the one
    // build must skip.
    options.scripts = 9;
    options.recordsPerScript = 30;
    options.tooLongEvery = 5;
    options.unencodableEvery = 7;
    options.scriptsWithoutPatch = 1;
    written = GeneratedGame::Written();
    // This clears what the previous test left, such as its built files, but deletes the folder
    // itself as well, so it has to be made again before the generator writes into it.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    QString error;
    QVERIFY(GeneratedGame::write(dir.path(), options, &written, &error));
    GameProject project;
    project.scriptFolder = written.gameFolder;
    project.patchFolder = written.patchFolder;
    project.outputFolder = dir.filePath(QStringLiteral("out"));
    projectFile = dir.filePath(QStringLiteral("game.zgp"));
    QVERIFY(writeGameProject(projectFile, project, &error));
}

void TestCliGame::statusCountsWhatCheckFinds_data()
{
    // Both rows reach the same game and patch folders, once through the project file and once as
    // arguments, so the same expectations hold for both.
    QTest::addColumn<bool>("fromProjectFile");
    QTest::newRow("project file") << true;
    QTest::newRow("three folders") << false;
}

void TestCliGame::statusCountsWhatCheckFinds()
{
    QFETCH(bool, fromProjectFile);
    const Run status =
        run(fromProjectFile ? QStringList{QStringLiteral("status"), projectFile}
                            : QStringList{QStringLiteral("status"), written.gameFolder,
                                          written.patchFolder, dir.filePath(QStringLiteral("o"))});
    QCOMPARE(status.exitCode, 1);
    const QStringList lines =
        QString::fromUtf8(status.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), written.scripts.size() + 1);
    // check over the same folders names each record too long or unencodable once per line.
    const Run check = run({QStringLiteral("check"), written.gameFolder, written.patchFolder});
    QMap<QString, int> tooLong, unencodable;
    for (const QString &line :
         QString::fromUtf8(check.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // The path is made relative to the game folder because status prints it that way and the
        // counts are looked up by it. Any third cell other than "unencodable" counts as too long.
        const QString relative = QDir(written.gameFolder).relativeFilePath(cells.at(0));
        (cells.at(2) == QLatin1String("unencodable") ? unencodable : tooLong)[relative]++;
    }
    int total = 0;
    for (int i = 0; i < written.scripts.size(); ++i) {
        const QStringList cells = lines.at(i).split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 8);
        QCOMPARE(cells.at(0), written.scripts.at(i));
        // value() gives 0 for a script that check did not mention, so status must show 0 there as
        // well.
        QCOMPARE(cells.at(4).toInt(), tooLong.value(cells.at(0)));
        QCOMPARE(cells.at(5).toInt(), unencodable.value(cells.at(0)));
        total += cells.at(2).toInt();
    }
    QCOMPARE(total, written.translated);
    // The tab after %2 ends the number: without it an expected count of 12 would also accept a row
    // that says 120.
    QVERIFY(lines.last().startsWith(
        QStringLiteral("total\t%1\t%2\t").arg(written.records).arg(written.translated)));
}

void TestCliGame::statusPrintsJson()
{
    // A migration marked two records of the first script changed source, one of them for review.
    GameProject project;
    QString readError;
    QVERIFY2(readGameProject(projectFile, &project, &readError), qPrintable(readError));
    const QString patchPath = project.patchPath(written.scripts.first());
    QByteArray patch;
    QVERIFY2(readWholeFile(patchPath, &patch, &readError), qPrintable(readError));
    ReviewMarks marks;
    // Indices count from 0, so these are the third and fifth records. Index 2 carries both marks
    // and index 4 only one, which gives the 2 changed and 1 for review expected below.
    marks.setNeedsReview(2, true);
    marks.setSourceChanged(2, true);
    marks.setSourceChanged(4, true);
    // The patch bytes just read are handed back unchanged, so the totals in written still apply
    // once the marks are added.
    QVERIFY2(writePatchWithReview(patchPath, patch, marks, &readError), qPrintable(readError));

    const Run status = run({QStringLiteral("status"), projectFile, QStringLiteral("--json")});
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(status.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray scripts = object.value(QStringLiteral("scripts")).toArray();
    QCOMPARE(scripts.size(), written.scripts.size());
    QCOMPARE(scripts.at(0).toObject().value(QStringLiteral("file")).toString(),
             written.scripts.first());
    QCOMPARE(scripts.at(0).toObject().value(QStringLiteral("changed_source")).toInt(), 2);
    QCOMPARE(scripts.at(0).toObject().value(QStringLiteral("needs_review")).toInt(), 1);
    QCOMPARE(scripts.at(1).toObject().value(QStringLiteral("changed_source")).toInt(), 0);
    const QJsonObject total = object.value(QStringLiteral("total")).toObject();
    QCOMPARE(total.value(QStringLiteral("records")).toInt(), written.records);
    QCOMPARE(total.value(QStringLiteral("too_long")).toInt(), written.tooLong);
    QCOMPARE(total.value(QStringLiteral("unencodable")).toInt(), written.unencodable);
    QCOMPARE(total.value(QStringLiteral("changed_source")).toInt(), 2);
}

void TestCliGame::buildWritesWhatApplyWrites()
{
    // Without --lossy an unencodable character stops the build, and the message names its code
    // point, here the opening guillemet U+00AB.
    const Run refused = run({QStringLiteral("build"), projectFile});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("U+00AB"), refused.err.constData());
    const Run build = run({QStringLiteral("build"), projectFile, QStringLiteral("--lossy")});
    QCOMPARE(build.exitCode, 0);
    QVERIFY2(build.err.contains("skipped 1 without a patch"), build.err.constData());
    const QString reference = dir.filePath(QStringLiteral("reference"));
    const Run apply = run({QStringLiteral("apply"), written.gameFolder, written.patchFolder,
                           QStringLiteral("--out-dir"), reference, QStringLiteral("--lossy")});
    const QMap<QString, QByteArray> built = filesBelow(dir.filePath(QStringLiteral("out")));
    // The script without a patch is not written, so 9 scripts give 8 files. The count also keeps
    // two empty folders from passing as equal in the next comparison.
    QCOMPARE(built.size(), written.scripts.size() - 1);
    QCOMPARE(built, filesBelow(reference));
    QCOMPARE(QString::fromUtf8(build.out).count(QStringLiteral("\tlength=")), built.size());
}

void TestCliGame::buildRefusesTheGamesOwnFolder_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("the game") << "game";
    // This path steps into chapter01 and back out, so it names the game folder although its text
    // differs; comparing the strings alone would miss it.
    QTest::newRow("the game, spelt otherwise") << "game/./chapter01/..";
    QTest::newRow("inside the game") << "game/built";
}

void TestCliGame::buildRefusesTheGamesOwnFolder()
{
    QFETCH(QString, output);
    // Names and contents are kept from before the run, so the last comparison fails if the refused
    // build added, changed or removed a file.
    const QMap<QString, QByteArray> before = filesBelow(written.gameFolder);
    const Run build = run({QStringLiteral("build"), written.gameFolder, written.patchFolder,
                           dir.filePath(output), QStringLiteral("--lossy")});
    QCOMPARE(build.exitCode, 2);
    QVERIFY2(build.err.contains("must lie apart from the game's folder"), build.err.constData());
    QVERIFY(build.out.isEmpty());
    QCOMPARE(filesBelow(written.gameFolder), before);
}

void TestCliGame::helpAndReadmeNameTheCommands()
{
    const Run help = run({QStringLiteral("--help")});
    QFile readme(QStringLiteral(ZELVAR_README_PATH));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    for (const char *command : {"status", "build"}) {
        QVERIFY(help.out.contains(QByteArray("zelvar-cli ") + command + " PROJECT.zgp"));
        QVERIFY2(text.contains(QByteArray("`zelvar-cli ") + command + " PROJECT.zgp"), command);
        const Run own = run({QStringLiteral("help"), QString::fromLatin1(command)});
        QCOMPARE(own.exitCode, 0);
        QVERIFY(own.out.startsWith(QByteArray("Usage: zelvar-cli ") + command));
    }
}

// This main creates a QCoreApplication, so no display is needed. The .moc include must follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCliGame)
#include "tst_cligame.moc"
