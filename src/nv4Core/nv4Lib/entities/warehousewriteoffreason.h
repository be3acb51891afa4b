#pragma once

#include "baseentity.h"

// A reason for writing goods off (table `warehouse_writeoff_reason`).
// Reference data read from rows only; valid when id is not 0.
class WarehouseWriteoffReason : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("warehouse_writeoff_reason");

    QString tableName() const override { return QStringLiteral("warehouse_writeoff_reason"); }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    QString uuid;
    QString name;
    bool for_writeoff = true;
    bool for_receipt_item = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};
