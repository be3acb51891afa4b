/*
 * Keeps the printers as rows of a list model, sends documents to them and gathers their separate
 * results into one future per print. A print opens an inspector keyed by the document's pointer;
 * each printer answers through printingFinished, and the last answer finishes the promise. Adding
 * and editing build a connected printer and hand it to upsertInsert or upsertUpdate, while the
 * rows themselves change in resetDevices, appendDevice, replaceDevice and takeDevice. A printer
 * that leaves the list with documents still out waits in retired until it has reported them.
 */
#include "kkt/printing/baseprintfactory.h"

#include <QDateTime>
#include <QPointer>
#include <QDebug>
#include <QUuid>

#include "kkt/device/ifactory.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/printing/printingexception.h"
#include "kkt/printing/sposprinter.h"
#include "shared/handoff.h"
#include "kkt/printing/systemprinter.h"
#include "kkt/printing/zplprinter.h"
#include "kkt/shared/appexception.h"

namespace Printing {

namespace {

// Gives bad input back as an already failed future, so that callers handle it like a failed store.
// The promise must be finished before it goes out of scope, because destroying an unfinished
// QPromise cancels its future.
template<typename T>
QFuture<T> printFactoryFailed(const QString &message)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(KktPrintingShared::TextException(message, QString()));
    promise.finish();
    return future;
}

} // namespace

// --- PrintTaskInspector ----------------------------------------------------------

void PrintTaskInspector::printtingFinished(IPrinterDevice *device, bool ok)
{
    // Only the first report of a printer marked Started counts; a repeated one, or one from a
    // printer this print did not ask, changes nothing.
    const auto it = states.find(device);
    if (it == states.end() || it.value() != Started)
        return;
    it.value() = ok ? Succeeded : Failed;
    if (ok)
        printed.append(device->uuid);
    else
        failures.append({device->name, device->address(), device->failureReason()});
}

// One printer that failed or is still out makes this false; with no states at all it is true.
bool PrintTaskInspector::allOk() const
{
    for (ETaskState state : states)
        if (state != Succeeded)
            return false;
    return true;
}

// Finishes once no printer is left in Started. With one printer Succeeded and another Started it
// returns false; when the second one fails, the promise ends with ok false, one entry in printed
// and one in failures.
bool PrintTaskInspector::tryFinish()
{
    for (ETaskState state : states)
        if (state == Started)
            return false;
    finishNow(allOk());
    return true;
}

// Can be called repeatedly: the promise is dropped at the end, so later calls return at once. The
// result goes in before finish(), as a finished future accepts no more.
void PrintTaskInspector::finishNow(bool ok)
{
    if (!promise)
        return;
    if (promise->future().resultCount() == 0)
        promise->addResult(PrintOutcome{ok, failures, printed});
    promise->finish();
    promise.reset();
}

// --- BasePrintFactory -----------------------------------------------------------------

BasePrintFactory::BasePrintFactory(Kkt::IFactory *kktFactory, QObject *parent)
    : IPrintFactory(parent)
    , kktFactory(kktFactory)
{
}

// The lists are emptied and each printer is cut off from this object before it is deleted, so
// reports made during its destruction do not come back into a half-destroyed factory.
BasePrintFactory::~BasePrintFactory()
{
    const QList<IPrinterDevice *> list = devices + retired;
    devices.clear();
    retired.clear();
    for (IPrinterDevice *device : list) {
        device->disconnect(this);
        delete device;
    }
    // Prints still waiting for a report end with ok false, together with whatever was collected so
    // far, so that no caller waits for ever.
    for (PrintTaskInspector &inspector : inspectors)
        inspector.finishNow(false);
    inspectors.clear();
}

int BasePrintFactory::rowCount(const QModelIndex &) const
{
    return int(devices.size());
}

QVariant BasePrintFactory::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which at() gives null, and the answer is an empty variant.
    const IPrinterDevice *device = at(index.row());
    if (!device)
        return {};
    switch (role) {
    case UuidRole: return device->uuid;
    case NameRole: return device->name;
    case TypeRole: return device->type;
    case JsonDataRole: return device->data;
    case ActionsRole: return device->jsonActions();
    case InfoRole: return device->info();
    default: return {};
    }
}

QHash<int, QByteArray> BasePrintFactory::roleNames() const
{
    return {{UuidRole, "uuid"},         {NameRole, "name"},       {TypeRole, "type"},
            {JsonDataRole, "jsonData"}, {ActionsRole, "actions"}, {InfoRole, "info"}};
}

bool BasePrintFactory::canPrintDoc(QSharedPointer<Printing::AbstractPrintableDocument> doc) const
{
    for (const IPrinterDevice *device : devices)
        if (device->canHandleDocument(doc))
            return true;
    return false;
}

bool BasePrintFactory::canOpenCashdraw() const
{
    for (const IPrinterDevice *device : devices)
        if (device->actions() & IPrinterDevice::Cashdrawer)
            return true;
    return false;
}

// Searches the listed printers only; a retired one is not found, even while its documents are out.
IPrinterDevice *BasePrintFactory::byUuid(const QString &uuid) const
{
    for (IPrinterDevice *device : devices)
        if (device->uuid == uuid)
            return device;
    return nullptr;
}

int BasePrintFactory::indexOf(const QString &uuid) const
{
    for (int row = 0; row < devices.size(); ++row)
        if (devices.at(row)->uuid == uuid)
            return row;
    return -1;
}

IPrinterDevice *BasePrintFactory::at(int row) const
{
    return row >= 0 && row < devices.size() ? devices.at(row) : nullptr;
}

// Makes a printer of the class named by "type", or returns null for any other type. It gets a new
// uuid and the current time in both stamps, even if the JSON brings a uuid; upsert puts the old
// identity back for an edit. The caller owns the result, which is neither connected nor listed
// yet.
IPrinterDevice *BasePrintFactory::createDevice(QJsonObject json) const
{
    const QString type = json.value(QLatin1String("type")).toString();
    IPrinterDevice *device = nullptr;
    if (type == QLatin1String("pos"))
        device = new SPosPrinter(json);
    else if (type == QLatin1String("system"))
        device = new SystemPrinter(json);
    else if (type == QLatin1String("zpl"))
        device = new ZplPrinter(json);
    else if (type == QLatin1String("kkt"))
        device = new KktPrinter(json, kktFactory);
    else
        return nullptr;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Removed only after the constructor has received the whole JSON; data then holds the settings
    // without the three keys.
    json.remove(QLatin1String("uuid"));
    json.remove(QLatin1String("name"));
    json.remove(QLatin1String("type"));
    device->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    device->terminal_user_id = device->isShared() ? 0 : terminalUserId;
    device->data = json;
    device->created_at = now;
    device->updated_at = now;
    return device;
}

// Call this once for each printer. Qt::UniqueConnection guards the first two connections against
// doubling, but Qt cannot compare lambdas, so a second call would emit each error twice.
void BasePrintFactory::makeConnections(IPrinterDevice *device)
{
    connect(device, &IPrinterDevice::printingFinished, this, &BasePrintFactory::onPrintingFinished,
            Qt::UniqueConnection);
    connect(device, &IPrinterDevice::changed, this, qOverload<bool>(&BasePrintFactory::deviceChanged),
            Qt::UniqueConnection);
    connect(
        device, &IPrinterDevice::error, device,
        [this, device](const QString &message) {
            emit error(tr("\"%1\" произошла ошибка: %2").arg(device->name, message));
        },
        Qt::DirectConnection);
}

// A JSON with a uuid replaces that printer, one without adds a new printer. An edit builds a
// second object and leaves the old one in its row until the list is told to replace it.
QFuture<IPrinterDevice *> BasePrintFactory::upsert(const QJsonObject &json)
{
    const QString uuid = json.value(QLatin1String("uuid")).toString();
    if (!uuid.isEmpty()) {
        IPrinterDevice *old = byUuid(uuid);
        if (!old)
            return printFactoryFailed<IPrinterDevice *>(tr("Устройство не найдено"));
        const qint64 createdAt = old->created_at;
        const int row = indexOf(uuid);
        IPrinterDevice *device = createDevice(json);
        if (!device)
            return printFactoryFailed<IPrinterDevice *>(tr("Неизвестный тип устройства"));
        // createDevice has just given a new uuid and creation time. The old ones are restored
        // because replaceDevice finds the row by uuid; updated_at keeps the current time.
        device->uuid = uuid;
        device->created_at = createdAt;
        makeConnections(device);
        return dropIfNotListed(upsertUpdate(device, row), device);
    }
    IPrinterDevice *device = createDevice(json);
    if (!device)
        return printFactoryFailed<IPrinterDevice *>(tr("Неизвестный тип устройства"));
    makeConnections(device);
    return dropIfNotListed(upsertInsert(device), device);
}

// Passes a stored printer through untouched; after a failure it deletes the new one, unless the
// list holds it, and hands the failure on.
QFuture<IPrinterDevice *> BasePrintFactory::dropIfNotListed(QFuture<IPrinterDevice *> stored, IPrinterDevice *device)
{
    // Without a context, so that a future the subclass has already finished
    // stays finished; the deletion itself waits for the list's thread.
    const QPointer<IPrinterDevice> guard(device);
    // Both the printer and the list may be gone by the time the store fails or the queued call
    // runs, hence the guarded pointers.
    const QPointer<BasePrintFactory> list(this);
    return chain(stored).onFailed([guard, list]() -> IPrinterDevice * {
        if (list) {
            postQueued(list.data(), [guard, list] {
                // Not stored: the printer never entered the list.
                if (guard && list && !list->devices.contains(guard.data()))
                    delete guard.data();
            });
        }
        // Rethrows the original failure; returning a value here would turn it into a success for
        // the caller.
        throw;
    });
}

// An unknown uuid gives row -1, hence a null printer and a failed future. The row itself stays
// until takeDevice is called.
QFuture<void> BasePrintFactory::remove(const QString &uuid)
{
    IPrinterDevice *device = at(indexOf(uuid));
    if (!device)
        return printFactoryFailed<void>(tr("Устройство не найдено"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    device->updated_at = now;
    device->deleted_at = now;
    return removeDevice(device);
}

// Works only as a slot, since the printer is taken from sender(); a plain call does nothing. A
// change to be saved goes to updateDevice, any other just refreshes the row, with an empty role
// list meaning all roles.
void BasePrintFactory::deviceChanged(bool needSave)
{
    auto *device = qobject_cast<IPrinterDevice *>(sender());
    if (!device)
        return;
    if (needSave) {
        updateDevice(device);
        return;
    }
    const int row = indexOf(device->uuid);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0), {});
}

void BasePrintFactory::deviceChanged()
{
    deviceChanged(false);
}

// Prepares the one inspector of this document, reusing an entry that is still there. The earlier
// caller then gets ok false with what was collected up to now, and the new print starts with empty
// lists and its own promise.
PrintTaskInspector &BasePrintFactory::beginCollection(Printing::AbstractPrintableDocument *doc)
{
    PrintTaskInspector &inspector = inspectors[doc];
    // A second print of a document still out ends the first caller's wait.
    inspector.finishNow(false);
    inspector.states.clear();
    inspector.failures.clear();
    inspector.printed.clear();
    inspector.promise = QSharedPointer<QPromise<PrintOutcome>>::create();
    inspector.promise->start();
    return inspector;
}

namespace {

QFuture<PrintOutcome> printFactoryOutcome(bool ok)
{
    QPromise<PrintOutcome> promise;
    promise.start();
    promise.addResult(PrintOutcome{ok, {}});
    promise.finish();
    return promise.future();
}

QFuture<bool> printFactoryOk(QFuture<PrintOutcome> outcome)
{
    return chain(outcome).then(QtFuture::Launch::Sync, [](const PrintOutcome &result) { return result.ok; });
}

} // namespace

QFuture<bool> BasePrintFactory::printDocument(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    return printFactoryOk(printDocumentOutcome(doc));
}

QFuture<bool> BasePrintFactory::printDocument(QString uuid, QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    return printFactoryOk(printDocumentOutcome(uuid, doc));
}

// Sends the document to each listed printer that can handle it, except those whose uuid is in
// skip; ok is true only if all of them succeed. Suppose A and B can handle it: skipping A prints
// on B alone, skipping both gives true at once, and if no printer can handle it the result is
// false.
QFuture<PrintOutcome> BasePrintFactory::printDocumentOutcome(QSharedPointer<Printing::AbstractPrintableDocument> doc,
                                                             const QSet<QString> &skip)
{
    if (devices.isEmpty() || !doc)
        return printFactoryOutcome(false);
    PrintTaskInspector &inspector = beginCollection(doc.get());
    const QFuture<PrintOutcome> future = inspector.promise->future();
    QList<IPrinterDevice *> takers;
    bool passedOver = false;
    for (IPrinterDevice *device : devices) {
        if (!device->canHandleDocument(doc))
            continue;
        if (skip.contains(device->uuid)) {
            passedOver = true;
            continue;
        }
        // All takers are marked before the first one prints. A printer that reported straight away
        // would otherwise find no other in Started and finish the whole print with its own result.
        inspector.printtingStarted(device);
        takers << device;
    }
    if (takers.isEmpty()) {
        // Every printer that takes it has printed it already.
        inspector.finishNow(passedOver);
        inspectors.remove(doc.get());
        return future;
    }
    // From here on the inspector is not touched: a report made inside print() may already have
    // finished and erased it, which is why the future was taken earlier.
    for (IPrinterDevice *device : takers) {
        qDebug().noquote() << Q_FUNC_INFO
                           << QStringLiteral("PrintService::print document type %2 on printer: %1")
                                  .arg(device->name)
                                  .arg(int(doc->type()));
        device->print(doc);
    }
    return future;
}

// Prints on one chosen printer without asking canHandleDocument. An unknown uuid throws from the
// call itself, not through the future, and is checked before the document.
QFuture<PrintOutcome> BasePrintFactory::printDocumentOutcome(QString uuid,
                                                             QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    IPrinterDevice *device = byUuid(uuid);
    if (!device)
        throw PrintingException(PrintingException::PrinterNotSelected);
    if (!doc)
        return printFactoryOutcome(false);
    PrintTaskInspector &inspector = beginCollection(doc.get());
    const QFuture<PrintOutcome> future = inspector.promise->future();
    inspector.printtingStarted(device);
    device->print(doc);
    return future;
}

// Throws when the list is empty, but finishes normally if no printer has a cash drawer. The ready
// future tells only that the requests were made, not that a drawer opened.
QFuture<void> BasePrintFactory::openCashdrawer()
{
    if (devices.isEmpty())
        throw PrintingException(PrintingException::SettingsNotFound);
    const QList<IPrinterDevice *> list = devices;
    for (IPrinterDevice *device : list) {
        if (!(device->actions() & IPrinterDevice::Cashdrawer))
            continue;
        device->openCashdrawer();
        qDebug().noquote() << Q_FUNC_INFO << QStringLiteral("PrintService:: open cashdrawer on printer: %1").arg(device->name);
    }
    return QtFuture::makeReadyFuture();
}

// Needs to run as a slot, because sender() names the printer. A document with no inspector is
// ignored, yet the printer may still be released, as this can be its last one out. Release comes
// last because the inspector reads the printer's name and failure reason.
void BasePrintFactory::onPrintingFinished(QSharedPointer<Printing::AbstractPrintableDocument> doc, bool ok)
{
    auto *device = static_cast<IPrinterDevice *>(sender());
    const auto it = inspectors.find(doc.get());
    if (it != inspectors.end()) {
        it.value().printtingFinished(device, ok);
        if (it.value().tryFinish())
            inspectors.erase(it);
    }
    releaseRetired(device);
}

// Takes over the new list and retires the printers missing from it, after the model has been
// reset, so that no row points to a deleted one. Connecting the new printers is left to the
// caller; without makeConnections their reports would not arrive.
void BasePrintFactory::resetDevices(const QList<IPrinterDevice *> &list)
{
    beginResetModel();
    const QList<IPrinterDevice *> old = devices;
    devices = list;
    endResetModel();
    for (IPrinterDevice *device : old)
        if (!list.contains(device))
            retire(device);
}

void BasePrintFactory::appendDevice(IPrinterDevice *device)
{
    ++listChanges;
    // The new row's number is the size before the append: with two printers it is row 2.
    beginInsertRows(QModelIndex(), int(devices.size()), int(devices.size()));
    devices.append(device);
    endInsertRows();
}

// False means the uuid is no longer listed; the new printer is then not taken over. Passing the
// printer already in the row changes nothing and returns true.
bool BasePrintFactory::replaceDevice(IPrinterDevice *device)
{
    const int row = indexOf(device->uuid);
    if (row < 0)
        return false;
    IPrinterDevice *old = devices.at(row);
    if (old == device)
        return true;
    ++listChanges;
    devices[row] = device;
    emit dataChanged(index(row, 0), index(row, 0), {});
    retire(old);
    return true;
}

// The row goes before the printer is retired, since retire may delete it at once.
bool BasePrintFactory::takeDevice(const QString &uuid)
{
    const int row = indexOf(uuid);
    if (row < 0)
        return false;
    ++listChanges;
    beginRemoveRows(QModelIndex(), row, row);
    IPrinterDevice *device = devices.takeAt(row);
    endRemoveRows();
    retire(device);
    return true;
}

// Takes ownership of a printer that must already be out of devices: it is deleted now or after its
// last report.
void BasePrintFactory::retire(IPrinterDevice *device)
{
    if (!device)
        return;
    if (!device->hasDocumentsOut()) {
        // Its documents still out are reported (as failed) while it goes.
        delete device;
        return;
    }
    // A register prints what it was given whatever the list does: the
    // printer stays to report it. Only its outcomes still reach the list.
    disconnect(device, &IPrinterDevice::changed, this, nullptr);
    // The error lambda has the printer itself as receiver, so it is cut by signal; this drops all
    // other listeners of error too.
    disconnect(device, &IPrinterDevice::error, nullptr, nullptr);
    retired.append(device);
}

// A printer still in the list is left alone, since removeOne finds only retired ones; a retired
// one with more documents out stays for its next report.
void BasePrintFactory::releaseRetired(IPrinterDevice *device)
{
    if (device->hasDocumentsOut() || !retired.removeOne(device))
        return;
    // It is still emitting the report that ended its last document.
    device->disconnect(this);
    device->deleteLater();
}

} // namespace Printing
