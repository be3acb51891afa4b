#pragma once

#include <QFutureWatcher>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "kkt/printing/iprinterdevice.h"

class QPrinter;

namespace Printing {

// Where the operating system's printers are found: by default Qt's list of
// installed printers (QPrinterInfo). A test or another platform layer puts
// its own catalogue in place.
class SystemPrinterCatalogue
{
public:
    virtual ~SystemPrinterCatalogue() = default;

    // The names of the printers, in the system's order.
    virtual QStringList printerNames() const;
    // A printer set up for the printer of exactly that name (screen
    // resolution); null when there is none. Called on pool threads.
    virtual std::unique_ptr<QPrinter> printer(const QString &name) const;

    // The catalogue in use (never null).
    static SystemPrinterCatalogue *instance();
    // Puts a catalogue in place (not owned); null brings back the default.
    static void setInstance(SystemPrinterCatalogue *catalogue);
};

// A printer of the operating system ("system"), chosen by its name: each
// document is drawn as an image 512 pixels wide and painted onto one page,
// fitted into the printable area at its top-left corner. Documents print
// one after another; each job (rendering and painting) runs on the global
// thread pool and holds the printer's name by value. No cash drawer.
class SystemPrinter : public IPrinterDevice
{
    Q_OBJECT
public:
    struct PrintAnswer
    {
        bool ok = false;
        QSharedPointer<Printing::AbstractPrintableDocument> doc;
    };

    explicit SystemPrinter(const QJsonObject &json, QObject *parent = nullptr);
    // Reports the running and the waiting documents as failed.
    ~SystemPrinter() override;

    int actions() const override { return NoAction; }
    void print(QSharedPointer<Printing::AbstractPrintableDocument> doc) override;
    bool openCashdrawer() override { return false; }

    // One job: ok when the printer exists, the page could be begun and was
    // ended.
    static PrintAnswer _print(const QString &printerName, int imageWidth,
                              const QSharedPointer<Printing::AbstractPrintableDocument> &doc);

    const QString printerName;
    const int imageWidth = 512;

private Q_SLOTS:
    void onDocPrintFinished();

private:
    void startJob(const QSharedPointer<Printing::AbstractPrintableDocument> &doc);

    QList<QSharedPointer<Printing::AbstractPrintableDocument>> queue;
    QSharedPointer<Printing::AbstractPrintableDocument> m_current;
    QFutureWatcher<PrintAnswer> watcher;
};

} // namespace Printing
