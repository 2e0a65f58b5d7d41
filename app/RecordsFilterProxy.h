#pragma once

#include "app/RecordSearch.h"

#include <QSortFilterProxyModel>

class RecordsModel;

// The records the translator asked to see: those of one state that match the search. Sorting
// goes by the numbers where a column holds numbers.
class RecordsFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum StateFilter { AllRecords, Untranslated, Translated, TooLong, Unencodable, SourceChanged };

    explicit RecordsFilterProxy(QObject *parent = nullptr);

    void setRecordsModel(RecordsModel *model);
    RecordsModel *recordsModel() const { return records; }

    void setStateFilter(StateFilter filter);
    StateFilter stateFilter() const { return state; }
    void setSearch(const TextSearch &search, int fields);
    const TextSearch &search() const { return textSearch; }
    int searchFields() const { return fields; }

    // Whether the state filter takes a record with these flags.
    static bool stateAccepts(StateFilter filter, int flags);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    RecordsModel *records = nullptr;
    StateFilter state = AllRecords;
    TextSearch textSearch;
    int fields = SearchAllFields;
};
