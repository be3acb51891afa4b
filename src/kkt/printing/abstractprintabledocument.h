#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include "kkt/printing/posprimitives.h"
#include "kkt/printing/primitives.h"

namespace Printing {

// A document to print: its type and a list of primitives that a concrete
// document fills in init(). Once init() has finished the document is only
// read: several printers may render it at once on different threads.
class AbstractPrintableDocument
{
public:
    AbstractPrintableDocument(Printing::DocType type, const QString &currency);
    AbstractPrintableDocument(const AbstractPrintableDocument &) = delete;
    AbstractPrintableDocument &operator=(const AbstractPrintableDocument &) = delete;
    // Deletes every primitive.
    virtual ~AbstractPrintableDocument();

    // Builds the primitive list; fails with a PrintingException when the
    // document cannot be built.
    virtual QFuture<void> init() = 0;
    // ZPL text of the document for a label; empty here.
    virtual QString asZplDoc(Printing::TapeType tape, const QSize &size) const;

    Printing::DocType type() const { return m_type; }
    int departmentId() const { return m_departmentId; }
    const QList<Primitive *> &primitives() const { return m_primitives; }

    // --- renderings ---------------------------------------------------------
    // The document as print elements for a tape of widthPx printable dots.
    QList<QSharedPointer<PosPrimitive>> asPos(int widthPx) const;
    void appendInlineItem(QList<QSharedPointer<PosPrimitive>> &out, const Table::Item &item, int widthPx,
                          int depth) const;
    void appendCascadeItem(QList<QSharedPointer<PosPrimitive>> &out, const Table::Item &item, int depth) const;
    // "data:image/png;base64," and the base64 of the image as PNG.
    QByteArray imageToBase64Png(const QImage &image) const;
    // The document drawn from HTML onto a white image `width` pixels wide,
    // 40 pixels of blank paper under the content. Pictures come only from
    // data:image/ URLs and the program's own resources.
    QImage asImage(int width, QImage::Format format) const;
    // The page asImage lays out.
    QString toHtmlPage() const;

    // --- formatting for documents --------------------------------------------
    // Rubles, a point, two kopeck digits and the currency sign; a negative
    // amount has one minus sign in front.
    QString formatMoney(qint64 kopecks) const;
    // Two decimals; trimZeros drops trailing zeros and then a trailing point.
    QString formatMoney(double amount, bool trimZeros) const;
    // Three decimals; trimZeros as above.
    QString formatQty(double quantity, bool trimZeros) const;
    // The local date and time of Unix seconds.
    QString formatDate(unsigned long long seconds, QString format) const;
    // "now" the current time; otherwise a text "yyyy-MM-ddThh:mm..." or
    // "yyyy-MM-dd hh:mm..." (the rest ignored); any other text unchanged.
    QString formatDate(const QVariant &value, const QString &format) const;

    // --- ESC/POS layout -------------------------------------------------------
    // Characters per line: widthPx / 24 with double width, else / 12, at least 1.
    int posCharsForWidth(int widthPx, bool doubleWidth) const;
    PosText::FontSizeType posFontSizeFor(bool doubleWidth, bool doubleHeight) const;
    // 1 left, 2 right, anything else centre.
    PosText::TextAlign toPosAlign(QFlags<Qt::AlignmentFlag> alignment) const;

    QString currency;

protected:
    // Takes the primitive over.
    void appendPrimitive(Primitive *primitive) { m_primitives.append(primitive); }
    void appendPrimitives(const QList<Primitive *> &primitives) { m_primitives.append(primitives); }
    void setDepartmentId(int id) { m_departmentId = id; }

private:
    QList<Primitive *> m_primitives;
    const Printing::DocType m_type;
    int m_departmentId = 0;
};

} // namespace Printing
