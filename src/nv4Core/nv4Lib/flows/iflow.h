#pragma once

#include "appcore/appservices.h"
#include "shared/localclock.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

class AppEnv;

namespace Kkt {
class Service;
}
namespace Printing {
class PrintService;
}

// A command flow: a short-lived object made for one command, run once and
// deleted by the dispatcher when its result has been delivered. No service
// pointer is owned; a flow reaches any other service only through the
// environment.
class IFlow
{
public:
    // Copies the ten service pointers flows use out of the record and keeps
    // its own copy of the arguments.
    IFlow(AppEnv *env, AppServices services, QJsonObject args, QString name = QString());
    virtual ~IFlow();

    // Starts the command; the future holds the result list (see FlowResult)
    // and always finishes.
    virtual QFuture<QList<QJSValue>> run() = 0;

    const QString &name() const { return m_name; }
    const QJsonObject &args() const { return m_args; }

protected:
    // Now by the terminal's clock (AppEnv::clock; the system's without an
    // environment), in Unix seconds: what the flows stamp a new row with.
    // A change of a stored row is stamped changeStamp(its updated_at, now())
    // (shared/localclock.h), so that it supersedes that row everywhere.
    qint64 now() const;

    AppEnv *m_env = nullptr;
    QJsonObject m_args;
    UserAccessService *m_userAccessService = nullptr;
    BusinessAccessService *m_businessAccessService = nullptr;
    Kkt::Service *m_kktService = nullptr;
    Printing::PrintService *m_printService = nullptr;
    AcquiringService *m_acquiringService = nullptr;
    ScanService *m_scanService = nullptr;
    MathCoreService *m_mathCoreService = nullptr;
    LogicService *m_logicService = nullptr;
    DocsInBoxEgaisService *m_docsInBoxEgaisService = nullptr;
    DocsInBoxMarkingService *m_docsInBoxMarkingService = nullptr;
    QString m_name;

private:
    Q_DISABLE_COPY(IFlow)
};
