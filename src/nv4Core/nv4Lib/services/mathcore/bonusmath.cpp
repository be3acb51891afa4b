/*
 * Works out the bonuses a receipt earns and spends, item by item, under the percentage caps of
 * each item's menu. The calculating and summing functions only read, while the two accure
 * functions return changed copies and leave the list they were given alone. Accrual first asks
 * calculateBonusesForClient for a ceiling and then hands out shares up to it; spending spreads the
 * amount its caller gives. Discount percentages count hundredths of a percent and menu percentages
 * whole percents, so the two are brought to one scale before they are compared.
 */
#include "bonusmath.h"

#include <QDateTime>

#include <cmath>

#include "shared/money.h"

namespace {

constexpr int kFullPercent = 10000;  // 100 % as a percentage times 100

// The menu of the item, when the lookup knows it.
bool findMenu(const MenuLookup &menuById, int menuId, Menu &menu)
{
    // Calling an empty std::function throws, so a missing lookup counts as an unknown menu.
    if (!menuById)
        return false;
    menu = menuById(menuId);
    return !menu.uuid.isEmpty();
}

} // namespace

namespace BonusMath {

qint64 calculateBonusesForClient(const Discount &discount, const DiscountStep &step,
                                 const QList<ReceiptItem> &items, const MenuLookup &menuById)
{
    if (!discount.isValid() || !discount.is_active)
        return 0;
    int p = discount.percent;
    if (p == 0)
        return discount.sum;
    if (discount.is_steps && step.isValid())
        p = step.percent;

    qint64 total = 0;
    for (const ReceiptItem &item : items) {
        Menu menu;
        // A menu's 10.0 becomes 1000 here; against a discount of 1250 the smaller wins, and 1000 /
        // 100.0 gives 10 %. An unknown menu sets no cap of its own.
        const int c = findMenu(menuById, item.menu_id, menu)
                          ? int(std::trunc(menu.max_replenishment_bonus_percent * 100.0))
                          : kFullPercent;
        total += Money::integerDiscount(std::min(p, c) / 100.0, item.total);
    }
    return discount.sum + total;
}

qint64 sumReplenishmentBonuses(const QList<ReceiptItem> &items)
{
    qint64 sum = 0;
    for (const ReceiptItem &item : items)
        sum += item.replenishment_bonus;
    return sum;
}

qint64 sumExpenseBonuses(const QList<ReceiptItem> &items)
{
    qint64 sum = 0;
    for (const ReceiptItem &item : items)
        sum += item.expense_bonus;
    return sum;
}

qint64 maxCanExpenseBonuses(const QList<ReceiptItem> &items, const Discount &discount,
                            const MenuLookup &menuById)
{
    // Without a valid discount only the menus limit the payment.
    const int limit = discount.isValid() ? discount.maximum_payment_with_bonus : kFullPercent;
    qint64 total = 0;
    for (const ReceiptItem &item : items) {
        Menu menu;
        const int c = findMenu(menuById, item.menu_id, menu)
                          ? int(std::trunc(menu.max_expense_bonus_percent * 100.0))
                          : kFullPercent;
        // Cut to a whole percent: 1250 counts as 12 %.
        const int whole = std::min(limit, c) / 100;
        total += Money::integerDiscount(double(whole), item.total);
    }
    return total;
}

QList<ReceiptItem> accureReplenishmentBonus(const QList<ReceiptItem> &items,
                                            const Discount &discount, const DiscountStep &step,
                                            bool add, const MenuLookup &menuById)
{
    const qint64 ceiling = calculateBonusesForClient(discount, step, items, menuById);
    // The items go back untouched, with their old updated_at too.
    if (!discount.isValid() || !discount.is_active)
        return items;

    int p = discount.percent;
    if (discount.is_steps && step.isValid())
        p = step.percent;
    const qint64 fixed = discount.sum;
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    QList<ReceiptItem> result;
    result.reserve(items.size());
    const int whole = p / 100;
    int cap = 100;  // carried from item to item when a menu is unknown
    qint64 given = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        ReceiptItem item = items.at(i);
        Menu menu;
        if (findMenu(menuById, item.menu_id, menu))
            cap = int(std::trunc(menu.max_replenishment_bonus_percent));

        if (p != 0) {
            const qint64 share = std::min(Money::integerDiscount(double(whole), item.total),
                                          Money::integerDiscount(double(cap), item.total));
            qint64 change = 0;
            // The share that would pass the ceiling is cut to what is left: with a ceiling of 100,
            // 80 given and a share of 30, this item gets 20 and later ones get 0.
            if (given + share <= ceiling) {
                change = share;
                given += share;
            } else {
                change = ceiling - given;
                given = ceiling;
            }
            item.set_replenishment_bonus(item.replenishment_bonus + (add ? change : -change));
        }
        // The fixed sum goes whole to the first item and is not counted in given.
        if (fixed != 0 && i == 0)
            item.set_replenishment_bonus(item.replenishment_bonus + (add ? fixed : -fixed));
        item.updated_at = now;
        result.append(item);
    }
    return result;
}

ExpenseBonusResult accureExpenseBonus(const QList<ReceiptItem> &items, qint64 amount, bool add,
                                      const MenuLookup &menuById)
{
    ExpenseBonusResult result;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (items.isEmpty())
        return result;

    qint64 totals = 0;
    for (const ReceiptItem &item : items)
        totals += item.total;

    result.items.reserve(items.size());
    int cap = 100;  // carried from item to item when a menu is unknown
    qint64 given = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        ReceiptItem item = items.at(i);
        Menu menu;
        if (findMenu(menuById, item.menu_id, menu))
            cap = int(std::trunc(menu.max_expense_bonus_percent));

        bool undivided = false;
        qint64 share = 0;
        // Shares follow the item totals and are rounded one by one, so they need not add up to the
        // amount.
        if (totals != 0)
            share = std::llround(double(item.total) / double(totals) * double(amount));
        else
            undivided = true;
        const qint64 itemCap = Money::integerDiscount(double(cap), item.total);
        share = std::min(share, itemCap);
        const bool last = i == items.size() - 1;
        // The last item takes the remainder instead of its share: 100 over totals of 333, 333 and
        // 334 gives 33, 33 and 34. Its own cap still holds, so less than the amount may be spread.
        const qint64 x = last ? std::min(amount - given, itemCap) : share;
        given += share;

        qint64 unitChange = 0;
        // The price changes by a rounded amount per unit, the total by exactly x: 100 over a
        // quantity of 3 takes 33 off the price but 100 off the total.
        if (item.quantity != 0.0)
            unitChange = std::llround(double(x) / item.quantity);
        else
            undivided = true;
        item.set_expense_bonus(item.expense_bonus + (add ? x : -x));
        item.set_price(item.price + (add ? -unitChange : unitChange));
        item.set_total(item.total + (add ? -x : x));
        item.updated_at = now;
        // Reports items for which a zero total or quantity ruled out a division; they stay in the
        // result as well.
        if (undivided)
            result.undivided.append(item.uuid);
        result.items.append(item);
    }
    return result;
}

} // namespace BonusMath
