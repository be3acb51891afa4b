#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/receiptpayment.h"

// The payments of receipts (table `receipt_payment`). Made by
// LogicService::receiptPayment(); each method runs one statement
// (logicquery.h).
class ReceiptPaymentLogic
{
public:
    explicit ReceiptPaymentLogic(const QString &uuid);

    // The payment with the bound uuid, deleted or not.
    QFuture<ReceiptPayment> receiptPayment() const;
    // Every live payment of every receipt, whatever the bound uuid.
    QFuture<QList<ReceiptPayment>> receiptPayments() const;
    // The live payments of the receipt `receiptUuid`; the bound uuid is not
    // used.
    QFuture<QList<ReceiptPayment>> byReceipt(const QString &receiptUuid) const;

private:
    QString m_uuid;
};
