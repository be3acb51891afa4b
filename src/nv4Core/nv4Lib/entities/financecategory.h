#pragma once

#include "baseentity.h"

// A category of shift cash transactions (table `finance_category`).
// Reference data read from rows only; valid when id is not 0.
class FinanceCategory : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("finance_category"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int parent_id = 0;
    QString name;
    bool is_active = false;
    bool allow_replenishment = false;
    bool allow_expense = false;
    bool allow_transfer = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
