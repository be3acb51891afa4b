/*
 * Builds a new order in a pool-thread transaction, then announces the table and selects the order
 * in a second step. The constructor settles the arguments, so run() works from members and the
 * session state in AppEnv. The first lambda fills a local Order and the second publishes that same
 * value.
 */
#include "createorderflow.h"

#include <QDateTime>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"

using namespace FlowSteps;

namespace {
// A JSON null, number or object takes the fallback just as a missing key does, but an empty string
// is kept: {"source": ""} gives "", not the default.
QString stringArg(const QJsonObject &args, const char *key, const QString &fallback)
{
    const QJsonValue value = args.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}
} // namespace

CreateOrderFlow::CreateOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IChangeOrder(env, services, std::move(args), QStringLiteral("create_order_flow"))
    , m_tableUuid(stringArg(m_args, "tableUuid", QString()))
    , m_sourceType(stringArg(m_args, "source_type", Order::SOURCE_TYPE_SELF))
    , m_source(stringArg(m_args, "source", Order::SOURCE_LOCAL))
{
}

QFuture<QList<QJSValue>> CreateOrderFlow::run()
{
    return runOnPool([this]() -> Result {
        // Both steps capture this by reference, so it is declared outside them and inTransaction()
        // has to run them before it returns.
        Order order;
        return FlowRun::inTransaction(
            [&] {
                const auto allowed =
                    m_businessAccessService->can(BusinessAccessService::CreateOrder, QVariant());
                if (!allowed.second)
                    throw TextException(tr("Невозможно создать!"), allowed.first);

                // Waits for a query, which is allowed here because the lambda is already on a pool
                // thread.
                const QString number = nextOrderNumber();
                const QString shiftUuid = m_env->generalShift.value().uuid;
                const QString status = await(m_logicService->orderStatus(QString()).firstActive());
                const QString uuid = newUuid();
                // One clock reading serves both stamps, so a new order starts with created_at
                // equal to updated_at.
                const qint64 now = this->now();

                order.set_uuid(uuid);
                order.set_number(number);
                order.set_shift_uuid(shiftUuid);
                order.set_status(status);
                order.set_table_uuid(m_tableUuid);
                order.set_number_guests(1);
                order.set_source(m_source);
                order.set_source_type(m_sourceType);
                order.set_created_at(now);
                order.set_updated_at(now);
                order.set_created_by(m_env->user.value().id);

                storeAndQueue(m_env->syncModel, order);
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Order>();
                m_env->order.set(order);
                return {};
            },
            NV_FLOW_FAILED(WARNING, "CREATEORDER"));
    });
}
