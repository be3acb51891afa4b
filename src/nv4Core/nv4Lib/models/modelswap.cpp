/*
 * Carries a drain request from whichever thread calls post() over to the relay's own thread.
 */
#include "modelswap.h"

ModelSwapRelay::ModelSwapRelay(QObject *model, std::function<void()> drain)
    : QObject(model)
    , m_drain(std::move(drain))
{
}

void ModelSwapRelay::post()
{
    QMetaObject::invokeMethod(this, "drainPending", Qt::QueuedConnection);
}

void ModelSwapRelay::drainPending()
{
    m_drain();
}
