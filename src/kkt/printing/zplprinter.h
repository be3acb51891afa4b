#pragma once

#include <QJsonObject>
#include <QString>

#include "kkt/printing/networkprinter.h"

namespace Printing {

// The network label printer ("zpl"): the document's own ZPL text for the
// label size, sent over a raw TCP connection per job. A document without a
// ZPL form is not printed here (ok false). No cash drawer. Lives on the GUI
// thread.
class ZplPrinter : public NetworkPrinter
{
    Q_OBJECT
public:
    static constexpr quint16 defaultConnectTimeoutMs = 4000;
    static constexpr int writeWaitMs = 1000;

    explicit ZplPrinter(const QJsonObject &json, QObject *parent = nullptr);

    int actions() const override { return NoAction; }
    bool openCashdrawer() override { return false; }

    // Millimetres to printer dots: dpi x mm in single precision, divided by
    // 25.4, the integer part.
    int mmToPoints(float mm) const;

    int tape_width = -1;
    int tape_height = -1;
    int dpi = 203;
    Printing::TapeType tapeType = Printing::DefaultTape;

protected:
    PlanBuilder planFor(QSharedPointer<Printing::AbstractPrintableDocument> doc) const override;
    QString logName() const override { return QStringLiteral("ZplPrinter"); }
};

} // namespace Printing
