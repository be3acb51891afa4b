#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

#include "entities/client.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"

class TermianlConfig;

// The business rules behind BusinessAccessService, over plain data: the
// service gathers the session state and hands the database reads in as
// loaders, which a rule calls only when its earlier checks have passed.
//
// Every rule answers a pair: an empty text and true when the action is
// allowed, the refusal text and false otherwise. Texts are translated in the
// context "BusinessAccessService" (the two lists of closeShift excepted).
// The first failing check gives the answer.
class BusinessRules
{
public:
    using Result = QPair<QString, bool>;
    template<typename T>
    using Loader = std::function<T()>;

    static Result allowed();
    static Result refused(const char *text);

    // Shifts and cash transactions.
    static Result openShift(const TermianlConfig &terminal, const Shift &general);
    // The loaders give the numbers of the orders of the general shift that
    // hold an unpaid receipt, and of its unpaid orders.
    static Result closeShift(const TermianlConfig &terminal,
                             const Loader<QStringList> &ordersWithUnpaidReceipts,
                             const Loader<QStringList> &unpaidOrders);
    static Result openPersonalShift(const Shift &general, const Shift &personal);
    static Result closePersonalShift(const Shift &personal);
    static Result createOrder(const Shift &general);
    // A shift's cash transaction may be booked from the shift's opening up to
    // 86400 seconds after it, both ends included.
    static Result createTransaction(const TermianlConfig &terminal, const Shift &general,
                                    qint64 processedAt, bool isFiscal);

    // Discounts and clients.
    static Result undoDiscountReceipt(const QList<Receipt> &receipts);
    static Result undoDiscountItem(const ReceiptItem &item);
    static Result applyReadyDiscount(bool inSchedule);
    // Duplicate check of a new or edited client (keys "firstName",
    // "lastName", "phone", "email", "cardNumber", "bornDate", "uuid") against
    // the stored clients; the client with the same uuid is not compared.
    static Result createClient(const QJsonObject &client, const QList<Client> &clients);
    // Whether `count` dishes can be removed from these items without a reason.
    static Result deleteWithoutReason(const QList<ReceiptItem> &items, int count);

    // One order. `receipts` are the order's not deleted "full" receipts and
    // `items` their not deleted items, in the order the database gives them.
    static Result removeOrder(const Shift &general, const Loader<Order> &order,
                              const Loader<QList<ReceiptItem>> &items,
                              const Loader<QList<Receipt>> &receipts);
    // An order that was not found (empty uuid) is refused.
    static Result editOrder(const Shift &general, const Loader<Order> &order,
                            const Loader<QList<Receipt>> &receipts);
    static Result printPredcheck(const Order &order);
    static Result editAfterCorrection(const QList<Receipt> &receipts);
    static Result payOrder(const QList<Receipt> &receipts, const QList<ReceiptItem> &items,
                           const QString &markcodeMode);

    // Whether an item's marking code passed its checks under the point's mode
    // ("none", "basic" or "strict"): ok first, then the reason when not ok.
    static QPair<bool, QString> isSeccuseMarkcode(const ReceiptItem &item, const QString &mode);

private:
    // Walks an order's receipts: a paid one refuses with "Заказ частично
    // оплачен", a printed one with "В заказе чек ожидает подтверждения".
    static Result checkReceiptsOpen(const QList<Receipt> &receipts);
};
