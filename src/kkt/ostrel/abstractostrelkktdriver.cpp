/*
 * Keeps an OSTREL transport to one operation at a time: tryTakeBusy claims the flag, and
 * busyRefusal builds the failed future for a refused task.
 */
#include "kkt/ostrel/abstractostrelkktdriver.h"

#include <QPromise>

#include "kkt/device/kktexception.h"

AbstractOstrelKktDriver::AbstractOstrelKktDriver(QObject *parent) : QObject(parent) {}

AbstractOstrelKktDriver::~AbstractOstrelKktDriver() = default;

bool AbstractOstrelKktDriver::tryTakeBusy()
{
    // Test and set are one atomic step, so two competing threads cannot both get true.
    bool expected = false;
    return busy.compare_exchange_strong(expected, true);
}

QFuture<AbstractOstrelKktDriver::OstrelAnswer> AbstractOstrelKktDriver::busyRefusal()
{
    QPromise<OstrelAnswer> promise;
    QFuture<OstrelAnswer> future = promise.future();
    promise.start();
    promise.setException(KktException(KktException::Busy, 0, QString()));
    promise.finish();
    return future;
}
