#pragma once

#include <QList>
#include <QStringList>

#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/receiptitem.h"
#include "menulookup.h"

// Copies of receipt items after a bonus spending, with the uuids of the
// items where a division met a zero divisor (the items' totals adding up to
// 0, or a zero quantity): their share or unit-price correction was taken as
// 0 instead. Empty when every division could be made.
struct ExpenseBonusResult
{
    QList<ReceiptItem> items;
    QStringList undivided;
};

// The bonus arithmetic of a client's loyalty discount over receipt items,
// behind MathCoreService. Money is 64-bit kopecks; percentages of a
// Discount or DiscountStep are the percentage times 100; the menu's bonus
// limits are whole percents. A percentage of an amount is always rounded by
// Money::integerDiscount. A menu item is found when the lookup gives a
// non-empty uuid.
namespace BonusMath {

// The ceiling of the replenishment bonus for the items: the discount's sum
// plus each item's percentage (the step's for a stepped discount, limited by
// the menu's max_replenishment_bonus_percent) of its total. 0 for an invalid
// or inactive discount; just the sum when the discount's percent is 0.
qint64 calculateBonusesForClient(const Discount &discount, const DiscountStep &step,
                                 const QList<ReceiptItem> &items, const MenuLookup &menuById);

qint64 sumReplenishmentBonuses(const QList<ReceiptItem> &items);
qint64 sumExpenseBonuses(const QList<ReceiptItem> &items);

// The most that may be paid with bonuses: for each item, the smaller of the
// discount's maximum_payment_with_bonus (100 % without a valid discount) and
// the menu's max_expense_bonus_percent, cut to a whole percent, of its total.
qint64 maxCanExpenseBonuses(const QList<ReceiptItem> &items, const Discount &discount,
                            const MenuLookup &menuById);

// Credits (add) or takes back the loyalty bonus on copies of the items: each
// item's percentage share within the ceiling, and the discount's fixed sum
// once per call (on the first item), as the ceiling counts it. The input
// unchanged for an invalid or inactive discount.
QList<ReceiptItem> accureReplenishmentBonus(const QList<ReceiptItem> &items,
                                            const Discount &discount, const DiscountStep &step,
                                            bool add, const MenuLookup &menuById);

// Spends (add) or gives back an amount of bonuses over copies of the items,
// in proportion to their totals and within each menu's
// max_expense_bonus_percent; the last item takes what is left, within its
// cap. Each item's expense_bonus, total and unit price change by the item's
// own share (spending lowers total and price, giving back raises them).
ExpenseBonusResult accureExpenseBonus(const QList<ReceiptItem> &items, qint64 amount, bool add,
                                      const MenuLookup &menuById);

} // namespace BonusMath
