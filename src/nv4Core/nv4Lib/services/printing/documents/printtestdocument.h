#pragma once

#include "kkt/printing/abstractprintabledocument.h"

class AppEnv;

namespace Printing {

// The test page the printer editor prints on a printer just saved: the
// program's version, domain, point, terminal and currency. Printed by
// uuid only (its type bits are all set, so no printer's routing takes it).
class PrintTestDocument : public AbstractPrintableDocument
{
public:
    explicit PrintTestDocument(const AppEnv *env);

    // Reads the environment as it is now; finished at once.
    QFuture<void> init() override;

private:
    const AppEnv *m_env;
};

// A card-payment terminal's slip, its lines separated by backslash-n (as
// the print service escapes it). Lines carrying "~S" or "~Q" are the
// terminal's control lines and are not printed.
class AcquiringSlipDocument : public AbstractPrintableDocument
{
public:
    AcquiringSlipDocument(const QString &escapedText, const AppEnv *env);

    QFuture<void> init() override;

private:
    QString m_text;
};

// An alcohol sale receipt (EGAIS) as the one text the system received.
class EgaisReceiptDocument : public AbstractPrintableDocument
{
public:
    EgaisReceiptDocument(const QString &text, const AppEnv *env);

    QFuture<void> init() override;

private:
    QString m_text;
};

} // namespace Printing
