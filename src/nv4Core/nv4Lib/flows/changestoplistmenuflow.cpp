/*
 * Flips the stop mark of the listed menu items one after another on a pool thread. run() wraps
 * each toggle() call in its own transaction and looks at its answer before going on, so the order
 * of the ids decides which items are already changed when one fails.
 */
#include "changestoplistmenuflow.h"

#include <QJsonArray>

#include "appcore/appenv.h"
#include "flows/flowrun.h"
#include "flows/menuflowsupport.h"

using namespace FlowSteps;

ChangeStoplistMenuFlow::ChangeStoplistMenuFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QString())
{
    // Order and duplicates are kept. As each entry flips the item, [5, 5] stops item 5 and
    // releases it again.
    for (const QJsonValue &id : argArray(m_args, QStringLiteral("menu_ids")))
        m_menuIds.append(wholeNumber<int>(id));
    m_comment = argText(m_args, QStringLiteral("comment"));
}

QFuture<QList<QJSValue>> ChangeStoplistMenuFlow::run()
{
    return runOnPool([this]() -> Result {
        // One time for every item of the run.
        const qint64 stamp = now();
        for (const int id : std::as_const(m_menuIds)) {
            // Declared inside the loop so that it speaks of the current item only; a list change
            // made by an earlier, committed item must not cause a reload.
            bool listTouched = false;
            const Result answer = FlowRun::inTransaction([&] { toggle(id, stamp, listTouched); },
                                                         [this]() -> Result {
                                                             m_env->notifyTablesChanged<Menu>();
                                                             return {};
                                                         },
                                                         [&](const AppException &e) {
                                                             MenuFlow::reloadIfTouched(m_env, listTouched);
                                                             return NV_FLOW_FAILED(WARNING, "CHANGESTOPLISTMENU")(e);
                                                         });
            // An empty answer means success; anything else is the failure's message and ends the
            // loop.
            if (!answer.isEmpty())
                return answer;
        }
        return {};
    });
}

void ChangeStoplistMenuFlow::toggle(int id, qint64 stamp, bool &listTouched)
{
    Menu menu = MenuFlow::read(m_logicService, id);
    // Decided from the item as read, so one call with a mixed list stops some items and releases
    // others.
    const bool on = !menu.is_stopped;
    menu.set_is_stopped(on);
    // The comment goes with the stop; taking the item off clears it.
    menu.set_stopped_comment(on ? m_comment : QString());
    menu.set_stopped_at(on ? stamp : 0);
    menu.set_stopped_by(on ? MenuFlow::currentUserId(m_env) : 0);
    menu.set_updated_at(changeStamp(menu.updated_at, stamp));
    MenuFlow::store(m_env, menu, listTouched);
}
