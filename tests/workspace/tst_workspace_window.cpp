#include "WorkspaceFixture.h"
#include "app/RecordsFilterProxy.h"
#include "app/RecordsModel.h"
#include "app/WorkspaceWindow.h"
#include "script/DatObject.h"
#include "script/LocalizedTextOrder.h"
#include "script/SpeakerNameTable.h"
#include "script/RecordStatus.h"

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
    void init();
    void cleanup();
    void listsEveryRecord();
    void typingUpdatesOneRowAndTheProgress();
    void filters_data();
    void filters();
    void search_data();
    void search();
    void findNextStepsThroughMatchesAndWraps();
    void replaceShowsEveryChangeAndUndoesAsOne();
    void replaceKeepsATranslationEditedSincePreview();
    void stepping_data();
    void stepping();
    void jumps_data();
    void jumps();
    void selectingARowActivatesItsRecordInOrder();
    void codecSwitchMeasuresAgain();
    void longContextKeepsTheWindowOnScreen();

private:
    QVector<int> shownCommands() const;
    template <typename Widget> Widget *child(const char *name) const
    {
        return window->findChild<Widget *>(QLatin1String(name));
    }
    void setTranslation(int command, const QString &text);

    std::unique_ptr<DatObject> datObject;
    std::unique_ptr<WorkspaceWindow> window;
    QTextCodec *sjis = QTextCodec::codecForName("Shift-JIS");
};

void TestWorkspaceWindow::init()
{
    datObject = std::make_unique<DatObject>();
    walkInto(*datObject, fiveRecordScript());
    window = std::make_unique<WorkspaceWindow>();
    window->setScript(datObject.get(), sjis, QStringLiteral("/games/zelvar/s0001.dat"));
}

void TestWorkspaceWindow::cleanup()
{
    window.reset();
    datObject.reset();
}

QVector<int> TestWorkspaceWindow::shownCommands() const
{
    QVector<int> commands;
    RecordsFilterProxy *proxy = window->filterProxy();
    for (int row = 0; row < proxy->rowCount(); ++row)
        commands << proxy->index(row, 0).data(RecordsModel::CommandRole).toInt();
    return commands;
}

// As the editor stores a text: the records before it have been shown on the way there.
void TestWorkspaceWindow::setTranslation(int command, const QString &text)
{
    fillLocalizedTextsThrough(*datObject, command);
    datObject->setLocalizedText(command, text);
    window->recordEdited(command);
}

void TestWorkspaceWindow::listsEveryRecord()
{
    RecordsModel *model = window->recordsModel();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(shownCommands(), (QVector<int>{0, 2, 3, 6, 7}));
    const auto cell = [&](int row, int column) {
        return model->index(row, column).data().toString();
    };
    QCOMPARE(cell(0, RecordsModel::NumberColumn), QStringLiteral("1"));
    QCOMPARE(cell(0, RecordsModel::SpeakerColumn), QString());
    QCOMPARE(cell(0, RecordsModel::VoiceColumn), QString());
    QCOMPARE(cell(1, RecordsModel::CommandColumn), QStringLiteral("2"));
    QCOMPARE(cell(1, RecordsModel::SpeakerColumn), speakerName(1));
    QCOMPARE(cell(1, RecordsModel::VoiceColumn), QStringLiteral("V0001"));
    QCOMPARE(cell(1, RecordsModel::SourceColumn), QStringLiteral("おはよう！"));
    QCOMPARE(cell(1, RecordsModel::TranslationColumn), QStringLiteral("おはよう！"));
    QCOMPARE(cell(1, RecordsModel::BytesColumn), QStringLiteral("11"));
    QCOMPARE(cell(1, RecordsModel::StateColumn), QStringLiteral("untranslated"));
    QCOMPARE(cell(3, RecordsModel::SpeakerColumn), speakerName(2));
    // Listing reads the model and creates no entry.
    QCOMPARE(datObject->localizedTexts.size(), 0);
    QCOMPARE(child<QLabel>("label_progress")->text(),
             QStringLiteral("Translated 0 of 5 · too long 0 · unencodable 0 · changed source 0"));
}

void TestWorkspaceWindow::typingUpdatesOneRowAndTheProgress()
{
    RecordsModel *model = window->recordsModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    setTranslation(3, QStringLiteral("Доброе утро, капитан.\n"));

    QCOMPARE(reset.count(), 0);
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant> &signal : qAsConst(changed)) {
        QCOMPARE(signal.at(0).toModelIndex().row(), 2);
        QCOMPARE(signal.at(1).toModelIndex().row(), 2);
    }
    QCOMPARE(model->index(2, RecordsModel::TranslationColumn).data().toString(),
             QStringLiteral("Доброе утро, капитан.") + QChar(0x21B5));
    QCOMPARE(model->index(2, RecordsModel::StateColumn).data().toString(),
             QStringLiteral("translated"));
    QCOMPARE(model->progress().translated, 1);

    setTranslation(6, QString(80, QChar(0x0416)) + QStringLiteral("«»\n"));
    QCOMPARE(child<QLabel>("label_progress")->text(),
             QStringLiteral("Translated 2 of 5 · too long 1 · unencodable 1 · changed source 0"));
    // Back to its source after an edit: still translated, since the translator chose it.
    setTranslation(3, datObject->sourceText(3));
    QCOMPARE(model->progress().translated, 2);
}

void TestWorkspaceWindow::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QVector<int>>("commands");
    QTest::addRow("all records") << int(RecordsFilterProxy::AllRecords)
                                 << QVector<int>{0, 2, 3, 6, 7};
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
    setTranslation(3, QString(160, 'a'));
    setTranslation(7, QStringLiteral("«Ага»\n"));
    window->recordsModel()->markSourceChanged(2);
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
    QTest::addRow("regular expression ignoring case")
        << "капитан\\.$" << true << false << "Translation" << QVector<int>{3} << false;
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
    child<QCheckBox>("checkBox_regex")->setChecked(regex);
    child<QCheckBox>("checkBox_matchCase")->setChecked(matchCase);
    child<QComboBox>("comboBox_searchIn")->setCurrentText(field);
    child<QLineEdit>("lineEdit_search")->setText(pattern);
    QCOMPARE(shownCommands(), commands);
    QCOMPARE(window->statusText().startsWith(QStringLiteral("Regular expression:")), error);
}

void TestWorkspaceWindow::findNextStepsThroughMatchesAndWraps()
{
    setTranslation(3, QStringLiteral("Утро. Доброе утро!"));
    setTranslation(7, QStringLiteral("Ага, утро."));
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    QSignalSpy matched(window.get(), &WorkspaceWindow::translationMatchFound);
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("УТРО"));
    window->setCurrentRecord(0);

    QPushButton *findNext = child<QPushButton>("pushButton_findNext");
    QList<int> visited;
    for (int i = 0; i < 3; ++i) {
        findNext->click();
        visited << window->currentRecord();
    }
    QCOMPARE(visited, (QList<int>{3, 7, 3}));
    QCOMPARE(activated.count(), 3);
    QCOMPARE(matched.count(), 3);
    // The first match in the translation: its start and length.
    QCOMPARE(matched.at(0).at(0).toInt(), 0);
    QCOMPARE(matched.at(0).at(1).toInt(), 4);
    QCOMPARE(matched.at(1).at(0).toInt(), 5);

    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("ничего такого"));
    findNext->click();
    QCOMPARE(window->currentRecord(), 3);
    QCOMPARE(window->statusText(), QStringLiteral("No record matches."));
}

void TestWorkspaceWindow::replaceShowsEveryChangeAndUndoesAsOne()
{
    setTranslation(2, QStringLiteral("Доброе утро!\n"));
    setTranslation(3, QStringLiteral("Утро, капитан. Утро!\n"));
    QSignalSpy changedBehindEditor(window.get(), &WorkspaceWindow::translationsChanged);
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("утро"));
    child<QLineEdit>("lineEdit_replace")->setText(QStringLiteral("день"));
    child<QPushButton>("pushButton_previewReplace")->click();

    QTreeWidget *preview = child<QTreeWidget>("treeWidget_replacePreview");
    QCOMPARE(preview->topLevelItemCount(), 2);
    QCOMPARE(preview->topLevelItem(1)->text(1), QStringLiteral("3"));
    QCOMPARE(preview->topLevelItem(1)->toolTip(3), QStringLiteral("день, капитан. день!\n"));
    // Nothing changes before the translator agrees.
    QCOMPARE(datObject->localizedText(3), QStringLiteral("Утро, капитан. Утро!\n"));

    QPushButton *replaceAll = child<QPushButton>("pushButton_replaceAll");
    QVERIFY(replaceAll->isEnabled());
    replaceAll->click();
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Доброе день!\n"));
    QCOMPARE(datObject->localizedText(3), QStringLiteral("день, капитан. день!\n"));
    QCOMPARE(changedBehindEditor.count(), 1);
    QCOMPARE(changedBehindEditor.at(0).at(0).value<QVector<int>>(), (QVector<int>{2, 3}));
    QCOMPARE(window->recordsModel()->index(1, RecordsModel::TranslationColumn).data().toString(),
             QStringLiteral("Доброе день!") + QChar(0x21B5));

    QPushButton *undo = child<QPushButton>("pushButton_undoReplace");
    QVERIFY(undo->isEnabled());
    undo->click();
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Доброе утро!\n"));
    QCOMPARE(datObject->localizedText(3), QStringLiteral("Утро, капитан. Утро!\n"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(window->recordsModel()->progress().translated, 2);

    QPushButton *redo = child<QPushButton>("pushButton_redoChange");
    QCOMPARE(redo->text(), QStringLiteral("Redo replace"));
    redo->click();
    QCOMPARE(datObject->localizedText(3), QStringLiteral("день, капитан. день!\n"));
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
}

void TestWorkspaceWindow::replaceKeepsATranslationEditedSincePreview()
{
    // Records 3 to 7 were never shown: replacing into them gives every record before them its
    // entry first, so a patch saved now keeps each text on its record.
    child<QLineEdit>("lineEdit_search")->setText(QStringLiteral("う"));
    child<QLineEdit>("lineEdit_replace")->setText(QStringLiteral("У"));
    QCOMPARE(window->previewReplace().size(), 3);
    setTranslation(2, QStringLiteral("Свой текст\n"));
    QCOMPARE(window->replaceAll(), 2);
    QCOMPARE(datObject->localizedText(2), QStringLiteral("Свой текст\n"));
    QCOMPARE(datObject->localizedText(6), QStringLiteral("市場へ行こУ。\n"));
    QCOMPARE(datObject->localizedText(7), QStringLiteral("Уん！\n"));
    QVector<int> order;
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        order << entry.commandIndex;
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
    QTest::addRow("next untranslated skips translated ones") << 0 << "actionNext_untranslated" << 6;
    QTest::addRow("next untranslated wraps around") << 6 << "actionNext_untranslated" << 0;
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
    QVERIFY(window->navigationActions().contains(step));
    step->trigger();
    QCOMPARE(window->currentRecord(), to);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), to);
}

void TestWorkspaceWindow::jumps_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("status");
    QTest::addRow("record number") << 0 << "4" << 6 << "";
    QTest::addRow("first record number") << 0 << "1" << 0 << "";
    QTest::addRow("record number past the end")
        << 0 << "6" << 2 << "There is no record 6: the script has 5 records.";
    QTest::addRow("record number zero")
        << 0 << "0" << 2 << "There is no record 0: the script has 5 records.";
    QTest::addRow("command id") << 1 << "7" << 7 << "";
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
    window->setCurrentRecord(2);
    child<QComboBox>("comboBox_jumpBy")->setCurrentIndex(by);
    child<QLineEdit>("lineEdit_jump")->setText(typed);
    child<QPushButton>("pushButton_jump")->click();
    QCOMPARE(window->currentRecord(), to);
    QCOMPARE(window->statusText(), status);
    QVERIFY(child<QLabel>("label_context")
                ->text()
                .contains(QStringLiteral("record %1 of 5")
                              .arg(window->recordsModel()->rowOfCommand(to) + 1)));
}

void TestWorkspaceWindow::selectingARowActivatesItsRecordInOrder()
{
    QSignalSpy activated(window.get(), &WorkspaceWindow::recordActivated);
    QTableView *table = child<QTableView>("tableView_records");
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
    setTranslation(3, QString(100, QChar(0x0416)));
    QCOMPARE(window->recordsModel()->progress().tooLong, 1);
    window->setCodec(QTextCodec::codecForName("CP1251"));
    QCOMPARE(window->recordsModel()->progress().tooLong, 0);
    QCOMPARE(window->recordsModel()->index(2, RecordsModel::BytesColumn).data().toInt(), 101);
    // The Japanese source of an untranslated record cannot be written in CP1251.
    QCOMPARE(window->recordsModel()->progress().unencodable, 4);
}

QTEST_MAIN(TestWorkspaceWindow)
#include "tst_workspace_window.moc"

void TestWorkspaceWindow::longContextKeepsTheWindowOnScreen()
{
    // The context and progress lines grow with the file name, the speaker and the counts; they
    // wrap instead of pushing the window, and its buttons, past the edge of the screen.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int shortWidth = window->width();
    window->setScript(datObject.get(), sjis,
                      QStringLiteral("/games/zelvar/") + QString(300, QLatin1Char('x')) +
                          QStringLiteral(".dat"));
    window->setCurrentRecord(2);
    QCoreApplication::processEvents();
    QVERIFY(child<QLabel>("label_context")->text().size() > 300);
    QCOMPARE(window->width(), shortWidth);
    QVERIFY(window->minimumWidth() <= shortWidth);
}
