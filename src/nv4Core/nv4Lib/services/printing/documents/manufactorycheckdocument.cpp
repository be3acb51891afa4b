#include "manufactorycheckdocument.h"

#include <QPromise>

#include "appcore/appenv.h"
#include "kkt/printing/printingexception.h"

namespace Printing {

namespace {

constexpr Qt::Alignment ticketLeft = Qt::AlignLeft;
constexpr Qt::Alignment ticketCentred = Qt::AlignHCenter | Qt::AlignVCenter;

QString ticketChangeSign(const PrintRecipeChange &change)
{
    if (change.type == QLatin1String("change"))
        return QStringLiteral("*");
    return change.isRemoved ? QStringLiteral("-") : QStringLiteral("+");
}

} // namespace

ManufactoryCheckDocument::ManufactoryCheckDocument(const AppEnv *env, const PrintOrder &order, int departmentId,
                                                   const QString &departmentName, bool cancellation)
    : AbstractPrintableDocument(DocDepartment, env ? env->currency.value() : QString())
    , m_order(order)
    , m_departmentName(departmentName)
    , m_items(order.getItems())
    , m_cancellation(cancellation)
{
    setDepartmentId(departmentId);
}

QMap<QString, double> ManufactoryCheckDocument::groupItems() const
{
    // Summed as doubles, so that two half portions print as one.
    QMap<QString, double> totals;
    for (const PrintReceiptItem &item : m_items) {
        if (item.isGroup())
            totals[item.fullName()] += item.quantity();
    }
    return totals;
}

QFuture<void> ManufactoryCheckDocument::init()
{
    QPromise<void> promise;
    promise.start();
    if (m_items.isEmpty()) {
        promise.setException(PrintingException(PrintingException::NothingToPrint));
        promise.finish();
        return promise.future();
    }

    const QString prefix = m_cancellation ? QStringLiteral("Отмена блюда ") : QStringLiteral("ЗАКАЗ ");
    appendPrimitive(new Text(QStringLiteral(" %1 \"%2\"").arg(prefix, m_departmentName.toUpper()), ticketCentred));
    appendPrimitive(new Primitive(Primitive::LineKind));
    appendPrimitive(new Text(QStringLiteral("ЗАКАЗ #") + m_order.orderNumber(), ticketLeft));
    appendPrimitive(new Text(QStringLiteral("%1: %2").arg(m_order.userRolename(), m_order.userFullname()), ticketLeft));
    appendPrimitive(new Text(
        QStringLiteral("Открыт: ") + formatDate((unsigned long long)m_order.createdAt(), QStringLiteral("dd.MM.yyyy hh:mm")),
        ticketLeft));
    appendPrimitive(new Text(
        QStringLiteral("Напечатан: ") + formatDate(QVariant(QStringLiteral("now")), QStringLiteral("dd.MM.yyyy hh:mm")),
        ticketLeft));
    if (!m_order.tableName().isEmpty()) {
        appendPrimitive(new Text(QStringLiteral("Зал: ") + m_order.hallName(), ticketLeft));
        appendPrimitive(new Text(QStringLiteral("Стол: ") + m_order.tableName(), ticketLeft));
    }
    appendPrimitive(new Primitive(Primitive::LineKind));

    QMap<QString, double> totals = groupItems();
    auto *table = new Table(Table::Cascade);
    for (const PrintReceiptItem &item : m_items) {
        double quantity = item.quantity();
        if (item.isGroup()) {
            const auto it = totals.constFind(item.fullName());
            if (it == totals.constEnd())
                continue;
            quantity = it.value();
            // Later portions of the same dish are in this row.
            totals.remove(item.fullName());
        }
        Table::Item row(item.menuName(),
                        QStringLiteral("%1 %2").arg(QString::number(quantity, 'g', 6), item.measurement()));
        if (!item.recipeName().isEmpty())
            row.children.append(Table::Item(QStringLiteral("(%1)").arg(item.recipeName())));
        for (const PrintRecipeChange &change : item.listRecipe()) {
            row.children.append(Table::Item(QStringLiteral("%1 %2").arg(ticketChangeSign(change), change.name),
                                            change.isRemoved ? QString() : formatQty(change.quantity, true)));
        }
        if (!item.comment().isEmpty())
            row.children.append(Table::Item(QStringLiteral("- ") + item.comment()));
        table->items.append(row);
    }

    appendPrimitive(table);
    appendPrimitive(new Text(QString(), ticketCentred));
    appendPrimitive(new Primitive(Primitive::LineKind));
    if (!m_order.comment().isEmpty())
        appendPrimitive(new Text(QStringLiteral("Комментарий к заказу: ") + m_order.comment(), ticketLeft));
    appendPrimitive(new Text(QStringLiteral("\n"), ticketCentred));
    appendPrimitive(new Text(QStringLiteral("\n"), ticketCentred));
    promise.finish();
    return promise.future();
}

} // namespace Printing
