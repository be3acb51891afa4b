/*
 * Reads and writes menu items for the flag flows, blocking on each step and tracking whether the
 * shown list may need a reload.
 */
#include "menuflowsupport.h"

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "services/logic/logicservice.h"

namespace MenuFlow {

Menu read(const LogicService *logic, int id)
{
    return FlowSteps::await(logic->menu(id).menu());
}

void store(AppEnv *env, const Menu &menu, bool &listTouched)
{
    // Comes first because the insert may fail after the list has changed.
    listTouched = true;
    FlowSteps::await(env->menuModel.insert(menu));
    FlowSteps::await(env->syncModel.insert(menu));
}

void reloadIfTouched(AppEnv *env, bool listTouched)
{
    if (listTouched)
        env->menuModel.update().waitForFinished();
}

int currentUserId(const AppEnv *env)
{
    return env ? env->user.value().id : 0;
}

} // namespace MenuFlow
