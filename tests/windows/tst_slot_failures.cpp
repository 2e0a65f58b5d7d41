// A slot of the main window that runs out of memory, or meets another exception, says so in a
// message and goes on: the translations in memory stay, and the editor goes on storing into the
// record it shows.
#include "WindowTestSupport.h"

#include "app/ToolWindow.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <new>
#include <stdexcept>

namespace {

// The record is a command number, which findLocalizedText() turns into an index in the list. A
// record without an entry gives an empty text, which no comparison below expects.
QString storedText(const DatObject &model, int record)
{
    const int entry = model.findLocalizedText(record);
    return entry == -1 ? QString() : model.localizedTexts.at(entry).text;
}

QAction *firstRecentEntry(MainWindow &window)
{
    // Hidden entries are passed over, so the result is one the user could click. With no visible
    // entry it is null.
    for (QAction *action : child<QMenu>(window, "menuOpenRecent")->actions()) {
        if (action->isVisible())
            return action;
    }
    return nullptr;
}

const QString Translated = QStringLiteral("Перевод");

} // namespace

class TestSlotFailures : public WindowTestCase {
    Q_OBJECT

private slots:
    void failedSlotKeepsTheTranslations_data();
    void failedSlotKeepsTheTranslations();
};

void TestSlotFailures::failedSlotKeepsTheTranslations_data()
{
    // Short names such as "next" have a branch of their own in the test. Any other value is handed
    // to triggerAction() as the name of a menu action.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("failure");
    // Where the failure comes from: the window's own allocation ("memory"), or the file dialog,
    // the question or the message box it opens ("dialog", "question", "message").
    QTest::newRow("next record") << "next"
                                 << "memory";
    QTest::newRow("previous record") << "previous"
                                     << "memory";
    QTest::newRow("typing") << "type"
                            << "memory";
    QTest::newRow("Cyrillic -> Latin") << "compress"
                                       << "memory";
    QTest::newRow("codec choice") << "codec"
                                  << "memory";
    QTest::newRow("open script") << "actionLoad_obj"
                                 << "dialog";
    QTest::newRow("open script in CP1251") << "actionOpen_script_file_in_CP1251"
                                           << "dialog";
    QTest::newRow("open recent") << "recent"
                                 << "message";
    QTest::newRow("save script") << "actionSave_localized_file"
                                 << "dialog";
    QTest::newRow("save patch") << "actionSave_patch_to_file"
                                << "dialog";
    QTest::newRow("load patch") << "actionLoad_patch_from_file"
                                << "dialog";
    // The first question here is about the unsaved work and is answered. The failure comes with
    // the second, asked because the file does not begin like a script.
    QTest::newRow("open recent, no script, CP1251") << "recent no script"
                                                    << "later question";
    QTest::newRow("close") << "close"
                           << "question";
    // This row throws a std::runtime_error from the file dialog in place of std::bad_alloc, and so
    // expects the other message.
    QTest::newRow("other exception on save") << "actionSave_patch_to_file"
                                             << "error";
}

void TestSlotFailures::failedSlotKeepsTheTranslations()
{
    QFETCH(QString, action);
    QFETCH(QString, failure);
    QTextCodec *japanese = QTextCodec::codecForName("Shift-JIS");
    const QString path = workingDirectory->filePath(QStringLiteral("s.dat"));
    QVERIFY(writeFile(path, threeRecordScript(japanese, QStringLiteral("序章"),
                                              QStringLiteral("おはよう。"),
                                              QStringLiteral("また明日。"))));
    MainWindow window;
    window.show();
    QVERIFY(window.openScript(path));
    typeLocalized(window, Translated);
    child<QPushButton>(window, "pushButton_nextRec")->click();
    // What is on screen is noted before the failure and compared after it. By now the first
    // translation is in the model and the second record is shown.
    const int shown = window.shownRecord();
    const QString shownSource = child<QTextEdit>(window, "textEdit_source")->toPlainText();
    if (action == QLatin1String("recent no script")) {
        // The open asks before walking a file that does not begin like a script.
        const QString other = workingDirectory->filePath(QStringLiteral("notes.dat"));
        QVERIFY(writeFile(other, QByteArray("not a script")));
        window.addRecentFile(other, QTextCodec::codecForName("CP1251"));
    }
    QVERIFY(window.hasUnsavedTranslations());
    user->messages.clear();

    // The opens ask about the unsaved work before anything else; the answer lets them go on.
    if (action.startsWith(QLatin1String("actionLoad_obj")) || action.contains("CP1251") ||
        action.startsWith(QLatin1String("recent")))
        user->reply(Questions::Answer::Discard);
    bool thrown = false;
    int questions = 0;
    // The handlers below call this from inside the slot under test, so the exception rises through
    // the slot itself.
    auto fail = [&thrown, failure] {
        thrown = true;
        if (failure == QLatin1String("error"))
            throw std::runtime_error("disk on fire");
        throw std::bad_alloc();
    };
    const auto previousDialogs =
        FileDialogs::setRequestHandler([&](const FileDialogs::Request &) -> QString {
            fail();
            // This line is not reached, as fail() always throws; the lambda still has to return a
            // string.
            return QString();
        });
    const auto previousQuestions =
        Questions::setHandler([&](Questions::Kind kind, const QString &text) {
            // Counting the questions lets the "later question" row get through the first and fail
            // in the second.
            ++questions;
            if ((failure == QLatin1String("question") && questions == 1) ||
                (failure == QLatin1String("later question") && questions == 2))
                fail();
            user->decisions.append({kind, text});
            // Questions that do not fail are recorded and answered from the queue, and an empty
            // queue means Cancel.
            return user->decide.isEmpty() ? Questions::Answer::Cancel : user->decide.dequeue();
        });
    const auto previousMessages = setMessageHandler([&](const QString &text) {
        // Only the first message fails. The next one is the report of that failure, and it has to
        // arrive for the test to see it.
        if (failure == QLatin1String("message") && !thrown)
            fail();
        user->messages << text;
    });
    // This is armed last, after the script is open and the first text typed, so that the failure
    // meets the action and not the preparation.
    if (failure == QLatin1String("memory"))
        ToolWindow::failReservations(1);

    if (action == QLatin1String("next"))
        child<QPushButton>(window, "pushButton_nextRec")->click();
    else if (action == QLatin1String("previous"))
        child<QPushButton>(window, "pushButton_prevRec")->click();
    else if (action == QLatin1String("type"))
        typeLocalized(window, QStringLiteral("Не сохранится"));
    else if (action == QLatin1String("compress"))
        child<QPushButton>(window, "pushButton_compress")->click();
    else if (action == QLatin1String("codec"))
        child<QComboBox>(window, "comboBox")->setCurrentIndex(0);
    else if (action.startsWith(QLatin1String("recent")))
        firstRecentEntry(window)->trigger();
    else if (action == QLatin1String("close"))
        QVERIFY(!window.close());
    else
        QVERIFY(triggerAction(window, qPrintable(action)));

    // The injected failure and the handlers are taken away before the checks, because the typing
    // and the patch save below must work normally.
    ToolWindow::failReservations(0);
    setMessageHandler(previousMessages);
    Questions::setHandler(previousQuestions);
    FileDialogs::setRequestHandler(previousDialogs);

    // A failed reservation shows in the message alone.
    QVERIFY(thrown || failure == QLatin1String("memory"));
    const QString expected = failure == QLatin1String("error")
                                 ? ToolWindow::failedActionMessage("disk on fire")
                                 : ToolWindow::outOfMemoryMessage();
    // Other messages are allowed, but the report of the failure must come exactly once.
    QCOMPARE(user->messages.count(expected), 1);
    QVERIFY(window.isVisible());
    QVERIFY(window.hasUnsavedTranslations());
    QCOMPARE(storedText(window.model(), 0), Translated + QLatin1Char('\n'));
    // The same record on screen, its source read with the codec it was opened with.
    QCOMPARE(window.shownRecord(), shown);
    QCOMPARE(child<QTextEdit>(window, "textEdit_source")->toPlainText(), shownSource);
    // This matters for the rows that open in CP1251: the failed open must not leave its codec on
    // the script that stays.
    QCOMPARE(window.model().sourceCodec, japanese);

    // The next keystroke goes into the record on screen, and the work saves.
    typeLocalized(window, QStringLiteral("Ещё"));
    // In the "typing" row this replaces the text whose keystroke failed, which shows the editor is
    // still tied to its record.
    QCOMPARE(storedText(window.model(), shown), QStringLiteral("Ещё\n"));
    QCOMPARE(storedText(window.model(), 0), Translated + QLatin1Char('\n'));
    QCOMPARE(localizedEdit(window), QStringLiteral("Ещё"));
    const QString patch = workingDirectory->filePath(QStringLiteral("work.ztp"));
    user->answer(patch);
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QStringList texts;
    QString error;
    // The patch is read back from disk, so the test proves what was written and not just what the
    // model holds.
    QVERIFY2(readTextPatchTexts(readFile(patch), &texts, &error), qPrintable(error));
    // value() gives an empty string for a missing entry, so a patch that is too short fails the
    // comparison and does not stop the program.
    QCOMPARE(texts.value(0), Translated + QLatin1Char('\n'));
    QCOMPARE(texts.value(1), QStringLiteral("Ещё\n"));
    QVERIFY(!window.hasUnsavedTranslations());
}

QTEST_MAIN(TestSlotFailures)
#include "tst_slot_failures.moc"
