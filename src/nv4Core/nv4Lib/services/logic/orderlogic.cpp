/*
 * Reads the data around one order by binding its uuid into fixed statements, most of which walk
 * from order to receipt to receipt item. The LogicQuery helpers turn the result into one entity, a
 * list, a number, a flag or a text, delivered through a future. Values are matched to question
 * marks by position, and that order differs between statements, so each statement and its method
 * must be changed together.
 */
#include "orderlogic.h"

#include "logicquery.h"

namespace {
// The table name is quoted because ORDER is an SQL keyword.
const QString kOrderByUuid = QStringLiteral("SELECT * from `order` WHERE uuid = ?");
const QString kDelivery = QStringLiteral("SELECT * FROM order_delivery WHERE order_uuid = ?");
const QString kTableBooking =
    QStringLiteral(" SELECT * from `table_booking` WHERE  order_uuid = ? AND deleted_at IS NULL");
// Counts ri.uuid and not rows: an order without items still produces a joined row full of NULLs,
// which COUNT(*) would report as 1 where this gives 0.
const QString kReceiptItemCount = QStringLiteral(
    "SELECT  count(ri.uuid) AS count  FROM  'order' o "
    " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
    " WHERE ri.deleted_at IS NULL AND o.uuid = ?");
const QString kIsClosedOrder = QStringLiteral(
    " SELECT COUNT(*) AS count FROM receipt r  WHERE r.order_uuid = ? "
    " AND r.deleted_at IS NULL  AND r.type = 'full'  AND r.is_paid = false");
// The brackets around the OR matter, since AND binds tighter: without them a live item would pass
// whatever its department, in_work or order. An item deleted without a write-off reason is left
// out.
const QString kHaveItemsForWork = QStringLiteral(
    " SELECT count(ri.uuid) AS count  FROM 'order' o "
    " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
    " LEFT JOIN menu m ON ri.menu_id = m.id "
    " WHERE (ri.deleted_at IS NULL "
    "    OR (ri.deleted_at IS NOT NULL AND ri.warehouse_writeoff_reason_uuid IS NOT NULL)) "
    "  AND m.department_id IS NOT NULL "
    "  AND ri.in_work = 0 AND o.uuid = ?");
// Looks at live items only and ignores the department, so it is not the mirror image of
// kHaveItemsForWork: a written-off item can count there but not here.
const QString kHaveItemsInWork = QStringLiteral(
    " SELECT  count(ri.uuid) AS count  FROM  'order' o "
    " LEFT JOIN receipt r ON r.order_uuid = o.uuid "
    " LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
    " WHERE ri.deleted_at IS NULL AND ri.in_work = 1 AND o.uuid = ?");
// The filter on o.uuid turns the LEFT JOIN into an inner one, so receipts are found only while the
// order row itself exists.
const QString kReceipts = QStringLiteral(
    " SELECT r.*  FROM receipt r  LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = ? AND r.deleted_at IS NULL AND r.type = ?");
const QString kCurrentReceipts = QStringLiteral(
    " SELECT r.*  FROM receipt r  LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = ?  AND r.deleted_at IS NULL  AND r.type == ? "
    " AND r.is_printed = ?  AND r.is_paid = ? ");
const QString kOrderItems = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
    " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = ? AND ri.deleted_at IS NULL AND r.type = ?");
// Finds items without a return line: ri2 is the line whose return_uuid names the item, and only
// rows where none matched are kept. The deleted_at test on ri2 has to stay in the ON clause. If
// item A has one return line B and B is deleted, the join finds nothing and A is listed; with the
// test in WHERE, the pair A and B would be discarded and A lost.
const QString kNotReturnItems = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
    " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " LEFT JOIN receipt_item ri2 ON ri2.return_uuid = ri.uuid AND ri2.deleted_at IS NULL"
    " WHERE o.uuid = ? AND ri.deleted_at IS NULL AND r.type = ? AND ri2.uuid IS NULL");
// The deletion test is on the payment, not on its receipt, whereas kReceiptsFiscal tests the
// receipt.
const QString kOrderPayments = QStringLiteral(
    " SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
    " LEFT JOIN 'order' o ON o.uuid = r.order_uuid"
    " WHERE o.uuid = ? AND rp.deleted_at IS NULL AND r.type = ?");
const QString kReceiptsFiscal = QStringLiteral(
    " SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
    " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = ? AND r.type = ? AND r.deleted_at IS NULL; ");
// No DISTINCT here: a keg with two actions on the order's items comes back twice, so callers that
// need distinct kegs must remove the repeats.
const QString kKegs = QStringLiteral(
    " SELECT k.*  FROM keg k  LEFT JOIN keg_action ka ON ka.keg_uuid = k.uuid "
    " LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
    " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid "
    " LEFT JOIN `order` o ON r.order_uuid = o.uuid "
    " WHERE ri.deleted_at IS NULL AND o.uuid = ?; ");
const QString kKegActions = QStringLiteral(
    " SELECT ka.*  FROM keg_action ka  LEFT JOIN receipt_item ri ON ka.receipt_item_uuid = ri.uuid "
    " LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid "
    " LEFT JOIN `order` o ON r.order_uuid = o.uuid "
    " WHERE ri.deleted_at IS NULL AND o.uuid = ?; ");
// The modifier's own columns come first, so they are the ones read.
const QString kReceiptItemRecipeChange = QStringLiteral(
    " SELECT * FROM receipt_item_recipe_change rirc"
    " LEFT JOIN receipt_item ri ON ri.uuid = rirc.receipt_item_uuid "
    " LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid  "
    " WHERE ri.deleted_at IS NULL  AND rirc.deleted_at IS NULL AND r.order_uuid = ? ");
const QString kItemsByMenuId = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
    " LEFT JOIN `order` o ON o.uuid = r.order_uuid "
    " WHERE o.uuid = ? AND ri.deleted_at IS NULL AND ri.menu_id = ?"
    " AND (ri.recipe_id = ? OR 0 = ?)");
const QString kAnyReceiptUuid = QStringLiteral(
    " SELECT ri.receipt_uuid FROM receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid"
    " WHERE ri.menu_id = ? AND ri.deleted_at IS NULL AND r.order_uuid = ? LIMIT 1;");
// Newest by created_at; between items with the same time the choice is open.
const QString kAnyItemUuid = QStringLiteral(
    " SELECT ri.uuid  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid"
    " WHERE ri.deleted_at IS NULL  AND r.order_uuid = ? AND ri.menu_id = ?"
    " ORDER BY ri.created_at DESC LIMIT 1");
} // namespace

using namespace LogicQuery;

OrderLogic::OrderLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<Order> OrderLogic::order() const
{
    return one<Order>(kOrderByUuid, {m_uuid});
}

QFuture<OrderDelivery> OrderLogic::delivery() const
{
    return one<OrderDelivery>(kDelivery, {m_uuid});
}

QFuture<TableBooking> OrderLogic::tableBooking() const
{
    return one<TableBooking>(kTableBooking, {m_uuid});
}

QFuture<int> OrderLogic::receiptItemCount() const
{
    return intValue(kReceiptItemCount, {m_uuid}, QStringLiteral("count"));
}

QFuture<bool> OrderLogic::isClosedOrder() const
{
    // The query counts unpaid receipts, so zero means closed. With two live full receipts, one of
    // them paid, the count is 1 and the answer is false; an order without receipts counts 0 and is
    // reported as closed.
    return flagValue(kIsClosedOrder, {m_uuid}, QStringLiteral("count"), Flag::CountIsZero);
}

QFuture<bool> OrderLogic::haveItemsForWork() const
{
    return flagValue(kHaveItemsForWork, {m_uuid}, QStringLiteral("count"), Flag::CountAboveZero);
}

QFuture<bool> OrderLogic::haveItemsInWork() const
{
    return flagValue(kHaveItemsInWork, {m_uuid}, QStringLiteral("count"), Flag::CountAboveZero);
}

QFuture<QList<Receipt>> OrderLogic::receipts(const QString &type) const
{
    return list<Receipt>(kReceipts, {m_uuid, type});
}

QFuture<QList<Receipt>> OrderLogic::currentReceipts(const QString &type, bool isPrinted, bool isPaid) const
{
    // The flags are bound as 1 or 0 to compare with the is_printed and is_paid columns.
    return list<Receipt>(kCurrentReceipts, {m_uuid, type, isPrinted ? 1 : 0, isPaid ? 1 : 0});
}

QFuture<QList<ReceiptItem>> OrderLogic::items(const QString &type) const
{
    return list<ReceiptItem>(kOrderItems, {m_uuid, type});
}

QFuture<QList<ReceiptItem>> OrderLogic::notReturnItems(const QString &type) const
{
    return list<ReceiptItem>(kNotReturnItems, {m_uuid, type});
}

QFuture<QList<ReceiptPayment>> OrderLogic::listPayment(const QString &type) const
{
    return list<ReceiptPayment>(kOrderPayments, {m_uuid, type});
}

QFuture<QList<ReceiptItem>> OrderLogic::itemsByMenuId(int menuId, int recipeId) const
{
    // recipeId fills two placeholders. With 5, the test 0 = 5 fails and only items of recipe 5
    // remain; with 0, the test 0 = 0 holds for every row, so items without a recipe are listed
    // too.
    return list<ReceiptItem>(kItemsByMenuId, {m_uuid, menuId, recipeId, recipeId});
}

QFuture<QList<ReceiptFiscal>> OrderLogic::receiptsFiscal(const QString &type) const
{
    return list<ReceiptFiscal>(kReceiptsFiscal, {m_uuid, type});
}

QFuture<QList<Keg>> OrderLogic::kegs() const
{
    return list<Keg>(kKegs, {m_uuid});
}

QFuture<QList<KegAction>> OrderLogic::kegActions() const
{
    return list<KegAction>(kKegActions, {m_uuid});
}

QFuture<QList<ReceiptItemRecipeChange>> OrderLogic::receiptItemRecipeChange() const
{
    // Filters on the receipt's order_uuid directly, so the order table is not joined.
    return list<ReceiptItemRecipeChange>(kReceiptItemRecipeChange, {m_uuid});
}

QFuture<QString> OrderLogic::anyReceiptUuid(int menuId) const
{
    // The menu id comes first here and the order uuid second, the reverse of anyItemUuid().
    // Without an ORDER BY, any of the matching items may supply the receipt.
    return textValue(kAnyReceiptUuid, {menuId, m_uuid}, QStringLiteral("receipt_uuid"));
}

QFuture<QString> OrderLogic::anyItemUuid(int menuId) const
{
    return textValue(kAnyItemUuid, {m_uuid, menuId}, QStringLiteral("uuid"));
}
