/*
 * Keeps the list of fiscal registers in step with their database rows and answers the views'
 * questions about them. Database work goes through futures, and their continuations come back to
 * the list's thread before touching the list. A reload builds new device objects from the rows,
 * except for registers at work, whose rows wait in m_rebuildWhenIdle until a timer finds the
 * register idle. Additions, changes and removals store the row first and alter the list only after
 * that succeeds.
 */
#include "services/kkt/kktfactory.h"

#include <QJsonDocument>
#include <QSqlRecord>

#include "flows/flowsteps.h"
#include "kkt/device/kktfamilies.h"
#include "models/legalentitymodel.h"
#include "models/syncmodel.h"
#include "models/usermodel.h"
#include "repos/devicerepo.h"
#include "services/devicerowstore.h"
#include "services/kkt/synckktdevice.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"

namespace {

// The record is filled from the device on the calling thread, before the write that uses it is
// started.
QSharedPointer<Kkt::SyncKktDevice> kktRecordOf(const Kkt::IDevice *device)
{
    auto record = QSharedPointer<Kkt::SyncKktDevice>::create();
    record->fromIKktDevice(device);
    return record;
}

} // namespace

namespace Kkt {

KktFactory::KktFactory(LegalEntityModel *legalEntities, UserModel *users, SyncModel *outbox, QObject *parent)
    : BaseFactory(parent)
    , m_legalEntities(legalEntities)
    , m_users(users)
    , m_outbox(outbox)
{
    // The timer is a member, but as a child it also follows the factory if that is moved to
    // another thread. It is destroyed before the QObject base deletes its children, so it isn't
    // deleted twice.
    m_rebuildTimer.setParent(this);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &KktFactory::rebuildIdle);
}

// Reads the table on a pool thread and rebuilds the list on its own thread. The continuation may
// itself return another update(), so unwrap() makes the caller's future finish only when the last
// read has been applied.
QFuture<void> KktFactory::update()
{
    const int terminalUserId = m_terminalUserId;
    // Taken before the read starts; a different value in the continuation means the rows may be
    // out of date.
    const quint64 changes = m_listChanges;
    return chain(thenOn(this, poolRun([terminalUserId] {
               FlowSteps::await(chain(DeviceRepo::asyncRemoveDeleted(IDevice::staticTableName)).then([](const SqlResult &) {}));
               return FlowSteps::await(DeviceRepo::asyncSelect(IDevice::staticTableName, terminalUserId));
           }), [this, changes](const SqlResult &rows) -> QFuture<void> {
            // A register stored or removed while the table was read may be
            // missing from the rows, or still in them: a removed register
            // would come back. The table is read again.
            if (changes != m_listChanges)
                return update();
            QList<IDevice *> devices;
            QList<IDevice *> fresh;
            for (const QSqlRecord &row : rows) {
                const QString uuid = row.value(QStringLiteral("uuid")).toString();
                // A register at work keeps its object (and its port) until
                // its tasks are done.
                if (IDevice *listed = byUuid(uuid); listed && !listed->isIdle()) {
                    devices.append(listed);
                    // A later reload overwrites the waiting row, so the rebuild uses the newest
                    // one read.
                    m_rebuildWhenIdle.insert(uuid, row);
                    continue;
                }
                // This register is built from the current row right now, so an older waiting row
                // must not be applied over it later.
                m_rebuildWhenIdle.remove(uuid);
                IDevice *device = buildDevice(row);
                if (!device)
                    continue;
                devices.append(device);
                fresh.append(device);
            }
            // Only new objects are connected and scanned. Registers kept because they are busy
            // went through this when they were built, and connecting them again could deliver
            // their signals twice.
            for (IDevice *device : std::as_const(fresh))
                makeConnect(device);
            resetDevices(devices);
            for (IDevice *device : std::as_const(fresh))
                startScan(device);
            // Starting an active QTimer begins its interval anew, so frequent reloads would keep
            // putting the check off.
            if (!m_rebuildWhenIdle.isEmpty() && !m_rebuildTimer.isActive())
                m_rebuildTimer.start(retireCheckMs);
            return QtFuture::makeReadyFuture();
        })).unwrap();
}

// Returns null when no device can be created for the row's type, and callers must check for that.
// Settings that aren't a valid JSON object reach the family as an empty object.
IDevice *KktFactory::buildDevice(const QSqlRecord &row) const
{
    const QJsonObject settings = QJsonDocument::fromJson(row.value(QStringLiteral("data")).toByteArray()).object();
    IDevice *device = DeviceFamilies::create(row.value(QStringLiteral("type")).toString(), settings);
    if (device)
        device->fromRow(row);
    return device;
}

// Each waiting row has one of three ends: it stays while its register is busy, is dropped if the
// register left the list, or is used to replace the idle object.
void KktFactory::rebuildIdle()
{
    for (auto it = m_rebuildWhenIdle.begin(); it != m_rebuildWhenIdle.end();) {
        IDevice *listed = byUuid(it.key());
        if (listed && !listed->isIdle()) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the stored value. The iterator returned by erase
        // is already the next one, so the loop must not advance it again.
        const QSqlRecord row = it.value();
        it = m_rebuildWhenIdle.erase(it);
        if (!listed)
            continue;
        IDevice *device = buildDevice(row);
        // Without a new object the listed one stays in place.
        if (!device)
            continue;
        makeConnect(device);
        replaceDevice(device);
        // The new object talks to the register once the old one is gone.
        const QPointer<IDevice> guard(device);
        // `listed` is used after the swap, so replaceDevice must leave it alive until this
        // connection is made. The new object may itself be replaced or removed before the old one
        // finishes, hence the check that it still exists and is listed.
        connect(listed, &QObject::destroyed, this, [this, guard] {
            if (guard && indexOf(guard.data()) >= 0)
                startScan(guard.data());
        });
    }
    if (m_rebuildWhenIdle.isEmpty())
        m_rebuildTimer.stop();
}

void KktFactory::updateStatus()
{
    for (IDevice *device : std::as_const(m_devices)) {
        if (const QSharedPointer<ITask> status = device->statusCommand())
            device->addTask(status, true);
    }
}

// The device may be deleted while its row is being written, so the continuation holds it through a
// QPointer and fails the future if it is gone.
QFuture<IDevice *> KktFactory::upsertInsert(IDevice *device)
{
    const QPointer<IDevice> guard(device);
    QFuture<void> stored = storeDeviceRow(m_outbox, kktRecordOf(device), DeviceRowWrite::Insert);
    return thenOn(this, stored, [this, guard]() -> IDevice * {
        if (!guard)
            throw TextException(tr("Устройство не найдено"), QString());
        appendDevice(guard.data());
        return guard.data();
    });
}

// The row number is ignored because positions can shift during the write.
QFuture<IDevice *> KktFactory::upsertyUpdate(IDevice *device, int)
{
    const QPointer<IDevice> guard(device);
    QFuture<void> stored = storeDeviceRow(m_outbox, kktRecordOf(device), DeviceRowWrite::Insert);
    return thenOn(this, stored, [this, guard]() -> IDevice * {
        // The list may have changed meanwhile: the register is found again.
        if (!guard || !replaceDevice(guard.data()))
            throw TextException(tr("Устройство не найдено"), QString());
        return guard.data();
    });
}

// Only the uuid is carried into the continuation, so removal doesn't depend on the device object
// still existing.
QFuture<void> KktFactory::removeKkt(IDevice *device, int)
{
    const QString uuid = device->uuid;
    return thenOn(this, storeDeviceRow(m_outbox, kktRecordOf(device), DeviceRowWrite::Update), [this, uuid] {
        takeDevice(uuid);
    });
}

// Nobody receives the result: the call returns without waiting, and an AppException from the write
// is only logged.
void KktFactory::insertKktIntoSync(IDevice *device)
{
    chain(storeDeviceRow(m_outbox, kktRecordOf(device), DeviceRowWrite::Update)).onFailed([](const AppException &e) {
        NV_LOG_WARNING("[KKT] op=insertKktIntoSync status=error msg=" << e.message() << " desc=" << e.description());
    });
}

void KktFactory::retranslate()
{
    // With an empty list the last row would be -1, which is no valid index. The two roles are
    // those whose answers go through tr() in data(); another translated role there has to be added
    // here too.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {UserNameRole, FnStateDescriptionRole});
}

QVariant KktFactory::data(const QModelIndex &index, int role) const
{
    // The lookup runs before the index is checked, so kkt() has to accept the row -1 of an invalid
    // index.
    const IDevice *device = kkt(index.row());
    if (!index.isValid() || !device)
        return QVariant();
    switch (role) {
    case UuidRole: return device->uuid;
    case NameRole: return device->name;
    case TypeRole: return device->type;
    case IsConnectedRole: return device->kktConnected();
    case IsBusyRole: return device->kktBusy();
    case LegalEntityNameRole:
        return m_legalEntities ? m_legalEntities->byId(device->legal_entity_id).name : QString();
    case UserNameRole: {
        // An id of 0 covers a register with no cashier of its own as well as a cashier the user
        // list doesn't return; both show as the current user.
        const User user = m_users ? m_users->byId(device->fiscal_user_id) : User();
        if (user.id == 0)
            return tr("Текущий пользователь");
        return QStringLiteral("%1 %2").arg(user.lastname, user.firstname);
    }
    case DeviceModelRole: return device->model_name;
    case ModelCodeRole: return device->modelCode();
    case SerialNumberRole: return device->serial_number;
    case ConfigurationVersionRole: return device->configuration_version;
    case FfdVersionRole: return device->ffd_version;
    case FirmwareVersionRole: return device->firmwareVersion();
    case ReceiptLineLengthRole: return device->receiptLineLength();
    case ReceiptLineLengthPixRole: return device->receiptLineLengthPix();
    case DeviceDateTimeRole: return device->deviceDateTime();
    case FnNumberRole: return device->fn_number;
    case FnFfdVersionRole: return device->fnFfdVersion();
    case FnModelRole: return device->fnModel();
    case FnContainsKeysUpdaterServerUriRole: return device->fnContainsKeysUpdaterServerUri();
    case FnLivePhaseRole: return device->fnLivePhase();
    case FnNumberOfRegistrationsRole: return device->fnNumberOfRegistrations();
    case FnRegistrationsRemainingRole: return device->fnRegistrationsRemaining();
    case FnValidityDateRole: return device->fn_validity_date;
    case FnVersionRole: return device->fn_version;
    case FnCriticalErrorRole: return device->fnCriticalError();
    case FnMemoryOverflowRole: return device->fnMemoryOverflow();
    case FnNeedReplacementRole: return device->fnNeedReplacement();
    case FnOfdTimeoutRole: return device->fnOfdTimeout();
    case FnResourceExhaustedRole: return device->fnResourceExhausted();
    // Several flags can be set at once, and each adds its own line in this fixed order: a critical
    // error together with an OFD timeout gives two lines.
    case FnStateDescriptionRole: {
        QStringList warnings;
        if (device->fnCriticalError())
            warnings << QStringLiteral("Критическая ошибка фискального накопителя");
        if (device->fnMemoryOverflow())
            warnings << QStringLiteral("Память фискального накопителя переполнена");
        if (device->fnNeedReplacement())
            warnings << QStringLiteral("Требуется срочная замена фискального накопителя");
        if (device->fnOfdTimeout())
            warnings << QStringLiteral("Превышено время ожидания ответа от ОФД");
        if (device->fnResourceExhausted())
            warnings << QStringLiteral("Исчерпан ресурс фискального накопителя");
        return warnings.isEmpty() ? tr("без ошибок") : warnings.join(QLatin1Char('\n'));
    }
    case ShiftStateNameRole: return device->shiftStateName();
    case TaskQueueCountRole: return device->taskQueueCount();
    case RegistrationNumberRole: return device->registration_number;
    case OfdNameRole: return device->ofd_name;
    case LastSuccessConnectionAtRole: return device->last_success_connection_at;
    case NotSentCountRole: return device->not_sent_count;
    case NetworkErrorRole: return device->network_error;
    case OfdErrorRole: return device->ofd_error;
    case FnErrorRole: return device->fn_error;
    case UnavailableReasonRole: return device->unavailableReason();
    default: return QVariant();
    }
}

} // namespace Kkt
