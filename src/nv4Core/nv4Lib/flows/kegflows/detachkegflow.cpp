/*
 * Takes a keg off its tap by pairing two changes, a cleared tap id on the keg and a new action
 * that remembers the tap. Both rows are stored by one call and both tables are announced.
 */
#include "detachkegflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

DetachKegFlow::DetachKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("detach_keg_tap_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
}

QFuture<QList<QJSValue>> DetachKegFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg, KegAction>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "DETACHKEG"));
}

void DetachKegFlow::body()
{
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        throw TextException(tr("Неудалось найти кег"), QString());
    const qint64 stamp = now();
    KegAction detach = newAction(KegAction::TYPE_DETACH, keg.uuid, stamp);
    // Copied before the keg's tap id is cleared below; in the other order the action would name no
    // tap.
    detach.set_tap_id(keg.tap_id);
    keg.set_tap_id(QString());
    keg.set_updated_at(changeStamp(keg.updated_at, stamp));
    store(keg, detach);
}
