#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/itask.h"
#include "kkt/tasks/receiptitems.h"
#include "kkt/tasks/tasks.h"

namespace Lirion {

// Turns one register task into one JSON task of the driver library: shifts,
// X report, cash in and out, the clock, non-fiscal printing, sale, return
// and purchase receipts with their corrections, the marking-code check
// (begin, accept, decline) and ready-made bodies. Amounts are roubles
// (Money::toDecimal of the kopecks). Every task it writes, and every
// additional attribute of a receipt, carries "password": the register's
// factory system-administrator password (Kkt::factoryPasswords()); a
// ready-made body whose "password" is missing or not a number (a journalled
// body holds it masked) gets it too. Kinds it has no task for (the cash
// drawer, the acceptance of codes) give {}.
//
// Every operation is const and reads only its arguments and the tables, so
// one builder serves any thread.
class TaskBuilder
{
public:
    TaskBuilder();

    QJsonObject fromITask(const QSharedPointer<Kkt::ITask> &task, int lineWidthPix) const;

    QJsonObject beginMarkingCodeValidation(const QByteArray &code, Kkt::ITask::EstimatedKmStatus status) const;
    QJsonObject acceptMarkingCode() const;
    QJsonObject declineMarkingCode() const;

    QJsonObject _openShift(const QString &name, const QString &vatin) const;
    QJsonObject _closeShift(const QString &name, const QString &vatin) const;
    QJsonObject _xReport(const QString &name, const QString &vatin) const;
    QJsonObject _cashIn(int sum, const QString &name, const QString &vatin) const;
    QJsonObject _cashOut(int sum, const QString &name, const QString &vatin) const;
    QJsonObject _setDateTime(const QDateTime &dateTime) const;
    QJsonObject _print(Kkt::PrintTask task) const;
    QJsonObject _sell(Kkt::BaseSellTask *task, int lineWidthPix) const;
    // A ready-made body: the object as it is, with the password put back
    // when it is missing or not a number; {} for a body that is no object.
    QJsonObject _custom(const Kkt::CustomTask &task) const;

    // One receipt line.
    QJsonObject buildItems(const Kkt::ReceiptItem *line, Kkt::PaymentOperation operation) const;
    QJsonObject buildAttributeItem(const Kkt::AttributeItem *attribute) const;
    // The print items of the primitives, in order.
    QJsonArray buildPrimitivies(QList<Printing::Primitive *> primitives, int lineWidthPix) const;
    // A table row as text blocks (name left, value right), then its
    // children two spaces further in.
    void appendTableItem(QJsonArray &items, const Printing::Table::Item &row, int depth) const;

    bool isCorrection(Kkt::PaymentOperation op) const;
    // The planned marking status of a receipt line: 1 for a sale (and its
    // correction), 3 for a sale return (and its correction), 255 else.
    int estimateStatus(Kkt::PaymentOperation op, const Kkt::ReceiptItem *line) const;
    // Its name in a task: 1 "itemPieceSold", 3 "itemPieceReturn", 255
    // "itemStatusUnchanged".
    static QString estimateStatusName(int status);

    // The password every task carries.
    static int password();

private:
    QJsonObject withPassword(QJsonObject task) const;
    QJsonObject operatorOf(const QString &name, const QString &vatin) const;
    QJsonObject shiftTask(const QString &type, const QString &name, const QString &vatin) const;
    QJsonObject cashTask(const QString &type, int sum, const QString &name, const QString &vatin) const;
    static Kkt::PaymentOperation operationOf(const Kkt::BaseSellTask &task);

    // The names of the payment objects (an OSTREL task sends the number);
    // the other names are the dialect's shared ones (Kkt::JsonTaskNames).
    QMap<int, QString> paymentObjects;
};

} // namespace Lirion
