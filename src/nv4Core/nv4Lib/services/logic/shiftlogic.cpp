/*
 * Answers questions about shifts and their orders and receipts, with one SQL statement per call.
 * The bound uuid changes its meaning with the method: mostly it is the shift itself, in
 * personalByUserId() and personalShifts() it is the parent shift, and the lookups of the last
 * general shift and of the next numbers ignore it. The newest row is decided by created_at, so a
 * next number follows the latest shift and not the greatest number in the table.
 */
#include "shiftlogic.h"

#include "logicquery.h"

namespace {
const QString kOrders =
    QStringLiteral(" SELECT o.*  FROM 'order' o  WHERE o.shift_uuid = ? AND o.deleted_at IS NULL");
const QString kReceipts =
    QStringLiteral(" SELECT r.*  FROM 'receipt' r  WHERE r.shift_uuid = ? AND r.deleted_at IS NULL");
const QString kNumberUnpaidOrders = QStringLiteral(
    " SELECT o.number  FROM 'order' o "
    " WHERE o.shift_uuid = ? AND o.deleted_at IS NULL AND o.is_paid = 0");
// Order numbers are texts; they are listed in numeric order.
const QString kNumberOrdersWithUnpaidReceipt = QStringLiteral(
    " SELECT o.number  FROM `receipt` r  JOIN `order` o ON r.order_uuid = o.uuid "
    " WHERE r.is_paid = 0 AND r.deleted_at IS NULL AND r.shift_uuid = ?"
    " GROUP BY r.order_uuid ORDER BY CAST(o.number AS INTEGER) ASC");
// %1: the shift condition, %2: the deletion condition (constants below).
const QString kMaxOrderNumber = QStringLiteral(
    " SELECT number FROM `order`  WHERE number IS NOT NULL  %1 %2  ORDER BY created_at DESC LIMIT 1");
const QString kInShift = QStringLiteral(" AND shift_uuid = ? ");
const QString kNotDeleted = QStringLiteral("AND deleted_at IS NULL");
// The smallest number is found numerically, so that 9 comes before 10.
const QString kPreviosOrder = QStringLiteral(
    " SELECT * FROM 'order'  WHERE number = ( "
    "  SELECT CASE "
    "   WHEN CAST(o1.number AS INTEGER) = "
    "(SELECT MIN(CAST(number AS INTEGER)) FROM 'order' WHERE deleted_at IS NULL ) "
    "   THEN o1.number + 1"
    "   ELSE o1.number - 1"
    "        END"
    "        FROM 'order' o1"
    "   WHERE o1.uuid = ? "
    "   AND o1.deleted_at IS NULL"
    "   )  AND deleted_at IS NULL AND shift_uuid = ?;");
const QString kLastGeneral =
    QStringLiteral(" SELECT * FROM 'shift' s WHERE s.type = 'general'  ORDER BY created_at DESC LIMIT 1");
// closed_at is not tested, so the newest personal shift may already be closed.
const QString kPersonalByUserId = QStringLiteral(
    " SELECT * FROM 'shift' s WHERE s.type = 'personal' AND s.user_id = ? AND s.parent_uuid = ?"
    " ORDER BY created_at DESC LIMIT 1");
const QString kShift = QStringLiteral("SELECT * from `shift` WHERE uuid = ?");
const QString kPersonalShifts =
    QStringLiteral(" SELECT s.*  FROM shift s  WHERE s.parent_uuid = ? AND s.closed_at IS NULL");
const QString kNextGeneralShiftNumber = QStringLiteral(
    " SELECT s.number as number FROM 'shift' s WHERE s.type = 'general' ORDER BY created_at DESC LIMIT 1");
// Personal shifts are numbered per user across all parent shifts, so the number does not restart
// under a new general shift.
const QString kNextPersonalShiftNumber = QStringLiteral(
    " SELECT  s.number as number FROM 'shift' s WHERE s.user_id = ?  AND s.type = 'personal'"
    " ORDER BY created_at DESC LIMIT 1");
// The rows are ranked inside the WITH part, before the receipt is picked. With the uuid condition
// inside it, only one row would be ranked and the position would be 1 for each receipt; here the
// third receipt of the shift gives 3.
const QString kNumberReceipt = QStringLiteral(
    " WITH ranked AS ( SELECT ROW_NUMBER() OVER (ORDER BY created_at ASC) AS row_num, *"
    " FROM receipt WHERE shift_uuid = ? AND deleted_at IS NULL)"
    " SELECT row_num FROM ranked WHERE uuid = ?;");
} // namespace

using namespace LogicQuery;

ShiftLogic::ShiftLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<QList<Order>> ShiftLogic::orders() const
{
    return list<Order>(kOrders, {m_uuid});
}

QFuture<QList<Receipt>> ShiftLogic::receipts() const
{
    return list<Receipt>(kReceipts, {m_uuid});
}

QFuture<QList<QString>> ShiftLogic::numberUnpaidOrders() const
{
    return column<QString>(kNumberUnpaidOrders, {m_uuid}, QStringLiteral("number"));
}

QFuture<QList<QString>> ShiftLogic::numberOrdersWithUnpaidReceipt() const
{
    // Only the receipt is tested for deletion and shift: a deleted order with a live unpaid
    // receipt in this shift is still listed.
    return column<QString>(kNumberOrdersWithUnpaidReceipt, {m_uuid}, QStringLiteral("number"));
}

QFuture<QString> ShiftLogic::maxOrderNumber(bool withDeleted, bool inShift) const
{
    // Each flag adds or drops one condition: maxOrderNumber(false, true) looks at the live orders
    // of the bound shift, maxOrderNumber(true, false) at the numbered orders of all shifts,
    // deleted ones included.
    const QString sql = kMaxOrderNumber.arg(inShift ? kInShift : QString(),
                                            withDeleted ? QString() : kNotDeleted);
    QVariantList values;
    // The shift condition brings the only placeholder, so the uuid is bound only together with it.
    if (inShift)
        values << m_uuid;
    return textValue(sql, values, QStringLiteral("number"), QStringLiteral("0"));
}

QFuture<Order> ShiftLogic::previosOrder(const QString &orderUuid) const
{
    // With live orders 5, 6 and 7 in the shift, 7 leads to 6, and 5, if it is the smallest of all
    // shifts, also leads to 6. The given order must still be live when this runs: for a deleted or
    // unknown one the inner SELECT gives NULL, which equals no number, and nothing is found.
    return one<Order>(kPreviosOrder, {orderUuid, m_uuid});
}

QFuture<Shift> ShiftLogic::lastGeneral() const
{
    return one<Shift>(kLastGeneral);
}

QFuture<Shift> ShiftLogic::personalByUserId(int userId) const
{
    return one<Shift>(kPersonalByUserId, {userId, m_uuid});
}

QFuture<Shift> ShiftLogic::shift() const
{
    return one<Shift>(kShift, {m_uuid});
}

QFuture<QList<Shift>> ShiftLogic::personalShifts() const
{
    return list<Shift>(kPersonalShifts, {m_uuid});
}

QFuture<int> ShiftLogic::nextGeneralShiftNumber() const
{
    // A newest number of 12 gives 13; without a general shift the answer is 1, with no increment
    // on top.
    return intValue(kNextGeneralShiftNumber, {}, QStringLiteral("number"), 1, 1);
}

QFuture<int> ShiftLogic::nextPersonalShiftNumber(int userId) const
{
    return intValue(kNextPersonalShiftNumber, {userId}, QStringLiteral("number"), 1, 1);
}

QFuture<int> ShiftLogic::numberReceipt(const QString &receiptUuid) const
{
    return intValue(kNumberReceipt, {m_uuid, receiptUuid}, QStringLiteral("row_num"), 1);
}
