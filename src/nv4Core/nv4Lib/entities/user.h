#pragma once

#include "baseentity.h"

// A staff user of the venue (table `user_general`).
// Reference data read from rows only; valid when id is not 0.
class User : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("user_general"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString firstname;
    QString lastname;
    QString patronymic;
    QString pin;
    QString role_description;
    QString access;
    QString email;
    QString phone_number;
    QString inn;
    QString tip_code;
    bool is_active = true;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};

// The session's user variable announces a change only when another user,
// or a newer state of the same one, is set.
inline bool envEquals(const User &a, const User &b)
{
    return a.id == b.id && a.updated_at == b.updated_at;
}
