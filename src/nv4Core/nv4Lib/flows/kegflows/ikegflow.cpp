/*
 * Holds the steps the keg flows build on: parsing arguments, reading rows, making actions and
 * storing. Reads and writes block until done, so a flow's body can be written as plain sequential
 * code. Storing goes through the environment's sync model, which queues each row beside its write.
 */
#include "ikegflow.h"

#include "appcore/appenv.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

IKegFlow::KegFields IKegFlow::KegFields::read(const QJsonObject &args)
{
    KegFields f;
    f.menuId = argWhole(args, QStringLiteral("menu_id"));
    f.quantity = argWhole(args, QStringLiteral("quantity"));
    f.tapId = argText(args, QStringLiteral("tap_id"));
    f.producedAt = argWhole64(args, QStringLiteral("produced_at"));
    f.expiredAt = argWhole64(args, QStringLiteral("expired_at"));
    f.rottedAt = argWhole64(args, QStringLiteral("rotted_at"));
    f.markcode = argText(args, QStringLiteral("markcode"));
    f.rrStatus = argText(args, QStringLiteral("rr_status"));
    f.rrDescription = argText(args, QStringLiteral("rr_description"));
    return f;
}

// Writes each field without comparing, so a default left by a missing argument clears the keg's
// value.
void IKegFlow::KegFields::applyTo(Keg &keg) const
{
    keg.set_menu_id(menuId);
    keg.set_markcode(markcode);
    keg.set_rr_status(rrStatus);
    keg.set_rr_description(rrDescription);
    keg.set_quantity(quantity);
    keg.set_tap_id(tapId);
    keg.set_produced_at(producedAt);
    keg.set_expired_at(endOfDay(expiredAt));
    keg.set_rotted_at(endOfDay(rottedAt));
}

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
    // Zero suits attach and detach, which draw no volume; a spill sets its own quantity
    // afterwards.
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

// Expects the start of a day: 1700006400 gives 1700092799. A value already at the day's end would
// move on by another 86399 seconds.
qint64 IKegFlow::endOfDay(qint64 day)
{
    return day != 0 ? day + 86399 : 0;
}
