#pragma once

#include "baseentity.h"

// A type of payment (table `payment_type`).
// Reference data read from rows only; valid when id is not 0.
class PaymentType : public BaseEntity
{
public:
    QString tableName() const override { return QStringLiteral("payment_type"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString type;
    QString name;
    bool is_fiscal = false;
    bool is_active = true;
    QString icon;
    QString image;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
