/*
 * Reads payments in three scopes: one by its own uuid, the live ones of all receipts, or the live
 * ones of a given receipt. The bound uuid matters only to the first, which is also the only one
 * that finds deleted payments.
 */
#include "receiptpaymentlogic.h"

#include "logicquery.h"

namespace {
const QString kReceiptPayment = QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  WHERE rp.uuid = ?");
const QString kReceiptPayments =
    QStringLiteral(" SELECT rp.*  FROM receipt_payment rp  WHERE rp.deleted_at IS NULL");
const QString kByReceipt = QStringLiteral(
    " SELECT rp.*  FROM receipt_payment rp  WHERE rp.deleted_at IS NULL  AND rp.receipt_uuid = ?");
} // namespace

using namespace LogicQuery;

ReceiptPaymentLogic::ReceiptPaymentLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<ReceiptPayment> ReceiptPaymentLogic::receiptPayment() const
{
    return one<ReceiptPayment>(kReceiptPayment, {m_uuid});
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::receiptPayments() const
{
    // The statement has no placeholder, so no values are passed.
    return list<ReceiptPayment>(kReceiptPayments);
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::byReceipt(const QString &receiptUuid) const
{
    return list<ReceiptPayment>(kByReceipt, {receiptUuid});
}
