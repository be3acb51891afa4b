/*
 * Builds the print plan of a label: the document's ZPL text as one write followed by a drain step,
 * or a plan marked not ok when there is no text.
 */
#include "kkt/printing/zplprinter.h"

#include <QDebug>

#include "kkt/printing/abstractprintabledocument.h"

namespace Printing {

ZplPrinter::ZplPrinter(const QJsonObject &json, QObject *parent)
    : NetworkPrinter(json, defaultConnectTimeoutMs, parent)
    , tape_width(json.value(QLatin1String("tape_width")).toInt(-1))
    , tape_height(json.value(QLatin1String("tape_height")).toInt(-1))
    , dpi(json.value(QLatin1String("dpi")).toInt(203))
{
}

int ZplPrinter::mmToPoints(float mm) const
{
    // 10 mm at 203 dpi gives 2030 / 25.4 = 79.92, so 79 dots: the fraction is cut, not rounded.
    const float product = float(dpi) * mm;
    return int(double(product) / 25.4);
}

NetworkPrinter::PlanBuilder ZplPrinter::planFor(QSharedPointer<Printing::AbstractPrintableDocument> doc) const
{
    // The closure keeps the document and copies of the label settings, so later changes to this
    // object's fields don't reach it.
    return [doc, tape = tapeType, size = QSize(tape_width, tape_height)] {
        TcpPrintPlan plan;
        const QString zpl = doc ? doc->asZplDoc(tape, size) : QString();
        if (zpl.isEmpty()) {
            qWarning() << "ZplPrinter: the document has no label form";
            plan.ok = false;
            return plan;
        }
        plan.append(zpl.toLocal8Bit());
        plan.add(TcpPrintStep::drain(writeWaitMs));
        return plan;
    };
}

} // namespace Printing
