/*
 * Runs tasks on the register: a task is built into a command and a JSON body, the transport posts
 * it, and the reply, or the exception in its place, becomes a code, a text and a document for the
 * signals. Journalled tasks hand their body to sendJournalled() together with the function that
 * sends it; the others are sent at once. The busy state begins just before that and ends in
 * finishTask(), so the two must stay paired. Three fixed status tasks are tied by pointer to the
 * readers that fill the device's fields. A lost outcome is marked in the document, because the
 * register may have done the command.
 */
#include "kkt/kassatka/kassatkakktdevice.h"
#include "kkt/device/futurewhendone.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QUuid>
#include <QtDebug>

#include "kkt/shared/appexception.h"
#include "kkt/shared/networkexception.h"
#include "services/logs/logger.h"
#include "shared/textexcerpt.h"

namespace {

// A whole JSON number as an int; anything else 0.
int kassatkaInt(const QJsonValue &value)
{
    return value.isDouble() ? value.toInt() : 0;
}

} // namespace

namespace Kassatka {

// The three status tasks are created once and live as long as the device. In taxationNames the
// position is the bit number used by readTableData(), so the empty name at position 3 must stay to
// keep the later names on their bits.
KktDevice::KktDevice(const QJsonObject &settings, QObject *parent)
    : Kkt::IDevice(settings, Kkt::IDevice::Kassatka, parent)
    , longStatusTask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject(), QStringLiteral("LongDeviceStatus")))
    , exchangeStatusTask(
          QSharedPointer<Kkt::CustomTask>::create(QJsonObject(), QStringLiteral("GetFDOExchangeStatus")))
    , tableDataTask(QSharedPointer<Kkt::CustomTask>::create(
          QJsonObject{{QStringLiteral("Table"), 100}, {QStringLiteral("Row"), 1}}, QStringLiteral("GetTableData")))
    , fnWarningTexts{{1, tr("Срочная замена КС (до окончания срока действия 3 дня)")},
                     {2, tr("Исчерпание ресурса КС (до окончания срока действия 30 дней)")},
                     {4, tr("Переполнение памяти ФН (Архив ФН заполнен на 90 %)")},
                     {8, tr("Превышено время ожидания ответа ОФД")},
                     {128, tr("Критическая ошибка ФН")}}
    , taxationNames{QStringLiteral("osn"),         QStringLiteral("usnIncome"),
                    QStringLiteral("usnIncomeOutcome"), QString(),
                    QStringLiteral("esnAgriculture"), QStringLiteral("patent")}
{
    // A setting that is missing or not a string reads as an empty text; an empty address later
    // makes kktConnect() fail without sending.
    const auto text = [&settings](const char *key) { return settings.value(QLatin1String(key)).toString(); };
    transport.setConnectionParams(text("address"), text("certificate"), text("private_key"), text("user_id"),
                                  text("name_device"));
    // The handlers are keyed by the address of the task object, so statusCommand() and
    // statusInfoCommands() must hand out these same objects and not equal copies. A further status
    // command needs a member, a handler here and a place in that list.
    statusHandlers.insert(longStatusTask.get(), [this](const QJsonDocument &answer) { readLongStatus(answer); });
    statusHandlers.insert(exchangeStatusTask.get(),
                          [this](const QJsonDocument &answer) { readExchangeStatus(answer); });
    statusHandlers.insert(tableDataTask.get(), [this](const QJsonDocument &answer) { readTableData(answer); });
}

KktDevice::~KktDevice() = default;

QSharedPointer<Kkt::ITask> KktDevice::statusCommand() const
{
    return longStatusTask;
}

QList<QSharedPointer<Kkt::ITask>> KktDevice::statusInfoCommands() const
{
    return {longStatusTask, exchangeStatusTask, tableDataTask};
}

QJsonObject KktDevice::payloadOf(const QJsonObject &answer)
{
    const QJsonValue response = answer.value(QStringLiteral("Response"));
    return response.isObject() ? response.toObject() : answer;
}

QFuture<bool> KktDevice::kktConnect()
{
    if (transport.address().isEmpty()) {
        const QString text = tr("ККТ не готов, возможно не заданы настройки");
        emit error(text);
        qCritical().noquote() << Q_FUNC_INFO << text;
        return QtFuture::makeReadyFuture(false);
    }
    // QPromise can only be moved, so it is shared: the callback still needs it after this method
    // has returned the future.
    const auto promise = QSharedPointer<QPromise<bool>>::create();
    promise->start();
    Kkt::whenDone(transport.noOperation(), this, [this, promise](const QFuture<KassatkaKkt_driver::KassatkaAnswer> &check) {
        bool ok = false;
        // A future that ended with an exception holds no result, and result() must not be asked
        // for one.
        if (check.resultCount() > 0) {
            const KassatkaKkt_driver::KassatkaAnswer answer = check.result();
            ok = answer.errorCode == 0;
            // The owner is told why the register could not be reached (a
            // certificate refused, say) when the answer tells.
            const bool named = !answer.outcomeUnknown || answer.tls != KassatkaKkt_driver::TlsFailure::None;
            // The reason is empty after a success, which clears an earlier one, and also when the
            // link broke with no TLS cause to name.
            setConnectFailure(!ok && named ? answer.error : QString());
            setConnected(ok);
        }
        // A check that timed out answers false and leaves the flag as it
        // was: whether the register is there is not known.
        promise->addResult(ok);
        promise->finish();
    });
    return promise->future();
}

QFuture<bool> KktDevice::kktDisconnect()
{
    // Each command is an HTTP request of its own, so there is no session to close.
    return QtFuture::makeReadyFuture(true);
}

void KktDevice::taskExecute(const QSharedPointer<Kkt::ITask> &task)
{
    // Nothing is sent for this kind: it is answered at once with code 0 and an empty document,
    // without the busy state or the journal.
    if (task && task->kind == Kkt::AcceptMarkingCodes) {
        emit _taskExecuted(task, QJsonDocument(), 0, QString());
        return;
    }
    // A print that would send nothing of its document fails: it is never
    // reported as printed.
    if (task && task->kind == Kkt::Print) {
        const auto *print = dynamic_cast<const Kkt::PrintTask *>(task.get());
        if (print && !TaskBuilder::printsWhole(*print)) {
            emit _taskExecuted(task, QJsonDocument(), KassatkaKkt_driver::unsupportedCode, noTextPrintedText());
            return;
        }
    }
    // This id joins the journal's start and end of one task. It is not the "RequestId" in the
    // body: the driver stamps a fresh one into each request.
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const TaskBuilder::Request request = taskBuilder.fromITask(task, receiptLineLengthPix());
    // An empty command means the builder has none for this task. Like the exits above, this one
    // comes before setBusy(true), as finishTask(), which ends the busy state, will not run.
    if (request.first.isEmpty()) {
        emit _taskExecuted(task, QJsonDocument(), KassatkaKkt_driver::unsupportedCode,
                           tr("Операция не поддерживается"));
        return;
    }
    setBusy(true);
    // Everything is captured by value, so the function can run after this method has returned, and
    // the task stays alive until its reply is handled.
    const auto send = [this, task, requestId, request] {
        Kkt::whenDone(transport.execTask(request.first, request.second), this,
                      [this, task, requestId](const QFuture<KassatkaKkt_driver::KassatkaAnswer> &reply) {
                          finishTask(task, requestId, reply);
                      });
    };
    if (!task->journal) {
        send();
        return;
    }
    // The command goes with the body, so that a repeat of the journal row
    // reaches the same command.
    QJsonObject body = request.second;
    // Only the journal's copy gets this key; the function above still posts the body without it.
    body.insert(TaskBuilder::commandKey(), request.first);
    sendJournalled(task, requestId, task->getNameTask(), QJsonDocument(body), send);
}

QJsonObject KktDevice::taskWarnings(const Kkt::ITask &task) const
{
    QJsonObject warnings = Kkt::IDevice::taskWarnings(task);
    // Unlike a print task, which fails when its text cannot be printed whole, a sale is still sent
    // and only carries these warnings. The keys are added only when true, so a missing key means
    // there is nothing to report.
    if (const auto *sell = dynamic_cast<const Kkt::BaseSellTask *>(&task)) {
        if (!TaskBuilder::printsWhole(sell->preItems))
            warnings.insert(QStringLiteral("preTextNotPrinted"), true);
        if (!TaskBuilder::printsWhole(sell->postItems))
            warnings.insert(QStringLiteral("postTextNotPrinted"), true);
    }
    return warnings;
}

// The common end of each request that was sent. It must reach setBusy(false) and the signals on
// every path, which is why the last catch takes any exception.
void KktDevice::finishTask(const QSharedPointer<Kkt::ITask> &task, const QString &requestId,
                           const QFuture<KassatkaKkt_driver::KassatkaAnswer> &reply)
{
    QJsonDocument document;
    // Stays in force when no result came and the exception carries no network code.
    int code = Kkt::IDevice::unknownErrorCode;
    QString text;
    bool unknown = false;
    if (reply.resultCount() > 0) {
        const KassatkaKkt_driver::KassatkaAnswer answer = reply.result();
        // The driver has read the body already; only a short text that it
        // did not take for the register's answer is looked at again.
        document = answer.document;
        // An HTTP 5xx reply is such a case: the driver keeps its text but no document. A short
        // JSON body is read here, while an object cut off in the middle does not parse and stays
        // null.
        if (document.isNull() && answer.answer.size() <= KassatkaKkt_driver::keptAnswerBytes)
            document = QJsonDocument::fromJson(answer.answer.toUtf8());
        code = answer.errorCode;
        text = answer.error;
        unknown = answer.outcomeUnknown;
        if (unknown && !answer.answer.isEmpty() && !document.isObject()) {
            // Not the register's JSON: the text is kept for the journal.
            document = QJsonDocument(QJsonObject{{QStringLiteral("answer"), answer.answer}});
        }
        // The register's own error could have the same number, but it comes with a known outcome,
        // so both conditions are needed.
        if (code == KassatkaKkt_driver::malformedAnswerCode && unknown)
            NV_LOG_CRITICAL("[KKT][Kassatka] op=task status=malformed-answer device="
                            << kktName() << " task=" << task->getNameTask()
                            << " answer=" << TextExcerpt::of(answer.answer));
    } else {
        // No answer: the request timed out after it was sent, or failed
        // before. A time-out's outcome is unknown; it ends here and is never
        // sent again.
        try {
            // Called to rethrow the exception stored in the future; the copy shares its state and
            // is needed because waitForFinished() is not const. If nothing is thrown, the two
            // lines below give the unknown error.
            QFuture<KassatkaKkt_driver::KassatkaAnswer>(reply).waitForFinished();
            text = tr("Неизвестная ошибка ККТ");
            unknown = true;
        } catch (const KktPrintingShared::NetworkException &e) {
            code = int(e.error());
            // The network code decides: a time-out (4) may have come after sending, so the outcome
            // is unknown, while a refused connection (1) means nothing went out and the
            // exception's own text is kept.
            unknown = KassatkaKkt_driver::mayHaveBeenSent(code);
            text = unknown ? KassatkaKkt_driver::outcomeUnknownText() : e.message();
        } catch (const KktPrintingShared::AppException &e) {
            text = e.message();
            unknown = true;
        } catch (...) {
            text = tr("Неизвестная ошибка ККТ");
            unknown = true;
        }
    }
    // Done after all branches, so that the journal and the task's owner get the same marked
    // document.
    if (unknown)
        document = markOutcomeUnknown(document);
    // Ends the state begun in taskExecute(), before the signals, so that code they call directly
    // already finds the device free.
    setBusy(false);
    if (task->journal)
        emit taskEndExecute(requestId, document, code, text);
    emit _taskExecuted(task, document, code, text);
}

void KktDevice::readLongStatus(const QJsonDocument &answer)
{
    const QJsonObject payload = payloadOf(answer.object());
    const QJsonObject status = payload.value(QStringLiteral("Status")).toObject();

    // A missing or ill-typed mode reads as 0 and so as closed; a mode not named here counts as
    // opened.
    const int mode = kassatkaInt(status.value(QStringLiteral("Mode")));
    if (mode == 0 || mode == 4 || mode == 255)
        m_shiftStateName = QStringLiteral("closed");
    else if (mode == 3)
        m_shiftStateName = QStringLiteral("expired");
    else
        m_shiftStateName = QStringLiteral("opened");

    const QJsonObject date = status.value(QStringLiteral("CurrentDate")).toObject();
    const QJsonObject time = status.value(QStringLiteral("CurrentTime")).toObject();
    // Two-digit year: 24 becomes 2024. Without a date in the answer, month and day are 0, the date
    // is invalid and the clock check below is skipped.
    const QDate registerDate(kassatkaInt(date.value(QStringLiteral("Year"))) + 2000,
                             kassatkaInt(date.value(QStringLiteral("Month"))),
                             kassatkaInt(date.value(QStringLiteral("Day"))));
    const QTime registerTime(kassatkaInt(time.value(QStringLiteral("Hour"))),
                             kassatkaInt(time.value(QStringLiteral("Minute"))),
                             kassatkaInt(time.value(QStringLiteral("Second"))));
    m_deviceDateTime = QDateTime(registerDate, registerTime, Qt::LocalTime);
    // The difference counts in both directions, and exactly 300 seconds is still accepted.
    if (m_deviceDateTime.isValid()
        && qAbs(QDateTime::currentDateTime().msecsTo(m_deviceDateTime)) > qint64(clockToleranceS) * 1000)
        emit dateTimeIsError(m_deviceDateTime);

    // Cleared first, because the parts are appended and a second reading would double the text.
    // They are joined without a separator: "3", "." and "1" give "3.1".
    configuration_version.clear();
    for (const QJsonValue &part : status.value(QStringLiteral("Version")).toArray())
        configuration_version += part.toString();

    ffd_version = QStringLiteral("1.2");
    m_fnFfdVersion = QStringLiteral("1.2");
    m_firmwareVersion = QStringLiteral("1.2");
    m_receiptLineLength = 80;

    fn_number.clear();
    // The number comes as an array of character codes: 57, 50, 56 gives "928". Field 16 in
    // readTableData() writes the same member, so the answer read later decides it.
    for (const QJsonValue &code : payload.value(QStringLiteral("FNSerialNumber")).toArray())
        fn_number += QChar(char16_t(kassatkaInt(code)));

    const int fnStatus = kassatkaInt(status.value(QStringLiteral("FNStatus")));
    // A status without an entry, 0 included, gives an empty text and so clears an earlier warning.
    m_fnLivePhase = fnWarningTexts.value(fnStatus);
    // The status holds the register's clock, not the fiscal storage's
    // validity: that date stays unknown (0, shown as "—").
    fn_validity_date = 0;
    m_fnNeedReplacement = fnStatus == 1;
    m_fnResourceExhausted = fnStatus == 2;
    m_fnMemoryOverflow = fnStatus == 4;
    m_fnOfdTimeout = fnStatus == 8;
    m_fnCriticalError = fnStatus == 128;
    emit changed(false);
}

void KktDevice::readExchangeStatus(const QJsonDocument &answer)
{
    const QJsonObject status = payloadOf(answer.object()).value(QStringLiteral("Status")).toObject();
    // Missing numbers read as 0, so an answer without "Status" clears both counters and sets the
    // link error below; the next answer with a status removes it.
    not_sent_first_doc_number = status.value(QStringLiteral("DocumentNumber")).toInteger();
    not_sent_count = status.value(QStringLiteral("SendQueueLen")).toInteger();
    network_error = status.isEmpty() ? tr("Отсутствует канал связи") : QString();
    emit changed(false);
}

void KktDevice::readTableData(const QJsonDocument &answer)
{
    const QJsonArray values = payloadOf(answer.object()).value(QStringLiteral("Values")).toArray();
    // Only the fields present in the answer are written; the others keep their last values. An
    // entry without a usable "Field" reads as 0 and is ignored.
    for (const QJsonValue &entry : values) {
        const QJsonObject field = entry.toObject();
        const QJsonValue value = field.value(QStringLiteral("Value"));
        // Empty unless the value is a JSON string, since toString() converts no numbers; field 4
        // therefore has its own reading of a number.
        const QString text = value.toString();
        switch (kassatkaInt(field.value(QStringLiteral("Field")))) {
        case 1: organization_inn = text; break;
        case 2: {
            // The old number is kept for the signal. The first reading, when there was none yet,
            // does not count as a change.
            const QString old = serial_number;
            serial_number = text;
            if (!old.isEmpty() && old != text)
                emit serialNumberActuallyChanged(old, text);
            break;
        }
        case 3: registration_number = text; break;
        case 4: {
            const int bits = value.isString() ? text.toInt() : value.toInt();
            QJsonArray names;
            // Each set bit adds the name at its position: 41 is 32 + 8 + 1, so bits 0 and 5 give
            // "osn" and "patent", and bit 3 is dropped because its name is empty.
            for (int bit = 0; bit < taxationNames.size(); ++bit) {
                if ((bits & (1 << bit)) && !taxationNames.at(bit).isEmpty())
                    names.append(taxationNames.at(bit));
            }
            taxation_types = names;
            break;
        }
        case 6: organization_name = text; break;
        case 7: organization_address = text; break;
        case 13: ofd_name = text; break;
        case 16: fn_number = text; break;
        default: break;
        }
    }
    emit changed(false);
}

QFuture<QJsonObject> KktDevice::ofdDiagnostics()
{
    // Works on the raw answer and touches no field of the device. The error keys appear only for a
    // non-zero "Error" inside "Response".
    return diagnosticsOf(exchangeStatusTask, [](const QJsonObject &answer) {
        QJsonObject result;
        const QJsonObject response = answer.value(QStringLiteral("Response")).toObject();
        const int error = kassatkaInt(response.value(QStringLiteral("Error")));
        if (error != 0) {
            result.insert(QStringLiteral("ErrorCode"), error);
            result.insert(QStringLiteral("ErrorMessages"),
                          response.value(QStringLiteral("ErrorMessages")).toArray());
        }
        const QJsonValue status = payloadOf(answer).value(QStringLiteral("Status"));
        // The count is added only when the register gave it, so a missing key means not known,
        // which a 0 would hide.
        if (status.isObject() && status.toObject().contains(QStringLiteral("SendQueueLen")))
            result.insert(QStringLiteral("notSentCount"), status.toObject().value(QStringLiteral("SendQueueLen")));
        return result;
    });
}

} // namespace Kassatka
