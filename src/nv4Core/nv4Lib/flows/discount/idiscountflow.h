#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>

#include "entities/discount.h"
#include "flows/flowsteps.h"
#include "flows/receiptitem/ichangereceiptitem.h"

// The base of the discount flows, on items and on whole orders. It holds the
// steps they share: the checks (the order may be changed, a stored discount's
// schedule covers now, a discount's size makes sense), the item step's frame
// (the listed items of the selected order, their modifiers, the order's
// receipt discount spread again over the changed items), the writes in the
// family's order and what follows the commit.
//
// Everything runs on the flow's writer thread inside its transaction; a
// refusal is a TextException, which the flow's run step turns into its
// answer after the rollback.
class IDiscountFlow : public IChangeReceiptItem
{
public:
    using IChangeReceiptItem::IChangeReceiptItem;

protected:
    // What an item step gives back: the listed items and the modifiers it
    // changed (or read and left as they were).
    struct ItemChanges
    {
        QList<ReceiptItem> items;
        QList<ReceiptItemRecipeChange> changes;
    };
    // Changes the listed items; gets them (only live items of the selected
    // order's "full" receipts, in the order's order) and the live modifiers
    // of those of them that carry modifiers.
    using ItemStep =
        std::function<ItemChanges(const QList<ReceiptItem> &listed, const QList<ReceiptItemRecipeChange> &changes)>;

    // Refuses with `message` and the rule's text when the selected order may
    // not be changed (closed shift, paid, a receipt under way).
    void checkEditable(const QString &message) const;
    // Refuses ["Не найдены позиции", ""] when no item is listed.
    static void checkListed(const QJsonArray &uuids);
    // The stored discount with this id (an empty one when the list has none),
    // after the schedule check: refused with ["Невозможно применить скидку!",
    // the rule's text] when its schedule does not cover now.
    Discount scheduledDiscount(int id) const;
    // A free discount of the given kind: "percent" (exactly) takes `value` as
    // a whole percentage (truncated to hundredths), any other kind as kopecks
    // (truncated). The size is checked (checkSize).
    static DiscountParams freeParams(const QString &type, double value, int scope);
    // A stored discount's kind and amounts, copied unchanged; the size is
    // checked.
    static DiscountParams storedParams(const Discount &discount, int scope);
    // Refuses ["Невозможно применить скидку", "Неверный размер скидки"] for a
    // percentage outside 0 to 100 % or a negative sum.
    static void checkSize(const DiscountParams &params);

    // Item mode: `params` taken off each listed item by itself (and its
    // modifiers' shares).
    MathCoreResult discountEachItem(const QList<ReceiptItem> &listed, const QList<ReceiptItemRecipeChange> &changes,
                                    const DiscountParams &params);
    // The item flows' frame: reads the selected order's live items of its
    // "full" receipts and their modifiers, hands the listed ones to `step`,
    // merges what it gives back into the order's rows, spreads the order's
    // receipt discount (the first receipt that names one) again over them and
    // writes what changed.
    void changeListedItems(const QJsonArray &uuids, const ItemStep &step);
    // The order flows' frame: spreads `params` (receipt mode) over the live
    // items and modifiers of the selected order's "full" receipts, names
    // `discountId` on every receipt and on the order, and writes what
    // changed.
    void spreadOverOrder(const DiscountParams &params, int discountId);
    // Writes the rows that differ from the stored ones, in the family's
    // order: items, modifiers (when there are any), receipts, the order (kept
    // to become the selected order after the commit).
    void persistResult(const MathCoreResult &rows);
    // After the commit: the written order becomes the selected one, and the
    // four tables are announced. Answers the empty list.
    FlowSteps::Result committed();

    // The receipt discount that the item flows spread again: the first
    // receipt, in order, that names a stored discount the list holds, or
    // carries a base percent, or a base sum. No kind when none does.
    DiscountParams receiptDiscount(const QList<Receipt> &receipts) const;

    // total / quantity truncated to kopecks; 0 for a quantity of 0.
    static qint64 unitPrice(qint64 total, double quantity);
};
