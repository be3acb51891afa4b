/*
 * Keeps the registers as rows of a flat list model and carries each one from settings JSON to
 * deletion. upsert() builds a device, wires it with makeConnect() and hands it to the subclass's
 * storing method; the settings scan follows once that future succeeds. Signals of a wired device
 * come back as row changes, forwarded task events and error reports. A device dropped from
 * m_devices moves to m_retired, where a timer polls it until it is idle. The model change comes
 * before the retirement, so that views have let go of the row's old pointer by then.
 */
#include "kkt/device/basefactory.h"

#include <QDateTime>
#include <QPromise>
#include <QUuid>

#include "kkt/device/kktfamilies.h"
#include "kkt/shared/appexception.h"
#include "shared/ownerlink.h"

namespace {

// Gives the early exits of upsert() and remove() the same shape as a storing failure: the future
// is already finished with the exception when it is returned. No result is added, so the template
// also works for void.
template<typename T>
QFuture<T> kktFactoryFailed(const QString &message)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(KktPrintingShared::TextException(message, QString()));
    promise.finish();
    return future;
}

// Whole seconds since the epoch, the unit of created_at, updated_at and deleted_at. Two changes
// within one second get equal stamps.
qint64 kktFactoryNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

namespace Kkt {

BaseFactory::BaseFactory(QObject *parent)
    : IFactory(parent)
{
    // Lets the pointer type travel through queued connections and QVariant under its qualified
    // name, as the list's signals spell it.
    qRegisterMetaType<Kkt::IDevice *>();
    // A member is not a child by itself; as a child the timer follows the list through
    // moveToThread(). It is destroyed as a member before the QObject base deletes its children, so
    // it is not deleted twice.
    m_retireTimer.setParent(this);
    m_retireTimer.setInterval(retireCheckMs);
    connect(&m_retireTimer, &QTimer::timeout, this, &BaseFactory::checkRetired);
}

BaseFactory::~BaseFactory()
{
    m_retireTimer.stop();
    // Idleness is not awaited here. An entry whose device is already gone holds null, and deleting
    // null does nothing.
    for (const QPointer<IDevice> &device : std::as_const(m_retired))
        delete device.data();
    // The forwarding lambdas in makeConnect() hold the list as a raw pointer, so the devices have
    // to go while the list still exists.
    qDeleteAll(m_devices);
}

// Out of range gives null, which also covers the -1 of a failed indexOf().
IDevice *BaseFactory::kkt(int index) const
{
    return index >= 0 && index < m_devices.size() ? m_devices.at(index) : nullptr;
}

IDevice *BaseFactory::byUuid(const QString &uuid) const
{
    const int row = indexOf(uuid);
    return row < 0 ? nullptr : m_devices.at(row);
}

int BaseFactory::indexOf(IDevice *device) const
{
    return int(m_devices.indexOf(device));
}

// Returns the first match or -1. byUuid(), replaceDevice() and takeDevice() all find their row
// here, so uuids must stay unique: of two equal ones, the second row could not be reached.
int BaseFactory::indexOf(const QString &uuid) const
{
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i)->uuid == uuid)
            return int(i);
    }
    return -1;
}

// The first match in row order wins. Registers without a legal entity carry 0, so asking for 0
// finds the first of those.
IDevice *BaseFactory::kktByLegalEntity(int legalEntityId) const
{
    for (IDevice *device : m_devices) {
        if (device->legal_entity_id == legalEntityId)
            return device;
    }
    return nullptr;
}

int BaseFactory::size() const
{
    return int(m_devices.size());
}

// The parent is ignored because the list is flat and its rows have no children.
int BaseFactory::rowCount(const QModelIndex &) const
{
    return size();
}

// These names are what QML binds to: renaming one breaks its bindings without a compile error.
QHash<int, QByteArray> BaseFactory::roleNames() const
{
    return {
        {UuidRole, "uuid"},
        {NameRole, "name"},
        {TypeRole, "type"},
        {IsConnectedRole, "isConnected"},
        {IsBusyRole, "isBusy"},
        {LegalEntityNameRole, "legalEntityName"},
        {UserNameRole, "userName"},
        {DeviceModelRole, "deviceModel"},
        {ModelCodeRole, "modelCode"},
        {SerialNumberRole, "serialNumber"},
        {ConfigurationVersionRole, "configurationVersion"},
        {FfdVersionRole, "ffdVersion"},
        {FirmwareVersionRole, "firmwareVersion"},
        {ReceiptLineLengthRole, "receiptLineLength"},
        {ReceiptLineLengthPixRole, "receiptLineLengthPix"},
        {DeviceDateTimeRole, "deviceDateTime"},
        {FnNumberRole, "fnNumber"},
        {FnFfdVersionRole, "fnFfdVersion"},
        {FnModelRole, "fnModel"},
        {FnContainsKeysUpdaterServerUriRole, "fnContainsKeysUpdaterServerUri"},
        {FnLivePhaseRole, "fnLivePhase"},
        {FnNumberOfRegistrationsRole, "fnNumberOfRegistrations"},
        {FnRegistrationsRemainingRole, "fnRegistrationsRemaining"},
        {FnValidityDateRole, "fnValidityDate"},
        {FnVersionRole, "fnVersion"},
        {FnCriticalErrorRole, "fnCriticalError"},
        {FnMemoryOverflowRole, "fnMemoryOverflow"},
        {FnNeedReplacementRole, "fnNeedReplacement"},
        {FnOfdTimeoutRole, "fnOfdTimeout"},
        {FnResourceExhaustedRole, "fnResourceExhausted"},
        {FnStateDescriptionRole, "fnStateDescription"},
        {ShiftStateNameRole, "shiftStateName"},
        {TaskQueueCountRole, "taskQueueCount"},
        {RegistrationNumberRole, "registrationNumber"},
        {OfdNameRole, "ofdName"},
        {LastSuccessConnectionAtRole, "lastSuccessConnectionAt"},
        {NotSentCountRole, "notSentCount"},
        {NetworkErrorRole, "networkError"},
        {OfdErrorRole, "ofdError"},
        {FnErrorRole, "fnError"},
        {UnavailableReasonRole, "unavailableReason"},
    };
}

// Takes the settings by value because the row's own keys are cut out of the copy below. The device
// is not listed yet, so the caller must see to it if storing fails, as upsert() does.
IDevice *BaseFactory::createDevice(QJsonObject settings) const
{
    IDevice *device = DeviceFamilies::create(settings);
    if (!device)
        return nullptr;
    const qint64 now = kktFactoryNow();
    device->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A shared register belongs to user 0, any other to the terminal's user: with m_terminalUserId
    // 7, a shared one gets 0 and the rest get 7.
    device->terminal_user_id = device->isShared() ? 0 : m_terminalUserId;
    device->name = settings.value(QStringLiteral("name")).toString();
    device->type = settings.value(QStringLiteral("type")).toString();
    // QJsonValue::toInt() does not parse text: the number 12 gives 12, while the string "12" or a
    // missing key gives 0.
    device->legal_entity_id = settings.value(QStringLiteral("legal_entity_id")).toInt(0);
    device->fiscal_user_id = settings.value(QStringLiteral("fiscal_user_id")).toInt(0);
    // These values now live in the device's fields; a second copy left in "data" could drift from
    // them.
    for (const char *key : {"legal_entity_id", "fiscal_user_id", "uuid", "name", "type"})
        settings.remove(QLatin1String(key));
    device->data = settings;
    device->created_at = now;
    device->updated_at = now;
    return device;
}

// Retired devices are not visited and finish with the store they already had. Devices wired later
// pick the new one up in makeConnect().
void BaseFactory::setJournalStore(JournalStore store)
{
    m_journalStore = std::move(store);
    for (IDevice *device : std::as_const(m_devices))
        storeJournalOf(device);
}

void BaseFactory::storeJournalOf(IDevice *device)
{
    if (!m_journalStore) {
        device->setJournalStore({});
        return;
    }
    const JournalStore store = m_journalStore;
    const QPointer<IDevice> owner(device);
    // The store is captured by copy, so the callback does not reach into the list. The uuid is
    // read when a task is announced, not now, and is empty if the device has been destroyed.
    device->setJournalStore([store, owner](const QString &taskId, const QString &taskName, const QJsonDocument &body) {
        return store(owner ? owner->uuid : QString(), taskId, taskName, body);
    });
}

// The row slots have the list as receiver, the task forwarders have the device itself.
// retireDevice() disconnects by receiver, so this split decides what survives retirement. Wiring a
// device twice would deliver each of its signals twice.
void BaseFactory::makeConnect(IDevice *device)
{
    storeJournalOf(device);
    connect(device, &IDevice::kktConnectedChanged, this, &BaseFactory::onkktConnectedChanged);
    connect(device, &IDevice::changed, this, &BaseFactory::onKktChanged);
    connect(device, &IDevice::serialNumberActuallyChanged, this, &BaseFactory::onSerialNumberChanged);
    connect(device, &IDevice::dateTimeIsError, this, &BaseFactory::onDateTimeIsError);
    // Direct, so the list's signal is emitted in the announcing thread and before the device's own
    // emit returns.
    connect(
        device, &IDevice::taskStartExecute, device,
        [this, device](QString uuid, QString taskName, QJsonDocument task) {
            emit deviceStartExecute(device->uuid, uuid, taskName, task);
        },
        Qt::DirectConnection);
    connect(
        device, &IDevice::taskEndExecute, device,
        [this, device](QString uuid, QJsonDocument answer, int errorCode, QString error) {
            emit deviceEndExecute(device->uuid, uuid, answer, errorCode, error);
        },
        Qt::DirectConnection);
    connect(
        device, &IDevice::taskSettledLate, device,
        [this, device](QString uuid, QJsonDocument answer, int errorCode, QString error) {
            emit deviceTaskSettledLate(device->uuid, uuid, answer, errorCode, error);
        },
        Qt::DirectConnection);
}

void BaseFactory::startScan(IDevice *device)
{
    const QPointer<BaseFactory> list(this);
    // Read now, because the device may be gone by the time the scan ends and the message still has
    // to name it.
    const QString name = device->kktName();
    const QPointer<IDevice> scanned(device);
    chain(device->scanKktSettings()).then(QtFuture::Launch::Sync, [list, name, scanned](bool ok) {
        if (!ok && list) {
            // A register that cannot be reached at all says why: the reason
            // it is not answering, else the cause its family named.
            QString reason = scanned ? scanned->unavailableReason() : QString();
            if (reason.isEmpty() && scanned)
                reason = scanned->connectFailure();
            emit list->error(tr("Не удалось установить соединение с ККТ \"%1\" и прочитать настройки").arg(name),
                             reason.isEmpty() ? tr("Проверьте соединение") : reason);
        }
    });
}

QFuture<IDevice *> BaseFactory::upsert(const QJsonObject &settings)
{
    const QString uuid = settings.value(QStringLiteral("uuid")).toString();
    IDevice *device = nullptr;
    QFuture<IDevice *> stored;
    if (uuid.isEmpty()) {
        device = createDevice(settings);
        if (!device)
            return kktFactoryFailed<IDevice *>(tr("Неизвестный тип устройства"));
        // Changes the device signals before it is listed do reach onKktChanged(), which drops them
        // for want of a row.
        makeConnect(device);
        stored = upsertInsert(device);
    } else {
        IDevice *old = byUuid(uuid);
        if (!old)
            return kktFactoryFailed<IDevice *>(tr("Устройство не найдено"));
        if (isBusy(old))
            return kktFactoryFailed<IDevice *>(tr("Устройство занято, попробуйте позже"));
        // The new device first: a type no family serves leaves the old one.
        device = createDevice(settings);
        if (!device)
            return kktFactoryFailed<IDevice *>(tr("Неизвестный тип устройства"));
        // The rebuilt device came with a fresh uuid; without the old one, replaceDevice() would
        // find no row to put it in. updated_at keeps the present time.
        device->uuid = old->uuid;
        device->created_at = old->created_at;
        makeConnect(device);
        stored = upsertyUpdate(device, indexOf(uuid));
    }

    // Storing ends later, when the device may have been destroyed or replaced by another edit. The
    // scan then does not start, but the caller still gets the stored result.
    const QPointer<IDevice> guard(device);
    return onFailedOn(this, thenOn(this, stored, [this, guard](IDevice *listed) {
                  if (guard && indexOf(guard.data()) >= 0)
                      startScan(guard.data());
                  return listed;
              }), [this, guard]() -> IDevice * {
            // Not stored: the device never entered the list.
            if (guard && indexOf(guard.data()) < 0)
                guard->deleteLater();
            // Rethrows the storing error, so that the caller sees the original cause and not a
            // null device.
            throw;
        });
}

QFuture<void> BaseFactory::remove(const QString &uuid)
{
    IDevice *device = byUuid(uuid);
    if (!device)
        return kktFactoryFailed<void>(tr("Устройство не найдено"));
    if (isBusy(device))
        return kktFactoryFailed<void>(tr("Устройство занято, попробуйте позже"));

    const qint64 oldUpdated = device->updated_at;
    const qint64 oldDeleted = device->deleted_at;
    const qint64 now = kktFactoryNow();
    // Stamped before removeKkt(), so the subclass can store the times straight from the device.
    // The old values are held for the failure handler.
    device->updated_at = now;
    device->deleted_at = now;
    const QPointer<IDevice> guard(device);
    return onFailedOn(this, removeKkt(device, indexOf(device)), [guard, oldUpdated, oldDeleted]() {
        // Not stored: the listed register keeps its times.
        if (guard) {
            guard->updated_at = oldUpdated;
            guard->deleted_at = oldDeleted;
        }
        throw;
    });
}

bool BaseFactory::isBusy(const IDevice *device)
{
    // A register not answering runs nothing of its queue: what it holds
    // fails as it leaves the list, its hung call is left to its own thread.
    return device->deviceBusy() && !device->isUnavailable();
}

// The scans are started without waiting for one another, and each reports its own failure.
void BaseFactory::connectAll()
{
    for (int row = 0; row < size(); ++row)
        startScan(kkt(row));
}

int BaseFactory::retiredCount() const
{
    int count = 0;
    // Counts live pointers and not the list's size, since an entry of a destroyed device stays
    // until the next check.
    for (const QPointer<IDevice> &device : m_retired)
        count += device ? 1 : 0;
    return count;
}

void BaseFactory::onKktChanged(bool needSave)
{
    auto *device = qobject_cast<IDevice *>(sender());
    // sender() is null when the slot is called directly and not by a signal; nothing happens then.
    if (!device)
        return;
    const int row = indexOf(device);
    if (row < 0)
        return;
    device->updated_at = kktFactoryNow();
    // An empty role list tells views that every role of the row may have changed.
    emit dataChanged(index(row), index(row), {});
    if (needSave)
        insertKktIntoSync(device);
}

void BaseFactory::onSerialNumberChanged(QString oldValue, QString newValue)
{
    auto *device = qobject_cast<IDevice *>(sender());
    if (!device)
        return;
    emit serialNumberChanged(device->kktName(), oldValue, newValue);
}

void BaseFactory::onkktConnectedChanged()
{
    auto *device = qobject_cast<IDevice *>(sender());
    if (!device)
        return;
    const int row = indexOf(device);
    // Announced even for a device without a row, such as one still being stored; only the row
    // refresh below needs a place in the list.
    if (device->kktConnected())
        emit kktConnected(device);
    else
        emit kktDisconnected(device);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {});
}

void BaseFactory::onDateTimeIsError(QDateTime datetime)
{
    auto *device = qobject_cast<IDevice *>(sender());
    if (!device)
        return;
    const QString state = device->shiftStateName();
    // An "opened" or "expired" shift gives true, any other state name false.
    const bool needCloseShift = state == QLatin1String("opened") || state == QLatin1String("expired");
    emit dateTimeIsError(device, datetime, needCloseShift);
}

void BaseFactory::resetDevices(const QList<IDevice *> &devices)
{
    beginResetModel();
    const QList<IDevice *> dropped = std::exchange(m_devices, devices);
    endResetModel();
    // Runs after the reset has ended, when the model already serves the new list.
    for (IDevice *device : dropped) {
        // A device kept in the new list stays as it is.
        if (!devices.contains(device))
            retireDevice(device);
    }
}

void BaseFactory::appendDevice(IDevice *device)
{
    // The size before the append is the new row: with 3 devices listed, the fourth goes in at row
    // 3.
    const int row = size();
    ++m_listChanges;
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(device);
    endInsertRows();
}

bool BaseFactory::replaceDevice(IDevice *device)
{
    const int row = indexOf(device->uuid);
    if (row < 0)
        return false;
    IDevice *old = m_devices.at(row);
    ++m_listChanges;
    m_devices[row] = device;
    emit dataChanged(index(row), index(row), {});
    // Putting a device in its own place must not retire it, as it would later be destroyed while
    // still listed.
    if (old != device)
        retireDevice(old);
    return true;
}

bool BaseFactory::takeDevice(const QString &uuid)
{
    const int row = indexOf(uuid);
    if (row < 0)
        return false;
    ++m_listChanges;
    beginRemoveRows(QModelIndex(), row, row);
    IDevice *device = m_devices.takeAt(row);
    endRemoveRows();
    retireDevice(device);
    return true;
}

void BaseFactory::retireDevice(IDevice *device)
{
    if (!device)
        return;
    // Unhooks the list's slots; the journal forwarders stay, so that a
    // task it is finishing is still journalled.
    disconnect(device, nullptr, this, nullptr);
    device->retire();
    m_retired.append(device);
    // An idle device is let go at once; the timer starts only if some device is still working.
    checkRetired();
    if (!m_retired.isEmpty() && !m_retireTimer.isActive())
        m_retireTimer.start();
}

void BaseFactory::checkRetired()
{
    // Goes backwards so that removeAt() does not shift entries still to be visited: from idle A,
    // busy B, idle C it removes C at 2, keeps B at 1 and removes A at 0.
    for (qsizetype i = m_retired.size() - 1; i >= 0; --i) {
        IDevice *device = m_retired.at(i).data();
        if (!device) {
            m_retired.removeAt(i);
            continue;
        }
        if (device->isIdle()) {
            m_retired.removeAt(i);
            // Deferred, because this may run inside a slot called by a signal of the same device.
            device->deleteLater();
        }
    }
    if (m_retired.isEmpty())
        m_retireTimer.stop();
}

} // namespace Kkt
