/*
 * Lays out the guest's bill as a sequence of primitives from an order read afresh from the
 * database. The constructor only keeps the uuid and the environment; init() sends build() to a
 * pool thread, which loads the order and appends the blocks from top to bottom. The order of the
 * appendPrimitive calls is the order of the blocks. A single pass over the items fills the dish
 * table and the sums that the totals and the tip block use afterwards, so those blocks have to
 * follow it. A null environment is accepted and gives default settings.
 */
#include "predcheckdocument.h"

#include <QCoreApplication>

#include <cmath>

#include "appcore/appenv.h"
#include "services/printing/labeltipfactory.h"
#include "shared/appexception.h"
#include "shared/handoff.h"

namespace Printing {

namespace {

constexpr Qt::Alignment predCheckLeft = Qt::AlignLeft;
constexpr Qt::Alignment predCheckCentred = Qt::AlignHCenter | Qt::AlignVCenter;

// The type is tested first, so an amount change gets "*" whatever isRemoved says. Any other type,
// an empty one included, gets "-" or "+" by that flag.
QString predCheckChangeSign(const PrintRecipeChange &change)
{
    if (change.type == QLatin1String("change"))
        return QStringLiteral("*");
    return change.isRemoved ? QStringLiteral("-") : QStringLiteral("+");
}

} // namespace

PredCheckDocument::PredCheckDocument(const QString &orderUuid, const AppEnv *env)
    : AbstractPrintableDocument(DocPredCheck, env ? env->currency.value() : QString())
    , m_env(env)
    , m_orderUuid(orderUuid)
{
}

QFuture<void> PredCheckDocument::init()
{
    // The task works on this object through the captured pointer, so the document and its
    // environment must stay alive until the future finishes. One run per document: both the loaded
    // items and the primitives are appended to what is already there.
    return poolRun([this] { build(); });
}

void PredCheckDocument::build()
{
    // load() is called directly since this is already a worker thread. Its exceptions leave
    // build() and end up in the future.
    m_order.load(m_orderUuid);

    const PointConfig point = m_env ? m_env->pointConfig.value() : PointConfig();
    QString logo = point.receipt_image_base64;
    // The point's own logo wins; the common one is a fallback, and with neither the block is left
    // out.
    if (logo.isEmpty())
        logo = m_env ? m_env->commonConfig.value().receipt_image_base64 : QString();
    if (!logo.isEmpty())
        appendPrimitive(new Image(logo.toLocal8Bit(), 300, 300, predCheckCentred));

    appendPrimitive(new Text(QStringLiteral("\n"), predCheckCentred));
    appendPrimitive(new Text(QStringLiteral("Предварительный счёт"), predCheckCentred, true, true));
    appendPrimitive(new Text(QStringLiteral("\n"), predCheckCentred));
    appendPrimitive(new Primitive(Primitive::LineKind));

    auto *header = new Table(Table::Inline);
    header->items << Table::Item(QStringLiteral("Номер заказа"), m_order.orderNumber())
                  << Table::Item(m_order.userRolename(), m_order.userFullname())
                  << Table::Item(QStringLiteral("Заказ открыт"),
                                 formatDate((unsigned long long)m_order.createdAt(), QStringLiteral("dd.MM.yyyy hh:mm")))
                  << Table::Item(QStringLiteral("Чек напечатан"),
                                 formatDate(QVariant(QStringLiteral("now")), QStringLiteral("dd.MM.yyyy hh:mm")));
    // An order without a table has null table and hall names from the left joins, so the row is
    // dropped.
    if (!m_order.tableName().isEmpty())
        header->items << Table::Item(m_order.hallName(), m_order.tableName());
    appendPrimitive(header);
    appendPrimitive(new Primitive(Primitive::LineKind));

    qint64 sumBeforeDiscount = 0;
    qint64 discountSum = 0;
    qint64 amountDue = 0;
    // Held by unique_ptr until release(), so the table is freed if the loop or the empty check
    // throws.
    auto table = std::make_unique<Table>(Table::Cascade);
    for (const PrintReceiptItem &item : m_order.getItems()) {
        if (item.deletedAt() != 0)
            continue;
        qint64 recipeSum = 0;
        for (const PrintRecipeChange &change : item.listRecipe())
            recipeSum += change.total;
        amountDue += item.total();
        // The running sum is cut to a whole number after each item. For prices 100 + 50 and
        // quantity 0.333 it grows from 0 to 49, not 49.95.
        sumBeforeDiscount = qint64(std::trunc(double(sumBeforeDiscount)
                                              + double(item.menuPrice() + item.recipePrice()) * item.quantity()));
        discountSum += item.discount();

        // Only weighed dishes show a unit; the modifier rows below reuse the same value.
        const QString measurement = item.isBulk() ? item.measurement() : QString();
        const QString recipe = item.recipeName().isEmpty() ? QString() : QStringLiteral(", %1").arg(item.recipeName());
        // A quantity of 0 has no unit price.
        const qint64 unitPrice =
            item.quantity() == 0 ? 0 : qint64(std::trunc(double(item.price()) - double(recipeSum) / item.quantity()));
        // Modifiers have rows of their own, so their sum is taken out of the dish row. With price
        // 50000, quantity 2, total 100000 and modifiers of 6000, the unit price is 50000 - 3000 =
        // 47000 and the row's sum 94000.
        Table::Item row(QStringLiteral("%1 %2").arg(item.menuName(), recipe),
                        QStringLiteral("%1 %2 x %3 = %4")
                            .arg(QString::number(item.quantity(), 'g', QLocale::FloatingPointShortest), measurement,
                                 formatMoney(qint64(unitPrice)), formatMoney(qint64(item.total() - recipeSum))));
        for (const PrintRecipeChange &change : item.listRecipe()) {
            row.children.append(Table::Item(
                QStringLiteral("%1 %2").arg(predCheckChangeSign(change), change.name),
                QStringLiteral("%1 %2 x %3 = %4")
                    .arg(change.isRemoved ? QString() : formatQty(change.quantity, true), measurement,
                         change.isRemoved ? QString() : formatMoney(qint64(change.price)), formatMoney(qint64(change.total)))));
            sumBeforeDiscount += change.basePrice * change.quantity;
        }
        table->items.append(row);
    }
    // Deleted items are skipped in the loop, so an order whose items are all deleted ends here
    // like an empty one.
    if (table->items.isEmpty())
        throw TextException(QCoreApplication::translate("QObject", "Нет элементов для печати"), QString());

    appendPrimitive(table.release());
    appendPrimitive(new Primitive(Primitive::LineKind));

    auto *totals = new Table(Table::Inline);
    totals->items << Table::Item(QStringLiteral("Итого без скидки:"), formatMoney(qint64(sumBeforeDiscount)));
    if (discountSum != 0)
        totals->items << Table::Item(QStringLiteral("Скидка:"), formatMoney(qint64(discountSum)));
    // Summed from the item totals, not worked out from the two lines above.
    totals->items << Table::Item(QStringLiteral("К оплате:"), formatMoney(qint64(amountDue)));
    appendPrimitive(totals);

    const PrintConfig print = m_env ? m_env->printConfig.value() : PrintConfig();
    if (print.is_print_point_address || print.is_print_wifi) {
        appendPrimitive(new Primitive(Primitive::LineKind));
        if (print.is_print_point_address)
            appendPrimitive(new Text(point.address, predCheckCentred));
        // The two-argument arg() substitutes in one pass, so a "%1" inside the network name or
        // password is printed as it stands.
        if (print.is_print_wifi)
            appendPrimitive(new Text(QStringLiteral("Сеть wifi: %1 пароль: %2").arg(print.wifi_name, print.wifi_password),
                                     predCheckCentred));
    }

    if (!m_order.comment().isEmpty()) {
        appendPrimitive(new Primitive(Primitive::LineKind));
        appendPrimitive(new Text(QStringLiteral("Комментарий: %1").arg(m_order.comment()), predCheckLeft));
    }

    const TipsConfig tips = m_env ? m_env->tipsConfig.value() : TipsConfig();
    if (tips.is_active) {
        const LabelTipFactory factory(tips.type, tips.general_code, m_order.userTipCode(), int(amountDue),
                                      m_order.tableName());
        appendPrimitives(factory.build());
    }

    appendPrimitive(new Text(QStringLiteral("\n"), predCheckCentred));
    appendPrimitive(new Text(QStringLiteral("\n"), predCheckCentred));
}

} // namespace Printing
