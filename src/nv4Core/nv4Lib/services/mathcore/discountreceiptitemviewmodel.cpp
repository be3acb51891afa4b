/*
 * Filters the discount list down to the receipt-item discounts in force, leaving the row test and
 * role names to DiscountScheduleFilter and the repeated testing to a minute timer.
 */
#include "discountreceiptitemviewmodel.h"

#include "discountschedulefilter.h"
#include "entities/discount.h"

DiscountReceiptItemViewModel::DiscountReceiptItemViewModel(QObject *parent, LocalClock clock)
    : QSortFilterProxyModel(parent)
    , m_checker(clock)
    , m_timer(nullptr, clock)
{
    // A schedule can open or close without any change in the source model, so a tick has the whole
    // filter run again.
    connect(&m_timer, &MinuteTimer::timeout, this, &QSortFilterProxyModel::invalidate);
}

DiscountReceiptItemViewModel::~DiscountReceiptItemViewModel()
{
    m_timer.stop();
}

QHash<int, QByteArray> DiscountReceiptItemViewModel::roleNames() const
{
    return DiscountScheduleFilter::roleNames(QByteArrayLiteral("description"));
}

void DiscountReceiptItemViewModel::startMinuteTimer()
{
    m_timer.start();
}

void DiscountReceiptItemViewModel::stopMinuteTimer()
{
    m_timer.stop();
}

bool DiscountReceiptItemViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return DiscountScheduleFilter::acceptsRow(sourceModel(), sourceRow, sourceParent, m_checker,
                                              Discount::FOR_RECEIPT_ITEM);
}
