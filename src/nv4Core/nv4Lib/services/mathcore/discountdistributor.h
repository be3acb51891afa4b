#pragma once

#include "mathcoreinput.h"
#include "menulookup.h"

class AppEnv;

// Spreads one discount, a percentage or a sum, over the items of an order and
// works out what follows from it: each item's discount, total and unit price,
// the shares of its modifiers and, in receipt mode, the discount fields of the
// receipts and the order. Works on copies and never touches the database;
// every field it writes is marked in the record's changed-field mask, so the
// outbox body carries exactly those fields.
//
// Receipt mode (DiscountParams::scope 1) spreads the discount over all items
// together in proportion to their bases (the item's own discount excluded) and
// writes the items' discount_receipt, then each receipt's discount fields
// and the order's. Item mode (any other scope) discounts each item by itself
// (discount_amount, discount_base_sum, discount_base_percent) and leaves the
// receipts and the order as they were.
//
// Money is 64-bit kopecks; a percentage of an amount is always rounded by
// Money::integerDiscount. The receipt-mode sum share is computed in single
// precision, as the suite's other tills compute it; modifier shares are
// computed in double precision. A remainder is spread at most one kopeck per
// item, in list order; what is left after the last item is dropped. The menu's
// max_discount_percent caps each item (100 % when the menu is unknown); a
// capped share may become negative when the item's other discount alone is
// over the cap, and is written so.
//
// Made for one call; takes no locks.
class DiscountDistributor
{
public:
    using MenuLookup = ::MenuLookup;

    // Reads the caps from the environment's menu list model (not owned; it
    // must outlive the distributor).
    explicit DiscountDistributor(const AppEnv *env);
    // Reads the caps through the lookup (none: every item is capped at 100 %).
    explicit DiscountDistributor(MenuLookup menuById);

    MathCoreResult distribute(const MathCoreInput &input);

    // The modifier base of an item: total + discount_amount +
    // discount_receipt_amount over its live (not deleted) modifiers.
    qint64 sumRecipeChangeBase(const QList<ReceiptItemRecipeChange> &changes,
                               const QString &itemUuid);

    // Gives the modifiers of one item (not removed) their shares of the
    // item's discount; a is the item's base, m its modifier base. The uuids
    // of modifiers whose share or unit price met a zero divisor are appended
    // to `undivided` when it is given.
    void distributeToRecipeChanges(QList<ReceiptItemRecipeChange> &changes,
                                   const QString &itemUuid, qint64 a,
                                   const DiscountParams &params, qint64 m,
                                   QStringList *undivided = nullptr);

    // Receipt mode: each receipt's discount_amount is the total of its live
    // items' discount_receipt, with the base fields and updated_at.
    void updateReceipts(QList<Receipt> &receipts, const QList<ReceiptItem> &items,
                        const DiscountParams &params);

    // Receipt mode: the order's base fields from its live receipts.
    void updateOrder(Order &order, const QList<Receipt> &receipts, const DiscountParams &params);

private:
    MenuLookup m_menuById;
};
