/*
 * A single-shot timer is re-armed after each tick: onMinuteTimeOut emits timeout() first and then
 * measures a fresh delay of 1 to 60 seconds, which includes the time direct receivers took.
 */
#include "minutetimer.h"

MinuteTimer::MinuteTimer(QObject *parent, LocalClock clock)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MinuteTimer::onMinuteTimeOut);
}

void MinuteTimer::start()
{
    scheduleNextMinute();
}

void MinuteTimer::stop()
{
    m_timer.stop();
}

void MinuteTimer::scheduleNextMinute()
{
    const QDateTime now = localNow(m_clock);
    const QDateTime next = now.addSecs(60 - now.time().second());
    m_timer.start(int(now.msecsTo(next)));
}

void MinuteTimer::onMinuteTimeOut()
{
    Q_EMIT timeout();
    scheduleNextMinute();
}
