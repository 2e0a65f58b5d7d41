// The recent-file list in config.ini and the "Open Recent" menu.
#include "WindowTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTextCodec>
#include <QtTest>

namespace {

// Opens the settings by a relative name, so it reads the config.ini of the folder that is current
// at the moment of the call. A missing key gives an empty list. A list of one entry lies in an INI
// file as a plain string, which toStringList turns back into a list of one.
QStringList storedList()
{
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    return settings.value(QStringLiteral("recentFiles")).toStringList();
}

// Returns the hidden actions too, so an index here is a slot of the menu. Visible entries fill the
// slots from the front, newest first, which is why the tests can trigger a script by its position
// in the list.
QList<QAction *> menuEntries(MainWindow &window)
{
    return child<QMenu>(window, "menuOpenRecent")->actions();
}

// The visible entries of the menu as "text=path".
QStringList visibleEntries(MainWindow &window)
{
    QStringList entries;
    for (const QAction *action : menuEntries(window)) {
        if (action->isVisible())
            entries << action->text() + QLatin1Char('=') + action->data().toString();
    }
    return entries;
}

// Builds a script of one record: a scene title and the end command. The title is encoded in
// Shift-JIS, the codec openScript decodes with, so the text in the source edit tells which of the
// files is open.
QByteArray scriptWithTitle(const QString &title)
{
    ScriptBuilder script;
    script.sceneTitle(ScriptBuilder::sjis(title)).end();
    return script.script();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, except initTestCase, which
// runs once before them, and the slots ending in _data, which fill the table of rows for the slot
// of the same name. The list is read in two places, in config.ini through storedList and in the
// menu through visibleEntries, because the two could go apart.
class TestRecentFiles : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyList();
    void sameScriptTwice();
    void elevenScripts();
    void handWrittenLongList();
    void sameNameInTwoFolders();
    void differentSpellingsAreDifferentEntries();
    void ampersandInAFileName();
    void cancelledOrFailedLoadRecordsNothing_data();
    void cancelledOrFailedLoadRecordsNothing();
    void openRecentShowsThePathThenOpens();
    void missingFileStaysWhereItWas();
    void twoInstancesKeepEachOthersEntries();
    void entryOpensWithItsCodec_data();
    void entryOpensWithItsCodec();
    void codecSurvivesWorkInAnotherFolder();
    void listSurvivesTheWindow();

private:
    QString makeScript(const QString &relativePath, const QString &title);
    // One directory serves the whole run. As a member it lives until the last test is done, and
    // its destructor then removes it.
    QTemporaryDir userSettingsDir;
};

void TestRecentFiles::initTestCase()
{
    // The per-user settings of the suite lie apart from the user's own.
    QVERIFY(userSettingsDir.isValid());
    // setPath works for QSettings objects made after the call and not for those that exist, so it
    // has to come before the first window is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userSettingsDir.path());
}

// Returns the full path of the new script, or a null string when it could not be written.
// relativePath may name folders that do not exist yet, such as "one/scene.dat".
QString TestRecentFiles::makeScript(const QString &relativePath, const QString &title)
{
    const QString path = workingDirectory->filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, scriptWithTitle(title)) ? path : QString();
}

void TestRecentFiles::emptyList()
{
    MainWindow window;
    // The ten slots exist from the start and are hidden until a script needs them.
    QCOMPARE(menuEntries(window).size(), 10);
    QVERIFY(visibleEntries(window).isEmpty());
    QVERIFY(child<QMenu>(window, "menuOpenRecent")->menuAction()->isVisible());
    QVERIFY(!QFile::exists(QStringLiteral("config.ini"))); // created on the first write only
}

void TestRecentFiles::sameScriptTwice()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    const QString b = makeScript(QStringLiteral("b.dat"), QStringLiteral("B"));
    MainWindow window;
    QVERIFY(window.openScript(a));
    QVERIFY(window.openScript(b));
    QVERIFY(window.openScript(a));
    // The list goes [a], [b, a], [a, b]: opening a again moves its entry to the front and adds no
    // second one.
    QCOMPARE(storedList(), QStringList({a, b}));
    QCOMPARE(visibleEntries(window), QStringList({"a.dat=" + a, "b.dat=" + b}));
}

void TestRecentFiles::elevenScripts()
{
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << makeScript(QStringLiteral("s%1.dat").arg(i), QString::number(i));
    MainWindow window;
    for (const QString &path : qAsConst(paths))
        QVERIFY(window.openScript(path));

    QStringList newestFirst;
    QStringList menu;
    // s0 to s10 are eleven scripts for ten places. s0 was opened first, so it is the one pushed
    // out, and the loop ends at 1.
    for (int i = 10; i >= 1; --i) {
        newestFirst << paths[i];
        menu << QStringLiteral("s%1.dat=").arg(i) + paths[i];
    }
    QCOMPARE(storedList(), newestFirst);
    QCOMPARE(visibleEntries(window), menu);
}

void TestRecentFiles::handWrittenLongList()
{
    QStringList handWritten;
    for (int i = 0; i < 12; ++i)
        handWritten << QStringLiteral("/scripts/hand%1.dat").arg(i);
    {
        // The inner scope matters: the destructor of QSettings writes the list to disk, and that
        // has to happen before the window below reads config.ini.
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("recentFiles"), handWritten);
    }

    MainWindow window;
    QStringList firstTen;
    // One arg call replaces both %1 of the pattern, so i = 3 gives "hand3.dat=/scripts/hand3.dat".
    for (int i = 0; i < 10; ++i)
        firstTen << QStringLiteral("hand%1.dat=/scripts/hand%1.dat").arg(i);
    QCOMPARE(visibleEntries(window), firstTen);
    QCOMPARE(storedList().size(), 12); // reading alone changes nothing

    const QString added = makeScript(QStringLiteral("new.dat"), QStringLiteral("N"));
    QVERIFY(window.openScript(added));
    // Adding a script is what trims the stored list to ten: the new path and hand0 to hand8 stay,
    // while hand9, hand10 and hand11 fall out.
    QCOMPARE(storedList(), QStringList{added} + handWritten.mid(0, 9));
}

void TestRecentFiles::sameNameInTwoFolders()
{
    const QString first = makeScript(QStringLiteral("one/scene.dat"), QStringLiteral("第一"));
    const QString second = makeScript(QStringLiteral("two/scene.dat"), QStringLiteral("第二"));
    // This file lies beside the second scene.dat but has a name of its own, so its entry is shown
    // without the folder.
    const QString other = makeScript(QStringLiteral("two/other.dat"), QStringLiteral("他"));
    MainWindow window;
    QVERIFY(window.openScript(first));
    QVERIFY(window.openScript(other));
    QVERIFY(window.openScript(second));
    // The menu shows the folder where the names alone would look the same.
    QCOMPARE(visibleEntries(window), QStringList({"two/scene.dat=" + second, "other.dat=" + other,
                                                  "one/scene.dat=" + first}));

    // Each entry opens its own file.
    menuEntries(window)[2]->trigger();
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("第一"));
    QCOMPARE(storedList(), QStringList({first, second, other}));
    // The first trigger moved its script to the front, so slot 1 now holds the second scene.dat,
    // which was in slot 0 before.
    menuEntries(window)[1]->trigger();
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("第二"));
    QCOMPARE(user->messages, QStringList({first, second}));
}

void TestRecentFiles::differentSpellingsAreDifferentEntries()
{
    MainWindow window;
    // addRecentFile needs no file of that name. The spellings differ in case, a doubled slash and
    // backslashes; paths count as equal only character by character, so none of the four replaces
    // another.
    window.addRecentFile(QStringLiteral("/games/zelvar/Scene.dat"));
    window.addRecentFile(QStringLiteral("/games/zelvar/scene.dat"));
    window.addRecentFile(QStringLiteral("/games//zelvar/scene.dat"));
    window.addRecentFile(QStringLiteral("/games\\zelvar\\scene.dat"));
    QCOMPARE(storedList(), QStringList({"/games\\zelvar\\scene.dat", "/games//zelvar/scene.dat",
                                        "/games/zelvar/scene.dat", "/games/zelvar/Scene.dat"}));
    QCOMPARE(visibleEntries(window).size(), 4);
}

void TestRecentFiles::ampersandInAFileName()
{
    const QString path = makeScript(QStringLiteral("Tom & Jerry/R&D.dat"), QStringLiteral("RD"));
    MainWindow window;
    QVERIFY(window.openScript(path));
    QAction *entry = menuEntries(window).first();
    // The menu shows the file name as it is, with no accelerator taken from it.
    QCOMPARE(entry->iconText(), QStringLiteral("R&D.dat"));
    // In the text of an action "&" makes the next letter an accelerator and "&&" stands for one
    // "&". A raw "R&D.dat" would have a mnemonic and the iconText "RD.dat", so both checks fail if
    // the name goes in unescaped.
    QVERIFY(QKeySequence::mnemonic(entry->text()).isEmpty());
    QCOMPARE(entry->data().toString(), path);
    QCOMPARE(storedList(), QStringList{path});

    entry->trigger();
    QCOMPARE(user->messages, QStringList{path});
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("RD"));
}

void TestRecentFiles::cancelledOrFailedLoadRecordsNothing_data()
{
    // road is the object name of the action or button to use, or openScript for the direct call.
    // An empty answer means that the user cancels the file dialog.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Open script file in Shift-JIS, cancelled") << "actionLoad_obj" << QString();
    QTest::newRow("Open script file in CP1251, cancelled")
        << "actionOpen_script_file_in_CP1251" << QString();
    QTest::newRow("Open script file in Shift-JIS, missing file") << "actionLoad_obj"
                                                                 << "missing.dat";
    QTest::newRow("command line, missing file") << "openScript"
                                                << "missing.dat";
    QTest::newRow("parser window, cancelled") << "pushButton" << QString();
}

void TestRecentFiles::cancelledOrFailedLoadRecordsNothing()
{
    QFETCH(QString, road);
    QFETCH(QString, answer);
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    MainWindow window;
    QVERIFY(window.openScript(a));
    user->messages.clear();
    // An empty answer has to stay empty, as it stands for a cancel. A name becomes a full path,
    // which the expected message quotes.
    const QString path = answer.isEmpty() ? answer : workingDirectory->filePath(answer);
    if (road == QLatin1String("openScript")) {
        QVERIFY(!window.openScript(path));
    } else if (road == QLatin1String("pushButton")) {
        user->answer(path);
        QVERIFY(!parserWindowOf(window)->on_pushButton_clicked());
    } else {
        user->answer(path);
        // triggerAction is true although nothing gets loaded, so the outcome has to be read from
        // the messages and the list.
        QVERIFY(triggerAction(window, road.toLatin1().constData()));
    }
    if (answer.isEmpty())
        QCOMPARE(user->messages, QStringList());
    else
        QCOMPARE(user->messages, QStringList{cantOpen(path, NoSuchFile)});
    // A path goes into the list after its load has succeeded, not when the load is tried.
    QCOMPARE(storedList(), QStringList{a});
    QCOMPARE(visibleEntries(window), QStringList{"a.dat=" + a});
}

void TestRecentFiles::openRecentShowsThePathThenOpens()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    const QString b = makeScript(QStringLiteral("b.dat"), QStringLiteral("B"));
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(window.openScript(a));
    QVERIFY(window.openScript(b));

    // The box is up before anything is loaded.
    QString sourceWhileBoxOpen;
    user->onMessage = [&](const QString &) {
        sourceWhileBoxOpen = child<QTextEdit>(window, "textEdit_source")->toPlainText();
    };
    // A codec left over from other work. a.dat was opened by openScript, so its entry must bring
    // Shift-JIS back whatever the model held before.
    parser->datObject.sourceCodec = QTextCodec::codecForName("CP1251");
    menuEntries(window)[1]->trigger();
    QCOMPARE(user->messages, QStringList{a});
    QCOMPARE(sourceWhileBoxOpen, QStringLiteral("B"));
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("A"));
    // Recent files always open with the Japanese codec.
    QCOMPARE(parser->datObject.sourceCodec, QTextCodec::codecForName("Shift-JIS"));
    QCOMPARE(storedList(), QStringList({a, b}));
    QCOMPARE(visibleEntries(window), QStringList({"a.dat=" + a, "b.dat=" + b}));
}

void TestRecentFiles::missingFileStaysWhereItWas()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    const QString gone = makeScript(QStringLiteral("gone.dat"), QStringLiteral("G"));
    MainWindow window;
    QVERIFY(window.openScript(gone));
    QVERIFY(window.openScript(a));
    QVERIFY(QFile::remove(gone));

    menuEntries(window)[1]->trigger();
    QCOMPARE(user->messages, QStringList({gone, cantOpen(gone, NoSuchFile)}));
    // A failed open neither moves the entry to the front nor drops it.
    QCOMPARE(storedList(), QStringList({a, gone}));
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("A"));
}

void TestRecentFiles::twoInstancesKeepEachOthersEntries()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    const QString b = makeScript(QStringLiteral("b.dat"), QStringLiteral("B"));
    const QString c = makeScript(QStringLiteral("c.dat"), QStringLiteral("C"));
    MainWindow first;
    MainWindow second;
    QVERIFY(first.openScript(a));
    QVERIFY(second.openScript(b));
    QVERIFY(first.openScript(c));
    // The first window has seen only a.dat when it adds c.dat. Writing the list from memory would
    // give [c, a] and lose b.dat, so a window has to read config.ini again before it adds an
    // entry.
    QCOMPARE(storedList(), QStringList({c, b, a}));
    QCOMPARE(visibleEntries(first), QStringList({"c.dat=" + c, "b.dat=" + b, "a.dat=" + a}));
}

void TestRecentFiles::entryOpensWithItsCodec_data()
{
    // An empty road means that the entry is written into config.ini by hand, before any window has
    // opened the file. A filled oldCodecKey is written beside it.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("codecName");
    QTest::addColumn<QStringList>("oldCodecKey");
    QTest::newRow("Open script file in CP1251") << "actionOpen_script_file_in_CP1251"
                                                << "CP1251" << QStringList();
    QTest::newRow("Open script file in Shift-JIS") << "actionLoad_obj"
                                                   << "Shift-JIS" << QStringList();
    QTest::newRow("entry written without a codec") << QString() << "Shift-JIS" << QStringList();
    QTest::newRow("codec of an earlier version in config.ini, taken over")
        << QString() << "CP1251" << QStringList{"CP1251"};
}

// "config.ini" holds the list alone; the codec an entry was opened with is kept per user by the
// file's path, and an entry opens with it.
void TestRecentFiles::entryOpensWithItsCodec()
{
    QFETCH(QString, road);
    QFETCH(QString, codecName);
    QFETCH(QStringList, oldCodecKey);
    QTextCodec *codec = QTextCodec::codecForName(codecName.toLatin1());
    const QString path = workingDirectory->filePath(QStringLiteral("coded.dat"));
    ScriptBuilder script;
    // Both codecs can write this word, but with two bytes a letter in Shift-JIS and one in CP1251,
    // so the wrong codec cannot give it back.
    script.sceneTitle(codec->fromUnicode(QStringLiteral("Глава"))).end();
    QVERIFY(writeFile(path, script.script()));
    const QString other = makeScript(QStringLiteral("other.dat"), QStringLiteral("O"));
    if (road.isEmpty()) {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("recentFiles"), QStringList{path});
        if (!oldCodecKey.isEmpty())
            settings.setValue(QStringLiteral("recentFileCodecs"), oldCodecKey);
    }
    {
        // Rows without a road just build the window and close it; that alone must take over the
        // old key and remove it from config.ini.
        MainWindow window;
        if (!road.isEmpty()) {
            user->answer(path);
            QVERIFY(triggerAction(window, road.toLatin1().constData()));
        }
    }
    {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("recentFiles")});
        QCOMPARE(settings.value(QStringLiteral("recentFiles")).toStringList(), QStringList{path});
    }
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    // Opening another script first moves coded.dat to slot 1 and leaves Shift-JIS in the model, so
    // CP1251 after the trigger must come from what was kept for the entry.
    QVERIFY(window.openScript(other));
    menuEntries(window)[1]->trigger();
    QCOMPARE(parser->datObject.sourceCodec, codec);
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("Глава"));
    // The key of an earlier version, read once, stays gone.
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    QVERIFY(!settings.contains(QStringLiteral("recentFileCodecs")));
}

// "config.ini" lies in the working folder, the codecs in the user's settings: work started from
// another folder, with a list of its own, keeps the codecs of this folder's entries.
void TestRecentFiles::codecSurvivesWorkInAnotherFolder()
{
    QTextCodec *cp1251 = QTextCodec::codecForName("CP1251");
    const QString path = workingDirectory->filePath(QStringLiteral("coded.dat"));
    ScriptBuilder script;
    script.sceneTitle(cp1251->fromUnicode(QStringLiteral("Глава"))).end();
    QVERIFY(writeFile(path, script.script()));
    {
        MainWindow window;
        user->answer(path);
        QVERIFY(triggerAction(window, "actionOpen_script_file_in_CP1251"));
    }
    {
        // While this object lives another folder is current, with a config.ini of its own. Once it
        // is gone the first folder is current again, so the window after the block reads the first
        // list.
        TemporaryWorkingDirectory elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString other = elsewhere.filePath(QStringLiteral("other.dat"));
        QVERIFY(writeFile(other, scriptWithTitle(QStringLiteral("O"))));
        MainWindow window;
        // The list of this window lacks coded.dat. If codecs without an entry in the list at hand
        // were dropped, the codec of coded.dat would be lost here.
        QVERIFY(window.openScript(other));
    }
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QCOMPARE(visibleEntries(window), QStringList{"coded.dat=" + path});
    menuEntries(window)[0]->trigger();
    QCOMPARE(parser->datObject.sourceCodec, cp1251);
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("Глава"));
}

void TestRecentFiles::listSurvivesTheWindow()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    {
        MainWindow window;
        QVERIFY(window.openScript(a));
    }
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("config.ini"))));
    MainWindow next;
    QCOMPARE(visibleEntries(next), QStringList{"a.dat=" + a});
}

// QTEST_MAIN makes the application object and runs the slots. The moc file has to be included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRecentFiles)
#include "tst_recent_files.moc"
