#include "kkt/ostrel/taskbuilder.h"

#include <QDate>

#include "kkt/device/idevice.h"
#include "kkt/device/jsontasknames.h"
#include "kkt/device/registertext.h"
#include "kkt/ostrel/ostrel_primitives.h"
#include "kkt/printing/abstractprintabledocument.h"
#include "shared/money.h"

namespace Ostrel {

TaskBuilder::TaskBuilder() = default;

QJsonObject TaskBuilder::fromITask(const QSharedPointer<Kkt::ITask> &task, int width) const
{
    if (!task)
        return QJsonObject();
    Kkt::ITask *const t = task.get();
    switch (t->kind) {
    case Kkt::OpenShift:
        return _openShift(t->cashierName, t->cashierInn);
    case Kkt::CloseShift:
        return _closeShift(t->cashierName, t->cashierInn);
    case Kkt::CashIn:
        if (const auto *cash = dynamic_cast<const Kkt::CashInTask *>(t))
            return _cashIn(cash->sum, t->cashierName, t->cashierInn);
        return QJsonObject();
    case Kkt::CashOut:
        if (const auto *cash = dynamic_cast<const Kkt::CashOutTask *>(t))
            return _cashOut(cash->sum, t->cashierName, t->cashierInn);
        return QJsonObject();
    case Kkt::XReport:
        return _xReport(t->cashierName, t->cashierInn);
    case Kkt::SyncDataTime:
        return _setDateTime(QDateTime::currentDateTime());
    case Kkt::OpenCashDraw:
        return _openCashDrawer();
    case Kkt::Print:
        if (const auto *print = dynamic_cast<const Kkt::PrintTask *>(t))
            return _print(Kkt::PrintTask(*print));
        return QJsonObject();
    case Kkt::Sell:
        if (const auto *sell = dynamic_cast<const Kkt::BaseSellTask *>(t))
            return _sell(*sell, width);
        return QJsonObject();
    case Kkt::BeginMarkingCodeValidation:
        if (const auto *begin = dynamic_cast<const Kkt::BeginMarkingCodeValidationTask *>(t))
            return beginMarkingCodeValidation(begin->markingCode, begin->status);
        return QJsonObject();
    case Kkt::FinishMarkingCodeValidation:
        return _clearMarkingCodeValidationResult();
    case Kkt::CancelMarkingCodeValidation:
        return _cancelMarkingCodeValidation();
    case Kkt::Custom:
        if (const auto *custom = dynamic_cast<const Kkt::CustomTask *>(t))
            return custom->body.toObject();
        return QJsonObject();
    default:
        return QJsonObject();
    }
}

namespace {

// A field's text from data within its limit.
QString ostrelField(const QString &text, int limit)
{
    return Kkt::RegisterText::field(text, limit, Kkt::RegisterText::CodePage::Unicode);
}

} // namespace

QJsonObject TaskBuilder::operatorObject(const QString &name, const QString &vatin)
{
    return QJsonObject{{QStringLiteral("name"), ostrelField(name, Kkt::RegisterText::cashierNameLimit)},
                       {QStringLiteral("vatin"), ostrelField(vatin, 0)}};
}

QJsonObject TaskBuilder::typed(const QString &type)
{
    return QJsonObject{{QStringLiteral("type"), type}};
}

QJsonObject TaskBuilder::_openShift(const QString &name, const QString &vatin) const
{
    QJsonObject task = typed(QStringLiteral("openShift"));
    task.insert(QStringLiteral("operator"), operatorObject(name, vatin));
    return task;
}

QJsonObject TaskBuilder::_closeShift(const QString &name, const QString &vatin) const
{
    QJsonObject task = typed(QStringLiteral("closeShift"));
    task.insert(QStringLiteral("operator"), operatorObject(name, vatin));
    return task;
}

QJsonObject TaskBuilder::_xReport(const QString &name, const QString &vatin) const
{
    QJsonObject task = typed(QStringLiteral("reportX"));
    task.insert(QStringLiteral("operator"), operatorObject(name, vatin));
    return task;
}

QJsonObject TaskBuilder::_cashIn(qint64 sum, const QString &name, const QString &vatin) const
{
    QJsonObject task = typed(QStringLiteral("cashIn"));
    task.insert(QStringLiteral("operator"), operatorObject(name, vatin));
    task.insert(QStringLiteral("cashSum"), Money::toDecimal(sum));
    return task;
}

QJsonObject TaskBuilder::_cashOut(qint64 sum, const QString &name, const QString &vatin) const
{
    QJsonObject task = typed(QStringLiteral("cashOut"));
    task.insert(QStringLiteral("operator"), operatorObject(name, vatin));
    task.insert(QStringLiteral("cashSum"), Money::toDecimal(sum));
    return task;
}

QJsonObject TaskBuilder::_openCashDrawer() const
{
    return typed(QStringLiteral("openCashDrawer"));
}

QJsonObject TaskBuilder::_setDateTime(const QDateTime &dateTime) const
{
    QJsonObject task = typed(QStringLiteral("setDateTime"));
    task.insert(QStringLiteral("dateTime"), dateTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
    return task;
}

QJsonObject TaskBuilder::beginMarkingCodeValidation(const QByteArray &code,
                                                    Kkt::ITask::EstimatedKmStatus status) const
{
    QJsonObject task = typed(QStringLiteral("beginMarkingCodeValidation"));
    task.insert(QStringLiteral("params"),
                QJsonObject{
                    {QStringLiteral("imcType"), QStringLiteral("auto")},
                    {QStringLiteral("imc"), QString::fromUtf8(code)},
                    {QStringLiteral("itemEstimatedStatus"),
                     Kkt::JsonTaskNames::markingStatuses().value(status, QStringLiteral("itemStatusUnchanged"))},
                    {QStringLiteral("imcModeProcessing"), 0},
                });
    return task;
}

QJsonObject TaskBuilder::getMarkingCodeValidationStatus() const
{
    return typed(QStringLiteral("getMarkingCodeValidationStatus"));
}

QJsonObject TaskBuilder::acceptMarkingCode() const
{
    return typed(QStringLiteral("acceptMarkingCode"));
}

QJsonObject TaskBuilder::declineMarkingCode() const
{
    return typed(QStringLiteral("declineMarkingCode"));
}

QJsonObject TaskBuilder::_cancelMarkingCodeValidation() const
{
    return typed(QStringLiteral("cancelMarkingCodeValidation"));
}

QJsonObject TaskBuilder::_clearMarkingCodeValidationResult() const
{
    return typed(QStringLiteral("clearMarkingCodeValidationResult"));
}

Kkt::PaymentOperation TaskBuilder::operationOf(const Kkt::BaseSellTask &task)
{
    int operation = -1;
    if (task.type == Kkt::BaseSellTask::TYPE_FULL)
        operation = 0;
    else if (task.type == Kkt::BaseSellTask::TYPE_BUY)
        operation = 1;
    else if (task.type == Kkt::BaseSellTask::TYPE_RETURN)
        operation = 2;
    else if (task.type == Kkt::BaseSellTask::TYPE_BUY_RETURN)
        operation = 3;
    if (operation < 0)
        return Kkt::PaymentOperation::Sell;
    return Kkt::PaymentOperation(task.isCorrection ? operation + 4 : operation);
}

bool TaskBuilder::isCorrection(Kkt::PaymentOperation operation)
{
    const int value = int(operation);
    return value >= 4 && value <= 7;
}

int TaskBuilder::estimateStatus(Kkt::PaymentOperation operation, const Kkt::ReceiptItem &)
{
    switch (operation) {
    case Kkt::PaymentOperation::Sell:
    case Kkt::PaymentOperation::SellCorrection:
        return 1;
    case Kkt::PaymentOperation::SellReturn:
    case Kkt::PaymentOperation::SellReturnCorrection:
        return 3;
    default:
        return 255;
    }
}

QJsonObject TaskBuilder::_sell(const Kkt::BaseSellTask &task, int width) const
{
    const Kkt::PaymentOperation operation = operationOf(task);

    QJsonArray items;
    qint64 total = 0;
    for (const Kkt::IItem *element : task.items) {
        if (!element)
            continue;
        if (element->kind == Kkt::IItem::ReceiptLine) {
            const auto *line = static_cast<const Kkt::ReceiptItem *>(element);
            items.append(buildItems(*line, operation));
            total += line->total_amount;
        } else if (element->kind == Kkt::IItem::Attribute) {
            const auto *attribute = static_cast<const Kkt::AttributeItem *>(element);
            items.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("additionalAttribute")},
                {QStringLiteral("value"), ostrelField(attribute->value, Kkt::RegisterText::receiptAttributeLimit)},
                {QStringLiteral("print"), attribute->print},
            });
        }
    }

    QJsonArray payments;
    for (const Kkt::PaymentItem &payment : task.payments) {
        payments.append(QJsonObject{
            {QStringLiteral("type"), QString::number(payment.kind)},
            {QStringLiteral("sum"), Money::toDecimal(payment.amount)},
        });
    }

    QJsonObject sell{
        {QStringLiteral("type"), Kkt::JsonTaskNames::receiptTypes().value(operation)},
        {QStringLiteral("validateMarkingCodes"), false},
        {QStringLiteral("taxationType"), Kkt::JsonTaskNames::taxationTypes().value(task.taxation)},
        {QStringLiteral("operator"), operatorObject(task.cashierName, task.cashierInn)},
        {QStringLiteral("electronically"), !task.print},
        {QStringLiteral("items"), items},
        {QStringLiteral("preItems"), buildPrimitivies(task.preItems, width)},
        {QStringLiteral("postItems"), buildPrimitivies(task.postItems, width)},
        {QStringLiteral("payments"), payments},
        {QStringLiteral("total"), Money::toDecimal(total)},
    };

    if (isCorrection(operation)) {
        sell.insert(QStringLiteral("correctionType"),
                    task.correctionType.isEmpty() ? QStringLiteral("self") : task.correctionType);
        const QDate base = task.correctionBaseDate.isValid() ? task.correctionBaseDate : QDate::currentDate();
        sell.insert(QStringLiteral("correctionBaseDate"), base.toString(QStringLiteral("yyyy.MM.dd")));
        if (!task.correctionBaseNumber.isEmpty())
            sell.insert(QStringLiteral("correctionBaseNumber"), task.correctionBaseNumber);
    }

    const QString contact = !task.clientEmail.isEmpty() ? task.clientEmail : task.clientPhone;
    if (!contact.isEmpty())
        sell.insert(QStringLiteral("clientInfo"),
                    QJsonObject{{QStringLiteral("emailOrPhone"),
                                 ostrelField(contact, Kkt::RegisterText::clientContactLimit)}});
    return sell;
}

QJsonObject TaskBuilder::buildItems(const Kkt::ReceiptItem &item, Kkt::PaymentOperation operation) const
{
    const bool marked = !item.markcode.isEmpty();
    const QString unit =
        Kkt::JsonTaskNames::measurementUnits().value(item.measurement_code, QStringLiteral("otherUnits"));
    const int paymentObject = (item.payment_object == 33 && !marked) ? 32 : item.payment_object;

    QJsonObject position{
        {QStringLiteral("type"), QStringLiteral("position")},
        {QStringLiteral("name"), ostrelField(item.name, Kkt::RegisterText::itemNameLimit)},
        {QStringLiteral("price"), Money::toDecimal(item.price_amount)},
        {QStringLiteral("quantity"), item.quantity},
        {QStringLiteral("amount"), Money::toDecimal(item.total_amount)},
        {QStringLiteral("infoDiscountAmount"), Money::toDecimal(item.total_discount)},
        {QStringLiteral("piece"), item.is_bulk},
        {QStringLiteral("tax"), QJsonObject{{QStringLiteral("type"), Kkt::JsonTaskNames::taxTypes().value(item.vat)}}},
        {QStringLiteral("measurementUnit"), unit},
        {QStringLiteral("paymentMethod"), QStringLiteral("fullPayment")},
        {QStringLiteral("paymentObject"), QString::number(paymentObject)},
    };

    QString permissive;
    if (marked) {
        position.insert(QStringLiteral("imcParams"),
                        QJsonObject{
                            {QStringLiteral("imcType"), QStringLiteral("auto")},
                            {QStringLiteral("imc"), item.markcode},
                            {QStringLiteral("imcModeProcessing"), 0},
                            {QStringLiteral("itemEstimatedStatus"), estimateStatus(operation, item)},
                            {QStringLiteral("itemQuantity"), item.quantity},
                            {QStringLiteral("itemUnits"), unit},
                        });
        permissive = QStringLiteral("UUID=%1&Time=%2").arg(item.reqId, item.req_timestamp);
        if (!item.cl_inst.isEmpty() || !item.cl_version.isEmpty())
            permissive = QStringLiteral("%1&Inst=%2&Ver=%3").arg(permissive, item.cl_inst, item.cl_version);
    }

    QJsonObject industry;
    if (item.isHoreca) {
        industry = QJsonObject{
            {QStringLiteral("fois"), QStringLiteral("048")},
            {QStringLiteral("date"), QStringLiteral("2022.12.29")},
            {QStringLiteral("number"), QStringLiteral("597")},
            {QStringLiteral("industryAttribute"), QStringLiteral("mode=horeca")},
        };
    } else if (marked) {
        industry = QJsonObject{
            {QStringLiteral("fois"), QStringLiteral("030")},
            {QStringLiteral("date"), QStringLiteral("2023.11.21")},
            {QStringLiteral("number"), QStringLiteral("1944")},
            {QStringLiteral("industryAttribute"), permissive},
        };
    }
    if (!industry.isEmpty())
        position.insert(QStringLiteral("industryInfo"), QJsonArray{industry});
    return position;
}

QJsonArray TaskBuilder::buildPrimitivies(const QList<Printing::Primitive *> &list, int) const
{
    QJsonArray array;
    for (const Printing::Primitive *primitive : list) {
        if (!primitive)
            continue;
        switch (primitive->kind) {
        case Printing::Primitive::TextKind: {
            // A text of several lines goes as a block per line.
            Printing::Text line = *static_cast<const Printing::Text *>(primitive);
            const QStringList lines = Kkt::RegisterText::printedLines(line.text, Kkt::RegisterText::CodePage::Unicode);
            for (const QString &text : lines) {
                line.text = text;
                array.append(TextBlock(line).wrap(TextBlock::Words).toJSON());
            }
            break;
        }
        case Printing::Primitive::LineKind:
            array.append(TextLine(false, false).fill('_').toJSON());
            break;
        case Printing::Primitive::TableKind:
            for (const Printing::Table::Item &item : static_cast<const Printing::Table *>(primitive)->items)
                appendTableItem(array, item, 0);
            break;
        case Printing::Primitive::ImageKind:
            array.append(ImageLine(*static_cast<const Printing::Image *>(primitive)).toJSON());
            break;
        case Printing::Primitive::BarcodeKind:
            array.append(Barcode(*static_cast<const Printing::Barcode *>(primitive)).toJSON());
            break;
        case Printing::Primitive::QrCodeKind:
            array.append(Barcode(*static_cast<const Printing::QrCode *>(primitive)).toJSON());
            break;
        default:
            break;
        }
    }
    return array;
}

void TaskBuilder::appendTableItem(QJsonArray &array, const Printing::Table::Item &item, int level) const
{
    if (!item.name.isEmpty()) {
        array.append(TextBlock(item.doubleWidth, item.doubleHeight)
                         .insert(QString(2 * level, QLatin1Char(' ')) + ostrelField(item.name, 0))
                         .aligment(Qt::AlignLeft)
                         .wrap(TextBlock::Words)
                         .toJSON());
    }
    if (!item.value.isEmpty()) {
        array.append(TextBlock(item.doubleWidth, item.doubleHeight)
                         .insert(ostrelField(item.value, 0))
                         .aligment(Qt::AlignRight)
                         .wrap(TextBlock::Words)
                         .toJSON());
    }
    for (const Printing::Table::Item &child : item.children)
        appendTableItem(array, child, level + 1);
}

QJsonObject TaskBuilder::_print(const Kkt::PrintTask &task) const
{
    return printRequest(task).request;
}

TaskBuilder::PrintRequest TaskBuilder::printRequest(const Kkt::PrintTask &task) const
{
    QJsonArray items;
    if (task.document) {
        if (!task.asJson) {
            // A picture that cannot be made is never sent as a blank line.
            if (task.width <= 0)
                return {QJsonObject(), Kkt::IDevice::noPaperWidthText()};
            const QImage image = task.document->asImage(task.width, QImage::Format_RGB16);
            if (image.isNull())
                return {QJsonObject(), Kkt::IDevice::pictureNotMadeText()};
            items.append(ImageLine(image, task.width, Qt::AlignLeft).toJSON());
        } else {
            items = buildPrimitivies(task.document->primitives(), task.width);
        }
    }
    return {QJsonObject{
                {QStringLiteral("type"), QStringLiteral("nonFiscal")},
                {QStringLiteral("ignoreNonFiscalPrintErrors"), false},
                {QStringLiteral("printFooter"), false},
                {QStringLiteral("items"), items},
            },
            QString()};
}

} // namespace Ostrel
