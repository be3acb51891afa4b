#include "editkegflow.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

EditKegFlow::EditKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("edit_keg_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
    m_menuId = argWhole(m_args, QStringLiteral("menu_id"));
    m_quantity = argWhole(m_args, QStringLiteral("quantity"));
    m_tapId = argText(m_args, QStringLiteral("tap_id"));
    m_producedAt = argWhole64(m_args, QStringLiteral("produced_at"));
    m_openedAt = argWhole64(m_args, QStringLiteral("opened_at"));
    m_expiredAt = argWhole64(m_args, QStringLiteral("expired_at"));
    m_rottedAt = argWhole64(m_args, QStringLiteral("rotted_at"));
    m_markcode = argText(m_args, QStringLiteral("markcode"));
    m_rrStatus = argText(m_args, QStringLiteral("rr_status"));
    m_rrDescription = argText(m_args, QStringLiteral("rr_description"));
}

QFuture<QList<QJSValue>> EditKegFlow::run()
{
    return FlowRun::onPool([this] { body(); },
                           [this]() -> Result {
                               m_env->notifyTablesChanged<Keg>();
                               return {};
                           },
                           NV_FLOW_FAILED(WARNING, "EDITKEG"));
}

void EditKegFlow::body()
{
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        throw TextException(tr("Кега не найдена"), QString());
    const qint64 stamp = now();
    // An unknown menu item is not refused: the keg then names no nomenclature.
    const Menu menu = await(m_logicService->menu(m_menuId).menu());
    keg.set_menu_id(m_menuId);
    keg.set_nomenclature_id(menu.nomenclature_id);
    keg.set_markcode(m_markcode);
    keg.set_rr_status(m_rrStatus);
    keg.set_rr_description(m_rrDescription);
    keg.set_quantity(m_quantity);
    keg.set_tap_id(m_tapId);
    keg.set_produced_at(m_producedAt);
    keg.set_opened_at(m_openedAt);
    keg.set_expired_at(endOfDay(m_expiredAt));
    keg.set_rotted_at(endOfDay(m_rottedAt));
    keg.set_created_by(currentUserId());
    keg.set_updated_at(stamp);
    store(keg);
}
