#pragma once

// A scripted fiscal register for the tests of the register core and of what
// stands on it: a Kkt::IDevice whose connect results, answers, delays, busy
// flag and failures a test sets, which announces journalled tasks as a vendor
// does and logs every call it receives (with the time since its creation).
//
//   FakeKktDevice kkt;                       // constant connection, connects
//   kkt.connectResults = {false, false};     // the next two connects fail
//   kkt.script("OpenShift", {0, {}, {}, 300}); // answer 0 after 300 ms
//
// Everything runs on the thread that created it; delays are timers there.

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <utility>

#include "kkt/device/idevice.h"
#include "kkt/tasks/tasks.h"

namespace kkttest {

class FakeKktDevice : public Kkt::IDevice
{
public:
    // What the register answers to a task, after how long.
    struct Answer
    {
        int errorCode = 0;
        QString error;
        QJsonObject answer;
        int delayMs = 0;
    };

    struct Call
    {
        QString what; // "connect", "disconnect" or "execute"
        QString task; // the task's name for "execute"
        qint64 atMs = 0;
    };

    explicit FakeKktDevice(bool constConnection = true, const QJsonObject &settings = {},
                           Kkt::IDevice::DeviceType type = Kkt::IDevice::Ostrel, QObject *parent = nullptr)
        : Kkt::IDevice(settings, type, parent)
        , m_status(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("type"), QStringLiteral("status")}}))
    {
        m_constConnection = constConnection;
        name = QStringLiteral("Касса 1");
        m_clock.start();
        statusHandlers.insert(m_status.get(), [this](const QJsonDocument &doc) { statusAnswers << doc; });
    }

    // --- script ---
    // Results of the next connects, in order; after them `connectDefault`.
    QList<bool> connectResults;
    bool connectDefault = true;
    int connectDelayMs = 0;
    // Fails the next connect with this exception when set.
    std::function<void(QPromise<bool> &)> connectFailure;
    // Holds the busy flag while a task runs (a vendor whose tasks must not
    // overlap); false lets tasks overlap.
    bool holdBusy = true;
    // While set, answers wait (in order) until releaseHeld(), as a register
    // that has taken a command and not answered yet.
    bool holdAnswers = false;
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld()
    {
        holdAnswers = false;
        const QList<std::function<void()>> held = std::exchange(m_held, {});
        for (const auto &answer : held)
            answer();
    }
    // Answer of a task by its name; others get `defaultAnswer`.
    QHash<QString, Answer> answers;
    Answer defaultAnswer;
    void script(const QString &taskName, const Answer &answer) { answers.insert(taskName, answer); }

    // The settings-scan tasks (made on first use of addScanTask).
    QList<QSharedPointer<Kkt::ITask>> scanTasks;
    QSharedPointer<Kkt::ITask> addScanTask(const QString &name)
    {
        auto task = QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("type"), name}}, name);
        scanTasks << task;
        statusHandlers.insert(task.get(), [this, name](const QJsonDocument &) { scanAnswers << name; });
        return task;
    }

    // --- what happened ---
    QList<Call> calls;
    QStringList executed() const
    {
        QStringList names;
        for (const Call &c : calls)
            if (c.what == QLatin1String("execute"))
                names << c.task;
        return names;
    }
    int count(const QString &what) const
    {
        int n = 0;
        for (const Call &c : calls)
            n += c.what == what ? 1 : 0;
        return n;
    }
    QList<QJsonDocument> statusAnswers;
    QStringList scanAnswers;
    // Journal announcements: (uuid, task name) and (uuid, code).
    QList<QPair<QString, QString>> started;
    QList<QPair<QString, int>> ended;
    int running = 0;
    int maxRunning = 0;

    // The status task, and the status mark the base took for it.
    QSharedPointer<Kkt::ITask> status() const { return m_status; }
    using Kkt::IDevice::taskQueue;
    using Kkt::IDevice::lastStatusAt;

    // --- Kkt::IDevice ---
    QSharedPointer<Kkt::ITask> statusCommand() const override { return m_status; }
    // What ofdDiagnostics() yields.
    QJsonObject diagnostics;
    QFuture<QJsonObject> ofdDiagnostics() override
    {
        QPromise<QJsonObject> p;
        p.start();
        p.addResult(diagnostics);
        p.finish();
        return p.future();
    }
    QFuture<bool> kktConnect() override
    {
        log(QStringLiteral("connect"));
        auto promise = QSharedPointer<QPromise<bool>>::create();
        promise->start();
        QFuture<bool> future = promise->future();
        const bool ok = connectResults.isEmpty() ? connectDefault : connectResults.takeFirst();
        auto failure = std::exchange(connectFailure, {});
        QTimer::singleShot(connectDelayMs, this, [this, promise, ok, failure] {
            if (failure) {
                failure(*promise);
                promise->finish();
                return;
            }
            if (ok)
                setConnected(true);
            promise->addResult(ok);
            promise->finish();
        });
        return future;
    }
    QFuture<bool> kktDisconnect() override
    {
        log(QStringLiteral("disconnect"));
        setConnected(false);
        QPromise<bool> p;
        p.start();
        p.addResult(true);
        p.finish();
        return p.future();
    }
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override
    {
        log(QStringLiteral("execute"), task->getNameTask());
        const Answer a = answers.value(task->getNameTask(), defaultAnswer);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (task->journal) {
            started << qMakePair(uuid, task->getNameTask());
            emit taskStartExecute(uuid, task->getNameTask(), QJsonDocument(QJsonObject{{QStringLiteral("task"), task->getNameTask()}}));
        }
        if (holdBusy)
            setBusy(true);
        maxRunning = std::max(maxRunning, ++running);
        const auto answer = [this, task, a, uuid] {
            --running;
            if (holdBusy)
                setBusy(false);
            ended << qMakePair(uuid, a.errorCode);
            emit taskEndExecute(uuid, QJsonDocument(a.answer), a.errorCode, a.error);
            emit _taskExecuted(task, QJsonDocument(a.answer), a.errorCode, a.error);
        };
        if (holdAnswers)
            m_held << answer;
        else
            QTimer::singleShot(a.delayMs, this, answer);
    }
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override { return scanTasks; }

private:
    void log(const QString &what, const QString &task = QString()) { calls << Call{what, task, m_clock.elapsed()}; }

    QElapsedTimer m_clock;
    QSharedPointer<Kkt::ITask> m_status;
    QList<std::function<void()>> m_held;
};

} // namespace kkttest
