#include "removedbflow.h"

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "services/db/dbservice.h"
#include "services/env/envservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"
#include "services/logs/logservice.h"
#include "services/nvapiservice.h"
#include "services/useraccessservice.h"
#include "shared/appexception.h"

#include <QList>
#include <optional>

using namespace FlowSteps;

namespace {
TextException notWiped(const char *description)
{
    return TextException(tr("Не удалось удалить данные"), tr(description));
}
} // namespace

RemoveDbFlow::RemoveDbFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("remove_db_flow"))
    , m_services(services)
{
}

QFuture<QList<QJSValue>> RemoveDbFlow::run()
{
    FlowGate &gate = m_env->flowGate;
    if (!gate.close())
        return ready(failure(notWiped("Удаление данных уже выполняется")));

    // The first failure is the answer; a step that fails ends the wiping.
    std::optional<TextException> failed;
    const auto attempt = [&failed](const auto &body) {
        try {
            body();
            return true;
        } catch (const AppException &e) {
            if (!failed)
                failed = TextException(e.message(), e.description());
            return false;
        }
    };

    const auto stopServices = [&] {
        for (IService *service : serviceList(m_services)) {
            if (service)
                service->stop();
        }
    };
    const auto stopAll = [&] {
        stopServices();
        if (!gate.waitForOthers(this, flowWaitMs))
            throw notWiped("Не завершились выполняемые команды");
    };
    const auto wipe = [&] {
        const bool wasOnline = m_env->isOnline.value();
        m_env->reset();
        // The session comes back online: the services that follow the flag
        // have just started again, and are stopped before anything is dropped.
        if (!wasOnline)
            stopServices();
        if (!m_services.logService->downAllMigrations())
            throw notWiped("Не удалось удалить журнал");
        if (!m_services.dbService->deleteAllTables())
            throw notWiped("Не удалось удалить таблицы базы данных");
        // Sent and forgotten: a server that does not answer changes nothing.
        m_services.pointService->requestSyncOff();
    };
    if (attempt(stopAll))
        attempt(wipe);

    // Started again also after a failed step, so that the program keeps
    // working on what it has (a rebuild that fails has shown its message).
    attempt([&] { m_services.logService->run(); });
    attempt([&] { m_services.dbService->run(); });
    attempt([&] { m_services.envService->run(); });
    attempt([&] { m_services.userAccessService->run(); });
    attempt([&] { m_services.businessAccessService->run(); });
    gate.open();

    if (failed) {
        NV_LOG_WARNING("[FLOW][REMOVEDB] status=error msg=" << failed->message() << " desc=" << failed->description());
        return ready(failure(*failed));
    }
    return ready(flag(false));
}
