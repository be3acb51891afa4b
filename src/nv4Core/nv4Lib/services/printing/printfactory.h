#pragma once

#include <QMutex>
#include <QSet>

#include "kkt/printing/baseprintfactory.h"

class SyncModel;

namespace Printing {

// The terminal's printers: loads the rows of this terminal (and the shared
// ones) from `printer`, builds one printer per row by its type, and writes
// every new, replaced, changed and removed printer back with its "printer"
// outbox record.
//
// A printer's row and its outbox record are written in one BEGIN IMMEDIATE
// transaction on a pool thread: a failure stores neither and leaves the list
// as it was. The list itself changes only on its own thread, where each step
// finds its printer by uuid again (a reload meanwhile may have replaced it).
// Other threads may ask canPrintDoc: they read a copy of the printers'
// routing, kept under a lock and renewed whenever the list changes.
class PrintFactory : public BasePrintFactory
{
    Q_OBJECT
public:
    PrintFactory(SyncModel *outbox, Kkt::IFactory *kktFactory, QObject *parent = nullptr);

    bool canPrintDoc(QSharedPointer<Printing::AbstractPrintableDocument> doc) const override;

    // Deletes the removed rows, then reloads the list (one model reset). A
    // failure leaves the list and carries the database error.
    QFuture<void> update() override;
    QFuture<IPrinterDevice *> upsertInsert(IPrinterDevice *device) override;
    QFuture<IPrinterDevice *> upsertUpdate(IPrinterDevice *device, int row) override;
    void updateDevice(IPrinterDevice *device) override;
    QFuture<void> removeDevice(IPrinterDevice *device) override;

private:
    struct Route
    {
        Printing::DocTypes types;
        QSet<int> departments;
    };
    void renewRoutes();

    SyncModel *m_outbox;
    mutable QMutex m_routesLock;
    QList<Route> m_routes;
};

} // namespace Printing
