/*
 * Tests the translation memory, glossary, quality checks and character substitutes through their
 * windows. The earlier tests build a small script in memory with Fixture and drive MemoryPanel or
 * ChecksWindow, or the free functions, directly on its document. The later ones open real files in
 * a MainWindow and reach the same panels through the QualitySession and GameProjectSession found
 * for that window. Questions and file dialogs are answered by a UserStandIn, whose answers must be
 * queued before the call that asks. Game scans finish later, so those tests wait for scanFinished
 * before they read any result.
 */
#include "GeneratedGame.h"
#include "WindowTestSupport.h"
#include "app/GameMenu.h"
#include "app/ChecksWindow.h"
#include "app/MemoryPanel.h"
#include "app/QualityMenu.h"
#include "parser/ScriptInterpreter.h"
#include "script/Encodability.h"
#include "script/GameProject.h"
#include "script/RecordStatus.h"
#include "script/TranslationDocument.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The tests address these lines by position, and their expected counts follow from which sources
// repeat. Reordering, adding or rewording a line changes those counts: for example, "2 other
// records" means 3 and 5 beside 0, and 90 % comes from the one character that differs between 1
// and 2.
const QStringList sources = {
    QStringLiteral("待って！"),             // 0: translated
    QStringLiteral("今日はいい天気だね。"), // 1: translated
    QStringLiteral("今日もいい天気だね。"), // 2: a fuzzy match of 1
    QStringLiteral("待って！"),             // 3: the same source as 0
    QStringLiteral("アランが来た！"),       // 4: a glossary term
    QStringLiteral("待って！"),             // 5: the same source as 0
};

// A document over a walked script of the lines above; the first two translated.
struct Fixture {
    // Panels and windows in the tests receive pointers to these three members. A test declares its
    // Fixture first, so the panel is destroyed before the objects it points to.
    TranslationDocument document;
    TranslationMemory memory;
    Glossary glossary;
    QVector<int> records;
    // Order matters here. The codec is set and the interpreter walks the script into the
    // document's own model first; reset() then takes that model as an opened script, and only
    // after that can the record commands be listed and texts be set.
    Fixture()
    {
        ScriptBuilder b;
        int n = 0;
        for (const QString &line : sources)
            b.dialogue("V" + QByteArray::number(++n), ScriptBuilder::sjis(line));
        b.end();
        const QByteArray script = b.script();
        DatObject &model = document.model();
        model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
        int cursor = 8;
        QVector<int> returnStack;
        QString output;
        WalkState state{script, cursor, model.sourceCodec, returnStack, false, true, model};
        runInterpreter(state, output);
        WalkFacts walk;
        // The walk was done by hand above, so its outcome is stated by hand too; reset() is given
        // these facts along with the script's name.
        walk.ran = true;
        walk.filled = true;
        document.reset(QStringLiteral("s0001.dat"), walk);
        records = document.recordCommands();
        // Translations are stored with a closing line break, while the memory gives them back
        // without it. That is why the tests compare document texts with "\n" and match
        // translations without.
        document.setText(r(0), QStringLiteral("Подожди!\n"), QStringLiteral("type"));
        document.setText(r(1), QStringLiteral("Сегодня хорошая погода.\n"), QStringLiteral("type"));
        glossary.addTerm(
            {QStringLiteral("アラン"), QStringLiteral("Алан"), QStringLiteral("hero")});
    }
    // Turns a position in the list of sources into the command index which the document and the
    // panels expect. The two differ, so a bare number must not be passed to them.
    int r(int number) const { return records.at(number); }
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test of its own: it supplies the rows for the test of the same name, which then runs once
// per row. Renaming one of such a pair without the other cuts the link.
class TestMemoryWindows : public QObject {
    Q_OBJECT

private slots:
    void matchListShowsExactAndFuzzy();
    void keyInsertsAMatch();
    void fillTheOthersOffer_data();
    void fillTheOthersOffer();
    void preTranslateWithUndo();
    void glossaryTermHighlightedAndAdded();
    void checksWindowJumpsAndSilences();
    void hiddenChecksWindowCatchesUpWhenShown();
    void substituteAppliedFromTheOffer();
    void saveCheckOffersTheSubstitutes_data();
    void saveCheckOffersTheSubstitutes();
    void saveCheckListsManyRecordsShort();
    void sessionFollowsTheMainWindow();
    void memoryAndGlossaryNeverOverTheScriptsWork_data();
    void memoryAndGlossaryNeverOverTheScriptsWork();
    void gameMemoryFromTheOverview();
    void fillTheOthersOverTheGame_data();
    void fillTheOthersOverTheGame();
};

// Record 3 has no translation of its own, so its exact match can only come from record 0, which
// takeDocumentIntoMemory() put into the memory. The document has to be taken in before the record
// is shown.
void TestMemoryWindows::matchListShowsExactAndFuzzy()
{
    Fixture f;
    MemoryPanel panel(&f.document, &f.memory, &f.glossary);
    panel.takeDocumentIntoMemory();
    panel.showRecord(f.r(3));
    QCOMPARE(panel.shownMatches().size(), 1);
    QVERIFY(panel.shownMatches()[0].exact);
    QCOMPARE(panel.shownMatches()[0].translation, QStringLiteral("Подожди!"));
    QCOMPARE(panel.matchTable()->item(0, 1)->text(), QStringLiteral("exact"));

    panel.showRecord(f.r(2));
    QCOMPARE(panel.shownMatches().size(), 1);
    // The two sources have ten characters each and differ in one, は against も, so nine of ten
    // agree: 90 %.
    QCOMPARE(panel.shownMatches()[0].percent, 90);
    QCOMPARE(panel.matchTable()->item(0, 1)->text(), QStringLiteral("90 %"));
    // The differing character of the match's source is highlighted.
    auto *label = qobject_cast<QLabel *>(panel.matchTable()->cellWidget(0, 2));
    // The cast gives null if the cell holds another kind of widget. QVERIFY leaves the test at
    // once on failure, so the next line never follows a null pointer.
    QVERIFY(label);
    QVERIFY2(label->text().contains(QStringLiteral("#ffe066\">は</span>")),
             qPrintable(label->text()));

    // A higher threshold drops the fuzzy match; the record on screen never suggests itself.
    panel.setThreshold(91);
    // 91 is just above the 90 % of the match. The list is expected to shrink at once, without
    // showing the record again.
    QVERIFY(panel.shownMatches().isEmpty());
    panel.setThreshold(75);
    panel.showRecord(f.r(0));
    // Records 3 and 5 share the source of record 0 but are untranslated, so the only translation
    // the memory has for it came from record 0 itself.
    QVERIFY(panel.shownMatches().isEmpty());
}

// Sends the shortcut as a real key press rather than calling the insert method, so that the
// binding between the key and the row is tested as well.
void TestMemoryWindows::keyInsertsAMatch()
{
    Fixture f;
    MemoryPanel panel(&f.document, &f.memory, &f.glossary);
    panel.takeDocumentIntoMemory();
    panel.showRecord(f.r(2));
    panel.show();
    panel.activateWindow();
    // A key shortcut only fires in the active window. The panel is therefore shown, activated and
    // given focus, and the test waits for the window system to confirm both states before it
    // presses a key.
    panel.matchTable()->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(panel.matchTable(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(f.document.text(f.r(2)), QStringLiteral("Сегодня хорошая погода.\n"));
    // One step, which undo takes back.
    f.document.undo();
    QVERIFY(!f.document.isTranslated(f.r(2)));
    // Ctrl+2 names no match: nothing changes.
    QTest::keyClick(panel.matchTable(), Qt::Key_2, Qt::ControlModifier);
    QVERIFY(!f.document.isTranslated(f.r(2)));
}

// Both rows expect the same texts; they differ in which button is pressed and so in whether the
// filled records are marked for review.
void TestMemoryWindows::fillTheOthersOffer_data()
{
    QTest::addColumn<bool>("final");
    QTest::newRow("needs review") << false;
    QTest::newRow("final") << true;
}

// The offer is made on leaving a record, not on showing one. Nothing is offered while record 0 is
// on screen; showing record 1 leaves record 0 behind and brings up the offer for its source. The
// memory is not filled here, so the count comes from the document.
void TestMemoryWindows::fillTheOthersOffer()
{
    QFETCH(bool, final);
    Fixture f;
    MemoryPanel panel(&f.document, &f.memory, &f.glossary);
    panel.showRecord(f.r(0));
    QVERIFY(!panel.isFillOffered());
    // Leaving the translated record: two others have its source.
    panel.showRecord(f.r(1));
    QVERIFY(panel.isFillOffered());
    QCOMPARE(panel.fillOfferText(), QStringLiteral("2 other records have this source"));
    // The offer names the line it is about, which is no longer on screen.
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("fillLabel"))->text(),
             panel.fillOfferText() + QStringLiteral(": «%1» → «%2»")
                                         .arg(TranslationMemory::key(f.document.sourceText(f.r(0))),
                                              QStringLiteral("Подожди!")));
    QPushButton *button = panel.findChild<QPushButton *>(final ? QStringLiteral("fillFinal")
                                                               : QStringLiteral("fillNeedsReview"));
    QVERIFY(button);
    button->click();
    for (const int n : {3, 5}) {
        QCOMPARE(f.document.text(f.r(n)), QStringLiteral("Подожди!\n"));
        QCOMPARE(f.document.needsReview(f.r(n)), !final);
    }
    // Accepting the offer also withdraws it, so the same fill cannot be asked for twice.
    QVERIFY(!panel.isFillOffered());
    // A single undo is enough for both records and for their review marks: record 3 loses its text
    // and record 5 its mark in the same step.
    f.document.undo();
    QVERIFY(!f.document.isTranslated(f.r(3)));
    QVERIFY(!f.document.needsReview(f.r(5)));
    // Leaving an untranslated record offers nothing.
    panel.showRecord(f.r(2));
    panel.showRecord(f.r(4));
    QVERIFY(!panel.isFillOffered());
}

void TestMemoryWindows::preTranslateWithUndo()
{
    Fixture f;
    // The memory disagrees with the document on purpose: it has "Стой!" where record 0 already
    // says "Подожди!". That shows which of the two wins for a record that is already translated.
    f.memory.addEntries(
        {{QStringLiteral("待って！"), QStringLiteral("Стой!"), QStringLiteral("old.tmx"), {}},
         {QStringLiteral("今日はいい天気だね。"),
          QStringLiteral("Сегодня хорошая погода."),
          QStringLiteral("old.tmx"),
          {}}});
    const int before = f.document.historySize();
    PreTranslateOptions options;
    options.fuzzy = true;
    options.fuzzyThreshold = 90;
    PreTranslateSummary summary;
    // The three are records 3 and 5, exact, and record 2, fuzzy. Records 0 and 1 already have a
    // translation, and record 4 has nothing close to it in the memory.
    QCOMPARE(preTranslateDocument(f.document, f.memory, options, &summary), 3);
    QCOMPARE(summary.exact, 2);
    QCOMPARE(summary.fuzzy, 1);
    QCOMPARE(f.document.historySize(), before + 1);
    QCOMPARE(f.document.text(f.r(3)), QStringLiteral("Стой!\n"));
    QCOMPARE(f.document.text(f.r(2)), QStringLiteral("Сегодня хорошая погода.\n"));
    QVERIFY(f.document.needsReview(f.r(2)));
    // With these options an exact match is marked for review just as a fuzzy one is.
    QVERIFY(f.document.needsReview(f.r(5)));
    QVERIFY(!f.document.needsReview(f.r(0))); // translated before: untouched
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("Подожди!\n"));
    // One undo takes it all back, marks included.
    f.document.undo();
    for (const int n : {2, 3, 5}) {
        QVERIFY(!f.document.isTranslated(f.r(n)));
        QVERIFY(!f.document.needsReview(f.r(n)));
    }
}

// Shows a record with a known term, then adds a second term from a selection in the same source.
// The panel must find both afterwards without the record being shown again.
void TestMemoryWindows::glossaryTermHighlightedAndAdded()
{
    Fixture f;
    MemoryPanel panel(&f.document, &f.memory, &f.glossary);
    panel.showRecord(f.r(4));
    QCOMPARE(panel.shownTerms().size(), 1);
    QCOMPARE(panel.termsText(), QStringLiteral("アラン → Алан (hero)"));
    QVERIFY2(panel.sourceView()->toHtml().contains(QStringLiteral("#c8e6ff")),
             qPrintable(panel.sourceView()->toHtml()));
    // "Add term" takes the selected words of the source.
    QTextCursor cursor = panel.sourceView()->textCursor();
    // In アランが来た！ the characters are counted from 0: 来 is 4 and た is 5, so the selection runs from
    // 4 up to 6.
    cursor.setPosition(4);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection exists only in this variable until it is
    // handed back to the view.
    panel.sourceView()->setTextCursor(cursor);
    QCOMPARE(cursor.selectedText(), QStringLiteral("来た"));
    panel.termTranslationEdit()->setText(QStringLiteral("пришёл"));
    QSignalSpy changed(&panel, &MemoryPanel::glossaryChanged);
    panel.findChild<QPushButton *>(QStringLiteral("addTerm"))->click();
    QCOMPARE(changed.count(), 1);
    // Index 1, because the fixture's own term アラン keeps index 0 and new terms go behind it.
    QCOMPARE(f.glossary.indexOf(QStringLiteral("来た")), 1);
    QCOMPARE(f.glossary.terms().at(1).translation, QStringLiteral("пришёл"));
    QCOMPARE(panel.shownTerms().size(), 2);
    // Without a selection nothing is added, and the translator is told why.
    UserStandIn user;
    // Moving the cursor without keeping the anchor clears the selection, which is the state this
    // part needs.
    panel.sourceView()->moveCursor(QTextCursor::End);
    QVERIFY(!panel.addTermFromSelection());
    QCOMPARE(user.messages, QStringList({QStringLiteral("Select the term in the source first.")}));
    QCOMPARE(f.glossary.size(), 2);
}

// One record is given a translation with two faults: it lacks "Алан", and it ends in a full stop
// where the source has an exclamation mark. The filters then single out each finding in turn.
void TestMemoryWindows::checksWindowJumpsAndSilences()
{
    Fixture f;
    f.document.setText(f.r(4), QStringLiteral("Он пришёл.\n"), QStringLiteral("type"));
    ChecksWindow window(&f.document, &f.glossary, nullptr);
    // This window is never shown, so the first run of the checks is asked for explicitly.
    window.runChecks();
    window.setCheckFilter(QStringLiteral("glossary"));
    QCOMPARE(window.shownIssues().size(), 1);
    QCOMPARE(window.table()->rowCount(), 1);
    QCOMPARE(window.table()->item(0, 3)->text(), QStringLiteral("アラン → Алан"));
    QSignalSpy jumps(&window, &ChecksWindow::recordRequested);
    window.activateRow(0);
    QCOMPARE(jumps.count(), 1);
    QCOMPARE(jumps.at(0).at(0).toInt(), f.r(4));

    // An empty check name lifts that filter, as -1 does for the severity below. Both filters apply
    // together, so one must be lifted before the other is tested alone.
    window.setCheckFilter(QString());
    window.setSeverityFilter(int(QualityChecks::Severity::Info));
    // These are records 2, 3 and 5; record 4 was translated at the start of this test.
    QCOMPARE(window.shownIssues().size(), 3); // the three untranslated records
    window.setSeverityFilter(-1);
    window.setCheckFilter(QStringLiteral("punctuation"));
    QCOMPARE(window.shownIssues().size(), 1); // ！ against .
    QVERIFY(window.silenceRow(0));
    // The silencing is kept in the document's review data for that record, under the name of the
    // check, and not only in the window.
    QVERIFY(f.document.review(f.r(4)).silencedChecks.contains(QStringLiteral("punctuation")));
    QVERIFY(window.shownIssues().isEmpty());
    // The list follows typing: a fixed translation drops its finding.
    window.setCheckFilter(QStringLiteral("glossary"));
    f.document.setText(f.r(4), QStringLiteral("Алан пришёл!\n"), QStringLiteral("type"));
    // The list is brought up to date from the event loop some time after the edit, so the test
    // polls for the result rather than reading it immediately.
    QTRY_VERIFY(window.shownIssues().isEmpty());
}

// No run of the checks is asked for here: showing the window must be enough, both the first time
// and after the document was replaced while it was hidden.
void TestMemoryWindows::hiddenChecksWindowCatchesUpWhenShown()
{
    Fixture f;
    ChecksWindow window(&f.document, &f.glossary, nullptr);
    window.setCodec(QTextCodec::codecForName("Shift-JIS"));
    window.setCheckFilter(QStringLiteral("untranslated"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Records 2 to 5; the fixture translates only 0 and 1.
    QCOMPARE(window.shownIssues().size(), 4);
    // A script opened while the window is closed: its findings are there once it is shown.
    window.hide();
    // The text goes straight into the model, and reset() then presents that model under another
    // script name. With record 2 filled, records 3, 4 and 5 remain, which gives the three findings
    // expected below.
    f.document.model().setLocalizedText(f.r(2), QStringLiteral("Сегодня тоже.\n"));
    WalkFacts walk;
    walk.ran = true;
    walk.filled = true;
    f.document.reset(QStringLiteral("s0002.dat"), walk);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.shownIssues().size(), 3);
    QCOMPARE(window.table()->rowCount(), 3);
}

// Covers the tooltip, the question for one record and the question for the whole script. Shift-JIS
// has Cyrillic letters, so only the quotation marks and the dash of these texts need a substitute.
void TestMemoryWindows::substituteAppliedFromTheOffer()
{
    Fixture f;
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
    const CharacterSubstitutes substitutes = CharacterSubstitutes::defaultsFor("Shift-JIS");
    f.document.setText(f.r(4), QStringLiteral("«Алан» — пришёл!\n"), QStringLiteral("type"));
    QCOMPARE(substitutesTooltip(f.document.text(f.r(4)), sjis, substitutes),
             QStringLiteral("« U+00AB → “ U+201C\n» U+00BB → ” U+201D\n— U+2014 → ― U+2015"));
    UserStandIn user;
    // Said no: nothing changes.
    user.decide.enqueue(Questions::Answer::No);
    QVERIFY(!applySubstitutes(f.document, f.r(4), sjis, substitutes));
    QCOMPARE(f.document.text(f.r(4)), QStringLiteral("«Алан» — пришёл!\n"));
    user.decide.enqueue(Questions::Answer::Yes);
    QVERIFY(applySubstitutes(f.document, f.r(4), sjis, substitutes));
    QCOMPARE(f.document.text(f.r(4)), QStringLiteral("“Алан” ― пришёл!\n"));
    QVERIFY(findUnencodableCharacters(sjis, f.document.text(f.r(4))).isEmpty());
    QVERIFY(user.decisions.last().text.contains(QStringLiteral("Before: «Алан» — пришёл!")));

    // The whole script as one step: two records, the untranslated ones left alone.
    f.document.setText(f.r(0), QStringLiteral("«Стой»\n"), QStringLiteral("type"));
    f.document.setText(f.r(1), QStringLiteral("Погода — чудо\n"), QStringLiteral("type"));
    user.decide.enqueue(Questions::Answer::Yes);
    // Record 0 gives two characters, « and », and record 1 one, the dash: three characters in two
    // records. Record 4 was substituted above and has nothing left to replace.
    QCOMPARE(applySubstitutesToAll(f.document, sjis, substitutes), 2);
    QVERIFY(user.decisions.last().text.startsWith(QStringLiteral("Replace 3 characters in 2 "
                                                                 "records?")));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("“Стой”\n"));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("Погода ― чудо\n"));
    // Both records return with one undo, because the replacement over the whole script is a single
    // step.
    f.document.undo();
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("«Стой»\n"));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("Погода — чудо\n"));
}

// Each row pairs an answer with what must be in the file and in the record afterwards. The answer
// travels as an int and is turned back into the enum by the test.
void TestMemoryWindows::saveCheckOffersTheSubstitutes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("dialogCancelled");
    QTest::addColumn<QString>("saved"); // what the script holds; empty when nothing is written
    QTest::addColumn<QString>("kept");  // the record's text afterwards
    const QString typed = QStringLiteral("«Стой» — да\n");
    const QString substituted = QStringLiteral("“Стой” ― да\n");
    QTest::newRow("substituted and saved")
        << int(Questions::Answer::Substitute) << false << substituted << substituted;
    // Each of the three characters that cannot be written becomes one "?" in the file, while the
    // record keeps what was typed.
    QTest::newRow("saved with question marks")
        << int(Questions::Answer::Yes) << false << QStringLiteral("?Стой? ? да\n") << typed;
    QTest::newRow("cancelled") << int(Questions::Answer::No) << false << QString() << typed;
    // Agreeing to the substitution is not enough to change the record: if no file is chosen, the
    // typed text must still be there.
    QTest::newRow("substituted, the file dialog cancelled")
        << int(Questions::Answer::Substitute) << true << QString() << typed;
}

// Saves through the menu action, so the question, the file dialog, the written bytes and the
// document's history are checked as one path.
void TestMemoryWindows::saveCheckOffersTheSubstitutes()
{
    QFETCH(int, answer);
    QFETCH(bool, dialogCancelled);
    QFETCH(QString, saved);
    QFETCH(QString, kept);
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    MainWindow window;
    QVERIFY(window.openScript(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat")));
    window.findChild<QComboBox *>(QStringLiteral("comboBox"))->setCurrentIndex(1); // Shift-JIS
    const int record = window.document().recordCommands().at(1);
    // The text field writes into the record on screen, so the record has to be opened before the
    // text is set.
    window.goToRecord(record);
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"))
        ->setPlainText(QStringLiteral("«Стой» — да"));
    // Counted after the typing, so that the difference measured further down belongs to the
    // substitution alone.
    const int steps = window.document().historySize();
    const QString out = work.filePath(QStringLiteral("out.dat"));
    user.decide.enqueue(Questions::Answer(answer));
    if (dialogCancelled)
        user.cancel();
    else
        user.answer(out);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));

    // One question, naming each substitute beside what would become "?".
    QCOMPARE(user.decisions.size(), 1);
    QCOMPARE(user.decisions[0].kind, Questions::Kind::SubstituteSaveCancel);
    const QString question = user.decisions[0].text;
    for (const QString &line :
         {QStringLiteral("command %1: « U+00AB, » U+00BB, — U+2014 cannot be written in Shift-JIS")
              .arg(record),
          QStringLiteral("« U+00AB → “ U+201C\n» U+00BB → ” U+201D\n— U+2014 → ― U+2015"),
          QStringLiteral("\"Substitute and save\" puts them in command %1").arg(record)})
        QVERIFY2(question.contains(line), qPrintable(question));
    // Both ways of cancelling must leave no file at all, not even an empty one.
    QCOMPARE(QFile::exists(out), !saved.isEmpty());
    QCOMPARE(window.document().text(record), kept);
    if (!saved.isEmpty()) {
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray script = file.readAll();
        QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
        // The expected text is encoded before the search because the script holds Shift-JIS bytes.
        // trimmed() drops the closing line break, which is not part of the comparison.
        QVERIFY(script.contains(sjis->fromUnicode(saved.trimmed())));
        // The bytes spell out the result in order: 81 67 for “, the word, 81 68 for ”, a space,
        // and 81 5C for ―.
        if (answer == int(Questions::Answer::Substitute)) {
            // “ ” ― as the game's own codes, no "?" in their place.
            QVERIFY(script.contains(QByteArray("\x81\x67") +
                                    sjis->fromUnicode(QStringLiteral("Стой")) +
                                    "\x81\x68 \x81\x5C"));
            QVERIFY(!script.contains(sjis->fromUnicode(QStringLiteral("?Стой?"))));
            // The substitution is one step of the document's history.
            QCOMPARE(window.document().historySize(), steps + 1);
            QCOMPARE(window.document().undoText(), QStringLiteral("Substitute characters"));
            window.document().undo();
            QCOMPARE(window.document().text(record), QStringLiteral("«Стой» — да\n"));
        }
    }
}

// The question must stay readable when many records are affected. It names 20 of them and sums up
// the rest, so 25 records give 25 - 20 = 5 in both of its lists.
void TestMemoryWindows::saveCheckListsManyRecordsShort()
{
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    ScriptBuilder b;
    for (int n = 1; n <= 25; ++n)
        b.dialogue("V" + QByteArray::number(n), ScriptBuilder::sjis(QStringLiteral("はい")));
    b.end();
    const QString path = work.filePath(QStringLiteral("many.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(b.script());
    // Closing writes out what is still buffered; the window reads the file by its path right
    // after.
    file.close();
    MainWindow window;
    QVERIFY(window.openScript(path));
    window.findChild<QComboBox *>(QStringLiteral("comboBox"))->setCurrentIndex(1); // Shift-JIS
    QVector<RecordChange> changes;
    for (const int command : window.document().recordCommands()) {
        RecordChange change;
        change.command = command;
        change.text = QStringLiteral("«Да»\n");
        changes << change;
    }
    // All records are changed in one call, which returns how many it changed. Each of them
    // contains « and », so each needs substitutes.
    QCOMPARE(window.document().changeRecords(QStringLiteral("type"), changes), 25);
    // With this answer the save ends at the question, so no file name has to be queued for a
    // dialog.
    user.decide.enqueue(Questions::Answer::No);
    QVERIFY(triggerAction(window, "actionSave_localized_file"));
    QCOMPARE(user.decisions.size(), 1);
    const QString question = user.decisions[0].text;
    // Twenty commands named, then how many more, as the list of texts above it.
    QVERIFY2(question.contains(QStringLiteral(" and 5 more as one step")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("... and 5 more.")), qPrintable(question));
    QCOMPARE(window.document().text(window.document().recordCommands().at(0)),
             QStringLiteral("«Да»\n"));
}

// The targets are files that belong to the open script: the script itself, its patch, the review
// file beside the patch, and a link whose name looks like a harmless glossary file.
void TestMemoryWindows::memoryAndGlossaryNeverOverTheScriptsWork_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");
    QTest::addRow("the memory over the script") << "memory"
                                                << "s0001.dat";
    QTest::addRow("the memory over the text patch") << "memory"
                                                    << "s0001.ztp";
    QTest::addRow("the glossary over the script") << "glossary"
                                                  << "s0001.dat";
    QTest::addRow("the glossary over the review file") << "glossary"
                                                       << "s0001.ztp.review";
    QTest::addRow("the glossary over the script by a link") << "glossary"
                                                            << "link.csv";
}

// Tries to save the memory or the glossary onto one of those files. The save must report failure,
// leave the bytes unchanged and tell the user exactly once.
void TestMemoryWindows::memoryAndGlossaryNeverOverTheScriptsWork()
{
    QFETCH(QString, file);
    QFETCH(QString, target);
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    const QString script = work.filePath(QStringLiteral("s0001.dat"));
    // The test works on a copy, so a failing check damages only the temporary directory and not
    // the sample.
    QVERIFY(QFile::copy(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat"), script));
    QVERIFY(QFile::link(script, work.filePath(QStringLiteral("link.csv"))));
    MainWindow window;
    QVERIFY(window.openScript(script));
    TranslationDocument &document = window.document();
    // The review mark gives the patch something to store in its review file. Without that file the
    // row that targets it would stop at the check for an empty "before".
    QVERIFY(document.setNeedsReview(document.recordCommands().first(), true));
    QString error;
    QVERIFY2(document.savePatch(work.filePath(QStringLiteral("s0001.ztp")), &error),
             qPrintable(error));
    QualitySession *session = QualitySession::of(&window);
    QVERIFY(session);
    const QString path = work.filePath(target);
    const QByteArray before = readFile(path);
    // An empty result would make the later comparison pass for a file that was never there.
    QVERIFY(!before.isEmpty());
    // Messages from opening and preparing the script are dropped, so that the count below covers
    // the refused save alone.
    user.messages.clear();
    QVERIFY(file == QLatin1String("memory") ? !session->saveMemoryAsTmx(path)
                                            : !session->saveGlossary(path));
    QCOMPARE(readFile(path), before);
    QCOMPARE(user.messages.size(), 1);
    QVERIFY2(user.messages.first().contains(QStringLiteral("Nothing was written")),
             qPrintable(user.messages.first()));
}

// Follows one record through the parts joined by the session. A memory match goes from the panel
// into the editor, a finding moves the main window and the panel, and a substitution updates the
// editor and the length label.
void TestMemoryWindows::sessionFollowsTheMainWindow()
{
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    MainWindow window;
    QVERIFY(window.openScript(QStringLiteral(ZELVAR_SAMPLES_DIR "/demo.dat")));
    QualitySession *session = QualitySession::of(&window);
    QVERIFY(session);
    TranslationDocument &document = window.document();
    const QVector<int> records = document.recordCommands();
    QVERIFY(records.size() >= 3);
    const QString source = document.sourceText(records.at(2));
    // Added before the record is shown, so that the panel finds the entry when it looks up that
    // record.
    session->memory().addEntries(
        {{source, QStringLiteral("Перевод из памяти"), QStringLiteral("old.tmx"), {}}});
    // The panel follows the record on screen; inserting a match reaches the record editor.
    window.goToRecord(records.at(2));
    QCOMPARE(session->memoryPanel().shownRecord(), records.at(2));
    QCOMPARE(session->memoryPanel().shownMatches().size(), 1);
    QVERIFY(session->memoryPanel().insertMatch(0));
    auto *edit = window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"));
    QCOMPARE(edit->toPlainText().trimmed(), QStringLiteral("Перевод из памяти"));
    // A row of the Checks window opens its record in the main window.
    session->showChecks();
    ChecksWindow &checks = session->checksWindow();
    checks.setCheckFilter(QStringLiteral("untranslated"));
    QVERIFY(!checks.shownIssues().isEmpty());
    // The command is read before the row is activated and then serves as the expected value for
    // both the main window and the panel.
    const int target = checks.commandOfRow(checks.shownIssues().size() - 1);
    checks.activateRow(checks.shownIssues().size() - 1);
    QCOMPARE(window.shownRecord(), target);
    QCOMPARE(session->memoryPanel().shownRecord(), target);
    // The length's "?×N" names the characters with their substitutes, which the menu applies.
    edit->setPlainText(QStringLiteral("«Стой» — да"));
    auto *length = window.findChild<QLabel *>(QStringLiteral("label_translate_info"));
    QVERIFY(length->text().contains(QStringLiteral("?\u00D73")));
    QVERIFY2(length->toolTip().contains(QStringLiteral("« U+00AB → “ U+201C\n» U+00BB → ” "
                                                       "U+201D\n— U+2014 → ― U+2015")),
             qPrintable(length->toolTip()));
    user.decide.enqueue(Questions::Answer::Yes);
    QVERIFY(session->substituteInShownRecord());
    QCOMPARE(edit->toPlainText().trimmed(), QStringLiteral("“Стой” ― да"));
    QVERIFY(!length->text().contains(QStringLiteral("?\u00D7")));
    QVERIFY(length->toolTip().isEmpty());
    // A TBX termbase adds its terms to the glossary, which the source view then shows.
    user.messages.clear();
    QVERIFY(session->importTbx(QStringLiteral(ZELVAR_TEST_DATA_DIR "/glossary.tbx")));
    QCOMPARE(user.messages.size(), 1);
    QVERIFY2(user.messages[0].startsWith(QStringLiteral("3 terms of ")),
             qPrintable(user.messages[0]));
    const int alan = session->glossary().indexOf(QStringLiteral("アラン"));
    QVERIFY(alan >= 0);
    // Two translations of one term are kept in a single entry, separated by "|".
    QCOMPARE(session->glossary().terms().at(alan).translation, QStringLiteral("Алан|Алана"));
    user.messages.clear();
    // A file that cannot be read must return false and name itself in the one message.
    QVERIFY(!session->importTbx(work.filePath(QStringLiteral("missing.tbx"))));
    QCOMPARE(user.messages.size(), 1);
    QVERIFY(user.messages[0].contains(QStringLiteral("missing.tbx")));
    // The quality menu comes after the others.
    QCOMPARE(window.menuBar()->actions().last()->text(), QStringLiteral("Quality"));
    session->checksWindow().close();
}

// Goes from files on disk to the game-wide windows: it writes a generated game, a project and the
// project's own glossary and substitutes, opens the project, and compares memory and checks with
// what was generated and scanned.
void TestMemoryWindows::gameMemoryFromTheOverview()
{
    // Points the standard locations at Qt's test directories, so that the run does not touch the
    // settings and data of whoever starts it.
    QStandardPaths::setTestModeEnabled(true);
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    GeneratedGame::Options options;
    options.scripts = 4;
    options.recordsPerScript = 30;
    options.tooLongEvery = 0;
    options.unencodableEvery = 0;
    GeneratedGame::Written written;
    QString error;
    QVERIFY2(GeneratedGame::write(work.path(), options, &written, &error), qPrintable(error));
    GameProject project;
    project.scriptFolder = written.gameFolder;
    project.patchFolder = written.patchFolder;
    project.outputFolder = work.filePath(QStringLiteral("out"));
    const QString path = work.filePath(QStringLiteral("game.zgp"));
    QVERIFY2(writeGameProject(path, project, &error), qPrintable(error));

    // The project's glossary and substitutes beside its file.
    QFile glossaryFile(work.filePath(QStringLiteral("game.glossary.csv")));
    QVERIFY(glossaryFile.open(QIODevice::WriteOnly));
    glossaryFile.write("term,translation,note\r\n港町,порт,\r\n");
    glossaryFile.close();
    QFile substitutesFile(work.filePath(QStringLiteral("game.substitutes.csv")));
    QVERIFY(substitutesFile.open(QIODevice::WriteOnly));
    substitutesFile.write("character,substitute\r\n«,<<\r\n");
    substitutesFile.close();

    MainWindow window;
    QualitySession *session = QualitySession::of(&window);
    GameProjectSession *game = GameProjectSession::of(&window);
    QVERIFY(session && game);
    // The spy exists before the project is opened. wait() needs a signal that arrives while it is
    // waiting, so it must come right after each call that starts a scan.
    QSignalSpy scanned(game, &GameProjectSession::scanFinished);
    QVERIFY(game->openProject(path));
    QVERIFY(scanned.wait(30000));
    QCOMPARE(session->glossary().size(), 1);
    QCOMPARE(session->glossary().terms().at(0).translation, QStringLiteral("порт"));
    // A substitute may be longer than the character it replaces, here two characters for one.
    QCOMPARE(session->substitutes().substitute(U'«'), QStringLiteral("<<"));
    // A term added goes into the project's glossary file.
    QVERIFY(game->openScript(0, 1));
    session->showMemoryPanel();
    QVERIFY(session->memoryPanel().shownRecord() >= 0);
    session->memoryPanel().termTranslationEdit()->setText(QStringLiteral("подожди"));
    QTextCursor cursor(session->memoryPanel().sourceView()->document());
    cursor.select(QTextCursor::Document);
    session->memoryPanel().sourceView()->setTextCursor(cursor);
    QVERIFY(!cursor.selectedText().isEmpty());
    QVERIFY(session->memoryPanel().addTermFromSelection());
    // Nothing was saved explicitly in between: adding the term alone must have written the file.
    // The QFile from above is reused, which works because it was closed after writing.
    QVERIFY(glossaryFile.open(QIODevice::ReadOnly));
    QVERIFY(glossaryFile.readAll().contains("подожди"));
    glossaryFile.close();
    session->memoryPanel().close();
    // Every translated record of the game is in the memory, once.
    QCOMPARE(session->memory().size(), written.translated);
    const QString line = GeneratedGame::sourceLines().at(4); // 待って！
    const QVector<MemoryMatch> found = session->memory().matches(line);
    QVERIFY(!found.isEmpty());
    QVERIFY(found[0].exact);
    QCOMPARE(found[0].translation, QStringLiteral("Подожди!"));
    QVERIFY(found[0].origin.startsWith(QStringLiteral("chapter")));
    // Read again, nothing counts twice.
    const int uses = found[0].uses;
    game->rescan();
    QVERIFY(scanned.wait(30000));
    QCOMPARE(session->memory().size(), written.translated);
    QCOMPARE(session->memory().matches(line)[0].uses, uses);

    // The checks of the whole game; a row opens its script at its record.
    QVERIFY(session->showGameChecks());
    GameChecksWindow &checks = session->gameChecksWindow();
    checks.setCheckFilter(QStringLiteral("untranslated"));
    // The expected number comes from the scan results of each script and not from the checks
    // themselves, so the two are compared independently.
    int untranslated = 0;
    for (int i = 0; i < game->overviewModel()->allScans().size(); ++i) {
        const ScriptScan &scan = game->overviewModel()->allScans().at(i);
        untranslated += scan.records - scan.translated;
    }
    QCOMPARE(checks.shownIssues().size(), untranslated);
    const int last = checks.shownIssues().size() - 1;
    // The issue is copied before its row is activated, so the comparisons below do not depend on
    // the list staying as it is. The last row is taken because it lies in a later script than the
    // one already open, which has index 0.
    const QualityChecks::Issue issue = checks.shownIssues().at(last);
    QVERIFY(issue.script > 0);
    checks.activateRow(last);
    const QString opened = window.document().scriptPath();
    QCOMPARE(QFileInfo(opened).fileName(),
             QFileInfo(game->overviewModel()->allScans().at(issue.script).relativePath).fileName());
    // The issue counts records within its script, while the window works with commands, so the
    // number has to be converted by the newly opened document.
    QCOMPARE(window.shownRecord(), window.document().commandOfRecord(issue.record));
    checks.close();
}

// As in the test on one document, the row decides the button and with it the review mark.
void TestMemoryWindows::fillTheOthersOverTheGame_data()
{
    QTest::addColumn<bool>("final");
    QTest::newRow("needs review") << false;
    QTest::newRow("final") << true;
}

// Types one translation in the open script and lets the offer carry it into the rest of the game.
// The other scripts are changed on disk and read again, while the open script is changed in its
// document only, so the two are checked separately.
void TestMemoryWindows::fillTheOthersOverTheGame()
{
    QFETCH(bool, final);
    QStandardPaths::setTestModeEnabled(true);
    TemporaryWorkingDirectory work;
    UserStandIn user;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));
    GeneratedGame::Options options;
    options.scripts = 3;
    options.recordsPerScript = 30;
    // With nothing translated at the start, every translation found afterwards must come from the
    // typing or the fill.
    options.translatedPercent = 0;
    options.scriptsWithoutPatch = 1; // its patch is made by the fill
    options.tooLongEvery = 0;
    options.unencodableEvery = 0;
    GeneratedGame::Written written;
    QString error;
    QVERIFY2(GeneratedGame::write(work.path(), options, &written, &error), qPrintable(error));
    GameProject project;
    project.scriptFolder = written.gameFolder;
    project.patchFolder = written.patchFolder;
    project.outputFolder = work.filePath(QStringLiteral("out"));
    const QString path = work.filePath(QStringLiteral("game.zgp"));
    QVERIFY2(writeGameProject(path, project, &error), qPrintable(error));
    const QString lastPatch = project.patchPath(written.scripts.last());
    // The later check that this patch exists only means something if it was absent before.
    QVERIFY(!QFile::exists(lastPatch));

    MainWindow window;
    QualitySession *session = QualitySession::of(&window);
    GameProjectSession *game = GameProjectSession::of(&window);
    QSignalSpy scanned(game, &GameProjectSession::scanFinished);
    QVERIFY(game->openProject(path));
    QVERIFY(scanned.wait(30000));
    QVERIFY(game->openScript(0, 1));
    TranslationDocument &document = window.document();
    const QVector<int> records = document.recordCommands();
    // openScript(0, 1) put this record on screen, so the text set in the editor below lands here.
    const int typed = records.at(1);
    // Sources are compared in the form key() gives them on both sides, document and scan, as the
    // memory does for its own entries.
    const QString key = TranslationMemory::key(document.sourceText(typed));
    // Every record of that source in the game, the typed one aside.
    int others = -1;
    int otherScriptsHolding = 0;
    for (const ScriptScan &scan : game->overviewModel()->allScans()) {
        bool holds = false;
        for (const ScannedRecord &row : scan.rows) {
            if (TranslationMemory::key(row.source) == key) {
                ++others;
                holds = true;
            }
        }
        // The conditional operator binds last, so this reads as (holds and not the open script) ?
        // 1 : 0.
        otherScriptsHolding += holds && scan.relativePath != written.scripts.first() ? 1 : 0;
    }
    // Of three scripts one is open, so both others must hold the source. That includes the one
    // without a patch, which the check on lastPatch relies on.
    QVERIFY(otherScriptsHolding >= 2);
    window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"))
        ->setPlainText(QStringLiteral("Перевод"));
    // Leaving the typed record is what brings up the offer, whose count now covers the whole game.
    window.goToRecord(records.at(2));
    MemoryPanel &panel = session->memoryPanel();
    QVERIFY(panel.isFillOffered());
    QCOMPARE(panel.fillOfferText(),
             QStringLiteral("%1 other records have this source").arg(others));
    user.messages.clear();
    panel
        .findChild<QPushButton *>(final ? QStringLiteral("fillFinal")
                                        : QStringLiteral("fillNeedsReview"))
        ->click();
    // The fill starts a new scan. Until it has finished, the overview still describes the files as
    // they were.
    QVERIFY(scanned.wait(30000));
    QCOMPARE(user.messages.size(), 1);
    QVERIFY2(user.messages[0].contains(
                 QStringLiteral("filled in %1 other scripts").arg(otherScriptsHolding)),
             qPrintable(user.messages[0]));
    QVERIFY(QFile::exists(lastPatch));
    // The game read again: every record of the source translated, marked as asked; no other.
    int filled = 0;
    for (const ScriptScan &scan : game->overviewModel()->allScans()) {
        const bool open = scan.relativePath == written.scripts.first();
        for (const ScannedRecord &row : scan.rows) {
            if (open)
                continue; // the open script's fill waits in its document for a save
            const bool same = TranslationMemory::key(row.source) == key;
            // Compared for every record, not just the matching ones, so a record filled by mistake
            // fails here too.
            QCOMPARE(bool(row.flags & RecordStatus::Translated), same);
            if (!same)
                continue;
            ++filled;
            QCOMPARE(row.translation.trimmed(), QStringLiteral("Перевод"));
            QCOMPARE(row.needsReview, !final);
        }
    }
    // The fill in the open script is read from the document. The typed record is skipped, as it
    // was left out of "others", so the two loops together must reach that number.
    for (const int command : records) {
        if (command == typed || TranslationMemory::key(document.sourceText(command)) != key)
            continue;
        ++filled;
        QCOMPARE(document.text(command).trimmed(), QStringLiteral("Перевод"));
        QCOMPARE(document.needsReview(command), !final);
    }
    QCOMPARE(filled, others);

    // Taken back: the other scripts' records are untranslated again, their patches saved.
    user.messages.clear();
    // Returns how many scripts were put back. The open script is not among them, and the second
    // call at the end finds nothing left to undo.
    QCOMPARE(session->undoGameFill(), otherScriptsHolding);
    QVERIFY(scanned.wait(30000));
    for (const ScriptScan &scan : game->overviewModel()->allScans()) {
        if (scan.relativePath == written.scripts.first())
            continue;
        for (const ScannedRecord &row : scan.rows)
            QVERIFY(!(row.flags & RecordStatus::Translated));
    }
    QCOMPARE(session->undoGameFill(), 0);
}

QTEST_MAIN(TestMemoryWindows)
#include "tst_memory_windows.moc"
