/*
 * Drives the records window over a script of five records, mostly through its own widgets, and
 * checks what the table, the labels, the document and the stored texts show afterwards. Each test
 * starts from a fresh DatObject, a TranslationDocument working on it and a WorkspaceWindow
 * attached to that document. Edits go in through the document, as the editor's do, or through the
 * window's replace; the window has to follow both. The records have the command ids 0, 2, 3, 6 and
 * 7 and stand in rows 0 to 4, so a row and a command id are different numbers throughout.
 */
#include "WorkspaceFixture.h"
#include "app/RecordsFilterProxy.h"
#include "app/RecordsModel.h"
#include "app/WorkspaceWindow.h"
#include "script/DatObject.h"
#include "script/LocalizedTextOrder.h"
#include "script/SpeakerNameTable.h"
#include "script/TranslationDocument.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(RecordsFilterProxy::StateFilter)

class TestWorkspaceWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and also around each data row,
    // so no edit, filter or undo step carries over from one row to the next.
    void init();
    void cleanup();
    void listsEveryRecord();
    void typingUpdatesOneRowAndTheProgress();
    void filters_data();
    void filters();
    void search_data();
    void search();
    void findNextStepsThroughMatchesAndWraps();
    void findNextVisitsMatchesInEveryField();
    void shownLineCountsRecordsAndMatches();
    void editedRowStaysUntilTheTranslatorMovesOn_data();
    void editedRowStaysUntilTheTranslatorMovesOn();
    void currentRecordOutsideTheFilterIsListedGreyed();
    void replaceLeavesUntranslatedRecordsAlone_data();
    void replaceLeavesUntranslatedRecordsAlone();
    void needsReviewAndNotesAreListed();
    void recordsWindowKnowsNoOtherWindow_data();
    void recordsWindowKnowsNoOtherWindow();
    void replaceShowsEveryChangeAndUndoesAsOne();
    void replaceKeepsATranslationEditedSincePreview();
    void stepping_data();
    void stepping();
    void jumps_data();
    void jumps();
    void selectingARowActivatesItsRecordInOrder();
    void codecSwitchMeasuresAgain();
    void longContextKeepsTheWindowOnScreen();
    void countsAndReplaceFieldTakeTheWindowsWidth();

private:
    // The command ids in the order the table shows them, read through the filter proxy, so that
    // filter, search, sorting and a pinned row all count.
    QVector<int> shownCommands() const;
    template <typename Widget> Widget *child(const char *name) const
    {
        // The name must be the object name given in the window's form and Widget a class it casts
        // to. Otherwise findChild returns null, and the callers use the pointer at once.
        return window->findChild<Widget *>(QLatin1String(name));
    }
    void setTranslation(int command, const QString &text);

    // Opens another script in the document, as the main window's walk does.
    void reopen(const QString &path);

    // Declared in the order they depend on each other: the document works on the DatObject and the
    // window on the document. Members are destroyed from the last to the first, so the window goes
    // before what it uses.
    std::unique_ptr<DatObject> datObject;
    std::unique_ptr<TranslationDocument> document;
    std::unique_ptr<WorkspaceWindow> window;
    // Qt owns the codec, so it is not deleted here.
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
};

void TestWorkspaceWindow::init()
{
    datObject = std::make_unique<DatObject>();
    // The walk fills in the commands before the document is built on them, and the document gets
    // its path before the window is attached. The window therefore starts on a script that is
    // already open.
    walkInto(*datObject, fiveRecordScript());
    document = std::make_unique<TranslationDocument>(*datObject);
    reopen(QStringLiteral("/games/zelvar/s0001.dat"));
    window = std::make_unique<WorkspaceWindow>();
    window->setDocument(document.get(), sjis);
}

void TestWorkspaceWindow::cleanup()
{
    // Torn down from the user to the used: the window was given a plain pointer to the document,
    // and the document a reference to the DatObject.
    window.reset();
    document.reset();
    datObject.reset();
}

void TestWorkspaceWindow::reopen(const QString &path)
{
    // The path and the walk facts are all that is new here. The DatObject keeps its five records
    // and their texts, so a test that reopens can still compare counts.
    WalkFacts walk;
    walk.ran = true;
    walk.filled = true;
    document->reset(path, walk);
}

QVector<int> TestWorkspaceWindow::shownCommands() const
{
    QVector<int> commands;
    RecordsFilterProxy *proxy = window->filterProxy();
    for (int row = 0; row < proxy->rowCount(); ++row)
        commands << proxy->index(row, 0).data(RecordsModel::CommandRole).toInt();
    return commands;
}

// As the editor stores what the translator typed: the records before it have been shown on the
// way there.
void TestWorkspaceWindow::setTranslation(int command, const QString &text)
{
    fillLocalizedTextsThrough(*datObject, command);
    document->typeText(command, text);
    document->endTyping();
}

void TestWorkspaceWindow::listsEveryRecord()
{
    RecordsModel *model = window->recordsModel();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(shownCommands(), (QVector<int>{0, 2, 3, 6, 7}));
    // Reads the source model and not the proxy, so a row here is the record's place in the script
    // whatever the table shows.
    const auto cell = [&](int row, int column) {
        return model->index(row, column).data().toString();
    };
    QCOMPARE(cell(0, RecordsModel::NumberColumn), QStringLiteral("1"));
    QCOMPARE(cell(0, RecordsModel::SpeakerColumn), QString());
    QCOMPARE(cell(0, RecordsModel::VoiceColumn), QString());
    // Row 1 holds the second record, and its command id is also 2 because command 1 is no record.
    // Row 3 further down holds command 6.
    QCOMPARE(cell(1, RecordsModel::CommandColumn), QStringLiteral("2"));
    QCOMPARE(cell(1, RecordsModel::SpeakerColumn), speakerName(1));
    QCOMPARE(cell(1, RecordsModel::VoiceColumn), QStringLiteral("V0001"));
    QCOMPARE(cell(1, RecordsModel::SourceColumn), QStringLiteral("おはよう！"));
    QCOMPARE(cell(1, RecordsModel::TranslationColumn), QStringLiteral("おはよう！"));
    // Untranslated: written as its source, five characters of two bytes.
    QCOMPARE(cell(1, RecordsModel::BytesColumn), QStringLiteral("10"));
    QCOMPARE(cell(1, RecordsModel::StateColumn), QStringLiteral("untranslated"));
    QCOMPARE(cell(3, RecordsModel::SpeakerColumn), speakerName(2));
    // Listing reads the model and creates no entry.
    QCOMPARE(datObject->localizedTexts.size(), 0);
    QCOMPARE(
        child<QLabel>("label_progress")->text(),
        QStringLiteral(
            "Translated 0 of 5 · too long 0 · unencodable 0 · changed source 0 · needs review 0"));
}

void TestWorkspaceWindow::typingUpdatesOneRowAndTheProgress()
{
    RecordsModel *model = window->recordsModel();
    // Both spies are set up before the edit. A model reset would make the table drop its
    // selection, so an edit has to arrive as dataChanged for the one row.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    setTranslation(3, QStringLiteral("Доброе утро, капитан.\n"));

    QCOMPARE(reset.count(), 0);
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant> &signal : qAsConst(changed)) {
        // Command 3 stands in row 2. Both corners of the changed range are checked, since a range
        // that starts there could still reach into other rows.
        QCOMPARE(signal.at(0).toModelIndex().row(), 2);
        QCOMPARE(signal.at(1).toModelIndex().row(), 2);
    }
    // The closing line feed shows as the sign U+21B5, which keeps the cell on one line.
    QCOMPARE(model->index(2, RecordsModel::TranslationColumn).data().toString(),
             QStringLiteral("Доброе утро, капитан.") + QChar(0x21B5));
    QCOMPARE(model->index(2, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("translated"));
    QCOMPARE(model->progress().translated, 1);

    // 80 letters of two bytes are 160 bytes, over the limit of 156 before the guillemets are
    // added, and Shift-JIS cannot hold the guillemets. One record is thus counted under both
    // problems.
    setTranslation(6, QString(80, QChar(0x0416)) + QStringLiteral("«»\n"));
    QCOMPARE(
        child<QLabel>("label_progress")->text(),
        QStringLiteral(
            "Translated 2 of 5 · too long 1 · unencodable 1 · changed source 0 · needs review 0"));
    // Back to its source after an edit: untranslated, as the export and zelvar-cli check count
    // it, with or without the closing line feed.
    setTranslation(3, datObject->sourceText(3));
    // The one that remains is record 6 from the step above.
    QCOMPARE(model->progress().translated, 1);
    QCOMPARE(model->index(2, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("untranslated"));
    setTranslation(3, datObject->sourceText(3) + QStringLiteral("\n"));
    QCOMPARE(model->progress().translated, 1);
}

void TestWorkspaceWindow::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QVector<int>>("commands");
    QTest::addRow("all records") << int(RecordsFilterProxy::AllRecords)
                                 << QVector<int>{0, 2, 3, 6, 7};
    // The expected lists follow from the edits in filters(): 2, 3 and 7 get translations, which
    // leaves 0 and 6. A record may pass several filters, as 3 is both translated and too long.
    QTest::addRow("untranslated") << int(RecordsFilterProxy::Untranslated) << QVector<int>{0, 6};
    QTest::addRow("translated") << int(RecordsFilterProxy::Translated) << QVector<int>{2, 3, 7};
    QTest::addRow("too long") << int(RecordsFilterProxy::TooLong) << QVector<int>{3};
    QTest::addRow("unencodable") << int(RecordsFilterProxy::Unencodable) << QVector<int>{7};
    QTest::addRow("changed source") << int(RecordsFilterProxy::SourceChanged) << QVector<int>{2};
}

void TestWorkspaceWindow::filters()
{
    QFETCH(int, filter);
    QFETCH(QVector<int>, commands);
    setTranslation(2, QStringLiteral("Доброе утро!\n"));
    // 160 bytes are over the limit of 156, and the guillemets in record 7 cannot be written in
    // Shift-JIS. Record 2 has neither problem and is marked for its changed source instead.
    setTranslation(3, QString(160, 'a'));
    setTranslation(7, QStringLiteral("«Ага»\n"));
    window->recordsModel()->markSourceChanged(2);
    // The enum value serves as the index into the combo box, so the entries of the box must stand
    // in the order of the enum.
    child<QComboBox>("comboBox_filter")->setCurrentIndex(filter);
    QCOMPARE(shownCommands(), commands);
}

void TestWorkspaceWindow::search_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVector<int>>("commands");
    QTest::addColumn<bool>("error");

    QTest::addRow("empty pattern shows everything")
        << "" << false << false << "All fields" << QVector<int>{0, 2, 3, 6, 7} << false;
    // The pattern mixes small and capital letters so that it matches without regard to case but
    // not with it, as the next row expects.
    QTest::addRow("plain text ignores case by default")
        << "good MORNING" << false << false << "All fields" << QVector<int>{3} << false;
    QTest::addRow("matching case when asked")
        << "good MORNING" << false << true << "All fields" << QVector<int>{} << false;
    QTest::addRow("translation text")
        << "капитан" << false << false << "Translation" << QVector<int>{3} << false;
    QTest::addRow("the source alone misses the translation")
        << "капитан" << false << false << "Source" << QVector<int>{} << false;
    QTest::addRow("voice file") << "v0003" << false << false << "Voice" << QVector<int>{6} << false;
    QTest::addRow("speaker name") << speakerName(2) << false << false << "Speaker"
                                  << QVector<int>{6, 7} << false;
    QTest::addRow("regular expression")
        << "^V000[13]$" << true << false << "Voice" << QVector<int>{2, 6} << false;
    QTest::addRow("a dot is plain text without the option")
        << "V000." << false << false << "All fields" << QVector<int>{} << false;
    // The stored text has a capital К and the pattern a small one, so this row also shows that the
    // case option applies to regular expressions.
    QTest::addRow("regular expression ignoring case")
        << "капитан\\.$" << true << false << "Translation" << QVector<int>{3} << false;
    // The group is never closed, so the pattern does not compile. No record may be listed then,
    // and the status line must carry the error.
    QTest::addRow("broken regular expression shows nothing and says why")
        << "(V000" << true << false << "All fields" << QVector<int>{} << true;
}

void TestWorkspaceWindow::search()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, matchCase);
    QFETCH(QString, field);
    QFETCH(QVector<int>, commands);
    QFETCH(bool, error);
    setTranslation(3, QStringLiteral("Доброе утро, Капитан."));
    // The options are set while the search field is still empty; the pattern goes in last and is
    // then searched with all of them in place.
    child<QCheckBox>("checkBox_regex")->setChecked(regex);
    child<QCheckBox>("checkBox_matchCase")->setChecked(matchCase);
    child<QComboBox>("comboBox_searchIn")->setCurrentText(field);
    child<QLineEdit>("lineEdit_search")->setText(pattern);
    QCOMPARE(shownCommands(), commands);
    // Compared with the expected value in both directions: a valid pattern must not leave an error
    // in the status line either.
    QCOMPARE(window->statusText().startsWith(QStringLiteral("Regular expression:")), error);
}

void TestWorkspaceWindow::findNextStepsThroughMatchesAndWraps()
{
    setTranslation(3, QStringLiteral("Утро. Доброе утро!"));
    setTranslation(7, QStringLiteral("Ага, утро."));
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    QSignalSpy matched(window.get(), &WorkspaceWindow::translationMatchFound);
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("УТРО"));
    // Starts on a record without a match, so the first click has to move. Setting the record this
    // way sends no recordActivated, which the count below relies on.
    window->setCurrentRecord(0);
    QCOMPARE(window->matchCount(), 3);

    // Both matches in record 3 are visited, each in turn, then record 7, then round again.
    QPushButton *findNext = child<QPushButton>("pushButton_findNext");
    QList<int> visited;
    QList<int> starts;
    for (int i = 0; i < 4; ++i) {
        findNext->click();
        visited << window->currentRecord();
        starts << matched.last().at(0).toInt();
    }
    QCOMPARE(visited, (QList<int>{3, 3, 7, 3}));
    // Offsets within the translation: in record 3 the first word starts at 0 and the last at 6 + 7
    // = 13, in record 7 the word follows the five characters of "Ага, ". The signal's second
    // argument is the length of the match, 4 here.
    QCOMPARE(starts, (QList<int>{0, 13, 5, 0}));
    QCOMPARE(matched.at(0).at(1).toInt(), 4);
    // Moving within one record activates it once.
    QCOMPARE(activated.count(), 3);
    QCOMPARE(matched.count(), 4);

    // A search without a match must leave the current record where it is and say so in the status
    // line.
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("ничего такого"));
    findNext->click();
    QCOMPARE(window->currentRecord(), 3);
    QCOMPARE(window->statusText(), QStringLiteral("No record matches."));
}

void TestWorkspaceWindow::findNextVisitsMatchesInEveryField()
{
    // Matches in the voice, the source and the translation of one record: each is a stop.
    setTranslation(2, QStringLiteral("V0001 и V0001"));
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("v0001"));
    QCOMPARE(window->matchCount(), 3);
    QSignalSpy matched(window.get(), &WorkspaceWindow::translationMatchFound);
    QStringList statuses;
    for (int i = 0; i < 4; ++i) {
        // All stops lie in the same record, so the status text is what tells them apart. The
        // fourth step is back at the first match, in the voice.
        QVERIFY(window->step(WorkspaceWindow::NextMatch));
        QCOMPARE(window->currentRecord(), 2);
        statuses << window->statusText();
    }
    QCOMPARE(statuses,
             (QStringList{QStringLiteral("Match in the voice; this record has 3 matches."),
                          QStringLiteral("Match in the translation; this record has 3 "
                                         "matches."),
                          QStringLiteral("Match in the translation; this record has 3 "
                                         "matches."),
                          QStringLiteral("Match in the voice; this record has 3 "
                                         "matches.")}));
    // The signal is sent for stops in the translation alone, two of the four steps. The second of
    // them starts at 8, after "V0001 и ".
    QCOMPARE(matched.count(), 2);
    QCOMPARE(matched.at(1).at(0).toInt(), 8);
}

void TestWorkspaceWindow::shownLineCountsRecordsAndMatches()
{
    QLabel *shown = child<QLabel>("label_shown");
    QCOMPARE(shown->text(), QStringLiteral("5 of 5 shown"));
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("う"));
    // おはよう！, 市場へ行こう。, うん！: three records, three matches in their sources and
    // untranslated copies.
    QCOMPARE(shown->text(), QStringLiteral("3 of 5 shown · 6 matches"));
    // Typing counts the record typed in again, and no other.
    setTranslation(7, QStringLiteral("Угу\n"));
    // Record 7 loses the match in its translation but keeps the one in its source, so it stays
    // listed and the total drops from 6 to 5.
    QCOMPARE(shown->text(), QStringLiteral("3 of 5 shown · 5 matches"));
    child<QComboBox>("comboBox_filter")->setCurrentIndex(RecordsFilterProxy::Untranslated);
    // Record 7 is translated now and leaves the list with its last match. Records 2 and 6 remain
    // with two matches each, one in the source and one in the copy.
    QCOMPARE(shown->text(), QStringLiteral("2 of 5 shown · 4 matches"));

    // Another script starts with every record listed, the search empty.
    reopen(QStringLiteral("/games/zelvar/s0002.dat"));
    QCOMPARE(child<QComboBox>("comboBox_filter")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>("lineEdit_search")->text(), QString());
    QCOMPARE(shownCommands().size(), 5);
    QCOMPARE(shown->text(), QStringLiteral("5 of 5 shown"));
}

void TestWorkspaceWindow::editedRowStaysUntilTheTranslatorMovesOn_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("typing takes the row out of the filter") << "typing";
    QTest::addRow("replace all takes the row out of the filter") << "replace";
    QTest::addRow("an import takes the row out of the filter") << "import";
    QTest::addRow("typing would sort the row elsewhere") << "sorted";
}

void TestWorkspaceWindow::editedRowStaysUntilTheTranslatorMovesOn()
{
    // Runs one scenario for four kinds of change: the current record stops fitting its place in
    // the table and must still stay put until another record becomes current. Three kinds take it
    // out of the filter; the fourth moves its place in the sort order.
    QFETCH(QString, change);
    QTableView *table = child<QTableView>("tableView_records");
    RecordsFilterProxy *proxy = window->filterProxy();
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    const bool sorted = change == QLatin1String("sorted");
    if (sorted)
        table->sortByColumn(RecordsModel::TranslationColumn, Qt::AscendingOrder);
    else
        child<QComboBox>("comboBox_filter")->setCurrentIndex(RecordsFilterProxy::Untranslated);
    // Record 3 becomes current before the change, as the current record is the one whose row is
    // held.
    window->setCurrentRecord(3);
    const bool replacing = change == QLatin1String("replace");
    if (replacing) {
        // The search has to find record 3 before the replace and lose it afterwards. The box for
        // untranslated records is ticked because record 3 still shows its source at this point.
        child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("o"));
        child<QLineEdit>("lineEdit_replace")->setText(QStringLiteral("о"));
        child<QCheckBox>("checkBox_replaceUntranslated")->setChecked(true);
    }
    // Taken after the search has narrowed the list, so that it is the row from just before the
    // change.
    const int rowBefore = table->selectionModel()->currentIndex().row();
    QVERIFY(rowBefore != -1);

    if (change == QLatin1String("typing") || sorted) {
        // Edited twice on purpose: the first edit makes the row stop fitting, the second reaches a
        // row that is already being held.
        setTranslation(3, QStringLiteral("Ｚ\n"));
        setTranslation(3, QStringLiteral("ＺＺ\n"));
    } else if (replacing) {
        // The Latin o for the Cyrillic one: the search no longer finds the record either.
        child<QPushButton>("pushButton_previewReplace")->click();
        child<QPushButton>("pushButton_replaceAll")->click();
    } else {
        QCOMPARE(window->changeTranslations(QStringLiteral("import"),
                                            {{3, QString(), QStringLiteral("Импорт\n")}}),
                 1);
    }
    // Makes sure the change took effect; otherwise the row would stay in place for the wrong
    // reason.
    QVERIFY(datObject->localizedText(3) != datObject->sourceText(3));
    // The record stays where it was, selected, and nothing else was chosen.
    QCOMPARE(window->currentRecord(), 3);
    // Holding the row must not look like a choice by the user, so no activation may be sent.
    QCOMPARE(activated.count(), 0);
    const QModelIndex current = table->selectionModel()->currentIndex();
    QCOMPARE(current.row(), rowBefore);
    QCOMPARE(current.data(RecordsModel::CommandRole).toInt(), 3);
    QVERIFY(shownCommands().contains(3));
    // When sorted, no filter is set and the record still belongs in the list, just at another
    // place. It is therefore not outside the filter and not greyed.
    QCOMPARE(proxy->isPinnedOutsideFilter(), !sorted);
    if (!sorted) {
        QVERIFY(proxy->index(current.row(), RecordsModel::SourceColumn)
                    .data(Qt::ForegroundRole)
                    .isValid());
        QVERIFY(child<QLabel>("label_shown")->text().contains(QStringLiteral("greyed")));
    }

    // Moving on lets it go where it belongs now.
    window->setCurrentRecord(6);
    QCOMPARE(table->selectionModel()->currentIndex().data(RecordsModel::CommandRole).toInt(), 6);
    if (sorted) {
        QCOMPARE(shownCommands().last(), 3); // a full-width letter sorts after the Japanese
    } else {
        QVERIFY(!shownCommands().contains(3));
        // Record 6 holds no Latin o: under that search it is listed greyed itself.
        QCOMPARE(proxy->isPinnedOutsideFilter(), replacing);
    }
    QCOMPARE(activated.count(), 0);
}

void TestWorkspaceWindow::currentRecordOutsideTheFilterIsListedGreyed()
{
    setTranslation(3, QStringLiteral("Доброе утро, капитан.\n"));
    child<QComboBox>("comboBox_filter")->setCurrentIndex(RecordsFilterProxy::Untranslated);
    window->setCurrentRecord(3);
    // All five rows are listed although the filter passes four. The label counts those that pass,
    // so it says 4 of 5 and mentions the extra row after the first 12 characters.
    QCOMPARE(shownCommands(), (QVector<int>{0, 2, 3, 6, 7}));
    QVERIFY(window->filterProxy()->isPinnedOutsideFilter());
    QCOMPARE(child<QLabel>("label_shown")->text().left(12), QStringLiteral("4 of 5 shown"));
    window->setCurrentRecord(2);
    QCOMPARE(shownCommands(), (QVector<int>{0, 2, 6, 7}));
    // Compared in full this time: once record 3 has left the list, the remark about it must be
    // gone too.
    QCOMPARE(child<QLabel>("label_shown")->text(), QStringLiteral("4 of 5 shown"));
}

void TestWorkspaceWindow::replaceLeavesUntranslatedRecordsAlone_data()
{
    QTest::addColumn<bool>("alsoUntranslated");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QVector<int>>("changed");
    QTest::addColumn<int>("translated");
    QTest::addColumn<QString>("status");
    // Record 3 is the translated one. Records 2, 6 and 7 also contain the letter in their copied
    // sources, and these are the three reported as left alone.
    QTest::addRow("translated records only")
        << false << "X" << QVector<int>{3} << 1
        << "1 translations would change: 1 translated, 0 untranslated. 3 untranslated records "
           "are left alone (tick \"Also untranslated\" to change them too).";
    QTest::addRow("also untranslated when ticked")
        << true << "X" << QVector<int>{2, 3, 6, 7} << 4
        << "4 translations would change: 1 translated, 3 untranslated.";
    // Taking the "と" out gives record 6 its source text again.
    QTest::addRow("a text back to its source is untranslated")
        << false << "" << QVector<int>{6} << 0
        << "1 translations would change: 1 translated, 0 untranslated. 1 would equal their "
           "source and count as untranslated.";
}

void TestWorkspaceWindow::replaceLeavesUntranslatedRecordsAlone()
{
    QFETCH(bool, alsoUntranslated);
    QFETCH(QString, replacement);
    QFETCH(QVector<int>, changed);
    QFETCH(int, translated);
    QFETCH(QString, status);
    // The row with an empty replacement needs a text that turns into its source when the match is
    // taken out. The other rows need a translated record that contains the letter searched for.
    const bool backToSource = replacement.isEmpty();
    if (backToSource) {
        setTranslation(6, QStringLiteral("市場へ行こう。と\n"));
        child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("と"));
    } else {
        setTranslation(3, QStringLiteral("うんうん\n"));
        child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("う"));
    }
    child<QLineEdit>("lineEdit_replace")->setText(replacement);
    child<QCheckBox>("checkBox_replaceUntranslated")->setChecked(alsoUntranslated);
    const auto textOf = [this](int command) {
        // A record without an entry gets a text of its own here. An entry created for a record
        // that should be left alone then counts as a change, even if it only copies the source.
        return datObject->findLocalizedText(command) == -1 ? QStringLiteral("(no entry)")
                                                           : datObject->localizedText(command);
    };
    QHash<int, QString> before;
    for (int command : {0, 2, 3, 6, 7})
        before.insert(command, textOf(command));
    QVector<int> planned;
    for (const TranslationChange &entry : window->previewReplace())
        planned << entry.command;
    QCOMPARE(planned, changed);
    QCOMPARE(window->statusText(), status);
    // Returns how many records it changed, which must equal the number previewed just above.
    QCOMPARE(window->replaceAll(), changed.size());
    QCOMPARE(window->recordsModel()->progress().translated, translated);
    // Checks both sides for each record: the planned ones must differ from before and the others
    // must not.
    for (int command : {0, 2, 3, 6, 7})
        QCOMPARE(textOf(command) != before.value(command), changed.contains(command));
    // The closing line feed survives the replace. The text still counts as untranslated, which is
    // why this row expects 0 translated.
    if (backToSource)
        QCOMPARE(datObject->localizedText(6), datObject->sourceText(6) + QStringLiteral("\n"));
}

void TestWorkspaceWindow::needsReviewAndNotesAreListed()
{
    document->setNeedsReview(2, true);
    document->setNote(2, QStringLiteral("Проверить\nтон"));
    document->setNote(6, QStringLiteral("Имя героя"));
    RecordsModel *model = window->recordsModel();
    QCOMPARE(model->progress().needsReview, 1);
    // The mark is added to the state and does not replace it: the record is still untranslated,
    // and the progress counts the two separately.
    QCOMPARE(model->index(1, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("untranslated, needs review"));
    QCOMPARE(model->index(1, RecordsModel::NoteColumn).data().toString(),
             QStringLiteral("Проверить") + QChar(0x21B5) + QStringLiteral("тон"));
    // The cell shows the line break as a sign, while the tooltip gives the note with its real line
    // break.
    QCOMPARE(model->index(1, RecordsModel::NoteColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Проверить\nтон"));
    QCOMPARE(model->headerData(RecordsModel::NoteColumn, Qt::Horizontal).toString(),
             QStringLiteral("Note"));
    QComboBox *filter = child<QComboBox>("comboBox_filter");
    QCOMPARE(filter->itemText(RecordsFilterProxy::NeedsReview), QStringLiteral("Needs review"));
    filter->setCurrentIndex(RecordsFilterProxy::NeedsReview);
    QCOMPARE(shownCommands(), QVector<int>{2});
    QVERIFY(child<QLabel>("label_progress")->text().endsWith(QStringLiteral("needs review 1")));
    // The record on screen names its mark and its note on the line above the table.
    window->setCurrentRecord(2);
    QVERIFY2(child<QLabel>("label_context")
                 ->text()
                 .endsWith(QStringLiteral(" · needs review · note: Проверить") + QChar(0x21B5) +
                           QStringLiteral("тон")),
             qPrintable(child<QLabel>("label_context")->text()));
    // Changes the note of the record on screen, whose context line must follow at once. The undo
    // then brings back the earlier note, so the steps below start from the marks set at the top.
    document->setNote(2, QStringLiteral("Готово"));
    QVERIFY(child<QLabel>("label_context")->text().endsWith(QStringLiteral("note: Готово")));
    document->undo();

    // The marks changed elsewhere (the editor's actions): the window follows.
    document->setNeedsReview(6, true);
    // The filter is still set to marked records, so record 6 has to appear without the filter
    // being touched again.
    QCOMPARE(shownCommands(), (QVector<int>{2, 6}));
    QCOMPARE(model->progress().needsReview, 2);
    QCOMPARE(document->undoText(), QStringLiteral("needs review"));
    // Takes back each mark and each note, down to an empty history. The counts, the note column
    // and the filter must all follow.
    while (document->canUndo())
        document->undo();
    // No record needs review now; the one on screen stays listed, greyed, until left.
    QCOMPARE(shownCommands(), QVector<int>{2});
    QVERIFY(window->filterProxy()->isPinnedOutsideFilter());
    QCOMPARE(model->progress().needsReview, 0);
    QCOMPARE(model->index(3, RecordsModel::NoteColumn).data().toString(), QString());
    QVERIFY(child<QLabel>("label_progress")->text().endsWith(QStringLiteral("needs review 0")));
}

void TestWorkspaceWindow::recordsWindowKnowsNoOtherWindow_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name :
         {"WorkspaceWindow", "RecordsModel", "RecordsFilterProxy", "RecordSearch"}) {
        // The row name is a printf-style format. Four classes with a header and a source each give
        // eight rows, so a failure names the file.
        QTest::addRow("%s.h", name) << QString::fromLatin1(name) + QStringLiteral(".h");
        QTest::addRow("%s.cpp", name) << QString::fromLatin1(name) + QStringLiteral(".cpp");
    }
}

void TestWorkspaceWindow::recordsWindowKnowsNoOtherWindow()
{
    // It works on the translation document alone: no include of the main window, no look for a
    // widget of another window's form by its name.
    QFETCH(QString, file);
    // The macro must expand to a string literal, because it is joined to the rest of the path at
    // compile time. It names the samples folder, and the app folder is looked for beside it.
    QFile source(QStringLiteral(ZELVAR_SAMPLES_DIR "/../app/") + file);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    const QByteArray text = source.readAll();
    // An empty text would pass the two checks below without proving anything.
    QVERIFY(!text.isEmpty());
    // The file is searched as plain bytes, so even a comment that mentions either word makes the
    // test fail.
    QVERIFY(!text.contains("MainWindow.h"));
    QVERIFY(!text.contains("findChild"));
}

void TestWorkspaceWindow::replaceShowsEveryChangeAndUndoesAsOne()
{
    setTranslation(2, QStringLiteral("Доброе утро!\n"));
    setTranslation(3, QStringLiteral("Утро, капитан. Утро!\n"));
    // Set up after the two edits, so the count below covers the replace and nothing typed before
    // it.
    QSignalSpy changedBehindEditor(document.get(), &TranslationDocument::recordsChanged);
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("утро"));
    child<QLineEdit>("lineEdit_replace")->setText(QStringLiteral("день"));
    child<QPushButton>("pushButton_previewReplace")->click();

    QTreeWidget *preview = child<QTreeWidget>("treeWidget_replacePreview");
    // One line per changed record, in record order: the second is record 3, with its command id in
    // column 1 and the whole new text as the tooltip of column 3.
    QCOMPARE(preview->topLevelItemCount(), 2);
    QCOMPARE(preview->topLevelItem(1)->text(1), QStringLiteral("3"));
    QCOMPARE(preview->topLevelItem(1)->toolTip(3), QStringLiteral("день, капитан. день!\n"));
    // Nothing changes before the translator agrees.
    QCOMPARE(datObject->localizedText(3), QStringLiteral("Утро, капитан. Утро!\n"));

    QPushButton *replaceAll = child<QPushButton>("pushButton_replaceAll");
    QVERIFY(replaceAll->isEnabled());
    replaceAll->click();
    // The search ignores case, but the replacement goes in exactly as typed: "Утро" at the start
    // of a sentence becomes "день" with a small letter.
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Доброе день!\n"));
    QCOMPARE(datObject->localizedText(3), QStringLiteral("день, капитан. день!\n"));
    // Both records are announced in a single signal, with their command ids in order, and not one
    // signal for each record.
    QCOMPARE(changedBehindEditor.count(), 1);
    QCOMPARE(changedBehindEditor.at(0).at(0).value<QVector<int>>(), (QVector<int>{2, 3}));
    QCOMPARE(window->recordsModel()->index(1, RecordsModel::TranslationColumn).data().toString(),
             QStringLiteral("Доброе день!") + QChar(0x21B5));

    QPushButton *undo = child<QPushButton>("pushButton_undoReplace");
    QVERIFY(undo->isEnabled());
    undo->click();
    // One click brings back both records, since the replace is a single step in the history.
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Доброе утро!\n"));
    QCOMPARE(datObject->localizedText(3), QStringLiteral("Утро, капитан. Утро!\n"));
    // One history for the document: the typing before the replace comes next.
    QCOMPARE(undo->text(), QStringLiteral("Undo typing"));
    QCOMPARE(window->recordsModel()->progress().translated, 2);

    QPushButton *redo = child<QPushButton>("pushButton_redoChange");
    QCOMPARE(redo->text(), QStringLiteral("Redo replace"));
    redo->click();
    QCOMPARE(datObject->localizedText(3), QStringLiteral("день, капитан. день!\n"));
    // The redo puts the replace back on the undo side and leaves nothing further to redo.
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
}

void TestWorkspaceWindow::replaceKeepsATranslationEditedSincePreview()
{
    // Records 3 to 7 were never shown: replacing into them gives every record before them its
    // entry first, so a patch saved now keeps each text on its record.
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("う"));
    child<QLineEdit>("lineEdit_replace")->setText(QStringLiteral("У"));
    child<QCheckBox>("checkBox_replaceUntranslated")->setChecked(true);
    // Records 2, 6 and 7 contain the letter. The preview is taken before the edit that follows, so
    // its text for record 2 is out of date by the time of the replace.
    QCOMPARE(window->previewReplace().size(), 3);
    setTranslation(2, QStringLiteral("Свой текст\n"));
    // Two of the three planned changes are made: record 2 no longer holds the text the preview saw
    // and keeps what was typed.
    QCOMPARE(window->replaceAll(), 2);
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Свой текст\n"));
    QCOMPARE(datObject->localizedText(6), QStringLiteral("市場へ行こУ。\n"));
    QCOMPARE(datObject->localizedText(7), QStringLiteral("Уん！\n"));
    QVector<int> order;
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        order << entry.commandIndex;
    // Record 3 has no match and still gets an entry, because record 6 after it was changed.
    QCOMPARE(order, (QVector<int>{0, 2, 3, 6, 7}));
}

void TestWorkspaceWindow::stepping_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("to");
    QTest::addRow("next record") << 2 << "actionNext_record" << 3;
    QTest::addRow("next stays on the last record") << 7 << "actionNext_record" << 7;
    QTest::addRow("previous record") << 6 << "actionPrevious_record" << 3;
    QTest::addRow("previous stays on the first record") << 0 << "actionPrevious_record" << 0;
    // Follows from the texts set in stepping(): 2, 3 and 7 are translated, so 0 and 6 are the
    // untranslated ones. From 6 the search passes 7 and goes round to 0.
    QTest::addRow("next untranslated skips translated ones") << 0 << "actionNext_untranslated" << 6;
    QTest::addRow("next untranslated wraps around") << 6 << "actionNext_untranslated" << 0;
    // A problem is a text that is too long, as in record 3, or one the codec cannot hold, as in
    // record 7. Record 2 is translated without either and is passed over.
    QTest::addRow("next problem: too long") << 0 << "actionNext_problem" << 3;
    QTest::addRow("next problem: unencodable") << 3 << "actionNext_problem" << 7;
    QTest::addRow("next problem wraps around") << 7 << "actionNext_problem" << 3;
}

void TestWorkspaceWindow::stepping()
{
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(int, to);
    setTranslation(2, QStringLiteral("Доброе утро!\n"));
    setTranslation(3, QString(160, 'a'));
    setTranslation(7, QStringLiteral("«Ага»\n"));
    window->setCurrentRecord(from);
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    QAction *step = window->findChild<QAction *>(action);
    QVERIFY(step);
    // The action must also be in the list the window hands out, not just exist as its child.
    QVERIFY(window->navigationActions().contains(step));
    step->trigger();
    QCOMPARE(window->currentRecord(), to);
    // Expected once in each row, including the two at the ends where the record does not change,
    // such as 7 to 7.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), to);
}

void TestWorkspaceWindow::jumps_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("status");
    // With 0 the number typed is the record's place counted from 1, so 4 leads to command 6. With
    // 1 it is the command id itself, so 7 leads to command 7.
    QTest::addRow("record number") << 0 << "4" << 6 << "";
    QTest::addRow("first record number") << 0 << "1" << 0 << "";
    QTest::addRow("record number past the end")
        << 0 << "6" << 2 << "There is no record 6: the script has 5 records.";
    QTest::addRow("record number zero")
        << 0 << "0" << 2 << "There is no record 0: the script has 5 records.";
    QTest::addRow("command id") << 1 << "7" << 7 << "";
    // Command 4 exists between records 3 and 6 but holds no text. As in the other failing rows,
    // the window stays on record 2 and the status line gives the reason.
    QTest::addRow("command id of no record")
        << 1 << "4" << 2 << "Command 4 is no record of this script.";
    QTest::addRow("no number") << 1 << "abc" << 2
                               << "Type a record number or a command id to go to.";
}

void TestWorkspaceWindow::jumps()
{
    QFETCH(int, by);
    QFETCH(QString, typed);
    QFETCH(int, to);
    QFETCH(QString, status);
    // Starts on record 2, which no successful row leads to, so a jump that is refused can be told
    // from one that worked.
    window->setCurrentRecord(2);
    child<QComboBox>("comboBox_jumpBy")->setCurrentIndex(by);
    child<QLineEdit>("lineEdit_jump")->setText(typed);
    child<QPushButton>("pushButton_jump")->click();
    QCOMPARE(window->currentRecord(), to);
    QCOMPARE(window->statusText(), status);
    // The row counts from 0 and the label from 1. The label has to agree after a refused jump as
    // well.
    QVERIFY(child<QLabel>("label_context")
                ->text()
                .contains(QStringLiteral("record %1 of 5")
                              .arg(window->recordsModel()->rowOfCommand(to) + 1)));
}

void TestWorkspaceWindow::selectingARowActivatesItsRecordInOrder()
{
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    QTableView *table = child<QTableView>("tableView_records");
    // Rows count from 0, so this is the fourth record, command 6. It stands for a click by the
    // user, and unlike setCurrentRecord() it has to be announced.
    table->selectRow(3);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 6);
    QCOMPARE(window->currentRecord(), 6);
    QCOMPARE(child<QLabel>("label_context")->text(),
             QStringLiteral("s0001.dat · record 4 of 5 · command id 6 · speaker: ") +
                 speakerName(2) + QStringLiteral(" · voice: V0003"));
    // The records before it got their entries first, in record order.
    QVector<int> order;
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        order << entry.commandIndex;
    QCOMPARE(order, (QVector<int>{0, 2, 3, 6}));

    // The editor moving on selects the row without announcing it back.
    window->setCurrentRecord(7);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(table->selectionModel()->currentIndex().row(), 4);
}

void TestWorkspaceWindow::codecSwitchMeasuresAgain()
{
    // 100 letters are 200 bytes in Shift-JIS, over the limit of 156, and 100 bytes in CP1251. The
    // same text must stop being too long when the codec changes, without an edit.
    setTranslation(3, QString(100, QChar(0x0416)));
    QCOMPARE(window->recordsModel()->progress().tooLong, 1);
    window->setCodec(QTextCodec::codecForName("CP1251"));
    QCOMPARE(window->recordsModel()->progress().tooLong, 0);
    QCOMPARE(window->recordsModel()->index(2, RecordsModel::BytesColumn).data().toInt(), 100);
    // The Japanese source of an untranslated record cannot be written in CP1251.
    QCOMPARE(window->recordsModel()->progress().unencodable, 4);
}

// Creates a QApplication, which widgets need. The two tests defined further down are already
// declared in the class, and that is enough for the test runner to find them.
QTEST_MAIN(TestWorkspaceWindow)
#include "tst_workspace_window.moc"

void TestWorkspaceWindow::longContextKeepsTheWindowOnScreen()
{
    // The context and progress lines grow with the file name, the speaker and the counts; they
    // wrap instead of pushing the window, and its buttons, past the edge of the screen.
    window->show();
    // Sizes mean something only once the window is really shown and laid out, so the width to
    // compare with is taken after this.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int shortWidth = window->width();
    reopen(QStringLiteral("/games/zelvar/") + QString(300, QLatin1Char('x')) +
           QStringLiteral(".dat"));
    // Makes the context line name the file, so the label has to hold more than 300 characters in a
    // row without a space.
    window->setCurrentRecord(2);
    // Layout changes are handled through the event loop; without this the width could still be the
    // old one and the check would pass too early.
    QCoreApplication::processEvents();
    QVERIFY(child<QLabel>("label_context")->text().size() > 300);
    QCOMPARE(window->width(), shortWidth);
    // The current width alone would not show a larger minimum that takes hold later, so the
    // minimum is checked too.
    QVERIFY(window->minimumWidth() <= shortWidth);
}

void TestWorkspaceWindow::countsAndReplaceFieldTakeTheWindowsWidth()
{
    // At the size the window opens with, the counts read as one or two lines across it and the
    // replacement is as wide as the search it replaces; an undo that renames "Redo" moves nothing.
    window->resize(906, 560);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Lets the layout settle at the new size before any widget is measured.
    QCoreApplication::processEvents();
    QLabel *counts = child<QLabel>("label_progress");
    QLineEdit *search = child<QLineEdit>("lineEdit_search");
    QLineEdit *replace = child<QLineEdit>("lineEdit_replace");
    // Two lines of text plus 4 pixels to spare. A label squeezed into a narrow column would wrap
    // into more lines and grow taller than that.
    QVERIFY2(counts->height() <= 2 * counts->fontMetrics().lineSpacing() + 4,
             qPrintable(QString::number(counts->height())));
    QVERIFY2(counts->width() >= window->width() / 2, qPrintable(QString::number(counts->width())));
    // The replacement field needs at least nine tenths of the search field's width, worked out in
    // whole numbers: against 200 pixels, 180 is just enough.
    QVERIFY2(
        replace->width() * 10 >= search->width() * 9,
        qPrintable(QStringLiteral("%1 against %2").arg(replace->width()).arg(search->width())));
    QVERIFY(search->width() >= 150);

    QPushButton *redo = child<QPushButton>("pushButton_redoChange");
    // Taken before anything has been undone, so it can be compared with the place the button has
    // once its text names the replace.
    const QRect redoBefore = redo->geometry();
    setTranslation(2, QStringLiteral("Доброе утро!\n"));
    search->setText(QStringLiteral("утро"));
    replace->setText(QStringLiteral("день"));
    child<QPushButton>("pushButton_previewReplace")->click();
    child<QPushButton>("pushButton_replaceAll")->click();
    child<QPushButton>("pushButton_undoReplace")->click();
    QCOMPARE(redo->text(), QStringLiteral("Redo replace"));
    // The new button text may ask for a new layout. That has to run before the comparison, or a
    // button about to move would still be in its old place.
    QCoreApplication::processEvents();
    QCOMPARE(redo->geometry(), redoBefore);
}
