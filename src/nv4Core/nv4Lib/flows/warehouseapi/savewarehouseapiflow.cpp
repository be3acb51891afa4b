#include "savewarehouseapiflow.h"

#include <QDateTime>

#include "appcore/appenv.h"
#include "flows/booking/httpsyncbody.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"

using namespace FlowSteps;

namespace {
// A local time text in Unix seconds; a text that does not match the format
// counts as the start of the epoch.
qint64 localSeconds(const QJsonValue &value, const QString &format)
{
    const QDateTime time = QDateTime::fromString(value.toString(), format);
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}
} // namespace

SaveWarehouseApiFlow::SaveWarehouseApiFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("save_warehouse_api_flow"))
    , m_document(m_args.value(QStringLiteral("args")).toObject())
    , m_tableName(m_args.value(QStringLiteral("tableName")).toString())
{
}

QJsonValue SaveWarehouseApiFlow::jsonValue(int id)
{
    return id == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(id);
}

QFuture<QList<QJSValue>> SaveWarehouseApiFlow::run()
{
    return runOnPool([this]() -> Result {
        return FlowRun::inTransaction(
            [&] {
                const qint64 closing = m_env->commonConfig.value().date_closing_financial_transactions;
                if (localSeconds(m_document.value(QStringLiteral("processed_at")),
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    < closing)
                    throw TextException(tr("Дата проведения не может быть раньше разрешенной"), QString());
                if (m_tableName == QLatin1String("warehouse_invoice")
                    && localSeconds(m_document.value(QStringLiteral("doc_date")), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           < closing)
                    throw TextException(tr("Входящая дата не может быть раньше разрешенной"), QString());

                const int id = m_document.value(QStringLiteral("id")).toInt();
                m_document.insert(HttpSyncBody::typeOperation, id == 0 ? HttpSyncBody::post : HttpSyncBody::patch);
                m_document.insert(QStringLiteral("id"), jsonValue(id));

                const QString uuid = m_document.value(QStringLiteral("uuid")).toString();
                const Sync row = m_env->syncModel.makeRow(uuid.isEmpty() ? newUuid() : uuid, m_tableName, m_document);
                await(m_env->syncModel.insertHttpSyncs({row}));
            },
            [] { return Result(); }, NV_FLOW_FAILED(WARNING, "SAVEWAREHOUSEAPI"));
    });
}
