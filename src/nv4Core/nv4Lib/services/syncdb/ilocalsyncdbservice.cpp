/*
 * Registers the types its signals carry with Qt's meta-type system, which queued connections need.
 */
#include "ilocalsyncdbservice.h"

ILocalSyncDbService::ILocalSyncDbService(QObject *parent)
    : ISyncDBService(parent)
{
    FlowResult::registerMetaTypes();
    static const bool once = [] {
        qRegisterMetaType<LocalDevice>("LocalDevice");
        return true;
    }();
    Q_UNUSED(once);
}
