/*
 * Registers the signals' argument types whenever the first service is constructed.
 */
#include "iservice.h"

IService::IService(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
}

void IService::registerMetaTypes()
{
    // A local static is initialised once even when threads race, so later calls just check it.
    static const bool once = [] {
        qRegisterMetaType<PushType>("PushType");
        qRegisterMetaType<std::function<void(bool)>>("std::function<void(bool)>");
        return true;
    }();
    Q_UNUSED(once);
}
