#pragma once

// A printer list that keeps its rows in memory only (no table): update()
// reads the rows again as a sync of the printers' table does, building a new
// printer for every row (the printers it held go, as the list lets them).
//
//   printtest::MemoryPrinterList printers(&kkts);
//   printers.setRow({{"uuid", "p1"}, {"type", "kkt"}, {"name", "Касса"}, ...});
//   printers.update();             // listed
//   printers.update();             // read again: new printers, same uuids

#include <QFuture>
#include <QJsonObject>
#include <QMap>

#include "kkt/printing/baseprintfactory.h"

namespace printtest {

// The row of a printer `uuid` that prints pre-checks and alcohol receipts
// on the register `kktUuid` in the print mode given ("text", "image").
inline QJsonObject kktPrinterRow(const QString &uuid, const QString &kktUuid, const QString &typePrint)
{
    return QJsonObject{{"uuid", uuid},         {"type", "kkt"},          {"name", "Касса"},
                       {"kkt_uuid", kktUuid},  {"type_print", typePrint}, {"for_predcheck", true},
                       {"for_egais", true}};
}

class MemoryPrinterList : public Printing::BasePrintFactory
{
public:
    using Printing::BasePrintFactory::BasePrintFactory;
    ~MemoryPrinterList() override { resetDevices({}); }

    // A row by its "uuid"; listed from the next update().
    void setRow(const QJsonObject &json) { rows.insert(json.value(QStringLiteral("uuid")).toString(), json); }

    QFuture<void> update() override
    {
        QList<Printing::IPrinterDevice *> loaded;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            Printing::IPrinterDevice *device = createDevice(it.value());
            if (!device)
                continue;
            device->uuid = it.key();
            makeConnections(device);
            loaded << device;
        }
        resetDevices(loaded);
        return QtFuture::makeReadyFuture();
    }
    QFuture<Printing::IPrinterDevice *> upsertInsert(Printing::IPrinterDevice *device) override
    {
        appendDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    QFuture<Printing::IPrinterDevice *> upsertUpdate(Printing::IPrinterDevice *device, int) override
    {
        replaceDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    void updateDevice(Printing::IPrinterDevice *) override {}
    QFuture<void> removeDevice(Printing::IPrinterDevice *device) override
    {
        takeDevice(device->uuid);
        return QtFuture::makeReadyFuture();
    }

private:
    QMap<QString, QJsonObject> rows;
};

} // namespace printtest
