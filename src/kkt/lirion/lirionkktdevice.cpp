/*
 * Turns queued tasks into JSON exchanges with the register's driver and reads the status answers
 * back into the device's fields. taskExecute picks one of three routes: a plain exchange, a begin
 * and decline pair, or a run of begin and accept pairs. All of them reach the driver through send,
 * whose callbacks start the following step, so the steps of a chain never overlap. A route closes
 * in finish, or in endChainNotJournalled when an acceptance step cannot be journalled. Connecting
 * runs beside this through one shared promise, which the driver's signal or the destructor
 * completes.
 */
#include "kkt/lirion/lirionkktdevice.h"

#include <QJsonArray>
#include <QUuid>
#include <QtDebug>

#include "kkt/device/futurewhendone.h"
#include "kkt/device/jsondeviceanswers.h"
#include "kkt/lirion/lirionanswereparser.h"

namespace {

// Reads a setting that may be stored as text or as a number. A missing key or another type gives
// an empty text, which the driver's setters take as "keep the value held". The number 115200
// becomes "115200"; a number with a fraction becomes "0", since toInteger falls back to 0 for it.
QString lirionSettingText(const QJsonObject &settings, const char *key)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // The editor stores the baud rate as a number.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return QString();
}

// Builds a status request from its type and the builder's password. The constructor makes five of
// these once, and the same objects are handed out for the device's whole life.
QSharedPointer<Kkt::CustomTask> lirionStatusTask(const char *type, const QString &name)
{
    auto task = QSharedPointer<Kkt::CustomTask>::create(
        QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("password"), Lirion::TaskBuilder::password()}},
        name);
    // With journal off, runPlain sends the request directly and emits no taskEndExecute for it.
    task->journal = false;
    return task;
}

} // namespace

namespace Lirion {

// The acceptance of marking codes in progress.
struct KktDevice::Chain
{
    QSharedPointer<Kkt::ITask> task;
    // One record shared by all steps of the acceptance, so that a step that fails to be journalled
    // can be reported together with what went out before it.
    ChainSent sent = ChainSent::create();
    QList<QByteArray> codes;
    Kkt::ITask::EstimatedKmStatus status = Kkt::ITask::PieceSold;
    // Index of the code to take next. runAccept advances it as it takes a code, so while that code
    // is being handled it already points past it.
    qsizetype next = 0;
    // Set by the first accept with a non-zero code. It freezes result but does not stop the chain:
    // the remaining codes are still sent.
    bool failed = false;
    LirionDriver::LirionAnswer result;
};

KktDevice::KktDevice(const QJsonObject &settings, QObject *parent)
    : Kkt::IDevice(settings, Kkt::IDevice::Lirion, parent)
    , deviceInfoTask(lirionStatusTask("getDeviceInfo", QString()))
    , deviceStatusTask(lirionStatusTask("getDeviceStatus", QStringLiteral("getDeviceStatus")))
    , fnInfoTask(lirionStatusTask("getFnInfo", QString()))
    , ofdExchangeStatusTask(lirionStatusTask("ofdExchangeStatus", QString()))
    , registrationInfoTask(lirionStatusTask("getRegistrationInfo", QString()))
{
    // A port text that is not a number is passed as 0, which leaves the driver's own port in
    // place: "abc" keeps 7778, "5555" replaces it.
    bool portOk = false;
    const int port = lirionSettingText(settings, "IPPort").toInt(&portOk);
    m_driver.setComPort(lirionSettingText(settings, "ComFile"));
    m_driver.setPort(portOk ? port : 0);
    m_driver.setBaudRate(lirionSettingText(settings, "BaudRate"));
    m_driver.setIpAddress(lirionSettingText(settings, "IPAddress"));

    m_constConnection = false;
    connect(&m_driver, &LirionDriver::kktConnectedChanged, this, &KktDevice::onKktConnectedChanged);

    // Handlers are keyed by the address of the task object, not by its type. The members keep
    // these tasks alive, so the keys stay valid; a new task with the same JSON would not match a
    // handler.
    statusHandlers.insert(deviceStatusTask.get(), [this](const QJsonDocument &answer) { readDeviceStatus(answer); });
    statusHandlers.insert(deviceInfoTask.get(), [this](const QJsonDocument &answer) { readDeviceInfo(answer); });
    statusHandlers.insert(ofdExchangeStatusTask.get(),
                          [this](const QJsonDocument &answer) { readOfdExchangeStatus(answer); });
    statusHandlers.insert(registrationInfoTask.get(),
                          [this](const QJsonDocument &answer) { readRegistrationInfo(answer); });
    statusHandlers.insert(fnInfoTask.get(), [this](const QJsonDocument &answer) { readFnInfo(answer); });
}

KktDevice::~KktDevice()
{
    // A caller still waiting for the connection learns it did not open.
    if (pendingConnect && !pendingConnect->future().isFinished()) {
        // The result must be added before finish(). A promise destroyed unfinished only cancels
        // its future, leaving the waiting caller no value to read.
        pendingConnect->addResult(false);
        pendingConnect->finish();
    }
}

// Returns the very object registered in statusHandlers, so that its answer can be matched by
// address.
QSharedPointer<Kkt::ITask> KktDevice::statusCommand() const
{
    return deviceStatusTask;
}

QList<QSharedPointer<Kkt::ITask>> KktDevice::statusInfoCommands() const
{
    return {deviceStatusTask, deviceInfoTask, fnInfoTask, ofdExchangeStatusTask, registrationInfoTask};
}

// --- connection ---------------------------------------------------------------

QFuture<bool> KktDevice::kktConnect()
{
    if (!m_driver.hasAddress()) {
        const QString text = tr("ККТ не готов, возможно не заданы настройки");
        emit error(text);
        qCritical().noquote() << "virtual QFuture<bool> Lirion::KktDevice::kktConnect()" << ('"' + text + '"');
        return QtFuture::makeReadyFuture(false);
    }
    if (m_driver.connected())
        return QtFuture::makeReadyFuture(true);
    // A configure is still running: the caller joins it instead of starting a second one.
    if (pendingConnect && !pendingConnect->future().isFinished())
        return pendingConnect->future();
    // The promise is created and started before the driver is asked to connect, so the outcome
    // finds it in place however soon it arrives.
    pendingConnect = QSharedPointer<QPromise<bool>>::create();
    pendingConnect->start();
    // Taken before connect(), because onKktConnectedChanged empties pendingConnect; reading the
    // future from the member afterwards could meet a null pointer.
    const QFuture<bool> future = pendingConnect->future();
    m_driver.connect();
    return future;
}

void KktDevice::onKktConnectedChanged(bool connected)
{
    setConnected(connected);
    // The member is emptied before the promise completes. A continuation that calls kktConnect()
    // again then gets a promise of its own, which this call no longer touches.
    const QSharedPointer<QPromise<bool>> promise = std::exchange(pendingConnect, {});
    if (promise && !promise->future().isFinished() && !promise->future().isCanceled()) {
        promise->addResult(connected);
        promise->finish();
    }
}

QFuture<bool> KktDevice::kktDisconnect()
{
    // The library connects and disconnects around every task itself.
    return QtFuture::makeReadyFuture(true);
}

// --- tasks --------------------------------------------------------------------

QJsonDocument KktDevice::documentOf(const LirionDriver::LirionAnswer &answer)
{
    // An answer without text parses to a null document; the code and message travel beside it as
    // separate arguments.
    const QJsonDocument document = QJsonDocument::fromJson(answer.answer.toUtf8());
    // The library settles a lost answer from the register itself and answers
    // what the register did: unknown only when it says so, or when no answer
    // of the library's came back at all.
    return answer.outcomeUnknown ? markOutcomeUnknown(document) : document;
}

// A fresh id for each journalled step. The same id goes to the step's start and to its
// taskEndExecute, which is what pairs the two.
QString KktDevice::journalId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Sole way from this class to execTask. The callback is bound to this device as its context, and
// `next` is called once with either the driver's answer or a substitute for a missing one.
template<typename Next>
void KktDevice::send(const QJsonObject &task, Next next)
{
    const QString text = QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Compact));
    Kkt::whenDone(m_driver.execTask(text), this, [next](const QFuture<LirionDriver::LirionAnswer> &done) mutable {
        LirionDriver::LirionAnswer answer;
        // A future can end without a result, and result() may be read only when there is one. The
        // substitute carries code -1 and outcomeUnknown set, since the command may already have
        // gone out.
        if (done.resultCount() > 0)
            answer = done.result();
        else
            answer = {QString(), LirionDriver::noAnswerCode, LirionDriver::noAnswerText(), true};
        next(answer);
    });
}

// Ends a task. Busy is cleared before the signal, so a slot that runs directly from it can already
// start the next task.
void KktDevice::finish(const QSharedPointer<Kkt::ITask> &task, const LirionDriver::LirionAnswer &answer)
{
    setBusy(false);
    emit _taskExecuted(task, documentOf(answer), answer.code, answer.message);
}

void KktDevice::taskExecute(const QSharedPointer<Kkt::ITask> &task)
{
    setBusy(true);
    if (!task) {
        // outcomeUnknown is left at its default false: with no task, nothing was sent.
        finish(task, {QString(), Kkt::IDevice::unknownErrorCode, tr("Неизвестная ошибка ККТ")});
        return;
    }
    if (task->kind == Kkt::AcceptMarkingCodes) {
        auto chain = QSharedPointer<Chain>::create();
        chain->task = task;
        // If the cast fails, the list of codes stays empty and the task ends below with code 0 and
        // nothing sent.
        if (const auto *accept = dynamic_cast<const Kkt::AcceptMarkingCodesTask *>(task.get())) {
            chain->status = accept->status;
            // Empty codes are dropped here, so runAccept never meets one: "A", "", "B" gives two
            // begin and accept pairs, not three.
            for (const QByteArray &code : accept->markingCodes) {
                if (!code.isEmpty())
                    chain->codes.append(code);
            }
        }
        // No code to accept: nothing is sent.
        if (chain->codes.isEmpty()) {
            finish(task, {});
            return;
        }
        runAccept(chain);
        return;
    }
    if (task->kind == Kkt::BeginMarkingCodeValidation) {
        runCheck(task);
        return;
    }
    runPlain(task);
}

// Runs a task that is a single exchange. The JSON is built once, and the same object is both
// journalled and sent.
void KktDevice::runPlain(const QSharedPointer<Kkt::ITask> &task)
{
    const QJsonObject json = m_builder.fromITask(task, receiptLineLengthPix());
    const QString id = journalId();
    const bool journal = task->journal;
    // Captures by value, because sendJournalled may run it after this function has returned.
    const auto exchange = [this, task, id, json, journal] {
        send(json, [this, task, id, journal](const LirionDriver::LirionAnswer &answer) {
            // The journal entry is closed before finish, which frees the device for another task.
            if (journal)
                emit taskEndExecute(id, documentOf(answer), answer.code, answer.message);
            finish(task, answer);
        });
    };
    if (journal)
        sendJournalled(task, id, task->getNameTask(), QJsonDocument(json), exchange);
    else
        exchange();
}

// Checks a code without accepting it: begin, then decline, the second sent only from the first
// one's callback. The task's result is the begin's answer, so begin 0 followed by a decline that
// fails with 5 still ends with 0.
void KktDevice::runCheck(const QSharedPointer<Kkt::ITask> &task)
{
    const ChainSent sent = ChainSent::create();
    const QJsonObject begin = m_builder.fromITask(task, receiptLineLengthPix());
    const QString beginId = journalId();
    sendChainStep(
        task, sent, beginId, QStringLiteral("BeginMarkingCodeValidation"), QJsonDocument(begin),
        [this, task, sent, begin, beginId] {
            send(begin, [this, task, sent, beginId](const LirionDriver::LirionAnswer &beginAnswer) {
                emit taskEndExecute(beginId, documentOf(beginAnswer), beginAnswer.code, beginAnswer.message);
                // The decline follows even when the begin failed. Its callbacks carry beginAnswer
                // along because finish needs it after the decline has been answered.
                const QJsonObject decline = m_builder.declineMarkingCode();
                const QString declineId = journalId();
                sendChainStep(
                    task, sent, declineId, QStringLiteral("DeclineMarkingCode"), QJsonDocument(decline),
                    [this, task, beginAnswer, decline, declineId] {
                        send(decline, [this, task, beginAnswer, declineId](const LirionDriver::LirionAnswer &declineAnswer) {
                            emit taskEndExecute(declineId, documentOf(declineAnswer), declineAnswer.code,
                                                declineAnswer.message);
                            finish(task, beginAnswer);
                        });
                    },
                    // The journal cannot be written: the begun check is
                    // declined all the same, without its row.
                    [this, task, sent, beginAnswer, decline](const QString &reason) {
                        // Notes the decline in the chain's record together with the reason it has
                        // no journal row, before it is sent.
                        sendUnjournalled(sent, QStringLiteral("DeclineMarkingCode"), reason);
                        send(decline, [this, task, beginAnswer](const LirionDriver::LirionAnswer &) {
                            finish(task, beginAnswer);
                        });
                    });
            });
        },
        {});
}

// Handles one code and calls itself from the last callback for the next, so codes go strictly in
// list order. At least one code must be left on entry: taskExecute checks this for the first call
// and the size test below for the later ones. The shared chain lives on in the callbacks.
void KktDevice::runAccept(const QSharedPointer<Chain> &chain)
{
    const QByteArray code = chain->codes.at(chain->next++);
    const QJsonObject begin = m_builder.beginMarkingCodeValidation(code, chain->status);
    const QString beginId = journalId();
    sendChainStep(
        chain->task, chain->sent, beginId, QStringLiteral("BeginMarkingCodeValidation"), QJsonDocument(begin),
        [this, chain, code, begin, beginId] {
            send(begin, [this, chain, code, beginId](const LirionDriver::LirionAnswer &beginAnswer) {
                // The begin's answer goes to the journal only; chain->result is taken from accepts
                // alone.
                emit taskEndExecute(beginId, documentOf(beginAnswer), beginAnswer.code, beginAnswer.message);
                // The accept follows whatever the check answered.
                const QJsonObject accept = m_builder.acceptMarkingCode();
                const QString acceptId = journalId();
                sendChainStep(
                    chain->task, chain->sent, acceptId, QStringLiteral("AcceptMarkingCode"), QJsonDocument(accept),
                    [this, chain, code, accept, acceptId] {
                        send(accept, [this, chain, code, acceptId](const LirionDriver::LirionAnswer &acceptAnswer) {
                            qDebug().noquote() << "Lirion::KktDevice::taskExecute(const QSharedPointer<Kkt::ITask>&)::<lambda(LirionDriver::LirionAnswer)>"
                                               << "Accept code" << ('"' + QString::fromUtf8(code) + '"');
                            emit taskEndExecute(acceptId, documentOf(acceptAnswer), acceptAnswer.code,
                                                acceptAnswer.message);
                            // Overwrites the result until one accept fails, then keeps it. Accept
                            // codes 0, 7, 0, 9 end the task with 7, though all four codes were
                            // sent; 0, 0 ends with the second answer.
                            if (!chain->failed) {
                                chain->result = acceptAnswer;
                                chain->failed = acceptAnswer.code != 0;
                            }
                            if (chain->next < chain->codes.size())
                                runAccept(chain);
                            else
                                finish(chain->task, chain->result);
                        });
                    },
                    // The accept cannot be journalled: the begun check is
                    // declined (without its row), the codes accepted before
                    // stay, and the task says what reached the register.
                    [this, chain](const QString &reason) {
                        sendUnjournalled(chain->sent, QStringLiteral("DeclineMarkingCode"), reason);
                        // The task ends only after the decline has been answered, so the device
                        // stays busy while that exchange is under way.
                        send(m_builder.declineMarkingCode(), [this, chain, reason](const LirionDriver::LirionAnswer &) {
                            endChainNotJournalled(chain->task, chain->sent, reason);
                        });
                    });
            });
        },
        // Nothing of this code went out: nothing is begun.
        [this, chain](const QString &reason) { endChainNotJournalled(chain->task, chain->sent, reason); });
}

// --- status -------------------------------------------------------------------

void KktDevice::readDeviceStatus(const QJsonDocument &answer)
{
    // A missing group reads as an empty object, so the shift name becomes empty and the clock
    // check below depends on whether a valid time could be read.
    const QJsonObject status = answer.object().value(QStringLiteral("deviceStatus")).toObject();
    m_shiftStateName = status.value(QStringLiteral("shift")).toString();
    m_deviceDateTime = LirionAnswereParser::registerLocalTime(status.value(QStringLiteral("currentDateTime")).toString());
    if (m_deviceDateTime.isValid()) {
        QDateTime current = now();
        // Milliseconds are dropped because secsTo cuts off fractions. With the terminal at
        // 12:00:00.900 and the register at 12:05:01, the raw difference would count as 300 s;
        // without the fraction it is 301.
        current.setTime(QTime(current.time().hour(), current.time().minute(), current.time().second()));
        // Checked in both directions by the absolute value. Exactly 300 s still passes, 301 s
        // raises the signal.
        if (qAbs(current.secsTo(m_deviceDateTime)) > clockToleranceS)
            emit dateTimeIsError(m_deviceDateTime);
    }
    emit changed(false);
}

void KktDevice::readDeviceInfo(const QJsonDocument &answer)
{
    const QJsonObject info = answer.object().value(QStringLiteral("deviceInfo")).toObject();
    m_modelCode = info.value(QStringLiteral("model")).toInt(0);
    model_name = info.value(QStringLiteral("modelName")).toString();
    // The old serial is kept to detect a different register behind the same settings. The first
    // serial read after start is not announced, as there is nothing to compare it with.
    const QString old = serial_number;
    serial_number = info.value(QStringLiteral("serial")).toString();
    if (!old.isEmpty() && old != serial_number)
        emit serialNumberActuallyChanged(old, serial_number);
    // Kept as text although the register sends a number; a missing version becomes "0".
    configuration_version = QString::number(info.value(QStringLiteral("configurationVersion")).toInteger(0));
    ffd_version = info.value(QStringLiteral("ffdVersion")).toString();
    m_fnFfdVersion = info.value(QStringLiteral("fnFfdVersion")).toString();
    m_firmwareVersion = info.value(QStringLiteral("firmwareVersion")).toString();
    m_receiptLineLength = info.value(QStringLiteral("receiptLineLength")).toInt(0);
    m_receiptLineLengthPix = info.value(QStringLiteral("receiptLineLengthPix")).toInt(0);
    emit changed(false);
}

void KktDevice::readFnInfo(const QJsonDocument &answer)
{
    // The fields are read from the top level of the answer, whereas the device status and device
    // info come inside a group of their own.
    const QJsonObject fn = answer.object();
    fn_number = fn.value(QStringLiteral("serial")).toString();
    m_fnModel = fn.value(QStringLiteral("execution")).toString();
    m_fnContainsKeysUpdaterServerUri = fn.value(QStringLiteral("execution")).toBool(false);
    m_fnLivePhase = fn.value(QStringLiteral("livePhase")).toString();
    m_fnNumberOfRegistrations = fn.value(QStringLiteral("numberOfRegistrations")).toInt(0);
    m_fnRegistrationsRemaining = fn.value(QStringLiteral("registrationsRemaining")).toInt(0);
    // The validity date is a day of the calendar: a trailing "Z" is UTC.
    const QDateTime validity =
        QDateTime::fromString(fn.value(QStringLiteral("validityDate")).toString(), Qt::ISODateWithMs);
    // Stored as seconds since the epoch, with 0 for a missing or unreadable date:
    // "2025-01-01T00:00:00Z" gives 1735689600. A text without a zone is taken as local time.
    fn_validity_date = validity.isValid() ? validity.toSecsSinceEpoch() : 0;
    fn_version = fn.value(QStringLiteral("version")).toString();
    // Without a warnings group all five flags below are reset to false, so an earlier warning does
    // not linger.
    const QJsonObject warnings = fn.value(QStringLiteral("warnings")).toObject();
    m_fnCriticalError = warnings.value(QStringLiteral("criticalError")).toBool(false);
    m_fnMemoryOverflow = warnings.value(QStringLiteral("memoryOverflow")).toBool(false);
    m_fnNeedReplacement = warnings.value(QStringLiteral("needReplacement")).toBool(false);
    m_fnOfdTimeout = warnings.value(QStringLiteral("ofdTimeout")).toBool(false);
    m_fnResourceExhausted = warnings.value(QStringLiteral("resourceExhausted")).toBool(false);
    emit changed(false);
}

void KktDevice::readOfdExchangeStatus(const QJsonDocument &answer)
{
    Kkt::JsonDeviceAnswers::readOfdExchangeStatus(*this, answer.object());
    emit changed(false);
}

void KktDevice::readRegistrationInfo(const QJsonDocument &answer)
{
    // The common reader takes the name of the payments address key as a parameter; the rest of the
    // answer is left to it.
    Kkt::JsonDeviceAnswers::readRegistrationInfo(*this, answer.object(), QStringLiteral("paymentsAddress"));
    emit changed(false);
}

// --- diagnostics --------------------------------------------------------------

QJsonObject KktDevice::ofdDiagnosticsOf(const QJsonObject &answer)
{
    // A key the register leaves out of a group it sends is null.
    return Kkt::JsonDeviceAnswers::ofdDiagnosticsOf(answer, Kkt::JsonDeviceAnswers::MissingAsNull);
}

QFuture<QJsonObject> KktDevice::ofdDiagnostics()
{
    // Uses the same task object as the regular status round and only flattens the answer
    // differently, through ofdDiagnosticsOf.
    return diagnosticsOf(ofdExchangeStatusTask, &KktDevice::ofdDiagnosticsOf);
}

} // namespace Lirion
