/*
 * Builds the database state that a receipt or an order document is made from. createTables() has
 * to run first on the connection, because the row makers insert straight into its tables and
 * report failure only through their bool. order() then lays down one linked set of order, hall,
 * table, user, department and receipt "rc-1". Tests add lines, payments and fiscal marks to it by
 * passing that receipt's uuid. Nothing is shared between calls except the fixed uuids and ids that
 * tie the rows together.
 */
#pragma once

// Seeded receipts and orders for the tests of the fiscal receipt and of the
// printed order documents: the current schema's tables and one-line row
// makers that fill the columns a table requires.

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include "outboxtestsupport.h"
#include "testsupport.h"

namespace receiptfixture {

inline const QStringList &tables()
{
    // A row maker that writes to a further table needs that table's name here, or its insert finds
    // no table.
    static const QStringList names{"order",  "receipt",     "receipt_item", "receipt_payment", "payment_type",
                                   "menu",   "recipe",      "chz_logs",     "kkt_payment_object",
                                   "receipt_fiscal", "department", "hall", "table", "client", "user_general",
                                   "nomenclature", "recipe_change", "recipe_change_to", "receipt_item_recipe_change"};
    return names;
}

inline bool createTables(const QSqlDatabase &db)
{
    return outboxtest::createTables(db, tables());
}

// `extra` adds or replaces columns.
inline QVariantMap merged(QVariantMap row, const QVariantMap &extra)
{
    // QVariantMap::insert overwrites an existing key, so `extra` wins: the menu default price 0
    // with {"price", 35000} ends as 35000. The defaults came in by value, so the caller's map is
    // untouched.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

inline bool menu(const QSqlDatabase &db, int id, const QString &name, const QVariantMap &extra = {})
{
    // The uuid and the sort position both follow from the id: id 7 gives "menu-7" at position 7,
    // so positions list in id order unless `extra` says otherwise.
    return testsupport::insertRow(
        db, "menu",
        merged({{"id", id}, {"uuid", QStringLiteral("menu-%1").arg(id)}, {"name", name}, {"price", 0},
                {"is_bulk", 0}, {"is_active", 1}, {"is_free_price", 0}, {"sort_position", id}, {"vat", "vat20"},
                {"created_at", 1}, {"updated_at", 1}},
               extra));
}

inline bool recipe(const QSqlDatabase &db, int id, const QString &name)
{
    return testsupport::insertRow(db, "recipe",
                                  {{"id", id}, {"uuid", QStringLiteral("recipe-%1").arg(id)}, {"name", name},
                                   {"created_at", 1}, {"updated_at", 1}});
}

inline bool receipt(const QSqlDatabase &db, const QString &uuid, const QVariantMap &extra = {})
{
    // The default order uuid is the one order() creates, so a second receipt for that order needs
    // only its own uuid.
    return testsupport::insertRow(db, "receipt",
                                  merged({{"uuid", uuid}, {"shift_uuid", "shift-1"}, {"order_uuid", "order-1"},
                                          {"legal_entity_uuid", "le-10"}, {"taxation", "osn"}, {"type", "full"}},
                                         extra));
}

// One portion of a menu position; `created` orders the lines.
inline bool item(const QSqlDatabase &db, const QString &uuid, const QString &receiptUuid, int menuId, qint64 price,
                 double quantity, qint64 total, int created, const QVariantMap &extra = {})
{
    // The total is stored as passed, not worked out from price and quantity. A discounted line
    // therefore needs its reduced total from the caller, and its discount columns through `extra`.
    return testsupport::insertRow(db, "receipt_item",
                                  merged({{"uuid", uuid}, {"receipt_uuid", receiptUuid}, {"menu_id", menuId},
                                          {"menu_price", price}, {"price", price}, {"quantity", quantity},
                                          {"total", total}, {"discount_amount", 0}, {"discount_receipt", 0},
                                          {"created_at", created}},
                                         extra));
}

inline bool paymentType(const QSqlDatabase &db, int id, const QString &type)
{
    return testsupport::insertRow(db, "payment_type", {{"id", id}, {"type", type}, {"name", type}, {"icon", ""}});
}

inline bool payment(const QSqlDatabase &db, const QString &uuid, const QString &receiptUuid, int typeId,
                    qint64 amount)
{
    return testsupport::insertRow(db, "receipt_payment",
                                  {{"uuid", uuid}, {"receipt_uuid", receiptUuid}, {"payment_type_id", typeId},
                                   {"amount", amount}});
}

inline bool fiscal(const QSqlDatabase &db, const QString &receiptUuid, const QString &type, const QString &sign)
{
    // The uuid joins receipt and type, as in "rf-rc-1-full", so one receipt can hold a row for
    // each type without the uuids meeting.
    return testsupport::insertRow(db, "receipt_fiscal",
                                  {{"uuid", QStringLiteral("rf-%1-%2").arg(receiptUuid, type)},
                                   {"receipt_uuid", receiptUuid}, {"type", type}, {"kkt_doc_sign", sign}});
}

} // namespace receiptfixture

namespace receiptfixture {

// An order "order-1" numbered 15, created by user 1 (a waiter with a tip
// code), with its receipt "rc-1"; at table "5" in hall "Зал 1" unless
// `withTable` is false.
inline bool order(const QSqlDatabase &db, bool withTable = true, const QString &comment = QString())
{
    // Both branches are QVariant so that the empty one can leave table_uuid without a value. The
    // hall and table rows below are inserted either way; only the order's link to them changes.
    bool ok = testsupport::insertRow(db, "order",
                                     {{"uuid", "order-1"}, {"number", "15"}, {"created_by", 1},
                                      {"table_uuid", withTable ? QVariant("table-1") : QVariant()},
                                      {"comment", comment}, {"created_at", 1700000000}});
    // From here on `ok &&` skips the remaining inserts after a failure, but rows already written
    // stay.
    ok = ok && testsupport::insertRow(db, "hall", {{"id", 1}, {"uuid", "hall-1"}, {"name", "Зал 1"}});
    ok = ok && testsupport::insertRow(db, "table",
                                      {{"id", 1}, {"uuid", "table-1"}, {"hall_uuid", "hall-1"}, {"name", "5"},
                                       {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"shape", "square"},
                                       {"max_guests", 4}});
    ok = ok && testsupport::insertRow(db, "user_general",
                                      {{"id", 1}, {"firstname", "Анна"}, {"lastname", "Смирнова"},
                                       {"role_description", "Официант"}, {"tip_code", "T-77"}, {"pin", "1"}});
    // No row made here refers to department 5; a menu row joins it through `extra` with
    // department_id 5.
    ok = ok && testsupport::insertRow(db, "department", {{"id", 5}, {"name", "Горячий цех"}});
    ok = ok && receipt(db, "rc-1", {{"order_uuid", "order-1"}});
    return ok;
}

} // namespace receiptfixture
