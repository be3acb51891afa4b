#include "envvariable.h"

void PrivateEnvVariable::announce()
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT changed();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this]() { Q_EMIT changed(); }, Qt::QueuedConnection);
}
