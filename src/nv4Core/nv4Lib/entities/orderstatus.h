#pragma once

#include "baseentity.h"

// A status that an order can take, with its display data (table `order_status`).
// Reference data read from rows only; valid when id is not 0.
class OrderStatus : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("order_status");

    QString tableName() const override { return QStringLiteral("order_status"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString name;
    QString title;
    QString color;
    bool is_active = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};
