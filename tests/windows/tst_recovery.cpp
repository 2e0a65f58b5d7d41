// Recovery patches: unsaved translations are kept on disk while the translator works and
// offered back when the script is opened again.
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QDateTime>
#include <QPushButton>
#include <QtTest>

namespace {

// Builds the script that the tests share: two dialogue records and a scene title, so a full walk
// yields three texts in the order 一, 二, 三. The expected lists and the indexes used in the tests
// rely on that order.
QByteArray threeLines()
{
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("一")))
        .dialogue("V0002", ScriptBuilder::sjis(QStringLiteral("二")))
        .sceneTitle(ScriptBuilder::sjis(QStringLiteral("三")))
        .end();
    return script.script();
}

// The texts of a recovery patch, read into a fresh walk of the script.
QStringList recoveredTexts(const QString &scriptPath)
{
    DatParser parser;
    if (!parser.loadFile(scriptPath))
        return {};
    // Loading alone is not enough: the start slot is called directly to walk the script, so that
    // the patch is applied to records that already exist.
    parser.on_pushButton_start_clicked();
    QString error;
    // A patch that cannot be applied comes back as a one-entry list holding the error text, so the
    // caller's comparison fails and prints the reason. A script that cannot be loaded gives an
    // empty list instead.
    if (!parser.datObject.applyTextPatch(readFile(RecoveryFiles::pathFor(scriptPath)), &error))
        return {error};
    QStringList texts;
    for (const LocalizedText &entry : parser.datObject.localizedTexts)
        texts << entry.text;
    return texts;
}

} // namespace

// QtTest runs the private slots as tests, and a slot with a matching _data function runs once per
// row. Tests of the next open first let a MainWindow go out of scope without closing it, which
// leaves its recovery on disk, then open the same path in a second window.
class TestRecovery : public WindowTestCase {
    Q_OBJECT

private slots:
    void writtenOnRecordChange();
    void writtenSoonAfterTyping();
    void namedAfterTheFullPath();
    void removedAfterSaveOrDiscard_data();
    void removedAfterSaveOrDiscard();
    void offeredOnTheNextOpen_data();
    void offeredOnTheNextOpen();
    void escapeOpensWithoutRestoring();
    void discardAsksOnceMore_data();
    void discardAsksOnceMore();
    void keptUntilTheNextSave();
    void olderThanTheScriptIsNotOffered();
    void notOfferedIsKept();

private:
    QString script(const QString &name = QStringLiteral("work.dat"));
    // Opens the script, translates the first record and steps to the second.
    void translateFirstRecord(MainWindow &window, const QString &path);
};

QString TestRecovery::script(const QString &name)
{
    const QString path = workingDirectory->filePath(name);
    // The name may carry a subfolder, as in "one/work.dat", which has to exist before the file can
    // be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, threeLines()) ? path : QString();
}

// Leaves a recovery on disk holding "Раз\n" for the first record; the step to the next record
// writes it, so no waiting is needed. A QVERIFY that fails in here returns from this helper only,
// and the calling test carries on with its next statement.
void TestRecovery::translateFirstRecord(MainWindow &window, const QString &path)
{
    QVERIFY(window.openScript(path));
    typeLocalized(window, QStringLiteral("Раз"));
    click(window, "pushButton_nextRec");
}

void TestRecovery::writtenOnRecordChange()
{
    const QString path = script();
    MainWindow window;
    QVERIFY(window.openScript(path));
    QVERIFY(!QFile::exists(RecoveryFiles::pathFor(path))); // nothing unsaved yet
    typeLocalized(window, QStringLiteral("Раз"));
    click(window, "pushButton_nextRec");
    // Every record is in the patch; those not translated hold their source.
    QCOMPARE(recoveredTexts(path), QStringList({"Раз\n", "二", "三"}));
    typeLocalized(window, QStringLiteral("Два"));
    // Stepping back has to write as well as stepping forward, and the first record's translation
    // must still be in the rewritten patch.
    click(window, "pushButton_prevRec");
    QCOMPARE(recoveredTexts(path), QStringList({"Раз\n", "Два\n", "三"}));
}

void TestRecovery::writtenSoonAfterTyping()
{
    const QString path = script();
    MainWindow window;
    QVERIFY(window.openScript(path));
    typeLocalized(window, QStringLiteral("Раз"));
    // The record is never left here, so the write has to come from time passing. The macro keeps
    // the event loop running while it polls, which lets timers fire, and it goes on as soon as the
    // file appears.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(RecoveryFiles::pathFor(path)), 5000);
    QCOMPARE(recoveredTexts(path), QStringList({"Раз\n", "二", "三"}));
}

void TestRecovery::namedAfterTheFullPath()
{
    const QString one = script(QStringLiteral("one/work.dat"));
    const QString two = script(QStringLiteral("two/work.dat"));
    // Scripts of the same name in different folders must not share a recovery, or work on one
    // would replace that of the other.
    QVERIFY(RecoveryFiles::pathFor(one) != RecoveryFiles::pathFor(two));
    QVERIFY(RecoveryFiles::pathFor(one).startsWith(RecoveryFiles::folder()));
    QVERIFY(
        QFileInfo(RecoveryFiles::pathFor(one)).fileName().startsWith(QStringLiteral("work.dat")));
    // Another spelling of the same file is the same recovery.
    QCOMPARE(
        RecoveryFiles::pathFor(workingDirectory->filePath(QStringLiteral("one/../one/work.dat"))),
        RecoveryFiles::pathFor(one));
}

void TestRecovery::removedAfterSaveOrDiscard_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("patch saved") << "patch";
    QTest::newRow("script saved") << "script";
    QTest::newRow("discarded for another script") << "discard";
    QTest::newRow("discarded on close") << "close";
}

void TestRecovery::removedAfterSaveOrDiscard()
{
    QFETCH(QString, how);
    const QString path = script();
    MainWindow window;
    translateFirstRecord(window, path);
    // Without this check the final one would also pass if no recovery had ever been written.
    QVERIFY(QFile::exists(RecoveryFiles::pathFor(path)));
    if (how == QLatin1String("patch")) {
        user->answer(workingDirectory->filePath(QStringLiteral("work.ztp")));
        QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    } else if (how == QLatin1String("script")) {
        // The localized script goes to out.dat, yet the recovery that must vanish is the one for
        // work.dat, the path that was opened.
        user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
        QVERIFY(triggerAction(window, "actionSave_localized_file"));
    } else if (how == QLatin1String("discard")) {
        // Opening another script over unsaved work asks first, so the reply is queued before the
        // call that needs it.
        user->reply(Questions::Answer::Discard);
        QVERIFY(window.openScript(script(QStringLiteral("other.dat"))));
    } else {
        window.show();
        user->reply(Questions::Answer::Discard);
        // close() returns false when the window refuses to close, so this also checks that
        // discarding lets it go through.
        QVERIFY(window.close());
    }
    QVERIFY(!QFile::exists(RecoveryFiles::pathFor(path)));
}

void TestRecovery::offeredOnTheNextOpen_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("restored") << int(Questions::Answer::Restore);
    // Any other answer than the two, Escape and closing the box among them, keeps it.
    QTest::newRow("opened without restoring") << int(Questions::Answer::OpenWithoutRestoring);
    QTest::newRow("no answer of the three") << int(Questions::Answer::Cancel);
}

void TestRecovery::offeredOnTheNextOpen()
{
    QFETCH(int, answer);
    const QString path = script();
    {
        // The window goes away without a close, as in a crash.
        MainWindow window;
        translateFirstRecord(window, path);
    }
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    user->reply(Questions::Answer(answer));
    QVERIFY(window.openScript(path));
    // The count is checked first because QCOMPARE leaves the test on a mismatch, which keeps the
    // index below within the list.
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(user->decisions[0].kind, Questions::Kind::RestoreKeepDiscard);
    QVERIFY(user->decisions[0].text.contains(QDir::toNativeSeparators(path)));
    if (answer == int(Questions::Answer::Restore)) {
        QCOMPARE(localizedEdit(window), QStringLiteral("Раз"));
        // The stored text ends in a newline that the edit field does not show: "Раз" on screen is
        // "Раз\n" in the record.
        QCOMPARE(parser->datObject.localizedTexts[0].text, QStringLiteral("Раз\n"));
        // Restored text still counts as unsaved and its file stays, so a second crash straight
        // after restoring would not lose it.
        QVERIFY(window.hasUnsavedTranslations());
        QVERIFY(QFile::exists(RecoveryFiles::pathFor(path)));
    } else {
        QCOMPARE(localizedEdit(window), QStringLiteral("一"));
        QVERIFY(!window.hasUnsavedTranslations());
        // Set aside until a save or a discard, and offered again with the next open.
        QCOMPARE(RecoveryFiles::keptFor(path).size(), 1);
        // New typing writes a fresh recovery at the usual path, while the one set aside must
        // survive next to it.
        typeLocalized(window, QStringLiteral("Два"));
        click(window, "pushButton_nextRec");
        QVERIFY(QFile::exists(RecoveryFiles::pathFor(path)));
        QCOMPARE(RecoveryFiles::keptFor(path).size(), 1);
    }
}

void TestRecovery::escapeOpensWithoutRestoring()
{
    const QString path = script();
    {
        MainWindow window;
        translateFirstRecord(window, path);
    }
    const QByteArray recovery = readFile(RecoveryFiles::pathFor(path));
    QVERIFY(!recovery.isEmpty());
    MainWindow window;
    // The box itself, answered with Escape as a translator would dismiss it.
    const Questions::Handler standIn = Questions::setHandler(nullptr);
    QStringList buttons;
    QTimer escape;
    escape.setInterval(20);
    // openScript() blocks inside the modal box, so the key press has to come from a timer running
    // in the box's own event loop. Ticks that arrive before the box is up do nothing.
    connect(&escape, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the key is sent, so that a further tick cannot list the buttons twice.
        escape.stop();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    escape.start();
    const bool opened = window.openScript(path);
    Questions::setHandler(standIn);
    QVERIFY(opened);
    // Sorted so that the comparison does not depend on the order in which the box lists its
    // buttons.
    buttons.sort();
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("Discard"), QStringLiteral("Open without restoring"),
                          QStringLiteral("Restore")}));
    QCOMPARE(localizedEdit(window), QStringLiteral("一"));
    QVERIFY(!window.hasUnsavedTranslations());
    // Kept, byte for byte, and offered again with the next open.
    const QStringList kept = RecoveryFiles::keptFor(path);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readFile(kept.first()), recovery);
    MainWindow again;
    user->reply(Questions::Answer::Restore);
    QVERIFY(again.openScript(path));
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(localizedEdit(again), QStringLiteral("Раз"));
}

void TestRecovery::discardAsksOnceMore_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("removed");
    QTest::newRow("discard confirmed") << int(Questions::Answer::Yes) << true;
    QTest::newRow("discard taken back") << int(Questions::Answer::No) << false;
}

void TestRecovery::discardAsksOnceMore()
{
    QFETCH(int, second);
    QFETCH(bool, removed);
    const QString path = script();
    {
        MainWindow window;
        translateFirstRecord(window, path);
    }
    MainWindow window;
    // Both questions come up within the single openScript() call, so both replies are queued in
    // the order asked: first the offer, then the confirmation.
    user->reply(Questions::Answer::Discard);
    user->reply(Questions::Answer(second));
    QVERIFY(window.openScript(path));
    QCOMPARE(user->decisions.size(), 2);
    QCOMPARE(user->decisions[1].kind, Questions::Kind::YesNo);
    // The recovery leaves its usual path in either row; what the second answer decides is whether
    // it remains among the kept ones. Taking the discard back does not restore anything, so the
    // source text is shown both times.
    QCOMPARE(QFile::exists(RecoveryFiles::pathFor(path)), false);
    QCOMPARE(RecoveryFiles::keptFor(path).isEmpty(), removed);
    QCOMPARE(localizedEdit(window), QStringLiteral("一"));
}

void TestRecovery::keptUntilTheNextSave()
{
    const QString path = script();
    {
        MainWindow window;
        translateFirstRecord(window, path);
    }
    MainWindow window;
    user->reply(Questions::Answer::OpenWithoutRestoring);
    QVERIFY(window.openScript(path));
    QCOMPARE(RecoveryFiles::keptFor(path).size(), 1);
    // There is no record step before the save, so the text still in the edit field has to be
    // covered by it.
    typeLocalized(window, QStringLiteral("Иначе"));
    user->answer(workingDirectory->filePath(QStringLiteral("work.ztp")));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QVERIFY(!window.hasUnsavedTranslations());
    // The save clears the recovery set aside earlier too, although its "Раз" was not restored into
    // this window.
    QVERIFY(RecoveryFiles::keptFor(path).isEmpty());
    QVERIFY(!QFile::exists(RecoveryFiles::pathFor(path)));
}

void TestRecovery::olderThanTheScriptIsNotOffered()
{
    const QString path = script();
    {
        MainWindow window;
        translateFirstRecord(window, path);
    }
    QFile recovery(RecoveryFiles::pathFor(path));
    // The file must be open for its time to be set, and ReadWrite keeps the contents, where
    // WriteOnly alone would truncate them.
    QVERIFY(recovery.open(QIODevice::ReadWrite));
    QVERIFY(recovery.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    recovery.close();
    MainWindow window;
    QVERIFY(window.openScript(path));
    // No reply is queued: the recovery is now a day older than the script, and opening must not
    // ask at all.
    QVERIFY(user->decisions.isEmpty());
    QCOMPARE(localizedEdit(window), QStringLiteral("一"));
}

void TestRecovery::notOfferedIsKept()
{
    const QString path = script();
    {
        MainWindow window;
        translateFirstRecord(window, path);
    }
    const QByteArray kept = readFile(RecoveryFiles::pathFor(path));
    QVERIFY(!kept.isEmpty());
    // A walk that followed jumps cannot take the recovery; browsing it leaves the file alone.
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    // Toggled before the open, since opening is what walks the script; the second click further
    // down sets it back.
    child<QCheckBox>(*parser, "checkBox")->click();
    QVERIFY(window.openScript(path));
    // Stepping between records writes a recovery when there is a translation, so these steps show
    // that browsing without typing does not overwrite the existing file.
    click(window, "pushButton_nextRec");
    click(window, "pushButton_prevRec");
    QVERIFY(user->decisions.isEmpty());
    QCOMPARE(readFile(RecoveryFiles::pathFor(path)), kept);

    // The next whole walk offers it.
    child<QCheckBox>(*parser, "checkBox")->click();
    user->reply(Questions::Answer::Restore);
    QVERIFY(window.openScript(path));
    QCOMPARE(user->decisions.size(), 1);
    QCOMPARE(localizedEdit(window), QStringLiteral("Раз"));
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
