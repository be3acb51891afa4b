#pragma once

#include <QFuture>
#include <QSharedPointer>

class SyncEntity;
class SyncModel;

// How a device's row is written.
enum class DeviceRowWrite { Insert, Update };

// Writes a device's row (a register's or a printer's) and queues its outbox
// record, when there is an outbox, in one transaction on a pool thread.
QFuture<void> storeDeviceRow(SyncModel *outbox, const QSharedPointer<SyncEntity> &record, DeviceRowWrite write);
