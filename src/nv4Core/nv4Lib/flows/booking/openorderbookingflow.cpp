/*
 * Opens the order behind a booking by giving it the current shift, a number and a table. The
 * booking is read first because it leads to the order, and reads, changes and the queued write
 * share one transaction, so a failure at any step leaves the order as it was.
 */
#include "openorderbookingflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

OpenOrderBookingFlow::OpenOrderBookingFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IChangeOrder(env, services, std::move(args), QStringLiteral("open_order_booking_flow"))
    , m_uuid(m_args.value(QStringLiteral("uuid")).toString())
{
}

QFuture<QList<QJSValue>> OpenOrderBookingFlow::run()
{
    return runOnPool([this]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                const TableBookingLogic bookingLogic = m_logicService->tableBooking(m_uuid);
                const TableBooking booking = await(bookingLogic.tableBooking());
                Order order = await(m_logicService->order(booking.order_uuid).order());
                // Both are tested because a missing row comes back as an entity with an empty
                // uuid; without the test a row without identity would be stored and queued.
                if (order.uuid.isEmpty() || booking.uuid.isEmpty())
                    throw TextException(tr("Не удалось подтвердить бронирование"), tr("Не найден заказ"));

                order.set_shift_uuid(m_env->generalShift.value().uuid);
                order.set_updated_at(changeStamp(order.updated_at, now()));
                order.set_number(nextOrderNumber());
                const QList<TableBookingToTable> links = await(bookingLogic.tableBookingsToTable());
                // first() must not be called on an empty list; without links the order keeps the
                // table it had. With several links only the first one's table is taken, as an
                // order holds a single table uuid.
                if (!links.isEmpty())
                    order.set_table_uuid(links.first().table_uuid);
                storeAndQueue(m_env->syncModel, order);
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Order>();
                return {};
            },
            NV_FLOW_FAILED(WARNING, "OPENORDERBOOKING"));
    });
}
