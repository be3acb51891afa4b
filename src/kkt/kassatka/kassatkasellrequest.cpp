/*
 * Turns a sell task into the "Complex" command and its JSON body. sellRequest picks out the sell
 * task and _sell fills the body, calling buildItem for each receipt line. The two share m_taxSums:
 * buildItem adds a line's tax to it, and _sell reads the sums once the lines are done, for a
 * correction's "Tax" array. The methods are const and still write that member, so one builder must
 * build one receipt at a time.
 */
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

#include "kkt/device/registertext.h"
#include "kkt/kassatka/kassatkataskbuilder.h"
#include "shared/money.h"

namespace {

// Months count from 1, as in QDate; an invalid date gives 0 in all three parts.
QJsonObject kassatkaSellDate(const QDate &date)
{
    return QJsonObject{{QStringLiteral("Day"), date.day()},
                       {QStringLiteral("Month"), date.month()},
                       {QStringLiteral("Year"), date.year()}};
}

// The result is an array of a single object. "Number" is the same for both callers, which differ
// in id, value and date.
QJsonArray kassatkaIndustryProp(const QString &id, const QString &value, const QDate &date)
{
    return QJsonArray{QJsonObject{{QStringLiteral("Id"), id},
                                  {QStringLiteral("Number"), QStringLiteral("1944")},
                                  {QStringLiteral("Value"), value},
                                  {QStringLiteral("Date"), kassatkaSellDate(date)}}};
}

// A field's text from data within its limit.
QString kassatkaField(const QString &text, int limit)
{
    return Kkt::RegisterText::field(text, limit, Kkt::RegisterText::CodePage::Unicode);
}

} // namespace

namespace Kassatka {

TaskBuilder::Request TaskBuilder::sellRequest(const QSharedPointer<Kkt::ITask> &task, int width) const
{
    // The cast gives null for a null task as well as for a task of another kind, so both end in
    // the empty request below.
    if (const auto *sell = dynamic_cast<const Kkt::BaseSellTask *>(task.get()))
        return _sell(sell, width);
    return {};
}

TaskBuilder::Request TaskBuilder::_sell(const Kkt::BaseSellTask *task, int width) const
{
    if (!task)
        return {};
    // The sums start from zero for each receipt and are cleared again before returning, so no tax
    // carries over to the next one.
    m_taxSums.clear();
    const bool correction = task->isCorrection;
    int documentType = 0;
    bool knownType = true;
    // Only the two buy types change number in a correction: a buy is 1 and its correction 5, a buy
    // return 3 and 7. The other two keep theirs and are marked by the "Correction" field further
    // down. An unrecognised type stays at 0 and gets no correction fields.
    if (task->type == Kkt::BaseSellTask::TYPE_FULL)
        documentType = 0;
    else if (task->type == Kkt::BaseSellTask::TYPE_BUY)
        documentType = correction ? 5 : 1;
    else if (task->type == Kkt::BaseSellTask::TYPE_RETURN)
        documentType = 2;
    else if (task->type == Kkt::BaseSellTask::TYPE_BUY_RETURN)
        documentType = correction ? 7 : 3;
    else
        knownType = false;

    QJsonObject body;
    body.insert(QStringLiteral("DocumentType"), documentType);
    QJsonArray lines;
    for (qsizetype i = 0; i < task->items.size(); ++i) {
        const Kkt::IItem *item = task->items.at(i);
        // The check of kind is what makes the static_cast below valid; null entries and other
        // kinds add no line.
        if (!item || item->kind != Kkt::IItem::ReceiptLine)
            continue;
        lines.append(buildItem(static_cast<const Kkt::ReceiptItem *>(item), item, task, width, i == 0,
                               i == task->items.size() - 1));
    }
    body.insert(QStringLiteral("Lines"), lines);
    body.insert(QStringLiteral("Password"), operatorPassword());
    // Each kind is expected at most once, since insert replaces the value already under a key. A
    // kind that is absent leaves its key out.
    for (const Kkt::PaymentItem &payment : task->payments) {
        switch (payment.kind) {
        case Kkt::PaymentItem::Cash: body.insert(QStringLiteral("Cash"), payment.amount); break;
        case Kkt::PaymentItem::Cashless:
            body.insert(QStringLiteral("NonCash"), QJsonArray{payment.amount});
            break;
        case Kkt::PaymentItem::Prepaid: body.insert(QStringLiteral("AdvancePayment"), payment.amount); break;
        case Kkt::PaymentItem::Credit: body.insert(QStringLiteral("Credit"), payment.amount); break;
        default: break;
        }
    }
    body.insert(QStringLiteral("TaxMode"), taxMode(task->taxation));
    body.insert(QStringLiteral("Person"), kassatkaField(task->cashierName, Kkt::RegisterText::cashierNameLimit));
    body.insert(QStringLiteral("PersonINN"), task->cashierInn);
    if (correction && knownType) {
        body.insert(QStringLiteral("Correction"), true);
        body.insert(QStringLiteral("CorrectionType"), 0);
        QJsonArray taxes;
        // The position in the array stands for the tax code, so the order of m_summedTaxes matters
        // and a code without lines still puts a 0 in its place.
        for (const QString &code : m_summedTaxes)
            taxes.append(m_taxSums.value(code, 0));
        body.insert(QStringLiteral("Tax"), taxes);
        // The date is read once, so the name, number and date of the reason agree even around
        // midnight.
        const QDate today = QDate::currentDate();
        const QString stamp = today.toString(QStringLiteral("yyyy.MM.dd"));
        body.insert(QStringLiteral("Reason"), QJsonObject{{QStringLiteral("Name"), stamp},
                                                          {QStringLiteral("Number"), stamp},
                                                          {QStringLiteral("Date"), kassatkaSellDate(today)}});
    }
    if (task->fullResponse)
        body.insert(QStringLiteral("FullResponse"), true);
    // One contact is sent: the phone wins over the e-mail, and with neither the key is left out.
    if (!task->clientPhone.isEmpty())
        body.insert(QStringLiteral("PhoneOrEmail"),
                    kassatkaField(task->clientPhone, Kkt::RegisterText::clientContactLimit));
    else if (!task->clientEmail.isEmpty())
        body.insert(QStringLiteral("PhoneOrEmail"),
                    kassatkaField(task->clientEmail, Kkt::RegisterText::clientContactLimit));
    m_taxSums.clear();
    return {QStringLiteral("Complex"), body};
}

// Builds one entry of "Lines" and, as a side effect, adds the line's tax to m_taxSums. The
// quantity is rounded, not truncated, to thousandths: 1.005 * 1000 is slightly below 1005 in a
// double and would otherwise become 1004.
QJsonObject TaskBuilder::buildItem(const Kkt::ReceiptItem *line, const Kkt::IItem *item,
                                   const Kkt::BaseSellTask *task, int width, bool first, bool last) const
{
    Q_UNUSED(item)
    QJsonObject object;
    if (!line)
        return object;
    // Thousandths and kopecks are whole numbers.
    object.insert(QStringLiteral("Qty"), qRound64(line->quantity * 1000.0));
    object.insert(QStringLiteral("Price"), line->price_amount);
    object.insert(QStringLiteral("TaxId"), taxId(line->vat));
    object.insert(QStringLiteral("Description"), kassatkaField(line->name, Kkt::RegisterText::itemNameLimit));
    // Values from 17 up are sent as 1; 16 still goes as it is.
    object.insert(QStringLiteral("LineAttribute"), line->payment_object < 17 ? line->payment_object : 1);
    object.insert(QStringLiteral("PayAttribute"), 1);
    object.insert(QStringLiteral("Unit"), unit(line->measurement_code));
    if (!line->markcode.isEmpty())
        object.insert(QStringLiteral("MarkingCode"), line->markcode);
    if (first && task)
        object.insert(QStringLiteral("PreText"), buildPrimitivies(task->preItems, width));
    if (last && task)
        object.insert(QStringLiteral("PostText"), buildPrimitivies(task->postItems, width));

    // Tax is rounded for each line and then added up, so the sum can differ from the tax on the
    // receipt's total. For a price of 1999 and a quantity of 1.5 the hundredths are 299850, the
    // total 2998.5 rounds to 2999, and a rate of 10 gives 299.9, that is 300. Codes outside
    // m_summedTaxes add nothing.
    if (m_summedTaxes.contains(line->vat)) {
        // The line total in hundredths of a kopeck (64 bits), then in whole
        // kopecks, half away from zero.
        const qint64 hundredths = qint64(double(line->price_amount) * line->quantity * 100.0);
        const qint64 total = qint64(std::round(Money::toDecimal(hundredths)));
        const qint64 tax = qint64(std::round(taxRate(line->vat) * double(total) / 100.0));
        m_taxSums[line->vat] += tax;
    }

    QString check;
    // Only a marked line gets this text, such as "UUID=a&Time=b&Inst=c&Ver=d". When just one of
    // the last two values is filled, both keys are written and the other stays empty. The
    // three-argument arg substitutes in one pass, so a "%" inside check is not taken for a place
    // marker.
    if (!line->markcode.isEmpty()) {
        check = QStringLiteral("UUID=%1&Time=%2").arg(line->reqId, line->req_timestamp);
        if (!line->cl_inst.isEmpty() || !line->cl_version.isEmpty())
            check = QStringLiteral("%1&Inst=%2&Ver=%3").arg(check, line->cl_inst, line->cl_version);
    }
    // Both branches write the same key, so a line carries one property at most: the horeca mode
    // goes first, and a marked horeca line is sent without its check text.
    if (line->isHoreca) {
        object.insert(QStringLiteral("IndustryProps"),
                      kassatkaIndustryProp(QStringLiteral("048"), QStringLiteral("mode=horeca"), QDate(2022, 12, 29)));
    } else if (!check.isEmpty()) {
        object.insert(QStringLiteral("IndustryProps"),
                      kassatkaIndustryProp(QStringLiteral("030"), check, QDate(2023, 11, 21)));
    }
    return object;
}

} // namespace Kassatka
