#include "printservice.h"

#include "services/logs/logger.h"
#include "services/unavailable.h"

namespace {
void callBack(QJSValue &cb, const QJSValueList &args)
{
    if (cb.isCallable())
        cb.call(args);
}
} // namespace

namespace Printing {

PrintService::PrintService(AppEnv *env, Kkt::Service *kkt, QObject *parent)
    : IPrintService(parent)
    , m_env(env)
    , m_kkt(kkt)
{
}

void PrintService::run() {}
void PrintService::stop() {}

QFuture<void> PrintService::printAcquiringSlip(const QString &)
{
    return Unavailable::future<void>(QStringLiteral("Printing::PrintService::printAcquiringSlip"));
}

void PrintService::add() {}

void PrintService::edit(QString, QJSValue cb)
{
    callBack(cb, {tr("Устройство не найдено")});
}

void PrintService::save(bool, QJSValue) {}

void PrintService::remove(QString, QJSValue cb)
{
    const QString message = tr("Устройство не найдено");
    const QString description;
    NV_LOG_WARNING("[PRINT] op=remove status=error msg=" << message << " desc=" << description);
    callBack(cb, {message, description});
}

void PrintService::runAction(QString, QString, QJSValue cb)
{
    callBack(cb, {tr("Устройство не найдено")});
}

} // namespace Printing
