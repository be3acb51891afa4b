#pragma once

#include <QString>

#include "flows/order/ichangeorder.h"

// "open_order_booking_flow": confirms a booking by opening its order: the
// order moves into the current general shift, takes the next order number
// and, when the booking has a live table link, the first link's table; it is
// stored and queued in the outbox in one transaction, then "order" is
// announced. The booking and its links stay as they are. Opening a booking
// again moves and renumbers its order again.
//
// Argument: "uuid", the booking. Result: [] or [message, description].
class OpenOrderBookingFlow : public IChangeOrder
{
public:
    OpenOrderBookingFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_uuid;
};
