/*
 * Lets through only the dishes whose status equals the selected one. filterByItemStatus() stores
 * the status and invalidates the filter, upon which Qt asks filterAcceptsRow() about the source
 * rows again.
 */
#include "filtereddepartmentitemviewmodel.h"

#include "sqldeparmentitemsmodel.h"

FilteredDepartmentItemViewModel::FilteredDepartmentItemViewModel(SqlDeparmentItemsModel *source,
                                                                 QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
}

FilteredDepartmentItemViewModel::~FilteredDepartmentItemViewModel() = default;

void FilteredDepartmentItemViewModel::filterByItemStatus(QString status)
{
    // Choosing the current tab again costs no new filtering.
    if (status == m_status)
        return;
    // Stored before the invalidation, because filterAcceptsRow() compares with it.
    m_status = std::move(status);
    invalidateFilter();
}

bool FilteredDepartmentItemViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    Q_UNUSED(sourceParent);
    const QModelIndex index = sourceModel()->index(sourceRow, 0, QModelIndex());
    return sourceModel()->data(index, SqlDeparmentItemsModel::StatusRole).toString() == m_status;
}
