#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include "kkt/nordek/nordekcommand.h"
#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/itask.h"
#include "kkt/tasks/tasks.h"

namespace Nordek {

// The command elements the builder writes from task data. Every value is
// escaped; attribute values stand in double quotes, which the transports
// send as apostrophes.
class TaskBuilderHelper
{
public:
    // <SET CASHIER="name" INN="inn"/>
    static QByteArray setCashier(const QString &name, const QString &inn);
    // <Do SHIFT="OPEN"/> or "CLOSE"
    static QByteArray statusShift(const QString &state);
    // <Add CASH="+150000"/>, "-" for a withdrawal
    static QByteArray addCash(int sum, bool income);
    // <DO CHECK="PAY" PA="cash" PB="cashless"/>
    static QByteArray checkPay(qint64 cash, qint64 cashless);
    // The marking-code steps; the code is Base64 and travels as lowercase
    // hexadecimal digits of its bytes in a "KM" element.
    static QByteArray markTry(const QByteArray &code);
    static QByteArray markGet(const QByteArray &code);
    // Writes no "KM" element.
    static QByteArray markReq(const QByteArray &code, int status);
    static QByteArray markTest(const QByteArray &code);
    static QByteArray markSet(const QByteArray &code, int status);
    // The hexadecimal text of a Base64 code.
    static QString codeHex(const QByteArray &code);
};

// Turns one register task into the Nordek commands that carry it out, in
// sending order. It sends nothing and never changes after construction.
class TaskBuilder
{
public:
    TaskBuilder();

    // The commands of the task; empty for a kind the register has no
    // commands for (9, 11, unknown kinds). `widthPix` is the register's
    // receipt line width in pixels.
    Commands fromITask(const QSharedPointer<Kkt::ITask> &task, int widthPix) const;

    Commands _openShift(const QString &name, const QString &inn) const;
    Commands _closeShift(const QString &name, const QString &inn) const;
    Commands _xReport() const;
    Commands _cashIn(int sum, const QString &name = QString(), const QString &inn = QString()) const;
    Commands _cashOut(int sum, const QString &name = QString(), const QString &inn = QString()) const;
    // The date and time as given, without conversion.
    Commands _setDateTime(const QDateTime &dateTime) const;
    Commands _openCashDrawer() const;
    // A print as an image has no commands: the register prints no pictures.
    Commands _print(const Kkt::PrintTask &task) const;
    Commands _custom(const QJsonValue &body) const;
    // The receipt: cashier, opening, (begin,) contact, lines with their
    // marking codes and industry attribute, total, payment, (end, close,)
    // print, and the clearing of the marking results when a line was
    // marked. `widthPix` is not used.
    Commands _sell(const Kkt::BaseSellTask *task, int widthPix) const;

    // The print commands of a document's primitives (images are skipped).
    Commands buildPrimitivies(const QList<Printing::Primitive *> &primitives, int widthPix) const;
    // The commands of one table row and of its children; a row at level n is
    // indented by 2 n blanks.
    void appendTableItem(Commands &out, const Printing::Table::Item &item, int layout, int level) const;

    // Try, get and request of the code with the planned status, then the
    // save command when `accept` is set.
    Commands beginMarkingCodeValidation(const QByteArray &code, Kkt::ITask::EstimatedKmStatus status,
                                        bool accept) const;
    Commands declineMarkingCode() const;
    Commands saveResultMarkingCode() const;
    Commands _cancelMarkingCodeValidation() const;
    Commands _clearMarkingCodeValidationResult() const;
    // The planned status of a receipt's marked lines: 1 sale, 3 sale
    // return (corrections alike), 255 otherwise.
    static int estimateStatus(int operation);

    // The fixed commands.
    const QByteArray checkBegin;
    const QByteArray checkEnd;
    const QByteArray checkClose;
    const QByteArray checkTotal;
    const QByteArray addLine;
    const QByteArray print;
    const QByteArray checkTxt;
    const QByteArray checkCloseText;
    const QByteArray markSave;

    // Receipt line VAT code → "Tax"; taxation system → "TAX"; OKEI
    // measurement code → "Unit"; planned marking status → "ST"; receipt
    // operation → "TYPE".
    const QHash<QString, QString> vatTable;
    const QHash<QString, QString> taxationTable;
    const QHash<int, QString> unitTable;
    const QHash<int, int> plannedStatusTable;
    const QHash<int, QString> operationTable;
};

} // namespace Nordek
