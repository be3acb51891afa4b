/*
 * Copies one discount row into the object, column by column, converting each value to the field's
 * type. No rule is applied here: type, entity and calc_type stay plain text for callers to compare
 * with the header's constants.
 */
#include "discount.h"

void Discount::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    type = rowField(row, QStringLiteral("type")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    // Held as hundredths of a percent: 1050 means 10.5 %.
    percent = rowField(row, QStringLiteral("percent")).toInt();
    sum = rowField(row, QStringLiteral("sum")).toLongLong();
    description = rowField(row, QStringLiteral("description")).toString();
    entity = rowField(row, QStringLiteral("entity")).toString();
    entity_io_type = rowField(row, QStringLiteral("entity_io_type")).toString();
    calc_type = rowField(row, QStringLiteral("calc_type")).toString();
    // The column name `for` is a C++ keyword, so the field has to be called something else.
    forEntity = rowField(row, QStringLiteral("for")).toString();
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    is_default = rowField(row, QStringLiteral("is_default")).toBool();
    is_steps = rowField(row, QStringLiteral("is_steps")).toBool();
    birthday_bonus = rowField(row, QStringLiteral("birthday_bonus")).toLongLong();
    birthday_before_days = rowField(row, QStringLiteral("birthday_before_days")).toInt();
    birthday_after_days = rowField(row, QStringLiteral("birthday_after_days")).toInt();
    bonus_expired_days = rowField(row, QStringLiteral("bonus_expired_days")).toInt();
    // toInt takes a number or numeric text alike, so either column type gives the same result.
    maximum_payment_with_bonus = rowField(row, QStringLiteral("maximum_payment_with_bonus")).toInt();
    welcome_bonus = rowField(row, QStringLiteral("welcome_bonus")).toLongLong();
    schedule = rowField(row, QStringLiteral("schedule")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
    // This overwrites the field's initial true, and a null value converts to false.
    is_replenishment_with_expense_bonus =
        rowField(row, QStringLiteral("is_replenishment_with_expense_bonus")).toBool();
}
