#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include "entities/kkttask.h"
#include "kkt/device/idevice.h"

namespace Kkt {

class IFactory;
class ITask;

// The interface of the fiscal-register service that other services hold.
class AbstractService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    // The register list the service owns; valid for the service's lifetime.
    virtual IFactory *getKktFactory() = 0;
    // The number of registers in the list.
    virtual int kktCount() const = 0;
    // The register that serves the legal entity of that uuid; null when
    // none (a uuid naming no legal entity matches no register). On the
    // list's thread only.
    virtual IDevice *kktByLegalEntity(const QString &legalEntityUuid) const = 0;
    // Queues every register's status task.
    virtual void updateStatus() = 0;

public Q_SLOTS:
    // Queues the task on the register that serves the legal entity, with
    // that register's cashier; the future holds the register's answer
    // document. Callable from any thread.
    virtual QFuture<QJsonObject> exec(const QString &legalEntityUuid, const QSharedPointer<Kkt::ITask> &task) = 0;
    // Sends the task to every register, one after the other; one answer per
    // register, in list order. Callable from any thread.
    virtual QFuture<QList<Kkt::IDevice::PromiseAnswer>> execByAllKkts(const QSharedPointer<Kkt::ITask> &task) = 0;
    // Sends a journal row's body again to the register `kktName` (its uuid),
    // only when the row ended with an error whose outcome is known.
    virtual QFuture<void> repeatTask(const QString &kktName, const QString &uuid, const KktTask &task) = 0;
};

} // namespace Kkt
