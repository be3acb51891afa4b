/*
 * Builds the interim report of one shift from sums the database computes over its receipts,
 * payments and cash transactions. init() moves build() to a pool thread, where the queries run one
 * after another, each awaited before the next. Their results are kept in members, and the rows are
 * then composed from these. Amounts stay whole numbers of kopecks until money() formats them.
 */
#include "services/printing/documents/xreportdocument.h"

#include <QDateTime>
#include <QSqlRecord>

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "kkt/printing/printingexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"

namespace {

const QString xReportShiftSql = QStringLiteral("SELECT s.number FROM shift s WHERE s.uuid = ? ");
// Counts paid receipts of every type, so returns are in this number although the sales sums below
// leave them out.
const QString xReportCountSql =
    QStringLiteral("SELECT count(*) FROM receipt WHERE receipt.shift_uuid = ? AND receipt.is_paid = 1");
// Grouped by the dish's department; dishes without one form a group with a null name, which
// build() skips.
const QString xReportDepartmentSql = QStringLiteral(
    "SELECT department.name, sum(total) FROM receipt_item LEFT JOIN menu ON receipt_item.menu_id = menu.id "
    "LEFT JOIN department ON menu.department_id = department.id LEFT JOIN receipt ON receipt_item.receipt_uuid = "
    "receipt.uuid LEFT JOIN shift ON receipt.shift_uuid = shift.uuid WHERE shift.uuid = ? AND receipt.is_paid = 1 "
    "AND receipt_item.deleted_at is NULL AND receipt.deleted_at is NULL AND receipt.type != 'return' GROUP BY "
    "menu.department_id");
const QString xReportDeliverySql = QStringLiteral(
    "SELECT sum(total) FROM receipt_item LEFT JOIN receipt ON receipt_item.receipt_uuid = receipt.uuid LEFT JOIN "
    "`order` o ON o.uuid = receipt.order_uuid LEFT JOIN shift ON receipt.shift_uuid = shift.uuid WHERE shift.uuid = "
    "? AND receipt_item.deleted_at is NULL AND receipt.deleted_at is NULL AND receipt.type != 'return' AND "
    "receipt.is_paid = 1 AND o.is_delivery = 1");
// %1 takes the comparison operator, "!=" for sales and "==" for returns, so both use the same
// joins and filters. The shift's uuid is still bound through the placeholder.
const QString xReportPaymentSql = QStringLiteral(
    "SELECT payment_type.type, sum(receipt_payment.amount) FROM receipt LEFT JOIN receipt_payment ON receipt.uuid = "
    "receipt_payment.receipt_uuid LEFT JOIN payment_type ON receipt_payment.payment_type_id = payment_type.id LEFT "
    "JOIN shift ON receipt.shift_uuid = shift.uuid WHERE shift.uuid = ? AND receipt.is_paid = 1 AND "
    "receipt.deleted_at is NULL AND receipt.type %1 'return' GROUP BY payment_type.type");
const QString xReportBonusSql = QStringLiteral(
    "SELECT sum(receipt_item.replenishment_bonus), sum(receipt_item.expense_bonus) FROM receipt_item LEFT JOIN "
    "receipt ON receipt_item.receipt_uuid = receipt.uuid LEFT JOIN shift ON receipt.shift_uuid = shift.uuid WHERE "
    "shift.uuid = ? AND receipt_item.deleted_at is NULL AND receipt.deleted_at is NULL AND receipt.type != 'return' "
    "AND receipt.is_paid = 1");
// The left join gives a shift without transactions one row with a null type, which matches neither
// type tested in build().
const QString xReportTransactionSql = QStringLiteral(
    "SELECT shift_transaction.type, sum(shift_transaction.amount) FROM shift LEFT JOIN shift_transaction ON "
    "shift.uuid = shift_transaction.shift_uuid WHERE shift.uuid = ? GROUP BY shift_transaction.type");

SqlResult xReportQuery(const QString &sql, const QString &shiftUuid)
{
    return FlowSteps::await(AsyncSQLQuery::exec(sql, {shiftUuid}));
}

// A sum over no rows comes back as one row holding null, which converts to 0, the same as an empty
// result.
qint64 xReportFirst(const SqlResult &result, int column)
{
    return result.isEmpty() ? 0 : result.at(0).value(column).toLongLong();
}

} // namespace

namespace Printing {

XReportDocument::XReportDocument(const QString &shiftUuid, const AppEnv *env)
    : AbstractPrintableDocument(DocXReport, env ? env->currency.value() : QString())
    , m_env(env)
    , m_shiftUuid(shiftUuid)
{
}

QFuture<void> XReportDocument::init()
{
    // The task uses this object and its environment, so both must outlive the returned future.
    return poolRun([this] { build(); });
}

// The sign is split off first and the magnitude is unsigned, so even the smallest 64-bit value can
// be negated without overflow.
QString XReportDocument::money(qint64 kopecks) const
{
    // As formatMoney, in 64 bits.
    const quint64 magnitude = kopecks < 0 ? quint64(0) - quint64(kopecks) : quint64(kopecks);
    // For -1205 the parts are "-", 12 and 05, giving "-12.05" and the currency. The separate sign
    // keeps -5 as "-0.05", where plain division would lose the minus.
    return QStringLiteral("%1%2.%3%4")
        .arg(kopecks < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'))
        .arg(currency);
}

void XReportDocument::build()
{
    m_printedAt = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));

    const SqlResult shift = xReportQuery(xReportShiftSql, m_shiftUuid);
    // The other queries would simply return zeros for an unknown shift, so this check is what
    // stops an empty report from being printed.
    if (shift.isEmpty())
        throw PrintingException(PrintingException::BrokenData);
    const User user = m_env ? m_env->user.value() : User();
    m_author = user.firstname + QLatin1Char(' ') + user.lastname;
    m_number = shift.at(0).value(0).toInt();

    m_receiptCount = qint32(xReportFirst(xReportQuery(xReportCountSql, m_shiftUuid), 0));

    for (const QSqlRecord &row : xReportQuery(xReportDepartmentSql, m_shiftUuid)) {
        const QString name = row.value(0).toString();
        // Sales without a department get no row of their own, but their payments still count in
        // the totals.
        if (!name.isEmpty())
            m_departments.insert(name, row.value(1).toLongLong());
    }

    m_delivery = xReportFirst(xReportQuery(xReportDeliverySql, m_shiftUuid), 0);

    for (const QSqlRecord &row : xReportQuery(xReportPaymentSql.arg(QStringLiteral("!=")), m_shiftUuid))
        m_payments.insert(row.value(0).toString(), row.value(1).toLongLong());

    m_bonusAccrued = 0;
    m_bonusPaid = 0;
    const SqlResult bonus = xReportQuery(xReportBonusSql, m_shiftUuid);
    m_bonusAccrued = xReportFirst(bonus, 0);
    m_bonusPaid = xReportFirst(bonus, 1);

    m_cashIn = 0;
    m_cashOut = 0;
    for (const QSqlRecord &row : xReportQuery(xReportTransactionSql, m_shiftUuid)) {
        // Any other transaction type is ignored, and a type with no row keeps the 0 set above.
        const QString type = row.value(0).toString();
        if (type == QLatin1String("expense"))
            m_cashOut = row.value(1).toLongLong();
        else if (type == QLatin1String("replenishment"))
            m_cashIn = row.value(1).toLongLong();
    }

    for (const QSqlRecord &row : xReportQuery(xReportPaymentSql.arg(QStringLiteral("==")), m_shiftUuid))
        m_returns.insert(row.value(0).toString(), row.value(1).toLongLong());

    // value() gives 0 for an absent type. Only these two types are printed and totalled; a payment
    // of another type shows up nowhere in the report.
    const qint64 cash = m_payments.value(QStringLiteral("cash"));
    const qint64 cashless = m_payments.value(QStringLiteral("cashless"));
    const qint64 cashReturns = m_returns.value(QStringLiteral("cash"));
    const qint64 cashlessReturns = m_returns.value(QStringLiteral("cashless"));

    QList<Table::Item> rows;
    rows.append(Table::Item(QStringLiteral("Смена №%1").arg(m_number), m_printedAt));
    rows.append(Table::Item(QStringLiteral("Отчет сформировал"), m_author));
    rows.append(Table::Item(QStringLiteral("Количество чеков"), QString::number(m_receiptCount)));
    for (auto it = m_departments.cbegin(); it != m_departments.cend(); ++it)
        rows.append(Table::Item(it.key(), money(it.value())));
    // The heading appears when at least one of its rows will follow; returns and bonuses are
    // handled the same way.
    if (cash != 0 || cashless != 0)
        rows.append(Table::Item(QStringLiteral("Оплаты")));
    if (cash != 0)
        rows.append(Table::Item(QStringLiteral("Приход наличными"), money(cash)));
    if (cashless != 0)
        rows.append(Table::Item(QStringLiteral("Приход безналичными"), money(cashless)));
    if (cashReturns != 0 || cashlessReturns != 0)
        rows.append(Table::Item(QStringLiteral("Возвраты")));
    if (cashReturns != 0)
        rows.append(Table::Item(QStringLiteral("Возврат наличных"), money(cashReturns)));
    if (cashlessReturns != 0)
        rows.append(Table::Item(QStringLiteral("Возврат безналичных"), money(cashlessReturns)));
    if (m_bonusAccrued != 0 || m_bonusPaid != 0)
        rows.append(Table::Item(QStringLiteral("Бонусы")));
    if (m_bonusPaid != 0)
        rows.append(Table::Item(QStringLiteral("Оплачено бонусами "), money(m_bonusPaid)));
    if (m_bonusAccrued != 0)
        rows.append(Table::Item(QStringLiteral("Начислено бонусов"), money(m_bonusAccrued)));
    // The transaction rows are printed even when both sums are 0.
    rows.append(Table::Item(QStringLiteral("Транзакции")));
    rows.append(Table::Item(QStringLiteral("Приход наличных"), money(m_cashIn)));
    rows.append(Table::Item(QStringLiteral("Расход наличных"), money(m_cashOut)));
    rows.append(Table::Item());
    // Deposits plus cash sales, less withdrawals and cash returns: 500000 + 1200000 - 300000 -
    // 100000 = 1300000, printed as 13000.00. Returns are subtracted here because their query sums
    // them separately.
    rows.append(Table::Item(QStringLiteral("Наличные в кассе"), money(m_cashIn + cash - m_cashOut - cashReturns)));
    // Informative only: this sum comes from the delivery orders' items and is not added to the
    // total below.
    if (m_delivery > 0)
        rows.append(Table::Item(QStringLiteral("Выручка по доставке"), money(m_delivery)));
    // Cash and cashless sales less both kinds of returns: 1200000 + 800000 - (100000 + 0) =
    // 1900000. Bonuses and cash transactions do not enter it.
    rows.append(
        Table::Item(QStringLiteral("ИТОГО ВЫРУЧКА"), money(cash + cashless - (cashReturns + cashlessReturns))));

    // Primitives are appended only after every query has succeeded, so a failed build leaves none
    // behind.
    appendPrimitive(new Text(QStringLiteral("X-ОТЧЕТ"), Qt::AlignCenter));
    appendPrimitive(new Primitive(Primitive::LineKind));
    appendPrimitive(new Table(Table::Inline, rows));
}

} // namespace Printing
