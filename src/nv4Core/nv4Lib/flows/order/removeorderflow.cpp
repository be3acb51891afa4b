/*
 * Marks an order as deleted and releases its table booking, all inside one transaction step, then
 * announces the order table and empties the selection. The order is handled first, then its
 * booking, then the booking's table links, because each lookup needs the uuid found before it.
 * Rows are changed in memory and passed on through storeAndQueue(), so each setter has to run
 * before that call.
 */
#include "removeorderflow.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"

using namespace FlowSteps;

RemoveOrderFlow::RemoveOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("remove_order_flow"))
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
{
}

QString RemoveOrderFlow::bookingTime(const QDateTime &utc)
{
    // The offset is a quoted literal and not computed, so toUTC() has to come first: 14:30 at
    // UTC+3 ends as "T11:30:00.000+00:00".
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'+00:00'"));
}

QFuture<QList<QJSValue>> RemoveOrderFlow::run()
{
    return runOnPool([this]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                const auto allowed =
                    m_businessAccessService->can(BusinessAccessService::RemoveOrder, QVariant(m_uuid));
                if (!allowed.second)
                    throw TextException(tr("Невозможно удалить заказ!"), allowed.first);

                const qint64 now = this->now();
                const OrderLogic logic = m_logicService->order(m_uuid);
                Order order = await(logic.order());
                if (order.uuid.isEmpty())
                    throw TextException(tr("Заказ не найден!"), QString());

                order.set_deleted_at(now);
                // deleted_at takes the plain clock reading, while updated_at also depends on the
                // stored stamp through changeStamp(), so the two may differ.
                order.set_updated_at(changeStamp(order.updated_at, now));
                storeAndQueue(m_env->syncModel, order);

                TableBooking booking = await(logic.tableBooking());
                // An order without a booking is normal: the empty uuid skips this block and the
                // order's own removal still goes through.
                if (!booking.uuid.isEmpty()) {
                    // Booking rows keep their times as text, unlike the integer stamps of the
                    // order. One string is shared, so the booking and its links carry the same
                    // time.
                    const QString time = bookingTime(localNow(m_env->clock()));
                    booking.set_updated_at(time);
                    booking.set_deleted_at(time);
                    storeAndQueue(m_env->syncModel, booking);

                    QList<TableBookingToTable> links =
                        await(m_logicService->tableBooking(booking.uuid).tableBookingsToTable());
                    // Iterates by reference so that the stamps land in the list that is stored
                    // below.
                    for (TableBookingToTable &link : links) {
                        link.set_updated_at(time);
                        link.set_deleted_at(time);
                    }
                    storeAndQueueAll(m_env->syncModel, links);
                }
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Order>();
                m_env->order.set(Order());
                return {};
            },
            NV_FLOW_FAILED(WARNING, "REMOVEORDER"));
    });
}
