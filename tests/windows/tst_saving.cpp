// Saving from the main window: a script is written only from a whole model and only with the
// user's yes to texts that will not come out as shown; text patches are checked against the
// script before they load; the dialogs add the extension and start beside the script.
#include "WindowTestSupport.h"
#include "TextPatchBytes.h"

#include "parser/ScriptInterpreter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

using namespace TextPatchBytes;

namespace {

// Two records (commands 1 and 2) behind a forward jump over command 3 to command 4.
QByteArray jumpingScript()
{
    // The 0x7A byte in front makes the first record command 1 instead of command 0. The question
    // texts ("command 1", "command 2") and localizedText(1) and localizedText(2) in the tests
    // below depend on that offset, so a command added before the records means changing those
    // numbers too.
    ScriptBuilder script;
    script.byte(0x7A)
        .dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("一")))
        .sceneTitle(ScriptBuilder::sjis(QStringLiteral("二")))
        .jumpTo(QStringLiteral("over"))
        .byte(0x7A)
        .label(QStringLiteral("over"))
        .end();
    return script.script();
}

} // namespace

// Drives a MainWindow through its actions while user plays the person at the dialogs. answer()
// queues a file name for a file dialog and reply() queues the choice for a question; both are
// queued before the action is triggered, because the dialogs come up while it runs. What came up
// is read afterwards from questions, decisions and messages. Qt Test runs a slot once for each row
// of its _data partner, and each run builds its own window.
class TestSaving : public WindowTestCase {
    Q_OBJECT

private slots:
    void scriptFromAPartialModelIsRefused_data();
    void scriptFromAPartialModelIsRefused();
    void unresolvedLinksStillSave();
    void textsThatWillNotFitAreListed_data();
    void textsThatWillNotFitAreListed();
    void scriptSavedWithQuestionMarksKeepsTheTranslations_data();
    void scriptSavedWithQuestionMarksKeepsTheTranslations();
    void theSourceScriptIsNotReplaced();
    void dialogsAddTheExtensionAndStartBesideTheScript();
    void patchNameWithAnotherExtensionAsksBeforeReplacing_data();
    void patchNameWithAnotherExtensionAsksBeforeReplacing();
    void patchCountIsChecked_data();
    void patchCountIsChecked();
    void noFileOfAnotherKindIsReadOrReplaced_data();
    void noFileOfAnotherKindIsReadOrReplaced();

private:
    QString write(const QString &name, const QByteArray &bytes);
};

// Puts a file into the working directory and hands back its full path, or an empty string when the
// bytes could not be written. Callers pass the result straight on, so a failed write shows up in
// the checks that follow.
QString TestSaving::write(const QString &name, const QByteArray &bytes)
{
    const QString path = workingDirectory->filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

// Each row names a way to end up with a model that does not cover the whole script, and a part of
// the message that must explain it. The walk names are plain keys, compared as strings in the
// test, so a new row needs a branch there as well.
void TestSaving::scriptFromAPartialModelIsRefused_data()
{
    QTest::addColumn<QString>("walk");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("goto on") << "goto"
                             << "Исполнять команды goto";
    QTest::newRow("stopped early") << "stopped"
                                   << "stopped before its end";
    QTest::newRow("begun behind the header") << "later"
                                             << "began at offset";
    QTest::newRow("fill off") << "unfilled"
                              << "no commands";
}

// Brings the model into the state the row asks for, then tries to save. The refusal has to come
// before the file dialog: one message with the reason, no file, and no question for a name.
void TestSaving::scriptFromAPartialModelIsRefused()
{
    QFETCH(QString, walk);
    QFETCH(QString, reasonPart);
    QByteArray bytes = jumpingScript();
    // The byte goes behind the end command, so both records are read before the walk meets it. The
    // model holds the texts and still has to be refused, because the walk did not reach the end of
    // the data.
    if (walk == QLatin1String("stopped"))
        bytes.append(char(0xFF)); // no command has this opcode
    const QString path = write(QStringLiteral("s.dat"), bytes);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    // The boxes are clicked before openScript() because opening also walks the script, and the
    // walk has to run with these settings.
    if (walk == QLatin1String("goto"))
        child<QCheckBox>(*parser, "checkBox")->click();
    if (walk == QLatin1String("unfilled"))
        child<QCheckBox>(*parser, "checkBox_2")->click();
    QVERIFY(window.openScript(path));
    // This row needs two walks: openScript() first builds the full model, then the click on the
    // start button walks again from offset 9 and replaces it with one that lacks the beginning.
    if (walk == QLatin1String("later")) {
        parser->cursor = 9;
        child<QPushButton>(*parser, "pushButton_start")->click();
    }
    parser->hide();
    // Opening may already have reported something, so the list is emptied to leave only what the
    // save says. The name queued next is there in case a dialog does open: a save that went ahead
    // would then create out.dat and fail the check for it.
    user->messages.clear();
    user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    // A failed QCOMPARE returns from the test, so the count has to be checked before messages[0]
    // is read.
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages[0].contains(reasonPart), qPrintable(user->messages[0]));
    QVERIFY(user->messages[0].endsWith(QStringLiteral("Nothing was written.")));
    QVERIFY(!QFile::exists(workingDirectory->filePath(QStringLiteral("out.dat"))));
    QVERIFY(user->questions.isEmpty()); // not even asked for a name
}

// The counterpart to the refusals above: links without a target are reported once when the script
// is opened, but the model is still whole, so the save goes through and its only message is the
// one that starts with "length=".
void TestSaving::unresolvedLinksStillSave()
{
    ScriptBuilder script;
    script.dialogue("V0001", ScriptBuilder::sjis(QStringLiteral("一")))
        .byte(0x13)
        .byte(0x40)
        .byte(0);
    const QString path = write(QStringLiteral("s.dat"), script.end().script());
    MainWindow window;
    QVERIFY(window.openScript(path));
    QVERIFY(!parserWindowOf(window)->datObject.unresolvedLinks.isEmpty());
    QCOMPARE(user->messages, QStringList{unresolvedLinksWarning()});
    user->messages.clear();
    user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("out.dat"))));
    QCOMPARE(user->messages.size(), 1);
    QVERIFY(user->messages[0].startsWith(QStringLiteral("length=")));
}

void TestSaving::textsThatWillNotFitAreListed_data()
{
    // Index 0 of the codec box stands for CP1251 and index 1 for Shift-JIS, as the expected lines
    // show. The answer travels as an int and is cast back to Questions::Answer in the test.
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("answer");
    const QString quoted = QStringLiteral("«Да» — сказал он");
    // 160 one-byte letters are counted as 161 bytes once stored, which gives the expected line:
    // 161 - 156 = 5 over the limit. Changing the length here changes both numbers in the rows
    // below.
    const QString tooLong(160, QLatin1Char('a'));
    // Only the three marks are expected in the line. The Cyrillic letters of the same text have
    // places in Shift-JIS and must not be listed.
    QTest::newRow("guillemets and a dash in Shift-JIS, no")
        << 1 << quoted << QStringLiteral("ok")
        << QStringList{"command 1: « U+00AB, » U+00BB, — U+2014 cannot be written in Shift-JIS"}
        << int(Questions::Answer::No);
    QTest::newRow("guillemets and a dash in Shift-JIS, yes")
        << 1 << quoted << QStringLiteral("ok")
        << QStringList{"command 1: « U+00AB, » U+00BB, — U+2014 cannot be written in Shift-JIS"}
        << int(Questions::Answer::Yes);
    QTest::newRow("too long, no") << 1 << QStringLiteral("ok") << tooLong
                                  << QStringList{"command 2: 161 bytes, 5 over the limit of 156"}
                                  << int(Questions::Answer::No);
    // Two different problems in two records have to appear in one question, each under its own
    // command number, so that a single answer covers both.
    QTest::newRow("kana in CP1251 and too long, no")
        << 0 << QStringLiteral("あ") << tooLong
        << QStringList{"command 1: あ U+3042 cannot be written in CP1251",
                       "command 2: 161 bytes, 5 over the limit of 156"}
        << int(Questions::Answer::No);
}

// Types one text into each record, saves, and checks the question, the file, the messages and the
// unsaved mark against the row's answer. The file name is queued in the "no" rows too, so a
// missing out.dat comes from the refusal and not from the lack of a name.
void TestSaving::textsThatWillNotFitAreListed()
{
    QFETCH(int, codecIndex);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, listed);
    QFETCH(int, answer);
    MainWindow window;
    QVERIFY(window.openScript(write(QStringLiteral("s.dat"), jumpingScript())));
    child<QComboBox>(window, "comboBox")->setCurrentIndex(codecIndex);
    typeLocalized(window, first);
    child<QPushButton>(window, "pushButton_nextRec")->click();
    typeLocalized(window, second);
    user->messages.clear();
    const QString out = workingDirectory->filePath(QStringLiteral("out.dat"));
    user->reply(Questions::Answer(answer));
    user->answer(out);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));

    QCOMPARE(user->decisions.size(), 1);
    // Where substitutes exist for what the codec cannot hold, the question offers them as a
    // third answer; yes and no keep their meaning.
    const bool substitutable = first.contains(QChar(0x00AB));
    QCOMPARE(user->decisions[0].kind,
             substitutable ? Questions::Kind::SubstituteSaveCancel : Questions::Kind::YesNo);
    for (const QString &line : listed)
        QVERIFY2(user->decisions[0].text.contains(line), qPrintable(user->decisions[0].text));
    // A refused save is silent: the user has just said no, so no message follows. A finished one
    // reports once.
    const bool saved = answer == int(Questions::Answer::Yes);
    QCOMPARE(QFile::exists(out), saved);
    QCOMPARE(user->messages.size(), saved ? 1 : 0);
    // The "?" the script holds leaves those translations unsaved until a patch holds them.
    const bool lossy = listed.join(QLatin1Char(' ')).contains(QLatin1String("cannot be written"));
    QCOMPARE(window.hasUnsavedTranslations(), !saved || lossy);
}

void TestSaving::scriptSavedWithQuestionMarksKeepsTheTranslations_data()
{
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keptUnsaved");
    const QString quoted = QStringLiteral("«Да» — сказал он");
    // The same quoted text is used with both codecs because CP1251 has the guillemets and the long
    // dash and Shift-JIS does not. It is therefore the codec, not the text, that decides whether
    // the translation counts as saved.
    QTest::newRow("Russian in Shift-JIS, saved") << 1 << QStringLiteral("Да, сказал он") << false;
    QTest::newRow("guillemets and a dash in CP1251, saved") << 0 << quoted << false;
    QTest::newRow("guillemets and a dash in Shift-JIS, kept") << 1 << quoted << true;
}

// Follows one translation from the save to the closing of the window. Writing the script counts as
// saving only if the codec could hold the text; otherwise the window stays modified, the recovery
// file stays, and closing asks. The recovery file is polled for up to 5000 ms, since it need not
// appear or vanish at the moment the save returns.
void TestSaving::scriptSavedWithQuestionMarksKeepsTheTranslations()
{
    QFETCH(int, codecIndex);
    QFETCH(QString, text);
    QFETCH(bool, keptUnsaved);
    const QString path = write(QStringLiteral("s.dat"), jumpingScript());
    MainWindow window;
    window.show();
    QVERIFY(window.openScript(path));
    child<QComboBox>(window, "comboBox")->setCurrentIndex(codecIndex);
    typeLocalized(window, text);
    user->reply(Questions::Answer::Yes); // save with what the codec cannot hold
    user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("out.dat"))));
    QCOMPARE(window.hasUnsavedTranslations(), keptUnsaved);
    QCOMPARE(window.isWindowModified(), keptUnsaved);
    // The exact text stays in the recovery patch, and closing asks about it.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(RecoveryFiles::pathFor(path)), keptUnsaved, 5000);
    // Drops the question asked during the save, so the count at the end covers closing alone. With
    // the text kept unsaved, the cancel makes close() return false; in the other rows the window
    // closes without asking.
    user->decisions.clear();
    user->reply(Questions::Answer::Cancel);
    QCOMPARE(window.close(), !keptUnsaved);
    QCOMPARE(user->decisions.size(), keptUnsaved ? 1 : 0);
}

// Saving over the script that is open must fail and leave the translation unsaved.
// QDir::filePath() keeps the "./" in the name, so comparing the two paths as plain strings would
// not recognise the file.
void TestSaving::theSourceScriptIsNotReplaced()
{
    const QString path = write(QStringLiteral("s.dat"), jumpingScript());
    MainWindow window;
    QVERIFY(window.openScript(path));
    // With a translation typed in, a script written here would differ from the source, so equal
    // bytes at the end show that the file was left alone.
    typeLocalized(window, QStringLiteral("Раз"));
    user->messages.clear();
    // Another spelling of the same file.
    user->answer(workingDirectory->filePath(QStringLiteral("./s.dat")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QCOMPARE(readFile(path), jumpingScript());
    QCOMPARE(user->messages.size(), 1);
    QVERIFY(user->messages[0].startsWith(QStringLiteral("Error opening file for writing.\n")));
    QVERIFY(window.hasUnsavedTranslations());
}

// The script lies in a subfolder while the answers point to the working directory. That way a
// dialog that starts in the folder of the script can be told from one that starts in the working
// directory.
void TestSaving::dialogsAddTheExtensionAndStartBesideTheScript()
{
    QDir(workingDirectory->path()).mkpath(QStringLiteral("game"));
    const QString path = write(QStringLiteral("game/s.dat"), jumpingScript());
    MainWindow window;
    QVERIFY(window.openScript(path));
    const QString folder = QFileInfo(path).absolutePath();

    // The name is given without an extension, so the file has to appear as translated.dat. This
    // dialog is offered the folder alone, whereas the patch dialog further down is offered a full
    // file name in it.
    user->answer(workingDirectory->filePath(QStringLiteral("translated")));
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QCOMPARE(user->questions.last().directory, folder);
    QCOMPARE(user->questions.last().defaultSuffix, QStringLiteral("dat"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("translated.dat"))));

    user->answer(workingDirectory->filePath(QStringLiteral("texts")));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    // The patch is proposed beside the script, of the same name, for the next open to offer.
    QCOMPARE(user->questions.last().directory, folder + QStringLiteral("/s.ztp"));
    QCOMPARE(user->questions.last().defaultSuffix, QStringLiteral("ztp"));
    QVERIFY(QFile::exists(workingDirectory->filePath(QStringLiteral("texts.ztp"))));
}

void TestSaving::patchNameWithAnotherExtensionAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("kept") << int(Questions::Answer::No);
    QTest::newRow("replaced") << int(Questions::Answer::Yes);
}

// The chosen name texts.txt becomes texts.txt.ztp, a name the user never picked in the dialog. A
// file already there may only be replaced after a question that shows its full path.
void TestSaving::patchNameWithAnotherExtensionAsksBeforeReplacing()
{
    QFETCH(int, answer);
    MainWindow window;
    QVERIFY(window.openScript(write(QStringLiteral("s.dat"), jumpingScript())));
    const QString existing = write(QStringLiteral("texts.txt.ztp"), QByteArray("mine"));
    user->reply(Questions::Answer(answer));
    user->answer(workingDirectory->filePath(QStringLiteral("texts.txt")));
    QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
    QCOMPARE(user->decisions.size(), 1);
    QVERIFY(user->decisions[0].text.contains(QDir::toNativeSeparators(existing)));
    // Comparing two truth values checks both directions: after "no" the old bytes must still be
    // there, after "yes" they must be gone.
    QCOMPARE(readFile(existing) == QByteArray("mine"), answer == int(Questions::Answer::No));
}

// The script has two records, so two texts match, four are too many and one is too few. An answer
// of -1 means that no question may come up; the last column holds what both records contain
// afterwards.
void TestSaving::patchCountIsChecked_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("loaded");
    QTest::newRow("same count, no question")
        << QStringList{"Раз", "Два"} << -1 << QStringList{"Раз", "Два"};
    QTest::newRow("more texts, refused") << QStringList{"Раз", "Два", "Три", "Четыре"}
                                         << int(Questions::Answer::No) << QStringList{"一", "二"};
    QTest::newRow("more texts, loaded where they fit")
        << QStringList{"Раз", "Два", "Три", "Четыре"} << int(Questions::Answer::Yes)
        << QStringList{"Раз", "Два"};
    QTest::newRow("fewer texts, loaded")
        << QStringList{"Раз"} << int(Questions::Answer::Yes) << QStringList{"Раз", "二"};
}

// Loads a patch of the row's texts and reads both records back. Surplus texts are left out, and a
// record without a text in the patch keeps the one it had: one text for two records gives "Раз"
// and the untouched "二".
void TestSaving::patchCountIsChecked()
{
    QFETCH(QStringList, texts);
    QFETCH(int, answer);
    QFETCH(QStringList, loaded);
    MainWindow window;
    DatParser *parser = parserWindowOf(window);
    QVERIFY(window.openScript(write(QStringLiteral("s.dat"), jumpingScript())));
    if (answer != -1)
        user->reply(Questions::Answer(answer));
    user->answer(write(QStringLiteral("p.ztp"), patchOf(texts)));
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    if (answer == -1) {
        QVERIFY(user->decisions.isEmpty());
    } else {
        QCOMPARE(user->decisions.size(), 1);
        QVERIFY(user->decisions[0].text.contains(patchCountMismatchText(texts.size(), 2)));
    }
    // The record on screen is stored again as shown, with its closing line feed.
    QCOMPARE(parser->datObject.localizedText(1), loaded[0] + QLatin1Char('\n'));
    // The second record has not been on screen, so its text carries no added line feed, neither
    // when it comes from the patch nor when it is still the script's own.
    QCOMPARE(parser->datObject.localizedText(2), loaded[1]);
    QCOMPARE(localizedEdit(window), loaded[0]);
    QVERIFY(user->messages.isEmpty());
}

void TestSaving::noFileOfAnotherKindIsReadOrReplaced_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("kind");
    const QStringList actions{"actionLoad_obj", "actionLoad_patch_from_file",
                              "actionSave_patch_to_file", "actionSave_localized_file"};
    // Four actions with two kinds each make eight rows. The kind is at once the key that selects
    // what to create and the wording expected in the message, so the two must stay the same.
    for (const QString &action : actions) {
        QTest::newRow(qPrintable(action + QStringLiteral(", FIFO"))) << action << "a FIFO";
        QTest::newRow(qPrintable(action + QStringLiteral(", folder"))) << action << "a folder";
    }
}

// Puts something that is not a regular file where the user points and expects one message naming
// it, for loading and saving alike. Opening a FIFO waits for the other end, and nobody holds it
// here, so an action that opened it before looking at its kind would hang the test instead of
// failing it.
void TestSaving::noFileOfAnotherKindIsReadOrReplaced()
{
    QFETCH(QString, action);
    QFETCH(QString, kind);
    MainWindow window;
    QVERIFY(window.openScript(write(QStringLiteral("s.dat"), jumpingScript())));
    const QString target = workingDirectory->filePath(QStringLiteral("other.ztp"));
    if (kind == QLatin1String("a FIFO"))
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(target));
    user->messages.clear();
    user->answer(target);
    QVERIFY(triggerAction(window, action.toLatin1().constData()));
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages[0].endsWith(QDir::toNativeSeparators(target) +
                                        QStringLiteral(": this is ") + kind +
                                        QStringLiteral(", not a file")),
             qPrintable(user->messages[0]));
    // Looked up after the action: the FIFO or folder must still be what it was, not have given way
    // to a regular file.
    const QFileInfo info(target);
    QVERIFY(kind == QLatin1String("a FIFO") ? !info.isFile() && info.exists() : info.isDir());
}

// Supplies main() with the QApplication that widgets need and runs the private slots in the order
// of their declaration. The .moc file is included because a class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
