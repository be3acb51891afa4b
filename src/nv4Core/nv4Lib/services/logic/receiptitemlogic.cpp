/*
 * Reads receipt items and what hangs off them, passing fixed statements and their values to the
 * LogicQuery helpers. Some methods use the uuid bound at construction, while byReturnItem(),
 * listByUuids() and isContainsCode() work only from their arguments.
 */
#include "receiptitemlogic.h"

#include "logicquery.h"

namespace {
const QString kItem = QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.uuid = ?");
// A return line stores the uuid of the sold item in return_uuid, so this goes from the sale to its
// return; deleted lines are included.
const QString kByReturnItem = QStringLiteral(" SELECT ri.*  FROM receipt_item ri  WHERE ri.return_uuid = ?");
// %1: one placeholder per listed uuid.
const QString kListByUuids = QStringLiteral("SELECT * FROM receipt_item WHERE uuid IN (%1)");
const QString kReceiptItemKegAction = QStringLiteral(" SELECT * FROM keg_action ka WHERE receipt_item_uuid = ?");
const QString kReceiptItemRecipeChanges =
    QStringLiteral("SELECT * FROM receipt_item_recipe_change WHERE receipt_item_uuid = ? AND deleted_at IS NULL ");
// A code counts as present when a live sale line carries it and no live line returns that sale. If
// A is sold and B returns it, A is in the NOT IN list and B has a return_uuid, so the result is
// false; deleting B makes it true again. The inner IS NOT NULL is essential, because one NULL in
// the list would keep NOT IN from ever being true.
const QString kIsContainsCode = QStringLiteral(
    " SELECT CASE  WHEN EXISTS (      SELECT 1      FROM receipt_item          WHERE markcode = ? "
    "     AND deleted_at IS NULL AND uuid NOT IN (SELECT return_uuid FROM receipt_item WHERE "
    " deleted_at IS NULL AND return_uuid IS NOT NULL ) AND return_uuid IS NULL  )  THEN TRUE "
    " ELSE FALSE      END AS result;");
const QString kNomenclatureId = QStringLiteral(
    " SELECT m.nomenclature_id FROM 'receipt_item' ri LEFT JOIN menu m ON m.id = ri.menu_id "
    " WHERE ri.uuid = ?");
} // namespace

using namespace LogicQuery;

ReceiptItemLogic::ReceiptItemLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<ReceiptItem> ReceiptItemLogic::item() const
{
    return one<ReceiptItem>(kItem, {m_uuid});
}

QFuture<ReceiptItem> ReceiptItemLogic::byReturnItem(const QString &soldItemUuid) const
{
    return one<ReceiptItem>(kByReturnItem, {soldItemUuid});
}

QFuture<QList<ReceiptItem>> ReceiptItemLogic::listByUuids(const QList<QString> &uuids) const
{
    // An empty list compares with one empty text.
    const QList<QString> keys = uuids.isEmpty() ? QList<QString>{QString()} : uuids;
    QVariantList values;
    for (const QString &uuid : keys)
        values << uuid;
    // Placeholders and values are both built from keys, so their numbers agree; the uuids travel
    // as bound values and never enter the SQL text.
    return list<ReceiptItem>(kListByUuids.arg(placeholders(keys.size())), values);
}

QFuture<KegAction> ReceiptItemLogic::kegAction() const
{
    return one<KegAction>(kReceiptItemKegAction, {m_uuid});
}

QFuture<QList<ReceiptItemRecipeChange>> ReceiptItemLogic::receiptItemRecipeChanges() const
{
    return list<ReceiptItemRecipeChange>(kReceiptItemRecipeChanges, {m_uuid});
}

QFuture<bool> ReceiptItemLogic::isContainsCode(const QString &markcode) const
{
    return flagValue(kIsContainsCode, {markcode}, QStringLiteral("result"), Flag::Bool);
}

QFuture<int> ReceiptItemLogic::nomenclatureId() const
{
    // An item whose menu row is missing still yields a row, with a NULL nomenclature_id, while an
    // unknown item yields no row.
    return intValue(kNomenclatureId, {m_uuid}, QStringLiteral("nomenclature_id"));
}
