#include "services/devicerowstore.h"

#include "flows/flowsteps.h"
#include "models/syncmodel.h"
#include "repos/devicerepo.h"
#include "shared/handoff.h"
#include "shared/sqltransaction.h"

QFuture<void> storeDeviceRow(SyncModel *outbox, const QSharedPointer<SyncEntity> &record, DeviceRowWrite write)
{
    return poolRun([outbox, record, write] {
        SqlTransaction tx;
        tx.begin();
        if (write == DeviceRowWrite::Insert)
            FlowSteps::await(chain(DeviceRepo::asyncInsert({record.get()})).then([](const SqlResult &) {}));
        else
            FlowSteps::await(chain(DeviceRepo::asyncUpdate(record.get())).then([](const SqlResult &) {}));
        if (outbox)
            FlowSteps::await(outbox->insert(record.get(), false));
        tx.commit();
    });
}
