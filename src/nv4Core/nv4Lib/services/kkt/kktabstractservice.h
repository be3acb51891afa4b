#pragma once

#include "services/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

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
    // Queues the task on the register that serves the legal entity; the
    // future holds the register's answer document.
    virtual QFuture<QJsonObject> exec(const QString &legalEntityUuid, const QSharedPointer<ITask> &task) = 0;
};

} // namespace Kkt
