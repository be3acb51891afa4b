/*
 * Remembers by hash when a text was last seen and tells whether it came back within the window;
 * each text let through also sweeps out old entries, so no timer is needed.
 */
#include "pushdecimator.h"

#include <QHash>

PushDecimator::PushDecimator(int seconds)
    : m_seconds(seconds)
{
}

PushDecimator::PushDecimator(int seconds, Clock clock)
    : m_seconds(seconds)
    , m_clock(std::move(clock))
{
}

QDateTime PushDecimator::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

quint64 PushDecimator::hashText(const QString &text) const
{
    return quint64(qHash(text, 0));
}

bool PushDecimator::isDecimation(const QString &text)
{
    const quint64 h = hashText(text);
    const QDateTime current = now();
    auto it = m_seen.find(h);
    // The refresh slides the window: with 10 seconds, a text at 0, 8 and 16 is dropped twice.
    if (it != m_seen.end() && it.value().secsTo(current) < m_seconds) {
        it.value() = current;
        return true;
    }
    m_seen.insert(h, current);
    cleanup();
    return false;
}

void PushDecimator::cleanup()
{
    const QDateTime current = now();
    const qint64 limit = 2 * qint64(m_seconds);
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it.value().secsTo(current) > limit)
            it = m_seen.erase(it);
        else
            ++it;
    }
}
