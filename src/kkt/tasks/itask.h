#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Kkt {

// The names of the tasks that make a fiscal document, as getNameTask()
// gives them; the journal and the repeat read a task's kind by them.
namespace TaskNames {
inline QString sell() { return QStringLiteral("Sell"); }
inline QString sellReturn() { return QStringLiteral("SellReturn"); }
inline QString buy() { return QStringLiteral("Buy"); }
inline QString buyReturn() { return QStringLiteral("BuyReturn"); }
inline QString openShift() { return QStringLiteral("OpenShift"); }
inline QString closeShift() { return QStringLiteral("CloseShift"); }
inline QString cashIn() { return QStringLiteral("CashIn"); }
inline QString cashOut() { return QStringLiteral("CashOut"); }
// Every fiscal name (the corrections go by the name of their receipt type).
inline const QStringList &fiscal()
{
    static const QStringList names{sell(), sellReturn(), buy(), buyReturn(),
                                   openShift(), closeShift(), cashIn(), cashOut()};
    return names;
}
inline bool isFiscal(const QString &name) { return fiscal().contains(name, Qt::CaseInsensitive); }
} // namespace TaskNames

// The kind code of a register task; the families' request builders switch on
// it. Value 9 is not assigned.
enum TaskKind : qint32 {
    OpenShift = 0,
    CloseShift = 1,
    CashIn = 2,
    CashOut = 3,
    XReport = 4,
    SyncDataTime = 5,
    OpenCashDraw = 6,
    Print = 7,
    Sell = 8,
    BeginMarkingCodeValidation = 10,
    AcceptMarkingCodes = 11,
    FinishMarkingCodeValidation = 12,
    CancelMarkingCodeValidation = 13,
    Custom = 14,
};

// One operation sent to a register. Creators build a task on the heap, hold it
// in a QSharedPointer<Kkt::ITask>, fill the public fields and hand it to a
// register's queue; nothing changes a task once it is queued. The register
// makes a fresh task uuid for every execution; the task carries none.
class ITask
{
public:
    // Planned status of a marked item, passed with marking-code checks and
    // the items of a sale.
    enum EstimatedKmStatus : qint32 {
        PieceSold = 0,
        DryForSale = 1,
        PieceReturn = 2,
        DryReturn = 3,
        PieceForSale = 4,
        DrySold = 5,
        StatusUnchanged = 6,
    };

    virtual ~ITask() = default;

    // The name under which the task is announced and journalled.
    virtual QString getNameTask() const = 0;

    // The operator in whose name the register acts, and the operator's INN;
    // empty until the creator (or the fiscal service) fills them.
    QString cashierName;
    QString cashierInn;
    // Set by each class's constructor, never changed.
    const TaskKind kind;
    // When set, the register announces the task (taskStartExecute), which
    // opens its journal row, and sends it only once that row is stored
    // (IDevice::sendJournalled).
    bool journal = true;

protected:
    explicit ITask(TaskKind kind)
        : kind(kind)
    {
    }
    ITask(const ITask &) = default;
};

} // namespace Kkt

Q_DECLARE_METATYPE(QSharedPointer<Kkt::ITask>)
