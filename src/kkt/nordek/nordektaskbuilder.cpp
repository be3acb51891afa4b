/*
 * Builds the list of commands that carries out a task on the register. fromITask chooses a builder
 * by the task's kind, and the builders join fixed commands set in the constructor with ones
 * written by TaskBuilderHelper; an empty list means there is nothing to send. Commands go out in
 * list order and the device stops at the first failure, so opening, contents, total, payment,
 * closing and print must keep their places. Contents of a text document come from
 * buildPrimitivies, while receipt lines are written by _sell itself.
 */
#include "kkt/nordek/nordektaskbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include "kkt/device/registertext.h"
#include "kkt/nordek/nordekprintitems.h"
#include "kkt/printing/abstractprintabledocument.h"

namespace {

// The common shape of the marking commands: MARK names the step, the extra pairs follow as
// attributes, and the code goes in as a KM child. A null code leaves KM out, as markReq needs.
QByteArray nordekMarkElement(const QString &mark, const QList<QPair<QString, QString>> &extra, const QByteArray *code)
{
    Nordek::CommandElement element(QStringLiteral("DO"));
    element.attribute(QStringLiteral("MARK"), mark);
    for (const auto &attribute : extra)
        element.attribute(attribute.first, attribute.second);
    if (code)
        element.child(Nordek::CommandElement(QStringLiteral("KM")).text(Nordek::TaskBuilderHelper::codeHex(*code)));
    return element.toByteArray();
}

QByteArray nordekCustomCommand(const QJsonValue &value)
{
    const QJsonValue xml = value.toObject().value(QStringLiteral("xml"));
    return xml.isString() ? xml.toString().toUtf8() : QByteArray();
}

} // namespace

namespace {

// A field's text as the register's Windows-1251 holds it, within its limit.
QString nordekField(const QString &text, int limit)
{
    return Kkt::RegisterText::field(text, limit, Kkt::RegisterText::CodePage::Windows1251);
}

} // namespace

namespace Nordek {

// --- helper elements ------------------------------------------------------------

QString TaskBuilderHelper::codeHex(const QByteArray &code)
{
    // The code must come in Base64: "MDE=" decodes to the bytes 30 and 31 (hex) and goes out as
    // "3031". Hex keeps control characters, such as the separators inside marking codes, out of
    // the command text.
    return QString::fromLatin1(QByteArray::fromBase64(code).toHex());
}

QByteArray TaskBuilderHelper::setCashier(const QString &name, const QString &inn)
{
    return CommandElement(QStringLiteral("SET"))
        .attribute(QStringLiteral("CASHIER"), nordekField(name, Kkt::RegisterText::cashierNameLimit))
        .attribute(QStringLiteral("INN"), inn)
        .toByteArray();
}

QByteArray TaskBuilderHelper::statusShift(const QString &state)
{
    return CommandElement(QStringLiteral("Do")).attribute(QStringLiteral("SHIFT"), state).toByteArray();
}

QByteArray TaskBuilderHelper::addCash(int sum, bool income)
{
    // The sign carries the direction, so the sum itself must not be negative: 500 goes out as
    // "+500" when put in and "-500" when taken out.
    return CommandElement(QStringLiteral("Add"))
        .attribute(QStringLiteral("CASH"), (income ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(sum))
        .toByteArray();
}

QByteArray TaskBuilderHelper::checkPay(qint64 cash, qint64 cashless)
{
    // Both sums are written even when zero: 700 paid without cash gives PA 0 and PB 700.
    return CommandElement(QStringLiteral("DO"))
        .attribute(QStringLiteral("CHECK"), QStringLiteral("PAY"))
        .attribute(QStringLiteral("PA"), QString::number(cash))
        .attribute(QStringLiteral("PB"), QString::number(cashless))
        .toByteArray();
}

QByteArray TaskBuilderHelper::markTry(const QByteArray &code)
{
    return nordekMarkElement(QStringLiteral("TRY"), {}, &code);
}

QByteArray TaskBuilderHelper::markGet(const QByteArray &code)
{
    return nordekMarkElement(QStringLiteral("GET"), {{QStringLiteral("ITEM"), QStringLiteral("1")}}, &code);
}

QByteArray TaskBuilderHelper::markReq(const QByteArray &, int status)
{
    // REQ carries the status but no code, so it relies on the TRY and GET that
    // beginMarkingCodeValidation puts before it.
    return nordekMarkElement(QStringLiteral("REQ"),
                             {{QStringLiteral("ITEM"), QStringLiteral("1")}, {QStringLiteral("ST"), QString::number(status)}},
                             nullptr);
}

QByteArray TaskBuilderHelper::markTest(const QByteArray &code)
{
    return nordekMarkElement(QStringLiteral("TEST"), {{QStringLiteral("ITEM"), QStringLiteral("1")}}, &code);
}

QByteArray TaskBuilderHelper::markSet(const QByteArray &code, int status)
{
    return nordekMarkElement(QStringLiteral("SET"), {{QStringLiteral("ST"), QString::number(status)}}, &code);
}

// --- builder --------------------------------------------------------------------

TaskBuilder::TaskBuilder()
    : checkBegin("<DO CHECK='BEGIN'/>")
    , checkEnd("<DO CHECK='END'/>")
    , checkClose("<DO CHECK='CLOSE'/>")
    , checkTotal("<DO CHECK='TOTAL'/>")
    , addLine("<ADD LINE='0'/>")
    , print("<PRINT/>")
    , checkTxt("<DO CHECK='TXT'/>")
    , checkCloseText("<DO CHECK='CLOSE'/>")
    , markSave("<DO Mark='SAVE'/>")
    , vatTable{
          {QStringLiteral("no"), QStringLiteral("6")},     {QStringLiteral("vat0"), QStringLiteral("5")},
          {QStringLiteral("vat5"), QStringLiteral("7")},   {QStringLiteral("vat7"), QStringLiteral("8")},
          {QStringLiteral("vat10"), QStringLiteral("2")},  {QStringLiteral("vat20"), QStringLiteral("1")},
          {QStringLiteral("vat22"), QStringLiteral("11")}, {QStringLiteral("vat105"), QStringLiteral("9")},
          {QStringLiteral("vat107"), QStringLiteral("10")}, {QStringLiteral("vat110"), QStringLiteral("4")},
          {QStringLiteral("vat120"), QStringLiteral("3")}, {QStringLiteral("vat122"), QStringLiteral("12")},
      }
    , taxationTable{
          {QStringLiteral("osn"), QStringLiteral("0")},
          {QStringLiteral("usn_income"), QStringLiteral("1")},
          {QStringLiteral("usn_income_outcome"), QStringLiteral("2")},
          {QStringLiteral("esn"), QStringLiteral("4")},
          {QStringLiteral("patent"), QStringLiteral("5")},
      }
    , unitTable{
          {796, QStringLiteral("0")},  {163, QStringLiteral("10")}, {166, QStringLiteral("11")},
          {168, QStringLiteral("12")}, {4, QStringLiteral("20")},   {5, QStringLiteral("21")},
          {6, QStringLiteral("22")},   {51, QStringLiteral("30")},  {53, QStringLiteral("31")},
          {55, QStringLiteral("32")},  {111, QStringLiteral("40")}, {112, QStringLiteral("41")},
          {0, QStringLiteral("255")},
      }
    , plannedStatusTable{
          {Kkt::ITask::PieceSold, 1},    {Kkt::ITask::DryForSale, 2}, {Kkt::ITask::PieceReturn, 3},
          {Kkt::ITask::DryReturn, 4},    {Kkt::ITask::PieceForSale, 5}, {Kkt::ITask::DrySold, 6},
          {Kkt::ITask::StatusUnchanged, 255},
      }
    , operationTable{
          {0, QStringLiteral("1")}, {1, QStringLiteral("3")}, {2, QStringLiteral("2")}, {3, QStringLiteral("4")},
          {4, QStringLiteral("1")}, {5, QStringLiteral("3")}, {6, QStringLiteral("2")}, {7, QStringLiteral("4")},
      }
{
}

Commands TaskBuilder::fromITask(const QSharedPointer<Kkt::ITask> &task, int widthPix) const
{
    Q_UNUSED(widthPix);
    if (!task)
        return {};
    switch (task->kind) {
    case Kkt::OpenShift: return _openShift(task->cashierName, task->cashierInn);
    case Kkt::CloseShift: return _closeShift(task->cashierName, task->cashierInn);
    case Kkt::CashIn:
        // A task whose class does not match its kind fails the cast and yields no commands,
        // instead of having fields read that it does not hold. The other kinds with data of their
        // own are handled the same way.
        if (const auto *cash = dynamic_cast<const Kkt::CashInTask *>(task.get()))
            return _cashIn(cash->sum, task->cashierName, task->cashierInn);
        return {};
    case Kkt::CashOut:
        if (const auto *cash = dynamic_cast<const Kkt::CashOutTask *>(task.get()))
            return _cashOut(cash->sum, task->cashierName, task->cashierInn);
        return {};
    case Kkt::XReport: return _xReport();
    // The time is taken when the commands are built, so a wait before sending leaves the
    // register's clock behind by as much.
    case Kkt::SyncDataTime: return _setDateTime(QDateTime::currentDateTime());
    case Kkt::OpenCashDraw: return _openCashDrawer();
    case Kkt::Sell:
        if (const auto *sale = dynamic_cast<const Kkt::BaseSellTask *>(task.get()))
            return _sell(sale, widthPix);
        return {};
    case Kkt::Print:
        if (const auto *printTask = dynamic_cast<const Kkt::PrintTask *>(task.get()))
            return _print(*printTask);
        return {};
    case Kkt::BeginMarkingCodeValidation:
        // A check only: the planned status is always "piece goods sold" and
        // nothing is saved.
        if (const auto *check = dynamic_cast<const Kkt::BeginMarkingCodeValidationTask *>(task.get()))
            return beginMarkingCodeValidation(check->markingCode, Kkt::ITask::PieceSold, false);
        return {};
    case Kkt::FinishMarkingCodeValidation: return _clearMarkingCodeValidationResult();
    case Kkt::CancelMarkingCodeValidation: return _cancelMarkingCodeValidation();
    case Kkt::Custom:
        if (const auto *custom = dynamic_cast<const Kkt::CustomTask *>(task.get()))
            return _custom(custom->body);
        return {};
    default: return {};
    }
}

Commands TaskBuilder::_openShift(const QString &name, const QString &inn) const
{
    // The cashier is set before the shift command, and print is a separate last command, so a
    // print that fails does so after the shift is open.
    return {TaskBuilderHelper::setCashier(name, inn), TaskBuilderHelper::statusShift(QStringLiteral("OPEN")), print};
}

Commands TaskBuilder::_closeShift(const QString &name, const QString &inn) const
{
    return {TaskBuilderHelper::setCashier(name, inn), TaskBuilderHelper::statusShift(QStringLiteral("CLOSE")), print};
}

Commands TaskBuilder::_xReport() const
{
    return {QByteArray("<MAKE REPORT='X'/>"), print};
}

Commands TaskBuilder::_cashIn(int sum, const QString &, const QString &) const
{
    // A cash movement travels as a text document: TXT opens it, one ADD holds the signed sum, then
    // it is closed and printed. _cashOut differs only in the sign.
    return {checkTxt, TaskBuilderHelper::addCash(sum, true), checkCloseText, print};
}

Commands TaskBuilder::_cashOut(int sum, const QString &, const QString &) const
{
    return {checkTxt, TaskBuilderHelper::addCash(sum, false), checkCloseText, print};
}

Commands TaskBuilder::_setDateTime(const QDateTime &dateTime) const
{
    return {CommandElement(QStringLiteral("SET"))
                .attribute(QStringLiteral("DATE"), dateTime.toString(QStringLiteral("yyyy-MM-dd")))
                .attribute(QStringLiteral("Time"), dateTime.toString(QStringLiteral("HH:mm:ss")))
                .toByteArray()};
}

Commands TaskBuilder::_openCashDrawer() const
{
    return {QByteArray("<DEVICE JOB='4'/>")};
}

Commands TaskBuilder::_print(const Kkt::PrintTask &task) const
{
    // The register prints no pictures: a print as an image has no commands
    // (the device fails it unsent).
    if (!task.asJson)
        return {};
    Commands out{checkTxt};
    // A task without a document still gives a text document that is opened, closed and printed,
    // just without contents.
    if (task.document)
        out += buildPrimitivies(task.document->primitives(), task.width);
    out << checkClose << print;
    return out;
}

Commands TaskBuilder::_custom(const QJsonValue &body) const
{
    // A journal body: its commands one by one.
    const QJsonValue each = body.toObject().value(QStringLiteral("commands"));
    // This test has to come before the one for a plain object: a journal body also holds its whole
    // text under "xml", and that branch would send it as a single command. Elements that are not
    // strings are skipped.
    if (each.isArray()) {
        Commands out;
        const QJsonArray array = each.toArray();
        for (const QJsonValue &command : array) {
            if (command.isString())
                out << command.toString().toUtf8();
        }
        return out;
    }
    if (body.isObject())
        return {nordekCustomCommand(body)};
    if (body.isArray()) {
        Commands out;
        const QJsonArray array = body.toArray();
        for (const QJsonValue &element : array)
            out << nordekCustomCommand(element);
        return out;
    }
    return {};
}

Commands TaskBuilder::_sell(const Kkt::BaseSellTask *task, int widthPix) const
{
    Q_UNUSED(widthPix);
    if (!task)
        return {};
    // A receipt type outside the four is a sale, corrected or not.
    int operation = 0;
    // The number picks TYPE from operationTable and the mark status in estimateStatus. Corrections
    // use 4 to 7 and share the TYPE of their plain form: a return is 2 and its correction 6, and
    // both give TYPE "2", so CHECK is what tells them apart.
    if (task->type == Kkt::BaseSellTask::TYPE_FULL)
        operation = task->isCorrection ? 4 : 0;
    else if (task->type == Kkt::BaseSellTask::TYPE_RETURN)
        operation = task->isCorrection ? 6 : 2;
    else if (task->type == Kkt::BaseSellTask::TYPE_BUY)
        operation = task->isCorrection ? 5 : 1;
    else if (task->type == Kkt::BaseSellTask::TYPE_BUY_RETURN)
        operation = task->isCorrection ? 7 : 3;
    const bool correction = task->isCorrection;

    Commands out{TaskBuilderHelper::setCashier(task->cashierName, task->cashierInn)};

    // The taxation must be a key of taxationTable, since an unknown one is looked up as an empty
    // text. The same holds for the VAT and unit tables used for the lines.
    CommandElement opening(QStringLiteral("DO"));
    opening.attribute(QStringLiteral("CHECK"), correction ? QStringLiteral("CORR") : QStringLiteral("OPEN"))
        .attribute(QStringLiteral("TYPE"), operationTable.value(operation))
        .attribute(QStringLiteral("TAX"), taxationTable.value(task->taxation));
    // T1178 gets the day on which the commands are built, not a date from the task.
    if (correction) {
        opening.child(CommandElement(QStringLiteral("T1173")).text(QStringLiteral("0")));
        opening.child(CommandElement(QStringLiteral("T1174"))
                          .child(CommandElement(QStringLiteral("T1178"))
                                     .text(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    }
    out << opening.toByteArray();
    // A plain receipt needs BEGIN after its opening, and END and CLOSE after the payment; a
    // correction has none of them and goes from PAY straight to print. The two conditions must
    // change together.
    if (!correction)
        out << checkBegin;

    // The phone wins when both contacts are given. It is stripped to its digits and gets one plus
    // sign, so "7 (900)" becomes "+7900" and a plus already there is not doubled.
    if (!task->clientPhone.isEmpty() || !task->clientEmail.isEmpty()) {
        QString contact = task->clientEmail;
        if (!task->clientPhone.isEmpty()) {
            static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
            contact = QLatin1Char('+') + QString(task->clientPhone).remove(notDigit);
        }
        out << CommandElement(QStringLiteral("ADD"))
                   .attribute(QStringLiteral("DATA"), QString())
                   .child(CommandElement(QStringLiteral("T1008"))
                              .text(nordekField(contact, Kkt::RegisterText::clientContactLimit)))
                   .toByteArray();
    }

    bool marked = false;
    for (const Kkt::IItem *element : task->items) {
        if (!element)
            continue;
        if (element->kind == Kkt::IItem::ReceiptLine) {
            // Nothing but the kind backs this cast, so an item must carry the kind of its own
            // class.
            const auto *line = static_cast<const Kkt::ReceiptItem *>(element);
            if (!line->markcode.isEmpty()) {
                marked = true;
                // SET goes right before the ADD of its own line. The mark code is expected in
                // Base64 here too, and the status follows the operation: 1 for a sale, 3 for a
                // return, 255 for a purchase or its return.
                out << TaskBuilderHelper::markSet(line->markcode.toUtf8(), estimateStatus(operation));
            }
            CommandElement add(QStringLiteral("ADD"));
            // The quantity has at most six significant digits and no trailing zeros: 2 is written
            // "2" and 0.250 is written "0.25".
            add.attribute(QStringLiteral("Item"), QString::number(line->quantity, 'g', 6))
                .attribute(QStringLiteral("Tax"), vatTable.value(line->vat))
                .attribute(QStringLiteral("Price"), QString::number(line->price_amount))
                .attribute(QStringLiteral("Unit"), unitTable.value(line->measurement_code))
                .attribute(QStringLiteral("Type"), QStringLiteral("1"))
                .child(CommandElement(QStringLiteral("Name"))
                           .text(nordekField(line->name, Kkt::RegisterText::itemNameLimit)));
            QStringList industry;
            // This flag is tested first, so such a line carries the horeca values even when it
            // also has a mark code. A line with neither gets no T1260.
            if (line->isHoreca) {
                industry = {QStringLiteral("048"), QStringLiteral("2022.12.29"), QStringLiteral("597"),
                            QStringLiteral("mode=horeca")};
            } else if (!line->markcode.isEmpty()) {
                QString check = QStringLiteral("UUID=%1&Time=%2").arg(line->reqId, line->req_timestamp);
                // Either value is enough to add both fields, the missing one staying empty. With
                // a, b, c and d as the values the text reads "UUID=a&Time=b&Inst=c&Ver=d".
                if (!line->cl_inst.isEmpty() || !line->cl_version.isEmpty())
                    check = QStringLiteral("%1&Inst=%2&Ver=%3").arg(check, line->cl_inst, line->cl_version);
                industry = {QStringLiteral("030"), QStringLiteral("2023.11.21"), QStringLiteral("1944"), check};
            }
            if (!industry.isEmpty()) {
                CommandElement attribute(QStringLiteral("T1260"));
                // Tags and industry values are paired by position, so both lists must keep four
                // entries in the same order.
                const QStringList tags{QStringLiteral("T1262"), QStringLiteral("T1263"), QStringLiteral("T1264"),
                                       QStringLiteral("T1265")};
                for (int i = 0; i < tags.size(); ++i)
                    attribute.child(CommandElement(tags.at(i)).text(industry.at(i)));
                add.child(attribute);
            }
            out << add.toByteArray() << addLine;
        } else if (element->kind == Kkt::IItem::Attribute) {
            const auto *attribute = static_cast<const Kkt::AttributeItem *>(element);
            out << CommandElement(QStringLiteral("ADD"))
                       .attribute(QStringLiteral("DATA"), QString())
                       .child(CommandElement(QStringLiteral("T1192"))
                                  .text(nordekField(attribute->value, Kkt::RegisterText::receiptAttributeLimit)))
                       .toByteArray()
                << addLine;
        }
    }

    // TOTAL has to come before PAY: the device compares its answer with the sum of the lines while
    // the receipt can still be cancelled.
    out << checkTotal;
    qint64 cash = 0;
    qint64 cashless = 0;
    for (const Kkt::PaymentItem &payment : task->payments) {
        // Whatever is not cash counts as cashless: 300 in cash with 200 and 500 by other means
        // gives PA 300 and PB 700.
        if (payment.kind == Kkt::PaymentItem::Cash)
            cash += payment.amount;
        else
            cashless += payment.amount;
    }
    out << TaskBuilderHelper::checkPay(cash, cashless);
    if (!correction)
        out << checkEnd << checkClose;
    out << print;
    // Clearing the marks waits until the receipt is finished and printed, and is sent only if some
    // line sent a SET.
    if (marked)
        out << QByteArray("<Do MARK='CLEAR'/>");
    return out;
}

Commands TaskBuilder::buildPrimitivies(const QList<Printing::Primitive *> &primitives, int widthPix) const
{
    Q_UNUSED(widthPix);
    Commands out;
    for (const Printing::Primitive *primitive : primitives) {
        if (!primitive)
            continue;
        switch (primitive->kind) {
        case Printing::Primitive::TextKind: {
            // A text block holds one line: a text of several lines goes as a
            // block per line.
            Printing::Text line = *static_cast<const Printing::Text *>(primitive);
            // Splitting keeps empty parts, so even an empty text gives one block. Each block
            // reuses the copied alignment and sizes, and the document's own element stays
            // untouched.
            const QStringList lines = Kkt::RegisterText::clean(line.text, true).split(QLatin1Char('\n'));
            for (const QString &text : lines) {
                line.text = text;
                out << TextBlock(line).wrap(2).toByteArray();
            }
            break;
        }
        case Printing::Primitive::LineKind: out << TextLine(3).toByteArray(); break;
        case Printing::Primitive::TableKind: {
            const auto *table = static_cast<const Printing::Table *>(primitive);
            for (const Printing::Table::Item &row : table->items)
                appendTableItem(out, row, int(table->layout), 0);
            break;
        }
        case Printing::Primitive::BarcodeKind:
            out << Barcode(*static_cast<const Printing::Barcode *>(primitive)).toByteArray();
            break;
        case Printing::Primitive::QrCodeKind:
            out << QrCode(*static_cast<const Printing::QrCode *>(primitive)).toByteArray();
            break;
        default: break;
        }
    }
    return out;
}

void TaskBuilder::appendTableItem(Commands &out, const Printing::Table::Item &item, int layout, int level) const
{
    const QString indent(2 * level, QLatin1Char(' '));
    if (layout == Printing::Table::Inline) {
        const QString left = indent + item.name;
        const QString right = item.value;
        QString line;
        // The value is pushed to the end of a 50-character line: a name of 10 and a value of 5 get
        // 35 spaces between them. The indent counts as part of the name, and a pair too long for
        // the line keeps one space and runs past 50.
        if (right.isEmpty())
            line = left;
        else if (left.isEmpty())
            line = right;
        else
            line = left + QString(qMax<qsizetype>(1, 50 - left.size() - right.size()), QLatin1Char(' ')) + right;
        out << TextBlock(item.doubleWidth, item.doubleHeight).insert(line).alignment(Qt::AlignLeft).toByteArray();
    } else {
        // Outside the inline layout the name and the value each take a block of their own, the
        // value at the right and without the indent. An empty one is left out, so an item with
        // neither adds only its children.
        if (!item.name.isEmpty())
            out << TextBlock(item.doubleWidth, item.doubleHeight)
                       .insert(indent + item.name)
                       .alignment(Qt::AlignLeft)
                       .toByteArray();
        if (!item.value.isEmpty())
            out << TextBlock(item.doubleWidth, item.doubleHeight).insert(item.value).alignment(Qt::AlignRight).toByteArray();
    }
    // Children follow their parent directly, in the same layout and two spaces deeper for each
    // level.
    for (const Printing::Table::Item &child : item.children)
        appendTableItem(out, child, layout, level + 1);
}

Commands TaskBuilder::beginMarkingCodeValidation(const QByteArray &code, Kkt::ITask::EstimatedKmStatus status,
                                                 bool accept) const
{
    // TRY and GET name the code, then REQ gives the planned status: PieceReturn goes out as 3, and
    // a status missing from the table as 0. Without accept the list ends before any decision,
    // which is left to a separate SAVE or RESET.
    Commands out{TaskBuilderHelper::markTry(code), TaskBuilderHelper::markGet(code),
                 TaskBuilderHelper::markReq(code, plannedStatusTable.value(int(status), 0))};
    if (accept)
        out << markSave;
    return out;
}

Commands TaskBuilder::declineMarkingCode() const
{
    return {QByteArray("< Do Mark='RESET'/>")};
}

Commands TaskBuilder::saveResultMarkingCode() const
{
    return {QByteArray("< Do Mark='SAVE'/>")};
}

Commands TaskBuilder::_cancelMarkingCodeValidation() const
{
    return {QByteArray("<Do Mark='CLEAR'/>")};
}

Commands TaskBuilder::_clearMarkingCodeValidationResult() const
{
    return {QByteArray("<Do MARK='CLEAR'/>")};
}

int TaskBuilder::estimateStatus(int operation)
{
    if (operation == 0 || operation == 4)
        return 1;
    if (operation == 2 || operation == 6)
        return 3;
    // Purchases, their returns and the corrections of both end here; 255 is the number
    // plannedStatusTable holds for StatusUnchanged.
    return 255;
}

} // namespace Nordek
