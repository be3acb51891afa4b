#include "user.h"

void User::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    firstname = rowField(row, QStringLiteral("firstname")).toString();
    lastname = rowField(row, QStringLiteral("lastname")).toString();
    patronymic = rowField(row, QStringLiteral("patronymic")).toString();
    pin = rowField(row, QStringLiteral("pin")).toString();
    role_description = rowField(row, QStringLiteral("role_description")).toString();
    access = rowField(row, QStringLiteral("access")).toString();
    email = rowField(row, QStringLiteral("email")).toString();
    phone_number = rowField(row, QStringLiteral("phone_number")).toString();
    inn = rowField(row, QStringLiteral("inn")).toString();
    tip_code = rowField(row, QStringLiteral("tip_code")).toString();
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
