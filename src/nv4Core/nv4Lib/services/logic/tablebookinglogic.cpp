/*
 * Reads a booking and, separately, its links to tables, both by the same booking uuid. The booking
 * is found even when deleted, while deleted links are left out, so a deleted booking can still
 * return live links.
 */
#include "tablebookinglogic.h"

#include "logicquery.h"

namespace {
const QString kTableBooking = QStringLiteral(" SELECT tb.*  FROM table_booking tb  WHERE tb.uuid = ?");
const QString kTableBookingsToTable = QStringLiteral(
    " SELECT * from `table_booking_to_table` WHERE  table_booking_uuid = ? AND deleted_at IS NULL");
} // namespace

using namespace LogicQuery;

TableBookingLogic::TableBookingLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<TableBooking> TableBookingLogic::tableBooking() const
{
    return one<TableBooking>(kTableBooking, {m_uuid});
}

QFuture<QList<TableBookingToTable>> TableBookingLogic::tableBookingsToTable() const
{
    return list<TableBookingToTable>(kTableBookingsToTable, {m_uuid});
}
