#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/itask.h"
#include "kkt/tasks/tasks.h"

// Turns the system's register tasks into the JSON tasks of the OSTREL
// driver. The one place that decides which task types, keys and values an
// OSTREL register is sent. Immutable after construction; every builder is
// const, never fails and never throws: a value without a name takes the
// fallback its key documents. The names are the JSON dialect's shared ones
// (Kkt::JsonTaskNames).
namespace Ostrel {

class TaskBuilder
{
public:
    TaskBuilder();

    // The JSON task of the task, by its kind; an empty object for a kind
    // with no OSTREL task (9, 11 and anything unknown). `width` is the
    // register's receipt width in pixels; the output does not depend on it.
    QJsonObject fromITask(const QSharedPointer<Kkt::ITask> &task, int width) const;

    QJsonObject _openShift(const QString &name, const QString &vatin) const;
    QJsonObject _closeShift(const QString &name, const QString &vatin) const;
    QJsonObject _xReport(const QString &name, const QString &vatin) const;
    // `sum` in kopecks.
    QJsonObject _cashIn(qint64 sum, const QString &name, const QString &vatin) const;
    QJsonObject _cashOut(qint64 sum, const QString &name, const QString &vatin) const;
    QJsonObject _openCashDrawer() const;
    QJsonObject _setDateTime(const QDateTime &dateTime) const;
    QJsonObject _print(const Kkt::PrintTask &task) const;
    // A print task's request, or why its document cannot be made (a
    // picture needs the paper width in dots and a rendering that succeeds):
    // the request is then empty and nothing is to be sent.
    struct PrintRequest
    {
        QJsonObject request;
        QString failure;
    };
    PrintRequest printRequest(const Kkt::PrintTask &task) const;
    QJsonObject _sell(const Kkt::BaseSellTask &task, int width) const;

    QJsonObject beginMarkingCodeValidation(const QByteArray &code, Kkt::ITask::EstimatedKmStatus status) const;
    QJsonObject getMarkingCodeValidationStatus() const;
    QJsonObject acceptMarkingCode() const;
    QJsonObject declineMarkingCode() const;
    QJsonObject _cancelMarkingCodeValidation() const;
    QJsonObject _clearMarkingCodeValidationResult() const;

    // One receipt position.
    QJsonObject buildItems(const Kkt::ReceiptItem &item, Kkt::PaymentOperation operation) const;
    // The print items of the primitives, in order.
    QJsonArray buildPrimitivies(const QList<Printing::Primitive *> &list, int width) const;
    // A table row and, indented by their depth, the rows under it.
    void appendTableItem(QJsonArray &array, const Printing::Table::Item &item, int level) const;

    // The operation of the receipt: its type and correction flag; a type
    // that names no operation is a sale, the flag then ignored.
    static Kkt::PaymentOperation operationOf(const Kkt::BaseSellTask &task);
    static bool isCorrection(Kkt::PaymentOperation operation);
    // 1 for a sale (and its correction), 3 for a sale return (and its
    // correction), 255 otherwise.
    static int estimateStatus(Kkt::PaymentOperation operation, const Kkt::ReceiptItem &item);

private:
    static QJsonObject operatorObject(const QString &name, const QString &vatin);
    static QJsonObject typed(const QString &type);

};

} // namespace Ostrel
