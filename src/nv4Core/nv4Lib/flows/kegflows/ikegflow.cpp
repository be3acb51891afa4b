#include "ikegflow.h"

#include "appcore/appenv.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

Keg IKegFlow::readKeg(const QString &uuid) const
{
    return await(m_logicService->keg(uuid).keg());
}

Tap IKegFlow::readTap(const QString &id) const
{
    return await(m_logicService->tap(id).tap());
}

int IKegFlow::currentUserId() const
{
    return m_env ? m_env->user.value().id : 0;
}

KegAction IKegFlow::newAction(const QString &type, const QString &kegUuid, qint64 now) const
{
    KegAction action;
    action.set_uuid(newUuid());
    action.set_keg_uuid(kegUuid);
    action.set_type(type);
    action.set_quantity(0);
    action.set_receipt_item_uuid(QString());
    action.set_created_by(currentUserId());
    action.set_created_at(now);
    action.set_updated_at(now);
    return action;
}

void IKegFlow::store(const Keg &keg) const
{
    storeAndQueue(m_env->syncModel, keg);
}

void IKegFlow::store(const Keg &keg, const KegAction &action) const
{
    store(keg);
    storeAndQueue(m_env->syncModel, action);
}

qint64 IKegFlow::endOfDay(qint64 day)
{
    return day != 0 ? day + 86399 : 0;
}
