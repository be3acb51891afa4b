#pragma once

#include "baseentity.h"

// The delivery data of one order (table `order_delivery`): the client's name
// and telephone numbers, the pickup code and the courier's arrival time.
// Read from rows only; valid when id is not 0 (the uuid plays no part).
class OrderDelivery : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("order_delivery");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    QString order_uuid;
    qint64 courier_arivment_at = 0;  // column `arrivement_date`
    QString additional_phone_numbers;
    QString client_name;
    QString phone_number;
    QString pickup_code;
    QString real_phone_number;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
