#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

#include <functional>

#include "kkt/device/idevice.h"
#include "kkt/ostrel/ostrelkkt_driver.h"
#include "kkt/ostrel/taskbuilder.h"

namespace Ostrel {

// An OSTREL fiscal register (device type 0) driven through the maker's
// driver library ("libkdrv10.so" in the program's folder): each queued task
// becomes one JSON task of the maker's format (TaskBuilder), sent through
// the library transport (OstrelKkt_Driver); the five status tasks fill the
// register's row and status. The register settings JSON goes whole to the
// library; the device itself reads "Port" and "const_connection".
//
// Everything runs on the device's thread: the transport answers there, and
// the waits between the polls of a marking-code check are single-shot
// timers. Every task ends exactly once, with the register's answer or, when
// the transport gave none, with -8 (refused while busy) or -1 and the
// failure's text; nothing is ever resent. Answers that arrive after the
// device is gone are dropped. A marking-code step whose journal row cannot
// be stored after earlier steps went out ends the task with what reached
// the register: a begun check is declined first (the decline goes out
// without its row).
//
// Without the library (or without a driver handle) the device has no
// transport: connecting answers false with "ККТ не готов, возможно не заданы
// настройки".
class KktDevice : public Kkt::IDevice
{
    Q_OBJECT
public:
    explicit KktDevice(const QJsonObject &settings, QObject *parent = nullptr);
    ~KktDevice() override;

    QSharedPointer<Kkt::ITask> statusCommand() const override;
    // Shared only when connected on demand over TCP/IP ("Port" 2).
    bool isShared() const override;
    // The exchange status with the fiscal data operator, as a flat object.
    QFuture<QJsonObject> ofdDiagnostics() override;
    QFuture<bool> kktConnect() override;
    QFuture<bool> kktDisconnect() override;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override;
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override;
    // A library call past its limit has not returned.
    bool awaitsLateAnswer() const override;

    bool hasTransport() const { return !m_transport.isNull(); }
    // The pause before each status poll of a marking-code check (1000 ms).
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }

    // The answers of the five status tasks (run for those that answered 0).
    void readDeviceInfo(const QJsonDocument &answer);
    void readDeviceStatus(const QJsonDocument &answer);
    void readFnInfo(const QJsonDocument &answer);
    void readOfdExchangeStatus(const QJsonDocument &answer);
    void readRegistrationInfo(const QJsonDocument &answer);

    // The flat diagnostics object of an "ofdExchangeStatus" answer.
    static QJsonObject ofdDiagnosticsOf(const QJsonObject &answer);

    // The register's clock may be this far (s) from the terminal's.
    static constexpr qint64 clockToleranceS = 300;
    // The largest number of status polls in one marking-code check.
    static constexpr int pollLimit = 10;
    // The longest task record in the log (bytes).
    static constexpr int taskRecordLimit = 1024;
    // The register settings key of the limit (ms) of one library call
    // (90 s when absent).
    static inline const QString callLimitKey = QStringLiteral("library_call_limit_ms");

private Q_SLOTS:
    void ostrelKKTConnected(bool connected);

private:
    // One answer of the transport, or what stands for it when there was none.
    struct Reply
    {
        QJsonDocument document;
        int code = 0;
        QString error;
    };
    using ReplyHandler = std::function<void(const Reply &)>;
    struct AcceptanceRun;

    // Sends the request and calls `done` on the device's thread with its
    // reply; dropped when the device goes first. A request journalled under
    // `journalId` whose call passes its limit has its row settled by the
    // call's late answer (taskSettledLate).
    void exchange(const QJsonObject &request, const ReplyHandler &done, const QString &journalId = QString());
    static Reply replyOf(const AbstractOstrelKktDriver::OstrelAnswer &answer);
    void onLateAnswer(quint64 callId, const AbstractOstrelKktDriver::OstrelAnswer &answer);
    using Broken = std::function<void(const QString &reason)>;
    // Sends a step of a chained task, announced under `name` with a fresh
    // uuid, and reports its end before `done`; `broken` runs instead when
    // its row cannot be stored after earlier steps went out.
    void journalledExchange(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent, const QString &name,
                            const QJsonObject &request, const ReplyHandler &done, const Broken &broken);
    // Polls the validation status from `attempt` on, each after the poll
    // pause, until it is ready or the limit is reached; `done` gets the last
    // status answer.
    void pollStatus(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent, int attempt,
                    const ReplyHandler &done, const Broken &broken);
    // Declines the begun check without a journal row (the journal cannot
    // be written), then `done` with the decline's reply.
    void declineUnjournalled(const ChainSent &sent, const QString &reason, const ReplyHandler &done);
    void runPlain(const QSharedPointer<Kkt::ITask> &task);
    void runValidation(const QSharedPointer<Kkt::ITask> &task);
    void runAcceptance(const QSharedPointer<Kkt::ITask> &task);
    // Checks and accepts the run's next code, then the one after it.
    void acceptNext(const QSharedPointer<Kkt::ITask> &task, const QSharedPointer<AcceptanceRun> &run);
    // Ends the task: its answer to the device core, then the device is free.
    void finishTask(const QSharedPointer<Kkt::ITask> &task, const Reply &reply);
    // The task record in the log, secrets masked, cut to its first 1024 bytes.
    void logTask(const QJsonObject &request) const;
    // The text of a missing transport, emitted and logged.
    void reportNoTransport(const char *operation, const QString &logText);
    // The request about to go to the transport: its future, settled by the
    // state the transport reports (or by its state when it reports none).
    QFuture<bool> pendingConnection(bool open);
    // A request of the other kind than the pending one: sent once the
    // pending one has been answered.
    QFuture<bool> afterPendingConnection(bool open);
    void onTransportBusyChanged(bool busy);

    QPointer<OstrelKkt_Driver> m_transport;
    int m_pollIntervalMs = 1000;
    TaskBuilder m_builder;
    int m_port = -1;
    QSharedPointer<QPromise<bool>> m_connectPromise;
    // Whether the pending request is a connect.
    bool m_pendingOpen = false;
    QSharedPointer<Kkt::ITask> m_deviceInfo;
    QSharedPointer<Kkt::ITask> m_deviceStatus;
    QSharedPointer<Kkt::ITask> m_fnInfo;
    QSharedPointer<Kkt::ITask> m_ofdExchangeStatus;
    QSharedPointer<Kkt::ITask> m_registrationInfo;
    // The journal rows of calls given up at their limit, by call id.
    QHash<quint64, QString> m_lateJournal;
};

} // namespace Ostrel
