#include "selltask.h"

#include "printkktreceipt.h"

namespace Kkt {

SellTask::SellTask(PrintKktReceipt &receipt)
{
    cashierName = receipt.cashierName;
    cashierInn = receipt.cashierInn;
    type = receipt.type;
    isCorrection = receipt.isCorrection;
    taxation = receipt.taxation;
    payments = receipt.payments;
    print = receipt.print;
    fullResponse = true;
    // The elements now belong to the task alone.
    items = std::exchange(receipt.items, {});
    preItems = std::exchange(receipt.preItems, {});
}

SellTask::SellTask(SellTask &&other) noexcept
    : BaseSellTask(std::move(other))
{
}

} // namespace Kkt
