#pragma once

#include <QObject>
#include <QTimer>

class IConnectionStrategy;

// The frame pacer of remote control: asks for one picture per tick unless
// the previous one is still in flight; while pictures stay in flight it
// slows down and lowers the JPEG quality step by step, and each picture
// reported written speeds it up and raises the quality again.
class FpsRater : public QObject
{
    Q_OBJECT
public:
    static constexpr int slowdownThresholdMs = 1000;
    static constexpr int smallestIntervalMs = 33;
    static constexpr int lowestQuality = 30;
    static constexpr int highestQuality = 90;

    explicit FpsRater(QObject *parent = nullptr);

    // Connects the transport's imageSent() to this pacer; the connection
    // ends when the transport is deleted.
    void setSocket(IConnectionStrategy *transport);

    int interval() const { return m_interval; }
    int quality() const { return m_quality; }
    bool isActive() const { return m_timer.isActive(); }
    int timerInterval() const { return m_timer.interval(); }

Q_SIGNALS:
    void sendFrame(int quality);

private Q_SLOTS:
    void onBytesWritten();
    void trySendFrame();

public Q_SLOTS:
    void start();
    void stop();

private:
    QTimer m_timer;
    bool m_inFlight = false;
    int m_busyTicks = 0;
    int m_interval = 100;
    int m_quality = 75;
};
