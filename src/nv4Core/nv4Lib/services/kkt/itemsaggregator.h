#pragma once

#include <QObject>

#include "kkt/tasks/receiptitems.h"

namespace Kkt {

// Prepares receipt lines for a register: the recipe name joins the line's
// name, and a weighed line whose amount is not its price times its quantity
// is split into two parts priced at most one kopeck apart from the unit
// price whose amounts add up to the line's amount. Stateless; reentrant.
class ItemsAggregator : public QObject
{
    Q_OBJECT
public:
    struct AggregateResult
    {
        bool split = false;
        ReceiptItem first;
        ReceiptItem second;
    };

    struct SpliteResult
    {
        bool found = false;
        // Roubles.
        double firstPrice = 0;
        double firstQuantity = 0;
        double secondPrice = 0;
        double secondQuantity = 0;
    };

    explicit ItemsAggregator(QObject *parent = nullptr);

    // The line after the recipe name has joined its name, split when needed.
    // The parts keep the line's whole discount; the caller shares it.
    static AggregateResult aggreateItems(ReceiptItem item);
    // A split of `quantity` at `price` (kopecks) whose parts add up to
    // `total` (kopecks); not found leaves every member zero.
    static SpliteResult splite(qint64 price, double quantity, qint64 total);
    // The first part's share of a discount shared by the parts' amounts
    // (the second part keeps the rest); two zero parts share 0.
    static qint64 firstDiscountShare(qint64 firstTotal, qint64 secondTotal, qint64 discount);
};

} // namespace Kkt
