#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/shift.h"

// Questions about shifts and what a shift holds: its orders and receipts,
// the numbers of its unpaid orders, the order number given out last, the
// order to show after one is removed, the newest general shift, a user's
// personal shift, the open shifts under a general shift, the next shift
// numbers and a receipt's position in its shift. Made by LogicService::shift()
// and personalShift(); each method runs one statement (logicquery.h).
class ShiftLogic
{
public:
    explicit ShiftLogic(const QString &uuid);

    // The live orders of the bound shift.
    QFuture<QList<Order>> orders() const;
    // The live receipts of the bound shift.
    QFuture<QList<Receipt>> receipts() const;
    // The numbers of the live, unpaid orders of the bound shift.
    QFuture<QList<QString>> numberUnpaidOrders() const;
    // The number of each order that has a live unpaid receipt of the bound
    // shift, once per order, in ascending numeric order.
    QFuture<QList<QString>> numberOrdersWithUnpaidReceipt() const;
    // The number of the order created last (newest created_at) among the
    // numbered orders that the flags admit; "0" when there is none.
    QFuture<QString> maxOrderNumber(bool withDeleted, bool inShift) const;
    // The live order of the bound shift numbered one below the given live
    // order, or one above when the given order holds the smallest number of
    // all live orders; a default Order when there is none.
    QFuture<Order> previosOrder(const QString &orderUuid) const;
    // The general shift with the newest created_at, whatever the key.
    QFuture<Shift> lastGeneral() const;
    // The user's newest personal shift under the bound general shift.
    QFuture<Shift> personalByUserId(int userId) const;
    // The shift with the bound uuid.
    QFuture<Shift> shift() const;
    // The open shifts whose parent is the bound shift.
    QFuture<QList<Shift>> personalShifts() const;
    // The newest general shift's number plus 1; 1 when there is none.
    QFuture<int> nextGeneralShiftNumber() const;
    // The user's newest personal shift's number plus 1; 1 when none.
    QFuture<int> nextPersonalShiftNumber(int userId) const;
    // The position (from 1) of the receipt among the live receipts of the
    // bound shift by created_at; 1 when it is not among them.
    QFuture<int> numberReceipt(const QString &receiptUuid) const;

private:
    QString m_uuid;
};
