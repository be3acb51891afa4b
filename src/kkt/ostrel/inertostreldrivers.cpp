#include "kkt/ostrel/inertostreldrivers.h"

#include <QFuture>

namespace {
QFuture<AbstractOstrelKktDriver::OstrelAnswer> inertOstrelAnswer()
{
    return QtFuture::makeReadyFuture(AbstractOstrelKktDriver::OstrelAnswer{});
}
} // namespace

OstrelKkt_AIDL::OstrelKkt_AIDL(QObject *parent) : AbstractOstrelKktDriver(parent)
{
    connect(&connectTimer, &QTimer::timeout, this, &OstrelKkt_AIDL::ostrelConnect);
}

QFuture<AbstractOstrelKktDriver::OstrelAnswer> OstrelKkt_AIDL::execTask(const QString &)
{
    return inertOstrelAnswer();
}

OstrelKKT_Android::OstrelKKT_Android(QObject *parent) : AbstractOstrelKktDriver(parent) {}

QFuture<AbstractOstrelKktDriver::OstrelAnswer> OstrelKKT_Android::execTask(const QString &)
{
    return inertOstrelAnswer();
}

OstrelKkt_Intent::OstrelKkt_Intent(QObject *parent) : AbstractOstrelKktDriver(parent) {}

QFuture<AbstractOstrelKktDriver::OstrelAnswer> OstrelKkt_Intent::execTask(const QString &)
{
    if (isBusy())
        return busyRefusal();
    return inertOstrelAnswer();
}
