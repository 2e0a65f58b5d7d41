/*
 * Checks how a translation document changes, undoes, saves and loads the texts and review marks of
 * a script's records. Most tests build a Fixture, change records through the document by command
 * index, then compare the text, the unsaved state, the history size or the list of commands that
 * an undo or redo returns. Where a test needs a different walk or a real script path it sets up
 * the document by hand, in the same order: fill the model, reset, then type. The tests with
 * several cases take their rows from the slot of the same name ending in _data. The last two tests
 * go through the model's own file calls and collect the messages shown to the user.
 */
#include "ModelFixture.h"
#include "script/ReviewMarks.h"
#include "script/TextCodecs.h"
#include "script/TranslationDocument.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// The codec is looked up by name and belongs to Qt, so callers must not delete it. Qt returns null
// for a name it doesn't know.
QTextCodec *shiftJis()
{
    return QTextCodec::codecForName("Shift-JIS");
}

// Four records with other commands between them, so that command indices and record numbers
// differ: records at commands 1, 3, 5 and 7.
void fillScript(DatObject &model)
{
    CommandList list;
    // This takes command 0, so the dialogue of pass i lands at command 2 * i + 1 and its jump at 2
    // * i + 2. For i = 2 that is 5 and 6.
    list.end();
    for (int i = 0; i < 4; ++i) {
        list.dialogue(QByteArray("v") + QByteArray::number(i),
                      ScriptBuilder::sjis(QStringLiteral("source %1").arg(i)));
        list.jump(0);
    }
    // The sources were built as Shift-JIS bytes, so the model gets the same codec to read them
    // back as "source 0" to "source 3".
    model.sourceCodec = shiftJis();
    list.fill(model);
}

// A walk that ran and filled the model, with the other facts left at their defaults. The document
// accepts it for saving a script; the refusal rows start from a copy of it and change one fact.
WalkFacts plainWalk()
{
    WalkFacts walk;
    walk.ran = true;
    walk.filled = true;
    return walk;
}

// A document over a model of its own, freshly walked.
struct Fixture {
    TranslationDocument document;
    QVector<int> records;
    Fixture()
    {
        // The order matters: the script goes into the document's own model, reset starts the
        // document on it, and the record commands are read last, once there is a script to number.
        fillScript(document.model());
        document.reset(QStringLiteral("s.dat"), plainWalk());
        records = document.recordCommands();
    }
    // Turns a record number into a command index, so r(2) is 5. Number 4 is already out of range
    // here, and QVector::at asserts on it in a debug build.
    int r(int number) const { return records.at(number); }
    // The source with its closing line feed, which is what text() gives for a record that has no
    // stored entry. A stored entry can hold the source without the line feed, so some tests
    // compare with sourceText() itself.
    QString source(int number) const { return withClosingLineFeed(document.sourceText(r(number))); }
};

} // namespace

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system. The macro has to stand
// outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(WalkFacts)

class TestTranslationDocument : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests in the order declared here. A slot ending in _data
    // is no test: it gives the rows for the function it is named after, which then runs once per
    // row. No test relies on another, as each builds its own document or model.
    void recordsAreNumberedInCommandOrder();
    void typingInOneRecordIsOneStep();
    void showingARecordIsNoStep();
    void undoAndRedoGoAcrossRecords();
    void undoSurvivesAReplaceAndAnImport();
    void undoInOneRecordLeavesTheOthers();
    void undoInOneRecordRefusesAStepOthersBuiltOn();
    void aNewStepDropsTheRedoOfItsRecords();
    void reviewMarksAreSteps();
    void changedSourceGoesWithTheTranslatorsAnswer_data();
    void changedSourceGoesWithTheTranslatorsAnswer();
    void unsavedState_data();
    void unsavedState();
    void signalsFollowTheChanges();
    void saveProblems_data();
    void saveProblems();
    void scriptSaveRefusals_data();
    void scriptSaveRefusals();
    void savingAScriptKeepsWhatItLostUnsaved();
    void patchWithReviewMarksRoundTrips();
    void patchCountQuestion_data();
    void patchCountQuestion();
    void aRefusedPatchChangesNothing();
    void recoveryIsRestoredAsAnUnsavedStep();
    void changesBehindTheDocumentLeaveTheHistory();
    void userReadsNameTheFile_data();
    void userReadsNameTheFile();
    void userWritesReportOnceWritten_data();
    void userWritesReportOnceWritten();
};

void TestTranslationDocument::recordsAreNumberedInCommandOrder()
{
    Fixture f;
    QCOMPARE(f.records, (QVector<int>{1, 3, 5, 7}));
    // The two lookups are inverses: command 5 holds record 2. Outside their range both answer -1:
    // command 2 is a jump, and the last of the four records has number 3.
    QCOMPARE(f.document.recordNumber(5), 2);
    QCOMPARE(f.document.recordNumber(2), -1);
    QCOMPARE(f.document.commandOfRecord(3), 7);
    QCOMPARE(f.document.commandOfRecord(4), -1);
    // Nothing is stored by asking.
    QCOMPARE(f.document.text(f.r(0)), f.source(0));
    QVERIFY(f.document.model().localizedTexts.isEmpty());
}

// Successive typeText calls on one record merge into one step, so three keystrokes leave a history
// of one.
void TestTranslationDocument::typingInOneRecordIsOneStep()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("Д\n"));
    f.document.typeText(f.r(0), QStringLiteral("Да\n"));
    f.document.typeText(f.r(0), QStringLiteral("Да!\n"));
    QCOMPARE(f.document.historySize(), 1);
    QCOMPARE(f.document.model().localizedText(f.r(0)), QStringLiteral("Да!\n"));
    // The merged step keeps its two ends and nothing between them: undo goes straight to the
    // source, redo straight to the last text typed.
    f.document.undo();
    QCOMPARE(f.document.text(f.r(0)), f.source(0));
    QVERIFY(!f.document.isModified());
    f.document.redo();
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("Да!\n"));

    // A step ends the typing: what follows is a step of its own.
    f.document.endTyping();
    f.document.typeText(f.r(0), QStringLiteral("Да!!\n"));
    QCOMPARE(f.document.historySize(), 2);
    // Typing back to where the step began leaves no step.
    f.document.typeText(f.r(0), QStringLiteral("Да!\n"));
    // The second step began at "Да!", so once that text is back the step changes nothing and is
    // dropped. The first step stays, hence 1 and not 0.
    QCOMPARE(f.document.historySize(), 1);
}

void TestTranslationDocument::showingARecordIsNoStep()
{
    Fixture f;
    // The editor stores a record it shows with its closing line feed.
    f.document.typeText(f.r(1), f.source(1));
    // The source is recognised with its closing line feed and without it. If either form counted
    // as a change, merely moving through the records would fill the history and mark the document
    // unsaved.
    f.document.typeText(f.r(1), f.document.sourceText(f.r(1)));
    QCOMPARE(f.document.historySize(), 0);
    QVERIFY(!f.document.isModified());
    QVERIFY(!f.document.canUndo());
    // Nor is a command that is no record.
    f.document.typeText(2, QStringLiteral("x"));
    QCOMPARE(f.document.historySize(), 0);
    // -1 means that the model has no entry: command 2 is a jump, and the typing there was ignored
    // rather than stored.
    QCOMPARE(f.document.model().findLocalizedText(2), -1);
}

void TestTranslationDocument::undoAndRedoGoAcrossRecords()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("A\n"));
    f.document.typeText(f.r(1), QStringLiteral("B\n"));
    // This makes three steps: typing in a second record does not join the typing in the first, and
    // setText is a step of its own under the label it is given.
    QVERIFY(f.document.setText(f.r(2), QStringLiteral("C\n"), QStringLiteral("Cyrillic -> Latin")));
    QCOMPARE(f.document.undoText(), QStringLiteral("Cyrillic -> Latin"));
    // undo and redo return the commands they changed, newest step first for undo, so a caller can
    // tell which records to refresh.
    QCOMPARE(f.document.undo(), (QVector<int>{f.r(2)}));
    QCOMPARE(f.document.undo(), (QVector<int>{f.r(1)}));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("A\n"));
    QCOMPARE(f.document.text(f.r(1)), f.source(1));
    QCOMPARE(f.document.text(f.r(2)), f.source(2));
    // Steps made by typeText carry this label. Two steps are undone now, and the next to redo is
    // the one undone last, the typing in record 1.
    QCOMPARE(f.document.redoText(), QStringLiteral("typing"));
    QCOMPARE(f.document.redo(), (QVector<int>{f.r(1)}));
    QCOMPARE(f.document.redo(), (QVector<int>{f.r(2)}));
    QVERIFY(!f.document.canRedo());
    // With nothing left to redo, the call returns an empty list and leaves the texts alone.
    QCOMPARE(f.document.redo(), QVector<int>());
    QCOMPARE(f.document.text(f.r(2)), QStringLiteral("C\n"));
}

void TestTranslationDocument::undoSurvivesAReplaceAndAnImport()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("первая глава\n"));
    QVector<RecordChange> replace(2);
    // A change names its record by command index, not by record number.
    replace[0].command = f.r(0);
    replace[0].text = QStringLiteral("вторая глава\n");
    replace[1].command = f.r(3);
    replace[1].text = QStringLiteral("вторая\n");
    // The result is the number of records changed. Both go into one step, so a single undo below
    // takes them back together.
    QCOMPARE(f.document.changeRecords(QStringLiteral("replace"), replace), 2);
    RecordChange imported;
    imported.command = f.r(1);
    imported.text = QStringLiteral("импорт\n");
    // The text and the review mark go in by the same change and so share a step: the one undo
    // below removes both.
    imported.changesReview = true;
    imported.review.needsReview = true;
    QCOMPARE(f.document.changeRecords(QStringLiteral("import"), {imported}), 1);
    QVERIFY(f.document.needsReview(f.r(1)));

    f.document.undo();
    // The record holds its source again, as the replace's entries left it.
    QCOMPARE(f.document.text(f.r(1)), f.document.sourceText(f.r(1)));
    // isTranslated goes by the text and not by whether an entry exists: record 1 has an entry by
    // now, but that entry holds the source.
    QVERIFY(!f.document.isTranslated(f.r(1)));
    QVERIFY(!f.document.needsReview(f.r(1)));
    f.document.undo();
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("первая глава\n"));
    QCOMPARE(f.document.text(f.r(3)), f.source(3));
    // The typing before the replace is still there to undo.
    f.document.undo();
    QCOMPARE(f.document.text(f.r(0)), f.source(0));
    QVERIFY(!f.document.isModified());
    // A record reached by a change has its entry, and so do the records before it.
    QVERIFY(f.document.model().findLocalizedText(f.r(2)) != -1);
}

void TestTranslationDocument::undoInOneRecordLeavesTheOthers()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("A\n"));
    f.document.typeText(f.r(1), QStringLiteral("B\n"));
    // The step taken back is the newest one that touches this record, even though record 1 was
    // typed in later. A plain undo would have taken record 1's step.
    QCOMPARE(f.document.undoInRecord(f.r(0)), (QVector<int>{f.r(0)}));
    QCOMPARE(f.document.text(f.r(0)), f.source(0));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("B\n"));
    QVERIFY(!f.document.canUndoInRecord(f.r(0)));
    QCOMPARE(f.document.undoInRecord(f.r(0)), QVector<int>());
    QVERIFY(f.document.canRedoInRecord(f.r(0)));
    // Redo is kept apart by record too: nothing of record 1 was undone, so it has nothing to redo.
    QVERIFY(!f.document.canRedoInRecord(f.r(1)));
    QCOMPARE(f.document.redoInRecord(f.r(0)), (QVector<int>{f.r(0)}));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("A\n"));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("B\n"));
}

// A step over several records is undone as a whole, so it can go only while it is the newest step
// in each record it touches. Here the replace sets X and Y, then typing turns Y into Yz, and the
// replace is held until that typing is undone.
void TestTranslationDocument::undoInOneRecordRefusesAStepOthersBuiltOn()
{
    Fixture f;
    QVector<RecordChange> replace(2);
    replace[0].command = f.r(0);
    replace[0].text = QStringLiteral("X\n");
    replace[1].command = f.r(1);
    replace[1].text = QStringLiteral("Y\n");
    f.document.changeRecords(QStringLiteral("replace"), replace);
    f.document.typeText(f.r(1), QStringLiteral("Yz\n"));
    // Undoing the replace from record 0 would also take back record 1 under the typing there.
    QVERIFY(!f.document.canUndoInRecord(f.r(0)));
    QCOMPARE(f.document.undoInRecord(f.r(0)), QVector<int>());
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("X\n"));
    // Record 1 undoes its typing, then the replace as a whole.
    f.document.undoInRecord(f.r(1));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("Y\n"));
    // The replace is now the newest step in both records, so undoing it from record 0 reports
    // record 1 as well.
    QCOMPARE(f.document.undoInRecord(f.r(0)), (QVector<int>{f.r(0), f.r(1)}));
    QCOMPARE(f.document.text(f.r(0)), f.source(0));
    QCOMPARE(f.document.text(f.r(1)), f.source(1));
}

void TestTranslationDocument::aNewStepDropsTheRedoOfItsRecords()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("A\n"));
    f.document.typeText(f.r(1), QStringLiteral("B\n"));
    f.document.undoInRecord(f.r(0));
    f.document.undoInRecord(f.r(1));
    QVERIFY(f.document.canRedoInRecord(f.r(0)));
    // Redoing the old step of record 0 would overwrite this text, so that step is dropped. The
    // undone step of record 1 has no record in common with it.
    f.document.typeText(f.r(0), QStringLiteral("C\n"));
    QVERIFY(!f.document.canRedoInRecord(f.r(0)));
    // Record 1's undone step stays to be redone.
    QCOMPARE(f.document.redo(), (QVector<int>{f.r(1)}));
    QCOMPARE(f.document.text(f.r(1)), QStringLiteral("B\n"));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("C\n"));
}

void TestTranslationDocument::reviewMarksAreSteps()
{
    Fixture f;
    QVERIFY(f.document.setNeedsReview(f.r(2), true));
    // The setters return whether something changed. Setting the same mark again gives false and
    // adds no step; otherwise the two undos below would not get back to the unmarked state.
    QVERIFY(!f.document.setNeedsReview(f.r(2), true));
    QVERIFY(f.document.setNote(f.r(2), QStringLiteral("имя?")));
    // The marks are indexed by record number, while the document's own methods take the command:
    // record 2 here is command 5.
    QCOMPARE(f.document.reviewMarks().note(2), QStringLiteral("имя?"));
    QVERIFY(f.document.isModified());
    // A mark is enough to make a record modified, although its text is still the source.
    QVERIFY(f.document.isRecordModified(f.r(2)));
    QCOMPARE(f.document.modifiedRecords(), (QList<int>{f.r(2)}));
    f.document.undo();
    QCOMPARE(f.document.note(f.r(2)), QString());
    QVERIFY(f.document.needsReview(f.r(2)));
    f.document.undo();
    QVERIFY(!f.document.needsReview(f.r(2)));
    QVERIFY(!f.document.isModified());
    // An index that is no record is refused with false, as with typing at such a command.
    QVERIFY(!f.document.setNote(-5, QStringLiteral("x")));
}

void TestTranslationDocument::changedSourceGoesWithTheTranslatorsAnswer_data()
{
    QTest::addColumn<QString>("answer");
    // True where the sourceChanged mark must be gone after the answer. A text given anew or an
    // explicit review settles the changed source; a text carried over again, the same text shown
    // or a note does not.
    QTest::addColumn<bool>("clears");
    QTest::addRow("typing") << "typing" << true;
    QTest::addRow("a new text") << "text" << true;
    QTest::addRow("a new text with the record's marks") << "fill" << true;
    QTest::addRow("carried over once more") << "carried" << false;
    QTest::addRow("reviewed") << "reviewed" << true;
    QTest::addRow("the text shown with its line feed") << "shown" << false;
    QTest::addRow("a note") << "note" << false;
}

void TestTranslationDocument::changedSourceGoesWithTheTranslatorsAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, clears);
    Fixture f;
    // There is no closing line feed here, so that the "shown" row can hand the same text back with
    // one and prove that this is no answer.
    QVERIFY(f.document.setText(f.r(1), QStringLiteral("перенесено"), QStringLiteral("migration")));
    // Starting from the record's present review keeps whatever else it holds; just the two flags
    // are changed.
    RecordReview carried = f.document.review(f.r(1));
    carried.needsReview = true;
    carried.sourceChanged = true;
    QVERIFY(f.document.setReview(f.r(1), carried, QStringLiteral("migration")));
    // Counted after the two setup steps. An answer that clears the mark must add exactly one to
    // this, which shows that the text and the mark change together.
    const int steps = f.document.historySize();
    if (answer == QLatin1String("typing"))
        f.document.typeText(f.r(1), QStringLiteral("перенесено!\n"));
    else if (answer == QLatin1String("text"))
        QVERIFY(f.document.setText(f.r(1), QStringLiteral("новое"), QStringLiteral("replace")));
    else if (answer == QLatin1String("fill") || answer == QLatin1String("carried")) {
        // As a fill from the memory gives it: the record's marks, needs review kept.
        RecordChange change;
        change.command = f.r(1);
        change.text = QStringLiteral("из памяти");
        change.changesReview = true;
        // This copy still has sourceChanged set. In the "fill" row the mark must go all the same,
        // because the text is new; carriedOverChangedSource, set in the "carried" row, is what
        // keeps it.
        change.review = f.document.review(f.r(1));
        change.carriedOverChangedSource = answer == QLatin1String("carried");
        QCOMPARE(f.document.changeRecords(QStringLiteral("fill"), {change}), 1);
        // needsReview stays in both rows as the change gave it, even where sourceChanged goes: the
        // two flags are settled separately.
        QVERIFY(f.document.needsReview(f.r(1)));
    } else if (answer == QLatin1String("reviewed"))
        QVERIFY(f.document.setNeedsReview(f.r(1), false));
    else if (answer == QLatin1String("shown"))
        f.document.typeText(f.r(1), QStringLiteral("перенесено\n"));
    else
        QVERIFY(f.document.setNote(f.r(1), QStringLiteral("имя?")));
    QCOMPARE(f.document.review(f.r(1)).sourceChanged, !clears);
    // Record 1 is the one record marked in this document, so the count can be only 1 or 0.
    QCOMPARE(f.document.reviewMarks().sourceChangedCount(), clears ? 0 : 1);
    // The mark comes back with an undo of the answer, in the same step.
    if (clears) {
        QCOMPARE(f.document.historySize(), steps + 1);
        f.document.undo();
        QVERIFY(f.document.review(f.r(1)).sourceChanged);
        QCOMPARE(f.document.text(f.r(1)), QStringLiteral("перенесено"));
    }
}

void TestTranslationDocument::unsavedState_data()
{
    // The test matches these words by whole, by beginning and by ending, so their spelling decides
    // what runs: "note, save script" sets a note and then saves the script.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("modified");
    QTest::addRow("typed") << "type" << true;
    QTest::addRow("typed back to the source") << "type back" << false;
    QTest::addRow("typed, then undone") << "undo" << false;
    QTest::addRow("typed, then the patch saved") << "save patch" << false;
    // Unsaved means different from what was last saved, not different from the source: after the
    // save, undoing back to the source is itself an unsaved change.
    QTest::addRow("typed, saved, then undone") << "save, undo" << true;
    QTest::addRow("typed, then the script saved") << "save script" << false;
    // Saving the script settles texts but not review marks, so the note remains unsaved.
    QTest::addRow("a note, then the script saved") << "note, save script" << true;
}

void TestTranslationDocument::unsavedState()
{
    QFETCH(QString, action);
    QFETCH(bool, modified);
    QTemporaryDir dir;
    Fixture f;
    QString error;
    if (action.startsWith(QLatin1String("note")))
        f.document.setNote(f.r(0), QStringLiteral("a note"));
    else
        f.document.typeText(f.r(0), QStringLiteral("Перевод\n"));
    if (action == QLatin1String("type back"))
        f.document.typeText(f.r(0), f.document.sourceText(f.r(0)));
    if (action == QLatin1String("undo"))
        f.document.undo();
    // The two beginnings cover "save patch" and "save, undo". "save script" matches neither and is
    // handled below.
    if (action.startsWith(QLatin1String("save patch")) || action.startsWith(QLatin1String("save,")))
        QVERIFY2(f.document.savePatch(dir.filePath("s.ztp"), &error), qPrintable(error));
    if (action.endsWith(QLatin1String("save script"))) {
        QByteArray script;
        // No file is written here: buildScript gives the bytes, and the document takes its texts
        // as saved once markScriptSaved is called with the codec used and the path.
        QVERIFY2(f.document.buildScript(shiftJis(), &script, &error), qPrintable(error));
        f.document.markScriptSaved(shiftJis(), dir.filePath("out.dat"));
    }
    // The comma keeps this to "save, undo", where the undo must come after the save. The plain
    // "undo" row has had its undo above.
    if (action.endsWith(QLatin1String(", undo")))
        f.document.undo();
    QCOMPARE(f.document.isModified(), modified);
    QCOMPARE(f.document.isRecordModified(f.r(0)), modified);
}

void TestTranslationDocument::signalsFollowTheChanges()
{
    Fixture f;
    // The spies count from here on, so signals sent while the fixture was set up are not among
    // them.
    QSignalSpy modified(&f.document, &TranslationDocument::modifiedChanged);
    QSignalSpy text(&f.document, &TranslationDocument::recordTextChanged);
    QSignalSpy review(&f.document, &TranslationDocument::reviewChanged);
    QSignalSpy changed(&f.document, &TranslationDocument::recordsChanged);
    QSignalSpy canUndo(&f.document, &TranslationDocument::canUndoChanged);
    QSignalSpy canRedo(&f.document, &TranslationDocument::canRedoChanged);
    QSignalSpy reset(&f.document, &TranslationDocument::recordsReset);

    f.document.typeText(f.r(1), QStringLiteral("a\n"));
    f.document.typeText(f.r(1), QStringLiteral("ab\n"));
    // Both keystrokes belong to one step, yet each sends recordTextChanged. modifiedChanged and
    // canUndoChanged come when their value flips, which happened once, at the first keystroke.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.first().first().toBool(), true);
    QCOMPARE(text.count(), 2);
    QCOMPARE(text.last().first().toInt(), f.r(1));
    QCOMPARE(canUndo.count(), 1);
    f.document.setNeedsReview(f.r(3), true);
    QCOMPARE(review.count(), 1);
    QCOMPARE(review.first().first().toInt(), f.r(3));
    // recordsChanged carries a list of commands, and a change of marks alone sends it too.
    QCOMPARE(changed.last().first().value<QVector<int>>(), (QVector<int>{f.r(3)}));

    // Two steps are undone, the mark and then the typing. The first undo makes redo possible, and
    // the second leaves nothing to undo and nothing unsaved: canRedo flips once, while the other
    // two reach their second flip.
    f.document.undo();
    f.document.undo();
    QCOMPARE(modified.count(), 2);
    QCOMPARE(modified.last().first().toBool(), false);
    QCOMPARE(canUndo.count(), 2);
    QCOMPARE(canUndo.last().first().toBool(), false);
    QCOMPARE(canRedo.count(), 1);

    // The model is filled again before reset, as in Fixture. Two undone steps are still waiting at
    // this point, so reset has to drop them, and canRedo flips for the second time.
    fillScript(f.document.model());
    f.document.reset(QStringLiteral("t.dat"), plainWalk());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(canRedo.count(), 2);
    QVERIFY(!f.document.canRedo());
}

void TestTranslationDocument::saveProblems_data()
{
    QTest::addColumn<QString>("text");
    // Compared in the rows that are too long; the others give 0.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("tooLong");
    QTest::addColumn<int>("lost");
    // The limit is 156 bytes with the line feed counted: 155 + 1 = 156 fits, and 156 + 1 = 157
    // below does not.
    QTest::addRow("155 bytes and the line feed fit")
        << QString(155, QLatin1Char('a')) + QLatin1Char('\n') << 0 << false << 0;
    // Measured as it will be written: the stored text as it is, no line feed added.
    QTest::addRow("156 bytes without a line feed fit")
        << QString(156, QLatin1Char('a')) << 0 << false << 0;
    QTest::addRow("156 bytes and the line feed are too long")
        << QString(156, QLatin1Char('a')) + QLatin1Char('\n') << 157 << true << 0;
    // Length is counted in bytes of the target codec, not in letters. This letter takes two bytes
    // in Shift-JIS, so 78 letters make 156 and fit, while 79 make 158.
    QTest::addRow("78 Cyrillic letters fit in Shift-JIS")
        << QString(78, QChar(0x0414)) << 0 << false << 0;
    QTest::addRow("79 Cyrillic letters are too long in Shift-JIS")
        << QString(79, QChar(0x0414)) << 158 << true << 0;
    // Shift-JIS has the Cyrillic letters but not these two quotation marks, so two characters are
    // lost. The text is short, so this is a loss without a length problem.
    QTest::addRow("guillemets cannot be written") << QStringLiteral("«Да»\n") << 0 << false << 2;
}

void TestTranslationDocument::saveProblems()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(bool, tooLong);
    QFETCH(int, lost);
    Fixture f;
    f.document.typeText(f.r(2), text);
    const QVector<SaveProblem> problems = f.document.saveProblems(shiftJis());
    const QString question =
        f.document.saveProblemsQuestion(shiftJis(), QStringLiteral("Shift-JIS"));
    // No problems means an empty question, which tells the caller that there is nothing to ask
    // before saving.
    if (!tooLong && lost == 0) {
        QVERIFY(problems.isEmpty());
        QVERIFY(question.isEmpty());
        return;
    }
    // Problems are gathered by record: two lost characters still make one entry, with the 2 in its
    // occurrences.
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().command, f.r(2));
    QCOMPARE(problems.first().tooLong, tooLong);
    QCOMPARE(problems.first().lost.occurrences, lost);
    if (tooLong)
        QCOMPARE(problems.first().bytes, bytes);
    // The question names the command index, 5 for record 2, not the record number.
    QVERIFY(question.contains(QStringLiteral("command %1: ").arg(f.r(2))));
    QVERIFY(question.endsWith(QStringLiteral("Save the script anyway?")));
}

void TestTranslationDocument::scriptSaveRefusals_data()
{
    QTest::addColumn<WalkFacts>("walk");
    // The beginning of the expected message, or empty for a walk that may be saved.
    QTest::addColumn<QString>("refusal");
    WalkFacts plain = plainWalk();
    QTest::addRow("a plain walk saves") << plain << QString();
    // Left at its defaults, a WalkFacts says that no walk ran.
    WalkFacts none;
    QTest::addRow("no walk") << none << "There is no script to save";
    // This row and the two after it change one fact of a good walk, so a refusal can come from
    // that fact alone.
    WalkFacts jumps = plain;
    jumps.followedJumps = true;
    QTest::addRow("goto followed") << jumps << "This script was walked with";
    WalkFacts offset = plain;
    offset.startOffset = 20;
    QTest::addRow("began at 20") << offset << "The last walk began at offset 20";
    WalkFacts stopped = plain;
    stopped.stoppedEarly = true;
    QTest::addRow("stopped early") << stopped << "The walk of this script stopped";
}

void TestTranslationDocument::scriptSaveRefusals()
{
    QFETCH(WalkFacts, walk);
    QFETCH(QString, refusal);
    // Built by hand because Fixture resets with a plain walk, and here the walk is what varies.
    TranslationDocument document;
    fillScript(document.model());
    document.reset(QStringLiteral("s.dat"), walk);
    document.typeText(document.commandOfRecord(0), QStringLiteral("Раз\n"));
    QByteArray script;
    QString error;
    const bool built = document.buildScript(shiftJis(), &script, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(built, qPrintable(error));
        // The length of 4 keeps the zero byte in the comparison. Without it QByteArray would stop
        // at the zero and compare three bytes.
        QVERIFY(script.startsWith(QByteArray("OBJ\0", 4)));
        QVERIFY(document.scriptSaveRefusal().isEmpty());
        return;
    }
    QVERIFY(!built);
    // A refused build must leave the output empty, so that a caller can't write half a script.
    QVERIFY(script.isEmpty());
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral(" Nothing was written.")));
    // The same refusal can be asked for without building, so a caller can learn it beforehand.
    QCOMPARE(document.scriptSaveRefusal(), error);
}

void TestTranslationDocument::savingAScriptKeepsWhatItLostUnsaved()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("«Да»\n"));
    f.document.typeText(f.r(1), QStringLiteral("Да\n"));
    f.document.endTyping();
    QByteArray script;
    QString error;
    // Lost characters do not stop the build. The loss shows in what markScriptSaved then counts as
    // saved: record 1 went in whole, record 0 did not and stays modified.
    QVERIFY(f.document.buildScript(shiftJis(), &script, &error));
    f.document.markScriptSaved(shiftJis(), QStringLiteral("out.dat"));
    QCOMPARE(f.document.modifiedRecords(), (QList<int>{f.r(0)}));
    // CP1251 holds them.
    f.document.markScriptSaved(QTextCodec::codecForName("CP1251"), QStringLiteral("out.dat"));
    QVERIFY(!f.document.isModified());
}

void TestTranslationDocument::patchWithReviewMarksRoundTrips()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ztp");
    Fixture f;
    f.document.typeText(f.r(1), QStringLiteral("Перевод\n"));
    f.document.setNeedsReview(f.r(1), true);
    // A note on a record whose text is untouched, so the marks must be saved for records without a
    // translation as well.
    f.document.setNote(f.r(3), QStringLiteral("проверить имя"));
    QSignalSpy saved(&f.document, &TranslationDocument::patchSaved);
    QString error;
    QVERIFY2(f.document.savePatch(path, &error), qPrintable(error));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(f.document.patchPath(), path);
    // The marks go into a file of their own, whose path is derived from the patch's path.
    QVERIFY(QFile::exists(reviewFilePath(path)));
    QVERIFY(!f.document.isModified());

    Fixture g;
    g.document.typeText(g.r(0), QStringLiteral("лишнее\n"));
    PatchFile file;
    // Loading takes three calls: parsePatch reads the patch and its marks into file,
    // patchCountQuestion says whether to ask the user, and loadPatch applies it. The real path is
    // passed along with the bytes because the marks are found from it.
    QVERIFY2(g.document.parsePatch(path, readFile(path), &file, &error), qPrintable(error));
    QVERIFY(file.marksMatchPatch);
    QVERIFY(g.document.patchCountQuestion(file).isEmpty());
    QVERIFY2(g.document.loadPatch(file, &error), qPrintable(error));
    QCOMPARE(g.document.patchPath(), path);
    QCOMPARE(g.document.text(g.r(1)), QStringLiteral("Перевод\n"));
    QVERIFY(g.document.needsReview(g.r(1)));
    QCOMPARE(g.document.note(g.r(3)), QStringLiteral("проверить имя"));
    QCOMPARE(g.document.reviewMarks(), f.document.reviewMarks());
    // The patch holds the record's source, so what was typed there is gone and saved.
    QVERIFY(!g.document.isTranslated(g.r(0)));
    QVERIFY(!g.document.isModified());
    // Loading is one step: undone, the texts and marks before it come back, now unsaved.
    QCOMPARE(g.document.undoText(), QStringLiteral("load patch"));
    g.document.undo();
    QCOMPARE(g.document.text(g.r(0)), QStringLiteral("лишнее\n"));
    QCOMPARE(g.document.text(g.r(1)), g.source(1));
    QVERIFY(g.document.reviewMarks().isEmpty());
    QVERIFY(g.document.isModified());
}

void TestTranslationDocument::patchCountQuestion_data()
{
    QTest::addColumn<int>("texts");
    QTest::addColumn<bool>("asks");
    QTest::addRow("as many texts as records") << 4 << false;
    QTest::addRow("fewer texts") << 2 << true;
    QTest::addRow("more texts") << 6 << true;
}

void TestTranslationDocument::patchCountQuestion()
{
    QFETCH(int, texts);
    QFETCH(bool, asks);
    Fixture f;
    // The length of 4 takes in the zero that ends the literal, which is part of the header. The
    // next two bytes are the number of texts, low byte first, and the texts follow, each ended by
    // a zero.
    QByteArray bytes("ZTP", 4);
    bytes.append(char(texts));
    bytes.append('\0');
    for (int i = 0; i < texts; ++i)
        bytes += "t" + QByteArray::number(i) + QByteArray(1, '\0');
    PatchFile file;
    QString error;
    // The bytes are handed in, so nothing has to exist at this path, and having no marks beside
    // the patch does not fail the parse.
    QVERIFY2(f.document.parsePatch(QStringLiteral("/nowhere/p.ztp"), bytes, &file, &error),
             qPrintable(error));
    const QString question = f.document.patchCountQuestion(file);
    QCOMPARE(!question.isEmpty(), asks);
    if (asks)
        QVERIFY(question.startsWith(QStringLiteral("/nowhere/p.ztp\n")));
    // The question does not block anything: loadPatch applies the patch whatever the count.
    QVERIFY2(f.document.loadPatch(file, &error), qPrintable(error));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("t0"));
    // With 2 texts, records 2 and 3 keep their source. With 6, t4 and t5 have no record to go to,
    // and loading still succeeds.
    QCOMPARE(f.document.text(f.r(3)), texts >= 4 ? QStringLiteral("t3") : f.source(3));
    QVERIFY(!f.document.isModified());
}

void TestTranslationDocument::aRefusedPatchChangesNothing()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("мой\n"));
    PatchFile file;
    QString error;
    // The letters at the start are compared with their case, so "ztp" is refused during parsing.
    QVERIFY(!f.document.parsePatch(QStringLiteral("p.ztp"), QByteArray("ztp\0\1\0a\0", 8), &file,
                                   &error));
    QCOMPARE(error, QStringLiteral("This is not 'Zelvar Text Patch' file!"));
    // A text holding a control character no source holds: UTF-16 read as UTF-8.
    QByteArray damaged("ZTP\0\1\0", 6);
    damaged += QByteArray("a\x01", 2) + QByteArray(1, '\0');
    QVERIFY(f.document.parsePatch(QStringLiteral("p.ztp"), damaged, &file, &error));
    // Parsing lets the control character pass, and loadPatch is what refuses it. It must do so
    // before it touches anything: the typed text, the single step in the history and the empty
    // patch path all stay as they were.
    QVERIFY(!f.document.loadPatch(file, &error));
    QVERIFY(error.contains(QStringLiteral("damaged")));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("мой\n"));
    QCOMPARE(f.document.historySize(), 1);
    QVERIFY(f.document.patchPath().isEmpty());
}

void TestTranslationDocument::recoveryIsRestoredAsAnUnsavedStep()
{
    Fixture f;
    // Same layout as a patch, holding 2 texts for the four records, so records 2 and 3 are left
    // alone.
    QByteArray recovery("ZTP\0\2\0", 6);
    recovery += QStringLiteral("спасён").toUtf8() + QByteArray(1, '\0');
    recovery += QByteArray("source 1") + QByteArray(1, '\0');
    ReviewMarks recovered;
    // The marks take a record number, so this note is read back at command 3 below.
    recovered.setNote(1, QStringLiteral("заметка"));
    QString error;
    QVERIFY2(f.document.restoreRecovery(recovery, recovered, &error), qPrintable(error));
    QCOMPARE(f.document.text(f.r(0)), QStringLiteral("спасён"));
    QCOMPARE(f.document.text(f.r(1)), f.source(1));
    QCOMPARE(f.document.note(f.r(1)), QStringLiteral("заметка"));
    // Restored work has not been saved, unlike a loaded patch, so it counts as modified: record 0
    // by its text, record 1 by its note alone, since its text is the source.
    QCOMPARE(f.document.modifiedRecords(), (QList<int>{f.r(0), f.r(1)}));
    QCOMPARE(f.document.undoText(), QStringLiteral("restore"));
    // Texts and marks were restored as one step, so one undo clears both.
    f.document.undo();
    QVERIFY(!f.document.isModified());
}

void TestTranslationDocument::changesBehindTheDocumentLeaveTheHistory()
{
    Fixture f;
    f.document.typeText(f.r(0), QStringLiteral("A\n"));
    f.document.typeText(f.r(1), QStringLiteral("B\n"));
    QSignalSpy text(&f.document, &TranslationDocument::recordTextChanged);
    f.document.model().setLocalizedText(f.r(1), f.document.sourceText(f.r(1)));
    // A direct write to the model bypasses the history, so the document has to be told afterwards
    // which commands changed. It then sends the text signal and drops steps that no longer lead to
    // the text held.
    f.document.takeModelChanges({f.r(1)});
    QCOMPARE(text.count(), 1);
    QVERIFY(!f.document.isRecordModified(f.r(1)));
    // Record 1's step no longer holds; record 0's still undoes.
    QVERIFY(!f.document.canUndoInRecord(f.r(1)));
    // The typing in record 1 was the newer step but has left the history, so a plain undo now
    // reaches record 0.
    QCOMPARE(f.document.undo(), (QVector<int>{f.r(0)}));
    QVERIFY(!f.document.canUndo());
    QVERIFY(!f.document.isModified());
}

void TestTranslationDocument::userReadsNameTheFile_data()
{
    QTest::addColumn<QString>("name");
    // The %1 is filled with the path of the file. An empty message means that the read must
    // succeed without telling the user anything.
    QTest::addColumn<QString>("message");
    QTest::addRow("a folder") << "folder"
                              << "Can't open this file.\n%1: this is a folder, not a file";
    QTest::addRow("missing") << "missing.ztp"
                             << "Can't open this file.\n%1: No such file or directory";
    QTest::addRow("no patch") << "notes.ztp"
                              << "This is not 'Zelvar Text Patch' file!\n%1";
    QTest::addRow("a patch") << "p.ztp" << QString();
}

void TestTranslationDocument::userReadsNameTheFile()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    writeFile(dir.filePath("notes.ztp"), "some notes");
    // A whole patch in 8 bytes: the 4-byte header, the count 1 in two bytes, then "a" and its
    // closing zero.
    writeFile(dir.filePath("p.ztp"), QByteArray("ZTP\0\1\0a\0", 8));
    const QString path = dir.filePath(name);
    DatObject model;
    // Set up before the read, so that it catches what the read shows to the user.
    MessageRecorder recorder;
    QByteArray bytes;
    QStringList texts;
    QCOMPARE(model.readTextPatchFile(path, true, &bytes, &texts), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(texts, QStringList{QStringLiteral("a")});
        QVERIFY(recorder.messages.isEmpty());
    } else {
        // A failed read gives exactly one message, with the path in the platform's own separators.
        QCOMPARE(recorder.messages, QStringList{message.arg(QDir::toNativeSeparators(path))});
    }
}

void TestTranslationDocument::userWritesReportOnceWritten_data()
{
    // "out" gets the extension of the file being written; the other two names are used as they
    // stand.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a new file") << "out" << true << QString();
    QTest::addRow("a folder") << "folder" << false << "this is a folder, not a file";
    // The script that the translation was opened from may not be overwritten, whether by a script
    // or by a patch.
    QTest::addRow("the script itself")
        << "s.dat" << false << "this is the script the translation was opened from";
}

void TestTranslationDocument::userWritesReportOnceWritten()
{
    QFETCH(QString, target);
    QFETCH(bool, written);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString script = dir.filePath(QStringLiteral("s.dat"));
    writeFile(script, "the game's script");
    TranslationDocument document;
    fillScript(document.model());
    // The real path is given here because the write rules have to recognise this file as the
    // opened script.
    document.reset(script, plainWalk());
    document.typeText(document.commandOfRecord(0), QStringLiteral("Раз\n"));
    document.setNote(document.commandOfRecord(1), QStringLiteral("заметка"));
    DatObject &model = document.model();
    // The write calls below are not passed a codec, so the model has to hold the one for the
    // translated script.
    model.localizedCodec = shiftJis();
    UserFileWrite rules = document.patchWriteRules();

    for (const QString &extension : {QStringLiteral(".dat"), QStringLiteral(".ztp")}) {
        const QString path =
            dir.filePath(target == QLatin1String("out") ? target + extension : target);
        // A fresh recorder in each pass, so that the count below belongs to one write.
        MessageRecorder recorder;
        const bool done = extension == QLatin1String(".dat")
                              ? model.writeLocalizedScript(path, rules)
                              : model.writeTextPatch(path, rules);
        QCOMPARE(done, written);
        // A written script reports its length, a written patch says nothing, and a refusal of
        // either gives one message.
        QCOMPARE(recorder.messages.size(), written && extension == QLatin1String(".ztp") ? 0 : 1);
        if (written) {
            const QByteArray bytes = readFile(path);
            if (extension == QLatin1String(".dat"))
                QCOMPARE(recorder.messages.first(), QStringLiteral("length=%1").arg(bytes.size()));
            else
                // A text for every record, and the marks beside it.
                QCOMPARE(bytes.mid(4, 2), QByteArray("\4\0", 2));
            if (extension == QLatin1String(".ztp"))
                QVERIFY(QFile::exists(reviewFilePath(path)));
        } else {
            QVERIFY2(recorder.messages.first().startsWith(
                         QStringLiteral("Error opening file for writing.\n")),
                     qPrintable(recorder.messages.first()));
            // The reason stands after the path and a colon, so the user sees which file was meant
            // and why it failed.
            QVERIFY2(recorder.messages.first().contains(QStringLiteral(": ") + reason),
                     qPrintable(recorder.messages.first()));
            // After a refusal the script must still hold its old bytes, including when it was
            // itself the target.
            QCOMPARE(readFile(script), QByteArray("the game's script"));
        }
    }
}

// Gives a main() with a QCoreApplication, so the tests run without a display. The .moc include has
// to follow because the Q_OBJECT class is declared in a .cpp file, and its meta-object code needs
// the whole class before it.
QTEST_GUILESS_MAIN(TestTranslationDocument)
#include "tst_translationdocument.moc"
