/*
 * Filters and sorts the rows of the records model by state and search, while exempting one pinned
 * row from both. The pin is a row number of the source model, kept with a copy of that row's sort
 * keys. filterAcceptsRow lets the pinned row through before the filter is asked, lessThan compares
 * it by the copied keys, and data greys it when matchesFilter alone would drop it. A reset of the
 * source model clears the pin and its keys.
 */
#include "app/RecordsFilterProxy.h"

#include "app/RecordsModel.h"
#include "script/RecordStatus.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

RecordsFilterProxy::RecordsFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(RecordsModel::SortRole);
    // Rows are filtered and sorted again whenever the source model reports a change to them, which
    // is why an edited row needs the pin to stay put.
    setDynamicSortFilter(true);
}

void RecordsFilterProxy::setRecordsModel(RecordsModel *model)
{
    records = model;
    setSourceModel(model);
    // A new script has other rows: the pin would name a record of the old one.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        pinned = -1;
        pinnedSortValues.clear();
    });
}

void RecordsFilterProxy::setStateFilter(StateFilter filter)
{
    // The pin is left alone here, so the pinned row stays listed under the new filter even if it
    // does not fit.
    state = filter;
    invalidateFilter();
}

void RecordsFilterProxy::setSearch(const TextSearch &search, int searchFields)
{
    textSearch = search;
    fields = searchFields;
    invalidateFilter();
}

bool RecordsFilterProxy::stateAccepts(StateFilter filter, const WorkspaceRecord &row)
{
    const int flags = row.flags;
    switch (filter) {
    case AllRecords:
        return true;
    case Untranslated:
        return !(flags & RecordStatus::Translated);
    case Translated:
        return flags & RecordStatus::Translated;
    case TooLong:
        return flags & RecordStatus::TooLong;
    case Unencodable:
        return flags & RecordStatus::Unencodable;
    case SourceChanged:
        return flags & RecordStatus::SourceChanged;
    case NeedsReview:
        // The review mark is a field of its own in the row, not one of the status flags.
        return row.needsReview;
    }
    return true;
}

bool RecordsFilterProxy::matchesFilter(int sourceRow) const
{
    if (!records || sourceRow < 0 || sourceRow >= records->rowCount())
        return false;
    const WorkspaceRecord &row = records->record(sourceRow);
    return stateAccepts(state, row) && recordMatches(row, textSearch, fields);
}

bool RecordsFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The pin is tested first; matchesFilter has to stay free of it, because isPinnedOutsideFilter
    // uses that answer to tell whether only the pin keeps the row.
    if (sourceRow == pinned && records && sourceRow < records->rowCount())
        return true;
    return matchesFilter(sourceRow);
}

void RecordsFilterProxy::setPinnedRow(int sourceRow)
{
    if (!records || sourceRow < 0 || sourceRow >= records->rowCount())
        sourceRow = -1;
    // Pinning the same row again keeps the keys taken the first time; taking them anew after an
    // edit would let the row move.
    if (sourceRow == pinned)
        return;
    pinned = sourceRow;
    pinnedSortValues.clear();
    if (pinned == -1)
        return;
    for (int column = 0; column < records->columnCount(); ++column)
        pinnedSortValues << records->index(pinned, column).data(sortRole());
}

bool RecordsFilterProxy::isPinnedOutsideFilter() const
{
    return pinned != -1 && !matchesFilter(pinned);
}

QVariant RecordsFilterProxy::data(const QModelIndex &index, int role) const
{
    // The cheap tests on role and row come first, because isPinnedOutsideFilter runs the search
    // over the record.
    if ((role == Qt::ForegroundRole || role == Qt::FontRole) && pinned != -1 &&
        mapToSource(index).row() == pinned && isPinnedOutsideFilter()) {
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }
    return QSortFilterProxyModel::data(index, role);
}

QVariant RecordsFilterProxy::sortValue(const QModelIndex &sourceIndex) const
{
    // Columns without a stored key fall back to the model's present value.
    if (sourceIndex.row() == pinned && sourceIndex.column() < pinnedSortValues.size())
        return pinnedSortValues[sourceIndex.column()];
    return sourceIndex.data(sortRole());
}

bool RecordsFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Numbers and command ids grow with the rows, and no edit changes them: the rows' order,
    // without asking the model for every pair that a sort of thousands of rows compares.
    if (left.column() == RecordsModel::NumberColumn || left.column() == RecordsModel::CommandColumn)
        return left.row() < right.row();
    if (left.row() != pinned && right.row() != pinned)
        return QSortFilterProxyModel::lessThan(left, right);
    // The pinned row sorts by the keys it had when it was pinned, so that an edit never moves it.
    const QVariant a = sortValue(left);
    const QVariant b = sortValue(right);
    // Numbers are compared as numbers, so 9 comes before 10. A row pinned at 12 bytes and edited
    // to 30 still sorts before a neighbour of 20, as its key remains 12.
    if (a.userType() == QMetaType::Int && b.userType() == QMetaType::Int)
        return a.toInt() < b.toInt();
    return isSortLocaleAware() ? a.toString().localeAwareCompare(b.toString()) < 0
                               : a.toString().compare(b.toString(), sortCaseSensitivity()) < 0;
}
