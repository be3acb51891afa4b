#include "kkt/tasks/baseselltask.h"

#include "kkt/printing/primitives.h"

namespace Kkt {

BaseSellTask::BaseSellTask()
    : ITask(Sell)
{
    journal = true;
}

BaseSellTask::BaseSellTask(BaseSellTask &&other) noexcept
    : ITask(Sell)
    , type(std::move(other.type))
    , isCorrection(other.isCorrection)
    , taxation(std::move(other.taxation))
    , clientPhone(std::move(other.clientPhone))
    , clientEmail(std::move(other.clientEmail))
    , correctionType(std::move(other.correctionType))
    , correctionBaseNumber(std::move(other.correctionBaseNumber))
    , correctionBaseDate(other.correctionBaseDate)
    , payments(std::move(other.payments))
    , items(std::exchange(other.items, {}))
    , print(other.print)
    , fullResponse(other.fullResponse)
    , preItems(std::exchange(other.preItems, {}))
    , postItems(std::exchange(other.postItems, {}))
    , headerItems(std::exchange(other.headerItems, {}))
    , footerItems(std::exchange(other.footerItems, {}))
{
    cashierName = std::move(other.cashierName);
    cashierInn = std::move(other.cashierInn);
    journal = other.journal;
}

BaseSellTask::~BaseSellTask()
{
    qDeleteAll(items);
    qDeleteAll(preItems);
    qDeleteAll(postItems);
    qDeleteAll(headerItems);
    qDeleteAll(footerItems);
}

QString BaseSellTask::getNameTask() const
{
    if (type == TYPE_RETURN)
        return TaskNames::sellReturn();
    if (type == TYPE_BUY)
        return TaskNames::buy();
    if (type == TYPE_BUY_RETURN)
        return TaskNames::buyReturn();
    return TaskNames::sell();
}

PaymentOperation BaseSellTask::operation() const
{
    qint32 op = 0;
    if (type == TYPE_BUY)
        op = 1;
    else if (type == TYPE_RETURN)
        op = 2;
    else if (type == TYPE_BUY_RETURN)
        op = 3;
    return PaymentOperation(isCorrection ? op + 4 : op);
}

} // namespace Kkt
