/*
 * Narrows the record list to rows whose flags fit the state filter and whose fields match the
 * search. Each filter setter stores its criterion first and then invalidates the filter, so that
 * rows are tested again with the new value.
 */
#include "app/RecordsFilterProxy.h"

#include "app/RecordsModel.h"
#include "script/RecordStatus.h"

RecordsFilterProxy::RecordsFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(RecordsModel::SortRole);
    setDynamicSortFilter(true);
}

void RecordsFilterProxy::setRecordsModel(RecordsModel *model)
{
    // Set before the source model is switched, because filterAcceptsRow reads rows through this
    // pointer and would otherwise test them against the previous model.
    records = model;
    setSourceModel(model);
}

void RecordsFilterProxy::setStateFilter(StateFilter filter)
{
    state = filter;
    invalidateFilter();
}

void RecordsFilterProxy::setSearch(const TextSearch &search, int searchFields)
{
    textSearch = search;
    fields = searchFields;
    invalidateFilter();
}

bool RecordsFilterProxy::stateAccepts(StateFilter filter, int flags)
{
    switch (filter) {
    case AllRecords:
        return true;
    case Untranslated:
        // Flags are independent bits: a record both translated and too long passes either of those
        // filters, but not this one.
        return !(flags & RecordStatus::Translated);
    case Translated:
        return flags & RecordStatus::Translated;
    case TooLong:
        return flags & RecordStatus::TooLong;
    case Unencodable:
        return flags & RecordStatus::Unencodable;
    case SourceChanged:
        return flags & RecordStatus::SourceChanged;
    }
    return true;
}

bool RecordsFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!records || sourceRow >= records->rowCount())
        return false;
    const WorkspaceRecord &row = records->record(sourceRow);
    return stateAccepts(state, row.flags) && recordMatches(row, textSearch, fields);
}
