/*
 * Turns a ready JSON list of goods into a centred title and a two-column table between two rules,
 * all on the calling thread.
 */
#include "services/printing/documents/warehousereportdocument.h"

#include <QJsonArray>
#include <QPromise>

#include "appcore/appenv.h"

namespace Printing {

// Uses the X report's document type, so it is routed to the same printers.
WarehouseReportDocument::WarehouseReportDocument(const AppEnv *env, const QJsonObject &report)
    : AbstractPrintableDocument(DocXReport, env ? env->currency.value() : QString())
    , m_report(report)
{
}

QFuture<void> WarehouseReportDocument::init()
{
    appendPrimitive(new Text(m_report.value(QLatin1String("title")).toString(), Qt::AlignCenter));
    appendPrimitive(new Primitive(Primitive::LineKind));
    QList<Table::Item> rows;
    // A missing or mistyped key reads as an empty array or string, so a malformed report still
    // gives a page, if need be without rows.
    const QJsonArray items = m_report.value(QLatin1String("items")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString name = item.value(QLatin1String("name")).toString();
        const QString category = item.value(QLatin1String("categoryName")).toString();
        // A quantity that is not a JSON number reads as 0.
        const double quantity = item.value(QLatin1String("quantity")).toDouble();
        const QString measurement = item.value(QLatin1String("measurement")).toString();
        // The category is added only when there is one, as in "Milk (Dairy)". Quantities keep six
        // significant digits: 12.3456789 prints as 12.3457.
        rows.append(Table::Item(category.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, category),
                                QStringLiteral("%1 %2").arg(QString::number(quantity, 'g', 6), measurement)));
    }
    appendPrimitive(new Table(Table::Cascade, rows));
    appendPrimitive(new Primitive(Primitive::LineKind));
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace Printing
