#pragma once

#include "syncrecord.h"

// A reservation of one or more hall tables (table `table_booking`) with its
// time span, guests, minimum order amount, contact data and the order that
// the booking holds. Times are UTC texts "yyyy-MM-ddThh:mm:ss.zzz+00:00";
// a live booking has an empty deleted_at.
class TableBooking : public SyncRecordV3<TableBooking>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid FINAL)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid FINAL)
    Q_PROPERTY(int number_guests MEMBER number_guests FINAL)
    Q_PROPERTY(QString start_at MEMBER start_at FINAL)
    Q_PROPERTY(QString end_at MEMBER end_at FINAL)
    Q_PROPERTY(int min_order_amount MEMBER min_order_amount FINAL)
    Q_PROPERTY(QString phone_number MEMBER phone_number FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("table_booking");

    // The booking's identity (hides the base's uuid field).
    NV_FIELD(QString, uuid)
    NV_FIELD(QString, order_uuid)
    NV_FIELD(int, number_guests)
    // Start and end of the booked time, as the caller gave them.
    NV_FIELD(QString, start_at)
    NV_FIELD(QString, end_at)
    NV_FIELD(int, min_order_amount)
    NV_FIELD(QString, phone_number)
    NV_FIELD(QString, name)
    NV_FIELD(QString, comment)
    NV_FIELD(int, created_by)
    NV_FIELD(QString, deleted_at)
};
