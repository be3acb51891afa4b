#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "kkt/tasks/receiptitems.h"

namespace Printing {
class Primitive;
}

namespace Kkt {

// One receipt assembled for a register: its payments summed per kind, its
// lines merged and split, the fiscal sign of an earlier document and an
// optional order-number header. The caller fills the header fields, calls
// init() once and builds a SellTask from it; the task takes the elements
// over. Until then the document owns them: whatever it still holds when it
// goes (a sale that failed before its task was built) it deletes.
class PrintKktReceipt
{
public:
    PrintKktReceipt() = default;
    ~PrintKktReceipt();
    PrintKktReceipt(const PrintKktReceipt &) = delete;
    PrintKktReceipt &operator=(const PrintKktReceipt &) = delete;

    // Fills payments, items and preItems from the database rows of `uuid`.
    // The work runs on the global thread pool; the document must live until
    // the future has finished. On failure what was read so far stays.
    QFuture<void> init();
    // The same from a JSON description ("payments", "kkt_doc_sign",
    // "items"); no database access.
    QFuture<void> init(const QJsonObject &json);

    // The receipt whose rows are read.
    QString uuid;
    // "full" or "return".
    QString type;
    QString taxation;
    bool isCorrection = false;
    QString cashierName;
    QString cashierInn;
    // Change given back (kopecks), added to every cash payment.
    qint64 change = 0;
    bool isHoreca = false;
    // false: an electronic receipt only.
    bool print = true;
    // For a return: the sale receipt returned.
    QString baseReceiptUuid;
    // Empty: no header.
    QString orderNumber;
    QList<PaymentItem> payments;
    QList<IItem *> items;
    QList<Printing::Primitive *> preItems;

private:
    void initFromDatabase();
    void initFromJson(const QJsonObject &json);
    // Appends the line, split in two when the aggregator says so.
    void appendLine(const ReceiptItem &line);
    void appendAttribute(const QString &sign);
    void appendHeader();
};

} // namespace Kkt
