/*
 * Declares a proxy that narrows one department's dish model to a single status, which can be
 * switched at run time through a slot.
 */
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class SqlDeparmentItemsModel;

// A department's dishes of one kitchen status (the card's tab).
class FilteredDepartmentItemViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // The source is not owned and is deleted separately by its holder.
    explicit FilteredDepartmentItemViewModel(SqlDeparmentItemsModel *source, QObject *parent = nullptr);
    ~FilteredDepartmentItemViewModel() override;

    QString selectedStatus() const { return m_status; }

public Q_SLOTS:
    void filterByItemStatus(QString status);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_status;
};
