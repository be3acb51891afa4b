#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "entities/order.h"
#include "entities/tablebooking.h"
#include "flows/iflow.h"

class ISyncDBService;

// "booking_table_flow": books hall tables, or changes a booking, together
// with the order the booking holds and its links to the tables. The server
// is told first, by one immediate request on "orders" (POST for a new
// booking, PATCH of the order's uuid for a change); only when it has
// answered are the links, the booking and the order written, in one
// transaction, and "order", "table_booking" and "table_booking_to_table"
// announced. Nothing is queued in the outbox: the server already knows.
//
// The reads and the request come before the write transaction opens, so no
// write lock is held while the server is asked; a refused or unanswered
// request leaves every local row as it was.
//
// Argument "booking" (an object): "uuid" (empty: a new booking),
// "number_guests" (a decimal text), "start_at", "end_at",
// "min_order_amount" (a whole number), "client_uuid", "phone_number",
// "name", "comment", and "table_uuids", a list of {"table_uuid": ...}.
// Result: [] or [message, description].
class BookingTableFlow : public IFlow
{
public:
    BookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The order's times as the server's bookings read them: UTC + 3 h,
    // "yyyy-MM-dd HH:mm:ss", no zone.
    static QString mskFormat(qint64 secs);

    // The booking's table links, one per element of the table list: a link
    // stored for the same table as it is, any other a new link.
    QJsonArray buildArrayToTable(const TableBooking &booking) const;
    // The request's resource object: the order, its times in mskFormat,
    // "tableBooking" (the booking with "tableBookingToTables") and
    // "type_operation".
    QJsonObject buildBody(const TableBooking &booking, const Order &order) const;
    // Writes the links the body names that are not stored yet and retires
    // the stored links it no longer names.
    void createEntityToTable(const QJsonObject &body) const;

private:
    QJsonObject m_booking;
    QJsonArray m_tables;
    int m_numberGuests = 0;
    QString m_startAt;
    QString m_endAt;
    int m_minOrderAmount = 0;
    QString m_clientUuid;
    QString m_phoneNumber;
    QString m_nameText;
    QString m_comment;
    QString m_uuid;
    ISyncDBService *m_syncService = nullptr;
};
