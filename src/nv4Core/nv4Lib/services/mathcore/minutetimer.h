#pragma once

#include <QObject>
#include <QTimer>

#include "shared/localclock.h"

// A timer that fires once in the first second of every minute while it runs.
// Each firing arms the next one, measured from the moment of firing: armed at
// 12:00:30.700 it fires at 12:01:00.700, then about every 60 seconds.
class MinuteTimer : public QObject
{
    Q_OBJECT
public:
    // Stopped after construction. The clock (system local time when empty)
    // gives the moment from which the next minute is measured.
    explicit MinuteTimer(QObject *parent = nullptr, LocalClock clock = {});

    // Arms the timer for the next minute boundary (re-arms it when running).
    void start();
    void stop();
    // Arms the single-shot timer for (60 - seconds of now) seconds.
    void scheduleNextMinute();

    bool isActive() const { return m_timer.isActive(); }
    // The interval the timer was last armed with, in milliseconds.
    int interval() const { return m_timer.interval(); }

Q_SIGNALS:
    void timeout();

private Q_SLOTS:
    void onMinuteTimeOut();

private:
    QTimer m_timer;
    LocalClock m_clock;
};
