/*
 * Works in two passes over copies of the input: the first finds a base for each live item, the
 * second corrects the first shares by single kopecks and the menu's cap, then writes discount,
 * total and unit price and hands on to the modifiers. In receipt mode the finished item shares are
 * then added up into the receipts, and the receipts' amounts into the order, so these two steps
 * must stay last and in that order. Zero divisions are noted in the result's undivided list along
 * the way.
 */
#include "discountdistributor.h"

#include <QDateTime>
#include <QHash>
#include <QVector>

#include <cmath>

#include "appcore/appenv.h"
#include "shared/money.h"

namespace {

const QString kPercent = QStringLiteral("percent");

bool isPercent(const DiscountParams &params)
{
    return params.type == kPercent;
}

bool isReceiptMode(const DiscountParams &params)
{
    return params.scope == 1;
}

// The whole percentage of a DiscountParams percentage (times 100).
double wholePercent(int percentTimes100)
{
    // Dividing by 100.0 keeps the fraction: 1250 becomes 12.5, where an integer division would
    // give 12.
    return percentTimes100 / 100.0;
}

// amount / quantity truncated toward zero; 0 (and noted) for a zero quantity.
qint64 unitPrice(qint64 amount, double quantity, const QString &uuid, QStringList *undivided)
{
    if (quantity == 0.0) {
        if (undivided)
            undivided->append(uuid);
        return 0;
    }
    // Truncation can leave price times quantity below the amount: 1000 over a quantity of 3 gives
    // 333, which makes 999 again.
    return qint64(std::trunc(double(amount) / quantity));
}

} // namespace

// A null environment gives an empty lookup; distribute tests for that and falls back to a default
// Menu.
DiscountDistributor::DiscountDistributor(const AppEnv *env)
    : DiscountDistributor(env ? MenuLookup([env](int id) { return env->menuModel.byId(id); })
                              : MenuLookup())
{
}

DiscountDistributor::DiscountDistributor(MenuLookup menuById)
    : m_menuById(std::move(menuById))
{
}

MathCoreResult DiscountDistributor::distribute(const MathCoreInput &input)
{
    MathCoreResult result;
    result.order = input.order;
    result.receipts = input.receipts;
    result.items = input.items;
    result.recipeChanges = input.recipeChanges;

    const qsizetype n = result.items.size();
    if (n == 0)
        return result;

    const DiscountParams &params = input.params;
    const bool receiptMode = isReceiptMode(params);
    const bool percent = isPercent(params);

    // Bases: the item's amount (and its modifiers'), in receipt mode less its
    // own discount.
    QHash<QString, qint64> modifierBases;
    QVector<qint64> bases(n, 0);
    QVector<bool> takesPart(n, false);
    qsizetype participants = 0;
    double totalBase = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const ReceiptItem &item = result.items.at(i);
        // A deleted item keeps its place, so the indexes of the items and the vectors still match,
        // but it gets no share and is not written.
        if (item.deleted_at != 0)
            continue;
        takesPart[i] = true;
        ++participants;
        const qint64 m = item.is_recipe_change
                             ? sumRecipeChangeBase(result.recipeChanges, item.uuid)
                             : 0;
        modifierBases.insert(item.uuid, m);
        // Fractions of a kopeck are cut here, before any share is taken: a price of 333 times 1.5
        // is 499.5 and counts as 499.
        const qint64 gross =
            qint64(std::trunc(double(item.menu_price + item.recipe_price) * item.quantity));
        const qint64 b = receiptMode ? gross - item.discount_amount + m : gross + m;
        bases[i] = b;
        totalBase += double(b);
    }
    // Covers a list without live items as well as bases that cancel out. The copies go back
    // unchanged, receipts and order included, and the division by totalBase below cannot meet 0.
    if (totalBase == 0.0)
        return result;

    // First shares.
    QVector<qint64> shares(n, 0);
    qint64 firstTotal = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!takesPart.at(i))
            continue;
        const qint64 b = bases.at(i);
        qint64 d = 0;
        if (percent) {
            d = Money::integerDiscount(wholePercent(params.percent), b);
        } else if (receiptMode) {
            // Single precision, as the other tills spread a sum.
            const float f = float(double(float(b)) / totalBase);
            // Three bases of 100 and a sum of 100 give 33 each; the kopeck lost by truncation is
            // left to the remainder.
            d = qint64(std::trunc(f * float(params.sum)));
        } else {
            d = params.sum;
        }
        shares[i] = d;
        firstTotal += d;
    }

    // What the first shares miss or exceed against the discount worked out in one go. In percent
    // arithmetic it comes from rounding item by item instead of once; for a receipt sum of 100
    // handed out as 33 + 33 + 33 it is 1; for a sum in item mode it is 0, as each share is the sum
    // itself.
    qint64 remainder = 0;
    if (percent)
        remainder = Money::integerDiscount(wholePercent(params.percent),
                                           qint64(std::trunc(totalBase)))
                    - firstTotal;
    else if (receiptMode)
        remainder = params.sum - firstTotal;
    else
        remainder = params.sum * participants - firstTotal;
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    for (qsizetype i = 0; i < n; ++i) {
        if (!takesPart.at(i))
            continue;
        ReceiptItem &item = result.items[i];
        const qint64 b = bases.at(i);
        qint64 d = shares.at(i);

        // At most one kopeck of the remainder per item.
        if (remainder > 0 && d < b) {
            // The test against b keeps the extra kopeck from lifting a share above its base.
            // Shares of 33, 33, 33 with a remainder of 1 become 34, 33, 33.
            ++d;
            --remainder;
        } else if (remainder < 0 && d > 0) {
            // Shares of 0 are passed over, so this correction cannot make a share negative.
            --d;
            ++remainder;
        }

        // The menu's cap, after the remainder: a capped item keeps its kopeck
        // and the cut is not passed on.
        const Menu menu = m_menuById ? m_menuById(item.menu_id) : Menu();
        const double maximum = menu.uuid.isEmpty() ? 100.0 : menu.max_discount_percent;
        if (receiptMode) {
            // The cap covers both discounts together, so the item's own discount is added back to
            // the base first. With a base of 750, an own discount of 250 and a maximum of 20, the
            // cap is 200 and the share becomes 200 - 250 = -50.
            const qint64 cap = Money::integerDiscount(maximum, item.discount_amount + b);
            if (d + item.discount_amount > cap)
                d = cap - item.discount_amount;
            item.set_discount_receipt(d);
        } else {
            // A receipt discount already on the item uses up part of the cap: a cap of 200 with a
            // discount_receipt of 50 leaves at most 150.
            const qint64 cap = Money::integerDiscount(maximum, b);
            if (d + item.discount_receipt > cap)
                d = cap - item.discount_receipt;
            item.set_discount_amount(d);
            if (percent) {
                item.set_discount_base_percent(double(params.percent));
                item.set_discount_base_sum(0);
            } else {
                item.set_discount_base_sum(d);
                item.set_discount_base_percent(0.0);
            }
        }

        // A negative share raises the total, so 750 with a share of -50 becomes 800; a share above
        // the base ends at 0, not below.
        const qint64 t = std::max<qint64>(b - d, 0);
        item.set_price(unitPrice(t, item.quantity, item.uuid, &result.undivided));
        item.set_total(t);

        const qint64 m = modifierBases.value(item.uuid);
        if (m != 0 && item.is_recipe_change)
            distributeToRecipeChanges(result.recipeChanges, item.uuid, b, params, m,
                                      &result.undivided);

        item.updated_at = now;
    }

    if (receiptMode) {
        updateReceipts(result.receipts, result.items, params);
        updateOrder(result.order, result.receipts, params);
    }
    return result;
}

qint64 DiscountDistributor::sumRecipeChangeBase(const QList<ReceiptItemRecipeChange> &changes,
                                                const QString &itemUuid)
{
    // Both discounts are added back so that a modifier discounted earlier counts with its full
    // amount: 800 + 150 + 50 is 1000.
    qint64 base = 0;
    for (const ReceiptItemRecipeChange &change : changes) {
        if (change.receipt_item_uuid == itemUuid && change.deleted_at == 0)
            base += change.total + change.discount_amount + change.discount_receipt_amount;
    }
    return base;
}

void DiscountDistributor::distributeToRecipeChanges(QList<ReceiptItemRecipeChange> &changes,
                                                    const QString &itemUuid, qint64 a,
                                                    const DiscountParams &params, qint64 m,
                                                    QStringList *undivided)
{
    const bool receiptMode = isReceiptMode(params);
    const bool percent = isPercent(params);
    for (ReceiptItemRecipeChange &change : changes) {
        if (change.is_removed || change.receipt_item_uuid != itemUuid)
            continue;

        // The modifier's part of the modifier base.
        double share = 0.0;
        if (m != 0) {
            const qint64 amount = receiptMode
                                      ? change.total + change.discount_receipt_amount
                                      : change.total + change.discount_amount
                                            + change.discount_receipt_amount;
            share = double(amount) / double(m);
        }

        qint64 e = 0;
        if (percent) {
            // The percentage is taken of the whole modifier base and then split: 10 % of 300 is
            // 30, and a modifier holding 150 of the 300 gets 15. Fractions cut off here are not
            // handed to another modifier.
            e = qint64(std::trunc(
                double(Money::integerDiscount(wholePercent(params.percent), m)) * share));
        } else if (a != 0) {
            e = qint64(std::trunc((double(m) / double(a)) * double(params.sum) * share));
        } else if (undivided) {
            undivided->append(change.uuid);
        }

        qint64 old = 0;
        if (receiptMode) {
            old = change.discount_receipt_amount;
            change.set_discount_receipt_amount(e);
        } else {
            old = change.discount_amount;
            change.set_discount_amount(e);
        }
        // Puts back the discount being replaced before taking off the new one: 900 with an old 100
        // and a new 150 becomes 850. The price below is divided from this new total, so the order
        // of the two calls matters.
        change.set_total(change.total + old - e);
        change.set_price(unitPrice(change.total, change.quantity, change.uuid, undivided));
    }
}

void DiscountDistributor::updateReceipts(QList<Receipt> &receipts, const QList<ReceiptItem> &items,
                                         const DiscountParams &params)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool percent = isPercent(params);
    for (Receipt &receipt : receipts) {
        // Starts from 0, so an earlier discount_amount is replaced, and a receipt without live
        // items ends at 0.
        qint64 r = 0;
        for (const ReceiptItem &item : items) {
            if (item.receipt_uuid == receipt.uuid && item.deleted_at == 0)
                r += item.discount_receipt;
        }
        receipt.set_discount_amount(r);
        if (percent) {
            receipt.set_discount_base_percent(params.percent);
            receipt.set_discount_base_sum(0);
        } else {
            receipt.set_discount_base_sum(r);
            receipt.set_discount_base_percent(0);
        }
        receipt.set_updated_at(now);
    }
}

void DiscountDistributor::updateOrder(Order &order, const QList<Receipt> &receipts,
                                      const DiscountParams &params)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 o = 0;
    for (const Receipt &receipt : receipts) {
        // Reads the discount_amount that updateReceipts has written; deleted receipts are updated
        // there but not counted here.
        if (receipt.order_uuid == order.uuid && receipt.deleted_at == 0)
            o += receipt.discount_amount;
    }
    if (isPercent(params)) {
        order.set_discount_base_percent(params.percent);
        order.set_discount_base_sum(0);
    } else {
        // Records what the receipts really got, which can be less than params.sum after a cap or a
        // dropped remainder.
        order.set_discount_base_sum(o);
        order.set_discount_base_percent(0);
    }
    order.updated_at = now;
}
