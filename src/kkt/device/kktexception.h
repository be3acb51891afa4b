#pragma once

#include <QString>

#include "kkt/shared/appexception.h"

// The error of a register operation: what went wrong (the code) and, for a
// task the register refused, the register's own code and text.
class KktException : public KktPrintingShared::AppException
{
public:
    enum KktError : qint32 {
        NotSelected = -2,
        NotConnected = -3,
        SettingsNotFound = -4,
        StatusRequestFailed = -5,
        TaskFailed = -6,
        Busy = -8,
        NotSupported = -9,
        UserNotFound = -10,
    };

    KktException(KktError code, int registerCode, const QString &registerMessage);

    void raise() const override { throw *this; }
    KktException *clone() const override { return new KktException(*this); }

    int code() const { return m_code; }
    // The user text of the code; -6 gives three lines with the register's
    // code and text; an unlisted code gives "Неизвестная ошибка ККТ".
    QString message() const override;
    // The hint of codes -2 and -3; empty for every other code.
    QString description() const override;

    int registerCode;
    QString registerMessage;

    // The answer text of an unknown outcome (code -7): "Неизвестная ошибка ККТ".
    static QString unknownErrorText();

private:
    KktError m_code;
};
