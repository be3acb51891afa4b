/*
 * Removes a booking in three steps: read and check the rows and send the request, mark the local
 * rows as deleted, announce the tables. The booking leads to its order through order_uuid, and
 * both are kept in locals that the steps share. Since the checks and the request come in the first
 * step, an exception there keeps the write step from running.
 */
#include "deletebookingtableflow.h"

#include <QDateTime>

#include "appcore/appenv.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/httpsyncbody.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "flows/order/removeorderflow.h"
#include "services/logic/logicservice.h"
#include "services/syncdb/backsyncdbservice.h"

using namespace FlowSteps;

DeleteBookingTableFlow::DeleteBookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args))
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
    , m_syncService(services.syncDBService)
{
}

// Only the order goes into the request, so the server's path key is the order's uuid and not the
// booking's.
QJsonObject DeleteBookingTableFlow::buildHttp(const TableBooking &booking, const Order &order)
{
    Q_UNUSED(booking);
    return HttpSyncBody::immediate(HttpSyncBody::orders,
                                   HttpSyncBody::withOperation(order.toJson(), HttpSyncBody::remove));
}

QFuture<QList<QJSValue>> DeleteBookingTableFlow::run()
{
    return runOnPool([this]() -> Result {
        const QString time = RemoveOrderFlow::bookingTime(localNow(m_env->clock()));
        TableBooking booking;
        Order order;
        return FlowRun::afterPreparing(
            [&] {
                booking = await(m_logicService->tableBooking(m_uuid).tableBooking());
                order = await(m_logicService->order(booking.order_uuid).order());
                // A uuid that is not stored shows up as an entity with an empty uuid. Both checks
                // stand before the request, so nothing is sent for a booking or an order that was
                // not found.
                if (booking.uuid.isEmpty())
                    throw TextException(tr("Не удалось удалить бронирование"), tr("Не найдено бронирование"));
                if (order.uuid.isEmpty())
                    throw TextException(tr("Не удалось удалить бронирование"), tr("Не найден заказ"));
                HttpSyncBody::sendNow(m_syncService, buildHttp(booking, order));
            },
            [&] {
                booking.set_deleted_at(time);
                booking.set_updated_at(time);
                await(EntityRepo::insert(booking));

                // The links play no part in the request and are read only here, in the write step.
                QList<TableBookingToTable> links =
                    await(m_logicService->tableBooking(m_uuid).tableBookingsToTable());
                for (TableBookingToTable &link : links) {
                    link.set_deleted_at(time);
                    link.set_updated_at(time);
                }
                if (!links.isEmpty())
                    await(EntityRepo::insert(links));

                // An order that already belongs to a shift keeps its row unchanged here, although
                // its booking is deleted.
                if (order.shift_uuid.isEmpty()) {
                    // The order's times are whole seconds, while the booking and its links take
                    // the text in `time`.
                    const qint64 seconds = now();
                    order.set_deleted_at(seconds);
                    order.set_updated_at(changeStamp(order.updated_at, seconds));
                    await(EntityRepo::insert(order));
                }
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Order, TableBooking>();
                return {};
            },
            NV_FLOW_FAILED(WARNING, "DELETEBOOKINGTABLE"));
    });
}
