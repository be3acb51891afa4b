/*
 * Reads status-time rows by their own uuid or by the uuid of the receipt item they belong to. The
 * one bound text serves as either key, so the caller must pick the method that fits it.
 */
#include "receiptitemstatusatllogic.h"

#include "logicquery.h"

namespace {
const QString kItemStatusAt = QStringLiteral("SELECT * FROM 'receipt_item_status_at' WHERE uuid = ?");
// rowid settles ties: of two rows with the same created_at, the one with the greater rowid wins.
const QString kLastByReceiptItem = QStringLiteral(
    "SELECT * FROM 'receipt_item_status_at' WHERE receipt_item_uuid = ? AND deleted_at IS NULL"
    " ORDER BY created_at DESC, rowid DESC LIMIT 1");
} // namespace

using namespace LogicQuery;

ReceiptItemStatusAtlLogic::ReceiptItemStatusAtlLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<ReceiptItemStatusAt> ReceiptItemStatusAtlLogic::itemStatusAt() const
{
    return one<ReceiptItemStatusAt>(kItemStatusAt, {m_uuid});
}

QFuture<ReceiptItemStatusAt> ReceiptItemStatusAtlLogic::lastByReceiptItem() const
{
    return one<ReceiptItemStatusAt>(kLastByReceiptItem, {m_uuid});
}
