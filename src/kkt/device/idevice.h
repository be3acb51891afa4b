#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

#include "kkt/tasks/itask.h"
#include "shared/localclock.h"
#include "shared/ownerlink.h"

class QSqlRecord;

namespace Kkt {

// The abstract fiscal register: its `kkt` row, its live status and the queue
// that serialises the work sent to it.
//
// A device lives on the thread that created it (the GUI thread), which runs an
// event loop: its timers, its queue, the promises and the flags live there.
// addTask() may be called from any thread and returns at once; the call
// reaches the device's thread in each caller's order (inline on that thread).
// Everything else that changes the device (the scan, the loop control, the
// flags) is called on its thread.
//
// Every future addTask() hands out finishes: with the register's answer; with
// -3 when the connection does not open; or with -7 "Неизвестная ошибка ККТ"
// and an empty document when its task is dropped before it was sent
// (clearTasks, a failing queue, a promise replaced by the same task queued
// again, the device destroyed first). Nothing is ever resent.
//
// Unknown outcomes follow one rule, here, for every family: a task handed
// to the family ends with an unknown outcome when the family marks its
// answer (outcomeUnknownKey: its command went out and no settled answer came,
// the family's call threw or lost its link after sending), when it ends -7
// without an answer of the register's own, when the family's call throws,
// or when the device is destroyed before the task ended. Such an answer
// carries the mark in its document, the common message outcomeUnknownText()
// as its error and the family's own words as its detail; the register's
// state is read before anything else is sent to it.
class IDevice : public QObject
{
    Q_OBJECT
public:
    enum DeviceType : qint32 {
        Ostrel = 0,
        Kassatka = 1,
        Lirion = 2,
        Nordek = 3,
    };
    Q_ENUM(DeviceType)

    // One queue entry.
    struct PromiseTask
    {
        QSharedPointer<ITask> task;
        bool isStatus = false;
    };

    // The answer of one queued task.
    struct PromiseAnswer
    {
        QString kktName;
        QJsonDocument answer;
        int errorCode = 0;
        QString error;
        // The command may have reached the register and no valid answer came:
        // whether the register did it is not known (never send it again).
        // `error` is then the common message and `detail` the family's words.
        bool outcomeUnknown = false;
        QString detail;
    };

    static inline const QString staticTableName = QStringLiteral("kkt");

    // Work tick, connect attempts and their pause, status age, first status
    // offset and the default re-scan period (ms).
    static constexpr int workTickMs = 100;
    static constexpr int connectAttempts = 2;
    static constexpr int connectDelayMs = 500;
    static constexpr int statusAgeMs = 30000;
    static constexpr int firstStatusOffsetS = 10;
    static constexpr int defaultRescanMs = 3600000;
    // The answer code of a connection that did not open, and of a task whose
    // outcome nobody will know.
    static constexpr int notConnectedCode = -3;
    static constexpr int unknownErrorCode = -7;
    // The answer code of a task the family does not carry out (nothing was
    // sent).
    static constexpr int unsupportedCode = -9;
    // The answer code of a journalled task whose journal row could not be
    // stored (nothing was sent).
    static constexpr int notJournalledCode = -10;
    // The answer code of a chained task (a marking-code check or
    // acceptance: several commands, each under a journal row of its own)
    // whose later step's row could not be stored after earlier steps went
    // out: its text says what reached the register.
    static constexpr int chainNotJournalledCode = -11;

    // The key with which a family marks, in a task's answer document, that
    // the task's command went out and no valid answer came back. The mark
    // travels to the caller (PromiseAnswer::outcomeUnknown) and into the
    // journal row's stored answer, where the repeat reads it.
    static inline const QString outcomeUnknownKey = QStringLiteral("outcomeUnknown");
    // The answer with the mark set (an array answer is kept under "answer").
    static QJsonDocument markOutcomeUnknown(const QJsonDocument &answer);
    static bool isOutcomeUnknown(const QJsonDocument &answer);
    // What the cashier is told about a receipt whose outcome is unknown.
    static QString outcomeUnknownText();
    // The failure of a print task whose document the family cannot print
    // (it is never sent, nor reported as printed).
    static QString noTextPrintedText();
    // The same for a document to be printed as a picture by a family that
    // prints only text.
    static QString noPicturePrintedText();
    // The failure of a print task as a picture that cannot be made: the
    // register gave no paper width in dots, or the document did not render
    // (it is never sent, nor reported as printed).
    static QString noPaperWidthText();
    static QString pictureNotMadeText();
    // What the cashier is told about the task of that name whose outcome is
    // unknown: that a receipt may have been made only for a task that may
    // make one, else that the command may have been done.
    static QString outcomeUnknownText(const QString &taskName);
    // Whether the task of that name may make a receipt: a receipt task, or
    // any task not known to make none (a register command as written).
    static bool mayMakeReceipt(const QString &taskName);

    IDevice(const QJsonObject &settings, DeviceType type, QObject *parent = nullptr);
    ~IDevice() override;

    // --- the `kkt` row -------------------------------------------------------
    QString uuid;
    int terminal_user_id = 0;
    int legal_entity_id = 0;
    int fiscal_user_id = 0;
    QString name;
    QString type;
    QJsonObject data;
    QString configuration_version;
    QString serial_number;
    QString model_name;
    QString ffd_version;
    QString fn_version;
    QString fn_number;
    qint64 fn_validity_date = 0;
    QString organization_name;
    QString organization_inn;
    QString organization_address;
    QString registration_number;
    QString ofd_name;
    QJsonArray taxation_types;
    qint64 last_success_connection_at = 0;
    qint64 not_sent_first_doc_number = 0;
    qint64 not_sent_count = 0;
    QString network_error;
    QString ofd_error;
    QString fn_error;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    const DeviceType deviceType;
    // A cash drawer hangs on this register.
    bool isHaveCashdraw = false;

    QString tableName() const { return staticTableName; }
    bool isValid() const { return !uuid.isEmpty(); }
    // The 29 columns in table order.
    static const QStringList &columns();
    // The values of columns() in order, to be bound to an INSERT: empty
    // optional texts and zero optional numbers are NULL, "data" and
    // "taxation_types" their indented JSON text.
    QVariantList toRow() const;
    // Reads every column by name; a missing, NULL or ill-typed value leaves
    // the field empty or 0.
    void fromRow(const QSqlRecord &record);
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);

    // --- status, as the vendor device last read it ---------------------------
    QString kktName() const { return name; }
    QString shiftStateName() const { return m_shiftStateName; }
    int modelCode() const { return m_modelCode; }
    QString firmwareVersion() const { return m_firmwareVersion; }
    int receiptLineLength() const { return m_receiptLineLength; }
    int receiptLineLengthPix() const { return m_receiptLineLengthPix; }
    QDateTime deviceDateTime() const { return m_deviceDateTime; }
    QString fnFfdVersion() const { return m_fnFfdVersion; }
    QString fnModel() const { return m_fnModel; }
    bool fnContainsKeysUpdaterServerUri() const { return m_fnContainsKeysUpdaterServerUri; }
    QString fnLivePhase() const { return m_fnLivePhase; }
    int fnNumberOfRegistrations() const { return m_fnNumberOfRegistrations; }
    int fnRegistrationsRemaining() const { return m_fnRegistrationsRemaining; }
    bool fnCriticalError() const { return m_fnCriticalError; }
    bool fnMemoryOverflow() const { return m_fnMemoryOverflow; }
    bool fnNeedReplacement() const { return m_fnNeedReplacement; }
    bool fnOfdTimeout() const { return m_fnOfdTimeout; }
    bool fnResourceExhausted() const { return m_fnResourceExhausted; }

    // --- connection and work -------------------------------------------------
    bool kktConnected() const { return m_connected; }
    bool kktBusy() const { return m_busy; }
    bool constConnection() const { return m_constConnection; }
    int taskQueueCount() const { return m_taskQueueCount; }
    // Connected, or a connect cycle still runs: whether tasks are queued. A
    // disconnected device whose last connect cycle has ended is never busy.
    bool deviceBusy() const;
    // Nothing queued, waiting, handed to the register or running, and no
    // late answer awaited: the device can go without leaving a caller
    // unanswered or a journal row unsettled.
    bool isIdle() const;
    // Ends the periodic settings re-scan (a device the list has dropped
    // only finishes the work it has). A register not answering has nothing
    // to finish: what it still holds queued (a state read waiting for it
    // to answer again) fails at once with unavailableText().
    void retire();

    // A register its family cannot reach at all for now (a maker's library
    // call that has not returned within its limit, a library that cannot
    // be used), with the family's words why: while set, every task queued
    // or added fails at once with unavailableText() and code
    // notConnectedCode instead of waiting, nothing is taken from the queue
    // (a state read queued stays first for when it answers again) and a
    // settings scan ends false. An empty reason clears it. Called on the
    // device's thread; the list is told by changed(false).
    void setUnavailable(const QString &reason);
    QString unavailableReason() const { return m_unavailableReason; }
    bool isUnavailable() const { return !m_unavailableReason.isEmpty(); }
    // "ККТ <name> не отвечает: <reason>".
    QString unavailableText() const;
    // Stores the journal row of an announced task (its id, name and body as
    // taskStartExecute carries them): the future finishes once the row is
    // committed and fails with the reason when it could not be stored.
    // Called on the device's thread.
    using JournalStore =
        std::function<QFuture<void>(const QString &taskId, const QString &taskName, const QJsonDocument &body)>;
    // Set by the owner of the journal (none: a journalled task is sent as
    // soon as it is announced). Called on the device's thread.
    void setJournalStore(JournalStore store) { m_journalStore = std::move(store); }
    // Why the last connect failed, in the owner's words (empty when the
    // family cannot tell, or the connect succeeded).
    QString connectFailure() const { return m_connectFailure; }
    // "Невозможно установить соединение с ККТ <name>", with the cause when
    // the family told it.
    QString notConnectedText() const;
    // The text of a task that was not sent because its journal row could
    // not be stored.
    static QString notJournalledText(const QString &reason);
    // The text of a chained task cut short because a later step's journal
    // row could not be stored: the reason and the steps that reached the
    // register (by their rows' names, in words, each kind once with its
    // count).
    static QString chainNotJournalledText(const QStringList &sentSteps, const QString &reason);

    // Whether a call of the family's that passed its limit has not
    // returned yet: its late answer may still settle a journal row, so the
    // device is not idle (a list that dropped it keeps it until then).
    virtual bool awaitsLateAnswer() const { return false; }

    // Queues the task (isStatus marks a status task) and returns at once the
    // future of its answer. Callable from any thread.
    QFuture<PromiseAnswer> addTask(const QSharedPointer<ITask> &task, bool isStatus = false);

    // Ends the running settings scan with ok.
    void finishKktSettingsScan(bool ok);
    // Called by the vendor device on its thread.
    void setConnected(bool connected);
    void setBusy(bool busy);

    void stopTasks();
    void continueTasks();
    // Empties the queue; the dropped tasks answer -7.
    void clearTasks();

    // Calls kktConnect() up to `attempts` times, `delayMs` apart (a timer on
    // the device's thread); true once it succeeds.
    QFuture<bool> tryConnectWithRetry(int attempts, int delayMs);

    // The source of the current time for the status age (empty: the system
    // clock); the first status task is due 20 s after this call.
    void setLocalClock(const LocalClock &clock);
    // The period of the settings re-scan (default one hour); restarts it.
    void setRescanPeriod(int ms);

    // --- the vendor device ---------------------------------------------------
    // The task that reads the register status: the same object every call.
    virtual QSharedPointer<ITask> statusCommand() const = 0;
    virtual bool isShared() const { return false; }
    virtual QFuture<QJsonObject> ofdDiagnostics() = 0;
    // Opens the connection; setConnected(true) comes before a true result.
    virtual QFuture<bool> kktConnect() = 0;
    virtual QFuture<bool> kktDisconnect() = 0;
    // Starts one task and emits _taskExecuted once with its answer.
    virtual void taskExecute(const QSharedPointer<ITask> &task) = 0;
    // The tasks of a settings scan: the same objects every call.
    virtual QList<QSharedPointer<ITask>> statusInfoCommands() const = 0;
    // The task that reads the register's state after a task whose outcome
    // is unknown (default: the status task). Its status handler logs what it
    // found and cancels a receipt left open where the family can.
    virtual QSharedPointer<ITask> stateCommand() const { return statusCommand(); }
    // Whether an unknown outcome of `task` is followed by the state read
    // (not after the family's own status and follow-up commands, which would
    // only repeat themselves on a silent register).
    virtual bool readsStateAfter(const ITask *task) const { return !statusHandlers.contains(const_cast<ITask *>(task)); }
    // The warnings a successful task's answer carries about its text: the
    // fields the register's limits shortened ("textShortened"), by the
    // family's rules of which task sends which field. A family adds its
    // own (texts it could not print).
    virtual QJsonObject taskWarnings(const ITask &task) const;

public Q_SLOTS:
    // Queues every status-information task; true once each answered 0,
    // false when one fails, on a disconnect, or at once while a scan runs.
    QFuture<bool> scanKktSettings();

Q_SIGNALS:
    void kktConnectedChanged();
    void _taskExecuted(QSharedPointer<Kkt::ITask> task, QJsonDocument answerValue, int errorCode, QString error);
    void taskStartExecute(QString uuid, QString taskName, QJsonDocument task);
    void taskEndExecute(QString uuid, QJsonDocument answer, int errorCode, QString error);
    // A command whose task ended with an unknown outcome (its call passed
    // its limit) has answered after all: what the register did, for the
    // journal row of that uuid if it still says unknown.
    void taskSettledLate(QString uuid, QJsonDocument answer, int errorCode, QString error);
    void error(QString error);
    void beginWork();
    void stopWork();
    void changed(bool needSave);
    void serialNumberActuallyChanged(QString oldValue, QString newValue);
    void dateTimeIsError(QDateTime datetime);

protected Q_SLOTS:
    void onBeginWork();
    void onStopWork();
    void on_timer();

private Q_SLOTS:
    void on_taskExecuted(QSharedPointer<Kkt::ITask> task, QJsonDocument answerValue, int errorCode,
                         QString error);

protected:
    void allTasksFail();
    // Puts the state read at the head of the queue: it is the next thing
    // sent to the register.
    void readStateFirst();
    // Queues a task (not a status task) at the head of the queue, on the
    // device's thread: it runs next, before every task already waiting (a
    // cancel that a state read decided).
    QFuture<PromiseAnswer> addTaskFirst(const QSharedPointer<ITask> &task);
    // The OFD diagnostics of a family: runs `task` and gives its answer to
    // `read`. When the register gave nothing (not reached, or refused with
    // no data) the future fails with the register's error and code, so
    // that no one takes an empty answer for a page of zeros.
    QFuture<QJsonObject> diagnosticsOf(const QSharedPointer<ITask> &task,
                                       const std::function<QJsonObject(const QJsonObject &)> &read);
    // The current local time of the device's clock (setLocalClock).
    QDateTime now() const;
    // Set by the family when a connect fails (its cause) and cleared when
    // one succeeds.
    void setConnectFailure(const QString &reason) { m_connectFailure = reason; }
    // Announces a journalled command (taskStartExecute) and calls `send` on
    // the device's thread once its journal row is stored, so that a command
    // never reaches the register without its row. When the row cannot be
    // stored nothing is sent: `send` never runs and `task` ends with
    // notJournalledCode (busy cleared), a known failure.
    // With `notStored` the task is not ended then: `notStored` runs with
    // the reason instead (busy stays set) and the family ends the task.
    void sendJournalled(const QSharedPointer<ITask> &task, const QString &taskId, const QString &taskName,
                        const QJsonDocument &body, std::function<void()> send,
                        std::function<void(const QString &reason)> notStored = {});

    // The steps of a chained task that went out, by their rows' names.
    using ChainSent = QSharedPointer<QStringList>;
    // One step of a chained task, sent under a journal row of its own as
    // sendJournalled() sends it and noted in `sent` as it goes out. When
    // its row cannot be stored: the first step ends the task as not sent;
    // a later one runs `broken` with the reason instead (the task goes on,
    // busy), and the family closes what the chain began on the register (a
    // check is declined, sendUnjournalled()) and ends the task with
    // endChainNotJournalled(), or, for a closing step, sends it without
    // its row and answers as usual.
    void sendChainStep(const QSharedPointer<ITask> &task, const ChainSent &sent, const QString &taskId,
                       const QString &taskName, const QJsonDocument &body, std::function<void()> send,
                       std::function<void(const QString &reason)> broken);
    // Notes (and logs) a non-fiscal closing step of a chained task that
    // goes out without its journal row, the journal not being writable.
    void sendUnjournalled(const ChainSent &sent, const QString &taskName, const QString &reason) const;
    // Ends a chained task cut short by its journal: chainNotJournalledCode
    // and chainNotJournalledText(); busy cleared.
    void endChainNotJournalled(const QSharedPointer<ITask> &task, const ChainSent &sent, const QString &reason);

    using Promise = QSharedPointer<QPromise<PromiseAnswer>>;
    using StatusHandler = std::function<void(const QJsonDocument &)>;

    // Status fields, written by the vendor device.
    QString m_shiftStateName;
    int m_modelCode = -1;
    QString m_firmwareVersion;
    int m_receiptLineLength = 0;
    int m_receiptLineLengthPix = 0;
    QDateTime m_deviceDateTime;
    QString m_fnFfdVersion;
    QString m_fnModel;
    bool m_fnContainsKeysUpdaterServerUri = false;
    QString m_fnLivePhase;
    int m_fnNumberOfRegistrations = -1;
    int m_fnRegistrationsRemaining = -1;
    bool m_fnCriticalError = false;
    bool m_fnMemoryOverflow = false;
    bool m_fnNeedReplacement = false;
    bool m_fnOfdTimeout = false;
    bool m_fnResourceExhausted = false;

    bool m_constConnection = true;
    bool connectAttemptsDone = false;

    QList<PromiseTask> taskQueue;
    QHash<ITask *, Promise> promises;
    // Filled by the vendor device for its own status tasks; run with the
    // answer when such a task answers 0.
    QHash<ITask *, StatusHandler> statusHandlers;
    QMap<ITask *, bool> scanProgress;
    QSharedPointer<QPromise<bool>> scanPromise;
    QSharedPointer<ITask> currentTask;
    bool currentIsStatus = false;
    QDateTime lastStatusAt;
    QTimer workTimer;
    QTimer rescanTimer;

private:
    struct Inbound
    {
        PromiseTask entry;
        Promise promise;
    };

    // The work of addTask on the device's thread.
    void addTaskHere(const PromiseTask &entry, const Promise &promise);
    // Appends to the queue.
    void enqueue(const PromiseTask &entry, const Promise &promise);
    // The connect cycle that the tasks waiting in m_awaitingConnect share.
    void startWaitersCycle();
    void takeInbound();
    void connectAttempt(const QSharedPointer<QPromise<bool>> &result, int attempts, int delayMs);
    // Gives the promise the answer and finishes it.
    // `taskName`, when given, names the task in an unknown outcome's message.
    void answer(const Promise &promise, const QJsonDocument &doc, int code, const QString &error,
                const QString &taskName = QString()) const;
    void answerUnknown(const Promise &promise) const;
    // Answers a task whose command may have reached the register: the
    // unknown outcome, with `detail` as the family's words.
    void answerUnsettled(const Promise &promise, const QString &detail, const QString &taskName = QString()) const;
    void logTaskError(const QSharedPointer<ITask> &task, int errorCode, const QString &error) const;

    bool m_connected = false;
    bool m_busy = false;
    int m_taskQueueCount = 0;
    LocalClock m_clock;

    // addTask calls from other threads, waiting for the device's thread.
    mutable QMutex m_inboundMutex;
    QList<Inbound> m_inbound;
    // The way to this device's thread from callers on other threads; closed
    // first by the destructor, so nothing is posted to a device that goes.
    std::shared_ptr<OwnerLink> m_link;
    // Tasks waiting, in their order, for the connect cycle of a device with
    // constant connection; later tasks wait behind them.
    QList<Inbound> m_awaitingConnect;
    bool m_waitersCycleRunning = false;
    // The tasks handed to the vendor device and not answered yet, each with
    // its status mark, in the order they started.
    QList<PromiseTask> m_started;
    // Set while allTasksFail answers queued tasks itself.
    bool m_failingQueue = false;
    // The state read queued after an unknown outcome, not answered yet.
    ITask *m_stateReadAfterUnknown = nullptr;
    // Why the register cannot be reached now; empty while it can.
    QString m_unavailableReason;
    JournalStore m_journalStore;
    QString m_connectFailure;
};

} // namespace Kkt

Q_DECLARE_METATYPE(Kkt::IDevice::PromiseAnswer)
