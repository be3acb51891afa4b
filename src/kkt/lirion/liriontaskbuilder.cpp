/*
 * Translates register tasks into the JSON objects of the driver library. fromITask() picks a
 * builder by the task's kind; the shift, cash and receipt builders share helpers that add the
 * operator and the password. A receipt is put together in _sell(), which settles the operation
 * first, because the receipt type, the marking status of its lines and the correction fields
 * depend on it. Texts pass through lirionField() and sums through Money::toDecimal(). An empty
 * object means that no task could be built, so a caller has to check for it before sending.
 */
#include "kkt/lirion/liriontaskbuilder.h"

#include <QDate>

#include "kkt/device/factorypasswords.h"
#include "kkt/device/jsontasknames.h"
#include "kkt/device/registertext.h"
#include "kkt/lirion/lirion_primitives.h"
#include "kkt/printing/abstractprintabledocument.h"
#include "shared/money.h"

namespace {

// A field's text as the register's Windows-1251 holds it, within its limit.
QString lirionField(const QString &text, int limit)
{
    return Kkt::RegisterText::field(text, limit, Kkt::RegisterText::CodePage::Windows1251);
}

} // namespace

namespace Lirion {

// Keys are the numbers receipt lines carry in payment_object. 28 and 29 have no entry, and looking
// up a number that is absent gives an empty string, so a new number needs a row here before lines
// may use it. The table is filled once and only read afterwards.
TaskBuilder::TaskBuilder()
{
    paymentObjects = {
        {1, QStringLiteral("commodity")},
        {2, QStringLiteral("excise")},
        {3, QStringLiteral("job")},
        {4, QStringLiteral("service")},
        {5, QStringLiteral("gamblingBet")},
        {6, QStringLiteral("gamblingPrize")},
        {7, QStringLiteral("lottery")},
        {8, QStringLiteral("lotteryPrize")},
        {9, QStringLiteral("intellectualActivity")},
        {10, QStringLiteral("payment")},
        {11, QStringLiteral("agentCommission")},
        {12, QStringLiteral("pay")},
        {13, QStringLiteral("another")},
        {14, QStringLiteral("proprietaryLaw")},
        {15, QStringLiteral("nonOperatingIncome")},
        {16, QStringLiteral("otherContributions")},
        {17, QStringLiteral("merchantTax")},
        {18, QStringLiteral("touristTax")},
        {19, QStringLiteral("deposit")},
        {20, QStringLiteral("consumption")},
        {21, QStringLiteral("soleProprietorCPIContributions")},
        {22, QStringLiteral("cpiContributions")},
        {23, QStringLiteral("soleProprietorCMIContributions")},
        {24, QStringLiteral("cmiContributions")},
        {25, QStringLiteral("csiContributions")},
        {26, QStringLiteral("casinoPayment")},
        {27, QStringLiteral("fundsIssuance")},
        {30, QStringLiteral("exciseWithoutMarking")},
        {31, QStringLiteral("exciseWithMarking")},
        {32, QStringLiteral("commodityWithoutMarking")},
        {33, QStringLiteral("commodityWithMarking")},
    };
}

// Asked for on each call and not kept in the builder, so a task carries the value in force when it
// is built.
int TaskBuilder::password()
{
    return Kkt::factoryPasswords().sysAdminPassword;
}

// The task is taken by value, so the key goes into the function's own copy and the caller's object
// stays as it was. A "password" already present is overwritten.
QJsonObject TaskBuilder::withPassword(QJsonObject task) const
{
    task.insert(QStringLiteral("password"), password());
    return task;
}

// The name is cut to the register's cashier limit, while the tax number is passed with a limit of
// 0.
QJsonObject TaskBuilder::operatorOf(const QString &name, const QString &vatin) const
{
    return QJsonObject{{QStringLiteral("name"), lirionField(name, Kkt::RegisterText::cashierNameLimit)},
                       {QStringLiteral("vatin"), lirionField(vatin, 0)}};
}

// The kind selects the branch and the dynamic_cast then confirms the class. A task whose kind and
// class disagree gives {} instead of being read as the wrong type. Shift tasks and the X report
// need just the cashier fields of the base class, so they have no cast.
QJsonObject TaskBuilder::fromITask(const QSharedPointer<Kkt::ITask> &task, int lineWidthPix) const
{
    if (!task)
        return {};
    switch (task->kind) {
    case Kkt::OpenShift: return _openShift(task->cashierName, task->cashierInn);
    case Kkt::CloseShift: return _closeShift(task->cashierName, task->cashierInn);
    case Kkt::CashIn:
        if (const auto *cash = dynamic_cast<const Kkt::CashInTask *>(task.get()))
            return _cashIn(cash->sum, task->cashierName, task->cashierInn);
        return {};
    case Kkt::CashOut:
        if (const auto *cash = dynamic_cast<const Kkt::CashOutTask *>(task.get()))
            return _cashOut(cash->sum, task->cashierName, task->cashierInn);
        return {};
    case Kkt::XReport: return _xReport(task->cashierName, task->cashierInn);
    // The computer's clock is read here, while the task is being built, and not when the register
    // receives it.
    case Kkt::SyncDataTime: return _setDateTime(QDateTime::currentDateTime());
    case Kkt::Print:
        if (const auto *print = dynamic_cast<const Kkt::PrintTask *>(task.get()))
            return _print(*print);
        return {};
    // Returns, purchases and corrections arrive under this kind too; operationOf() tells them
    // apart by the task's type and correction flag.
    case Kkt::Sell:
        if (auto *sell = dynamic_cast<Kkt::BaseSellTask *>(task.get()))
            return _sell(sell, lineWidthPix);
        return {};
    case Kkt::BeginMarkingCodeValidation:
        if (const auto *check = dynamic_cast<const Kkt::BeginMarkingCodeValidationTask *>(task.get()))
            return beginMarkingCodeValidation(check->markingCode, check->status);
        return {};
    case Kkt::Custom:
        if (const auto *custom = dynamic_cast<const Kkt::CustomTask *>(task.get()))
            return _custom(*custom);
        return {};
    default: return {};
    }
}

// Common shape of the tasks that need nothing but an operator: opening and closing a shift and the
// X report differ in "type" alone.
QJsonObject TaskBuilder::shiftTask(const QString &type, const QString &name, const QString &vatin) const
{
    return withPassword(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("operator"), operatorOf(name, vatin)}});
}

// The sum comes in kopecks and leaves in roubles: 150050 is written as 1500.50. Direction is
// carried by the type, "cashIn" or "cashOut", and the sum is passed on without a sign check.
QJsonObject TaskBuilder::cashTask(const QString &type, int sum, const QString &name, const QString &vatin) const
{
    return withPassword(QJsonObject{{QStringLiteral("type"), type},
                                    {QStringLiteral("operator"), operatorOf(name, vatin)},
                                    {QStringLiteral("cashSum"), Money::toDecimal(sum)}});
}

QJsonObject TaskBuilder::_openShift(const QString &name, const QString &vatin) const
{
    return shiftTask(QStringLiteral("openShift"), name, vatin);
}

QJsonObject TaskBuilder::_closeShift(const QString &name, const QString &vatin) const
{
    return shiftTask(QStringLiteral("closeShift"), name, vatin);
}

QJsonObject TaskBuilder::_xReport(const QString &name, const QString &vatin) const
{
    return shiftTask(QStringLiteral("reportX"), name, vatin);
}

QJsonObject TaskBuilder::_cashIn(int sum, const QString &name, const QString &vatin) const
{
    return cashTask(QStringLiteral("cashIn"), sum, name, vatin);
}

QJsonObject TaskBuilder::_cashOut(int sum, const QString &name, const QString &vatin) const
{
    return cashTask(QStringLiteral("cashOut"), sum, name, vatin);
}

// The pattern fixes the layout: dots in the date, a 24-hour clock and no time zone, so the
// register gets the wall-clock time of the value passed in.
QJsonObject TaskBuilder::_setDateTime(const QDateTime &dateTime) const
{
    return withPassword(QJsonObject{{QStringLiteral("type"), QStringLiteral("setDateTime")},
                                    {QStringLiteral("dateTime"), dateTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))}});
}

QJsonObject TaskBuilder::_print(Kkt::PrintTask task) const
{
    QJsonArray items;
    // A task without a document still yields a valid non-fiscal task, with an empty "items" array.
    if (task.document)
        items = buildPrimitivies(task.document->primitives(), task.width);
    return withPassword(QJsonObject{{QStringLiteral("type"), QStringLiteral("nonFiscal")},
                                    {QStringLiteral("ignoreNonFiscalPrintErrors"), false},
                                    {QStringLiteral("printFooter"), false},
                                    {QStringLiteral("items"), items}});
}

QJsonObject TaskBuilder::_custom(const Kkt::CustomTask &task) const
{
    // An array, a string or a null body cannot carry a password key, so it is refused with {}.
    if (!task.body.isObject())
        return {};
    QJsonObject body = task.body.toObject();
    // A body from the journal holds the password masked: the register's own
    // goes back in, so that a repeated task runs.
    if (!body.value(QStringLiteral("password")).isDouble())
        body.insert(QStringLiteral("password"), password());
    return body;
}

// The status is translated through the shared name table, and one that the table lacks is sent as
// "itemStatusUnchanged". The code is decoded as UTF-8, so bytes that are not valid UTF-8 would not
// survive the conversion. Unlike the marking block of a receipt line, these fields sit in a nested
// "params" object.
QJsonObject TaskBuilder::beginMarkingCodeValidation(const QByteArray &code, Kkt::ITask::EstimatedKmStatus status) const
{
    const QJsonObject params{
        {QStringLiteral("imcType"), QStringLiteral("auto")},
        {QStringLiteral("imc"), QString::fromUtf8(code)},
        {QStringLiteral("itemEstimatedStatus"),
         Kkt::JsonTaskNames::markingStatuses().value(status, QStringLiteral("itemStatusUnchanged"))},
        {QStringLiteral("imcModeProcessing"), 0},
    };
    return withPassword(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("beginMarkingCodeValidation")}, {QStringLiteral("params"), params}});
}

// Accepting and declining carry no code of their own, so they make sense only after a
// beginMarkingCodeValidation task.
QJsonObject TaskBuilder::acceptMarkingCode() const
{
    return withPassword(QJsonObject{{QStringLiteral("type"), QStringLiteral("acceptMarkingCode")}});
}

QJsonObject TaskBuilder::declineMarkingCode() const
{
    return withPassword(QJsonObject{{QStringLiteral("type"), QStringLiteral("declineMarkingCode")}});
}

// Combines the receipt type with the correction flag into one value: TYPE_RETURN gives SellReturn,
// or SellReturnCorrection when the flag is set. _sell() uses the result for the receipt type, the
// marking status and the correction fields, so the three cannot disagree.
Kkt::PaymentOperation TaskBuilder::operationOf(const Kkt::BaseSellTask &task)
{
    using Op = Kkt::PaymentOperation;
    const bool correction = task.isCorrection;
    if (task.type == Kkt::BaseSellTask::TYPE_FULL)
        return correction ? Op::SellCorrection : Op::Sell;
    if (task.type == Kkt::BaseSellTask::TYPE_RETURN)
        return correction ? Op::SellReturnCorrection : Op::SellReturn;
    if (task.type == Kkt::BaseSellTask::TYPE_BUY)
        return correction ? Op::BuyCorrection : Op::Buy;
    if (task.type == Kkt::BaseSellTask::TYPE_BUY_RETURN)
        return correction ? Op::BuyReturnCorrection : Op::BuyReturn;
    // Reached when the type matches none of the four above.
    return Op::Sell;
}

// Works on the numeric order of the enum: the correction values have to stay together between
// SellCorrection and BuyReturnCorrection. An ordinary operation inserted in that range would be
// given correction fields by _sell().
bool TaskBuilder::isCorrection(Kkt::PaymentOperation op) const
{
    return int(op) >= int(Kkt::PaymentOperation::SellCorrection)
        && int(op) <= int(Kkt::PaymentOperation::BuyReturnCorrection);
}

// The operation alone decides; the line is not consulted, so its quantity makes no difference.
// Purchases and purchase returns, corrected or not, fall to 255.
int TaskBuilder::estimateStatus(Kkt::PaymentOperation op, const Kkt::ReceiptItem *line) const
{
    Q_UNUSED(line)
    switch (op) {
    case Kkt::PaymentOperation::Sell:
    case Kkt::PaymentOperation::SellCorrection: return 1;
    case Kkt::PaymentOperation::SellReturn:
    case Kkt::PaymentOperation::SellReturnCorrection: return 3;
    default: return 255;
    }
}

// Turns the number from estimateStatus() into the word the task needs. A sale goes Sell, 1,
// "itemPieceSold"; a purchase goes Buy, 255, "itemStatusUnchanged".
QString TaskBuilder::estimateStatusName(int status)
{
    switch (status) {
    case 1: return QStringLiteral("itemPieceSold");
    case 3: return QStringLiteral("itemPieceReturn");
    default: return QStringLiteral("itemStatusUnchanged");
    }
}

QJsonObject TaskBuilder::_sell(Kkt::BaseSellTask *task, int lineWidthPix) const
{
    if (!task)
        return {};
    const Kkt::PaymentOperation operation = operationOf(*task);

    QJsonArray items;
    // The total is summed from the receipt lines and not from the payments. It is kept in whole
    // kopecks, so no rounding builds up: lines of 10000 and 2550 give 12550, written once as
    // 125.50. The 64-bit type leaves room for long receipts.
    qint64 total = 0;
    for (const Kkt::IItem *element : std::as_const(task->items)) {
        if (!element)
            continue;
        // The static_casts trust "kind", so an element has to be of the class its kind names.
        // Lines and attributes go into one array in the order of the task, and attributes add
        // nothing to the total. Other kinds are left out.
        if (element->kind == Kkt::IItem::ReceiptLine) {
            const auto *line = static_cast<const Kkt::ReceiptItem *>(element);
            items.append(buildItems(line, operation));
            total += line->total_amount;
        } else if (element->kind == Kkt::IItem::Attribute) {
            items.append(buildAttributeItem(static_cast<const Kkt::AttributeItem *>(element)));
        }
    }

    QJsonArray payments;
    for (const Kkt::PaymentItem &payment : std::as_const(task->payments)) {
        // The payment type is sent as a number in text form, so kind 1 becomes "1".
        payments.append(QJsonObject{{QStringLiteral("type"), QString::number(payment.kind)},
                                    {QStringLiteral("sum"), Money::toDecimal(payment.amount)}});
    }

    // "electronically" is the reverse of the task's print flag: a receipt that is not to be
    // printed is marked electronic. The pre and post items are printed matter around the receipt
    // and do not enter the total.
    QJsonObject sell = withPassword(QJsonObject{
        {QStringLiteral("type"), Kkt::JsonTaskNames::receiptTypes().value(operation)},
        {QStringLiteral("validateMarkingCodes"), false},
        {QStringLiteral("taxationType"), Kkt::JsonTaskNames::taxationTypes().value(task->taxation)},
        {QStringLiteral("operator"), operatorOf(task->cashierName, task->cashierInn)},
        {QStringLiteral("electronically"), !task->print},
        {QStringLiteral("items"), items},
        {QStringLiteral("preItems"), buildPrimitivies(task->preItems, lineWidthPix)},
        {QStringLiteral("postItems"), buildPrimitivies(task->postItems, lineWidthPix)},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("total"), Money::toDecimal(total)},
    });
    // Ordinary receipts must not carry these keys, so they are added for corrections alone. The
    // base date is the day on which the task is built.
    if (isCorrection(operation)) {
        sell.insert(QStringLiteral("correctionType"), QStringLiteral("self"));
        sell.insert(QStringLiteral("correctionBaseDate"), QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")));
    }
    // One contact is sent, and the e-mail wins when both are filled in. With neither, "clientInfo"
    // is left out entirely instead of being sent empty.
    const QString contact = !task->clientEmail.isEmpty() ? task->clientEmail : task->clientPhone;
    if (!contact.isEmpty())
        sell.insert(QStringLiteral("clientInfo"),
                    QJsonObject{{QStringLiteral("emailOrPhone"),
                                 lirionField(contact, Kkt::RegisterText::clientContactLimit)}});
    return sell;
}

// Describes one receipt line; the operation is needed for the marking status. The marking and
// industry blocks are optional and are added after the common fields.
QJsonObject TaskBuilder::buildItems(const Kkt::ReceiptItem *line, Kkt::PaymentOperation operation) const
{
    if (!line)
        return {};
    // Used twice, for the line and for its marking block, so the two units agree. A code that the
    // table does not know becomes "otherUnits".
    const QString unit =
        Kkt::JsonTaskNames::measurementUnits().value(line->measurement_code, QStringLiteral("otherUnits"));
    int paymentObject = line->payment_object;
    // 33 is a commodity with a marking code and 32 is one without. A line declared as 33 whose
    // code is empty is sent as "commodityWithoutMarking", so that it does not announce a code it
    // lacks.
    if (paymentObject == 33 && line->markcode.isEmpty())
        paymentObject = 32;

    // Price, amount and discount are converted from kopecks separately, and the amount is the
    // line's own total, not price times quantity worked out here. A discount already taken off is
    // therefore shown for information and is not subtracted again.
    QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("position")},
        {QStringLiteral("name"), lirionField(line->name, Kkt::RegisterText::itemNameLimit)},
        {QStringLiteral("price"), Money::toDecimal(line->price_amount)},
        {QStringLiteral("quantity"), line->quantity},
        {QStringLiteral("amount"), Money::toDecimal(line->total_amount)},
        {QStringLiteral("infoDiscountAmount"), Money::toDecimal(line->total_discount)},
        {QStringLiteral("piece"), line->is_bulk},
        {QStringLiteral("tax"), QJsonObject{{QStringLiteral("type"), Kkt::JsonTaskNames::taxTypes().value(line->vat)}}},
        {QStringLiteral("measurementUnit"), unit},
        {QStringLiteral("paymentMethod"), QStringLiteral("fullPayment")},
        {QStringLiteral("paymentObject"), paymentObjects.value(paymentObject)},
    };

    // Present only with a code. The quantity and the unit repeat those of the line, and the status
    // follows from the operation: a return line gets "itemPieceReturn".
    if (!line->markcode.isEmpty()) {
        item.insert(QStringLiteral("imcParams"),
                    QJsonObject{
                        {QStringLiteral("imcType"), QStringLiteral("auto")},
                        {QStringLiteral("imc"), line->markcode},
                        {QStringLiteral("imcModeProcessing"), 0},
                        {QStringLiteral("itemEstimatedStatus"), estimateStatusName(estimateStatus(operation, line))},
                        {QStringLiteral("itemQuantity"), line->quantity},
                        {QStringLiteral("itemUnits"), unit},
                    });
    }

    // The library reads the industry attribute out of one object.
    if (line->isHoreca) {
        // The Horeca attribute takes precedence over the marking check data, because the object
        // holds a single attribute. The marking block above is independent of this choice, so a
        // Horeca line that has a code carries both.
        item.insert(QStringLiteral("industryInfo"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2022.12.29")},
                                                                {QStringLiteral("fois"), QStringLiteral("048")},
                                                                {QStringLiteral("number"), QStringLiteral("597")},
                                                                {QStringLiteral("industryAttribute"),
                                                                 QStringLiteral("mode=horeca")}});
    } else if (!line->markcode.isEmpty()) {
        // The result of the permission check, joined as key=value pairs. Both values are filled in
        // by one arg() call, so a "%" sequence inside the first is not taken for a placeholder.
        QString check = QStringLiteral("UUID=%1&Time=%2").arg(line->reqId, line->req_timestamp);
        // One filled field is enough to add both keys. With reqId "a", time "b", instance "c" and
        // no version, the text ends as "UUID=a&Time=b&Inst=c&Ver=".
        if (!line->cl_inst.isEmpty() || !line->cl_version.isEmpty())
            check = QStringLiteral("%1&Inst=%2&Ver=%3").arg(check, line->cl_inst, line->cl_version);
        item.insert(QStringLiteral("industryInfo"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2023.11.21")},
                                                                {QStringLiteral("fois"), QStringLiteral("030")},
                                                                {QStringLiteral("number"), QStringLiteral("1944")},
                                                                {QStringLiteral("industryAttribute"), check}});
    }
    return item;
}

// Unlike a position, an attribute carries the password itself, although it sits inside a receipt
// that already has one.
QJsonObject TaskBuilder::buildAttributeItem(const Kkt::AttributeItem *attribute) const
{
    if (!attribute)
        return {};
    return withPassword(QJsonObject{{QStringLiteral("type"), QStringLiteral("additionalAttribute")},
                                    {QStringLiteral("value"),
                                     lirionField(attribute->value, Kkt::RegisterText::receiptAttributeLimit)},
                                    {QStringLiteral("print"), attribute->print}});
}

// Null entries and kinds without a case are skipped, so the output can be shorter than the input;
// it can also be longer, since texts and tables expand into several blocks. The casts rely on
// "kind" naming the real class.
QJsonArray TaskBuilder::buildPrimitivies(QList<Printing::Primitive *> primitives, int lineWidthPix) const
{
    Q_UNUSED(lineWidthPix)
    QJsonArray items;
    for (const Printing::Primitive *primitive : std::as_const(primitives)) {
        if (!primitive)
            continue;
        switch (primitive->kind) {
        case Printing::Primitive::TextKind: {
            // The library prints a block's text as one paragraph: a text of
            // several lines goes as a block per line.
            Printing::Text line = *static_cast<const Printing::Text *>(primitive);
            // The style is copied once and just the text changes in the loop, so the blocks of one
            // text share their font and alignment. A text of three lines gives three blocks.
            const QStringList lines =
                Kkt::RegisterText::printedLines(line.text, Kkt::RegisterText::CodePage::Windows1251);
            for (const QString &text : lines) {
                line.text = text;
                items.append(TextBlock(line).wrap(TextBlock::Words).toJSON());
            }
            break;
        }
        case Printing::Primitive::LineKind: items.append(TextLine(false, false).fill('_').toJSON()); break;
        case Printing::Primitive::TableKind:
            // Top-level rows start at depth 0; appendTableItem() takes care of their children.
            for (const Printing::Table::Item &row : static_cast<const Printing::Table *>(primitive)->items)
                appendTableItem(items, row, 0);
            break;
        case Printing::Primitive::ImageKind:
            items.append(ImageLine(*static_cast<const Printing::Image *>(primitive)).toJSON());
            break;
        case Printing::Primitive::BarcodeKind:
            items.append(Barcode(*static_cast<const Printing::Barcode *>(primitive)).toJSON());
            break;
        case Printing::Primitive::QrCodeKind:
            // QR codes go through the same Barcode block as linear codes; the type of the argument
            // selects the constructor.
            items.append(Barcode(*static_cast<const Printing::QrCode *>(primitive)).toJSON());
            break;
        default: break;
        }
    }
    return items;
}

// Appends depth first, so a row's children directly follow it and come before its next sibling.
// Depth counts levels, not spaces: 0 gives no indent, 1 gives two spaces and 2 gives four.
void TaskBuilder::appendTableItem(QJsonArray &items, const Printing::Table::Item &row, int depth) const
{
    const QString indent(depth * 2, QLatin1Char(' '));
    if (!row.name.isEmpty()) {
        // The indent is added after lirionField() has handled the name, so that clean-up of the
        // text cannot touch the leading spaces.
        items.append(TextBlock(row.doubleWidth, row.doubleHeight)
                         .insert(indent + lirionField(row.name, 0))
                         .aligment(Qt::AlignLeft)
                         .wrap(TextBlock::Words)
                         .toJSON());
    }
    // Name and value are separate blocks, so a row with both adds two items. An empty half adds
    // none, which avoids blank blocks.
    if (!row.value.isEmpty()) {
        items.append(TextBlock(row.doubleWidth, row.doubleHeight)
                         .insert(lirionField(row.value, 0))
                         .aligment(Qt::AlignRight)
                         .wrap(TextBlock::Words)
                         .toJSON());
    }
    // Runs even when the row itself has neither name nor value; its children are still indented
    // one level deeper.
    for (const Printing::Table::Item &child : row.children)
        appendTableItem(items, child, depth + 1);
}

} // namespace Lirion
