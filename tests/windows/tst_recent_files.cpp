// The recent-file list in config.ini and the "Open Recent" menu.
#include "WindowTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTextCodec>
#include <QtTest>

namespace {

QStringList storedList()
{
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    return settings.value(QStringLiteral("recentFiles")).toStringList();
}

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

QByteArray scriptWithTitle(const QString &title)
{
    ScriptBuilder script;
    script.sceneTitle(ScriptBuilder::sjis(title)).end();
    return script.script();
}

} // namespace

class TestRecentFiles : public WindowTestCase {
    Q_OBJECT

private slots:
    void emptyList();
    void sameScriptTwice();
    void elevenScripts();
    void handWrittenLongList();
    void sameNameInTwoFolders();
    void differentSpellingsAreDifferentEntries();
    void ampersandInAFileName();
    void cancelledLoadRecordsTheEmptyPath();
    void openRecentShowsThePathThenOpens();
    void missingFileMovesToTheTop();
    void listSurvivesTheWindow();

private:
    QString makeScript(const QString &relativePath, const QString &title);
};

QString TestRecentFiles::makeScript(const QString &relativePath, const QString &title)
{
    const QString path = workingDirectory->filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, scriptWithTitle(title)) ? path : QString();
}

void TestRecentFiles::emptyList()
{
    MainWindow window;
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
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("recentFiles"), handWritten);
    }

    MainWindow window;
    QStringList firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen << QStringLiteral("hand%1.dat=/scripts/hand%1.dat").arg(i);
    QCOMPARE(visibleEntries(window), firstTen);
    QCOMPARE(storedList().size(), 12); // reading alone changes nothing

    const QString added = makeScript(QStringLiteral("new.dat"), QStringLiteral("N"));
    QVERIFY(window.openScript(added));
    QCOMPARE(storedList(), QStringList{added} + handWritten.mid(0, 9));
}

void TestRecentFiles::sameNameInTwoFolders()
{
    const QString first = makeScript(QStringLiteral("one/scene.dat"), QStringLiteral("第一"));
    const QString second = makeScript(QStringLiteral("two/scene.dat"), QStringLiteral("第二"));
    MainWindow window;
    QVERIFY(window.openScript(first));
    QVERIFY(window.openScript(second));
    QCOMPARE(visibleEntries(window), QStringList({"scene.dat=" + second, "scene.dat=" + first}));

    // Each entry opens its own file.
    menuEntries(window)[1]->trigger();
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("第一"));
    QCOMPARE(storedList(), QStringList({first, second}));
    menuEntries(window)[1]->trigger();
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("第二"));
    QCOMPARE(user->messages, QStringList({first, second}));
}

void TestRecentFiles::differentSpellingsAreDifferentEntries()
{
    MainWindow window;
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
    QVERIFY(QKeySequence::mnemonic(entry->text()).isEmpty());
    QCOMPARE(entry->data().toString(), path);
    QCOMPARE(storedList(), QStringList{path});

    entry->trigger();
    QCOMPARE(user->messages, QStringList{path});
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("RD"));
}

void TestRecentFiles::cancelledLoadRecordsTheEmptyPath()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    MainWindow window;
    QVERIFY(window.openScript(a));
    user->cancel();
    QVERIFY(triggerAction(window, "actionLoad_obj"));
    QCOMPARE(user->messages, QStringList{QStringLiteral("Can't open this file.")});
    QCOMPARE(storedList(), QStringList({QString(), a}));
    QCOMPARE(visibleEntries(window), QStringList({"=", "a.dat=" + a}));

    // Choosing the empty entry shows an empty box, then the parser window's message.
    user->messages.clear();
    menuEntries(window).first()->trigger();
    QCOMPARE(user->messages, QStringList({QString(), QStringLiteral("Can't open this file.")}));
    QCOMPARE(storedList(), QStringList({QString(), a}));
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

void TestRecentFiles::missingFileMovesToTheTop()
{
    const QString a = makeScript(QStringLiteral("a.dat"), QStringLiteral("A"));
    const QString gone = makeScript(QStringLiteral("gone.dat"), QStringLiteral("G"));
    MainWindow window;
    QVERIFY(window.openScript(gone));
    QVERIFY(window.openScript(a));
    QVERIFY(QFile::remove(gone));

    menuEntries(window)[1]->trigger();
    QCOMPARE(user->messages, QStringList({gone, QStringLiteral("Can't open this file.")}));
    QCOMPARE(storedList(), QStringList({gone, a}));
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), QStringLiteral("A"));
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

QTEST_MAIN(TestRecentFiles)
#include "tst_recent_files.moc"
