#pragma once

#include "baseentity.h"

// A kitchen department (table `department`).
// Reference data read from rows only; valid when id is not 0.
class Department : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("department"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString name;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
