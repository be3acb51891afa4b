/*
 * Builds the contents of one receipt on a pool thread, from database rows or from JSON. Both ways
 * run in the same order: payments, the sign attribute, the lines, then the order header. The sign
 * therefore stands ahead of the lines in items, while the header goes to preItems. Each step only
 * appends to the lists, so a second init() would double them.
 */
#include "printkktreceipt.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>

#include "itemsaggregator.h"
#include "kkt/printing/primitives.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"

namespace Kkt {

// Exchanging each list for an empty one leaves no dangling pointers behind. Elements a task has
// taken over must already be out of these lists, or they would be deleted twice.
PrintKktReceipt::~PrintKktReceipt()
{
    qDeleteAll(std::exchange(items, {}));
    qDeleteAll(std::exchange(preItems, {}));
}


namespace {

// The left join keeps a payment whose payment type row is missing; its type is then null. Rows
// marked deleted do not count towards the sums.
const QString receiptPaymentsSql = QStringLiteral(
    " SELECT SUM(rp.amount) AS amount, pt.type AS type FROM receipt_payment rp LEFT JOIN payment_type pt ON pt.id = "
    "rp.payment_type_id WHERE receipt_uuid = ? AND rp.deleted_at IS NULL GROUP BY type");

const QString receiptSignSql =
    QStringLiteral("SELECT kkt_doc_sign FROM receipt_fiscal WHERE receipt_uuid = ? AND type = 'sell'");

// Lines of one price and menu position merge, except weighed, recipe-changed
// and marked items. A marked line takes the newest marking-code check of its
// own code.
const QString receiptLinesSql = QStringLiteral(
    " SELECT   CASE WHEN (m.is_bulk OR ri.is_recipe_change OR ri.markcode NOT NULL)      THEN ri.uuid      ELSE "
    "ri.menu_id    END AS group_id,    m.is_bulk,    m.measurement_code,    m.vat,    m.name, recipe.name AS "
    "recipe_name,  ri.uuid,  ri.markcode,  SUM(ri.menu_price) AS menu_price,  SUM(ri.quantity) AS quantity,  "
    "SUM(ri.discount_amount) + SUM(ri.discount_receipt) AS total_discount,  SUM(ri.total) AS total_amount,  "
    "SUM(ri.total)/SUM(ri.quantity) AS price_amount,  kpo.system_code AS payment_object,  r.taxation, cl.req_id AS "
    "reqId, cl.req_timestamp AS req_timestamp, cl.inst AS cl_inst,  cl.version AS cl_version FROM receipt_item ri  "
    "LEFT JOIN menu m ON m.id = ri.menu_id  LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid  LEFT JOIN chz_logs cl "
    "ON cl.req_id = (SELECT c2.req_id FROM chz_logs c2 WHERE c2.code = ri.markcode ORDER BY c2.req_timestamp DESC "
    "LIMIT 1) LEFT JOIN kkt_payment_object kpo ON kpo.id = m.kkt_payment_object_id  LEFT JOIN recipe ON recipe.id = "
    "ri.recipe_id WHERE   ri.receipt_uuid = ? AND  ri.deleted_at IS NULL  GROUP BY ri.price, group_id ORDER BY "
    "ri.created_at ASC ");

// The match is exact and case-sensitive, so "Cash" gives Other. An absent type arrives as an empty
// text and gives Other too.
qint32 receiptPaymentKind(const QString &type)
{
    if (type == QLatin1String("cash"))
        return PaymentItem::Cash;
    if (type == QLatin1String("cashless"))
        return PaymentItem::Cashless;
    if (type == QLatin1String("prepaid"))
        return PaymentItem::Prepaid;
    if (type == QLatin1String("credit"))
        return PaymentItem::Credit;
    // "other" and every type of no name.
    return PaymentItem::Other;
}

} // namespace

QFuture<void> PrintKktReceipt::init()
{
    return poolRun([this] { initFromDatabase(); });
}

QFuture<void> PrintKktReceipt::init(const QJsonObject &json)
{
    // The JSON is captured by value, since the caller's object may be gone by the time the pool
    // runs this.
    return poolRun([this, json] { initFromJson(json); });
}

void PrintKktReceipt::initFromDatabase()
{
    // On a pool thread each query runs at once on the thread's connection;
    // result() raises its DBException.
    const SqlResult paymentRows = AsyncSQLQuery::exec(receiptPaymentsSql, {uuid}).result();
    for (const QSqlRecord &row : paymentRows) {
        PaymentItem payment;
        // Only cash is told apart here; a null type becomes Cashless.
        payment.kind = row.value(QStringLiteral("type")).toString() == QLatin1String("cash") ? PaymentItem::Cash
                                                                                          : PaymentItem::Cashless;
        payment.amount = row.value(QStringLiteral("amount")).toLongLong();
        // The query groups by type, so cash comes as one row and the change is added once: 50000
        // stored with 10000 change gives 60000.
        if (payment.kind == PaymentItem::Cash)
            payment.amount += change;
        payments.append(payment);
    }

    QString signOf;
    // A correction looks up the sign under its own uuid, whether or not a base receipt is set;
    // otherwise the base receipt's uuid is used. A plain sale has neither, so signOf stays empty
    // and no query runs.
    if (baseReceiptUuid.isEmpty())
        signOf = isCorrection ? uuid : QString();
    else
        signOf = isCorrection ? uuid : baseReceiptUuid;
    if (!signOf.isEmpty()) {
        const SqlResult signRows = AsyncSQLQuery::exec(receiptSignSql, {signOf}).result();
        // A missing row is no error: the receipt simply gets no sign attribute. A null sign reads
        // as an empty text, which appendAttribute() drops.
        if (!signRows.isEmpty())
            appendAttribute(signRows.at(0).value(QStringLiteral("kkt_doc_sign")).toString());
    }

    const SqlResult lineRows = AsyncSQLQuery::exec(receiptLinesSql, {uuid}).result();
    for (const QSqlRecord &row : lineRows) {
        ReceiptItem line;
        line.isHoreca = isHoreca;
        line.fromRow(row);
        appendLine(line);
    }

    // Reached only when every query succeeded, so a failed read leaves no header.
    appendHeader();
}

void PrintKktReceipt::initFromJson(const QJsonObject &json)
{
    // A missing or non-array value reads as an empty array, so the loop is skipped without an
    // error.
    const QJsonArray paymentArray = json.value(QStringLiteral("payments")).toArray();
    for (const QJsonValue &value : paymentArray) {
        const QJsonObject object = value.toObject();
        PaymentItem payment;
        payment.kind = receiptPaymentKind(object.value(QStringLiteral("type")).toString());
        // An amount that is missing or not a whole number counts as 0. Entries are not summed by
        // type here, so each cash entry gets the change.
        payment.amount = object.value(QStringLiteral("amount")).toInteger(0);
        if (payment.kind == PaymentItem::Cash)
            payment.amount += change;
        payments.append(payment);
    }

    // Here the sign is taken as given, without regard to isCorrection or baseReceiptUuid.
    appendAttribute(json.value(QStringLiteral("kkt_doc_sign")).toString());

    const QJsonArray itemArray = json.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : itemArray) {
        ReceiptItem line;
        line.isHoreca = isHoreca;
        line.fromRow(value.toObject());
        appendLine(line);
    }

    appendHeader();
}

// Both document sources pass their lines through here, so splitting and discount sharing are the
// same for each. The list owns the heap copies made.
void PrintKktReceipt::appendLine(const ReceiptItem &line)
{
    const ItemsAggregator::AggregateResult result = ItemsAggregator::aggreateItems(line);
    if (!result.split) {
        items.append(new ReceiptItem(result.first));
        return;
    }
    auto *first = new ReceiptItem(result.first);
    auto *second = new ReceiptItem(result.second);
    const qint64 discount = line.total_discount;
    first->total_discount = ItemsAggregator::firstDiscountShare(first->total_amount, second->total_amount, discount);
    // The second part takes the remainder instead of a share of its own, so rounding cannot lose
    // or add a kopeck: if the first gets 33 of 100, the second gets 67.
    second->total_discount = discount - first->total_discount;
    items.append(first);
    items.append(second);
}

void PrintKktReceipt::appendAttribute(const QString &sign)
{
    // Callers pass whatever they read; the check for an empty sign is kept here for both of them.
    if (!sign.isEmpty())
        items.append(new AttributeItem(sign, print));
}

void PrintKktReceipt::appendHeader()
{
    if (orderNumber.isEmpty())
        return;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    preItems.append(new Printing::Text(QStringLiteral("\n"), centred, false, false));
    // The class is no QObject and has no tr(), so the context is named by hand. The translation is
    // looked up by this context and exact source text; the number is put in afterwards.
    preItems.append(new Printing::Text(QCoreApplication::translate("QObject", "ЗАКАЗ №%1").arg(orderNumber), centred,
                                       true, true));
    preItems.append(new Printing::Text(QStringLiteral("\n"), centred, false, false));
}

} // namespace Kkt
