#pragma once

#include <QFuture>
#include <QSharedPointer>
#include <QString>

#include "services/iservice.h"
#include "shared/futurechain.h"

namespace Printing {

class AbstractPrintableDocument;
class BasePrintFactory;

// Interface of the print service: the one way the rest of the program
// prints.
class IPrintService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    // Prints the document on every printer that takes it; fails with a
    // TextException of the application family otherwise. Callable from
    // any thread.
    virtual FutureChain<void> print(QSharedPointer<Printing::AbstractPrintableDocument> doc) = 0;
    // Opens the cash drawer of every printer that has one.
    virtual FutureChain<void> openCashdrawer() = 0;
    // The printer list.
    virtual Printing::BasePrintFactory *getPrintFactory() = 0;

public Q_SLOTS:
    // Prints a card-payment terminal's slip; finishes whether or not it
    // printed.
    virtual FutureChain<void> printAcquiringSlip(const QString &escapedText) = 0;
};

} // namespace Printing
