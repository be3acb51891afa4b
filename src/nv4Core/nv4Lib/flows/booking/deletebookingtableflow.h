#pragma once

#include <QJsonObject>
#include <QString>

#include "entities/order.h"
#include "entities/tablebooking.h"
#include "flows/iflow.h"

class ISyncDBService;

// "delete_booking_table_flow": removes a booking. The server is told first
// (an immediate DELETE of the booking's order); when it has answered, the
// booking and its live table links are soft-deleted with one time text and,
// when the order was never opened in a shift, the order too, in one
// transaction; then "order" and "table_booking" are announced. Nothing is
// queued in the outbox.
//
// The reads and the request come before the write transaction opens; a
// refused or unanswered request leaves every local row as it was.
//
// Argument: "uuid", the booking. Result: [] or [message, description].
class DeleteBookingTableFlow : public IFlow
{
public:
    DeleteBookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The request: {"orders": the order's JSON with "type_operation" "delete"}.
    static QJsonObject buildHttp(const TableBooking &booking, const Order &order);

private:
    QString m_uuid;
    ISyncDBService *m_syncService = nullptr;
};
