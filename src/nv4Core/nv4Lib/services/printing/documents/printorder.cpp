/*
 * Reads an order with its receipt items and their modifiers into plain records that the printed
 * documents take their text from. load() runs one query for the order, one for its items and then
 * one per item for the modifiers, blocking on each result. The init() variants wrap the same work
 * so that it leaves the GUI thread, while a caller on a worker thread gets it done in place.
 * byDepartment() then cuts a loaded order down to the items of one kitchen ticket without touching
 * the database.
 */
#include "printorder.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"

namespace Printing {

namespace {

// The left joins keep the order's row when it has no table, client or matching user; the joined
// columns are then null and read as empty strings.
const QString printOrderSql = QStringLiteral(
    "SELECT   o.*, t.name as table_name, h.name as hall_name,   c.firstname as client_firstname, c.lastname  as "
    "client_lastname, c.patronymic   as client_patronymic, c.bonus_balance,   u.firstname as user_firstname, "
    "u.lastname as   user_lastname, u.patronymic as user_patronymic, u.role_description,   u.tip_code  FROM 'order' "
    "o  LEFT JOIN `table` t ON o.table_uuid = t.uuid  LEFT JOIN hall h ON h.uuid = t.hall_uuid  LEFT JOIN client c "
    "ON c.uuid = o.client_uuid  LEFT JOIN user_general u ON u.id = o.created_by  WHERE o.uuid = ?;");

// Deleted items are returned too: byDepartment() needs them for cancellation tickets, and other
// users have to test deletedAt() themselves. There is no ORDER BY, so the row order is not fixed
// by the query.
const QString printOrderItemsSql = QStringLiteral(
    " SELECT   ri.*, m.name, m.measurement, m.is_bulk, m.department_id, d.name as   department_name, ri.price, "
    "ri.quantity, ri.total, re.name AS recipe_name  FROM receipt_item ri  LEFT JOIN receipt r ON r.uuid = "
    "ri.receipt_uuid  LEFT JOIN `order` o ON o.uuid = r.order_uuid  LEFT JOIN menu m ON m.id = ri.menu_id  LEFT "
    "JOIN nomenclature n ON n.id = m.nomenclature_id  LEFT JOIN recipe re ON re.id = ri.recipe_id  LEFT JOIN "
    "department d ON d.id = m.department_id  WHERE o.uuid = ?;");

// A removed ingredient is named through the uuids stored on the change itself, any other change
// through its recipe_change_to row.
const QString printRecipeChangesSql = QStringLiteral(
    "SELECT  rirc.uuid, rirc.price, rirc.quantity, rirc.base_price, rirc.total,  CASE  WHEN rirc.is_removed = 1  "
    "THEN n_removed.name  ELSE n.name  END AS n_name, CASE  WHEN rirc.is_removed = 1  THEN r_removed.name  ELSE "
    "re.name  END AS re_name, rirc.is_removed, rc.type  FROM receipt_item_recipe_change rirc  LEFT JOIN "
    "recipe_change_to rct ON rct.id = rirc.recipe_change_to_id  LEFT JOIN recipe_change rc ON rc.id = "
    "rct.recipe_change_id  LEFT JOIN recipe re ON re.id = rct.nomenclature_recipe_id  LEFT JOIN nomenclature n ON "
    "n.id = rct.nomenclature_id  LEFT JOIN nomenclature n_removed ON rirc.is_removed = 1 AND n_removed.uuid = "
    "rirc.removed_nomenclature_uuid   LEFT JOIN recipe r_removed ON rirc.is_removed = 1 AND r_removed.uuid = "
    "rirc.removed_nomenclature_recipe_uuid   WHERE rirc.receipt_item_uuid = ? AND rirc.deleted_at IS NULL;");

// Runs the work at once on a worker thread, on the pool from the GUI
// thread; a failure travels in the future.
template<typename Work>
QFuture<void> printOrderRun(Work work)
{
    // Without an application object the work also runs in place.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        return poolRun(std::move(work));
    QPromise<void> promise;
    promise.start();
    try {
        work();
    } catch (...) {
        promise.setException(std::current_exception());
    }
    // Reached on success and on failure, so the returned future is already finished. A promise
    // destroyed unfinished would cancel its future instead.
    promise.finish();
    return promise.future();
}

} // namespace

// Modifiers are not read here. Until loadRecipeChanges() has run, listRecipe() is empty and
// isGroup() can be true for a dish that has modifiers. A null department reads as id 0.
PrintReceiptItem::PrintReceiptItem(const QSqlRecord &row)
{
    m_item.fromRow(row);
    m_menuName = row.value(QStringLiteral("name")).toString();
    m_measurement = row.value(QStringLiteral("measurement")).toString();
    m_recipeName = row.value(QStringLiteral("recipe_name")).toString();
    m_isBulk = row.value(QStringLiteral("is_bulk")).toBool();
    m_departmentId = row.value(QStringLiteral("department_id")).toInt();
    m_departmentName = row.value(QStringLiteral("department_name")).toString();
}

QFuture<void> PrintReceiptItem::init()
{
    // Captures this, so the item must neither move nor be destroyed before the future finishes; an
    // element of a list that may still grow does not qualify.
    return printOrderRun([this] { loadRecipeChanges(); });
}

// Appends without clearing, so a second call would double the modifiers.
void PrintReceiptItem::loadRecipeChanges()
{
    const SqlResult rows = AsyncSQLQuery::exec(printRecipeChangesSql, {m_item.uuid}).result();
    for (const QSqlRecord &row : rows) {
        PrintRecipeChange change;
        change.uuid = row.value(QStringLiteral("uuid")).toString();
        change.name = row.value(QStringLiteral("n_name")).toString();
        change.recipeName = row.value(QStringLiteral("re_name")).toString();
        change.price = row.value(QStringLiteral("price")).toLongLong();
        change.basePrice = row.value(QStringLiteral("base_price")).toLongLong();
        change.quantity = row.value(QStringLiteral("quantity")).toInt();
        change.total = row.value(QStringLiteral("total")).toLongLong();
        change.type = row.value(QStringLiteral("type")).toString();
        change.isRemoved = row.value(QStringLiteral("is_removed")).toBool();
        m_recipeChanges.append(change);
    }
}

QFuture<void> PrintOrder::init(const QString &uuid)
{
    return printOrderRun([this, uuid] { load(uuid); });
}

void PrintOrder::load(const QString &uuid)
{
    const SqlResult orderRows = AsyncSQLQuery::exec(printOrderSql, {uuid}).result();
    // Checked before any field is set, so an unknown uuid leaves the record as it was.
    if (orderRows.isEmpty())
        throw AppException();
    const QSqlRecord &row = orderRows.at(0);
    m_order.fromRow(row);
    m_hallName = row.value(QStringLiteral("hall_name")).toString();
    m_tableName = row.value(QStringLiteral("table_name")).toString();
    m_clientFirstname = row.value(QStringLiteral("client_firstname")).toString();
    m_clientLastname = row.value(QStringLiteral("client_lastname")).toString();
    m_clientPatronymic = row.value(QStringLiteral("client_patronymic")).toString();
    m_bonusBalance = row.value(QStringLiteral("bonus_balance")).toLongLong();
    m_userFirstname = row.value(QStringLiteral("user_firstname")).toString();
    m_userLastname = row.value(QStringLiteral("user_lastname")).toString();
    m_userPatronymic = row.value(QStringLiteral("user_patronymic")).toString();
    m_roleDescription = row.value(QStringLiteral("role_description")).toString();
    m_tipCode = row.value(QStringLiteral("tip_code")).toString();

    const SqlResult itemRows = AsyncSQLQuery::exec(printOrderItemsSql, {uuid}).result();
    for (const QSqlRecord &itemRow : itemRows) {
        m_items.append(PrintReceiptItem(itemRow));
        // Works on the element already stored in the list, so its modifiers land in the order
        // itself. The items are appended without clearing; load into a fresh record.
        m_items.last().loadRecipeChanges();
    }
}

PrintOrder PrintOrder::byDepartment(int departmentId, bool cancelled) const
{
    // The copy keeps the header fields, and clearing its list does not affect this order's items.
    PrintOrder result = *this;
    result.m_items.clear();
    for (const PrintReceiptItem &item : m_items) {
        if (item.inWork() || item.departmentId() != departmentId)
            continue;
        const bool deleted = item.deletedAt() != 0;
        // An item with deletedAt 0 goes to the cooking ticket; one deleted with a write-off reason
        // goes to the cancellation ticket; one deleted without a reason goes to neither.
        if (!cancelled && !deleted)
            result.m_items.append(item);
        else if (cancelled && deleted && !item.writeoffReasonUuid().isEmpty())
            result.m_items.append(item);
    }
    return result;
}

} // namespace Printing
