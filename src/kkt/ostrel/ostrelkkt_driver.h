#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSharedPointer>

#include <functional>
#include <memory>

#include "kkt/device/callthread.h"
#include "kkt/ostrel/abstractostrelkktdriver.h"
#include "kkt/ostrel/kdrv.h"

class OwnerLink;
class QTimer;

// The OSTREL transport through the maker's driver library. Every library
// call (the handle's creation, the settings, open, close, a task) blocks
// until the register answers, so they run one at a time, in order, on a
// thread of the transport's own (never the GUI thread); each outcome is
// taken back on the transport's thread. Each call holds the library
// wrapper, so the handle is closed and destroyed once, on that thread,
// after the last call returned.
//
// A call that has not returned within the call limit (90 s by default)
// is given up: a task answers with an unknown outcome (the register may
// have done it; it is never sent again), a connect answers not connected,
// and the transport reports itself unusable (unusableChanged) with the
// reason until the call returns. What the call then brings is logged and
// reported by lateAnswer(). Destroying the transport never waits on a hung
// call for more than a few seconds.
class OstrelKkt_Driver : public AbstractOstrelKktDriver
{
    Q_OBJECT
public:
    static constexpr int defaultCallLimitMs = 90000;

    // Loads "libkdrv10.so" from `folder`; throws std::runtime_error naming
    // why it cannot (missing, damaged, an entry point missing). The driver
    // handle is then created on the library's thread: a failure there makes
    // the transport unusable with its reason.
    explicit OstrelKkt_Driver(const QString &folder, QObject *parent = nullptr,
                              int callLimitMs = defaultCallLimitMs);
    ~OstrelKkt_Driver() override;

    // Hands every setting to the driver, on the library's thread; skipped
    // while busy.
    void setSettings(const QJsonObject &settings);

    void ostrelConnect() override;
    void ostrelDisconnect() override;
    QFuture<OstrelAnswer> execTask(const QString &task) override;
    bool connected() override { return m_connected.load(); }

    int callLimitMs() const { return m_callLimitMs; }
    // Why the library cannot be used now (no driver handle, a call past its
    // limit); empty while it can.
    QString unusableReason() const;
    // The calls past their limit that have not returned yet.
    int hungCallCount() const { return m_hungCalls; }

signals:
    // The reason the library cannot be used now, or empty when it can again.
    void unusableChanged(QString reason);
    // A task call given up at its limit (its answer carried `callId`) has
    // returned with this.
    void lateAnswer(quint64 callId, AbstractOstrelKktDriver::OstrelAnswer answer);

private:
    // A call on the library's thread, as this thread keeps it.
    struct Call
    {
        QString name;
        std::function<void(quint64 lateCallId)> returned;
        std::function<void(quint64 callId, const QString &reason)> overLimit;
        QTimer *limit = nullptr;
        // The limit passed before the call returned.
        bool passed = false;
    };
    // Runs `work` on the library's thread; `returned` runs on this thread
    // when it has, with the call's id if it had passed its limit by then
    // (else 0); `overLimit` runs here when the limit passes first.
    void startCall(const QString &name, std::function<void()> work, std::function<void(quint64 lateCallId)> returned,
                   std::function<void(quint64 callId, const QString &reason)> overLimit);
    void runConnection(bool open);
    void releaseBusy();
    void updateUnusable();

    QSharedPointer<Ostrel::Kdrv::Kdrv> m_kdrv;
    std::atomic<bool> m_connected{false};
    const int m_callLimitMs;
    std::shared_ptr<OwnerLink> m_link;
    quint64 m_lastCallId = 0;
    QHash<quint64, Call> m_pending;
    // Calls past their limit that have not returned.
    int m_hungCalls = 0;
    QString m_hungReason;
    // Set once the handle could not be created.
    QString m_noHandleReason;
    QString m_reportedReason;
    // Declared last, finished first.
    Kkt::CallThread m_calls;
};
