#pragma once

#include "syncrecord.h"

// The link of one booking to one hall table (table `table_booking_to_table`);
// a link is retired by setting deleted_at.
class TableBookingToTable : public SyncRecordV3<TableBookingToTable>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid FINAL)
    Q_PROPERTY(QString table_booking_uuid MEMBER table_booking_uuid FINAL)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("table_booking_to_table");

    NV_FIELD(QString, uuid)
    NV_FIELD(QString, table_booking_uuid)
    NV_FIELD(QString, table_uuid)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};
