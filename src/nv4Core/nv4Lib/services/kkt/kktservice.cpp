#include "kktservice.h"

#include "shared/appexception.h"

#include <QPromise>

namespace {
void callBack(QJSValue &cb, const QJSValueList &args)
{
    if (cb.isCallable())
        cb.call(args);
}
} // namespace

namespace Kkt {

Service::Service(AppEnv *env, QObject *parent)
    : AbstractService(parent)
    , m_env(env)
{
}

IFactory *Service::getKktFactory()
{
    return nullptr;
}

int Service::kktCount() const
{
    return 0;
}

QFuture<QJsonObject> Service::exec(const QString &, const QSharedPointer<ITask> &)
{
    QPromise<QJsonObject> promise;
    promise.start();
    promise.setException(NVException(NVException::KktNotSelected));
    promise.finish();
    return promise.future();
}

void Service::run() {}
void Service::stop() {}

void Service::closeKktShift(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось закрыть смену"), tr("ККТ не найден")});
}

void Service::openKKtShift(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось открыть смену"), tr("ККТ не найден")});
}

void Service::ofdDiagnostics(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось выполнить диагностику ОФД"), tr("ККТ не найден")});
}

void Service::xReport(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось напечатать X-отчет"), tr("ККТ не найден")});
}

void Service::syncDateTime(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось синхронизировать время"), tr("ККТ не найден")});
}

void Service::massOperation(QString, QJSValue cb)
{
    callBack(cb, {tr("Устройство не найдено")});
}

void Service::edit(QString, QJSValue cb)
{
    callBack(cb, {tr("Устройство не найдено")});
}

void Service::add() {}

void Service::save(bool, QJSValue) {}

void Service::remove(QString, QJSValue cb)
{
    callBack(cb, {tr("Устройство не найдено"), QString()});
}

void Service::stopUpdateSettings() {}

void Service::repeatTaskByUuid(QString, QJSValue cb)
{
    callBack(cb, {tr("Не удалось повторить задачу"), tr("ККТ не найден")});
}

} // namespace Kkt
