#pragma once

#include "services/printing/iprintservice.h"
#include "services/printing/partialprints.h"
#include "services/printing/printfactory.h"
#include "services/printing/printsettings.h"

#include <QFuture>
#include <QJSValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "shared/appexception.h"

class AppEnv;

namespace Kkt {
class Service;
}

namespace Printing {

class IBarcodeRenderer;

// print()'s failure when printers took the document and did not print it:
// the message "Не удалось напечатать документ" and a description naming
// each printer, its address and the reason; failures() for a caller that
// names more (a kitchen ticket's department), printed() the uuids of the
// printers that did print it.
class PrintFailedException : public TextException
{
public:
    PrintFailedException(const QList<PrinterFailure> &failures, const QString &description,
                         const QStringList &printed = {});

    void raise() const override { throw *this; }
    PrintFailedException *clone() const override { return new PrintFailedException(*this); }

    const QList<PrinterFailure> &failures() const { return m_failures; }
    const QStringList &printed() const { return m_printed; }

private:
    QList<PrinterFailure> m_failures;
    QStringList m_printed;
};

// The print service: owns the terminal's printer list and the printer
// editor of the settings page, loads the printers when the application has
// synchronised, installs the QR renderer the documents draw with, and turns
// the list's yes-or-no answer for a document into a future that finishes or
// fails with a user text.
//
// The list and its printers live on the service's (GUI) thread: print() may
// be called from any thread; it hands the document over to that thread and
// returns at once. The editing operations are called by the settings page
// on the GUI thread and answer through `cb(err, body)`.
class PrintService : public IPrintService
{
    Q_OBJECT
    Q_PROPERTY(Printing::PrintSettings *settings READ settings CONSTANT FINAL)
    Q_PROPERTY(Printing::PrintFactory *factory READ factory CONSTANT FINAL)
public:
    using VoidFuture = FutureChain<void>;

    PrintService(AppEnv *env, Kkt::Service *kkt, QObject *parent = nullptr);
    ~PrintService() override;

    // Fails with PrintFailedException when a printer that took the
    // document did not print it, with "Не удалось напечатать документ" and
    // no description when no printer takes it.
    FutureChain<void> print(QSharedPointer<Printing::AbstractPrintableDocument> doc) override;
    // The same, passing over the printers whose uuids are in `skip` (they
    // printed it before); gives the uuids of the printers that printed it
    // now. Ok when every other printer that takes it printed it.
    FutureChain<QStringList> printExcept(QSharedPointer<Printing::AbstractPrintableDocument> doc,
                                         const QSet<QString> &skip);

    // One sentence per failed printer: "Принтер «name» (address): reason.",
    // with "цеха «department»" after the printer when one is given.
    static QString describeFailures(const QList<PrinterFailure> &failures, const QString &department = QString());
    FutureChain<void> openCashdrawer() override;
    Printing::BasePrintFactory *getPrintFactory() override { return &m_factory; }

    Printing::PrintSettings *settings() { return &m_settings; }
    Printing::PrintFactory *factory() { return &m_factory; }
    // Kitchen tickets that printed on some of their printers only.
    Printing::PartialPrints *partialPrints() { return &m_partialPrints; }
    // Builds the printer editor again in the language installed now.
    void retranslate() { m_settings.retranslate(); }

Q_SIGNALS:
    void settingsChanged();
    void factoryChanged();

public Q_SLOTS:
    void run() override;
    void stop() override;
    void edit(QString uuid, QJSValue cb);
    void add();
    void save(bool needCheck, QJSValue cb);
    void remove(QString uuid, QJSValue cb);
    void runAction(QString uuid, QString type, QJSValue cb);
    VoidFuture printAcquiringSlip(const QString &escapedText) override;

private:
    AppEnv *m_env;
    Kkt::Service *m_kkt;
    PrintFactory m_factory;
    PrintSettings m_settings;
    PartialPrints m_partialPrints;
    // The QR renderer this service registered; only it is removed by stop().
    IBarcodeRenderer *m_renderer = nullptr;
};

} // namespace Printing
