#include "createkegflow.h"

#include "appcore/appenv.h"
#include "entities/nomenclature.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

CreateKegFlow::CreateKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("create_keg_flow"))
{
    m_menuId = argWhole(m_args, QStringLiteral("menu_id"));
    m_quantity = argWhole(m_args, QStringLiteral("quantity"));
    m_tapId = argText(m_args, QStringLiteral("tap_id"));
    m_producedAt = argWhole64(m_args, QStringLiteral("produced_at"));
    m_expiredAt = argWhole64(m_args, QStringLiteral("expired_at"));
    m_rottedAt = argWhole64(m_args, QStringLiteral("rotted_at"));
    m_markcode = argText(m_args, QStringLiteral("markcode"));
    m_rrStatus = argText(m_args, QStringLiteral("rr_status"));
    m_rrDescription = argText(m_args, QStringLiteral("rr_description"));
}

QFuture<QList<QJSValue>> CreateKegFlow::run()
{
    return FlowRun::onPool([this] { body(); },
                           [this]() -> Result {
                               m_env->notifyTablesChanged<Keg, KegAction>();
                               return {};
                           },
                           NV_FLOW_FAILED(WARNING, "CREATEKEG"));
}

void CreateKegFlow::body()
{
    const bool onTap = !m_tapId.isEmpty();
    if (onTap) {
        if (!readTap(m_tapId).isValid())
            throw TextException(tr("Кран не найден"), QString());
        if (await(m_logicService->tap(m_tapId).keg()).isValid())
            throw TextException(tr("К крану уже подключена кега"), QString());
    }
    const Nomenclature nomenclature = await(m_logicService->menu(m_menuId).nomenclature());
    if (!nomenclature.isValid())
        throw TextException(tr("Номенклатура не найден"), QString());
    if (!nomenclature.isKeg())
        throw TextException(tr("Номенклатура не является кегой"), QString());

    const qint64 stamp = now();
    Keg keg;
    keg.set_uuid(newUuid());
    keg.set_menu_id(m_menuId);
    keg.set_nomenclature_id(nomenclature.id);
    keg.set_markcode(m_markcode);
    keg.set_rr_status(m_rrStatus);
    keg.set_rr_description(m_rrDescription);
    keg.set_quantity(m_quantity);
    keg.set_used_quantity(0);
    keg.set_tap_id(m_tapId);
    keg.set_produced_at(m_producedAt);
    // A keg put on a tap is opened at once.
    keg.set_opened_at(onTap ? stamp : 0);
    keg.set_expired_at(endOfDay(m_expiredAt));
    keg.set_rotted_at(endOfDay(m_rottedAt));
    keg.set_created_by(currentUserId());
    keg.set_created_at(stamp);
    keg.set_updated_at(stamp);
    if (!onTap) {
        store(keg);
        return;
    }
    KegAction attach = newAction(KegAction::TYPE_ATTACH, keg.uuid, stamp);
    attach.set_tap_id(m_tapId);
    store(keg, attach);
}
