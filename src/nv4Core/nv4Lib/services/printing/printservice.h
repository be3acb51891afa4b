#pragma once

#include "services/printing/iprintservice.h"

#include <QFuture>
#include <QJSValue>
#include <QString>

class AppEnv;

namespace Kkt {
class Service;
}

namespace Printing {

// The print service. Until printing is built its printer list is empty, so it
// answers as it does for a printer that is not in the list ("Устройство не
// найдено"), and printing a slip fails with "Операция недоступна". Nothing is
// loaded by run().
class PrintService : public IPrintService
{
    Q_OBJECT
public:
    PrintService(AppEnv *env, Kkt::Service *kkt, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Prints a card-terminal slip.
    QFuture<void> printAcquiringSlip(const QString &slip);
    void add();
    void edit(QString uuid, QJSValue cb);
    // The editor holds no valid printer, so the callback is not called.
    void save(bool needCheck, QJSValue cb);
    void remove(QString uuid, QJSValue cb);
    void runAction(QString uuid, QString type, QJSValue cb);

private:
    AppEnv *m_env;
    Kkt::Service *m_kkt;
};

} // namespace Printing
