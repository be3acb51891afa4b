#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"

// One table booking and its table links. Made by
// LogicService::tableBooking(); each method runs one statement
// (logicquery.h).
class TableBookingLogic
{
public:
    explicit TableBookingLogic(const QString &uuid);

    // The booking with the bound uuid, deleted or not; a default
    // TableBooking (empty uuid) when none.
    QFuture<TableBooking> tableBooking() const;
    // The live links of the booking to hall tables.
    QFuture<QList<TableBookingToTable>> tableBookingsToTable() const;

private:
    QString m_uuid;
};
