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
#include "shared/futurechain.h"

#include <QCoreApplication>
#include <QList>
#include <QSharedPointer>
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
    const auto failed = QSharedPointer<std::optional<TextException>>::create();
    const auto attempt = [failed](const auto &body) {
        try {
            body();
            return true;
        } catch (const AppException &e) {
            if (!*failed)
                *failed = TextException(e.message(), e.description());
            return false;
        }
    };

    const auto stopServices = [this] {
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
    // Started again also after a failed step, so that the program keeps
    // working on what it has (a rebuild that fails has shown its message).
    const auto finish = [this, failed, attempt]() -> Result {
        attempt([&] { m_services.logService->run(); });
        attempt([&] { m_services.dbService->run(); });
        attempt([&] { m_services.envService->run(); });
        attempt([&] { m_services.userAccessService->run(); });
        attempt([&] { m_services.businessAccessService->run(); });
        m_env->flowGate.open();
        if (*failed) {
            const TextException &e = **failed;
            NV_LOG_WARNING("[FLOW][REMOVEDB] status=error msg=" << e.message() << " desc=" << e.description());
            return failure(e);
        }
        return flag(false);
    };

    QFuture<bool> logDropped;
    const auto reset = [&] {
        const bool wasOnline = m_env->isOnline.value();
        m_env->reset();
        // The session comes back online: the services that follow the flag
        // have just started again, and are stopped before anything is dropped.
        if (!wasOnline)
            stopServices();
        logDropped = m_services.logService->downAllMigrations();
    };
    if (!attempt(stopAll) || !attempt(reset))
        return ready(finish());
    // The log's tables are dropped on the log writer's thread; this thread
    // goes on meanwhile, and the wiping goes on here once they are.
    return chain(logDropped).then(QCoreApplication::instance(), [this, attempt, finish](bool dropped) {
        attempt([&] {
            if (!dropped)
                throw notWiped("Не удалось удалить журнал");
            if (!m_services.dbService->deleteAllTables())
                throw notWiped("Не удалось удалить таблицы базы данных");
            // Sent and forgotten: a server that does not answer changes nothing.
            m_services.pointService->requestSyncOff();
        });
        return finish();
    });
}
