/*
 * Moves blocking library calls off the transport's thread and brings their results back to it.
 * Each operation goes through startCall(), which queues the work, starts a limit timer and later
 * runs one callback when the work returns, and another before it if the limit passes first. Work
 * closures hold the wrapper and a shared result object instead of the transport's members; the
 * callbacks run on the transport's thread and may touch its state. Connections and tasks take the
 * busy flag first and give it back when the library call returns, not when its limit passes.
 */
#include "kkt/ostrel/ostrelkkt_driver.h"

#include <QJsonDocument>
#include <QPromise>
#include <QTimer>
#include <QtDebug>

#include <exception>
#include <stdexcept>

#include "kkt/device/kktexception.h"
#include "kkt/shared/appexception.h"
#include "shared/ownerlink.h"

namespace {

QString ostrelDriverText(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace


// A limit of 0 or less falls back to the default. Creating the handle is the first call queued, so
// the calls queued after it find its result settled.
OstrelKkt_Driver::OstrelKkt_Driver(const QString &folder, QObject *parent, int callLimitMs)
    : AbstractOstrelKktDriver(parent)
    , m_kdrv(QSharedPointer<Ostrel::Kdrv::Kdrv>::create(folder))
    , m_callLimitMs(callLimitMs > 0 ? callLimitMs : defaultCallLimitMs)
    , m_link(OwnerLink::of(this))
{
    auto kdrv = m_kdrv;
    // Written on the library's thread and read in the callback after the work has ended, so the
    // two sides do not touch it at once. Here 0 means success.
    auto created = std::make_shared<int>(0);
    startCall(
        QStringLiteral("create"), [kdrv, created] { *created = kdrv->create(); },
        [this, created](quint64) {
            if (*created == 0)
                return;
            m_noHandleReason = *created == -2 ? QStringLiteral("Invalid [id] format")
                                              : QStringLiteral("Can`t create driver handle");
            qCritical().noquote().nospace() << "[KKT][OSTREL] op=create status=error result=" << *created
                                            << " msg=" << m_noHandleReason;
            updateUnusable();
        },
        [](quint64, const QString &) {});
}

OstrelKkt_Driver::~OstrelKkt_Driver()
{
    // Nothing comes back to a transport that goes. The wrapper, held also
    // by a call still running, closes and destroys the handle on the
    // library's thread after it; a call that does not return within a few
    // seconds is left behind, with the handle.
    m_link->close();
    auto kdrv = std::exchange(m_kdrv, {});
    if (!m_calls.finish([kdrv]() mutable { kdrv.reset(); }))
        qWarning().noquote() << "[KKT][OSTREL] op=destroy status=left-behind msg=a library call has not returned";
}

QString OstrelKkt_Driver::unusableReason() const
{
    // A missing handle outranks a hung call: its reason is not cleared once set, while the hung
    // one goes when the late calls return.
    return m_noHandleReason.isEmpty() ? m_hungReason : m_noHandleReason;
}

void OstrelKkt_Driver::updateUnusable()
{
    const QString reason = unusableReason();
    if (reason == m_reportedReason)
        return;
    // Stored before the signal, so a slot that leads back here with the same reason does not emit
    // it again.
    m_reportedReason = reason;
    emit unusableChanged(reason);
}

void OstrelKkt_Driver::startCall(const QString &name, std::function<void()> work,
                                 std::function<void(quint64 lateCallId)> returned,
                                 std::function<void(quint64 callId, const QString &reason)> overLimit)
{
    // Ids start at 1, which leaves 0 free to mean "returned in time" in the callbacks.
    const quint64 id = ++m_lastCallId;
    const int limitMs = m_callLimitMs;
    // The call's pieces stay here, on this thread: what they hold goes with
    // the transport, never on the library's thread.
    Call &call = m_pending[id];
    call.name = name;
    call.returned = std::move(returned);
    call.overLimit = std::move(overLimit);
    call.limit = new QTimer(this);
    call.limit->setSingleShot(true);
    connect(call.limit, &QTimer::timeout, this, [this, id, limitMs] {
        const auto found = m_pending.find(id);
        if (found == m_pending.end() || found->passed)
            return;
        // The entry stays in m_pending after its limit, so that the return, whenever it comes, is
        // recognised as late.
        found->passed = true;
        // What is told below may start other calls: nothing of the entry
        // is used after it.
        const QString name = found->name;
        const auto overLimit = found->overLimit;
        ++m_hungCalls;
        // Whole seconds, rounded up: 1500 ms gives (1500 + 999) / 1000 = 2, and a limit under a
        // second does not read as 0.
        m_hungReason = tr("драйвер ККТ не ответил за %1 с (%2)").arg((limitMs + 999) / 1000).arg(name);
        qCritical().noquote().nospace() << "[KKT][OSTREL] op=" << name << " status=over-limit limit-ms=" << limitMs
                                        << " call=" << id;
        const QString reason = m_hungReason;
        // The transport is reported unusable before the caller gets its answer, so a handler that
        // reacts by sending more already finds the reason set.
        updateUnusable();
        overLimit(id, reason);
    });
    // The limit counts from queuing, not from the start of the work: time spent waiting behind a
    // slow call is part of it.
    call.limit->start(limitMs);
    // A copy of the shared link keeps it alive for the library's thread even if the transport has
    // gone; `this` is merely carried along there and used back on its own thread.
    const std::shared_ptr<OwnerLink> link = m_link;
    m_calls.post([work = std::move(work), link, this, id]() mutable {
        work();
        // Runs only while the transport is there.
        link->post([this, id] {
            // Taken out of the hash before its callback runs, since that callback may start a call
            // and so change m_pending.
            const Call done = m_pending.take(id);
            // Deleting the timer also stops it, so a call that returned in time cannot be given up
            // afterwards.
            delete done.limit;
            if (done.passed) {
                qWarning().noquote().nospace() << "[KKT][OSTREL] op=" << done.name << " status=returned-late call=" << id;
                // With two calls past their limits, the first to return leaves the count at 1 and
                // the reason in place; the second clears it.
                if (--m_hungCalls == 0)
                    m_hungReason.clear();
            }
            done.returned(done.passed ? id : 0);
            updateUnusable();
        });
    });
}

void OstrelKkt_Driver::setSettings(const QJsonObject &settings)
{
    // The busy flag is tested but not taken: settings are queued without making the transport
    // busy.
    if (isBusy()) {
        emit error(tr("изменение настроек отменено, ККТ занят"));
        return;
    }
    auto kdrv = m_kdrv;
    const QString text = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Indented));
    startCall(
        QStringLiteral("set_settings"),
        [kdrv, text] {
            // Tested on the library's thread, where the creation queued earlier has already run;
            // tested before queuing, the handle might not exist yet.
            if (kdrv->hasHandle())
                kdrv->setSettings(text);
        },
        [](quint64) {}, [](quint64, const QString &) {});
}

void OstrelKkt_Driver::releaseBusy()
{
    // Cleared before the signal, so a slot may start the next operation at once.
    busy.store(false);
    emit busyChanged(false);
}

// Shared path of connect and disconnect. A refusal or a library failure emits error() without a
// state change; a finished call emits the state. After the limit "not connected" is emitted first,
// and the late return may still correct it.
void OstrelKkt_Driver::runConnection(bool open)
{
    if (!tryTakeBusy()) {
        emit error(open ? tr("подключение отменено, ККТ занят") : tr("отключение отменено, ККТ занят"));
        return;
    }
    emit busyChanged(true);
    auto kdrv = m_kdrv;
    struct Outcome
    {
        bool opened = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    startCall(
        open ? QStringLiteral("open") : QStringLiteral("close"),
        [kdrv, open, outcome] {
            try {
                if (!kdrv->hasHandle())
                    throw std::runtime_error("no driver handle");
                if (open)
                    kdrv->open();
                else
                    kdrv->close();
                // The state is asked of the library, not inferred from `open`, so an open that
                // left the connection closed reports false.
                outcome->opened = kdrv->isOpened();
            } catch (const std::exception &e) {
                outcome->error = ostrelDriverText(e.what());
            } catch (...) {
                outcome->error = KktException::unknownErrorText();
            }
        },
        [this, outcome](quint64) {
            // The busy signal precedes the state signal; KktDevice::onTransportBusyChanged()
            // relies on the state following in the same turn and defers its own fallback.
            releaseBusy();
            if (!outcome->error.isEmpty()) {
                emit error(outcome->error);
                return;
            }
            m_connected.store(outcome->opened);
            emit connectStateChanged(outcome->opened);
        },
        [this](quint64, const QString &) {
            // The connection is not known to be open: not connected.
            m_connected.store(false);
            emit connectStateChanged(false);
        });
}

void OstrelKkt_Driver::ostrelConnect()
{
    runConnection(true);
}

void OstrelKkt_Driver::ostrelDisconnect()
{
    runConnection(false);
}

// The future ends in one of three ways: an exception if the library did not get the task, its
// answer, or an unknown outcome at the limit. Both callbacks share the promise, but a late return
// leaves it alone because the limit has already finished it.
QFuture<AbstractOstrelKktDriver::OstrelAnswer> OstrelKkt_Driver::execTask(const QString &task)
{
    if (!tryTakeBusy()) {
        emit error(tr("выполнение задачи отменено, ККТ занят"));
        return busyRefusal();
    }
    emit busyChanged(true);
    auto kdrv = m_kdrv;
    auto promise = std::make_shared<QPromise<OstrelAnswer>>();
    promise->start();
    QFuture<OstrelAnswer> future = promise->future();
    struct Outcome
    {
        OstrelAnswer answer;
        // A failure before the library had the task (nothing was sent).
        QString refusal;
    };
    auto outcome = std::make_shared<Outcome>();
    startCall(
        QStringLiteral("process_json"),
        [kdrv, task, outcome] {
            OstrelAnswer &result = outcome->answer;
            // Set once the library has the task: from then on a call that
            // throws may come after the register got the command.
            bool handedOver = false;
            try {
                if (!kdrv->hasHandle())
                    throw std::runtime_error("no driver handle");
                kdrv->setParamStr(Ostrel::Kdrv::JsonDataParam, task);
                handedOver = kdrv->hasProcessJson();
                const int processed = kdrv->processJson();
                // The answer comes back in the parameter that carried the task, so it is read only
                // after a call that reports success.
                if (processed == 0)
                    result.answer = kdrv->paramStr(Ostrel::Kdrv::JsonDataParam);
                result.errorCode = kdrv->errorCode();
                result.error = kdrv->errorDescription();
                // A call that says it failed has failed, whatever the error
                // code says: its own result stands for the missing code.
                if (processed != 0 && result.errorCode == 0) {
                    // For example, a return of -1 with code 0 becomes error code -1, which
                    // KktDevice::replyOf() marks as an unknown outcome.
                    result.errorCode = processed;
                    if (result.error.isEmpty())
                        result.error = tr("Драйвер ККТ вернул %1 без кода ошибки").arg(processed);
                }
            } catch (const std::exception &e) {
                if (!handedOver)
                    outcome->refusal = ostrelDriverText(e.what());
                else
                    result = OstrelAnswer{QString(), -1, ostrelDriverText(e.what()), true};
            } catch (...) {
                if (!handedOver)
                    outcome->refusal = KktException::unknownErrorText();
                else
                    result = OstrelAnswer{QString(), -1, QString(), true};
            }
        },
        [this, promise, outcome](quint64 lateCallId) {
            // Freed before the promise finishes: a continuation that sends the next task would
            // otherwise be refused as busy.
            releaseBusy();
            if (lateCallId != 0) {
                // Its task has answered already (unknown outcome); what the
                // library brought goes to whoever keeps its record.
                OstrelAnswer late = outcome->answer;
                if (!outcome->refusal.isEmpty())
                    late = OstrelAnswer{QString(), -1, outcome->refusal, false};
                // The same id went out in the answer given at the limit, which lets the receiver
                // match the two.
                late.lateCallId = lateCallId;
                qWarning().noquote().nospace() << "[KKT][OSTREL] op=process_json status=late-answer call=" << lateCallId
                                               << " code=" << late.errorCode << " error=" << late.error.left(1024);
                emit lateAnswer(lateCallId, late);
                return;
            }
            if (!outcome->refusal.isEmpty())
                promise->setException(KktPrintingShared::TextException(outcome->refusal, QString()));
            else
                promise->addResult(outcome->answer);
            promise->finish();
        },
        [promise](quint64 callId, const QString &reason) {
            // Sent, and not answered within the limit: the register may
            // have done it.
            OstrelAnswer unknown{QString(), -1, reason, true, callId};
            // `outcome` is not read here, as the library's thread may still be writing to it.
            promise->addResult(unknown);
            promise->finish();
        });
    return future;
}
