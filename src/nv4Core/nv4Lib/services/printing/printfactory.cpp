/*
 * Loads the printer list from the database and stores changes to it, writing first and touching
 * the list afterwards. The database work runs away from the list's thread and comes back to it
 * through thenOn, so the code after a write must expect that the device has gone or that the list
 * has been reloaded. The model's signals refresh a locked copy of the routing, from which
 * canPrintDoc() answers other threads.
 */
#include "services/printing/printfactory.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QSqlRecord>
#include <QThread>

#include "flows/flowsteps.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/printing/sposprinter.h"
#include "kkt/printing/systemprinter.h"
#include "kkt/printing/zplprinter.h"
#include "models/syncmodel.h"
#include "repos/devicerepo.h"
#include "services/devicerowstore.h"
#include "services/logs/logger.h"
#include "services/printing/syncprinterdevice.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"

namespace {

// The write works from this record and so needs no pointer to the device, which may be deleted
// meanwhile.
QSharedPointer<Printing::SyncPrinterDevice> printerRecordOf(const Printing::IPrinterDevice *device)
{
    auto record = QSharedPointer<Printing::SyncPrinterDevice>::create();
    record->fromIPrinterDevice(device);
    return record;
}

} // namespace

namespace Printing {

PrintFactory::PrintFactory(SyncModel *outbox, Kkt::IFactory *kktFactory, QObject *parent)
    : BasePrintFactory(kktFactory, parent)
    , m_outbox(outbox)
{
    // These signals cover a reload and an added, a removed and a changed printer. A list change
    // that emits none of them would leave other threads with old routes.
    connect(this, &QAbstractItemModel::modelReset, this, &PrintFactory::renewRoutes);
    connect(this, &QAbstractItemModel::rowsInserted, this, &PrintFactory::renewRoutes);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &PrintFactory::renewRoutes);
    connect(this, &QAbstractItemModel::dataChanged, this, &PrintFactory::renewRoutes);
}

void PrintFactory::renewRoutes()
{
    QList<Route> routes;
    routes.reserve(devices.size());
    for (const IPrinterDevice *device : std::as_const(devices))
        routes.append(Route{device->docTypes(), device->departments()});
    // The copy is built before locking, so readers wait just for the assignment.
    const QMutexLocker lock(&m_routesLock);
    m_routes = routes;
}

bool PrintFactory::canPrintDoc(QSharedPointer<Printing::AbstractPrintableDocument> doc) const
{
    if (QThread::currentThread() == thread())
        return BasePrintFactory::canPrintDoc(doc);
    if (!doc)
        return false;
    const int bits = int(doc->type());
    const QMutexLocker lock(&m_routesLock);
    for (const Route &route : m_routes) {
        // All bits of the document's type must be among the printer's: for bits 4, types 6 pass
        // and types 3 do not.
        if ((route.types.toInt() & bits) != bits)
            continue;
        // A department document also needs its department in the printer's set, so an empty set
        // takes none.
        if (doc->type() != DocDepartment || route.departments.contains(doc->departmentId()))
            return true;
    }
    return false;
}

QFuture<void> PrintFactory::update()
{
    // Both values are read on the list's thread. The pool task gets its own copy of the id, and
    // the counter must be taken before the read starts, or a change during the read would go
    // unnoticed.
    const int userId = terminalUserId;
    const quint64 changes = listChanges;
    return chain(thenOn(this, poolRun([userId] {
               FlowSteps::await(
                   chain(DeviceRepo::asyncRemoveDeleted(IPrinterDevice::staticTableName)).then([](const SqlResult &) {}));
               return FlowSteps::await(DeviceRepo::asyncSelect(IPrinterDevice::staticTableName, userId));
           }), [this, changes](const SqlResult &rows) -> QFuture<void> {
            // A printer stored or removed while the table was read may be
            // missing from the rows, or still in them: a removed printer
            // would come back. The table is read again.
            if (changes != listChanges)
                return update();
            // The new printers are all built before resetDevices() swaps them in. A row of an
            // unknown type is skipped.
            QList<IPrinterDevice *> loaded;
            for (const QSqlRecord &row : rows) {
                const QString type = row.value(QStringLiteral("type")).toString();
                const QJsonObject settings =
                    QJsonDocument::fromJson(row.value(QStringLiteral("data")).toByteArray()).object();
                IPrinterDevice *device = nullptr;
                if (type == QLatin1String("pos"))
                    device = new SPosPrinter(settings);
                else if (type == QLatin1String("system"))
                    device = new SystemPrinter(settings);
                else if (type == QLatin1String("kkt"))
                    device = new KktPrinter(settings, kktFactory);
                else if (type == QLatin1String("zpl"))
                    device = new ZplPrinter(settings);
                else
                    continue;
                device->fromRow(row);
                makeConnections(device);
                loaded.append(device);
            }
            resetDevices(loaded);
            return QtFuture::makeReadyFuture();
        })).unwrap();
}

QFuture<IPrinterDevice *> PrintFactory::upsertInsert(IPrinterDevice *device)
{
    // The guard turns null if the device is deleted during the write; the caller then gets an
    // exception instead of a dangling pointer.
    const QPointer<IPrinterDevice> guard(device);
    return thenOn(this, storeDeviceRow(m_outbox, printerRecordOf(device), DeviceRowWrite::Insert), [this, guard]() -> IPrinterDevice * {
            if (!guard)
                throw TextException(tr("Устройство не найдено"), QString());
            appendDevice(guard.data());
            return guard.data();
        });
}

QFuture<IPrinterDevice *> PrintFactory::upsertUpdate(IPrinterDevice *device, int)
{
    const QPointer<IPrinterDevice> guard(device);
    // The insert replaces the stored row of the same uuid.
    return thenOn(this, storeDeviceRow(m_outbox, printerRecordOf(device), DeviceRowWrite::Insert), [this, guard]() -> IPrinterDevice * {
            // The list may have been reloaded meanwhile: the printer it
            // replaces is found again by uuid.
            if (!guard || !replaceDevice(guard.data()))
                throw TextException(tr("Устройство не найдено"), QString());
            return guard.data();
        });
}

void PrintFactory::updateDevice(IPrinterDevice *device)
{
    const QSharedPointer<SyncPrinterDevice> record = printerRecordOf(device);
    const QString uuid = record->uuid;
    chain(thenOn(this, storeDeviceRow(m_outbox, record, DeviceRowWrite::Update), [this, uuid] {
                  // The row is looked up after the write because positions may have shifted, and a
                  // negative one means the printer has left the list. The signal also renews the
                  // routes.
                  const int row = indexOf(uuid);
                  if (row >= 0)
                      emit dataChanged(index(row), index(row));
              }))
        .onFailed([](const AppException &e) {
            NV_LOG_WARNING("[PRINT] op=update status=error msg=" << e.message() << " desc=" << e.description());
        });
}

// A removal is stored as an update of the row, with deleted_at as its mark; update() deletes the
// removed rows before it next loads the list.
QFuture<void> PrintFactory::removeDevice(IPrinterDevice *device)
{
    // Taken by value, because the device may be gone by the time takeDevice() needs the uuid.
    const QString uuid = device->uuid;
    const QPointer<IPrinterDevice> guard(device);
    return onFailedOn(this, thenOn(this, storeDeviceRow(m_outbox, printerRecordOf(device), DeviceRowWrite::Update), [this, uuid] { takeDevice(uuid); }), [guard](const AppException &) {
            // Nothing was stored: the printer stays as it was listed.
            if (guard)
                guard->deleted_at = 0;
            throw;
        });
}

} // namespace Printing
