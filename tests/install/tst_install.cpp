/*
 * Runs the build's install step once, in initTestCase, and lets the later slots examine the
 * resulting tree through the shared prefix, which path() joins with relative names. Programs are
 * started through runProgram, except bash in the completion test, which needs a PATH of its own.
 * What the tree must hold follows ZELVAR_WITH_GUI and ZELVAR_WITH_MAN_PAGES, and slots about a
 * part that was not built skip themselves. Outside tools differ in weight: without
 * desktop-file-validate, appstreamcli or gzip a test fails, without update-mime-database its row
 * is skipped, and without man that last check is passed over.
 */
#include "InstallSupport.h"

#include "ZelvarVersion.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

// cmake --install into a scratch prefix, checked as a packager would: the file list, the desktop
// entry, the AppStream file, the MIME types, the icons, the man pages, the completion, and the
// installed programs run from there.

namespace {

// One name ties the desktop entry, the metainfo file, the MIME package and the icons together: it
// is their file name, and the entry's Icon and StartupWMClass and the metainfo id must equal it
// too.
const QString AppId = QStringLiteral("org.zelvar.TranslationTool");
// Edge lengths in pixels, kept as text because they are pasted into paths. Both the expected file
// list and the icon rows are built from this list, so a size added here is demanded of the install
// and has its image header checked.
const QStringList IconSizes{"16", "22", "24", "32", "48", "64", "128", "256"};

// An unreadable file gives an empty array instead of an error. The callers still notice: an empty
// PNG has no valid header, an empty XML document is a parse error, and an empty desktop entry has
// no values.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Width, height and colour type of a PNG, from its header chunk; colour type 6 has alpha.
struct PngHeader {
    // Stays false unless the signature and the first chunk's name both match; the other fields
    // mean something only when it is true.
    bool valid = false;
    quint32 width = 0;
    quint32 height = 0;
    int colourType = -1;
};

// Reads fixed offsets: 8 bytes of signature, 4 of chunk length, the name IHDR at 12, then width at
// 16, height at 20, bit depth at 24 and colour type at 25, all numbers big-endian. The pixels are
// not decoded, so a damaged image with a sound header passes.
PngHeader readPngHeader(const QByteArray &png)
{
    PngHeader header;
    // The colour type at offset 25 is the last byte read, hence at least 26 bytes. The size test
    // must come first, since it guards the fixed offsets read below.
    if (png.size() < 26 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return header;
    header.valid = true;
    header.width = qFromBigEndian<quint32>(png.constData() + 16);
    header.height = qFromBigEndian<quint32>(png.constData() + 20);
    // The cast keeps a byte of 128 or more from turning negative where char is signed.
    header.colourType = static_cast<unsigned char>(png.at(25));
    return header;
}

// The value of a key of the [Desktop Entry] group.
QString desktopEntryValue(const QByteArray &entry, const QString &key)
{
    // In multiline mode ^ and $ match at each line, and the key must be followed at once by the
    // equals sign. So Name finds "Name=Tool" but neither "Name[ru]=..." nor "GenericName=...". The
    // key is escaped so that brackets in it would be taken literally.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    // The first matching line wins. Without a match the captured text is empty, so a missing key
    // looks the same as a key with no value.
    return line.match(QString::fromUtf8(entry)).captured(1);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before all of them.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. The slots only read the installed tree, so a single install serves them all; a test that
// wrote into it would disturb the others.
class InstallTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles();
    void programsRunFromThePrefix_data();
    void programsRunFromThePrefix();
    void desktopEntry();
    void appStreamMetainfo();
    void mimeTypes_data();
    void mimeTypes();
    void themeIcons_data();
    void themeIcons();
    void manPages_data();
    void manPages();
    void completion_data();
    void completion();

private:
    // Owns the directory the prefix lies in and removes it with everything below when the test
    // object is destroyed.
    QTemporaryDir scratch;
    // Empty until initTestCase sets it, so path() gives useful results only from then on.
    QString prefix;
    QString path(const QString &relative) const { return prefix + QLatin1Char('/') + relative; }
};

// A failure here makes Qt Test leave out the other slots, which would have nothing to look at.
void InstallTest::initTestCase()
{
    QVERIFY(scratch.isValid());
    // A subdirectory that does not exist yet, so whatever is found below it was put there by the
    // install.
    prefix = scratch.filePath(QStringLiteral("usr"));
    // The --prefix argument overrides the prefix chosen when the build was configured, so nothing
    // is written to the system's own directories.
    const ProgramRun install =
        runProgram(QStringLiteral(ZELVAR_CMAKE),
                   {QStringLiteral("--install"), QStringLiteral(ZELVAR_BUILD_DIR),
                    QStringLiteral("--prefix"), prefix});
    QVERIFY2(install.finished && install.exitCode == 0, install.err.constData());
}

// Compares the whole list, not just the presence of each file: a file that is installed but not
// named here fails as well. With the desktop tool and man pages there are 18 entries: 5 fixed
// ones, the man page of zelvar-cli, 3 of the tool, 8 icons and the tool's man page. Empty
// directories go unnoticed, as filesBelow lists files only.
void InstallTest::installedFiles()
{
    QStringList expected{
        "bin/zelvar-cli",
        "share/bash-completion/completions/zelvar-cli",
        "share/mime/packages/" + AppId + ".xml",
        "share/doc/zelvar/copyright",
        "share/doc/zelvar/changelog.gz",
    };
    // An ordinary if, not #if: the build must define the macro with a value, and the branch is
    // compiled in every configuration.
    if (ZELVAR_WITH_MAN_PAGES)
        expected << "share/man/man1/zelvar-cli.1.gz";
    if (ZELVAR_WITH_GUI) {
        expected << "bin/zelvar-tool"
                 << "share/applications/" + AppId + ".desktop"
                 << "share/metainfo/" + AppId + ".metainfo.xml";
        for (const QString &size : IconSizes)
            expected << "share/icons/hicolor/" + size + "x" + size + "/apps/" + AppId + ".png";
        if (ZELVAR_WITH_MAN_PAGES)
            expected << "share/man/man1/zelvar-tool.1.gz";
    }
    // filesBelow returns its list sorted, so this one must be in the same order for the
    // comparison.
    expected.sort();
    QCOMPARE(filesBelow(prefix), expected);
    QVERIFY(QFileInfo(path("bin/zelvar-cli")).isExecutable());
}

void InstallTest::programsRunFromThePrefix_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedStart");
    // The line break belongs to the expected start: with version 1.2, the output "zelvar-cli
    // 1.2.1" would otherwise pass as well.
    const QString version = QStringLiteral(ZELVAR_VERSION_TEXT "\n");
    QTest::addRow("zelvar-cli --version")
        << "zelvar-cli" << QStringList{"--version"} << "zelvar-cli " + version;
    QTest::addRow("zelvar-cli --help")
        << "zelvar-cli" << QStringList{"--help"} << "Usage: zelvar-cli COMMAND";
    if (ZELVAR_WITH_GUI) {
        // Both answer without a display, as help2man and a terminal need.
        QTest::addRow("zelvar-tool --version")
            << "zelvar-tool" << QStringList{"--version"} << "zelvar-tool " + version;
        QTest::addRow("zelvar-tool --help") << "zelvar-tool" << QStringList{"--help"}
                                            << "Usage: zelvar-tool [SCRIPT.dat | PATCH.ztp]\n";
    }
}

// Starts each program by its full path below the prefix, so a copy elsewhere on the system cannot
// answer instead. Only the beginning of the output is compared, which leaves the rest of the help
// text free to change.
void InstallTest::programsRunFromThePrefix()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedStart);
    const ProgramRun run = runProgram(path("bin/" + program), arguments);
    // Checked before the exit code, which means nothing for a program that could not be started,
    // crashed or ran out of time.
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QString::fromUtf8(run.out).startsWith(expectedStart), run.out.constData());
    // A successful run must also be silent on the error stream, so a mere warning, such as one
    // from the library loader, fails the row.
    QCOMPARE(run.err, QByteArray());
}

// Has the entry judged by the desktop's own validator first, then checks the values that must
// agree with other installed files. A missing validator is a failure here, not a skip.
void InstallTest::desktopEntry()
{
    if (!ZELVAR_WITH_GUI)
        QSKIP("no desktop tool in this build");
    const QString file = path("share/applications/" + AppId + ".desktop");
    const ProgramRun validate = runProgram(QStringLiteral("desktop-file-validate"), {file});
    QVERIFY2(validate.finished, "desktop-file-validate (Debian: desktop-file-utils) is needed");
    QCOMPARE(validate.exitCode, 0);
    // The validator can print warnings or hints and still exit with 0, so its output has to be
    // empty too.
    QCOMPARE(validate.out + validate.err, QByteArray());

    const QByteArray entry = readFile(file);
    QCOMPARE(desktopEntryValue(entry, "Categories"), QStringLiteral("Qt;Development;Translation;"));
    QCOMPARE(desktopEntryValue(entry, "MimeType"),
             QStringLiteral("application/x-zelvar-script;application/x-zelvar-text-patch;"));
    QVERIFY(!desktopEntryValue(entry, "Name").isEmpty());
    QVERIFY(!desktopEntryValue(entry, "Comment").isEmpty());
    // The entry starts the installed program and shows the installed icon.
    QCOMPARE(desktopEntryValue(entry, "Exec").section(QLatin1Char(' '), 0, 0),
             QStringLiteral("zelvar-tool"));
    QCOMPARE(desktopEntryValue(entry, "Icon"), AppId);
    // Docks tie the running window to this entry by its class, which the program sets to it.
    QCOMPARE(desktopEntryValue(entry, "StartupWMClass"), AppId);
}

// Lets appstreamcli judge the file as a whole, then reads it again for the values that have to
// match this build. The --no-net option keeps the result independent of a network connection.
void InstallTest::appStreamMetainfo()
{
    if (!ZELVAR_WITH_GUI)
        QSKIP("no desktop tool in this build");
    const QString file = path("share/metainfo/" + AppId + ".metainfo.xml");
    const ProgramRun validate = runProgram(QStringLiteral("appstreamcli"),
                                           {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                            QStringLiteral("--no-color"), file});
    QVERIFY2(validate.finished, "appstreamcli (Debian: appstream) is needed");
    QVERIFY2(validate.exitCode == 0, validate.out.constData());

    // The release it names is this build's version; it launches the installed desktop entry.
    QXmlStreamReader xml(readFile(file));
    QString release;
    QString launchable;
    QString id;
    // Each find replaces the one before, so the last release, launchable and id of the document
    // are the ones compared. readElementText moves on to the closing tag and reports an error if
    // the element holds child elements.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("release"))
            release = xml.attributes().value(QLatin1String("version")).toString();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
    }
    // The reader is also at its end after a parse error, so without this check a broken or empty
    // document would look like one read to its end.
    QVERIFY(!xml.hasError());
    QCOMPARE(id, AppId);
    QCOMPARE(release, QStringLiteral(ZELVAR_VERSION));
    QVERIFY(QFile::exists(path("share/applications/" + launchable)));
}

// Each row gives a type with its file pattern, its magic and two separate ranks: globWeight is
// looked up in the database built from the file, magicPriority in the XML itself.
void InstallTest::mimeTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("glob");
    QTest::addColumn<QByteArray>("magic");
    // A script's magic outranks any name (80 and above); its name is a weak hint, since games
    // keep other *.dat files. A text patch's own extension is the usual glob weight.
    QTest::addColumn<int>("globWeight");
    QTest::addColumn<QString>("magicPriority");
    // The magic is compared as it is written in the XML, so "OBJ\\0" stands for five characters
    // ending in a backslash and the digit 0, not for a zero byte.
    QTest::addRow("script") << "application/x-zelvar-script"
                            << "*.dat" << QByteArray("OBJ\\0") << 10 << "80";
    QTest::addRow("text patch") << "application/x-zelvar-text-patch"
                                << "*.ztp" << QByteArray("ZTP\\0") << 50 << "50";
}

// Works in two stages: it first reads the declarations of one type from the installed XML, then
// builds a MIME database from that file and looks for the resulting pattern line.
void InstallTest::mimeTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, glob);
    QFETCH(QByteArray, magic);
    QFETCH(int, globWeight);
    QFETCH(QString, magicPriority);
    const QString file = path("share/mime/packages/" + AppId + ".xml");
    QXmlStreamReader xml(readFile(file));
    bool found = false;
    QString currentType;
    QStringList globs;
    QByteArrayList magics;
    QString priority;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The type stays current until the next mime-type element starts, so the glob, magic and
        // match elements that follow are credited to it. The attributes of other types are passed
        // over by the next check.
        if (xml.name() == QLatin1String("mime-type"))
            currentType = xml.attributes().value(QLatin1String("type")).toString();
        if (currentType != type)
            continue;
        found = true;
        if (xml.name() == QLatin1String("glob"))
            globs << xml.attributes().value(QLatin1String("pattern")).toString();
        if (xml.name() == QLatin1String("match"))
            magics << xml.attributes().value(QLatin1String("value")).toString().toLatin1();
        if (xml.name() == QLatin1String("magic"))
            priority = xml.attributes().value(QLatin1String("priority")).toString();
    }
    QVERIFY(!xml.hasError());
    QVERIFY(found);
    // Whole lists are compared, so a second pattern or a second match element for the type fails
    // too.
    QCOMPARE(globs, QStringList{glob});
    QCOMPARE(magics, QByteArrayList{magic});
    QCOMPARE(priority, magicPriority);

    // The database built from the file, as the desktop's would be, maps the pattern to the type.
    QTemporaryDir mime;
    // update-mime-database reads the packages directory below the path it is given and writes its
    // results beside it. Working on a copy keeps those generated files out of the installed tree.
    QVERIFY(QDir(mime.path()).mkpath(QStringLiteral("packages")));
    QVERIFY(QFile::copy(file, mime.filePath(QStringLiteral("packages/zelvar.xml"))));
    const ProgramRun update = runProgram(QStringLiteral("update-mime-database"), {mime.path()});
    if (!update.finished)
        QSKIP("update-mime-database (Debian: shared-mime-info) is not installed");
    QCOMPARE(update.exitCode, 0);
    const QByteArray globs2 = readFile(mime.filePath(QStringLiteral("globs2")));
    // A globs2 line is weight, type and pattern joined by colons, here
    // "10:application/x-zelvar-script:*.dat". The closing line break makes sure the pattern ends
    // there, with no flag or longer pattern after it.
    QVERIFY2(globs2.contains(QByteArray::number(globWeight) + ":" + type.toUtf8() + ":" +
                             glob.toUtf8() + "\n"),
             globs2.constData());
}

void InstallTest::themeIcons_data()
{
    QTest::addColumn<int>("size");
    for (const QString &size : IconSizes)
        QTest::addRow("%sx%s", qPrintable(size), qPrintable(size)) << size.toInt();
}

// Checks that the image really has the size its folder promises, since the icon theme picks a file
// by its folder.
void InstallTest::themeIcons()
{
    if (!ZELVAR_WITH_GUI)
        QSKIP("no desktop tool in this build");
    QFETCH(int, size);
    // The first arg() fills both %1 places, the second then fills %2. For 48 this gives
    // share/icons/hicolor/48x48/apps/ followed by the application's name and .png.
    const QString file =
        path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
    const PngHeader header = readPngHeader(readFile(file));
    QVERIFY2(header.valid, qPrintable(file));
    QCOMPARE(header.width, quint32(size));
    QCOMPARE(header.height, quint32(size));
    QCOMPARE(header.colourType, 6);
}

void InstallTest::manPages_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("mentions");
    // The walk options keep their Russian names: the page is made in a UTF-8 locale.
    QTest::addRow("zelvar-cli") << "zelvar-cli"
                                << QStringList{"walk",
                                               "dump",
                                               "extract",
                                               "apply",
                                               "records",
                                               "check",
                                               "export",
                                               "import",
                                               "Exit codes",
                                               "Исполнять команды",
                                               "Заполнять объект dat"};
    if (ZELVAR_WITH_GUI)
        QTest::addRow("zelvar-tool") << "zelvar-tool" << QStringList{"SCRIPT.dat", "version"};
}

// Unpacks the page and searches its source for the title line, the version and the row's mentions,
// then has man format it.
void InstallTest::manPages()
{
    if (!ZELVAR_WITH_MAN_PAGES)
        QSKIP("built without man pages");
    QFETCH(QString, program);
    QFETCH(QStringList, mentions);
    // Installed compressed, as Debian wants them.
    const QString file = path("share/man/man1/" + program + ".1.gz");
    // With -c the text goes to standard output, and the installed file stays as it is.
    const ProgramRun unzip = runProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
    QVERIFY2(unzip.finished && unzip.exitCode == 0, unzip.err.constData());
    const QString page = QString::fromUtf8(unzip.out);
    // Letters that a locale cannot represent tend to come out as question marks, and a lost
    // Cyrillic word would give several in a row. A single question mark in the text is allowed.
    QVERIFY2(!page.contains(QStringLiteral("??")), qPrintable(page));
    // The title line carries the program name in capitals: for zelvar-cli the page must contain
    // .TH ZELVAR-CLI "1".
    QVERIFY(page.contains(QStringLiteral(".TH %1 \"1\"").arg(program.toUpper())));
    QVERIFY(page.contains(QStringLiteral(ZELVAR_VERSION)));
    for (const QString &mention : mentions)
        QVERIFY2(page.contains(mention), qPrintable(mention));
    // man reads it without a complaint.
    const ProgramRun man = runProgram(QStringLiteral("man"),
                                      {QStringLiteral("--warnings"), QStringLiteral("-l"), file});
    // man may be absent, and then the checks above are enough. When it does run, --warnings sends
    // formatting complaints to the error stream, which must stay empty.
    if (man.finished) {
        QCOMPARE(man.exitCode, 0);
        QCOMPARE(man.err, QByteArray());
    }
}

// Each row is a command line split into words, the last being the one under the cursor; an empty
// last word means the cursor stands after a space. Unless atLeast is set, expected is the exact
// reply list and must be written in sorted order, as the replies are sorted before comparing. The
// file names are those completion() creates, so a new file there changes the rows that expect
// every file.
void InstallTest::completion_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // The commands and options come from the program's --help: those rows name what must be
    // among the replies, which may hold more; every reply still begins with the typed word.
    QTest::addColumn<bool>("atLeast");
    QTest::addRow("commands") << QStringList{"zelvar-cli", ""}
                              << QStringList{"--help", "--version", "apply",   "check",
                                             "dump",   "export",    "extract", "help",
                                             "import", "migrate",   "records", "walk"}
                              << true;
    QTest::addRow("commands after help")
        << QStringList{"zelvar-cli", "help", ""}
        << QStringList{"apply",  "check",   "dump",    "export", "extract",
                       "import", "migrate", "records", "walk"}
        << true;
    QTest::addRow("a command after help, not a file")
        << QStringList{"zelvar-cli", "help", "mi"} << QStringList{"migrate"} << false;
    QTest::addRow("nothing after help COMMAND")
        << QStringList{"zelvar-cli", "help", "walk", ""} << QStringList() << false;
    QTest::addRow("first file of apply is a script")
        << QStringList{"zelvar-cli", "apply", ""} << QStringList{"game", "s1.dat", "s2.dat"}
        << false;
    QTest::addRow("old script of migrate") << QStringList{"zelvar-cli", "migrate", ""}
                                           << QStringList{"game", "s1.dat", "s2.dat"} << false;
    QTest::addRow("old patch of migrate") << QStringList{"zelvar-cli", "migrate", "s1.dat", ""}
                                          << QStringList{"game", "p1.ztp"} << false;
    // The values of --codec and -o must not count as files: s1.dat is still the first one, so the
    // patch comes next.
    QTest::addRow("old patch of migrate after options")
        << QStringList{"zelvar-cli", "migrate", "--codec", "CP1251", "-o", "n.ztp", "s1.dat", ""}
        << QStringList{"game", "p1.ztp"} << false;
    QTest::addRow("new script of migrate")
        << QStringList{"zelvar-cli", "migrate", "s1.dat", "p1.ztp", ""}
        << QStringList{"game", "s1.dat", "s2.dat"} << false;
    QTest::addRow("output of migrate")
        << QStringList{"zelvar-cli", "migrate", "s1.dat", "p1.ztp", "s2.dat", "-o", ""}
        << QStringList{"game", "p1.ztp"} << false;
    QTest::addRow("command prefix")
        << QStringList{"zelvar-cli", "ex"} << QStringList{"export", "extract"} << false;
    QTest::addRow("options of walk")
        << QStringList{"zelvar-cli", "walk", "--"}
        << QStringList{"--goto", "--help", "--jobs", "--no-fill", "--source-codec"} << true;
    QTest::addRow("options of apply")
        << QStringList{"zelvar-cli", "apply", "-"}
        << QStringList{"--codec",        "--help", "--jobs", "--out-dir",
                       "--source-codec", "-h",     "-j",     "-o"}
        << true;
    QTest::addRow("codecs") << QStringList{"zelvar-cli", "apply", "--codec", ""}
                            << QStringList{"CP1251", "Shift-JIS"} << false;
    QTest::addRow("formats") << QStringList{"zelvar-cli", "export", "--format", ""}
                             << QStringList{"csv", "po"} << false;
    QTest::addRow("scripts and folders") << QStringList{"zelvar-cli", "walk", ""}
                                         << QStringList{"game", "s1.dat", "s2.dat"} << false;
    QTest::addRow("script and its patch")
        << QStringList{"zelvar-cli", "apply", "s1.dat", ""}
        << QStringList{"game", "p1.ztp", "s1.dat", "s2.dat"} << false;
    QTest::addRow("translations to import")
        << QStringList{"zelvar-cli", "import", "s1.dat", ""}
        << QStringList{"game", "s1.dat", "s2.dat", "t1.csv", "t1.po"} << false;
    QTest::addRow("output of export") << QStringList{"zelvar-cli", "export", "s1.dat", "-o", ""}
                                      << QStringList{"game", "t1.csv", "t1.po"} << false;
    QTest::addRow("output of extract") << QStringList{"zelvar-cli", "extract", "s1.dat", "-o", ""}
                                       << QStringList{"game", "p1.ztp"} << false;
    QTest::addRow("output folder")
        << QStringList{"zelvar-cli", "apply", "--out-dir", ""} << QStringList{"game"} << false;
    QTest::addRow("inside a folder")
        << QStringList{"zelvar-cli", "dump", "game/"} << QStringList{"game/s3.dat"} << false;

    // The newer commands: the boot executable, game projects and the quality checks.
    const QStringList everyFile{"boot.bin", "game",   "mine.zgp", "notes.txt", "p1.ztp",
                                "s1.dat",   "s2.dat", "t1.csv",   "t1.po"};
    QTest::addRow("newer commands") << QStringList{"zelvar-cli", ""}
                                    << QStringList{"boot-replace", "build", "qa", "status"} << true;
    QTest::addRow("boot-replace once")
        << QStringList{"zelvar-cli", "bo"} << QStringList{"boot-replace"} << false;
    QTest::addRow("boot-replace once after help")
        << QStringList{"zelvar-cli", "help", "bo"} << QStringList{"boot-replace"} << false;
    QTest::addRow("boot executable is any file")
        << QStringList{"zelvar-cli", "boot-replace", ""} << everyFile << false;
    QTest::addRow("boot executable after its options")
        << QStringList{"zelvar-cli", "boot-replace", "--at", "10", "-o", "out.bin", ""} << everyFile
        << false;
    QTest::addRow("table of boot-replace is any file")
        << QStringList{"zelvar-cli", "boot-replace", "boot.bin", "--table", ""} << everyFile
        << false;
    QTest::addRow("output of boot-replace is any file")
        << QStringList{"zelvar-cli", "boot-replace", "boot.bin", "--table", "t.txt", "-o", ""}
        << everyFile << false;
    // An offset is free text, so no file may be offered for it. The next row goes one word
    // further, where --at 0x10 is complete and the replacement text is due.
    QTest::addRow("nothing for the offset of boot-replace")
        << QStringList{"zelvar-cli", "boot-replace", "boot.bin", "--at", ""} << QStringList()
        << false;
    QTest::addRow("nothing for the text after --at OFFSET")
        << QStringList{"zelvar-cli", "boot-replace", "boot.bin", "--at", "0x10", ""}
        << QStringList() << false;
    QTest::addRow("options of boot-replace")
        << QStringList{"zelvar-cli", "boot-replace", "-"}
        << QStringList{"--at", "--help", "--table", "-o"} << true;
    QTest::addRow("project of status")
        << QStringList{"zelvar-cli", "status", ""} << QStringList{"game", "mine.zgp"} << false;
    QTest::addRow("project of build")
        << QStringList{"zelvar-cli", "build", ""} << QStringList{"game", "mine.zgp"} << false;
    QTest::addRow("project of status after its options")
        << QStringList{"zelvar-cli", "status", "--codec", "CP1251", "-j", "2", ""}
        << QStringList{"game", "mine.zgp"} << false;
    QTest::addRow("patch folder of status")
        << QStringList{"zelvar-cli", "status", "game", ""} << QStringList{"game"} << false;
    QTest::addRow("output folder of build")
        << QStringList{"zelvar-cli", "build", "game", "game", ""} << QStringList{"game"} << false;
    QTest::addRow("scripts and projects of qa")
        << QStringList{"zelvar-cli", "qa", ""}
        << QStringList{"game", "mine.zgp", "s1.dat", "s2.dat"} << false;
    QTest::addRow("more scripts of qa")
        << QStringList{"zelvar-cli", "qa", "s1.dat", ""}
        << QStringList{"game", "mine.zgp", "s1.dat", "s2.dat"} << false;
    QTest::addRow("glossary of qa") << QStringList{"zelvar-cli", "qa", "--glossary", ""}
                                    << QStringList{"game", "t1.csv"} << false;
    QTest::addRow("substitutes of qa")
        << QStringList{"zelvar-cli", "qa", "s1.dat", "--substitutes", ""}
        << QStringList{"game", "t1.csv"} << false;
    // The CSV belongs to --glossary and is not the first script, so scripts and projects are still
    // offered and t1.csv is not.
    QTest::addRow("scripts of qa after --glossary CSV")
        << QStringList{"zelvar-cli", "qa", "--glossary", "t1.csv", ""}
        << QStringList{"game", "mine.zgp", "s1.dat", "s2.dat"} << false;
    QTest::addRow("scripts of qa after --substitutes CSV")
        << QStringList{"zelvar-cli", "qa", "--substitutes", "t1.csv", "--json", ""}
        << QStringList{"game", "mine.zgp", "s1.dat", "s2.dat"} << false;
    QTest::addRow("options of qa")
        << QStringList{"zelvar-cli", "qa", "--"}
        << QStringList{"--codec", "--glossary", "--json", "--source-codec", "--substitutes"}
        << true;
}

// Builds a small folder of files, calls the completion function in a real bash with the variables
// bash itself would set, and compares what lands in COMPREPLY. Every row gets a fresh folder, so
// no row depends on another.
void InstallTest::completion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    QFETCH(bool, atLeast);
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("game")));
    // The files are created empty: the expected replies rest on their names alone. The folder game
    // must exist before game/s3.dat can be opened.
    for (const char *name : {"s1.dat", "s2.dat", "p1.ztp", "t1.po", "t1.csv", "notes.txt",
                             "game/s3.dat", "boot.bin", "mine.zgp"}) {
        QFile file(work.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The completion as bash loads it, over the installed program; one reply per line.
    QStringList quoted;
    // Single quotes keep an empty word as an element of its own and stop bash from expanding
    // anything. A word containing a single quote would break the script.
    for (const QString &word : words)
        quoted << QStringLiteral("'%1'").arg(word);
    // For the words zelvar-cli and ex this sets COMP_WORDS=('zelvar-cli' 'ex') and COMP_CWORD=1,
    // the index of the last word. The steps are joined by &&, so a completion file that cannot be
    // loaded or a function that fails shows up in the exit code. With no replies printf still
    // prints one empty line, which the split below drops.
    const QString script =
        QStringLiteral("source '%1' && COMP_WORDS=(%2) && COMP_CWORD=%3 && _zelvar_cli && "
                       "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(path("share/bash-completion/completions/zelvar-cli"), quoted.join(' '))
            .arg(words.size() - 1);
    QProcess bash;
    bash.setWorkingDirectory(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The installed programs come first in PATH, so the completion asks this build for its help
    // and not a zelvar-cli installed on the system. The old PATH stays behind it for the other
    // tools.
    environment.insert(QStringLiteral("PATH"),
                       path("bin") + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    QVERIFY(bash.waitForFinished(60000));
    QCOMPARE(bash.exitCode(), 0);
    QStringList replies = QString::fromUtf8(bash.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    replies.sort();
    // No reply is offered twice.
    QStringList once = replies;
    once.removeDuplicates();
    QCOMPARE(replies, once);
    // With atLeast, extra replies are accepted as long as they begin with the typed word; for an
    // empty word that holds for any reply.
    if (atLeast) {
        for (const QString &reply : expected)
            QVERIFY2(replies.contains(reply), qPrintable(reply + " missing"));
        const QString typed = words.last();
        for (const QString &reply : replies)
            QVERIFY2(reply.startsWith(typed), qPrintable(reply));
    } else {
        QCOMPARE(replies, expected);
    }
}

// Creates a QCoreApplication only, so the test itself needs no display. The moc include after it
// is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
