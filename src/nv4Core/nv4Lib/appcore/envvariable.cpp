#include "envvariable.h"

void PrivateEnvVariable::announce()
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT changed();
        return;
    }
    // Queued by name: the call carries no data, receivers read value().
    QMetaObject::invokeMethod(this, "changed", Qt::QueuedConnection);
}
