#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include "kkt/tasks/itask.h"

namespace Printing {
class AbstractPrintableDocument;
}

// The register tasks that carry no receipt (the sale task is a class of its
// own). Each is default-constructed with its kind; own fields follow.
namespace Kkt {

// Opens a shift in the cashier's name.
class OpenShiftTask : public ITask
{
public:
    OpenShiftTask();
    QString getNameTask() const override;
};

// Closes the shift in the cashier's name.
class CloseShiftTask : public ITask
{
public:
    CloseShiftTask();
    QString getNameTask() const override;
};

// Records a cash deposit in the cashier's name.
class CashInTask : public ITask
{
public:
    CashInTask();
    QString getNameTask() const override;

    // Kopecks.
    int sum = 0;
};

// Records a cash withdrawal in the cashier's name.
class CashOutTask : public ITask
{
public:
    CashOutTask();
    QString getNameTask() const override;

    // Kopecks.
    int sum = 0;
};

// Prints an X report in the cashier's name.
class XReportTask : public ITask
{
public:
    XReportTask();
    QString getNameTask() const override;
};

// Sets the register's clock; the builder takes the current date and time
// when it builds the request.
class SyncDataTimeTask : public ITask
{
public:
    SyncDataTimeTask();
    QString getNameTask() const override;
};

// Opens the cash drawer attached to the register.
class OpenCashDrawTask : public ITask
{
public:
    OpenCashDrawTask();
    QString getNameTask() const override;
};

// Prints a document without fiscalising it. Drivers may copy it by value.
class PrintTask : public ITask
{
public:
    PrintTask();
    PrintTask(const PrintTask &) = default;
    QString getNameTask() const override;

    QSharedPointer<Printing::AbstractPrintableDocument> document;
    // The register's receipt line width in pixels.
    int width = 0;
    // false: the whole document as one image of `width` pixels; true: the
    // document's primitives as the family's own print items.
    bool asJson = false;
};

// Starts the check of one marking code.
class BeginMarkingCodeValidationTask : public ITask
{
public:
    BeginMarkingCodeValidationTask();
    QString getNameTask() const override;

    // The marking code in Base64.
    QByteArray markingCode;
    EstimatedKmStatus status = PieceSold;
};

// Accepts checked marking codes.
class AcceptMarkingCodesTask : public ITask
{
public:
    AcceptMarkingCodesTask();
    QString getNameTask() const override;

    // The marking codes in Base64, in order.
    QList<QByteArray> markingCodes;
    EstimatedKmStatus status = PieceSold;
};

// Sends a ready request in the register family's own format, unchanged. Never
// journalled, also when it repeats a journalled task.
class CustomTask : public ITask
{
public:
    explicit CustomTask(const QJsonValue &body, const QString &name = QString());
    // `name`, or "Custom" when it is empty.
    QString getNameTask() const override;

    QString name;
    // A JSON object (or what the family takes as its request).
    QJsonValue body;
};

} // namespace Kkt
