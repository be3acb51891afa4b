/*
 * Puts a keg on a tap: the checks, the keg's change and the matching action record run as one
 * transaction on the flow writer. A refusal is thrown as an exception, which rolls back and
 * becomes the flow's answer; table listeners are notified only after the commit.
 */
#include "attachkegflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

AttachKegFlow::AttachKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("attach_keg_tap_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
    m_tapId = argText(m_args, QStringLiteral("tap_id"));
    m_rottedAt = argWhole64(m_args, QStringLiteral("rotted_at"));
}

QFuture<QList<QJSValue>> AttachKegFlow::run()
{
    // The lambdas hold this flow by pointer, so it must live until the future has finished.
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg, KegAction>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "ATTACHKEG"));
}

void AttachKegFlow::body()
{
    // Judged before anything is read: an absent date (0) is always past.
    if (m_rottedAt < now())
        throw TextException(tr("Некоректный срок годности после открытия"), QString());
    // The tap and keg are read inside the transaction that also stores them, so the checks hold
    // for the state being changed.
    const Tap tap = readTap(m_tapId);
    if (!tap.isValid())
        throw TextException(tr("Неудалось найти кран"), QString());
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        throw TextException(tr("Неудалось найти кег"), QString());
    if (!keg.tap_id.isEmpty()) {
        // The refusal names the tap the keg stands on (its id when that tap
        // is gone).
        const Tap current = readTap(keg.tap_id);
        throw TextException(tr("Кег уже присоединина к крану %1").arg(current.isValid() ? current.name : keg.tap_id),
                            QString());
    }

    // One reading of the clock serves the keg's change, its opening time and the action.
    const qint64 stamp = now();
    keg.set_tap_id(tap.id);
    // The new stamp is derived from the keg's stored one as well as the clock, and must be taken
    // before updated_at is overwritten.
    keg.set_updated_at(changeStamp(keg.updated_at, stamp));
    // Only the first attachment opens the keg. One opened at 1000 and attached again at 5000 keeps
    // opened_at 1000 and its earlier rotted_at; the date passed in is then checked but not stored.
    if (keg.opened_at == 0) {
        keg.set_opened_at(stamp);
        keg.set_rotted_at(m_rottedAt);
    }
    KegAction attach = newAction(KegAction::TYPE_ATTACH, keg.uuid, stamp);
    attach.set_tap_id(m_tapId);
    store(keg, attach);
}
