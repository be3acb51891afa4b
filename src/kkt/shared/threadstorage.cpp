#include "kkt/shared/threadstorage.h"

#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadStorage>

#include <atomic>

namespace {
// One manager per thread, destroyed with the thread's storage.
QThreadStorage<QNetworkAccessManager *> kktPrintingStorageQnam;
std::atomic<bool> kktPrintingStorageGone{false};
} // namespace

namespace KktPrintingShared {

ThreadStorage::ThreadStorage(QObject *parent)
    : QObject(parent)
{
}

ThreadStorage::~ThreadStorage() = default;

ThreadStorage *ThreadStorage::instance()
{
    struct Holder
    {
        ThreadStorage storage;
        ~Holder() { kktPrintingStorageGone = true; }
    };
    static Holder holder;
    return kktPrintingStorageGone ? nullptr : &holder.storage;
}

QNetworkAccessManager *ThreadStorage::qnam()
{
    if (kktPrintingStorageQnam.hasLocalData())
        return kktPrintingStorageQnam.localData();
    auto *manager = new QNetworkAccessManager();
    kktPrintingStorageQnam.setLocalData(manager);
    if (QThread *thread = QThread::currentThread())
        QObject::connect(thread, &QObject::destroyed, manager, &QObject::deleteLater);
    return manager;
}

bool ThreadStorage::hasQnam() const
{
    return kktPrintingStorageQnam.hasLocalData();
}

} // namespace KktPrintingShared
