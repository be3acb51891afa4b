#pragma once

#include <QString>

#include "kkt/shared/appexception.h"

// A document that cannot be printed for a reason the user can act on. It
// belongs to the fiscal-register and printing library's family, so a handler
// of the core's AppException does not catch it.
class PrintingException : public KktPrintingShared::AppException
{
public:
    enum PrinterError : int {
        PrinterNotSelected = 0,
        PrinterNotConnected = 1,
        SettingsNotFound = 2,
        StatusRequestFailed = 3,
        BrokenData = 4,
        UnknownError = 5,
        NothingToPrint = 6,
    };

    explicit PrintingException(PrinterError code);

    void raise() const override { throw *this; }
    PrintingException *clone() const override { return new PrintingException(*this); }

    PrinterError code() const { return m_code; }
    // The user text of the code; an unlisted code (and 5) gives
    // "Неизвестная ошибка принтера".
    QString message() const override;
    // The hint of codes 0, 1 and 4; empty for every other code.
    QString description() const override;

private:
    PrinterError m_code;
};
