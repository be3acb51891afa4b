#include "fakefiscaldocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPromise>

#include "appcore/appenv.h"

namespace Printing {

namespace {

constexpr Qt::Alignment fakeFiscalCentred = Qt::AlignHCenter | Qt::AlignVCenter;

QString fakeFiscalLabel(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

FakeFiscalDocument::FakeFiscalDocument(bool isReturn, int number, const QString &inn,
                                       const QList<Kkt::ReceiptItem> &items, const QList<Kkt::PaymentItem> &payments,
                                       const AppEnv *env)
    : AbstractPrintableDocument(DocFakeFiscal, env ? env->currency.value() : QString())
    , m_env(env)
    , m_vatCodes{"vat20", "vat22", "vat0", "no", "vat5", "vat7", "vat10", "vat105", "vat107", "vat110", "vat120", "vat122"}
    , m_vatNames{{"no", fakeFiscalLabel("НДС не облагается")},
                 {"vat0", fakeFiscalLabel("НДС 0%")},
                 {"vat10", fakeFiscalLabel("НДС 10%")},
                 {"vat110", fakeFiscalLabel("НДС 10/110")},
                 {"vat20", fakeFiscalLabel("НДС 20%")},
                 {"vat120", fakeFiscalLabel("НДС 20/120")},
                 {"vat22", fakeFiscalLabel("НДС 22%")},
                 {"vat122", fakeFiscalLabel("НДС 22/122")},
                 {"vat5", fakeFiscalLabel("НДС 5%")},
                 {"vat105", fakeFiscalLabel("НДС 5/105")},
                 {"vat7", fakeFiscalLabel("НДС 7%")},
                 {"vat107", fakeFiscalLabel("НДС 7/107")}}
    , m_isReturn(isReturn)
    , m_number(number)
    , m_inn(inn)
    , m_items(items)
    , m_payments(payments)
{
}

qint64 FakeFiscalDocument::sumByVat(const QString &vat, qint64 amount) const
{
    if (vat == QLatin1String("no") || vat == QLatin1String("vat0"))
        return amount;
    if (vat == QLatin1String("vat10") || vat == QLatin1String("vat110"))
        return amount / 11;
    if (vat == QLatin1String("vat20") || vat == QLatin1String("vat120"))
        return amount / 6;
    if (vat == QLatin1String("vat22") || vat == QLatin1String("vat122"))
        return amount * 22 / 122;
    if (vat == QLatin1String("vat5") || vat == QLatin1String("vat105"))
        return amount / 21;
    if (vat == QLatin1String("vat7") || vat == QLatin1String("vat107"))
        return amount * 7 / 107;
    return 0;
}

QFuture<void> FakeFiscalDocument::init()
{
    const PointConfig point = m_env ? m_env->pointConfig.value() : PointConfig();
    const User user = m_env ? m_env->user.value() : User();

    if (point.is_print_order_number_on_fiscal) {
        const QString number = m_env ? m_env->order.value().number : QString();
        appendPrimitive(new Text(QStringLiteral("Заказ ") + number, fakeFiscalCentred, true, true));
    }
    appendPrimitive(new Text(m_isReturn ? QStringLiteral("Чек возврата") : QStringLiteral("Кассовый чек"),
                             fakeFiscalCentred));
    appendPrimitive(new Primitive(Primitive::LineKind));

    qint64 total = 0;
    QHash<QString, qint64> vatSums;
    auto *lines = new Table(Table::Cascade);
    for (const Kkt::ReceiptItem &line : std::as_const(m_items)) {
        Table::Item row(line.name, QStringLiteral("%1%2 x %3 = %4")
                                       .arg(QString::number(line.quantity, 'g', 6), line.measurement,
                                            formatMoney(qint64(line.price_amount)), formatMoney(qint64(line.total_amount))));
        row.children.append(Table::Item(m_vatNames.value(line.vat, m_vatNames.value(QStringLiteral("no")))));
        lines->items.append(row);
        total += line.total_amount;
        vatSums[line.vat] += sumByVat(line.vat, line.total_amount);
    }
    appendPrimitive(lines);
    appendPrimitive(new Primitive(Primitive::LineKind));

    auto *totals = new Table(Table::Inline);
    totals->items << Table::Item(QStringLiteral("ИТОГО"), formatMoney(qint64(total)));
    for (const QString &code : std::as_const(m_vatCodes)) {
        const qint64 sum = vatSums.value(code);
        if (sum == 0)
            continue;
        QString label = m_vatNames.value(code);
        if (code == QLatin1String("no"))
            label = QStringLiteral("БЕЗ НДС");
        else if (code == QLatin1String("vat0"))
            label = QStringLiteral("С НДС 0%");
        totals->items << Table::Item(QStringLiteral("СУММА %1").arg(label), formatMoney(qint64(sum)));
    }
    qint64 cash = 0;
    qint64 cashless = 0;
    for (const Kkt::PaymentItem &payment : std::as_const(m_payments)) {
        if (payment.kind == Kkt::PaymentItem::Cash)
            cash += payment.amount;
        else if (payment.kind == Kkt::PaymentItem::Cashless)
            cashless += payment.amount;
    }
    if (cash > 0)
        totals->items << Table::Item(QStringLiteral("НАЛИЧНЫМИ"), formatMoney(qint64(cash)));
    if (cashless > 0)
        totals->items << Table::Item(QStringLiteral("БЕЗНАЛИЧНЫМИ"), formatMoney(qint64(cashless)));
    if (cash > 0)
        totals->items << Table::Item(QStringLiteral("ПОЛУЧЕНО НАЛИЧНЫМИ"), formatMoney(qint64(total - cashless)));
    const qint64 change = cash + cashless - total;
    if (change > 0)
        totals->items << Table::Item(QStringLiteral("СДАЧА"), formatMoney(qint64(change)));
    totals->items << Table::Item(QStringLiteral("Кассир"),
                                 QStringLiteral("%1 %2 %3").arg(user.lastname, user.firstname, user.patronymic).trimmed());
    totals->items << Table::Item(point.address);
    totals->items << Table::Item(QStringLiteral("Место расчетов"), point.point_name);
    appendPrimitive(totals);
    appendPrimitive(new Primitive(Primitive::LineKind));

    auto *footer = new Table(Table::Inline);
    if (!m_inn.isEmpty())
        footer->items << Table::Item(QStringLiteral("ИНН"), m_inn);
    footer->items << Table::Item(QStringLiteral("Дата и время"),
                                 QDateTime::currentDateTime().toString(QStringLiteral("yy.MM.dd HH:mm")));
    appendPrimitive(footer);
    appendPrimitive(new Text(QStringLiteral("\n"), fakeFiscalCentred));
    appendPrimitive(new Text(QStringLiteral("\n"), fakeFiscalCentred));

    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace Printing
