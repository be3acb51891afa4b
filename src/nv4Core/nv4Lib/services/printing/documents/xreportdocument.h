#pragma once

#include <QMap>
#include <QString>

#include "kkt/printing/abstractprintabledocument.h"

class AppEnv;

namespace Printing {

// The interim (X) report of one cash shift on the terminal's own printers:
// the shift number, who printed it and when, the paid receipts, the revenue
// per kitchen department, cash and cashless payments and returns, bonuses,
// the shift's cash movements, the cash expected in the drawer, delivery
// revenue and the total. Read from the local database; it never writes.
// Sums are 64-bit kopecks.
class XReportDocument : public AbstractPrintableDocument
{
public:
    XReportDocument(const QString &shiftUuid, const AppEnv *env);

    // Builds the report on the pool. Fails with PrintingException code 4
    // when no shift has the uuid, or with the database error of a query.
    QFuture<void> init() override;

private:
    void build();
    QString money(qint64 kopecks) const;

    const AppEnv *m_env;
    QString m_shiftUuid;
    qint32 m_number = -1;
    QString m_author;
    QString m_printedAt;
    qint32 m_receiptCount = 0;
    QMap<QString, qint64> m_departments;
    qint64 m_delivery = 0;
    QMap<QString, qint64> m_payments;
    qint64 m_cashIn = 0;
    qint64 m_cashOut = 0;
    qint64 m_bonusAccrued = 0;
    qint64 m_bonusPaid = 0;
    QMap<QString, qint64> m_returns;
};

} // namespace Printing
