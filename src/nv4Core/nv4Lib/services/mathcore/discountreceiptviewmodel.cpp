/*
 * Narrows the discount list to whole-receipt discounts through the shared row test of
 * DiscountScheduleFilter, to which it passes its own checker and target, and repeats the test when
 * the minute timer ticks.
 */
#include "discountreceiptviewmodel.h"

#include "discountschedulefilter.h"
#include "entities/discount.h"

// The checker and the timer get the same clock, so the ticks and the schedule test follow one time
// source.
DiscountReceiptViewModel::DiscountReceiptViewModel(QObject *parent, LocalClock clock)
    : QSortFilterProxyModel(parent)
    , m_checker(clock)
    , m_timer(nullptr, clock)
{
    connect(&m_timer, &MinuteTimer::timeout, this, &QSortFilterProxyModel::invalidate);
}

DiscountReceiptViewModel::~DiscountReceiptViewModel()
{
    m_timer.stop();
}

QHash<int, QByteArray> DiscountReceiptViewModel::roleNames() const
{
    return DiscountScheduleFilter::roleNames(QByteArrayLiteral("descriptionRole"));
}

void DiscountReceiptViewModel::startMinuteTimer()
{
    m_timer.start();
}

void DiscountReceiptViewModel::stopMinuteTimer()
{
    m_timer.stop();
}

bool DiscountReceiptViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return DiscountScheduleFilter::acceptsRow(sourceModel(), sourceRow, sourceParent, m_checker,
                                              Discount::FOR_RECEIPT);
}
