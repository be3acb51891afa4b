/*
 * Prints documents one at a time on an installed printer: print() starts a job on the thread pool
 * or queues the document, and onDocPrintFinished() reports the result and starts the next.
 * _print() is static and works only from the name, width and document it is given, so a job never
 * touches the device object. The catalogue pointer is shared between threads and is therefore
 * atomic.
 */
#include "kkt/printing/systemprinter.h"

#include <QDebug>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <atomic>

#include "kkt/printing/abstractprintabledocument.h"
#include "shared/handoff.h"

namespace Printing {

namespace {

std::atomic<SystemPrinterCatalogue *> systemCatalogueInUse{nullptr};

} // namespace

QStringList SystemPrinterCatalogue::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

std::unique_ptr<QPrinter> SystemPrinterCatalogue::printer(const QString &name) const
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &info : printers)
        if (info.printerName() == name)
            return std::make_unique<QPrinter>(info, QPrinter::ScreenResolution);
    return nullptr;
}

SystemPrinterCatalogue *SystemPrinterCatalogue::instance()
{
    static SystemPrinterCatalogue fallback;
    SystemPrinterCatalogue *catalogue = systemCatalogueInUse.load(std::memory_order_acquire);
    return catalogue ? catalogue : &fallback;
}

// The catalogue is not owned, so it must outlive every job that may still look up its printer
// there.
void SystemPrinterCatalogue::setInstance(SystemPrinterCatalogue *catalogue)
{
    systemCatalogueInUse.store(catalogue, std::memory_order_release);
}

SystemPrinter::SystemPrinter(const QJsonObject &json, QObject *parent)
    : IPrinterDevice(json, parent)
    , printerName(json.value(QLatin1String("printer_name")).toString())
{
    connect(&watcher, &QFutureWatcher<PrintAnswer>::finished, this, &SystemPrinter::onDocPrintFinished);
}

SystemPrinter::~SystemPrinter()
{
    // Cut off first, so that the running job's own result can no longer reach onDocPrintFinished()
    // and report its document a second time.
    watcher.disconnect(this);
    QList<QSharedPointer<Printing::AbstractPrintableDocument>> unreported = queue;
    queue.clear();
    if (m_current)
        unreported.prepend(m_current);
    m_current.reset();
    for (const auto &doc : unreported)
        emit printingFinished(doc, false);
}

SystemPrinter::PrintAnswer SystemPrinter::_print(const QString &printerName, int imageWidth,
                                                 const QSharedPointer<Printing::AbstractPrintableDocument> &doc)
{
    std::unique_ptr<QPrinter> printer = SystemPrinterCatalogue::instance()->printer(printerName);
    if (!printer || !doc) {
        qWarning().noquote() << "SystemPrinter: no printer named" << printerName;
        return {false, doc};
    }
    const QImage image = doc->asImage(imageWidth, QImage::Format_RGB16);
    QPainter painter;
    if (!painter.begin(printer.get())) {
        qWarning().noquote() << "SystemPrinter: printing could not begin on" << printerName;
        return {false, doc};
    }
    const QRect viewport = painter.viewport();
    // The larger size of the same proportions that still fits: a 512x1024 image on a 600x800 area
    // becomes 400x800. The window set below then maps image pixels onto that area, so drawing at
    // 0,0 fills it exactly.
    const QSize size = image.size().scaled(viewport.size(), Qt::KeepAspectRatio);
    painter.setViewport(viewport.x(), viewport.y(), size.width(), size.height());
    painter.setWindow(image.rect());
    painter.drawImage(0, 0, image);
    const bool ended = painter.end();
    return {ended, doc};
}

void SystemPrinter::print(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    if (!doc)
        return;
    // Status 2 means a job is running; it stays 2 from one queued document to the next.
    if (status == 2) {
        queue.append(doc);
        return;
    }
    status = 2;
    startJob(doc);
}

void SystemPrinter::startJob(const QSharedPointer<Printing::AbstractPrintableDocument> &doc)
{
    m_current = doc;
    watcher.setFuture(poolRun([name = printerName, width = imageWidth, doc] { return _print(name, width, doc); }));
}

void SystemPrinter::onDocPrintFinished()
{
    const PrintAnswer answer = watcher.future().result();
    m_current.reset();
    // Status is still 2 during this signal, so a slot that calls print() only appends to the
    // queue, and the check below picks that document up in its turn.
    emit printingFinished(answer.doc, answer.ok);
    if (queue.isEmpty()) {
        status = 1;
        return;
    }
    startJob(queue.takeFirst());
}

} // namespace Printing
