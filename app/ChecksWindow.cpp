/*
 * Shows the findings of the quality checks in two windows, one for the open document and one for a
 * whole game, both built from the same helpers for filters, table and counts. Each window keeps
 * the full result of checkScripts in all and the part the filters let through in shown, so a
 * filter change refills the rows without checking again. Table rows are positions in shown, so
 * fillRows replaces both together. The document's window checks again after a delay when records
 * change, while the game's window checks in setGame.
 */
#include "app/ChecksWindow.h"

#include "project/GameQuality.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/ThreadCodec.h"
#include "script/TranslationDocument.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCodec>
#include <QThread>
#include <QVBoxLayout>

using namespace QualityChecks;

namespace {

// The filters of both windows: a check by its short name, a severity.
void fillFilters(QComboBox *checkBox, QComboBox *severityBox)
{
    checkBox->setObjectName(QStringLiteral("checkFilter"));
    checkBox->addItem(QObject::tr("All checks"), QString());
    for (const Check &check : checks()) {
        // The name goes in twice, as the label and as the item's data; filtered compares the data
        // with checkName(), and the first item carries an empty string that lets every check
        // through.
        checkBox->addItem(check.name, check.name);
        checkBox->setItemData(checkBox->count() - 1, check.sentence, Qt::ToolTipRole);
    }
    severityBox->setObjectName(QStringLiteral("severityFilter"));
    // The severities are stored as their int values, and filtered takes any negative number for
    // "no filter", so a severity must not have a negative value.
    severityBox->addItem(QObject::tr("All severities"), -1);
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Info})
        severityBox->addItem(severityName(severity), int(severity));
}

// Chooses the item of the box that holds data, the first ("All ...") when none does.
void chooseData(QComboBox *box, const QVariant &data)
{
    const int index = box->findData(data);
    // Index -1 would leave the box without a current item. Its data would then be read as 0 by
    // toInt(), which filtered does not take for "all".
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// Keeps the order of all, and a finding must pass both filters. With a check chosen and the
// severity left at -1, only the check's name decides.
QVector<Issue> filtered(const QVector<Issue> &all, const QComboBox *checkBox,
                        const QComboBox *severityBox)
{
    const QString check = checkBox->currentData().toString();
    const int severity = severityBox->currentData().toInt();
    QVector<Issue> shown;
    for (const Issue &issue : all) {
        if ((check.isEmpty() || issue.checkName() == check) &&
            (severity < 0 || int(issue.severity()) == severity))
            shown << issue;
    }
    return shown;
}

QString countsText(const QVector<Issue> &all)
{
    const Tally tallied = tally(all);
    return QObject::tr("%1 errors, %2 warnings, %3 info")
        .arg(tallied.errors)
        .arg(tallied.warnings)
        .arg(tallied.infos);
}

QTableWidget *findingsTable(QWidget *parent, const QStringList &headers)
{
    auto *rows = new QTableWidget(0, headers.size(), parent);
    rows->setObjectName(QStringLiteral("checkRows"));
    rows->setHorizontalHeaderLabels(headers);
    rows->verticalHeader()->hide();
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last column takes the width the others leave, so the finding's text belongs there;
    // headers must hold at least one entry.
    rows->horizontalHeader()->setSectionResizeMode(headers.size() - 1, QHeaderView::Stretch);
    return rows;
}

} // namespace

// The document, the glossary and the substitutes are kept as plain pointers and not deleted here,
// so they must outlive the window's use of them.
ChecksWindow::ChecksWindow(TranslationDocument *document, const Glossary *glossary,
                           const CharacterSubstitutes *substitutes, QWidget *parent)
    : QWidget(parent, Qt::Window), document(document), glossary(glossary), substitutes(substitutes)
{
    setObjectName(QStringLiteral("checksWindow"));
    setWindowTitle(tr("Checks"));
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    checkBox = new QComboBox(this);
    severityBox = new QComboBox(this);
    // The boxes are filled before their signals are connected below: the first item added changes
    // the current index, and fillRows would run while rows and counts are not yet created.
    fillFilters(checkBox, severityBox);
    counts = new QLabel(this);
    counts->setObjectName(QStringLiteral("checkCounts"));
    silence = new QPushButton(tr("Silence for this record"), this);
    silence->setObjectName(QStringLiteral("silenceCheck"));
    filters->addWidget(checkBox);
    filters->addWidget(severityBox);
    filters->addWidget(counts, 1);
    filters->addWidget(silence);
    layout->addLayout(filters);
    rows = findingsTable(this, {tr("Record"), tr("Severity"), tr("Check"), tr("Finding")});
    layout->addWidget(rows, 1);
    resize(760, 380);

    // Each start() begins the 150 ms anew, so a burst of changes ends in one run: changes at 0,
    // 100 and 200 ms lead to checks at about 350 ms.
    later.setSingleShot(true);
    later.setInterval(150);
    connect(&later, &QTimer::timeout, this, &ChecksWindow::runChecks);
    connect(document, &TranslationDocument::recordsChanged, this, [this] { later.start(); });
    // Another script checked while the window is hidden would cost every open its time: the
    // checks wait until the window is shown.
    connect(document, &TranslationDocument::recordsReset, this, [this] {
        if (isVisible())
            runChecks();
        else
            checksPending = true;
    });
    connect(checkBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChecksWindow::fillRows);
    connect(severityBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChecksWindow::fillRows);
    connect(rows, &QTableWidget::cellActivated, this, [this](int row, int) { activateRow(row); });
    connect(rows, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { activateRow(row); });
    // Without a current row currentRow() is -1, which commandOfRow turns into -1 and silenceRow
    // into a false that changes nothing.
    connect(silence, &QPushButton::clicked, this, [this] { silenceRow(rows->currentRow()); });
}

ChecksWindow::~ChecksWindow() = default;

void ChecksWindow::setCodec(QTextCodec *textCodec)
{
    codec = textCodec;
    // A hidden window only notes that its findings are out of date; showEvent runs the checks
    // then. Several changes while hidden therefore cost one run.
    if (isVisible())
        runChecks();
    else
        checksPending = true;
}

void ChecksWindow::showEvent(QShowEvent *event)
{
    // A show event without a pending change keeps the findings, so hiding and showing the window
    // again does not repeat the checks.
    if (checksPending)
        runChecks();
    QWidget::showEvent(event);
}

void ChecksWindow::runChecks()
{
    // A direct run covers the changes the timer was waiting for; left running, the timer would
    // repeat the same checks a moment later.
    later.stop();
    checksPending = false;
    ScriptTexts script;
    script.name = document->scriptPath();
    script.marks = document->reviewMarks();
    // Records are added in the order of recordCommands(), so an issue's record is a position in
    // that list and not a command index; commandOfRow translates it back through the document.
    for (const int command : document->recordCommands())
        script.records << RecordText{document->sourceText(command), document->text(command),
                                     document->isTranslated(command)};
    Settings settings;
    settings.codec = codec;
    settings.glossary = glossary;
    settings.substitutes = substitutes;
    all = checkScripts(settings, {script});
    fillRows();
}

void ChecksWindow::fillRows()
{
    shown = filtered(all, checkBox, severityBox);
    // Shrinking the table drops the surplus rows with their items. In the rows that stay, setItem
    // deletes the old item and takes ownership of the new one.
    rows->setRowCount(shown.size());
    for (int row = 0; row < shown.size(); ++row) {
        const Issue &issue = shown.at(row);
        const QString detail = issue.shownDetail();
        const QStringList cells = {QString::number(issue.number()), severityName(issue.severity()),
                                   issue.checkName(), detail};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // The check's column explains the check with its sentence; the others repeat their own
            // text, which a narrow column may cut short.
            item->setToolTip(column == 2 ? checks().at(issue.check).sentence : cells.at(column));
            rows->setItem(row, column, item);
        }
    }
    rows->resizeColumnToContents(0);
    rows->resizeColumnToContents(1);
    rows->resizeColumnToContents(2);
    // The counts come from all, not from shown, so they stay the same when a filter hides rows.
    counts->setText(countsText(all));
}

// Gives -1 for a row outside shown, which activateRow and silenceRow both take as nothing to do.
int ChecksWindow::commandOfRow(int row) const
{
    if (row < 0 || row >= shown.size())
        return -1;
    return document->commandOfRecord(shown.at(row).record);
}

void ChecksWindow::setCheckFilter(const QString &check)
{
    chooseData(checkBox, check);
}

void ChecksWindow::setSeverityFilter(int severity)
{
    chooseData(severityBox, severity);
}

void ChecksWindow::activateRow(int row)
{
    const int command = commandOfRow(row);
    if (command >= 0)
        emit recordRequested(command);
}

bool ChecksWindow::silenceRow(int row)
{
    const int command = commandOfRow(row);
    if (command < 0)
        return false;
    RecordReview review = document->review(command);
    // The name is copied before runChecks replaces shown; after that call the same row may hold
    // another finding or none.
    const QString check = shown.at(row).checkName();
    // The list stays sorted and without duplicates, so silencing a check twice leaves the marks as
    // they were.
    if (!review.silencedChecks.contains(check)) {
        review.silencedChecks << check;
        review.silencedChecks.sort();
    }
    const bool changed = document->setReview(command, review, tr("Silence a check"));
    // The checks run at once instead of after the timer's delay, so the rows already reflect the
    // new mark when the method returns.
    runChecks();
    return changed;
}

GameChecksWindow::GameChecksWindow(const Glossary *glossary,
                                   const CharacterSubstitutes *substitutes, QWidget *parent)
    : QWidget(parent, Qt::Window), glossary(glossary), substitutes(substitutes)
{
    setObjectName(QStringLiteral("gameChecksWindow"));
    setWindowTitle(tr("Checks of the game"));
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    checkBox = new QComboBox(this);
    severityBox = new QComboBox(this);
    fillFilters(checkBox, severityBox);
    counts = new QLabel(this);
    counts->setObjectName(QStringLiteral("checkCounts"));
    filters->addWidget(checkBox);
    filters->addWidget(severityBox);
    filters->addWidget(counts, 1);
    layout->addLayout(filters);
    rows = findingsTable(this,
                         {tr("Script"), tr("Record"), tr("Severity"), tr("Check"), tr("Finding")});
    layout->addWidget(rows, 1);
    resize(900, 420);
    connect(checkBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GameChecksWindow::fillRows);
    connect(severityBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GameChecksWindow::fillRows);
    connect(rows, &QTableWidget::cellActivated, this, [this](int row, int) { activateRow(row); });
    connect(rows, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { activateRow(row); });
}

GameChecksWindow::~GameChecksWindow() = default;

// Each scan adds one entry to texts and one to names, so an issue's script is a position in scans,
// in names and in the checked texts alike. A null codec means the project's own.
void GameChecksWindow::setGame(const GameProject &project, const QVector<ScriptScan> &scans,
                               QTextCodec *codec)
{
    QVector<ScriptTexts> texts;
    names.clear();
    for (const ScriptScan &scan : scans) {
        ReviewMarks marks;
        const QString patch = project.patchPath(scan.relativePath);
        // Marks are looked for only beside an existing patch and only when their file is a regular
        // one; any other script is checked with empty marks.
        if (scan.hasPatch && pathStatus(reviewFilePath(patch)).kind == PathKind::Regular) {
            QByteArray bytes;
            QString error;
            bool matches = true;
            readWholeFile(patch, &bytes, nullptr, nullptr);
            loadReviewMarks(patch, bytes, scan.rows.size(), &marks, &matches, &error);
        }
        texts << scriptTextsOf(scan, marks);
        names << scan.relativePath;
    }
    Settings settings;
    // The settings ask for several threads, so the codec passes through threadFriendlyCodec first.
    settings.codec = threadFriendlyCodec(codec ? codec : project.codec());
    settings.glossary = glossary;
    settings.substitutes = substitutes;
    settings.threads = QThread::idealThreadCount();
    all = checkScripts(settings, texts);
    fillRows();
}

void GameChecksWindow::fillRows()
{
    shown = filtered(all, checkBox, severityBox);
    rows->setRowCount(shown.size());
    for (int row = 0; row < shown.size(); ++row) {
        const Issue &issue = shown.at(row);
        const QString detail = issue.shownDetail();
        const QStringList cells = {names.value(issue.script), QString::number(issue.number()),
                                   severityName(issue.severity()), issue.checkName(), detail};
        for (int column = 0; column < cells.size(); ++column)
            rows->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    // The four columns before the finding fit their contents; the fifth is the one findingsTable
    // stretches.
    for (int column = 0; column < 4; ++column)
        rows->resizeColumnToContents(column);
    counts->setText(countsText(all));
}

void GameChecksWindow::setCheckFilter(const QString &check)
{
    chooseData(checkBox, check);
}

void GameChecksWindow::setSeverityFilter(int severity)
{
    chooseData(severityBox, severity);
}

void GameChecksWindow::activateRow(int row)
{
    // Sends the positions of the script and of the record, not a command index as ChecksWindow
    // does.
    if (row >= 0 && row < shown.size())
        emit scriptRecordRequested(shown.at(row).script, shown.at(row).record);
}
