#pragma once

#include "app/RecordSearch.h"

#include <QSortFilterProxyModel>
#include <QVariant>
#include <QVector>

class RecordsModel;
struct WorkspaceRecord;

// The records the translator asked to see: those of one state that match the search. Sorting
// goes by the numbers where a column holds numbers.
//
// The record being edited is pinned: it stays listed, in its place, until the translator moves
// on, even when an edit, a replace or an import takes it out of the filter or would sort it
// elsewhere; a row listed only for that shows greyed. Otherwise the row under the editor would
// vanish mid-word and the selection, and the next keystroke, would land on another record.
class RecordsFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum StateFilter {
        AllRecords,
        Untranslated,
        Translated,
        TooLong,
        Unencodable,
        SourceChanged,
        NeedsReview
    };

    explicit RecordsFilterProxy(QObject *parent = nullptr);

    void setRecordsModel(RecordsModel *model);
    RecordsModel *recordsModel() const { return records; }

    void setStateFilter(StateFilter filter);
    StateFilter stateFilter() const { return state; }
    void setSearch(const TextSearch &search, int fields);
    const TextSearch &search() const { return textSearch; }
    int searchFields() const { return fields; }

    // Whether the state filter takes the record.
    static bool stateAccepts(StateFilter filter, const WorkspaceRecord &row);
    // Whether the filter and the search take the row of the records model, the pin aside.
    bool matchesFilter(int sourceRow) const;

    // Pins the row of the records model (-1: none) with the sort keys it has now. The caller
    // has the records model tell its views that the rows changed (RecordsModel::touchRow), the
    // new row first and the old one after the selection moved, so that the filter takes both
    // anew without going over every row.
    void setPinnedRow(int sourceRow);
    int pinnedRow() const { return pinned; }
    // The pinned row is listed although the filter or the search would leave it out.
    bool isPinnedOutsideFilter() const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QVariant sortValue(const QModelIndex &sourceIndex) const;

    RecordsModel *records = nullptr;
    StateFilter state = AllRecords;
    TextSearch textSearch;
    int fields = SearchAllFields;
    int pinned = -1;
    QVector<QVariant> pinnedSortValues;
};
