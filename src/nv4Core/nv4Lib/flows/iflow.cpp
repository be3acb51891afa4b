/*
 * Sets up the state flows share: the constructor copies the service pointers out of its record and
 * takes over the arguments and name, and now() gives the time flows stamp rows with.
 */
#include "iflow.h"

#include <QDateTime>

#include "appcore/appenv.h"

// Derived constructors move their arguments in here, so afterwards they must read m_args, not
// their own parameter.
IFlow::IFlow(AppEnv *env, AppServices services, QJsonObject args, QString name)
    : m_env(env)
    , m_args(std::move(args))
    , m_userAccessService(services.userAccessService)
    , m_businessAccessService(services.businessAccessService)
    , m_kktService(services.kktService)
    , m_printService(services.printService)
    , m_acquiringService(services.acquiringService)
    , m_scanService(services.scanService)
    , m_mathCoreService(services.mathCoreService)
    , m_logicService(services.logicService)
    , m_docsInBoxEgaisService(services.docsInBoxEgaisService)
    , m_docsInBoxMarkingService(services.docsInBoxMarkingService)
    , m_name(std::move(name))
{
}

IFlow::~IFlow() = default;

qint64 IFlow::now() const
{
    return m_env ? m_env->nowSeconds() : QDateTime::currentSecsSinceEpoch();
}
