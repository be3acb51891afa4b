/*
 * Answers questions about one receipt, with one SQL statement per method run through the
 * LogicQuery helpers and handed back as a future. The bound uuid fills the first placeholder
 * everywhere but in search(), which takes its whole key from its arguments. Placeholders are
 * positional, so each value list must follow the order of the question marks in its statement.
 * Deleted rows are filtered statement by statement, not in one shared place, so a new query has to
 * decide this for itself.
 */
#include "receiptlogic.h"

#include "logicquery.h"

namespace {
const QString kSearch = QStringLiteral(
    " SELECT r.*  FROM receipt r  WHERE order_uuid = ? AND legal_entity_uuid = ? AND taxation = ?;");
const QString kReceipt = QStringLiteral(" SELECT r.*  FROM receipt r  WHERE r.uuid = ?");
// The condition on r.uuid makes the LEFT JOIN act as an inner one: an item whose receipt row is
// missing has NULL there and drops out.
const QString kReceiptItems = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
    " WHERE r.uuid = ? AND ri.deleted_at IS NULL");
// The recipe id is bound twice. With 0 the second test reads 0 = 0 and the recipe filter falls
// away; with 7 it reads 0 = 7, so only rows with recipe_id 7 pass.
const QString kGroupsItems = QStringLiteral(
    " SELECT ri.*  FROM receipt_item ri  WHERE ri.receipt_uuid = ?  AND ri.menu_id = ? "
    " AND (ri.recipe_id = ? OR 0 = ?) AND ri.deleted_at IS NULL  ORDER BY created_at DESC;");
const QString kCountInWork = QStringLiteral(
    " SELECT COUNT(*) AS count_in_work FROM receipt_item WHERE receipt_uuid = ? AND menu_id = ?"
    " AND deleted_at IS NULL AND in_work = true;");
const QString kTotalItems = QStringLiteral(
    " SELECT SUM(ri.total) AS total FROM 'receipt_item' ri  WHERE ri.receipt_uuid = ? "
    " AND ri.deleted_at IS NULL ");
const QString kReceiptPaymentList = QStringLiteral(
    " SELECT rp.*  FROM receipt_payment rp  LEFT JOIN receipt r ON r.uuid = rp.receipt_uuid "
    " WHERE r.uuid = ? AND rp.deleted_at IS NULL");
const QString kReceiptFiscal = QStringLiteral(
    " SELECT rf.*  FROM receipt_fiscal rf  LEFT JOIN receipt r ON r.uuid = rf.receipt_uuid "
    " WHERE r.uuid = ? ORDER BY rf.created_at DESC LIMIT 1;");
// A receipt without items still gives one joined row, but its egais_status is NULL and fails the
// comparison, so the count stays 0.
const QString kHasBlockItems = QStringLiteral(
    " SELECT COUNT(*) as count FROM 'receipt' r  LEFT JOIN receipt_item ri ON ri.receipt_uuid = r.uuid"
    " WHERE r.uuid = ?  AND ri.egais_status = 'blocked'  AND ri.deleted_at IS NULL");
// An item reaches its nomenclature through its menu row; where either is missing,
// sale_specification is NULL and the item is not counted.
const QString kNeedEgais = QStringLiteral(
    " SELECT COUNT(*) AS count FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id"
    " LEFT JOIN nomenclature n ON n.id = m.nomenclature_id "
    " WHERE receipt_uuid = ? AND n.sale_specification = 'strong_alcohol'");
// %1: one placeholder per listed uuid.
const QString kExistItem = QStringLiteral(
    " SELECT CASE WHEN EXISTS (    SELECT 1     FROM receipt_item        WHERE receipt_uuid = ? "
    "    AND deleted_at IS NULL         AND uuid NOT IN (%1)      )   THEN 1    ELSE 0   END AS is_exist;");
// SELECT * returns the columns of both tables, the order's first. Both have a uuid column, so a
// lookup by name that takes the first match reads the order's.
const QString kReceiptOrder =
    QStringLiteral("SELECT * FROM `order` o JOIN receipt r ON o.uuid = r.order_uuid WHERE r.uuid = ?");
const QString kLegalEntity = QStringLiteral(
    "SELECT * FROM `legal_entity` le JOIN receipt r ON r.legal_entity_uuid = le.uuid WHERE r.uuid = ?");
const QString kMenus =
    QStringLiteral(" SELECT m.* FROM menu m  JOIN receipt_item ri ON m.id = ri.menu_id WHERE ri.receipt_uuid = ? ");
} // namespace

using namespace LogicQuery;

ReceiptLogic::ReceiptLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<Receipt> ReceiptLogic::search(const QString &orderUuid, const QString &legalEntityUuid,
                                      const QString &taxation) const
{
    return one<Receipt>(kSearch, {orderUuid, legalEntityUuid, taxation});
}

QFuture<Receipt> ReceiptLogic::receipt() const
{
    return one<Receipt>(kReceipt, {m_uuid});
}

QFuture<QList<ReceiptItem>> ReceiptLogic::items() const
{
    return list<ReceiptItem>(kReceiptItems, {m_uuid});
}

QFuture<QList<ReceiptItem>> ReceiptLogic::groupsItems(int menuId, int recipeId) const
{
    return list<ReceiptItem>(kGroupsItems, {m_uuid, menuId, recipeId, recipeId});
}

QFuture<int> ReceiptLogic::countInWork(int menuId) const
{
    return intValue(kCountInWork, {m_uuid, menuId}, QStringLiteral("count_in_work"));
}

QFuture<qint64> ReceiptLogic::totalItems() const
{
    return select(kTotalItems, {m_uuid}, [](const SqlResult &result) -> qint64 {
        if (result.isEmpty())
            return 0;
        // SUM over no live items still gives one row, holding NULL, which toLongLong() turns into
        // 0; the check above covers a result without rows.
        return BaseEntity::rowField(result.at(0), QStringLiteral("total")).toLongLong();
    });
}

QFuture<QList<ReceiptPayment>> ReceiptLogic::listPayment() const
{
    return list<ReceiptPayment>(kReceiptPaymentList, {m_uuid});
}

QFuture<ReceiptFiscal> ReceiptLogic::receiptFiscal() const
{
    return one<ReceiptFiscal>(kReceiptFiscal, {m_uuid});
}

QFuture<bool> ReceiptLogic::hasBlockItems() const
{
    return flagValue(kHasBlockItems, {m_uuid}, QStringLiteral("count"), Flag::CountAboveZero);
}

QFuture<bool> ReceiptLogic::needEgais() const
{
    return flagValue(kNeedEgais, {m_uuid}, QStringLiteral("count"), Flag::CountAboveZero);
}

QFuture<bool> ReceiptLogic::existItem(const QList<QString> &uuids) const
{
    QVariantList values{m_uuid};
    // The values must match the placeholders one for one, after the receipt uuid: two listed uuids
    // need two placeholders in the NOT IN list and three values in all.
    for (const QString &uuid : uuids)
        values << uuid;
    return flagValue(kExistItem.arg(placeholders(uuids.size())), values, QStringLiteral("is_exist"),
                     Flag::Bool);
}

QFuture<Order> ReceiptLogic::order() const
{
    return one<Order>(kReceiptOrder, {m_uuid});
}

QFuture<LegalEntity> ReceiptLogic::legalEntity() const
{
    return one<LegalEntity>(kLegalEntity, {m_uuid});
}

QFuture<QList<Menu>> ReceiptLogic::menus() const
{
    return select(kMenus, {m_uuid}, [](const SqlResult &result) {
        QList<Menu> menus;
        for (const QSqlRecord &row : result) {
            const Menu menu = fromRow<Menu>(row);
            // Rows that do not make a valid Menu are left out, so the list can be shorter than the
            // result.
            if (menu.isValid())
                menus.append(menu);
        }
        return menus;
    });
}
