#pragma once

#include "baseentity.h"

// A kind of payment object for fiscal receipts (table `kkt_payment_object`);
// a menu item points to one by `kkt_payment_object_id`. Reference data read
// from rows only; valid when id is not 0.
class KktPaymentObject : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("kkt_payment_object");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int system_code = 0;  // stored as text; a text that is not a number reads 0
    QString system_name;
    QString name;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};
