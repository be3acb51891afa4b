/*
 * Prints by handing documents to a fiscal register as tasks and reporting how each one ended.
 * print() finds the register and printAs() records the task in pending before queuing it. The
 * outcome can arrive by the register's signal or by the queue's future; both lead to finishTask(),
 * where the first to arrive removes the entry and reports. Drawer tasks stay out of pending and
 * answer through their own future.
 */
#include "kkt/printing/kktprinter.h"

#include <QDebug>

#include "kkt/device/idevice.h"
#include "kkt/device/ifactory.h"
#include "kkt/tasks/tasks.h"
#include "shared/ownerlink.h"

namespace Printing {

KktPrinter::KktPrinter(const QJsonObject &json, Kkt::IFactory *kktFactory, QObject *parent)
    : IPrinterDevice(json, parent)
    , kktUuid(json.value(QLatin1String("kkt_uuid")).toString())
    , typePrint(json.value(QLatin1String("type_print")).toString())
    , kktFactory(kktFactory)
{
}

KktPrinter::~KktPrinter()
{
    // The map is copied and emptied first, so a slot that asks hasDocumentsOut() during these
    // signals gets false and a late answer finds no entry to report twice.
    const auto unreported = pending;
    pending.clear();
    m_failureReason = noAnswerText();
    for (auto it = unreported.cbegin(); it != unreported.cend(); ++it)
        emit printingFinished(it.value(), false);
    m_failureReason.clear();
}

QString KktPrinter::noAnswerText()
{
    return tr("ответ ККТ не получен: проверьте, напечатан ли документ");
}

void KktPrinter::refuse(const QSharedPointer<Printing::AbstractPrintableDocument> &doc, const QString &reason)
{
    m_failureReason = reason;
    // The signal goes out before print() returns, so callers must be ready for a failure inside
    // the call.
    emit printingFinished(doc, false);
    m_failureReason.clear();
}

Kkt::IDevice *KktPrinter::lookUpKkt()
{
    Kkt::IDevice *listed = kktFactory ? kktFactory->byUuid(kktUuid) : nullptr;
    if (listed != kkt.data()) {
        // The list holds another object now (or none): a replaced register
        // still reports the tasks it has, so its connection stays.
        kkt = listed;
    }
    // Runs on every lookup; the unique connection in connectKkt() keeps one report from arriving
    // several times.
    if (kkt)
        connectKkt(kkt);
    return kkt;
}

void KktPrinter::connectKkt(Kkt::IDevice *device)
{
    if (!device)
        return;
    connect(device, &Kkt::IDevice::_taskExecuted, this, &KktPrinter::onKKTTaskExecuted, Qt::UniqueConnection);
}

int KktPrinter::actions() const
{
    // Falls back to the list without binding, so the answer is right even before the first print
    // has bound a register.
    const Kkt::IDevice *device = kkt ? kkt.data() : (kktFactory ? kktFactory->byUuid(kktUuid) : nullptr);
    return device && device->isHaveCashdraw ? Cashdrawer : NoAction;
}

bool KktPrinter::isShared() const
{
    return kkt ? kkt->isShared() : false;
}

void KktPrinter::print(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    if (!doc)
        return;
    if (!lookUpKkt()) {
        qWarning().noquote() << "KktPrinter: no register" << kktUuid;
        refuse(doc, tr("ККТ принтера не найдена в списке ККТ"));
        return;
    }
    // The document type is tested before "text", so a DocEgais document goes as an image whatever
    // typePrint says, even an unknown value.
    if (typePrint == QLatin1String("image") || doc->type() == DocEgais)
        printAs(doc, false);
    else if (typePrint == QLatin1String("text"))
        printAs(doc, true);
    else
        refuse(doc, tr("неизвестный способ печати на ККТ: «%1»").arg(typePrint));
}

void KktPrinter::printAs(QSharedPointer<Printing::AbstractPrintableDocument> doc, bool asJson)
{
    if (!kkt) {
        refuse(doc, tr("ККТ принтера не найдена в списке ККТ"));
        return;
    }
    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = doc;
    task->width = kkt->receiptLineLengthPix();
    task->asJson = asJson;
    const QSharedPointer<Kkt::ITask> queued = task;
    // Entered before addTask(), because a report arriving during that call would otherwise find no
    // entry and be dropped.
    pending.insert(queued, doc);
    // The report normally comes through _taskExecuted; the answer of the
    // queue also ends the job when the register went before it could
    // report (its answer then says so).
    const QFuture<void> answered =
        thenOn(this, kkt->addTask(queued, false),
               [this, queued](const Kkt::IDevice::PromiseAnswer &answer) {
                   finishTask(queued, answer.errorCode, answer.error);
               });
    onFailedOn(this, answered, [this, queued] { finishTask(queued, Kkt::IDevice::unknownErrorCode, noAnswerText()); });
}

void KktPrinter::onKKTTaskExecuted(QSharedPointer<Kkt::ITask> task, QJsonDocument, int errorCode, QString error)
{
    finishTask(task, errorCode, error);
}

void KktPrinter::finishTask(const QSharedPointer<Kkt::ITask> &task, int errorCode, const QString &error)
{
    const auto it = pending.find(task);
    if (it == pending.end())
        return;
    // The document is copied out because erase() invalidates the iterator. Erasing before the
    // signal means that a second answer for the task, even one arriving from inside a slot, finds
    // nothing.
    const QSharedPointer<Printing::AbstractPrintableDocument> doc = it.value();
    pending.erase(it);
    // The reason lives only for the emit below, so a slot must read it in a direct call. Code 5
    // without a text gives a reason that quotes the 5.
    if (errorCode == 0)
        m_failureReason.clear();
    else
        m_failureReason = error.isEmpty() ? tr("ККТ не напечатала документ (код ошибки %1)").arg(errorCode) : error;
    emit printingFinished(doc, errorCode == 0);
    m_failureReason.clear();
}

bool KktPrinter::openCashdrawer()
{
    if (!lookUpKkt())
        return false;
    // The future is dropped: true means only that a register was found, and a failure later shows
    // just in the log.
    openCashdrawerAsync();
    return true;
}

QFuture<bool> KktPrinter::openCashdrawerAsync()
{
    if (!lookUpKkt())
        return QtFuture::makeReadyFuture(false);
    // The continuations capture nothing of the printer, so they do not depend on its still
    // existing when the answer comes. An exception ends as false, like an error code.
    return chain(kkt->addTask(QSharedPointer<Kkt::OpenCashDrawTask>::create(), false))
        .then([](const Kkt::IDevice::PromiseAnswer &answer) {
            if (answer.errorCode != 0)
                qWarning() << "KktPrinter: error connected cashdrawer";
            return answer.errorCode == 0;
        })
        .onFailed([] {
            qWarning() << "KktPrinter: error connected cashdrawer";
            return false;
        });
}

} // namespace Printing
