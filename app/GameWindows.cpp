/*
 * Shows a game project in three windows: a table of its scripts, a search with replace, and a
 * build. GameOverviewModel holds one ScriptScan for each script, and a script's position in it is
 * the number that search hits, replacements and signals use to name the script. The overview
 * window shows the model through a sorting filter and refreshes its totals on the model's signals,
 * while the search window reads the same scans and looks up the text of each result when it is
 * painted. Opening a script, replacing and undoing are only requested here, by signals. The build
 * window runs its own builder: prepare() has to come before start(), because it sets the project
 * and the lossy option that start() uses.
 */
#include "app/GameWindows.h"

#include "script/FileIO.h"
#include "script/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Multiplies in 64 bits so that a large count times 100 cannot overflow, and rounds down: 199 of
// 200 gives 99, so an unfinished script never shows 100. An empty script gives 0 instead of
// dividing by zero.
int percentOf(int part, int whole)
{
    return whole > 0 ? int(qint64(part) * 100 / whole) : 0;
}

// The progress column: a bar of the translated share.
class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // SortRole has a value in this column only once the script is scanned. Until then the base
        // class draws the display text, which is the model's "reading..." note.
        const QVariant value = index.data(GameOverviewModel::SortRole);
        if (!value.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = value.toInt();
        bar.text = QStringLiteral("%1%").arg(bar.progress);
        bar.textVisible = true;
        bar.state = option.state;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

// The text column of the search results, its match on a highlighted ground.
class MatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The match travels as a point: x is its first character, y its length. Without a match
        // the point is (0, 0), so the whole text ends up in the last of the three pieces and
        // nothing is highlighted.
        const QPoint match = index.data(GameSearchResults::MatchRole).toPoint();
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        // With the text removed the style draws only the ground, selection and focus of the cell.
        // Otherwise the text would show twice, once from the style and once from the three pieces
        // below.
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
        const QRect area = option.rect.adjusted(4, 0, -4, 0);
        const QFontMetrics metrics(option.font);
        const QString before = text.left(match.x());
        const QString matched = text.mid(match.x(), match.y());
        const QString after = text.mid(match.x() + match.y());
        painter->save();
        // The pieces are drawn at full length without an ellipsis, so the clip is what keeps a
        // long text out of the neighbouring cells. The save and restore around it keep the clip
        // and pens from leaking into the next cell.
        painter->setClipRect(area);
        int x = area.left();
        // drawText takes a baseline, not a top edge. For a cell 24 high with ascent 12 and descent
        // 4 the baseline is 16 below the top, so the text covers 4 to 20 and leaves 4 free on both
        // sides.
        const int baseline =
            area.top() + (area.height() + metrics.ascent() - metrics.descent()) / 2;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(x, baseline, before);
        x += metrics.horizontalAdvance(before);
        const int width = metrics.horizontalAdvance(matched);
        // On a selected row the match takes the colours of an unselected cell, so it stands out
        // from the selection. On other rows the ground and the black text are fixed colours that
        // do not follow the palette.
        painter->fillRect(QRect(x, area.top() + 2, width, area.height() - 4),
                          selected ? palette.color(QPalette::Base) : QColor(255, 220, 90));
        painter->setPen(selected ? palette.color(QPalette::Text) : QColor(Qt::black));
        painter->drawText(x, baseline, matched);
        x += width;
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(x, baseline, after);
        painter->restore();
    }
};

// A record's text on one line of a table.
QString oneLine(QString text)
{
    // Each line break character is replaced by exactly one character, so the length stays the
    // same. The match positions were found in the raw text and MatchDelegate applies them to this
    // one; merging "\r\n" into one arrow would shift every highlight after it.
    text.replace(QLatin1Char('\n'), QChar(0x21B5));
    text.replace(QLatin1Char('\r'), QChar(0x21B5));
    return text;
}

} // namespace

// Starts over with a new list of scripts, none of them scanned. The paths are put into the empty
// scans at once, so the table can name every script before its scan arrives.
void GameOverviewModel::reset(const QStringList &relativePaths)
{
    beginResetModel();
    paths = relativePaths;
    scans = QVector<ScriptScan>(paths.size());
    for (int i = 0; i < paths.size(); ++i)
        scans[i].relativePath = paths.at(i);
    scanned = QVector<bool>(paths.size(), false);
    scannedScripts = 0;
    endResetModel();
}

// Stores the scan of one script, either its first or a newer one; a position outside the list is
// ignored.
void GameOverviewModel::setScan(int index, const ScriptScan &scan)
{
    if (index < 0 || index >= scans.size())
        return;
    // Counts a script only the first time, so a repeated scan cannot push the count past the
    // number of scripts. The test has to come before the flag is set.
    if (!scanned.at(index))
        ++scannedScripts;
    scanned[index] = true;
    scans[index] = scan;
    // A new scan can change any column, so the whole row is announced. The overview window also
    // refreshes its totals and progress bar on this signal.
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

// Adds up the scripts scanned so far. Only the number of scripts covers the whole list, so during
// a scan the other figures grow while that one stands still.
QString GameOverviewModel::totalsText() const
{
    qint64 records = 0, translated = 0, review = 0, tooLong = 0, unencodable = 0, changed = 0;
    int failed = 0, finished = 0;
    for (int i = 0; i < scans.size(); ++i) {
        if (!scanned.at(i))
            continue;
        const ScriptScan &scan = scans.at(i);
        records += scan.records;
        translated += scan.translated;
        review += scan.needsReview;
        tooLong += scan.tooLong;
        unencodable += scan.unencodable;
        changed += scan.sourceChanged;
        failed += scan.error.isEmpty() ? 0 : 1;
        finished += scan.finished() ? 1 : 0;
    }
    // Each arg() fills the lowest marker left, so the calls must stay in the order of the numbers.
    // "%10" is read as marker ten, not as marker one followed by a zero.
    return QStringLiteral("%1 scripts (%2 finished, %3 failed), %4 records: %5 translated (%6%), "
                          "%7 need review, %8 too long, %9 unencodable, %10 changed source")
        .arg(paths.size())
        .arg(finished)
        .arg(failed)
        .arg(records)
        .arg(translated)
        .arg(records > 0 ? translated * 100 / records : 0)
        .arg(review)
        .arg(tooLong)
        .arg(unencodable)
        .arg(changed);
}

int GameOverviewModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell of the table, and cells have no children.
    return parent.isValid() ? 0 : int(paths.size());
}

int GameOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Serves the table, its sorting and its colours from the stored scans. The display and sort roles
// differ only in the progress column.
QVariant GameOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= scans.size())
        return QVariant();
    const ScriptScan &scan = scans.at(index.row());
    const bool done = scanned.at(index.row());
    // Gives a count only for a scanned script. The cell stays blank before that, so "not read yet"
    // cannot be taken for a real zero. Counts are returned as numbers, not text, which sorts 9
    // before 10.
    const auto number = [&](int value) -> QVariant { return done ? QVariant(value) : QVariant(); };
    if (role == Qt::DisplayRole || role == SortRole) {
        switch (index.column()) {
        case Script:
            return shownPath(scan.relativePath);
        case Records:
            return number(scan.records);
        case Translated:
            return number(scan.translated);
        case NeedsReview:
            return number(scan.needsReview);
        case TooLong:
            return number(scan.tooLong);
        case Unencodable:
            return number(scan.unencodable);
        case SourceChanged:
            return number(scan.sourceChanged);
        case Progress:
            // Before the scan the column displays a note and has no sort value; afterwards it has
            // no text and the sort value is the percentage, such as 75 for 45 of 60 records.
            // ProgressDelegate relies on this switch to choose between text and bar.
            if (role == Qt::DisplayRole && !done)
                return QStringLiteral("reading...");
            return role == SortRole && done ? QVariant(percentOf(scan.translated, scan.records))
                                            : QVariant();
        case Error: {
            // The row names the script: the column says what went wrong with it.
            const QString prefix = scan.relativePath + QStringLiteral(": ");
            // Cuts everything up to and including the script's path, also when a folder stands
            // before it: for "ch1/a.txt" the error "/game/ch1/a.txt: bad header" becomes "bad
            // header". An error that does not hold the path is shown whole, and the tooltip gives
            // the full text in either case.
            const int at = scan.error.indexOf(prefix);
            return at >= 0 ? scan.error.mid(at + prefix.size()) : scan.error;
        }
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Error && !scan.error.isEmpty())
        return scan.error;
    if (role == Qt::ForegroundRole && done && scan.hasProblems() &&
        (index.column() == Script || index.column() == Error))
        return QColor(Qt::darkRed);
    // Right-aligns the counts by taking the columns strictly between Script and Progress. A text
    // column added to the enum between those two would be right-aligned as well.
    if (role == Qt::TextAlignmentRole && index.column() > Script && index.column() < Progress)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant GameOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The names are picked by column number, so they must keep the order and the number of the
    // model's columns.
    static const char *const names[] = {"Script",         "Records",  "Translated",
                                        "Needs review",   "Too long", "Unencodable",
                                        "Changed source", "Progress", "Error"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void GameOverviewFilter::setMode(Mode mode)
{
    shown = mode;
    invalidateFilter();
}

// A script not scanned yet passes in every mode, because nothing is known about it. It may drop
// out of the table when its scan arrives and the proxy filters the changed row again. The source
// model must be a GameOverviewModel, since the cast is not checked.
bool GameOverviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *overview = static_cast<const GameOverviewModel *>(sourceModel());
    if (shown == AllScripts || !overview->isScanned(sourceRow))
        return true;
    const ScriptScan &scan = overview->scan(sourceRow);
    return shown == HasProblems ? scan.hasProblems() : !scan.finished();
}

GameOverviewWindow::GameOverviewWindow(GameOverviewModel *model, QWidget *parent)
    : QWidget(parent, Qt::Window), model(model)
{
    setWindowTitle(QStringLiteral("Game overview"));
    resize(980, 620);
    sorted = new GameOverviewFilter(this);
    sorted->setSourceModel(model);
    // Sorting uses the model's sort role because the progress column has no display text once a
    // script is scanned.
    sorted->setSortRole(GameOverviewModel::SortRole);
    title = new QLabel(this);
    totals = new QLabel(this);
    totals->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setFormat(QStringLiteral("Reading the scripts: %v of %m"));
    filter = new QComboBox(this);
    // The position of an entry is cast to GameOverviewFilter::Mode below, so the entries must stay
    // in the order of that enum.
    filter->addItems({QStringLiteral("All scripts"), QStringLiteral("Has problems"),
                      QStringLiteral("Not finished")});
    view = new QTableView(this);
    view->setModel(sorted);
    view->setSortingEnabled(true);
    view->sortByColumn(GameOverviewModel::Script, Qt::AscendingOrder);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setItemDelegateForColumn(GameOverviewModel::Progress, new ProgressDelegate(view));
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The call above sets the mode of all columns, so the exception for the progress column has to
    // follow it. A bar has no text to measure, hence the fixed width. Both need the view's model
    // to be set already, as the sections come from it.
    view->horizontalHeader()->setSectionResizeMode(GameOverviewModel::Progress, QHeaderView::Fixed);
    view->horizontalHeader()->resizeSection(GameOverviewModel::Progress, 140);
    view->horizontalHeader()->setStretchLastSection(true);

    auto *search = new QPushButton(QStringLiteral("Search the game..."), this);
    auto *buildButton = new QPushButton(QStringLiteral("Build game..."), this);
    auto *rescan = new QPushButton(QStringLiteral("Read again"), this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Show:"), this));
    bar->addWidget(filter);
    bar->addStretch();
    bar->addWidget(rescan);
    bar->addWidget(search);
    bar->addWidget(buildButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(totals);
    layout->addWidget(progress);
    layout->addLayout(bar);
    layout->addWidget(view);

    connect(filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int mode) { sorted->setMode(GameOverviewFilter::Mode(mode)); });
    // The index belongs to the sorted and filtered view. Mapping it back gives the script's
    // position in the model: the first row shown may well be script 17.
    connect(view, &QTableView::activated, this, [this](const QModelIndex &index) {
        emit scriptChosen(sorted->mapToSource(index).row());
    });
    connect(search, &QPushButton::clicked, this, &GameOverviewWindow::searchRequested);
    connect(buildButton, &QPushButton::clicked, this, &GameOverviewWindow::buildRequested);
    connect(rescan, &QPushButton::clicked, this, &GameOverviewWindow::rescanRequested);
    connect(model, &QAbstractItemModel::dataChanged, this, &GameOverviewWindow::updateTotals);
    connect(model, &QAbstractItemModel::modelReset, this, &GameOverviewWindow::updateTotals);
    // The model may already hold scripts and scans when the window is made, and no signal would
    // come for those.
    updateTotals();
}

void GameOverviewWindow::setProjectName(const QString &name)
{
    title->setText(name);
    setWindowTitle(QStringLiteral("Game overview - ") + name);
}

void GameOverviewWindow::updateTotals()
{
    totals->setText(model->totalsText());
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    // The comparison below uses the real counts and hides the bar for an empty project.
    progress->setMaximum(qMax(1, model->count()));
    progress->setValue(model->scannedCount());
    progress->setVisible(model->scannedCount() < model->count());
}

// Takes a new list of hits. The scans are kept as a pointer, so the vector has to outlive this
// model or be replaced by another call; the hits are positions in that vector.
void GameSearchResults::setHits(const QVector<ScriptScan> *allScans,
                                const QVector<GameSearchHit> &hits)
{
    beginResetModel();
    scans = allScans;
    found = hits;
    endResetModel();
}

int GameSearchResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(found.size());
}

int GameSearchResults::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GameSearchResults::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !scans || index.row() >= found.size())
        return QVariant();
    const GameSearchHit &hit = found.at(index.row());
    // The scans can change after the search that made the hits, for instance when the game is read
    // again. A hit whose script or record is no longer there gives an empty row instead of a read
    // past the end.
    if (hit.script >= scans->size() || hit.record >= scans->at(hit.script).rows.size())
        return QVariant();
    const ScriptScan &scan = scans->at(hit.script);
    const ScannedRecord &row = scan.rows.at(hit.record);
    // Takes the text of the field the match was found in, because start and length only fit that
    // text. A match in the speaker's name therefore shows the name in the text column too.
    const QString &text = hit.field == GameSearchQuery::Source        ? row.source
                          : hit.field == GameSearchQuery::Translation ? row.translation
                          : hit.field == GameSearchQuery::Speaker     ? row.speaker
                                                                      : row.voice;
    if (role == MatchRole)
        return QPoint(hit.start, hit.length);
    if (role == Qt::ToolTipRole && index.column() == Text)
        return text;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Script:
        return shownPath(scan.relativePath);
    case Record:
        // Records are counted from 0 inside and from 1 on screen.
        return hit.record + 1;
    case Speaker:
        return row.speaker;
    case Text:
        return oneLine(text);
    }
    return QVariant();
}

QVariant GameSearchResults::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const names[] = {"Script", "Record", "Speaker", "Text"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

GameSearchWindow::GameSearchWindow(const GameOverviewModel *model, QWidget *parent)
    : QWidget(parent, Qt::Window), model(model)
{
    setWindowTitle(QStringLiteral("Search the game"));
    resize(900, 560);
    pattern = new QLineEdit(this);
    pattern->setPlaceholderText(QStringLiteral("Text to find in the whole game"));
    fields = new QComboBox(this);
    // The field value is stored with the entry and prepare() reads it from there, so the order of
    // this list is free.
    fields->addItem(QStringLiteral("All fields"), int(GameSearchQuery::AllFields));
    fields->addItem(QStringLiteral("Source"), int(GameSearchQuery::Source));
    fields->addItem(QStringLiteral("Translation"), int(GameSearchQuery::Translation));
    fields->addItem(QStringLiteral("Speaker"), int(GameSearchQuery::Speaker));
    fields->addItem(QStringLiteral("Voice"), int(GameSearchQuery::Voice));
    regex = new QCheckBox(QStringLiteral("Regular expression"), this);
    matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    searchButton = new QPushButton(QStringLiteral("Search"), this);
    searchButton->setDefault(true);
    status = new QLabel(this);
    found = new GameSearchResults(this);
    view = new QTableView(this);
    view->setModel(found);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setItemDelegateForColumn(GameSearchResults::Text, new MatchDelegate(view));
    view->horizontalHeader()->setStretchLastSection(true);
    auto *line = new QHBoxLayout;
    line->addWidget(pattern, 1);
    line->addWidget(fields);
    line->addWidget(regex);
    line->addWidget(matchCase);
    line->addWidget(searchButton);
    replacement = new QLineEdit(this);
    replacement->setPlaceholderText(QStringLiteral("Replace the matches in the translations with"));
    previewButton = new QPushButton(QStringLiteral("Preview replace"), this);
    replaceAll = new QPushButton(QStringLiteral("Replace all"), this);
    // Only a preview that found changes enables this button, so nothing can be replaced before it
    // has been listed.
    replaceAll->setEnabled(false);
    undoReplace = new QPushButton(QStringLiteral("Undo replace in this script"), this);
    undoReplace->setEnabled(false);
    preview = new QTreeWidget(this);
    preview->setHeaderLabels({QStringLiteral("Script"), QStringLiteral("Record"),
                              QStringLiteral("Before"), QStringLiteral("After")});
    preview->setRootIsDecorated(false);
    auto *replaceLine = new QHBoxLayout;
    replaceLine->addWidget(replacement, 1);
    replaceLine->addWidget(previewButton);
    replaceLine->addWidget(replaceAll);
    replaceLine->addWidget(undoReplace);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(status);
    layout->addWidget(view, 3);
    layout->addLayout(replaceLine);
    layout->addWidget(preview, 2);
    connect(previewButton, &QPushButton::clicked, this, &GameSearchWindow::previewReplace);
    // Sends the changes collected by the last preview, whatever has been typed into the fields
    // since. The button goes off first so that the same list is not sent twice; another preview
    // enables it again. The list stays visible, since undo picks its script from it.
    connect(replaceAll, &QPushButton::clicked, this, [this] {
        replaceAll->setEnabled(false);
        emit replaceRequested(pending);
        undoReplace->setEnabled(true);
    });
    // Undoes in the script of the current preview row, or of the first row when none is current.
    // With an empty preview nothing is sent.
    connect(undoReplace, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *item = preview->currentItem();
        if (!item && preview->topLevelItemCount() > 0)
            item = preview->topLevelItem(0);
        if (item)
            emit undoReplaceRequested(item->data(0, Qt::UserRole).toInt());
    });
    connect(searchButton, &QPushButton::clicked, this, &GameSearchWindow::search);
    connect(pattern, &QLineEdit::returnPressed, this, &GameSearchWindow::search);
    connect(view, &QTableView::activated, this, &GameSearchWindow::choose);
}

// Builds the query from the input fields for both search() and previewReplace(). When the engine
// refuses it, the old results are cleared so that they do not stand under the error message as if
// they belonged to it.
bool GameSearchWindow::prepare(GameSearch *engine)
{
    GameSearchQuery query;
    query.pattern = pattern->text();
    query.regularExpression = regex->isChecked();
    query.caseSensitive = matchCase->isChecked();
    query.fields = fields->currentData().toInt();
    QString error;
    if (!engine->prepare(query, &error)) {
        found->setHits(&model->allScans(), {});
        status->setText(error);
        return false;
    }
    return true;
}

// Lists what a replace would change and keeps it in pending until the button sends it. The old
// list is dropped before the pattern is checked, so a refused pattern leaves nothing to replace.
bool GameSearchWindow::previewReplace()
{
    GameSearch engine;
    preview->clear();
    pending.clear();
    replaceAll->setEnabled(false);
    if (!prepare(&engine))
        return false;
    pending = previewGameReplace(model->allScans(), engine, replacement->text());
    for (const GameReplacement &change : qAsConst(pending)) {
        auto *item = new QTreeWidgetItem(preview);
        item->setText(0, shownPath(model->scan(change.script).relativePath));
        // The script's position is kept on the row because the undo button reads it from there;
        // the path shown is only for the reader.
        item->setData(0, Qt::UserRole, change.script);
        item->setText(1, QString::number(change.record + 1));
        item->setText(2, oneLine(change.before));
        item->setText(3, oneLine(change.after));
    }
    // The set counts each script once: three changes in script 2 and one in script 5 make 4
    // translations in 2 scripts.
    QSet<int> scripts;
    for (const GameReplacement &change : qAsConst(pending))
        scripts.insert(change.script);
    status->setText(QStringLiteral("Replacing would change %1 translations in %2 scripts.")
                        .arg(pending.size())
                        .arg(scripts.size()));
    replaceAll->setEnabled(!pending.isEmpty());
    return true;
}

bool GameSearchWindow::search()
{
    GameSearch engine;
    if (!prepare(&engine))
        return false;
    const QVector<GameSearchHit> hits = engine.run(model->allScans());
    // The results get the same vector the engine ran over, which is what makes the positions in
    // the hits valid.
    found->setHits(&model->allScans(), hits);
    QSet<int> scripts;
    for (const GameSearchHit &hit : hits)
        scripts.insert(hit.script);
    status->setText(
        QStringLiteral("%1 records in %2 scripts.").arg(hits.size()).arg(scripts.size()));
    view->resizeColumnsToContents();
    return true;
}

void GameSearchWindow::choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The view sits directly on the results without a sorting proxy, so its row is the position of
    // the hit.
    const GameSearchHit &hit = found->hit(index.row());
    emit recordChosen(hit.script, hit.record);
}

GameBuildWindow::GameBuildWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Build game"));
    resize(760, 480);
    checks = new QTreeWidget(this);
    checks->setHeaderLabels(
        {QStringLiteral("Script"), QStringLiteral("Record"), QStringLiteral("What is wrong")});
    checks->setRootIsDecorated(false);
    summary = new QLabel(this);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar = new QProgressBar(this);
    bar->setVisible(false);
    build = new QPushButton(QStringLiteral("Build"), this);
    stop = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bar, 1);
    buttons->addWidget(build);
    buttons->addWidget(stop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(checks);
    layout->addWidget(summary);
    layout->addLayout(buttons);
    connect(build, &QPushButton::clicked, this, &GameBuildWindow::start);
    connect(stop, &QPushButton::clicked, this, &GameBuildWindow::cancel);
    connect(&builder, &GameBuilder::progress, this, [this](int done, int total) {
        bar->setMaximum(total);
        bar->setValue(done);
    });
    connect(&builder, &GameBuilder::finished, this, &GameBuildWindow::finish);
}

// Lists the problems of the project and keeps the project for start(). Problems do not block the
// build; they only change the button's text and, in one case, the lossy option.
void GameBuildWindow::prepare(const GameProject &target, const QVector<ScriptScan> &scans)
{
    project = target;
    checks->clear();
    const QVector<BuildProblem> problems = buildProblems(project, scans);
    lossy = false;
    for (const BuildProblem &problem : problems) {
        auto *item = new QTreeWidgetItem(checks);
        item->setText(0, shownPath(problem.relativePath));
        // A negative record marks a problem of the whole script, which leaves the cell empty.
        item->setText(1, problem.record < 0 ? QString() : QString::number(problem.record + 1));
        item->setText(2, problem.what);
        // One such problem turns on lossy building for the whole game. It is recognised by its
        // wording, so this phrase and the text made by buildProblems() have to change together.
        lossy = lossy || problem.what.contains(QStringLiteral("cannot encode"));
    }
    checks->resizeColumnToContents(0);
    build->setText(problems.isEmpty() ? QStringLiteral("Build") : QStringLiteral("Build anyway"));
    build->setEnabled(true);
    bar->setVisible(false);
    summary->setText(
        problems.isEmpty()
            ? QStringLiteral("Nothing to look at before the build: every script walks, and every "
                             "translation fits and can be encoded in %1.")
                  .arg(project.codecName)
            : QStringLiteral("%1 problems. \"Build anyway\" writes the scripts as they are (a "
                             "character %2 cannot hold as \"?\"); a script that cannot be read "
                             "is not built.")
                  .arg(problems.size())
                  .arg(project.codecName));
}

// Checks the project again at the click, since its folders may have changed after prepare(). A
// refused project leaves the button enabled for another try.
void GameBuildWindow::start()
{
    // prepare() enables the button without asking the builder, so this test is what keeps a second
    // build from starting during the first.
    if (builder.isRunning())
        return;
    QString error;
    if (!checkGameProject(project, &error)) {
        summary->setText(error);
        showMessage(error);
        return;
    }
    GameBuildOptions options;
    options.lossy = lossy;
    build->setEnabled(false);
    // Clears the value left by an earlier build. The maximum comes with the builder's first
    // progress signal.
    bar->setValue(0);
    bar->setVisible(true);
    summary->setText(QStringLiteral("Building into %1 ...").arg(shownPath(project.outputFolder)));
    builder.start(project, options);
}

// One button with two uses. During a build it only asks the builder to stop and leaves the window
// open, so that finish() can report the outcome; otherwise it closes the window.
void GameBuildWindow::cancel()
{
    if (builder.isRunning()) {
        builder.cancel();
        return;
    }
    close();
}

// Ends every build the builder reports, whether complete, cancelled or failed. An error text takes
// the place of the summary of the results.
void GameBuildWindow::finish(const QVector<ScriptBuild> &results, const QString &error)
{
    bar->setVisible(false);
    build->setEnabled(true);
    const bool cancelled = builder.isCancelled();
    const QString text = error.isEmpty() ? buildSummaryText(results, cancelled) : error;
    summary->setText(text);
    // Sent after a failed or cancelled build too. The receiver gets the cancelled flag but not the
    // error text, which is only shown here.
    emit buildFinished(results, cancelled);
    showMessage(text);
}
