#include "fpsrater.h"

#include <algorithm>

#include "iconnectionstrategy.h"
#include "services/logs/logger.h"

FpsRater::FpsRater(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &FpsRater::trySendFrame);
}

void FpsRater::setSocket(IConnectionStrategy *transport)
{
    if (transport)
        connect(transport, &IConnectionStrategy::imageSent, this, &FpsRater::onBytesWritten);
}

void FpsRater::start()
{
    m_inFlight = false;
    m_interval = smallestIntervalMs;
    m_quality = highestQuality;
    m_timer.start(m_interval);
}

void FpsRater::stop()
{
    m_inFlight = false;
    m_timer.stop();
}

void FpsRater::trySendFrame()
{
    if (!m_inFlight) {
        // Raised first: a transport may report the picture written before
        // the emission returns.
        m_inFlight = true;
        Q_EMIT sendFrame(m_quality);
        return;
    }
    if (++m_busyTicks <= 2)
        return;
    if (m_interval < slowdownThresholdMs) {
        m_interval += 50;
        m_timer.setInterval(m_interval);
        NV_LOG_DEBUG("[REMOTECONTROL] op=adjustFps status=slowdown fps=" << 1000.0 / m_interval);
    }
    if (m_quality > lowestQuality) {
        m_quality = std::max(lowestQuality, m_quality - 10);
        NV_LOG_DEBUG("[REMOTECONTROL] op=adjustQuality status=reduce quality=" << m_quality);
    }
    m_busyTicks = 0;
}

void FpsRater::onBytesWritten()
{
    m_inFlight = false;
    if (m_interval > smallestIntervalMs) {
        m_interval = std::max(smallestIntervalMs, m_interval - 10);
        m_timer.setInterval(m_interval);
        NV_LOG_DEBUG("[REMOTECONTROL] op=adjustFps status=speedup fps=" << 1000.0 / m_interval);
    }
    if (m_quality < highestQuality) {
        m_quality = std::min(highestQuality, m_quality + 5);
        NV_LOG_DEBUG("[REMOTECONTROL] op=adjustQuality status=improve quality=" << m_quality);
    }
}
