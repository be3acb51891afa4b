#include "kkt/ostrel/ostrelkkt_driver.h"

#include <QJsonDocument>

#include <exception>
#include <stdexcept>

#include "kkt/shared/appexception.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"

OstrelKkt_Driver::OstrelKkt_Driver(const QString &folder, QObject *parent)
    : AbstractOstrelKktDriver(parent), m_kdrv(QSharedPointer<Ostrel::Kdrv::Kdrv>::create(folder))
{
    const int created = m_kdrv->create();
    if (created == -2)
        throw std::runtime_error("Invalid [id] format");
    if (created != 0)
        throw std::runtime_error("Can`t create driver handle");
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

OstrelKkt_Driver::~OstrelKkt_Driver()
{
    // A running call finishes first (the pool waits for it); its answer is
    // dropped with this object. The wrapper, held also by that call, closes
    // and destroys the handle when the last holder lets it go.
    m_pool.waitForDone();
}

void OstrelKkt_Driver::setSettings(const QJsonObject &settings)
{
    if (isBusy()) {
        emit error(tr("изменение настроек отменено, ККТ занят"));
        return;
    }
    m_kdrv->setSettings(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Indented)));
}

void OstrelKkt_Driver::releaseBusy()
{
    busy.store(false);
    emit busyChanged(false);
}

void OstrelKkt_Driver::runConnection(bool open)
{
    if (!tryTakeBusy()) {
        emit error(open ? tr("подключение отменено, ККТ занят") : tr("отключение отменено, ККТ занят"));
        return;
    }
    emit busyChanged(true);
    auto kdrv = m_kdrv;
    thenOn(this, poolRun(&m_pool, [kdrv, open]() {
        try {
            if (open)
                kdrv->open();
            else
                kdrv->close();
            return kdrv->isOpened();
        } catch (const std::exception &e) {
            throw KktPrintingShared::TextException(QString::fromUtf8(e.what()), QString());
        }
    }), [this](QFuture<bool> done) {
        releaseBusy();
        try {
            const bool opened = done.result();
            m_connected.store(opened);
            emit connectStateChanged(opened);
        } catch (const KktPrintingShared::AppException &e) {
            emit error(e.message());
        }
    });
}

void OstrelKkt_Driver::ostrelConnect()
{
    runConnection(true);
}

void OstrelKkt_Driver::ostrelDisconnect()
{
    runConnection(false);
}

QFuture<AbstractOstrelKktDriver::OstrelAnswer> OstrelKkt_Driver::execTask(const QString &task)
{
    if (!tryTakeBusy()) {
        emit error(tr("выполнение задачи отменено, ККТ занят"));
        return busyRefusal();
    }
    emit busyChanged(true);
    auto kdrv = m_kdrv;
    return thenOn(this, poolRun(&m_pool, [kdrv, task]() {
               OstrelAnswer result;
               // Set once the library has the task: from then on a call
               // that throws may come after the register got the command.
               bool handedOver = false;
               try {
                   kdrv->setParamStr(Ostrel::Kdrv::JsonDataParam, task);
                   handedOver = kdrv->hasProcessJson();
                   if (kdrv->processJson() == 0)
                       result.answer = kdrv->paramStr(Ostrel::Kdrv::JsonDataParam);
                   result.errorCode = kdrv->errorCode();
                   result.error = kdrv->errorDescription();
               } catch (const std::exception &e) {
                   if (!handedOver)
                       throw KktPrintingShared::TextException(QString::fromUtf8(e.what()), QString());
                   result = OstrelAnswer{QString(), -1, QString::fromUtf8(e.what()), true};
               } catch (...) {
                   if (!handedOver)
                       throw;
                   result = OstrelAnswer{QString(), -1, QString(), true};
               }
               return result;
           }), [this](QFuture<OstrelAnswer> done) {
            releaseBusy();
            // A failed call (a missing entry point) fails the future with
            // its exception.
            return done.result();
        });
}
