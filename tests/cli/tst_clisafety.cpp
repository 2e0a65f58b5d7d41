// zelvar-cli on a whole game as a user types it: outputs land where they are asked for, nothing
// the run reads is written over, every file is worked on or named, and what is reported
// happened.
#include "CliFixtures.h"
#include "DeviceNodes.h"
#include "ScriptBuilder.h"
#include "TextPatchBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TextPatchBytes;

namespace {

// A script of three lines whose texts carry its name, so that outputs can be told apart.
QByteArray namedScript(const QString &name)
{
    // Three texts go in, in this order: title, V0001, V0002. Tests lean on both the count and the
    // order: for the name "a" the extracted texts are "題 a", "一 a", "二 a", and a game of three
    // such scripts lists as nine records.
    ScriptBuilder b;
    b.sceneTitle(ScriptBuilder::sjis(QStringLiteral("題 ") + name));
    b.dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("一 ") + name));
    b.dialogue("V0002", ScriptBuilder::sjis(QStringLiteral("二 ") + name));
    b.end();
    return b.script();
}

// Makes the parent folders first, so a test can name a file such as other/s0004.dat without
// preparing anything. The result of mkpath is not looked at: if it fails, the write that follows
// fails too and its false is what the caller sees.
bool makeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, bytes);
}

// The files below a folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    // Folders themselves are not listed, so an empty folder leaves no trace in the result. Hidden
    // names are left out as well, since QDir::Hidden is not asked for; a test that must see those
    // lists the folder itself.
    QStringList files;
    QDir root(folder);
    // A std::function held by name lets the lambda call itself. QDir::System is in the filter
    // because without it QDir leaves out FIFOs, device nodes and links to nothing.
    const std::function<void(const QString &)> walk = [&](const QString &relative) {
        const QDir dir(root.filePath(relative));
        for (const QFileInfo &info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QString name =
                relative.isEmpty() ? info.fileName() : relative + '/' + info.fileName();
            // A link to a folder is listed as an entry and not entered, so a link back to a folder
            // above cannot make the walk endless.
            if (info.isDir() && !info.isSymLink())
                walk(name);
            else
                files << name;
        }
    };
    walk(QString());
    files.sort();
    return files;
}

CliRun run(const QStringList &arguments, const QString &workingDirectory = QString())
{
    return runCli(arguments, workingDirectory);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. Each test builds its files in a temporary folder, runs the real program
// on them, and compares exit code, both output streams and the files left behind.
class CliSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void readmeRoundTripWhateverTheSpelling_data();
    void readmeRoundTripWhateverTheSpelling();
    void gameFolderSurvivesTheUsersFirstTry();
    void neverWritesOntoWhatItReads_data();
    void neverWritesOntoWhatItReads();
    void batchRefusesOnlyTheOutputsOntoItsInputs();

    void foldersAreMadeOnlyForJobsThatRun();
    void brokenWalksAreNamedInABatch();

    void devNullStaysACharacterDevice_data();
    void devNullStaysACharacterDevice();
    void fifoOutputIsWrittenInto();
    void folderAsOutputIsRefused();
    void standardStreams();
    void standardInputIsAFileTheRunReads_data();
    void standardInputIsAFileTheRunReads();
    void descriptorNamesAreWrittenInto_data();
    void descriptorNamesAreWrittenInto();
    void permissionsOfAnOrdinaryUser_data();
    void permissionsOfAnOrdinaryUser();
    void replacedFileKeepsItsOwner();
    void outputsKeepWhatTheirNamesMean_data();
    void outputsKeepWhatTheirNamesMean();

    void folderEntriesAreWorkedOnOrNamed();
    void fileNamesThatAreNotUtf8();
    void folderWalkStaysInsideTheTree();
    void endlessInputIsTooLarge_data();
    void endlessInputIsTooLarge();

    void writeFailuresNameTheReason();
    void failedStandardOutputExits2_data();
    void failedStandardOutputExits2();
    void batchStopsWhenStandardOutputFails();

    void closedPipeEndsQuietly_data();
    void closedPipeEndsQuietly();
    void progressLineOnlyForTerminalsThatTakeIt_data();
    void progressLineOnlyForTerminalsThatTakeIt();
    void optionErrorsInTheToolsOwnWords_data();
    void optionErrorsInTheToolsOwnWords();
    void patchFromStandardInputForExport();
    void lossyNamesWhatItReplaced();
    void recordsEscapeControlCharacters();
    void helpCommandIsCommandHelp_data();
    void helpCommandIsCommandHelp();
    void threadCounts_data();
    void threadCounts();

private:
    // The argument must be relative: QTemporaryDir::filePath gives back an empty string for an
    // absolute path.
    QString path(const QString &relative) const { return dir->filePath(relative); }
    QString makeGame(const QString &folder);
    // Replaced by init for every test and every data row. Resetting the pointer deletes the former
    // QTemporaryDir, which removes its folder with everything in it, so no row sees the files of
    // another.
    QScopedPointer<QTemporaryDir> dir;
};

// Qt Test calls this before each test function, and again before each row of one that has data. A
// failed check here keeps the test itself from running.
void CliSafetyTest::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// game/chapter1/s0001.dat, game/chapter1/s0002.dat, game/chapter2/s0003.dat
QString CliSafetyTest::makeGame(const QString &folder)
{
    // The name serves twice: as the path below the game folder and as the text inside the script.
    // Reading chapter1/s0002.dat back and comparing it with namedScript("chapter1/s0002")
    // therefore also shows when two scripts were mixed up.
    for (const char *name : {"chapter1/s0001", "chapter1/s0002", "chapter2/s0003"}) {
        // Ends the whole run on failure, since QVERIFY cannot be used here: it leaves with a plain
        // return, which a function that returns a QString does not allow.
        if (!makeFile(path(folder + '/' + QLatin1String(name) + ".dat"),
                      namedScript(QLatin1String(name))))
            qFatal("cannot write the game");
    }
    return path(folder);
}

void CliSafetyTest::readmeRoundTripWhateverTheSpelling_data()
{
    // How the game folder is named to export, and to the other three commands; run in the
    // folder "work" beside "game", "link" a symbolic link to "game".
    QTest::addColumn<QString>("exportSpelling");
    QTest::addColumn<QString>("importSpelling");
    QTest::addRow("relative") << "../game"
                              << "../game";
    // ABS stands for the temporary folder's path. Rows are made before init has run for them, so
    // the path is not known yet and the test puts it in.
    QTest::addRow("absolute") << "ABS/game"
                              << "ABS/game";
    // Companion files are looked up by their path below the game folder, chapter1/s0001 and so on.
    // The mixed rows check that this part comes out the same when the folder is typed in two ways.
    QTest::addRow("relative, then absolute") << "../game"
                                             << "ABS/game";
    QTest::addRow("trailing slash, then ./") << "../game/"
                                             << "./../game";
    QTest::addRow("absolute with a trailing slash, then relative") << "ABS/game/"
                                                                   << "../game";
    QTest::addRow("symbolic link, then the folder itself") << "../link"
                                                           << "ABS/game";
}

void CliSafetyTest::readmeRoundTripWhateverTheSpelling()
{
    QFETCH(QString, exportSpelling);
    QFETCH(QString, importSpelling);
    makeGame(QStringLiteral("game"));
    QVERIFY(QDir().mkpath(path("work")));
    QVERIFY(QFile::link(path("game"), path("link")));
    // QFETCH gave local copies, so filling in the path leaves the stored row as it was. Spellings
    // without ABS pass through unchanged.
    exportSpelling.replace("ABS", dir->path());
    importSpelling.replace("ABS", dir->path());
    const QString work = path("work");

    // The README's commands, one after another.
    CliRun step = run({"export", exportSpelling, "--out-dir", "po/"}, work);
    QCOMPARE(step.exitCode, 0);
    const QStringList po{"chapter1/s0001.po", "chapter1/s0002.po", "chapter2/s0003.po"};
    QCOMPARE(filesBelow(path("work/po")), po);
    // A translator's work: the first line of s0001 translated.
    QString text = QString::fromUtf8(readFile(path("work/po/chapter1/s0001.po")));
    const QString entry = QStringLiteral("msgid \"一 chapter1/s0001\"\nmsgstr \"\"");
    // Checked before the replacement because QString::replace does nothing when the text is
    // missing; the run would then go on with an untranslated file and fail much later, at the
    // search for the translated bytes.
    QVERIFY2(text.contains(entry), qPrintable(text));
    text.replace(entry, QStringLiteral("msgid \"一 chapter1/s0001\"\nmsgstr \"Один\""));
    QVERIFY(writeFile(path("work/po/chapter1/s0001.po"), text.toUtf8()));

    // Only one line of one script has a translation by now; every other msgstr is empty. The
    // import must still succeed and write a patch for all three scripts, or the check and apply
    // steps below would lack companions.
    step = run({"import", importSpelling, "po/", "--out-dir", "patches/"}, work);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QCOMPARE(filesBelow(path("work/patches")),
             (QStringList{"chapter1/s0001.ztp", "chapter1/s0002.ztp", "chapter2/s0003.ztp"}));
    step = run({"check", importSpelling, "patches/"}, work);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    step = run({"apply", importSpelling, "patches/", "--out-dir", "out/"}, work);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QCOMPARE(filesBelow(path("work/out")),
             (QStringList{"chapter1/s0001.dat", "chapter1/s0002.dat", "chapter2/s0003.dat"}));
    const QString translated = QString::fromUtf8(readFile(path("work/out/chapter1/s0001.dat")));
    // The translation is searched for as Shift-JIS bytes, the form in which the script stores its
    // texts. Shift-JIS has the Cyrillic letters, so "Один" can be encoded without loss.
    QVERIFY(readFile(path("work/out/chapter1/s0001.dat"))
                .contains(QTextCodec::codecForName("Shift-JIS")->fromUnicode("Один")));
    Q_UNUSED(translated);
    // Nothing was written into the game.
    QCOMPARE(filesBelow(path("game")),
             (QStringList{"chapter1/s0001.dat", "chapter1/s0002.dat", "chapter2/s0003.dat"}));
    // The lists above compare names alone. This script is the one whose line was translated, so it
    // is the one whose bytes would differ had the output landed in the game.
    QCOMPARE(readFile(path("game/chapter1/s0001.dat")), namedScript("chapter1/s0001"));
}

void CliSafetyTest::gameFolderSurvivesTheUsersFirstTry()
{
    // Typed as a new user would: the patches in the working folder, then the scripts there too.
    makeGame(QStringLiteral("game"));
    QVERIFY(QDir().mkpath(path("work")));
    const QString work = path("work");
    CliRun step = run({"extract", "../game", "--out-dir", "."}, work);
    QCOMPARE(step.exitCode, 0);
    // The dot is both the folder the patches are read from and the folder the scripts are written
    // to. That is no conflict: inputs there end in .ztp and outputs in .dat, so s0001.ztp and
    // s0001.dat lie side by side.
    step = run({"apply", "../game", ".", "--out-dir", "."}, work);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QCOMPARE(filesBelow(work),
             (QStringList{"chapter1/s0001.dat", "chapter1/s0001.ztp", "chapter1/s0002.dat",
                          "chapter1/s0002.ztp", "chapter2/s0003.dat", "chapter2/s0003.ztp"}));
    QCOMPARE(filesBelow(path("game")),
             (QStringList{"chapter1/s0001.dat", "chapter1/s0002.dat", "chapter2/s0003.dat"}));
    // The same names now exist in work and in game, so the listing alone would not show a script
    // written to the wrong one. The bytes of all three originals are compared as well.
    for (const char *name : {"chapter1/s0001", "chapter1/s0002", "chapter2/s0003"})
        QCOMPARE(readFile(path("game/") + name + ".dat"), namedScript(QLatin1String(name)));
}

void CliSafetyTest::neverWritesOntoWhatItReads_data()
{
    // Run in the temporary folder, which holds a.dat, a.ztp (its patch), a.po (its export),
    // link.dat (a link to a.dat), hard.dat (a second name of a.dat) and sub/.
    QTest::addColumn<QStringList>("arguments");
    // The output as typed and the input as typed are kept apart because the message quotes both:
    // writing through link.dat has to be reported as "its output link.dat is a.dat".
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input"); // the file the output would have replaced
    QTest::addRow("apply onto its patch")
        << QStringList{"apply", "a.dat", "a.ztp", "-o", "a.ztp"} << "a.ztp"
        << "a.ztp";
    QTest::addRow("import onto its translations")
        << QStringList{"import", "a.dat", "a.po", "-o", "a.po"} << "a.po"
        << "a.po";
    QTest::addRow("extract onto its script")
        << QStringList{"extract", "a.dat", "-o", "a.dat"} << "a.dat"
        << "a.dat";
    QTest::addRow("apply onto its script")
        << QStringList{"apply", "a.dat", "a.ztp", "-o", "a.dat"} << "a.dat"
        << "a.dat";
    QTest::addRow("onto the script through a link")
        << QStringList{"extract", "a.dat", "-o", "link.dat"} << "link.dat"
        << "a.dat";
    // Comparing paths cannot catch this one, even after links are resolved: hard.dat and a.dat are
    // two equal names of one file, and only the device and inode numbers show it.
    QTest::addRow("onto the script under its second name")
        << QStringList{"extract", "a.dat", "-o", "hard.dat"} << "hard.dat"
        << "a.dat";
    QTest::addRow("onto the script spelled another way")
        << QStringList{"extract", "a.dat", "-o", "sub/../a.dat"} << "sub/../a.dat"
        << "a.dat";
    // The format is given outright, as the output's name ends in .ztp and not in .po. The expected
    // message keeps the leading ./ of the output as it was typed.
    QTest::addRow("export onto its patch")
        << QStringList{"export", "a.dat", "a.ztp", "-o", "./a.ztp", "--format", "po"} << "./a.ztp"
        << "a.ztp";
    // migrate reads three files here. link.dat fills the place of the third one, which spares the
    // test another script, and the output is aimed at the second.
    QTest::addRow("migrate onto the old patch")
        << QStringList{"migrate", "a.dat", "a.ztp", "link.dat", "-o", "a.ztp"} << "a.ztp"
        << "a.ztp";
}

void CliSafetyTest::neverWritesOntoWhatItReads()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, input);
    const QByteArray script = namedScript(QStringLiteral("a"));
    QVERIFY(makeFile(path("a.dat"), script));
    QVERIFY(QDir().mkpath(path("sub")));
    QVERIFY(QFile::link(path("a.dat"), path("link.dat")));
    // The system call is used because QFile::link makes symbolic links on Unix, and this name has
    // to be a hard link.
    QCOMPARE(::link(QFile::encodeName(path("a.dat")).constData(),
                    QFile::encodeName(path("hard.dat")).constData()),
             0);
    const QByteArray patch = patchOf({"Т", "Один", "Два"});
    QVERIFY(writeFile(path("a.ztp"), patch));
    // The tool makes this file itself, so the import row starts from translations it accepts, and
    // a refusal there can only come from the choice of output.
    QCOMPARE(run({"export", "a.dat", "-o", "a.po"}, dir->path()).exitCode, 0);
    const QByteArray po = readFile(path("a.po"));
    // Taken after all the fixtures exist and before the run under test. Comparing it again at the
    // end shows any file the refused run added or removed, apart from hidden ones.
    const QStringList before = filesBelow(dir->path());

    const CliRun refused = run(arguments, dir->path());
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(refused.out.isEmpty());
    // One line, naming both the output and the file it would have replaced.
    QCOMPARE(refused.errText().count(QLatin1Char('\n')), 1);
    QVERIFY2(refused.errText().contains(
                 QStringLiteral("its output %1 is %2, which this run reads").arg(output, input)),
             refused.err.constData());
    QCOMPARE(readFile(path("a.dat")), script);
    QCOMPARE(readFile(path("a.ztp")), patch);
    QCOMPARE(readFile(path("a.po")), po);
    // Reading link.dat's target is not enough: a tool that wrote a new file and renamed it over
    // the link would leave a.dat whole and still have destroyed the link.
    QVERIFY(QFileInfo(path("link.dat")).isSymLink());
    QCOMPARE(filesBelow(dir->path()), before);
}

void CliSafetyTest::batchRefusesOnlyTheOutputsOntoItsInputs()
{
    const QString game = makeGame(QStringLiteral("game"));
    const QString patches = path("patches");
    QCOMPARE(run({"extract", game, "--out-dir", patches}).exitCode, 0);
    // A game applied onto itself: every script refused, none written, the others would go on.
    const CliRun self = run({"apply", game, patches, "--out-dir", game});
    QCOMPARE(self.exitCode, 2);
    QCOMPARE(self.errText().count(QStringLiteral("which this run reads")), 3);
    QCOMPARE(self.errText().split('\n', Qt::SkipEmptyParts).last(),
             QStringLiteral("3 files: 0 done, 3 failed"));
    for (const char *name : {"chapter1/s0001", "chapter1/s0002", "chapter2/s0003"})
        QCOMPARE(readFile(game + '/' + name + ".dat"), namedScript(QLatin1String(name)));

    // Two scripts named directly, their outputs in the game's first chapter: the one that
    // would land on itself is refused, the other goes on.
    QVERIFY(makeFile(path("other/s0004.dat"), namedScript("other")));
    // For scripts named directly, the companion is looked up by bare file name in the given
    // folder: flat/s0001.ztp and flat/s0004.ztp, with no chapter folder. The second is a copy of
    // the patch of s0002, which fits because all named scripts have the same three lines.
    QVERIFY(makeFile(path("flat/s0001.ztp"), readFile(patches + "/chapter1/s0001.ztp")));
    QVERIFY(makeFile(path("flat/s0004.ztp"), readFile(patches + "/chapter1/s0002.ztp")));
    const CliRun mixed = run({"apply", game + "/chapter1/s0001.dat", path("other/s0004.dat"),
                              path("flat"), "--out-dir", game + "/chapter1"});
    // One failed file is enough for exit code 2, although the other script of the batch was
    // written.
    QCOMPARE(mixed.exitCode, 2);
    QVERIFY2(mixed.errText().startsWith(game + "/chapter1/s0001.dat: its output " + game +
                                        "/chapter1/s0001.dat is " + game +
                                        "/chapter1/s0001.dat, which this run reads"),
             mixed.err.constData());
    QCOMPARE(mixed.errText().split('\n', Qt::SkipEmptyParts).last(),
             QStringLiteral("2 files: 1 done, 1 failed"));
    QCOMPARE(readFile(game + "/chapter1/s0001.dat"), namedScript("chapter1/s0001"));
    // s0004.dat did not exist in chapter1 before, so finding it there shows that the refusal of
    // its neighbour did not stop the batch.
    QVERIFY(QFile::exists(game + "/chapter1/s0004.dat"));
}

void CliSafetyTest::foldersAreMadeOnlyForJobsThatRun()
{
    const QString game = makeGame(QStringLiteral("game"));
    // An empty folder of translations: it exists, so the folder argument itself is accepted, and
    // each of the three scripts fails on its own for want of a companion.
    QVERIFY(QDir().mkpath(path("po")));
    // No script has its translations: every job is refused, and no folder made for it.
    const CliRun refused = run({"import", game, path("po"), "--out-dir", path("out/patches")});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText().count(QStringLiteral("no companion file")), 3);
    // Looks for the upper folder out and not for out/patches, so that a path made only halfway is
    // noticed too.
    QVERIFY(!QFileInfo::exists(path("out")));
    // A job that runs makes its folders.
    QCOMPARE(run({"extract", game, "--out-dir", path("out/patches")}).exitCode, 0);
    QVERIFY(QFileInfo(path("out/patches/chapter2")).isDir());
}

void CliSafetyTest::brokenWalksAreNamedInABatch()
{
    const QString game = makeGame(QStringLiteral("game"));
    ScriptBuilder broken;
    // The first script has one sound line followed by a byte the walk cannot go on from. It sorts
    // before s0001.dat, so its message is expected first.
    broken.dialogue("V1", ScriptBuilder::sjis(QStringLiteral("壊れ"))).byte(0xFF);
    QVERIFY(makeFile(game + "/chapter1/s0000.dat", broken.script()));
    // The length is passed because the literal holds a NUL, at which QByteArray would otherwise
    // stop and drop the fourth byte. The file has this beginning and nothing after it.
    QVERIFY(makeFile(game + "/chapter2/cut.dat", QByteArray("OBJ\0", 4)));
    // One command prints its results and the other writes files; both must report the same three
    // lines.
    for (const QStringList &command :
         {QStringList{"records", game}, QStringList{"extract", game, "--out-dir", path("ztp")}}) {
        const CliRun walked = run(command);
        // Exit code 3 tells broken walks apart from code 2, which the other tests expect for
        // refused and failed files.
        QCOMPARE(walked.exitCode, 3);
        const QStringList lines = walked.errText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(game + "/chapter1/s0000.dat: Неизвестная комбинация "
                                            "cursor=0x"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(game + "/chapter2/cut.dat: (!)Error: ") &&
                     lines[1].contains(QStringLiteral(" cursor=0x")),
                 qPrintable(lines[1]));
        // The summary's counts match the lines above it.
        QCOMPARE(lines[2], QStringLiteral("5 files: 3 done, 2 with a broken walk"));
    }
}

void CliSafetyTest::devNullStaysACharacterDevice_data()
{
    // DEVICE stands for the output: a device node of the test's own, then /dev/null.
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("extract") << QStringList{"extract", "a.dat", "-o", "DEVICE"};
    QTest::addRow("apply") << QStringList{"apply", "a.dat", "a.ztp", "-o", "DEVICE"};
    QTest::addRow("export") << QStringList{"export", "a.dat", "-o", "DEVICE"};
    QTest::addRow("import") << QStringList{"import", "a.dat", "a.po", "-o", "DEVICE"};
}

void CliSafetyTest::devNullStaysACharacterDevice()
{
    QFETCH(QStringList, arguments);
    // Only root could replace the device node; anyone else proves nothing here.
    if (::geteuid() != 0)
        QSKIP("Needs root: only root can replace /dev/null");
    // On Linux, /dev/null is the character device with major number 1 and minor number 3. The test
    // insists on this before it starts, since its later checks compare against that state.
    QVERIFY(DeviceNodes::isCharacterDevice("/dev/null", 1, 3));
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    QVERIFY(writeFile(path("a.ztp"), patchOf({"Т", "Один", "Два"})));
    QCOMPARE(run({"export", "a.dat", "-o", "a.po"}, dir->path()).exitCode, 0);

    // First a node of the test's own: a tool that replaced it never gets to /dev/null.
    const QString own = path("null");
    if (!DeviceNodes::makeCharacterDevice(own, 1, 3))
        QSKIP("This system makes no device nodes");
    // The placeholder is replaced in a copy, because replaceInStrings changes the list it is
    // called on and DEVICE is needed again for the second run. The exit code is left aside here:
    // only the fate of the node matters at this point.
    run(QStringList(arguments).replaceInStrings("DEVICE", own), dir->path());
    // A failed check returns from the test at once, which is what keeps a tool that replaces
    // devices from being run on the real /dev/null below.
    QVERIFY2(DeviceNodes::isCharacterDevice(own, 1, 3), "the device node was replaced");

    struct stat before;
    QCOMPARE(::stat("/dev/null", &before), 0);
    const CliRun written =
        run(QStringList(arguments).replaceInStrings("DEVICE", "/dev/null"), dir->path());
    struct stat after;
    // The inode number is compared besides the type: a tool that removed the node and made a new
    // character device in its place would pass the type check alone.
    const bool stillThere =
        ::stat("/dev/null", &after) == 0 && S_ISCHR(after.st_mode) && after.st_ino == before.st_ino;
    // Called before any check, since a failing check would return first and leave the system
    // without its /dev/null. A true result means that it had to be made again, which counts as a
    // failure even if the node looks right now.
    const bool restored = DeviceNodes::restoreDevNull();
    QVERIFY2(stillThere && !restored, "/dev/null was replaced (and has been made again)");
    QVERIFY2(written.exitCode == 0, written.err.constData());
}

void CliSafetyTest::fifoOutputIsWrittenInto()
{
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    const QString fifo = path("pipe.ztp");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Held open for reading and writing, so that the tool's open never waits for a reader and
    // a tool that replaced the FIFO instead of writing into it cannot make the test wait.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // Nothing is read until the tool has ended, so its whole output has to fit into the pipe's
    // buffer. The patch of a script with three short texts does; a big script here would make the
    // tool wait for room.
    const CliRun extract = run({"extract", path("a.dat"), "-o", fifo});
    QByteArray received;
    char buffer[4096];
    // The test's own descriptor is also open for writing, so the end of the data never shows as a
    // read of zero bytes. With O_NONBLOCK the loop ends when the FIFO is empty and read returns
    // -1.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        received.append(buffer, int(got));
    ::close(fd);
    QVERIFY2(extract.exitCode == 0, extract.err.constData());
    QCOMPARE(patchTexts(received), (QStringList{"題 a", "一 a", "二 a"}));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    // The bytes arriving is half of the proof; the name must also still be a FIFO, not a regular
    // file put in its place.
    QVERIFY(S_ISFIFO(info.st_mode));
}

void CliSafetyTest::folderAsOutputIsRefused()
{
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    // The folder has content, so that a tool which cleared or replaced it would be found out by
    // the last check.
    QVERIFY(makeFile(path("out.ztp/inside"), "kept"));
    const CliRun refused = run({"extract", path("a.dat"), "-o", path("out.ztp")});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(),
             path("out.ztp") + ": Error opening file for writing. (Is a directory)\n");
    QVERIFY(QFileInfo(path("out.ztp")).isDir());
    QCOMPARE(readFile(path("out.ztp/inside")), QByteArray("kept"));
}

void CliSafetyTest::standardStreams()
{
    const QByteArray script = namedScript("a");
    QVERIFY(makeFile(path("a.dat"), script));
    const QByteArray patch = patchOf({"Т", "Один", "Два"});
    QVERIFY(writeFile(path("a.ztp"), patch));

    // -o - for the outputs.
    CliRun step = run({"extract", path("a.dat"), "-o", "-"});
    QCOMPARE(step.exitCode, 0);
    QCOMPARE(patchTexts(step.out), (QStringList{"題 a", "一 a", "二 a"}));
    step = run({"apply", path("a.dat"), path("a.ztp"), "-o", "-"});
    QCOMPARE(step.exitCode, 0);
    QVERIFY(step.out.startsWith("OBJ"));
    // The script's bytes fill standard output, so the length line goes to standard error, where it
    // cannot end up inside the script. N is the exact number of bytes written.
    QCOMPARE(step.errText(), QStringLiteral("length=%1\n").arg(step.out.size()));

    // - for the script, the patch and the translations.
    CliStreams streams;
    streams.input = script;
    step = runCliWith({"extract", "-", "-o", path("from-stdin.ztp")}, streams);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QCOMPARE(patchTexts(readFile(path("from-stdin.ztp"))), (QStringList{"題 a", "一 a", "二 a"}));
    streams.input = patch;
    step = runCliWith({"apply", path("a.dat"), "-", "-o", path("b.dat")}, streams);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QVERIFY(
        readFile(path("b.dat"))
            .contains(QTextCodec::codecForName("Shift-JIS")->fromUnicode(QStringLiteral("Один"))));
    // Indexes count from zero: the title is 0, so row 1 is the line "一 a". The table has no rows
    // for the other two, and the patch made from it keeps their source text: "題 a", "Раз", "二 a".
    streams.input = "index,source,translation\n1,一 a,Раз\n";
    step = runCliWith({"import", path("a.dat"), "-", "--format", "csv", "-o", "-"}, streams);
    QVERIFY2(step.exitCode == 0, step.err.constData());
    QCOMPARE(patchTexts(step.out), (QStringList{"題 a", "Раз", "二 a"}));
    // Standard input can be read once.
    step = run({"migrate", "-", "-", path("a.dat"), "-o", path("c.ztp")});
    QCOMPARE(step.exitCode, 2);
    QVERIFY(!QFile::exists(path("c.ztp")));
    // A failure to read it names it.
    streams.input = "garbage";
    step = runCliWith({"apply", path("a.dat"), "-", "-o", path("d.dat")}, streams);
    QCOMPARE(step.exitCode, 2);
    QCOMPARE(step.errText(), QStringLiteral("standard input: This is not 'Zelvar Text Patch' "
                                            "file!\n"));
}

void CliSafetyTest::standardInputIsAFileTheRunReads_data()
{
    // Run in the temporary folder, which holds a.dat and a.ztp (its patch).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardInput");  // the file behind standard input, if any
    QTest::addColumn<QString>("standardOutput"); // the file standard output appends to, if any
    QTest::addColumn<QString>("refusal");
    QTest::addRow("apply onto the script read from standard input")
        << QStringList{"apply", "-", "a.ztp", "-o", "a.dat"} << "a.dat" << QString()
        << "its output a.dat is standard input, which this run reads";
    QTest::addRow("export onto the script read from standard input")
        << QStringList{"export", "-", "--format", "po", "-o", "a.dat"} << "a.dat" << QString()
        << "its output a.dat is standard input, which this run reads";
    QTest::addRow("apply onto the patch read from standard input")
        << QStringList{"apply", "a.dat", "-", "-o", "a.ztp"} << "a.ztp" << QString()
        << "its output a.ztp is standard input, which this run reads";
    // With standard input coming from a.dat, /dev/stdin is another name for a.dat. Nothing in the
    // typed arguments mentions that file, so only a look at the open descriptor can reveal it.
    QTest::addRow("standard input through its other names")
        << QStringList{"extract", "-", "-o", "/dev/stdin"} << "a.dat" << QString()
        << "its output /dev/stdin is standard input, which this run reads";
    // As in zelvar-cli extract a.dat -o - >> a.dat: the tool would add its patch to the end of the
    // script it has just read.
    QTest::addRow("standard output appending to the script")
        << QStringList{"extract", "a.dat", "-o", "-"} << QString() << "a.dat"
        << "its output standard output is a.dat, which this run reads";
    QTest::addRow("/dev/stdout appending to the script")
        << QStringList{"extract", "a.dat", "-o", "/dev/stdout"} << QString() << "a.dat"
        << "its output /dev/stdout is a.dat, which this run reads";
}

void CliSafetyTest::standardInputIsAFileTheRunReads()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardInput);
    QFETCH(QString, standardOutput);
    QFETCH(QString, refusal);
    const QByteArray script = namedScript(QStringLiteral("a"));
    const QByteArray patch = patchOf({"Т", "Один", "Два"});
    QVERIFY(makeFile(path("a.dat"), script));
    QVERIFY(writeFile(path("a.ztp"), patch));
    CliStreams streams;
    streams.workingDirectory = dir->path();
    if (!standardInput.isEmpty())
        streams.standardInputFile = path(standardInput);
    if (!standardOutput.isEmpty()) {
        streams.standardOutputFile = path(standardOutput);
        // Appending leaves the file's content in place. Opening it with truncation would empty
        // a.dat before the tool had read a byte, and the script would be lost no matter what the
        // tool did.
        streams.appendStandardOutput = true;
    }
    const CliRun refused = runCliWith(arguments, streams);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.errText().contains(refusal), refused.err.constData());
    // Both files are compared in every row, whichever of them stood behind the standard stream.
    QCOMPARE(readFile(path("a.dat")), script);
    QCOMPARE(readFile(path("a.ztp")), patch);
}

void CliSafetyTest::descriptorNamesAreWrittenInto_data()
{
    QTest::addColumn<QString>("output");
    QTest::addRow("/dev/stdout") << "/dev/stdout";
    QTest::addRow("/dev/fd/1") << "/dev/fd/1";
    QTest::addRow("/proc/self/fd/1") << "/proc/self/fd/1";
    QTest::addRow("a link to /dev/stdout") << "LINK";
}

void CliSafetyTest::descriptorNamesAreWrittenInto()
{
    QFETCH(QString, output);
    if (output == QLatin1String("LINK")) {
        // The link is made in the test because its path depends on the temporary folder. It checks
        // that a link is followed to the descriptor and not replaced.
        output = path("to-stdout");
        QVERIFY(QFile::link(QStringLiteral("/dev/stdout"), output));
    }
    // QFileInfo::exists follows links, so a link of the LINK row whose target is missing on this
    // system is skipped as well.
    if (!QFileInfo::exists(output))
        QSKIP("This system has no such name for a descriptor");
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    // What the same command writes to a plain "-" is the measure for the other names. The log must
    // hold the earlier line and then exactly these bytes, which rules out both truncation and
    // writing from the start of the file.
    const CliRun reference = run({"extract", path("a.dat"), "-o", "-"});
    QCOMPARE(reference.exitCode, 0);
    QVERIFY(writeFile(path("log"), "an earlier run\n"));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path("log")).constData(), &before), 0);

    // zelvar-cli extract a.dat -o /dev/stdout >> log
    CliStreams streams;
    streams.standardOutputFile = path("log");
    streams.appendStandardOutput = true;
    const CliRun appended = runCliWith({"extract", path("a.dat"), "-o", output}, streams);
    QVERIFY2(appended.exitCode == 0, appended.err.constData());
    QCOMPARE(readFile(path("log")), "an earlier run\n" + reference.out);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path("log")).constData(), &after), 0);
    // An unchanged inode shows that the log was written into. A file renamed over it could hold
    // the same bytes, but the shell's descriptor would still point to the old one.
    QCOMPARE(after.st_ino, before.st_ino);
}

namespace {

// How the tests run the tool as an ordinary user: directly when they are one, else through
// setpriv as "nobody". Empty with a reason when neither is possible.
QStringList ordinaryUser(QString *reason)
{
    // env with nothing to set just runs the command after it. It gives callers a prefix they can
    // use in the same way as the setpriv one, and keeps the empty list free to mean that no
    // ordinary user is available.
    if (::geteuid() != 0)
        return {QStringLiteral("env")};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        *reason = QStringLiteral("running as root without setpriv to become an ordinary user");
        return {};
    }
    // Clearing the supplementary groups matters as much as changing the ids: a group kept from
    // root could grant access that the mode bits of the test's files are meant to deny.
    return {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

// Gives a file to the ordinary user of ordinaryUser (when the tests run as root) and sets its
// permissions.
bool giveToOrdinaryUser(const QString &path, mode_t mode)
{
    // When the tests do not run as root, the file already belongs to the user who will run the
    // tool, so there is no one to give it to and only the mode is set. Works for folders too, as
    // chown and chmod do.
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() == 0 && ::chown(name.constData(), 65534, 65534) != 0)
        return false;
    return ::chmod(name.constData(), mode) == 0;
}

} // namespace

void CliSafetyTest::permissionsOfAnOrdinaryUser_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("written");
    // The folder would let the user rename a new file over this one, since that needs write
    // permission on the folder alone. The read-only mode of the file has to be respected all the
    // same.
    QTest::addRow("read-only file") << true << 0444 << 0755 << false;
    QTest::addRow("read-only file in a read-only folder") << true << 0444 << 0555 << false;
    // The opposite case: no temporary file can be made beside the target, so the output must be
    // written into the file that is there.
    QTest::addRow("writable file in a read-only folder") << true << 0640 << 0555 << true;
    // The mode 0 is not used, because no file is made for this row.
    QTest::addRow("new file in a read-only folder") << false << 0 << 0555 << false;
    // 0640 differs from 0644, which a new file gets under the common umask 022, so a file made
    // anew without taking over the old mode would be noticed.
    QTest::addRow("writable file keeps its mode") << true << 0640 << 0755 << true;
}

void CliSafetyTest::permissionsOfAnOrdinaryUser()
{
    QFETCH(bool, fileThere);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, written);
    QString reason;
    const QStringList user = ordinaryUser(&reason);
    if (user.isEmpty())
        QSKIP(qPrintable(reason));
    // The temporary folder itself is its owner's alone.
    QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::Permissions(0x7755)));
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    QVERIFY(QDir().mkpath(path("out")));
    const QString target = path("out/a.ztp");
    const QByteArray old = patchOf({"старое"});
    if (fileThere) {
        QVERIFY(writeFile(target, old));
        QVERIFY(giveToOrdinaryUser(target, mode_t(fileMode)));
    }
    // Comes after the target has been written, as a folder with mode 0555 would no longer let an
    // ordinary user create a file in it.
    QVERIFY(giveToOrdinaryUser(path("out"), mode_t(folderMode)));

    CliStreams streams;
    streams.runAs = user;
    const CliRun result = runCliWith({"extract", path("a.dat"), "-o", target}, streams);
    // Done before the checks, since a failing one returns at once and the folder would stay
    // read-only; its entries could then not be removed by an ordinary user when the temporary
    // folder is cleaned up.
    QVERIFY(giveToOrdinaryUser(path("out"), 0755));
    if (written) {
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(patchTexts(readFile(target)), (QStringList{"題 a", "一 a", "二 a"}));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), fileMode);
    } else {
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.errText(),
                 target +
                     QStringLiteral(": Error opening file for writing. (Permission denied)\n"));
        // A refusal must leave things as they were: the old bytes if there was a file, no file if
        // there was none.
        if (fileThere)
            QCOMPARE(readFile(target), old);
        else
            QVERIFY(!QFileInfo::exists(target));
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             fileThere || written ? QStringList{"a.ztp"} : QStringList());
}

void CliSafetyTest::replacedFileKeepsItsOwner()
{
    if (::geteuid() != 0)
        QSKIP("Only a superuser can give a file to another user");
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    const QString target = path("a.ztp");
    QVERIFY(writeFile(target, patchOf({"старое"})));
    // The tool itself runs as root in this test. A file it made anew would belong to root, so
    // owner and group show whether they were carried over to the new content.
    QVERIFY(giveToOrdinaryUser(target, 0640));
    const CliRun result = run({"extract", path("a.dat"), "-o", target});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(patchTexts(readFile(target)), (QStringList{"題 a", "一 a", "二 a"}));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(int(info.st_uid), 65534);
    QCOMPARE(int(info.st_gid), 65534);
    QCOMPARE(int(info.st_mode & 07777), 0640);
}

void CliSafetyTest::outputsKeepWhatTheirNamesMean_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("a link to nothing") << "dangling";
    QTest::addRow("a second hard link") << "hard";
    QTest::addRow("the longest name") << "long";
}

void CliSafetyTest::outputsKeepWhatTheirNamesMean()
{
    QFETCH(QString, kind);
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    QVERIFY(QDir().mkpath(path("out")));
    QString output = path("out/a.ztp");
    QString other; // another name that must see the new bytes
    if (kind == QLatin1String("dangling")) {
        // The target is relative, so it is resolved from the folder of the link: a.ztp leads to
        // out/made.ztp, which does not exist yet. The tool has to create it there and leave the
        // link a link.
        QVERIFY(QFile::link(QStringLiteral("made.ztp"), output));
        other = path("out/made.ztp");
    } else if (kind == QLatin1String("hard")) {
        // Both names must show the new patch afterwards. Renaming a new file over a.ztp would part
        // the two and leave first.ztp with the old text.
        QVERIFY(writeFile(path("out/first.ztp"), patchOf({"старое"})));
        QCOMPARE(::link(QFile::encodeName(path("out/first.ztp")).constData(),
                        QFile::encodeName(output).constData()),
                 0);
        other = path("out/first.ztp");
    } else {
        // 251 letters and the four characters of ".ztp" make 255 bytes, the longest name common
        // Linux file systems take. A temporary file named after the output with anything added
        // would not fit.
        output = path("out/") + QString(251, QLatin1Char('n')) + QStringLiteral(".ztp");
        other = output;
    }
    const CliRun written = run({"extract", path("a.dat"), "-o", output});
    QVERIFY2(written.exitCode == 0, written.err.constData());
    QCOMPARE(patchTexts(readFile(output)), (QStringList{"題 a", "一 a", "二 a"}));
    QCOMPARE(readFile(other), readFile(output));
    if (kind == QLatin1String("dangling"))
        QVERIFY(QFileInfo(output).isSymLink());
}

void CliSafetyTest::folderEntriesAreWorkedOnOrNamed()
{
    const QString game = makeGame(QStringLiteral("game"));
    const QByteArray folder = QFile::encodeName(game);
    QCOMPARE(::mkfifo((folder + "/chapter1/pipe.dat").constData(), 0600), 0);
    // A link whose target is its own name, so resolving it never ends and the system reports too
    // many levels of links.
    QCOMPARE(::symlink("loop.dat", (folder + "/chapter1/loop.dat").constData()), 0);
    QCOMPARE(::symlink("nothing.dat", (folder + "/chapter2/gone.dat").constData()), 0);
    // Leads from chapter2 back to the game folder. Followed, it would give up/chapter2/up/chapter2
    // and so on without end.
    QCOMPARE(::symlink("..", (folder + "/chapter2/up").constData()), 0);
    QCOMPARE(::symlink("/dev/null", (folder + "/null.dat").constData()), 0);
    // Its extension puts it outside the run: it gets no message and is not counted. The summary's
    // eight files are the three scripts and the five entries made above.
    QVERIFY(makeFile(game + "/chapter2/notes.txt", "not a script, not reported"));

    const CliRun walked = run({"extract", game, "--out-dir", path("out"), "-j", "2"});
    QCOMPARE(walked.exitCode, 2);
    const QStringList lines = walked.errText().split('\n', Qt::SkipEmptyParts);
    const QStringList expected{
        game + "/chapter1/loop.dat: Too many levels of symbolic links, skipped.",
        game + "/chapter1/pipe.dat: a FIFO, not a regular file, skipped.",
        game + "/chapter2/gone.dat: a symbolic link to nothing, skipped.",
        game + "/chapter2/up: a symbolic link back to a folder above it, skipped.",
        game + "/null.dat: a character device, not a regular file, skipped.",
        "8 files: 3 done, 5 failed",
    };
    // The lines are compared in order, sorted by path, although two files are worked on at a time:
    // the messages must not depend on which of them is finished first.
    QCOMPARE(lines, expected);
    QCOMPARE(filesBelow(path("out")),
             (QStringList{"chapter1/s0001.ztp", "chapter1/s0002.ztp", "chapter2/s0003.ztp"}));
}

void CliSafetyTest::fileNamesThatAreNotUtf8()
{
    const QByteArray folder = QFile::encodeName(path("game"));
    QVERIFY(QDir().mkpath(path("game")));
    // Neither 0xE9 before a space nor 0xFF can occur in UTF-8, so this name cannot be turned into
    // a QString and back by decoding it as UTF-8.
    const QByteArray name = "caf\xE9 \xFF.dat";
    {
        const QByteArray script = namedScript("latin");
        // The file is made with system calls because makeFile takes a QString, which would not
        // carry these bytes faithfully. For the same reason access is used below to look for the
        // output.
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, script.constData(), size_t(script.size())), ssize_t(script.size()));
        ::close(fd);
    }
    QVERIFY(makeFile(path("game/plain.dat"), namedScript("plain")));
    const CliRun extracted = run({"extract", path("game"), "--out-dir", path("out")});
    QVERIFY2(extracted.exitCode == 0, extracted.err.constData());
    const QByteArray output = QFile::encodeName(path("out")) + "/caf\xE9 \xFF.ztp";
    QCOMPARE(::access(output.constData(), F_OK), 0);
    QCOMPARE(::access((QFile::encodeName(path("out")) + "/plain.ztp").constData(), F_OK), 0);

    // Printed with its odd bytes escaped.
    const CliRun listed = run({"records", path("game")});
    QCOMPARE(listed.exitCode, 0);
    // The four backslashes in the literal are two in the listing, so each odd byte is shown as two
    // backslashes, an x and the byte's two hexadecimal digits.
    QVERIFY2(listed.outText().contains(path("game") + "/caf\\\\xe9 \\\\xff.dat\t"),
             listed.out.constData());
    QVERIFY(!listed.out.contains("\xEF\xBF\xBD")); // no replacement character in its place

    // JSON has the characters, U+FFFD for each odd byte, and the escaped form beside them.
    const CliRun json = run({"records", path("game"), "--json"});
    QCOMPARE(json.exitCode, 0);
    // Here the two backslashes are JSON's way of writing one, so a JSON reader gets \xe9 from
    // file_escaped.
    QVERIFY2(json.outText().contains(
                 QStringLiteral("{\"file\":\"%1/caf\uFFFD \uFFFD.dat\",\"file_escaped\":\"%1/"
                                "caf\\\\xe9 \\\\xff.dat\",\"index\":")
                     .arg(path("game"))),
             json.out.constData());
    // The extra field appears only where the name needed it; its presence tells a reader that the
    // plain one is not exact.
    const CliRun plain = run({"records", path("game/plain.dat"), "--json"});
    QVERIFY(!plain.out.contains("file_escaped"));
}

void CliSafetyTest::folderWalkStaysInsideTheTree()
{
    const QString game = makeGame(QStringLiteral("game"));
    QVERIFY(makeFile(path("elsewhere/other.dat"), namedScript("other")));
    const QByteArray folder = QFile::encodeName(game);
    QVERIFY(QFile::link(path("elsewhere"), game + "/linked"));
    // The root contains the game folder, so it is outside the tree as well as above it. Following
    // this link would walk the entire file system.
    QVERIFY(QFile::link(QStringLiteral("/"), game + "/root"));
    // A link within the tree is followed.
    QVERIFY(QFile::link(game + "/chapter2", game + "/again"));

    const CliRun listed = run({"records", game, "-j", "1"});
    QCOMPARE(listed.exitCode, 2);
    QVERIFY(!listed.outText().contains(QStringLiteral("other")));
    // s0003.dat is reached through chapter2 and again through the link, and is listed both times:
    // two passes of three records each give six lines.
    QCOMPARE(listed.outText().count(QStringLiteral("s0003.dat\t")), 6);
    // The six files are the three scripts, s0003.dat a second time through the link, and the two
    // links that were not followed.
    QCOMPARE(listed.errText().split('\n', Qt::SkipEmptyParts),
             (QStringList{game + "/linked: a symbolic link to a folder outside " + game +
                              ", not followed, skipped.",
                          game + "/root: a symbolic link to a folder outside " + game +
                              ", not followed, skipped.",
                          "6 files: 4 done, 2 failed"}));
}

void CliSafetyTest::endlessInputIsTooLarge_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardInput");
    QTest::addColumn<QString>("named");
    QTest::addRow("/dev/zero as the script")
        << QStringList{"walk", "/dev/zero"} << QString() << "/dev/zero";
    // The same device, reached through standard input, must be reported under the name the user
    // knows, not as /dev/zero.
    QTest::addRow("an endless standard input") << QStringList{"records", "-"} << "/dev/zero"
                                               << "standard input";
}

void CliSafetyTest::endlessInputIsTooLarge()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardInput);
    QFETCH(QString, named);
    if (!QFileInfo::exists(QStringLiteral("/dev/zero")))
        QSKIP("No /dev/zero here");
    CliStreams streams;
    streams.standardInputFile = standardInput;
    const CliRun refused = runCliWith(arguments, streams);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(refused.out.isEmpty());
    // A device reports a size of zero, so the limit cannot be checked before reading; the bytes
    // have to be counted as they come. Without that the run would go on until memory is used up.
    QCOMPARE(refused.errText(), named + QStringLiteral(": Can't open this file. (larger than "
                                                       "2000000000 bytes, the most a file read "
                                                       "whole may hold)\n"));
}

void CliSafetyTest::writeFailuresNameTheReason()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("No /dev/full here");
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    QVERIFY(writeFile(path("a.ztp"), patchOf({"Т", "Один", "Два"})));
    // Opening /dev/full succeeds and each write to it fails with "No space left on device". The
    // message is therefore about writing, not about opening as for a missing permission.
    CliRun full = run({"extract", path("a.dat"), "-o", "/dev/full"});
    QCOMPARE(full.exitCode, 2);
    QCOMPARE(full.errText(),
             QStringLiteral("/dev/full: Error writing file: No space left on device.\n"));
    // apply says length=N only for a file that was written.
    full = run({"apply", path("a.dat"), path("a.ztp"), "-o", "/dev/full"});
    QCOMPARE(full.exitCode, 2);
    QVERIFY(full.out.isEmpty());
    QCOMPARE(full.errText(),
             QStringLiteral("/dev/full: Error writing file: No space left on device.\n"));
    // Root is not held back by mode bits, so this part would not fail as expected when the tests
    // run as root.
    if (::geteuid() != 0) {
        QVERIFY(QDir().mkpath(path("locked")));
        QVERIFY(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));
        const CliRun denied = run({"extract", path("a.dat"), "-o", path("locked/a.ztp")});
        QCOMPARE(denied.exitCode, 2);
        QCOMPARE(denied.errText(),
                 path("locked/a.ztp") + ": Error opening file for writing. (Permission denied)\n");
    }
}

void CliSafetyTest::failedStandardOutputExits2_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Short output such as this may stay in a buffer until the program ends. The failure then
    // shows only when the buffer is flushed, and the exit code must still take account of it.
    QTest::addRow("--help") << QStringList{"--help"};
    QTest::addRow("--version") << QStringList{"--version"};
    QTest::addRow("walk --help") << QStringList{"walk", "--help"};
    QTest::addRow("walk") << QStringList{"walk", "SCRIPT"};
    QTest::addRow("records") << QStringList{"records", "SCRIPT"};
    QTest::addRow("extract -o -") << QStringList{"extract", "SCRIPT", "-o", "-"};
}

void CliSafetyTest::failedStandardOutputExits2()
{
    QFETCH(QStringList, arguments);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("No /dev/full here");
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    // The script's path is known only once init has made the folder, so the rows carry a word in
    // its place. Rows without it, such as --help, are not changed.
    arguments.replaceInStrings(QStringLiteral("SCRIPT"), path("a.dat"));
    CliStreams streams;
    streams.standardOutputFile = QStringLiteral("/dev/full");
    const CliRun full = runCliWith(arguments, streams);
    QCOMPARE(full.exitCode, 2);
    // With the system's reason, as a failed file says it.
    QCOMPARE(full.errText(), QStringLiteral("standard output: Error writing standard output: No "
                                            "space left on device.\n"));
}

void CliSafetyTest::batchStopsWhenStandardOutputFails()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("No /dev/full here");
    // Names run from s00.dat to s39.dat, padded to two digits. Forty files are far more than the
    // two worked on at once, so much of the batch is still waiting when the first output fails.
    for (int i = 0; i < 40; ++i)
        QVERIFY(makeFile(path(QStringLiteral("game/s%1.dat").arg(i, 2, 10, QLatin1Char('0'))),
                         namedScript(QString::number(i))));
    CliStreams streams;
    streams.standardOutputFile = QStringLiteral("/dev/full");
    const CliRun full = runCliWith({"walk", path("game"), "-j", "2"}, streams);
    QCOMPARE(full.exitCode, 2);
    const QStringList lines = full.errText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(),
             QStringLiteral("standard output: Error writing standard output: No space left on "
                            "device. The run stops."));
    // The summary counts the one file whose output failed, and nothing after it.
    QCOMPARE(lines.last(), QStringLiteral("1 files: 0 done, 1 failed"));
}

namespace {

// The default values also stand for a run that never started: callers compare with real exit
// codes, and -1 matches none of them.
struct SpawnedRun {
    int exitCode = -1; // -1 when it did not exit by itself
    int signal = 0;
    QByteArray err;
};

// Runs the tool with standard output and standard error on the given descriptors (-1: a pipe
// whose bytes are returned as err) and the environment changed by the given "NAME=value" or
// "NAME" (removed) entries.
SpawnedRun spawnCli(const QStringList &arguments, int output, int error, int errorReadEnd,
                    const QStringList &environment)
{
    int errorPipe[2] = {-1, -1};
    // With a descriptor given for standard error the pipe is not made, and both its ends stay at
    // -1, which is how the code below knows that there is nothing to close.
    if (error < 0) {
        if (::pipe(errorPipe) != 0)
            return {};
        error = errorPipe[1];
        errorReadEnd = errorPipe[0];
    }
    QList<QByteArray> argumentBytes{QByteArrayLiteral(ZELVAR_CLI_PATH)};
    for (const QString &argument : arguments)
        argumentBytes << QFile::encodeName(argument);
    // These pointers lead into argumentBytes, which must stay alive and unchanged until execv has
    // been called. The loop takes its elements by non-const reference because execv wants char
    // pointers that are not const.
    QVector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv << argument.data();
    // execv finds the end of the arguments by this null pointer.
    argv << nullptr;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(error, STDERR_FILENO);
        // Standard input is empty for the tool, so it can never wait for something typed at the
        // terminal the tests run in.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        for (const QString &entry : environment) {
            const QByteArray bytes = entry.toLocal8Bit();
            // "TERM=dumb" is split at 4 into "TERM" and "dumb". "TERM=" gives an empty value, and
            // "TERM" without the sign removes the variable, two cases the progress test keeps
            // apart.
            const int equals = bytes.indexOf('=');
            if (equals < 0)
                ::unsetenv(bytes.constData());
            else
                ::setenv(bytes.left(equals).constData(), bytes.mid(equals + 1).constData(), 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    SpawnedRun run;
    // The parent must give up its copy of the writing end. While any copy is open the pipe has no
    // end, and the loop below would wait forever after the tool has gone.
    if (errorPipe[1] >= 0)
        ::close(errorPipe[1]);
    char buffer[4096];
    for (;;) {
        // Reads until the end before waiting for the child, so a tool with much to say never
        // stalls on a full pipe. When the caller gave its own descriptor for errors and -1 to read
        // from, the first read fails and err stays empty.
        const ssize_t got = ::read(errorReadEnd, buffer, sizeof buffer);
        if (got > 0)
            run.err.append(buffer, int(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    if (errorPipe[0] >= 0)
        ::close(errorPipe[0]);
    int status = 0;
    // A failed fork ends here with the default values. The pipe has been closed by then, so
    // nothing is left open on this way out.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

} // namespace

void CliSafetyTest::closedPipeEndsQuietly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("--help") << QStringList{"--help"};
    QTest::addRow("walk") << QStringList{"walk", "SCRIPT"};
    QTest::addRow("extract -o -") << QStringList{"extract", "SCRIPT", "-o", "-"};
    QTest::addRow("records of a folder") << QStringList{"records", "GAME", "-j", "2"};
}

void CliSafetyTest::closedPipeEndsQuietly()
{
    QFETCH(QStringList, arguments);
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    arguments.replaceInStrings(QStringLiteral("SCRIPT"), path("a.dat"));
    arguments.replaceInStrings(QStringLiteral("GAME"), makeGame(QStringLiteral("game")));
    // zelvar-cli ... | head, once head has gone: the pipe has no reader left.
    int ends[2];
    // The reading end is closed before the tool starts, so its very first write fails, whatever
    // the speed of either process.
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    const SpawnedRun run = spawnCli(arguments, ends[1], -1, -1, {});
    ::close(ends[1]);
    // A write to a pipe without readers sends SIGPIPE, which kills a program that does nothing
    // about it. Signal 0 and exit code 2 show that the tool ended by itself, and, unlike with a
    // full device, it has no word to say about it.
    QCOMPARE(run.signal, 0);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QByteArray());
}

void CliSafetyTest::progressLineOnlyForTerminalsThatTakeIt_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("progress");
    QTest::addRow("xterm") << "TERM=xterm" << true;
    QTest::addRow("dumb") << "TERM=dumb" << false;
    QTest::addRow("unset") << "TERM" << false;
    QTest::addRow("empty") << "TERM=" << false;
}

void CliSafetyTest::progressLineOnlyForTerminalsThatTakeIt()
{
    QFETCH(QString, term);
    QFETCH(bool, progress);
    const QString game = makeGame(QStringLiteral("game"));
    // Standard error on a terminal of its own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // A pseudo-terminal is a pair: the tool writes to the side opened by name, and the test reads
    // the same bytes from master. O_NOCTTY keeps it from becoming the controlling terminal of the
    // test.
    QVERIFY(master >= 0);
    QCOMPARE(::grantpt(master), 0);
    QCOMPARE(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    const int devNull = ::open("/dev/null", O_WRONLY);
    // The terminal's bytes are read as they come, so that the tool never waits for room; the
    // last reader of a terminal gets an error once the tool has closed it.
    QByteArray shown;
    std::thread reader([&]() {
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, int(got));
    });
    const SpawnedRun run = spawnCli({"records", game, "-j", "1"}, devNull, terminal, -1, {term});
    ::close(terminal);
    // Works only after the test's own copy of the terminal has been closed; while that is open,
    // the reader's last read would not return. After the join no other thread touches shown, so it
    // can be looked at without a lock.
    reader.join();
    ::close(master);
    ::close(devNull);
    QCOMPARE(run.exitCode, 0);
    // Searched for and not compared whole, since a terminal adds a carriage return to each line
    // end, and the xterm row has the progress line besides.
    QVERIFY2(shown.contains("3 files: 3 done"), shown.constData());
    // The escape character begins terminal control sequences. It may appear only where TERM names
    // a terminal that understands them.
    QCOMPARE(shown.contains('\033'), progress);
}

void CliSafetyTest::optionErrorsInTheToolsOwnWords_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("unknown long option")
        << QStringList{"walk", "--nosuch", "a.dat"} << "walk has no option --nosuch.";
    QTest::addRow("unknown short option")
        << QStringList{"apply", "-x", "a.dat", "a.ztp", "-o", "b.dat"} << "apply has no option -x.";
    // --lossy exists, but for apply. The wording must be that of an unknown option and must name
    // the command that was typed.
    QTest::addRow("option of another command")
        << QStringList{"walk", "--lossy", "a.dat"} << "walk has no option --lossy.";
    QTest::addRow("missing value")
        << QStringList{"extract", "a.dat", "-o"} << "-o needs a value: file.";
    QTest::addRow("missing codec")
        << QStringList{"records", "a.dat", "--codec"} << "--codec needs a value: codec.";
    QTest::addRow("value for a switch")
        << QStringList{"walk", "--goto=yes", "a.dat"} << "--goto takes no value.";
}

void CliSafetyTest::optionErrorsInTheToolsOwnWords()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // None of the files named in the rows exist in the folder. Getting the message about the
    // option shows that the arguments are checked before any file is opened.
    const CliRun refused = run(arguments, dir->path());
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(refused.out.isEmpty());
    QCOMPARE(refused.errText(), QStringLiteral("zelvar-cli: %1\nRun 'zelvar-cli --help' for "
                                               "usage.\n")
                                    .arg(message));
}

void CliSafetyTest::patchFromStandardInputForExport()
{
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    CliStreams streams;
    streams.input = patchOf({"Т", "Один", "Два"});
    const CliRun exported = runCliWith({"export", path("a.dat"), "-", "-o", path("a.po")}, streams);
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    const QString po = QString::fromUtf8(readFile(path("a.po")));
    // The second and third texts of the patch must come out as translations of the lines they
    // belong to; the source text still comes from the script.
    QVERIFY2(po.contains(QStringLiteral("msgstr \"Один\"")), qPrintable(po));
    QVERIFY(po.contains(QStringLiteral("msgstr \"Два\"")));
}

void CliSafetyTest::lossyNamesWhatItReplaced()
{
    QVERIFY(makeFile(path("a.dat"), namedScript("a")));
    // Shift-JIS has neither é nor €. Each becomes one question mark and the space between them
    // stays, so the script gets "Caf? ?".
    QVERIFY(writeFile(path("a.ztp"), patchOf({"Т", "Café €", "Два"})));
    const CliRun applied =
        run({"apply", path("a.dat"), path("a.ztp"), "-o", path("b.dat"), "--lossy"});
    // The replacement is reported on standard error, but it was asked for with --lossy and so does
    // not change the exit code.
    QVERIFY2(applied.exitCode == 0, applied.err.constData());
    const QStringList lines = applied.errText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // The number of the command is left open, as it depends on the script's layout. The path is
    // escaped because its dot, and anything else special in the temporary folder's name, would act
    // as part of the pattern.
    const QRegularExpression line(
        QStringLiteral("^%1: the text of command \\d+ was written with \"\\?\" for characters that "
                       "Shift-JIS cannot encode: é U\\+00E9, € U\\+20AC\\.$")
            .arg(QRegularExpression::escape(path("a.dat"))));
    QVERIFY2(line.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QVERIFY(readFile(path("b.dat")).contains("Caf? ?"));
}

void CliSafetyTest::recordsEscapeControlCharacters()
{
    ScriptBuilder b;
    // The literal is split after \x1f because c is a hexadecimal digit and would be taken into the
    // escape. The length is given because of the NUL: a, NUL, b, 0x1F and c are five bytes.
    b.dialogue("V\x01", QByteArray("a\0b\x1f"
                                   "c",
                                   5));
    b.end();
    QVERIFY(makeFile(path("c.dat"), b.script()));
    const CliRun listed = run({"records", path("c.dat")});
    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    const QStringList cells = listed.outText().split('\t');
    // One record makes one line with four tabs, so five cells. The line end stays in the last of
    // them.
    QCOMPARE(cells.size(), 5);
    QCOMPARE(cells.at(2), QStringLiteral("V\\x01"));
    QCOMPARE(cells.at(3), QStringLiteral("a\\x00b\\x1fc"));
    QVERIFY(!listed.out.contains('\0'));
}

void CliSafetyTest::helpCommandIsCommandHelp_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command :
         {"walk", "dump", "extract", "apply", "records", "check", "export", "import", "migrate"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void CliSafetyTest::helpCommandIsCommandHelp()
{
    // Both spellings are run and compared byte for byte, so a help text changed in one place only
    // is noticed. A made-up name such as "walkx" must fail and print nothing to standard output.
    QFETCH(QString, command);
    const CliRun help = run({"help", command});
    const CliRun own = run({command, "--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.err.isEmpty());
    QVERIFY(help.outText().startsWith(QStringLiteral("Usage: zelvar-cli ") + command));
    QCOMPARE(help.out, own.out);
    const CliRun unknown = run({"help", command + "x"});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(unknown.out.isEmpty());
}

void CliSafetyTest::threadCounts_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<int>("exitCode");
    QTest::addRow("1") << "1" << 0;
    QTest::addRow("1024") << "1024" << 0;
    QTest::addRow("1025") << "1025" << 2;
    QTest::addRow("0") << "0" << 2;
    // The value looks like an option. The expected message is about the range of -j, so -3 has to
    // be taken as its value.
    QTest::addRow("-3") << "-3" << 2;
    // Too big for 32 bits. It must be refused like 1025, not cut down to some number that happens
    // to lie in the range.
    QTest::addRow("huge") << "99999999999" << 2;
}

void CliSafetyTest::threadCounts()
{
    QFETCH(QString, jobs);
    QFETCH(int, exitCode);
    makeGame(QStringLiteral("game"));
    const CliRun walked = run({"records", path("game"), "-j", jobs});
    QCOMPARE(walked.exitCode, exitCode);
    // Three scripts with three records each give nine lines, whether one file is worked on at a
    // time or up to 1024.
    if (exitCode == 0)
        QCOMPARE(walked.outText().count('\n'), 9);
    else
        QVERIFY2(walked.errText().contains(QStringLiteral("-j takes a number of files from 1 to "
                                                          "1024")),
                 walked.err.constData());
}

// Needs no display: this main function sets up a QCoreApplication, which is enough for running
// processes and reading files.
QTEST_GUILESS_MAIN(CliSafetyTest)
#include "tst_clisafety.moc"
