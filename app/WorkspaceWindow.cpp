/*
 * Lists a script's records in a table that can be filtered, searched and stepped through, and
 * changes their translations through the document. Data runs from the document into the records
 * model, through the filter proxy and into the table; the proxy also holds the search that
 * counting, finding and replacing read. A record goes by its command id, its row in the model or
 * its row in the table, and the model and proxy convert between them. The record on screen is kept
 * as a command id in current: activate sets it and tells the main window, while setCurrentRecord
 * follows the editor without sending anything. Changes go to the document as one step, and its
 * signals bring the new state back to the rows and labels.
 */
#include "app/WorkspaceWindow.h"

#include "app/RecordsFilterProxy.h"
#include "app/RecordsModel.h"
#include "app/WindowGeometry.h"
#include "script/DatObject.h"
#include "script/LocalizedTextOrder.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/TextCodecs.h"
#include "script/TranslationDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The key for both restoring and saving the window's place, so the two have to use the same name.
const char geometryName[] = "recordsWindow";

// Takes a copy because replace works in place. Line feeds become a visible arrow, "a\nb" giving
// "a↵b", so that a text of several lines fits one row or label.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar(0x21B5));
}

QAction *makeAction(QObject *parent, const char *name, const QString &text,
                    const QKeySequence &shortcut)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
}

} // namespace

// The proxy gets its model before buildWidgets, which gives the proxy to the table and then sizes
// and sorts it by the model's columns. The labels are made there too, so the first updates of
// progress, context and counts come last.
WorkspaceWindow::WorkspaceWindow(QWidget *parent)
    : QWidget(parent), records(new RecordsModel(this)), proxy(new RecordsFilterProxy(this))
{
    setObjectName(QStringLiteral("WorkspaceWindow"));
    setWindowTitle(QStringLiteral("Records"));
    proxy->setRecordsModel(records);
    buildWidgets();
    buildActions();
    labelTimer.setSingleShot(true);
    // With no delay the timer fires once control is back in the event loop, so a burst of row
    // signals leads to one rewriting of the labels.
    labelTimer.setInterval(0);
    connect(&labelTimer, &QTimer::timeout, this, &WorkspaceWindow::writeLabels);
    connect(records, &RecordsModel::progressChanged, this, &WorkspaceWindow::scheduleLabels);
    // The match count follows the rows that change, so that typing never counts every record.
    connect(records, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                countMatchesOfRows(topLeft.row(), bottomRight.row());
            });
    // After a reset the stored counts belong to rows that are gone, so the records are counted
    // anew.
    connect(records, &QAbstractItemModel::modelReset, this, &WorkspaceWindow::countMatches);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &WorkspaceWindow::scheduleLabels);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &WorkspaceWindow::scheduleLabels);
    connect(proxy, &QAbstractItemModel::modelReset, this, &WorkspaceWindow::scheduleLabels);
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &WorkspaceWindow::scheduleLabels);
    resize(980, 560);
    updateProgress();
    updateContext();
    countMatches();
}

// A hidden window was saved by hideEvent. One still visible is saved here, because by the time
// QWidget's destructor hides it, this class's hideEvent can no longer be reached.
WorkspaceWindow::~WorkspaceWindow()
{
    if (isVisible())
        saveGeometry();
}

// The connections are made at the end, after the widgets are filled: adding items to an empty
// combo box already changes its index, and the slots would then run on widgets not made yet.
void WorkspaceWindow::buildWidgets()
{
    contextLabel = new QLabel(this);
    contextLabel->setObjectName(QStringLiteral("label_context"));
    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("label_progress"));
    // Long file names, speakers and counts wrap: a label that asks for its whole width would
    // push the window, and the buttons on its right, past the edge of the screen.
    for (QLabel *label : {contextLabel, progressLabel}) {
        label->setWordWrap(true);
        label->setMinimumWidth(1);
    }
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar_translated"));
    progressBar->setMaximumWidth(220);

    filterBox = new QComboBox(this);
    filterBox->setObjectName(QStringLiteral("comboBox_filter"));
    // The order must match RecordsFilterProxy::StateFilter, because the index chosen here is cast
    // to it.
    filterBox->addItems({QStringLiteral("All records"), QStringLiteral("Untranslated"),
                         QStringLiteral("Translated"), QStringLiteral("Too long"),
                         QStringLiteral("Unencodable"), QStringLiteral("Changed source"),
                         QStringLiteral("Needs review")});
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("lineEdit_search"));
    searchEdit->setPlaceholderText(QStringLiteral("Search"));
    searchEdit->setClearButtonEnabled(true);
    searchFieldBox = new QComboBox(this);
    searchFieldBox->setObjectName(QStringLiteral("comboBox_searchIn"));
    // The fields carry their value as item data, so these entries can change place freely. The
    // values are tested as bits in findInRecord.
    searchFieldBox->addItem(QStringLiteral("All fields"), int(SearchAllFields));
    searchFieldBox->addItem(QStringLiteral("Source"), int(SearchSource));
    searchFieldBox->addItem(QStringLiteral("Translation"), int(SearchTranslation));
    searchFieldBox->addItem(QStringLiteral("Speaker"), int(SearchSpeaker));
    searchFieldBox->addItem(QStringLiteral("Voice"), int(SearchVoice));
    regexBox = new QCheckBox(QStringLiteral("Regular expression"), this);
    regexBox->setObjectName(QStringLiteral("checkBox_regex"));
    caseBox = new QCheckBox(QStringLiteral("Match case"), this);
    caseBox->setObjectName(QStringLiteral("checkBox_matchCase"));
    findNextButton = new QPushButton(QStringLiteral("Find next"), this);
    findNextButton->setObjectName(QStringLiteral("pushButton_findNext"));

    replaceEdit = new QLineEdit(this);
    replaceEdit->setObjectName(QStringLiteral("lineEdit_replace"));
    replaceEdit->setPlaceholderText(QStringLiteral("Replace in translations with"));
    replaceUntranslatedBox = new QCheckBox(QStringLiteral("Also untranslated"), this);
    replaceUntranslatedBox->setObjectName(QStringLiteral("checkBox_replaceUntranslated"));
    replaceUntranslatedBox->setToolTip(
        QStringLiteral("Replace also in records whose text is still their source's"));
    previewButton = new QPushButton(QStringLiteral("Preview replace"), this);
    previewButton->setObjectName(QStringLiteral("pushButton_previewReplace"));
    replaceAllButton = new QPushButton(QStringLiteral("Replace all"), this);
    replaceAllButton->setObjectName(QStringLiteral("pushButton_replaceAll"));
    // Stays off until a preview has found something to change; replaceAll applies what the preview
    // listed.
    replaceAllButton->setEnabled(false);
    undoButton = new QPushButton(QStringLiteral("Undo replace"), this);
    undoButton->setObjectName(QStringLiteral("pushButton_undoReplace"));
    undoButton->setEnabled(false);
    redoButton = new QPushButton(QStringLiteral("Redo"), this);
    redoButton->setObjectName(QStringLiteral("pushButton_redoChange"));
    redoButton->setEnabled(false);
    previewTree = new QTreeWidget(this);
    previewTree->setObjectName(QStringLiteral("treeWidget_replacePreview"));
    previewTree->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Id"),
                                  QStringLiteral("Before"), QStringLiteral("After")});
    previewTree->setRootIsDecorated(false);
    previewTree->setMaximumHeight(130);
    previewTree->hide();

    jumpByBox = new QComboBox(this);
    jumpByBox->setObjectName(QStringLiteral("comboBox_jumpBy"));
    // The index is cast to JumpBy in onJumpRequested, so the order has to match that enum.
    jumpByBox->addItems({QStringLiteral("Record number"), QStringLiteral("Command id")});
    jumpEdit = new QLineEdit(this);
    jumpEdit->setObjectName(QStringLiteral("lineEdit_jump"));
    jumpEdit->setPlaceholderText(QStringLiteral("Go to"));
    jumpEdit->setMaximumWidth(90);
    jumpButton = new QPushButton(QStringLiteral("Go"), this);
    jumpButton->setObjectName(QStringLiteral("pushButton_jump"));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("label_status"));
    shownLabel = new QLabel(this);
    shownLabel->setObjectName(QStringLiteral("label_shown"));
    shownLabel->setWordWrap(true);
    shownLabel->setMinimumWidth(1);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("tableView_records"));
    // Rows in the table are proxy rows. They must go through mapToSource before they are used on
    // the records model, and back through mapFromSource.
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    table->sortByColumn(RecordsModel::NumberColumn, Qt::AscendingOrder);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows of one height, so the view never measures 4,000 texts to lay itself out.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The note column takes the spare width through its own Stretch mode below.
    header->setStretchLastSection(false);
    header->resizeSection(RecordsModel::NumberColumn, 50);
    header->resizeSection(RecordsModel::CommandColumn, 55);
    header->resizeSection(RecordsModel::SpeakerColumn, 90);
    header->resizeSection(RecordsModel::VoiceColumn, 70);
    header->resizeSection(RecordsModel::SourceColumn, 260);
    header->resizeSection(RecordsModel::TranslationColumn, 260);
    header->resizeSection(RecordsModel::BytesColumn, 50);
    header->resizeSection(RecordsModel::StateColumn, 180);
    header->setSectionResizeMode(RecordsModel::NoteColumn, QHeaderView::Stretch);

    // The file's line and the counts each take the window's whole width, so neither is squeezed
    // into a column beside the other; the counts keep the progress bar on their right.
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progressLabel, 1);
    progressRow->addWidget(progressBar);
    // The search and the replace field share one column, so the replacement is as wide as what it
    // replaces however many buttons stand beside it.
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchFieldBox);
    searchRow->addWidget(regexBox);
    searchRow->addWidget(caseBox);
    searchRow->addWidget(findNextButton);
    searchRow->addStretch(1);
    auto *replaceRow = new QHBoxLayout;
    replaceRow->addWidget(replaceUntranslatedBox);
    replaceRow->addWidget(previewButton);
    replaceRow->addWidget(replaceAllButton);
    replaceRow->addWidget(undoButton);
    replaceRow->addWidget(redoButton);
    replaceRow->addStretch(1);
    // "Redo" grows to "Redo replace" after an undo: room for that from the start keeps the row
    // still.
    redoButton->setText(QStringLiteral("Redo replace"));
    redoButton->setMinimumWidth(redoButton->sizeHint().width());
    redoButton->setText(QStringLiteral("Redo"));
    auto *findGrid = new QGridLayout;
    findGrid->addWidget(filterBox, 0, 0);
    findGrid->addWidget(searchEdit, 0, 1);
    findGrid->addLayout(searchRow, 0, 2);
    findGrid->addWidget(replaceEdit, 1, 1);
    findGrid->addLayout(replaceRow, 1, 2);
    findGrid->setColumnStretch(1, 1);
    auto *shownRow = new QHBoxLayout;
    shownRow->addWidget(shownLabel, 1);
    shownRow->addWidget(jumpByBox);
    shownRow->addWidget(jumpEdit);
    shownRow->addWidget(jumpButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(contextLabel);
    layout->addLayout(progressRow);
    layout->addLayout(findGrid);
    layout->addWidget(previewTree);
    layout->addLayout(shownRow);
    layout->addWidget(table, 1);
    layout->addWidget(statusLabel);

    connect(filterBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                // The filter changes first, then the current record is pinned and selected anew
                // under it, and the matches are counted last because the count asks the filter
                // about each row.
                proxy->setStateFilter(RecordsFilterProxy::StateFilter(index));
                setCurrentRecord(current);
                countMatches();
            });
    // A preview made for the other choice would apply what the translator did not see.
    connect(replaceUntranslatedBox, &QCheckBox::toggled, this, [this] {
        pendingChanges.clear();
        previewTree->clear();
        previewTree->hide();
        replaceAllButton->setEnabled(false);
    });
    connect(searchEdit, &QLineEdit::textChanged, this, &WorkspaceWindow::applySearch);
    connect(searchFieldBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WorkspaceWindow::applySearch);
    connect(regexBox, &QCheckBox::toggled, this, &WorkspaceWindow::applySearch);
    connect(caseBox, &QCheckBox::toggled, this, &WorkspaceWindow::applySearch);
    connect(searchEdit, &QLineEdit::returnPressed, this, &WorkspaceWindow::findNextMatch);
    connect(findNextButton, &QPushButton::clicked, this, &WorkspaceWindow::findNextMatch);
    connect(previewButton, &QPushButton::clicked, this, &WorkspaceWindow::previewReplace);
    connect(replaceAllButton, &QPushButton::clicked, this, &WorkspaceWindow::replaceAll);
    connect(undoButton, &QPushButton::clicked, this, [this] {
        if (doc)
            doc->undo();
    });
    connect(redoButton, &QPushButton::clicked, this, [this] {
        if (doc)
            doc->redo();
    });
    connect(jumpEdit, &QLineEdit::returnPressed, this, &WorkspaceWindow::onJumpRequested);
    connect(jumpButton, &QPushButton::clicked, this, &WorkspaceWindow::onJumpRequested);
    // setModel gave the table this selection model, so the connection has to come after it and
    // would need making again if the table got another model.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &WorkspaceWindow::onCurrentRowChanged);
}

void WorkspaceWindow::buildActions()
{
    struct StepAction {
        const char *name;
        const char *text;
        QKeySequence shortcut;
        Step step;
    };
    const StepAction steps[] = {
        {"actionNext_record", "Next record", QKeySequence(Qt::CTRL | Qt::Key_Down), NextRecord},
        {"actionPrevious_record", "Previous record", QKeySequence(Qt::CTRL | Qt::Key_Up),
         PreviousRecord},
        {"actionNext_untranslated", "Next untranslated",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), NextUntranslated},
        {"actionNext_problem", "Next problem", QKeySequence(Qt::Key_F8), NextProblem},
        {"actionFind_next", "Find next", QKeySequence(Qt::Key_F3), NextMatch},
    };
    for (const StepAction &entry : steps) {
        QAction *action =
            makeAction(this, entry.name, QString::fromLatin1(entry.text), entry.shortcut);
        // Copied out of the entry, since the table of steps is gone by the time the action is
        // triggered.
        const Step step = entry.step;
        // this-> is needed because the local value step hides the method of that name.
        connect(action, &QAction::triggered, this, [this, step] { this->step(step); });
        navigation << action;
    }
    // Find and Go to bring this window up with their field ready for typing.
    const auto bringUpWithField = [this](QLineEdit *field) {
        return [this, field] {
            show();
            raise();
            activateWindow();
            field->setFocus();
            field->selectAll();
        };
    };
    QAction *find =
        makeAction(this, "actionFind", QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, this, bringUpWithField(searchEdit));
    QAction *jump = makeAction(this, "actionGo_to_record", QStringLiteral("Go to record"),
                               QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(jump, &QAction::triggered, this, bringUpWithField(jumpEdit));
    navigation << find << jump;
    // Puts the shortcuts to work in this window; the main window gets the same actions through its
    // menu.
    addActions(navigation);
}

void WorkspaceWindow::setDocument(TranslationDocument *document, QTextCodec *codec)
{
    if (doc)
        disconnect(doc, nullptr, this, nullptr);
    doc = document;
    measureCodec = codec;
    if (doc) {
        connect(doc, &TranslationDocument::recordsReset, this, &WorkspaceWindow::listDocument);
        connect(doc, &TranslationDocument::recordTextChanged, records,
                &RecordsModel::refreshRecord);
        // The signal names a command id while refreshReview takes a record number, so the document
        // converts it.
        connect(doc, &TranslationDocument::reviewChanged, this, [this](int command) {
            records->refreshReview(doc->recordNumber(command));
            if (command == current)
                updateContext();
        });
        // A step is over: its counts are shown at once.
        connect(doc, &TranslationDocument::recordsChanged, this, [this] {
            writeLabels();
            updateHistoryButtons();
        });
        connect(doc, &TranslationDocument::canUndoChanged, this,
                &WorkspaceWindow::updateHistoryButtons);
        connect(doc, &TranslationDocument::canRedoChanged, this,
                &WorkspaceWindow::updateHistoryButtons);
    }
    // Runs for a null document as well, which empties the table.
    listDocument();
}

// Runs when a document is set and whenever it reports its records reset. Everything that names
// records of the former script is dropped first: the current record, the last match and the
// replace preview, all of which go by command ids that may mean other records now.
void WorkspaceWindow::listDocument()
{
    scriptFileName = doc ? doc->scriptPath() : QString();
    current = -1;
    lastStop = MatchStop();
    pendingChanges.clear();
    previewTree->clear();
    previewTree->hide();
    replaceAllButton->setEnabled(false);
    // Another script starts with every record listed: a filter or search left from the last
    // one could show an empty table for no reason the translator can see.
    {
        // Without the blockers these two changes would run the filter and search slots while the
        // model still lists the former records. The proxy is set directly below instead.
        const QSignalBlocker blockFilter(filterBox);
        const QSignalBlocker blockSearch(searchEdit);
        filterBox->setCurrentIndex(0);
        searchEdit->clear();
    }
    proxy->setStateFilter(RecordsFilterProxy::AllRecords);
    // The search text goes, but the regular expression, case and field choices stay as the
    // translator left them.
    proxy->setSearch(TextSearch(QString(), regexBox->isChecked(), caseBox->isChecked()),
                     searchFieldBox->currentData().toInt());
    if (doc)
        records->setScript(&doc->model(), measureCodec, &doc->reviewMarks());
    else
        records->setScript(nullptr, measureCodec);
    // A waiting notice is shown with this listing and then forgotten, so it appears once. With
    // none waiting, the status line is cleared.
    showStatus(pendingNotice);
    pendingNotice.clear();
    updateContext();
    updateHistoryButtons();
}

void WorkspaceWindow::updateHistoryButtons()
{
    // The buttons take the document's history, one for every record: they say which step.
    const bool canUndo = doc && doc->canUndo();
    const bool canRedo = doc && doc->canRedo();
    undoButton->setEnabled(canUndo);
    redoButton->setEnabled(canRedo);
    // A step whose undo text is "import" gives "Undo import". With nothing to undo, the button
    // goes back to its first label and is disabled.
    undoButton->setText(canUndo ? QStringLiteral("Undo ") + doc->undoText()
                                : QStringLiteral("Undo replace"));
    redoButton->setText(canRedo ? QStringLiteral("Redo ") + doc->redoText()
                                : QStringLiteral("Redo"));
}

void WorkspaceWindow::closeEvent(QCloseEvent *event)
{
    // closedByUser is sent here and not from hideEvent, so hiding the window from code does not
    // count as closing it.
    emit closedByUser();
    QWidget::closeEvent(event);
}

void WorkspaceWindow::showEvent(QShowEvent *event)
{
    // A show that comes from the program arrives before the window is on screen, so it can still
    // be moved unseen. A spontaneous one is the system bringing back a minimised window, which has
    // its place already.
    if (!placed && !event->spontaneous())
        placeWindow();
    QWidget::showEvent(event);
}

void WorkspaceWindow::hideEvent(QHideEvent *event)
{
    // A spontaneous hide is the system's, as when the window is minimised, and is not stored.
    if (!event->spontaneous())
        saveGeometry();
    QWidget::hideEvent(event);
}

// Runs once, at the first show. A stored place wins; otherwise a side of the main window is
// chosen, the size is cut to the room there, and the result is kept within the screen's free area.
void WorkspaceWindow::placeWindow()
{
    // Set before the early returns, so that the window counts as placed and its geometry is saved
    // from now on even if there was nothing to place it by.
    placed = true;
    if (WindowGeometry::restore(this, QLatin1String(geometryName)))
        return;
    if (!besideWidget)
        return;
    // Beside the main window where the screen has room for it at its smallest: right, left,
    // below or above; else on the side with the most room, as little over it as can be.
    const QRect main = besideWidget->frameGeometry();
    QScreen *screen = besideWidget->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(main.topLeft(), size());
    // The smallest size the layout allows, or a larger minimum set on the window.
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    // The sides are in the order of the switch below: right, left, below, above. On an area from 0
    // to 1919 with the main window from 100 to 1099, there are 1919 - 1099 = 820 pixels on the
    // right and 100 on the left.
    const int room[] = {area.right() - main.right(), main.left() - area.left(),
                        area.bottom() - main.bottom(), main.top() - area.top()};
    const int needed[] = {least.width(), least.width(), least.height(), least.height()};
    int side = -1;
    // The first side with enough room is taken, even if a later one has more.
    for (int i = 0; i < 4 && side == -1; ++i) {
        if (room[i] >= needed[i])
            side = i;
    }
    if (side == -1) {
        side = 0;
        for (int i = 1; i < 4; ++i) {
            // Compares what is left after the need, as widths and heights can't be compared
            // directly. Needing 600 across and 400 down, rooms of 500, 100, 350 and 50 leave -100,
            // -500, -50 and -350, so below is chosen. A tie keeps the earlier side.
            if (room[i] - needed[i] > room[side] - needed[side])
                side = i;
        }
    }
    QSize wanted = size().boundedTo(area.size());
    QPoint at;
    switch (side) {
    case 0:
        // Shrinks to the room but not under the least width: of 980 wanted, a room of 820 gives
        // 820, and a room of 500 with a least width of 600 gives 600.
        wanted.setWidth(qMax(qMin(wanted.width(), room[0]), least.width()));
        // right() is the last column inside the main window, hence the one more; bottom() below
        // works the same way.
        at = QPoint(main.right() + 1, main.top());
        break;
    case 1:
        wanted.setWidth(qMax(qMin(wanted.width(), room[1]), least.width()));
        at = QPoint(main.left() - wanted.width(), main.top());
        break;
    case 2:
        wanted.setHeight(qMax(qMin(wanted.height(), room[2]), least.height()));
        at = QPoint(main.left(), main.bottom() + 1);
        break;
    default:
        wanted.setHeight(qMax(qMin(wanted.height(), room[3]), least.height()));
        at = QPoint(main.left(), main.top() - wanted.height());
        break;
    }
    // Moves the window back so that its far edge stays on the screen. At x 1420 and 600 wide on an
    // area from 0 to 1919, it goes to 1320 and covers 100 columns of the main window. The inner
    // qMax keeps the upper bound from falling below the lower one when the window is larger than
    // the area.
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - wanted.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - wanted.height())));
    resize(wanted);
    move(at);
}

void WorkspaceWindow::saveGeometry()
{
    // Before placement the geometry is just the default size; storing it would make the next run
    // take it for a chosen place.
    if (placed)
        WindowGeometry::save(this, QLatin1String(geometryName));
}

void WorkspaceWindow::setCodec(QTextCodec *codec)
{
    // Kept for the next listDocument as well as passed to the model now.
    measureCodec = codec;
    records->setCodec(codec);
}

// Follows the editor: pins the record so that the filter can't hide it, selects it and rewrites
// the labels, without emitting recordActivated. The filter and search slots also call it with the
// unchanged record, to pin and select it again under the new conditions.
void WorkspaceWindow::setCurrentRecord(int command)
{
    // A command that is no record of this script becomes -1, which stands for no current record.
    current = records->rowOfCommand(command) == -1 ? -1 : command;
    const int row = records->rowOfCommand(current);
    // Read before setPinnedRow replaces it, because the row left behind has to be filtered again
    // below.
    const int unpinned = proxy->pinnedRow();
    // Makes onCurrentRowChanged return while the selection moves. Otherwise the move would be
    // taken for the translator's choice and sent back to the main window.
    followingEditor = true;
    // The record comes into the table first, the selection moves onto it, and only then may
    // the record left behind leave the table: the selection never falls onto a third record.
    proxy->setPinnedRow(row);
    // The filter takes both rows anew; sorted by number or id, whose keys never change, they
    // need no sorting anew, which would lay out every row of the table again: the note column
    // alone is named then.
    const int sortColumn = proxy->sortColumn();
    const bool keysFixed = sortColumn < 0 || sortColumn == RecordsModel::NumberColumn ||
                           sortColumn == RecordsModel::CommandColumn;
    const int touched = keysFixed ? int(RecordsModel::NoteColumn) : -1;
    records->touchRow(row, touched);
    // With no current record the index is invalid, and the selection is cleared instead.
    const QModelIndex shown = proxy->mapFromSource(records->index(row, 0));
    if (shown.isValid()) {
        table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        table->scrollTo(shown);
    } else {
        table->selectionModel()->clearSelection();
    }
    // When the same row stays pinned it was touched above already.
    if (unpinned != row)
        records->touchRow(unpinned, touched);
    // Lowered after the last touch, since a row leaving the table can move the selection too.
    followingEditor = false;
    updateContext();
    writeLabels();
}

// Runs at each change of the search text or its options. The proxy must have the new search before
// the record is pinned again and the matches are counted, as both steps depend on it.
void WorkspaceWindow::applySearch()
{
    const TextSearch search(searchEdit->text(), regexBox->isChecked(), caseBox->isChecked());
    // A valid search has no error text, so this also clears an error shown earlier.
    showStatus(search.errorString());
    proxy->setSearch(search, searchFieldBox->currentData().toInt());
    // The last match was a position found by the former search, so finding starts afresh.
    lastStop = MatchStop();
    setCurrentRecord(current);
    countMatches();
}

void WorkspaceWindow::countMatches()
{
    // Sized to one count per model row and set to zero; with an empty search it stays that way.
    matchesOfRow.fill(0, records->rowCount());
    matchTotal = 0;
    if (!proxy->search().isEmpty())
        countMatchesOfRows(0, records->rowCount() - 1);
    writeLabels();
}

// Keeps the total right by replacing the share of the rows given: with a total of 10, a row that
// goes from 2 matches to 3 makes it 8 and then 11.
void WorkspaceWindow::countMatchesOfRows(int first, int last)
{
    if (matchesOfRow.size() != records->rowCount())
        matchesOfRow.fill(0, records->rowCount());
    const TextSearch &search = proxy->search();
    const bool searching = !search.isEmpty() && search.isValid();
    for (int row = qMax(first, 0); row <= last && row < matchesOfRow.size(); ++row) {
        matchTotal -= matchesOfRow[row];
        // A row the filter doesn't take counts as 0, so the record kept in the list only because
        // it is being edited adds nothing to the total.
        matchesOfRow[row] =
            searching && proxy->matchesFilter(row)
                ? recordMatchCount(records->record(row), search, proxy->searchFields())
                : 0;
        matchTotal += matchesOfRow[row];
    }
    scheduleLabels();
}

void WorkspaceWindow::scheduleLabels()
{
    // One waiting pass covers every change made before it runs.
    if (!labelTimer.isActive())
        labelTimer.start();
}

void WorkspaceWindow::writeLabels()
{
    // The labels are written now, so a pass still waiting would repeat the work.
    labelTimer.stop();
    updateProgress();
    updateShown();
}

void WorkspaceWindow::updateShown()
{
    const int listed = proxy->rowCount();
    const bool outside = proxy->isPinnedOutsideFilter();
    // The pinned record outside the filter is taken off the count: 12 rows in the table, one of
    // them pinned, out of 300 records read "11 of 300 shown".
    QString text =
        QStringLiteral("%1 of %2 shown").arg(listed - (outside ? 1 : 0)).arg(records->rowCount());
    if (!proxy->search().isEmpty() && proxy->search().isValid())
        text += matchTotal == 1 ? QStringLiteral(" · 1 match")
                                : QStringLiteral(" · %1 matches").arg(matchTotal);
    if (outside)
        text += QStringLiteral(" · the record being edited (greyed) is kept in the list until "
                               "you move on");
    shownLabel->setText(text);
}

QString WorkspaceWindow::shownText() const
{
    return shownLabel->text();
}

void WorkspaceWindow::updateProgress()
{
    const RecordProgress counts = records->progress();
    progressLabel->setText(QStringLiteral("Translated %1 of %2 · too long %3 · unencodable %4 · "
                                          "changed source %5 · needs review %6")
                               .arg(counts.translated)
                               .arg(counts.records)
                               .arg(counts.tooLong)
                               .arg(counts.unencodable)
                               .arg(counts.sourceChanged)
                               .arg(counts.needsReview));
    // A QProgressBar with both ends at 0 shows a busy animation, so an empty script gets a maximum
    // of 1.
    progressBar->setMaximum(qMax(counts.records, 1));
    progressBar->setValue(counts.translated);
}

void WorkspaceWindow::updateContext()
{
    const QString file = scriptFileName.isEmpty() ? QStringLiteral("No script")
                                                  : QFileInfo(scriptFileName).fileName();
    const int row = records->rowOfCommand(current);
    // Without a current record the line is the file name alone, or "No script".
    if (row == -1) {
        contextLabel->setText(file);
        return;
    }
    const WorkspaceRecord &record = records->record(row);
    QString text = QStringLiteral("%1 · record %2 of %3 · command id %4")
                       .arg(file)
                       .arg(row + 1)
                       .arg(records->rowCount())
                       .arg(record.command);
    if (!record.speaker.isEmpty())
        text += QStringLiteral(" · speaker: ") + record.speaker;
    if (!record.voice.isEmpty())
        text += QStringLiteral(" · voice: ") + record.voice;
    if (record.needsReview)
        text += QStringLiteral(" · needs review");
    if (!record.note.isEmpty())
        text += QStringLiteral(" · note: ") + oneLine(record.note);
    contextLabel->setText(text);
}

void WorkspaceWindow::showStatus(const QString &text)
{
    statusLabel->setText(text);
}

QString WorkspaceWindow::statusText() const
{
    return statusLabel->text();
}

// The one way by which a record chosen in this window, by click, step, search or jump, becomes
// current and reaches the main window. Unknown commands are ignored.
void WorkspaceWindow::activate(int command)
{
    if (records->rowOfCommand(command) == -1)
        return;
    // The entries must keep covering the records from the first one, or a saved patch would put
    // this record's text on the wrong record.
    if (doc)
        fillLocalizedTextsThrough(doc->model(), command);
    // Comes before the signal, so that listeners find this window on the new record already.
    setCurrentRecord(command);
    emit recordActivated(command);
}

// Called for the translator's clicks and keys in the table and also for selections made by
// setCurrentRecord; followingEditor tells the two apart.
void WorkspaceWindow::onCurrentRowChanged()
{
    if (followingEditor)
        return;
    const QModelIndex shown = table->selectionModel()->currentIndex();
    if (!shown.isValid())
        return;
    const int command = proxy->mapToSource(shown).row() == -1
                            ? -1
                            : records->commandAt(proxy->mapToSource(shown).row());
    // Choosing the record already on screen sends nothing.
    if (command != -1 && command != current)
        activate(command);
}

int WorkspaceWindow::sourceRowOfCurrent() const
{
    return records->rowOfCommand(current);
}

// Looks through model rows, starting next to from, for one that accept takes, and returns -1 if
// there is none. With wrap it goes round once and tries from itself last: with 5 rows and from 3
// the order is 4, 0, 1, 2, 3. A from of -1 going forward starts at row 0.
int WorkspaceWindow::nextMatchingRow(int from, int direction,
                                     const std::function<bool(int)> &accept, bool wrap) const
{
    const int count = records->rowCount();
    for (int i = 1; i <= count; ++i) {
        int row = from + direction * i;
        if (row < 0 || row >= count) {
            if (!wrap)
                return -1;
            // Brings a row past the end back to the start: with 5 rows, row 5 becomes (5 + 5) % 5
            // = 0.
            row = (row + count) % count;
        }
        if (accept(row))
            return row;
    }
    return -1;
}

// Works in script order, whatever the table's sorting or filter, and gives a command id, or -1 for
// nowhere to go.
int WorkspaceWindow::stepTarget(Step step) const
{
    const int count = records->rowCount();
    if (count == 0)
        return -1;
    const int from = sourceRowOfCurrent();
    int row = -1;
    switch (step) {
    case NextRecord:
        // Stops at the last record instead of going round: with 5 records and row 4 current,
        // qMin(5, 4) stays on 4. The step back stops at row 0 in the same way.
        row = from == -1 ? 0 : qMin(from + 1, count - 1);
        break;
    case PreviousRecord:
        row = from == -1 ? 0 : qMax(from - 1, 0);
        break;
    case NextUntranslated:
        row = nextMatchingRow(
            from, 1,
            [this](int r) { return !(records->record(r).flags & RecordStatus::Translated); }, true);
        break;
    case NextProblem:
        row = nextMatchingRow(
            from, 1,
            [this](int r) {
                // A record that is merely untranslated or marked for review is no problem in this
                // sense.
                return records->record(r).flags &
                       (RecordStatus::TooLong | RecordStatus::Unencodable |
                        RecordStatus::SourceChanged);
            },
            true);
        break;
    case NextMatch:
        // The next record the filter and the search take, not the one listed only because it
        // was being edited.
        row = nextMatchingRow(
            from, 1, [this](int r) { return proxy->matchesFilter(r); }, true);
        break;
    }
    return records->commandAt(row);
}

bool WorkspaceWindow::step(Step step)
{
    // Handled apart because findNextMatch goes in the table's order and can stop at several
    // matches within one record, which a target record alone can't express.
    if (step == NextMatch) {
        findNextMatch();
        return current != -1;
    }
    const int target = stepTarget(step);
    if (target == -1) {
        // The two searching steps have a message of their own. The plain steps find no target when
        // the script has no records, and then the status is just cleared.
        showStatus(step == NextUntranslated ? QStringLiteral("Every record is translated.")
                   : step == NextProblem    ? QStringLiteral("No record is too long, unencodable "
                                                                "or has a changed source.")
                                            : QString());
        return false;
    }
    showStatus(QString());
    activate(target);
    return true;
}

// Looks for a match from a given field and position on to the record's last field. Field 0 means
// the whole record. Going on from position 8 in the source, speaker and voice are skipped, the
// source is searched from 8 and the translation from 0. stop is written when a match is found and
// left alone otherwise.
bool WorkspaceWindow::findInRecord(int sourceRow, int field, int from, MatchStop *stop) const
{
    const TextSearch &search = proxy->search();
    const WorkspaceRecord &row = records->record(sourceRow);
    // The fields in the order of the table's columns.
    const SearchField order[] = {SearchSpeaker, SearchVoice, SearchSource, SearchTranslation};
    bool reached = field == 0;
    for (SearchField candidate : order) {
        if (!reached) {
            if (candidate != field)
                continue;
            reached = true;
        } else {
            // The position belongs to the field the search resumes in; later fields are read from
            // their start.
            from = 0;
        }
        if (!(proxy->searchFields() & candidate))
            continue;
        int start = 0;
        int length = 0;
        if (search.find(recordField(row, candidate), from, &start, &length)) {
            stop->command = row.command;
            stop->field = candidate;
            stop->start = start;
            stop->length = length;
            return true;
        }
    }
    return false;
}

void WorkspaceWindow::findNextMatch()
{
    const TextSearch &search = proxy->search();
    if (!search.isValid()) {
        showStatus(search.errorString());
        return;
    }
    if (search.isEmpty()) {
        showStatus(QString());
        return;
    }
    // Every match in the order of the table, each of several in one record in turn: on from the
    // last match found in the record on screen, else from the start of that record.
    const int listed = proxy->rowCount();
    const QModelIndex here = proxy->mapFromSource(records->index(sourceRowOfCurrent(), 0));
    const int startRow = here.isValid() ? here.row() : 0;
    MatchStop stop;
    bool found = false;
    // Resumes after the last match only while its record is still on screen. Once the translator
    // has moved to another record, the search starts at that record.
    const bool goingOn = here.isValid() && lastStop.command == current;
    // Goes on behind the last match, but by at least one character: a regular expression such as
    // "x*" can match nothing at all and would be found at the same place forever.
    if (goingOn)
        found = findInRecord(sourceRowOfCurrent(), lastStop.field,
                             lastStop.start + qMax(lastStop.length, 1), &stop);
    // With 3 rows listed and row 1 current, a fresh search tries rows 1, 2, 0. A resumed one has
    // looked at the rest of row 1 already, so it tries 2, 0 and then 1 again from its start, which
    // brings back the record's earlier matches.
    for (int i = goingOn ? 1 : 0; !found && i <= listed && listed > 0; ++i) {
        if (i == listed && !goingOn)
            break;
        const int sourceRow = proxy->mapToSource(proxy->index((startRow + i) % listed, 0)).row();
        // The record listed only because it is being edited is passed over.
        if (proxy->matchesFilter(sourceRow))
            found = findInRecord(sourceRow, 0, 0, &stop);
    }
    if (!found) {
        showStatus(QStringLiteral("No record matches."));
        return;
    }
    // Stored once a match is certain, so a failed search keeps the former place.
    lastStop = stop;
    if (stop.command != current)
        activate(stop.command);
    // Takes the count kept for the labels; value gives 0 for a row it doesn't hold.
    const int inRecord = matchesOfRow.value(records->rowOfCommand(stop.command));
    const QString where = stop.field == SearchTranslation ? QStringLiteral("translation")
                          : stop.field == SearchSource    ? QStringLiteral("source")
                          : stop.field == SearchSpeaker   ? QStringLiteral("speaker")
                                                          : QStringLiteral("voice");
    showStatus(inRecord > 1 ? QStringLiteral("Match in the %1; this record has %2 matches.")
                                  .arg(where)
                                  .arg(inRecord)
                            : QStringLiteral("Match in the %1.").arg(where));
    // Sent after activate, because start and length count in the new record's translation, which
    // the editor must be showing to select them. Matches in other fields are named in the status
    // line alone.
    if (stop.field == SearchTranslation)
        emit translationMatchFound(stop.start, stop.length);
}

bool WorkspaceWindow::jumpTo(JumpBy by, int number)
{
    int command = -1;
    if (by == ByRecordNumber) {
        // Record numbers count from 1 and rows from 0, so record 1 is row 0. A number beyond the
        // script comes back as -1.
        command = records->commandAt(number - 1);
        if (command == -1) {
            showStatus(QStringLiteral("There is no record %1: the script has %2 records.")
                           .arg(number)
                           .arg(records->rowCount()));
            return false;
        }
    } else {
        command = number;
        if (records->rowOfCommand(command) == -1) {
            showStatus(QStringLiteral("Command %1 is no record of this script.").arg(number));
            return false;
        }
    }
    showStatus(QString());
    activate(command);
    return true;
}

void WorkspaceWindow::onJumpRequested()
{
    bool ok = false;
    const int number = jumpEdit->text().trimmed().toInt(&ok);
    // toInt fails for an empty field, for letters and for a number too large for an int.
    if (!ok) {
        showStatus(QStringLiteral("Type a record number or a command id to go to."));
        return;
    }
    jumpTo(JumpBy(jumpByBox->currentIndex()), number);
}

// Lists what replaceAll would do without changing the document: it goes through the rows of the
// table in their shown order and keeps the changes in pendingChanges. An empty or invalid search
// gives an empty list and turns the button off.
QVector<TranslationChange> WorkspaceWindow::previewReplace()
{
    pendingChanges.clear();
    previewTree->clear();
    const TextSearch &search = proxy->search();
    if (search.isEmpty() || !search.isValid()) {
        showStatus(search.isEmpty() ? QStringLiteral("Type what to replace in the search field.")
                                    : search.errorString());
        previewTree->hide();
        replaceAllButton->setEnabled(false);
        return pendingChanges;
    }
    const QString replacement = replaceEdit->text();
    const bool alsoUntranslated = replaceUntranslatedBox->isChecked();
    int translatedChanged = 0;
    int untranslatedChanged = 0;
    int untranslatedLeft = 0;
    int becomeUntranslated = 0;
    for (int shown = 0; shown < proxy->rowCount(); ++shown) {
        const int row = proxy->mapToSource(proxy->index(shown, 0)).row();
        // The record being edited, listed outside the filter, is not among those asked for.
        if (!proxy->matchesFilter(row))
            continue;
        const WorkspaceRecord &record = records->record(row);
        // The replacement works on the translation whichever fields the search looks in. A record
        // listed because its speaker matches is changed only if its translation holds the text
        // too.
        const QString after = search.replaced(record.translation, replacement);
        if (after == record.translation)
            continue;
        // An untranslated record's text is a copy of its source: replacing in it would make it
        // count as translated though nobody translated it.
        const bool translated = record.flags & RecordStatus::Translated;
        if (!translated && !alsoUntranslated) {
            ++untranslatedLeft;
            continue;
        }
        // The conditional picks one of the two counters, and the increment works on that one.
        ++(translated ? translatedChanged : untranslatedChanged);
        // A replacement can also turn a translation back into its source text, after which the
        // record no longer counts as translated.
        if (RecordStatus::isUntranslatedText(record.source, after))
            ++becomeUntranslated;
        // The text before is kept so that replaceAll can tell whether the record was edited in the
        // meantime.
        pendingChanges.append({record.command, record.translation, after});
        auto *item = new QTreeWidgetItem(previewTree);
        item->setText(0, QString::number(row + 1));
        item->setText(1, QString::number(record.command));
        item->setText(2, oneLine(record.translation));
        item->setText(3, oneLine(after));
        // The columns show the text on one line; the tooltips give it with its real line breaks.
        item->setToolTip(2, record.translation);
        item->setToolTip(3, after);
    }
    previewTree->setVisible(!pendingChanges.isEmpty());
    replaceAllButton->setEnabled(!pendingChanges.isEmpty());
    QStringList report;
    report << (pendingChanges.isEmpty()
                   ? QStringLiteral("No translation would change.")
                   : QStringLiteral("%1 translations would change: %2 translated, %3 untranslated.")
                         .arg(pendingChanges.size())
                         .arg(translatedChanged)
                         .arg(untranslatedChanged));
    if (becomeUntranslated > 0)
        report << QStringLiteral("%1 would equal their source and count as untranslated.")
                      .arg(becomeUntranslated);
    if (untranslatedLeft > 0)
        report << QStringLiteral("%1 untranslated records are left alone (tick \"Also "
                                 "untranslated\" to change them too).")
                      .arg(untranslatedLeft);
    showStatus(report.join(QLatin1Char(' ')));
    return pendingChanges;
}

// Applies the last preview as a single step named "replace" and returns how many records the
// document changed.
int WorkspaceWindow::replaceAll()
{
    QVector<TranslationChange> changes;
    for (const TranslationChange &change : qAsConst(pendingChanges)) {
        const int row = records->rowOfCommand(change.command);
        // A translation edited since the preview keeps the translator's text.
        if (row == -1 || records->record(row).translation != change.before)
            continue;
        changes.append({change.command, change.before, withClosingLineFeed(change.after)});
    }
    // The preview is used up before the document changes, so a second click has nothing left to
    // apply.
    pendingChanges.clear();
    previewTree->clear();
    previewTree->hide();
    replaceAllButton->setEnabled(false);
    const int changed = changeTranslations(QStringLiteral("replace"), changes);
    showStatus(changed == 0 ? QStringLiteral("No translation was changed.")
                            : QStringLiteral("Replaced in %1 translations.").arg(changed));
    return changed;
}

// The common way into the document for replace, import and migration. The changes become one step
// named what; with reviews given, their marks and notes go in the same step, also for records
// whose text stays. Returns the number of changes the document reports, or 0 without a document.
int WorkspaceWindow::changeTranslations(const QString &what,
                                        const QVector<TranslationChange> &changes,
                                        const ReviewMarks *reviews)
{
    if (!doc)
        return 0;
    QVector<RecordChange> step;
    QSet<int> named;
    // Starts from the review the document has and overwrites the mark and the note, so that
    // whatever else the review holds is kept. Called only where reviews is not null.
    const auto reviewOf = [this, reviews](int command) {
        RecordReview review = doc->review(command);
        const RecordReview read = reviews->at(doc->recordNumber(command));
        review.needsReview = read.needsReview;
        review.note = read.note;
        return review;
    };
    for (const TranslationChange &change : changes) {
        // Commands that are no records here are skipped, and of two changes for one command the
        // first is taken.
        if (!doc->isRecord(change.command) || named.contains(change.command))
            continue;
        named.insert(change.command);
        RecordChange made;
        made.command = change.command;
        made.text = change.after;
        if (reviews) {
            made.changesReview = true;
            made.review = reviewOf(change.command);
        }
        // The mark goes with the carried text, into the review file and through undo and redo.
        made.carriedOverChangedSource = change.sourceChanged;
        step << made;
    }
    if (reviews) {
        // What is left are records that have a mark or note but no text change. The marks go by
        // record number and the step by command id, so the number is converted, and one without a
        // record in this script is skipped.
        for (int number : reviews->records()) {
            const int command = doc->commandOfRecord(number);
            if (command == -1 || named.contains(command))
                continue;
            RecordChange made;
            made.command = command;
            // Leaves the translation alone and keeps this record out of the filling below.
            made.changesText = false;
            made.changesReview = true;
            made.review = reviewOf(command);
            step << made;
        }
    }
    // The records up to the last one changed get their entries first, as stepping there would
    // give them: an undo then gives each the very text it had, not its source with a line feed.
    int last = -1;
    // Finds the highest command id among the text changes: with texts for 3 and 12 and a mere mark
    // for 20, last is 12. If there are marks alone it stays -1 and nothing is filled.
    for (const RecordChange &made : qAsConst(step))
        last = made.changesText ? qMax(last, made.command) : last;
    if (last != -1)
        fillLocalizedTextsThrough(doc->model(), last);
    const int changed = doc->changeRecords(what, step);
    // Written at once, so the counts are right when the caller goes on to report the result.
    writeLabels();
    return changed;
}
