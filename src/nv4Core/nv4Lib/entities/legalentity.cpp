/*
 * Loads a seller's legal entity from one row, keeping its registration details and addresses as
 * the text they are stored as.
 */
#include "legalentity.h"

void LegalEntity::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    parent_id = rowField(row, QStringLiteral("parent_id")).toInt();
    type = rowField(row, QStringLiteral("type")).toString();
    taxation = rowField(row, QStringLiteral("taxation")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    reverse_name = rowField(row, QStringLiteral("reverse_name")).toString();
    // Tax numbers stay text because leading zeros count and a ten- or twelve-digit number can
    // overflow an int; "0123456789" would lose its first digit as a number.
    inn = rowField(row, QStringLiteral("inn")).toString();
    kpp = rowField(row, QStringLiteral("kpp")).toString();
    legal_address = rowField(row, QStringLiteral("legal_address")).toString();
    post_address = rowField(row, QStringLiteral("post_address")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
