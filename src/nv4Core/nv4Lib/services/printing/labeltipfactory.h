#pragma once

#include <QList>
#include <QString>

#include "kkt/printing/primitives.h"

namespace Printing {

// The tip block of the pre-check: an invitation, a QR code that opens the tip
// service's payment page for the waiter (with the amount due and the table
// where the service takes them), the service's name and, for most services,
// the site and the waiter's code.
class LabelTipFactory
{
public:
    // type: "netmonet", "plavno", "yandex" or "sber" (anything else is no
    // service); orderSum in kopecks.
    LabelTipFactory(const QString &type, const QString &generalCode, const QString &staffCode, int orderSum,
                    const QString &tableName);

    QString topLabel() const;
    // The service's display name; empty for an unknown type.
    QString tipSystem() const;
    // The site and the request for the waiter's code; empty for "plavno" and
    // unknown types.
    QString bottomLabel() const;
    // The staff code, or the general code when the staff code is empty.
    QString tipCode() const;
    bool isPrintBottom() const;
    // The payment page's address; "unknown tip system" for an unknown type.
    QString buildUrl() const;
    // The block's primitives; the caller takes them over.
    QList<Printing::Primitive *> build() const;

private:
    QString m_type;
    QString m_generalCode;
    QString m_staffCode;
    int m_orderSum;
    QString m_tableName;
};

} // namespace Printing
