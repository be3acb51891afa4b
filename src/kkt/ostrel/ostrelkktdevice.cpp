#include "kkt/ostrel/ostrelkktdevice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMetaObject>
#include <QTimer>
#include <QUuid>
#include <QtDebug>

#include <exception>

#include "kkt/device/futurewhendone.h"
#include "kkt/device/jsondeviceanswers.h"
#include "kkt/device/kktexception.h"
#include "kkt/device/programfolder.h"
#include "kkt/shared/appexception.h"
#include "kkt/tasks/tasks.h"
#include "services/logs/secretmask.h"

namespace {

QSharedPointer<Kkt::ITask> ostrelDeviceStatusTask(const char *type)
{
    return QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("type"), QLatin1String(type)}});
}

QString ostrelDeviceUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString ostrelDeviceRequestText(const QJsonObject &request)
{
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// An ISO 8601 date-time (milliseconds and offset optional); invalid when
// missing or not one.
QDateTime ostrelDeviceDateTime(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Seconds since 1970 of an ISO 8601 date-time; 0 when there is none.
qint64 ostrelDeviceUnixSeconds(const QJsonValue &value)
{
    const QDateTime parsed = ostrelDeviceDateTime(value);
    return parsed.isValid() ? parsed.toSecsSinceEpoch() : 0;
}

QString ostrelDeviceNotReadyText()
{
    return Ostrel::KktDevice::tr("ККТ не готов, возможно не заданы настройки");
}

} // namespace

namespace Ostrel {

// The codes of one acceptance task and how far it got.
struct KktDevice::AcceptanceRun
{
    ChainSent sent = ChainSent::create();
    QList<QByteArray> codes;
    Kkt::ITask::EstimatedKmStatus status = Kkt::ITask::PieceSold;
    int next = 0;
    bool failed = false;
    Reply result;
};

KktDevice::KktDevice(const QJsonObject &settings, QObject *parent)
    : Kkt::IDevice(settings, Kkt::IDevice::Ostrel, parent)
    , m_deviceInfo(ostrelDeviceStatusTask("getDeviceInfo"))
    , m_deviceStatus(ostrelDeviceStatusTask("getDeviceStatus"))
    , m_fnInfo(ostrelDeviceStatusTask("getFnInfo"))
    , m_ofdExchangeStatus(ostrelDeviceStatusTask("ofdExchangeStatus"))
    , m_registrationInfo(ostrelDeviceStatusTask("getRegistrationInfo"))
{
    const int callLimitMs = settings.value(callLimitKey).toInt(OstrelKkt_Driver::defaultCallLimitMs);
    try {
        auto *transport = new OstrelKkt_Driver(Kkt::programLibraryFolder(), this, callLimitMs);
        m_transport = transport;
        transport->setSettings(settings);
    } catch (const std::exception &e) {
        delete m_transport.data();
        qCritical().noquote().nospace() << "[KKT][OSTREL] op=create status=no-transport msg=" << e.what();
        // The owner is told why in every task's answer and in the scan's
        // failure.
        setUnavailable(QString::fromUtf8(e.what()));
    }

    m_port = settings.contains(QStringLiteral("Port")) ? settings.value(QStringLiteral("Port")).toInt() : -1;
    m_constConnection = settings.value(QStringLiteral("const_connection")).toBool(true);

    if (m_transport) {
        connect(m_transport, &AbstractOstrelKktDriver::connectStateChanged, this, &KktDevice::ostrelKKTConnected);
        connect(m_transport, &AbstractOstrelKktDriver::error, this, &Kkt::IDevice::error);
        connect(m_transport, &AbstractOstrelKktDriver::busyChanged, this, &KktDevice::onTransportBusyChanged);
        connect(m_transport, &OstrelKkt_Driver::unusableChanged, this, &Kkt::IDevice::setUnavailable);
        connect(m_transport, &OstrelKkt_Driver::lateAnswer, this, &KktDevice::onLateAnswer);
    }

    statusHandlers.insert(m_deviceInfo.get(), [this](const QJsonDocument &answer) { readDeviceInfo(answer); });
    statusHandlers.insert(m_deviceStatus.get(), [this](const QJsonDocument &answer) { readDeviceStatus(answer); });
    statusHandlers.insert(m_fnInfo.get(), [this](const QJsonDocument &answer) { readFnInfo(answer); });
    statusHandlers.insert(m_ofdExchangeStatus.get(),
                          [this](const QJsonDocument &answer) { readOfdExchangeStatus(answer); });
    statusHandlers.insert(m_registrationInfo.get(),
                          [this](const QJsonDocument &answer) { readRegistrationInfo(answer); });
}

KktDevice::~KktDevice()
{
    // The transport goes while the device is whole: it waits a few seconds
    // at most for a library call still running, whose answer is then
    // dropped, and the handle is closed and destroyed after that call
    // returned.
    if (m_transport) {
        disconnect(m_transport, nullptr, this, nullptr);
        delete m_transport.data();
    }
    if (m_connectPromise && !m_connectPromise->future().isFinished()) {
        m_connectPromise->addResult(false);
        m_connectPromise->finish();
    }
}

QSharedPointer<Kkt::ITask> KktDevice::statusCommand() const
{
    return m_deviceStatus;
}

QList<QSharedPointer<Kkt::ITask>> KktDevice::statusInfoCommands() const
{
    return {m_deviceInfo, m_deviceStatus, m_fnInfo, m_ofdExchangeStatus, m_registrationInfo};
}

bool KktDevice::awaitsLateAnswer() const
{
    return m_transport && m_transport->hungCallCount() > 0;
}

bool KktDevice::isShared() const
{
    return !m_constConnection && m_port == 2;
}

// --- connection --------------------------------------------------------------

void KktDevice::reportNoTransport(const char *operation, const QString &logText)
{
    emit error(ostrelDeviceNotReadyText());
    qCritical().noquote().nospace() << operation << ' ' << logText;
}

QFuture<bool> KktDevice::pendingConnection(bool open)
{
    m_pendingOpen = open;
    m_connectPromise = QSharedPointer<QPromise<bool>>::create();
    m_connectPromise->start();
    return m_connectPromise->future();
}

QFuture<bool> KktDevice::kktConnect()
{
    if (!m_transport) {
        reportNoTransport("virtual QFuture<bool> Ostrel::KktDevice::kktConnect()", ostrelDeviceNotReadyText());
        return QtFuture::makeReadyFuture(false);
    }
    if (m_connectPromise) {
        // A connect already with the transport answers for this one too; a
        // disconnect on its way (the transport still reads connected) is
        // followed by this connect.
        if (m_pendingOpen)
            return m_connectPromise->future();
        return afterPendingConnection(true);
    }
    if (m_transport->connected()) {
        setConnected(true);
        return QtFuture::makeReadyFuture(true);
    }
    if (m_transport->isBusy()) {
        // Refused with the transport's own error text; no state follows.
        m_transport->ostrelConnect();
        return QtFuture::makeReadyFuture(false);
    }
    // Pending before the call: a library call that has already returned
    // reports its state from within it.
    const QFuture<bool> connecting = pendingConnection(true);
    m_transport->ostrelConnect();
    return connecting;
}

QFuture<bool> KktDevice::afterPendingConnection(bool open)
{
    const auto next = QSharedPointer<QPromise<bool>>::create();
    next->start();
    Kkt::whenDone(m_connectPromise->future(), this, [this, next, open](const QFuture<bool> &) {
        Kkt::whenDone(open ? kktConnect() : kktDisconnect(), this, [next](const QFuture<bool> &done) {
            next->addResult(done.resultCount() > 0 && done.result());
            next->finish();
        });
    });
    return next->future();
}

QFuture<bool> KktDevice::kktDisconnect()
{
    if (!m_transport) {
        reportNoTransport("virtual QFuture<bool> Ostrel::KktDevice::kktDisconnect()",
                          QStringLiteral("KKT не готов, возможно не заданы настройки"));
        return QtFuture::makeReadyFuture(false);
    }
    if (m_connectPromise) {
        if (!m_pendingOpen)
            return m_connectPromise->future();
        return afterPendingConnection(false);
    }
    if (!m_transport->connected())
        return QtFuture::makeReadyFuture(false);
    if (m_transport->isBusy()) {
        m_transport->ostrelDisconnect();
        return QtFuture::makeReadyFuture(false);
    }
    const QFuture<bool> disconnecting = pendingConnection(false);
    m_transport->ostrelDisconnect();
    return disconnecting;
}

void KktDevice::ostrelKKTConnected(bool connected)
{
    setConnected(connected);
    if (!m_connectPromise)
        return;
    const QSharedPointer<QPromise<bool>> promise = m_connectPromise;
    m_connectPromise.reset();
    const QFuture<bool> future = promise->future();
    if (!future.isCanceled() && !future.isFinished()) {
        promise->addResult(connected);
        promise->finish();
    }
}

void KktDevice::onTransportBusyChanged(bool busy)
{
    if (busy || !m_connectPromise)
        return;
    // The transport reports the state right after it is free again; a
    // connection call that failed (the library lacks the entry point)
    // reports none, and its request then answers with the transport's state.
    const QSharedPointer<QPromise<bool>> pending = m_connectPromise;
    QMetaObject::invokeMethod(
        this,
        [this, pending] {
            if (m_connectPromise != pending)
                return;
            ostrelKKTConnected(m_transport && m_transport->connected());
        },
        Qt::QueuedConnection);
}

// --- status answers ----------------------------------------------------------

void KktDevice::readDeviceInfo(const QJsonDocument &answer)
{
    const QJsonObject info = answer.object().value(QStringLiteral("deviceInfo")).toObject();
    m_modelCode = info.value(QStringLiteral("model")).toInt();
    model_name = info.value(QStringLiteral("modelName")).toString();
    const QString oldSerial = serial_number;
    serial_number = info.value(QStringLiteral("serial")).toString();
    if (!oldSerial.isEmpty() && oldSerial != serial_number)
        emit serialNumberActuallyChanged(oldSerial, serial_number);
    configuration_version = info.value(QStringLiteral("configurationVersion")).toString();
    ffd_version = info.value(QStringLiteral("ffdVersion")).toString();
    m_fnFfdVersion = info.value(QStringLiteral("fnFfdVersion")).toString();
    m_firmwareVersion = info.value(QStringLiteral("firmwareVersion")).toString();
    m_receiptLineLength = info.value(QStringLiteral("receiptLineLength")).toInt();
    m_receiptLineLengthPix = info.value(QStringLiteral("receiptLineLengthPix")).toInt();
    emit changed(false);
}

void KktDevice::readDeviceStatus(const QJsonDocument &answer)
{
    const QJsonObject status = answer.object().value(QStringLiteral("deviceStatus")).toObject();
    m_shiftStateName = status.value(QStringLiteral("shift")).toString();
    m_deviceDateTime = ostrelDeviceDateTime(status.value(QStringLiteral("currentDateTime")));
    // A register that names no time has no clock to be wrong about.
    if (m_deviceDateTime.isValid()
        && qAbs(QDateTime::currentSecsSinceEpoch() - m_deviceDateTime.toSecsSinceEpoch()) > clockToleranceS)
        emit dateTimeIsError(m_deviceDateTime);
    emit changed(false);
}

void KktDevice::readFnInfo(const QJsonDocument &answer)
{
    const QJsonObject fn = answer.object().value(QStringLiteral("fnInfo")).toObject();
    fn_number = fn.value(QStringLiteral("serial")).toString();
    m_fnModel = fn.value(QStringLiteral("execution")).toString();
    // The register names no key of its own for it: a boolean "execution".
    m_fnContainsKeysUpdaterServerUri = fn.value(QStringLiteral("execution")).toBool(false);
    m_fnLivePhase = fn.value(QStringLiteral("livePhase")).toString();
    m_fnNumberOfRegistrations = fn.value(QStringLiteral("numberOfRegistrations")).toInt();
    m_fnRegistrationsRemaining = fn.value(QStringLiteral("registrationsRemaining")).toInt();
    fn_validity_date = ostrelDeviceUnixSeconds(fn.value(QStringLiteral("validityDate")));
    fn_version = fn.value(QStringLiteral("version")).toString();
    m_fnCriticalError = fn.value(QStringLiteral("criticalError")).toBool(false);
    m_fnMemoryOverflow = fn.value(QStringLiteral("memoryOverflow")).toBool(false);
    m_fnNeedReplacement = fn.value(QStringLiteral("needReplacement")).toBool(false);
    m_fnOfdTimeout = fn.value(QStringLiteral("ofdTimeout")).toBool(false);
    m_fnResourceExhausted = fn.value(QStringLiteral("resourceExhausted")).toBool(false);
    emit changed(false);
}

void KktDevice::readOfdExchangeStatus(const QJsonDocument &answer)
{
    const QJsonObject object = answer.object();
    Kkt::JsonDeviceAnswers::readOfdExchangeStatus(*this, object);
    last_success_connection_at = ostrelDeviceUnixSeconds(
        object.value(QStringLiteral("errors")).toObject().value(QStringLiteral("lastSuccessConnectionDateTime")));
    emit changed(false);
}

void KktDevice::readRegistrationInfo(const QJsonDocument &answer)
{
    Kkt::JsonDeviceAnswers::readRegistrationInfo(*this, answer.object(), QStringLiteral("address"));
    emit changed(false);
}

// --- OFD diagnostics ---------------------------------------------------------

QJsonObject KktDevice::ofdDiagnosticsOf(const QJsonObject &answer)
{
    // A key the register leaves out of a group it sends stays out.
    return Kkt::JsonDeviceAnswers::ofdDiagnosticsOf(answer, Kkt::JsonDeviceAnswers::MissingLeftOut);
}

QFuture<QJsonObject> KktDevice::ofdDiagnostics()
{
    // A task object of its own: a status scan may have the device's
    // exchange-status task queued at the same time.
    return diagnosticsOf(ostrelDeviceStatusTask("ofdExchangeStatus"), &KktDevice::ofdDiagnosticsOf);
}

// --- tasks -------------------------------------------------------------------

void KktDevice::logTask(const QJsonObject &request) const
{
    const QByteArray text = QJsonDocument(SecretMask::masked(request)).toJson(QJsonDocument::Compact);
    qDebug().noquote().nospace() << "[KKT][OSTREL]" << " op=task json=" << QString::fromUtf8(text.left(taskRecordLimit));
}

KktDevice::Reply KktDevice::replyOf(const AbstractOstrelKktDriver::OstrelAnswer &answer)
{
    Reply reply;
    reply.document = QJsonDocument::fromJson(answer.answer.toUtf8());
    reply.code = answer.errorCode;
    reply.error = answer.error;
    // The library's -1: the command went out and its outcome could not be
    // settled; or its call broke off after it had the command, or has not
    // returned within its limit.
    if (reply.code == -1 || answer.outcomeUnknown)
        reply.document = markOutcomeUnknown(reply.document);
    return reply;
}

void KktDevice::onLateAnswer(quint64 callId, const AbstractOstrelKktDriver::OstrelAnswer &answer)
{
    const QString id = m_lateJournal.take(callId);
    const Reply reply = replyOf(answer);
    qWarning().noquote().nospace() << "[KKT][OSTREL] op=late-answer device=" << kktName() << " task-uuid=" << id
                                   << " code=" << reply.code << " error=" << reply.error.left(taskRecordLimit)
                                   << " answer=" << QString::fromUtf8(reply.document.toJson(QJsonDocument::Compact).left(taskRecordLimit));
    if (!id.isEmpty())
        emit taskSettledLate(id, reply.document, reply.code, reply.error);
}

void KktDevice::exchange(const QJsonObject &request, const ReplyHandler &done, const QString &journalId)
{
    if (!m_transport) {
        done(Reply{QJsonDocument(), -1, isUnavailable() ? unavailableText() : ostrelDeviceNotReadyText()});
        return;
    }
    Kkt::whenDone(m_transport->execTask(ostrelDeviceRequestText(request)), this,
                  [this, done, journalId](const QFuture<AbstractOstrelKktDriver::OstrelAnswer> &finished) {
                      Reply reply;
                      if (finished.resultCount() > 0) {
                          const AbstractOstrelKktDriver::OstrelAnswer answer = finished.result();
                          // Given up at the limit: its row is settled by
                          // what the call brings if it returns.
                          if (answer.lateCallId != 0 && !journalId.isEmpty())
                              m_lateJournal.insert(answer.lateCallId, journalId);
                          done(replyOf(answer));
                          return;
                      }
                      // No answer: the transport refused the request or the
                      // library call failed. The task ends with that.
                      reply.code = -1;
                      reply.error = KktException::unknownErrorText();
                      try {
                          QFuture<AbstractOstrelKktDriver::OstrelAnswer>(finished).waitForFinished();
                      } catch (const KktException &e) {
                          if (e.code() == KktException::Busy) {
                              reply.code = KktException::Busy;
                              reply.error = tr("выполнение задачи отменено, ККТ занят");
                          } else {
                              reply.error = e.message();
                          }
                      } catch (const KktPrintingShared::AppException &e) {
                          reply.error = e.message();
                      } catch (const std::exception &e) {
                          reply.error = QString::fromUtf8(e.what());
                      } catch (...) {
                      }
                      done(reply);
                  });
}

void KktDevice::journalledExchange(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent, const QString &name,
                                   const QJsonObject &request, const ReplyHandler &done, const Broken &broken)
{
    const QString id = ostrelDeviceUuid();
    sendChainStep(
        task, sent, id, name, QJsonDocument(request),
        [this, id, request, done] {
            exchange(
                request,
                [this, id, done](const Reply &reply) {
                    emit taskEndExecute(id, reply.document, reply.code, reply.error);
                    done(reply);
                },
                id);
        },
        broken);
}

void KktDevice::declineUnjournalled(const ChainSent &sent, const QString &reason, const ReplyHandler &done)
{
    const QJsonObject request = m_builder.declineMarkingCode();
    sendUnjournalled(sent, QStringLiteral("DeclineMarkingCode"), reason);
    logTask(request);
    exchange(request, done);
}

void KktDevice::finishTask(const QSharedPointer<Kkt::ITask> &task, const Reply &reply)
{
    emit _taskExecuted(task, reply.document, reply.code, reply.error);
    setBusy(false);
}

void KktDevice::taskExecute(const QSharedPointer<Kkt::ITask> &task)
{
    setBusy(true);
    switch (task->kind) {
    case Kkt::BeginMarkingCodeValidation: runValidation(task); break;
    case Kkt::AcceptMarkingCodes: runAcceptance(task); break;
    default: runPlain(task); break;
    }
}

void KktDevice::runPlain(const QSharedPointer<Kkt::ITask> &task)
{
    const QString id = ostrelDeviceUuid();
    QJsonObject request;
    if (const auto *print = dynamic_cast<const Kkt::PrintTask *>(task.get())) {
        // The paper width read since the task was queued counts; a document
        // that cannot be made fails unsent, with the reason.
        Kkt::PrintTask now(*print);
        if (now.width <= 0)
            now.width = receiptLineLengthPix();
        const TaskBuilder::PrintRequest made = m_builder.printRequest(now);
        if (!made.failure.isEmpty()) {
            qWarning().noquote() << "OSTREL: print not sent:" << made.failure;
            finishTask(task, Reply{QJsonDocument(), Kkt::IDevice::unsupportedCode, made.failure});
            return;
        }
        request = made.request;
    } else {
        request = m_builder.fromITask(task, receiptLineLengthPix());
    }
    const bool journal = task->journal;
    const auto send = [this, task, id, journal, request] {
        logTask(request);
        exchange(
            request,
            [this, task, id, journal](const Reply &reply) {
                if (journal)
                    emit taskEndExecute(id, reply.document, reply.code, reply.error);
                finishTask(task, reply);
            },
            journal ? id : QString());
    };
    // A journalled task goes out only once its row is stored.
    if (journal)
        sendJournalled(task, id, task->getNameTask(), QJsonDocument(request), send);
    else
        send();
}

void KktDevice::pollStatus(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent, int attempt,
                           const ReplyHandler &done, const Broken &broken)
{
    QTimer::singleShot(m_pollIntervalMs, this, [this, task, sent, attempt, done, broken] {
        const QJsonObject request = m_builder.getMarkingCodeValidationStatus();
        logTask(request);
        journalledExchange(
            task, sent, QStringLiteral("GetMarkingCodeValidationStatus"), request,
            [this, task, sent, attempt, done, broken](const Reply &reply) {
                const bool ready = reply.document.object().value(QStringLiteral("ready")).toBool(false);
                if (ready || attempt >= pollLimit - 1)
                    done(reply);
                else
                    pollStatus(task, sent, attempt + 1, done, broken);
            },
            broken);
    });
}

void KktDevice::runValidation(const QSharedPointer<Kkt::ITask> &task)
{
    // The code is checked and then declined: a check only. No answer code
    // stops the dialogue; the task's answer is the last status answer.
    // A step whose journal row cannot be stored after the begin went out
    // stops the dialogue: the begun check is declined (without a row) and
    // the task says what reached the register; the decline itself goes out
    // without its row.
    const ChainSent sent = ChainSent::create();
    const QJsonObject begin = m_builder.fromITask(task, receiptLineLengthPix());
    logTask(begin);
    const Broken broken = [this, task, sent](const QString &reason) {
        declineUnjournalled(sent, reason, [this, task, sent, reason](const Reply &) {
            endChainNotJournalled(task, sent, reason);
        });
    };
    journalledExchange(
        task, sent, QStringLiteral("BeginMarkingCodeValidation"), begin,
        [this, task, sent, broken](const Reply &) {
            pollStatus(
                task, sent, 0,
                [this, task, sent](const Reply &status) {
                    journalledExchange(
                        task, sent, QStringLiteral("DeclineMarkingCode"), m_builder.declineMarkingCode(),
                        [this, task, status](const Reply &) { finishTask(task, status); },
                        [this, task, sent, status](const QString &reason) {
                            declineUnjournalled(sent, reason, [this, task, status](const Reply &) { finishTask(task, status); });
                        });
                },
                broken);
        },
        broken);
}

void KktDevice::runAcceptance(const QSharedPointer<Kkt::ITask> &task)
{
    const auto run = QSharedPointer<AcceptanceRun>::create();
    if (const auto *accept = dynamic_cast<const Kkt::AcceptMarkingCodesTask *>(task.get())) {
        run->status = accept->status;
        for (const QByteArray &code : accept->markingCodes) {
            if (!code.isEmpty())
                run->codes.append(code);
        }
    }
    if (run->codes.isEmpty()) {
        finishTask(task, Reply());
        return;
    }
    acceptNext(task, run);
}

void KktDevice::acceptNext(const QSharedPointer<Kkt::ITask> &task, const QSharedPointer<AcceptanceRun> &run)
{
    const QByteArray code = run->codes.at(run->next++);
    // A step whose journal row cannot be stored after earlier steps went
    // out stops the run: a code begun is declined (without a row), the
    // codes accepted before stay, and the task says what reached the
    // register.
    const Broken declineBegun = [this, task, run](const QString &reason) {
        declineUnjournalled(run->sent, reason, [this, task, run, reason](const Reply &) {
            endChainNotJournalled(task, run->sent, reason);
        });
    };
    journalledExchange(
        task, run->sent, QStringLiteral("BeginMarkingCodeValidation"),
        m_builder.beginMarkingCodeValidation(code, run->status),
        [this, task, run, declineBegun](const Reply &) {
            pollStatus(
                task, run->sent, 0,
                [this, task, run, declineBegun](const Reply &) {
                    journalledExchange(
                        task, run->sent, QStringLiteral("AcceptMarkingCode"), m_builder.acceptMarkingCode(),
                        [this, task, run](const Reply &accepted) {
                            // The first code the register did not accept
                            // is the task's outcome.
                            if (!run->failed && (accepted.code != 0 || run->next == run->codes.size())) {
                                run->failed = accepted.code != 0;
                                run->result = accepted;
                            }
                            if (run->next < run->codes.size())
                                acceptNext(task, run);
                            else
                                finishTask(task, run->result);
                        },
                        declineBegun);
                },
                declineBegun);
        },
        // Nothing of this code went out: nothing is begun.
        [this, task, run](const QString &reason) { endChainNotJournalled(task, run->sent, reason); });
}

} // namespace Ostrel
