/*
 * Flips the favourite mark of one menu item through the environment's flow writer. body() reads
 * the item, sets the mark with its time and user, and stores it; m_listTouched carries word from
 * that store to the failure step, which needs it to decide on a reload.
 */
#include "changefavoritemenuflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "flows/menuflowsupport.h"

using namespace FlowSteps;

ChangeFavoriteMenuFlow::ChangeFavoriteMenuFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QString())
{
    m_menuId = argWhole(m_args, QStringLiteral("menu_id"));
}

QFuture<QList<QJSValue>> ChangeFavoriteMenuFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Menu>();
                                 return {};
                             },
                             [this](const AppException &e) {
                                 // Runs before the answer is built, so the menu list no longer
                                 // shows a change whose transaction failed.
                                 MenuFlow::reloadIfTouched(m_env, m_listTouched);
                                 return NV_FLOW_FAILED(WARNING, "CHANGEFAVORITEMENU")(e);
                             });
}

void ChangeFavoriteMenuFlow::body()
{
    Menu menu = MenuFlow::read(m_logicService, m_menuId);
    const qint64 stamp = now();
    // The new state is the opposite of the one read, and time and user follow it: both are 0 when
    // the mark is off.
    const bool on = !menu.is_favorite;
    menu.set_is_favorite(on);
    menu.set_favorite_at(on ? stamp : 0);
    menu.set_favorite_by(on ? MenuFlow::currentUserId(m_env) : 0);
    menu.set_updated_at(changeStamp(menu.updated_at, stamp));
    MenuFlow::store(m_env, menu, m_listTouched);
}
