/*
 * Reads an order's delivery details from one row; order_uuid leads back to the order.
 */
#include "orderdelivery.h"

void OrderDelivery::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    order_uuid = rowField(row, QStringLiteral("order_uuid")).toString();
    // The string must keep the column's own spelling, which differs from the field's. The value is
    // expected as an integer: text such as "2024-01-01" would convert to 0.
    courier_arivment_at = rowField(row, QStringLiteral("arrivement_date")).toLongLong();
    additional_phone_numbers = rowField(row, QStringLiteral("additional_phone_numbers")).toString();
    client_name = rowField(row, QStringLiteral("client_name")).toString();
    // Telephone numbers are text, which preserves a leading "+" or zero.
    phone_number = rowField(row, QStringLiteral("phone_number")).toString();
    pickup_code = rowField(row, QStringLiteral("pickup_code")).toString();
    real_phone_number = rowField(row, QStringLiteral("real_phone_number")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
