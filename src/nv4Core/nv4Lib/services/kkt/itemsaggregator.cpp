/*
 * Turns one receipt line into what a register can print, splitting it where price times quantity
 * misses the amount. aggreateItems decides whether a split is needed, splite searches for two
 * parts that add up, and firstDiscountShare then lets the caller divide the discount. Prices and
 * amounts enter and leave in kopecks, while the search itself works in roubles.
 */
#include "itemsaggregator.h"

#include <cmath>

#include "shared/money.h"

namespace Kkt {

namespace {

// An amount in roubles at whole kopecks: value * 100 rounded half away from
// zero, divided by 100.
double splitPartAmount(double price, double quantity)
{
    return std::round(price * quantity * 100.0) / 100.0;
}

} // namespace

ItemsAggregator::ItemsAggregator(QObject *parent)
    : QObject(parent)
{
}

ItemsAggregator::AggregateResult ItemsAggregator::aggreateItems(ReceiptItem item)
{
    if (!item.recipe_name.isEmpty())
        item.name = QStringLiteral("%1(%2)").arg(item.name, item.recipe_name);

    AggregateResult result;
    // Without a split both parts are copies of the whole line, so the caller must test `split`
    // before it uses `second`.
    result.first = item;
    result.second = item;
    if (double(item.total_amount) == double(item.price_amount) * item.quantity || !item.is_bulk)
        return result;
    const SpliteResult parts = splite(item.price_amount, item.quantity, item.total_amount);
    if (!parts.found)
        return result;

    result.split = true;
    result.first.quantity = parts.firstQuantity;
    result.first.price_amount = std::llround(parts.firstPrice * 100.0);
    result.first.total_amount = std::llround(Money::round(parts.firstPrice * parts.firstQuantity) * 100.0);
    result.second.quantity = parts.secondQuantity;
    result.second.price_amount = std::llround(parts.secondPrice * 100.0);
    result.second.total_amount = std::llround(Money::round(parts.secondPrice * parts.secondQuantity) * 100.0);
    return result;
}

ItemsAggregator::SpliteResult ItemsAggregator::splite(qint64 price, double quantity, qint64 total)
{
    const double p = Money::toDecimal(price);
    const double lo = Money::round(p - 0.01);
    const double hi = Money::round(p + 0.01);
    const double t = Money::toDecimal(total);

    if (!(quantity > 0))
        return {};
    double step = 0.1;
    if (quantity < 1) {
        if (!(quantity > 0.01))
            return {};
        step = 0.01;
    }

    const double pairs[9][2] = {{lo, lo}, {lo, p}, {lo, hi}, {p, lo}, {p, p}, {p, hi}, {hi, lo}, {hi, p}, {hi, hi}};
    // The first match wins, so the first part is as small as possible. For 99.99 x 1.5 = 149.99: m
    // = 0.1 with {lo, lo} gives 10.00 + 139.97, then {lo, p} gives 10.00 + 139.99, which fits.
    for (double m = step; m < quantity; m += step) {
        const double d = quantity - m;
        for (const auto &pair : pairs) {
            const double a = splitPartAmount(pair[0], m);
            const double b = splitPartAmount(pair[1], d);
            if (std::fabs(a + b - t) < 0.001)
                return {true, pair[0], m, pair[1], d};
        }
    }
    return {};
}

qint64 ItemsAggregator::firstDiscountShare(qint64 firstTotal, qint64 secondTotal, qint64 discount)
{
    const qint64 sum = firstTotal + secondTotal;
    if (sum == 0)
        return 0;
    // The share is taken in single precision, as the register's amounts
    // were always shared.
    const float share = float(firstTotal) / float(sum);
    // The cast drops the fraction: parts of 1000 and 13999 with a discount of 100 give 6, leaving
    // 94 for the second part.
    return qint64(double(share) * double(discount));
}

} // namespace Kkt
