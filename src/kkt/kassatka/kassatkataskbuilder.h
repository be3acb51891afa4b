#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>

#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/itask.h"
#include "kkt/tasks/receiptitems.h"
#include "kkt/tasks/tasks.h"

namespace Printing {
class Primitive;
}

namespace Kassatka {

// Turns one register task into one request of the Kassatka JSON API: the
// command (the last segment of the URL) and the request object. A kind the
// register does not take (cash in and out, the cancelled marking check, ...)
// gives an empty command and an empty object.
//
// Every request object (and every request inside a "Batch") carries
// "Password": the factory operator password (one digit) in "OpenTurn",
// "CloseTurn" and "Complex", the system administrator's (two digits) in
// every other request (Kkt::factoryPasswords()).
//
// Used by its one device, on the device's thread, one task at a time: the
// tax sums of a correction receipt are filled while its lines are built.
class TaskBuilder
{
public:
    using Request = QPair<QString, QJsonObject>;

    TaskBuilder();

    // The key under which a journal row's body names its command; a custom
    // task without a name of its own sends its body to that command.
    static QString commandKey() { return QStringLiteral("Command"); }

    // The request of the task; `width` is the register's receipt line width
    // in pixels (passed on, unused).
    Request fromITask(const QSharedPointer<Kkt::ITask> &task, int width) const;

    Request _openShift() const;
    Request _closeShift() const;
    Request _xReport() const;
    Request _openCashDrawer() const;
    Request declineMarkingCode() const;
    Request _clearMarkingCodeValidationResult() const;
    // "Batch" of PrepareDate, PrepareTime and ConfirmDate.
    Request _setDateTime(const QDateTime &dateTime) const;
    QJsonObject buildDate(const QDateTime &dateTime) const;
    QJsonObject buildTime(const QDateTime &dateTime) const;
    QJsonObject confirmDateTime(const QDateTime &dateTime) const;
    // "Batch" of print lines: the document's primitives when the task prints
    // them as such, none for a document printed as an image.
    Request _print(Kkt::PrintTask task) const;
    // One line of 64 "_" per separator line; other primitives give none.
    QJsonArray buildPrimitivies(const QList<Printing::Primitive *> &primitives, int width) const;
    // Whether the register prints all of them: it prints separator lines
    // only (none is all).
    static bool printsWhole(const QList<Printing::Primitive *> &primitives);
    // Whether the task's document is printed whole: as print items, of
    // separator lines only.
    static bool printsWhole(const Kkt::PrintTask &task);
    // "Complex": the receipt's lines, payments, taxation, operator, buyer
    // contact and, for a correction, its tax sums and reason.
    Request _sell(const Kkt::BaseSellTask *task, int width) const;
    // One line of "Lines"; the first carries "PreText" (what is printed
    // before the receipt), the last "PostText" (what is printed after it).
    QJsonObject buildItem(const Kkt::ReceiptItem *line, const Kkt::IItem *item, const Kkt::BaseSellTask *task,
                          int width, bool first, bool last) const;
    Request beginMarkingCodeValidation(const QByteArray &markingCode,
                                       Kkt::ITask::EstimatedKmStatus status) const;
    // The task's name and body (an object; anything else gives {}) with the
    // register's own "Password" put in.
    Request _custom(const Kkt::CustomTask *task) const;

    // The tables.
    int taxId(const QString &vat) const { return m_taxIds.value(vat, 0); }
    double taxRate(const QString &vat) const { return m_taxRates.value(vat, 0.0); }
    int taxMode(const QString &taxation) const { return m_taxModes.value(taxation, 0); }
    int unit(int measurementCode) const { return m_units.value(measurementCode, 255); }
    int markingDocumentType(Kkt::ITask::EstimatedKmStatus status) const
    {
        return m_markingDocumentTypes.value(int(status), 0);
    }

    static int operatorPassword();
    static int adminPassword();

private:
    // The receipt of a sale task.
    Request sellRequest(const QSharedPointer<Kkt::ITask> &task, int width) const;

    QHash<QString, int> m_taxIds;
    QHash<QString, double> m_taxRates;
    QHash<QString, int> m_taxModes;
    QHash<int, int> m_units;
    QHash<int, int> m_markingDocumentTypes;
    // The codes whose tax is summed for a correction receipt, in the order
    // of its "Tax" array, and the sums (kopecks) of the receipt being built.
    QStringList m_summedTaxes;
    mutable QHash<QString, qint64> m_taxSums;
};

} // namespace Kassatka
