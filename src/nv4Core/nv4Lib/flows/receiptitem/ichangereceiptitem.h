#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/iflow.h"
#include "services/mathcore/mathcoreinput.h"

class DiscountModel;
class LegalEntityModel;
class SyncModel;

// The base of the flows that change receipt items (and of the discount
// flows). It ends every such flow the same way: the order, its receipts,
// items and modifiers are written and queued only where they differ from
// what is stored for the selected order; kegs and keg actions are written
// and queued; a receipt left without live items is marked deleted. Every
// row written that changes a stored record is stamped after it
// (changeStamp of its stored updated_at and the terminal's now); a new row
// keeps its own stamp. It also
// spreads the order's discounts anew over changed items (item level for the
// changed item's group, then receipt level) and moves one item's modifiers
// onto another.
//
// Everything here runs on the calling flow's writer thread, inside the flow's
// transaction, and waits for each read and write in turn. Nothing is caught:
// a failed read or write reaches the flow as an AppException. Announcing the
// tables, the transaction and the result list are the flow's business.
class IChangeReceiptItem : public IFlow
{
public:
    // `name` is the flow's log name. The models are taken from `env` (which
    // may be null for a flow that is only looked up, never run).
    IChangeReceiptItem(AppEnv *env, AppServices services, QJsonObject args, QString name);
    ~IChangeReceiptItem() override;

    // Writes and queues the order when it differs from its stored row (read
    // inside the flow's transaction). With `updateSession` the stored state
    // is kept to become the selected order once the flow has committed
    // (publishSessionOrder); nothing of the session changes before.
    void persistAndSync(const Order &order, bool updateSession);
    // After the commit: the order kept by persistAndSync becomes the
    // selected order, when the session still has that order selected (the
    // selected order announces a change only for a newer state). Does
    // nothing when no order was kept.
    void publishSessionOrder();
    // Writes and queues the rows that are new or changed against the stored
    // rows of the selected order (live items and modifiers, live "full"
    // receipts). Stored rows missing from the list are left alone.
    void persistAndSync(const QList<ReceiptItem> &items);
    void persistAndSync(const QList<ReceiptItemRecipeChange> &changes);
    void persistAndSync(const QList<Receipt> &receipts);

    // The rows of `given` that have no stored twin of the same uuid or
    // differ from it (deepEqual: updated_at and the changed mask do not
    // count), in the order of `given`.
    template<typename T>
    static QList<T> filterChanged(const QList<T> &given, const QList<T> &stored)
    {
        QList<T> changed;
        for (const T &row : given) {
            const T *twin = nullptr;
            for (const T &s : stored) {
                if (s.uuid == row.uuid) {
                    twin = &s;
                    break;
                }
            }
            if (!twin || !row.deepEqual(*twin))
                changed.append(row);
        }
        return changed;
    }

    // Writes the keg and, unless `localOnly`, queues it.
    void persistKeg(const Keg &keg, bool localOnly);
    // Writes the keg actions and, unless `localOnly`, queues them.
    void persistKegActions(const QList<KegAction> &actions, bool localOnly);

    // When `items` holds no live item of the receipt, marks the receipt
    // deleted at `now` inside `receipts` (loading it when it is not there)
    // and answers true. A receipt that does not exist is not invented:
    // nothing is added and the answer is false.
    bool deleteReceiptIfEmpty(const QString &receiptUuid, quint64 now, const QList<ReceiptItem> &items,
                              QList<Receipt> &receipts);

    // Whether keg rows stay local to this terminal; never so.
    bool isDxBxEnabled(const Keg &keg) const;

    // The item-level discount of the group of live items with this menu and
    // recipe id: a stored discount that one of them names, else the mean of
    // their base percents, else the sum of their base sums; none otherwise.
    DiscountParams resolveItemDiscount(const QList<ReceiptItem> &items, int menuId, int recipeId) const;
    // The receipt-level discount of the receipts, by the same rules.
    DiscountParams resolveReceiptDiscount(const QList<Receipt> &receipts) const;
    // The selected order, its stored "full" receipts and its stored items
    // and modifiers merged with the given ones, with the item-level discount
    // of the (menuId, recipeId) group (menuId 0: none) and the receipt-level
    // discount spread anew.
    MathCoreResult recalculateOrderDiscounts(const QList<ReceiptItem> &items,
                                             const QList<ReceiptItemRecipeChange> &changes, int menuId,
                                             int recipeId);
    // The live modifiers of `sourceItem` rewritten for `item` (same uuids,
    // prices for the item's quantity, discounts cleared; removals copied
    // unchanged), with the sum of their totals. Changes neither item.
    QPair<QList<ReceiptItemRecipeChange>, qint64> changeRecipe(ReceiptItem *item, ReceiptItem *sourceItem);

protected:
    // A copy of the selected order; an empty order without an environment.
    Order selectedOrder() const;
    // The stored row of the selected order, read on the calling thread's
    // connection (inside the flow's transaction): every change a flow makes
    // to the order starts from it, never from the session's copy, which
    // other flows and terminals do not refresh. An empty order when the
    // session has none selected or its row is gone.
    Order storedOrder() const;
    // The id of the session's current user (0 when nobody is logged in).
    int currentUserId() const;

    float epsilon;
    DiscountModel *discountModel = nullptr;
    SyncModel *syncModel = nullptr;
    LegalEntityModel *legalEntityModel = nullptr;

private:
    // The order's state to select after the commit (uuid empty: none).
    Order m_sessionOrder;
};
