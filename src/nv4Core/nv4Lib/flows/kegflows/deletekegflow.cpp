/*
 * Marks one keg deleted: the body reads the row by uuid, sets its deletion time and stores it,
 * which also queues it. No action is written, so the keg table alone is announced.
 */
#include "deletekegflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

DeleteKegFlow::DeleteKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("delete_keg_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
}

QFuture<QList<QJSValue>> DeleteKegFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "DELETEKEG"));
}

void DeleteKegFlow::body()
{
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        throw TextException(tr("Не удалось найти кегу"), QString());
    const qint64 stamp = now();
    keg.set_deleted_at(stamp);
    // The stored time goes in as well, so that the new stamp follows the row being replaced.
    keg.set_updated_at(changeStamp(keg.updated_at, stamp));
    store(keg);
}
