#pragma once

#include <QSortFilterProxyModel>

#include "minutetimer.h"
#include "schedulechecker.h"

// The simple discounts for a whole receipt that are in force now: a
// filtered view of the discount list model (rows of type "simple", for
// "receipt", not deleted, whose weekly schedule covers the current moment).
// Every value comes from the source model under the same role. Rows are
// tested again whenever the source changes and, while the minute timer runs,
// at every minute boundary. Lives on the thread that creates it.
class DiscountReceiptViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // The clock (system local time when empty) is read by the schedule test
    // and the minute timer. Neither a source model is set nor the timer
    // started here.
    explicit DiscountReceiptViewModel(QObject *parent = nullptr, LocalClock clock = {});
    ~DiscountReceiptViewModel() override;

    QHash<int, QByteArray> roleNames() const override;

    void startMinuteTimer();
    void stopMinuteTimer();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ScheduleChecker m_checker;
    MinuteTimer m_timer;
};
