/*
 * Turns a document's primitives into a flat, ordered list of ESC/POS elements and formats amounts,
 * quantities and dates as text. asPos walks the primitives once: text, lines and images each give
 * one element, tables are unfolded recursively into text lines, and barcodes and QR codes become
 * PNG pictures drawn by the registered renderer. The layout helpers share one measure, 12 dots to
 * a normal character and 24 to a double-width one. The document owns its primitives and deletes
 * them at its end; rendering only reads them.
 */
#include "kkt/printing/abstractprintabledocument.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>

#include "kkt/printing/barcoderenderer.h"
#include "shared/money.h"

namespace Printing {

namespace {

// The picture's alignment of a barcode or QR code on the tape: centred
// unless exactly left or right.
PosPicture::Align posCodeAlign(Qt::Alignment align)
{
    // The whole flag value is compared, so a combined one does not count as left: Qt::AlignLeft |
    // Qt::AlignVCenter is 129 and gives Center.
    switch (align.toInt()) {
    case 1: return PosPicture::Left;
    case 2: return PosPicture::Right;
    default: return PosPicture::Center;
    }
}

// Needs a text with a decimal point: "10.50" becomes "10.5", and "10.00" becomes "10." and then
// "10". Zeros go first, since the point is trailing only once they are gone. A whole number such
// as "100" would shrink to "1", which is why the callers format with fixed decimals before
// trimming.
QString trimmedDecimals(QString text)
{
    static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
    static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
    text.replace(trailingZeros, QString());
    text.replace(trailingPoint, QString());
    return text;
}

} // namespace

AbstractPrintableDocument::AbstractPrintableDocument(Printing::DocType type, const QString &currency)
    : currency(currency)
    , m_type(type)
{
}

AbstractPrintableDocument::~AbstractPrintableDocument()
{
    // Each primitive is destroyed as its own kind (virtual destructor).
    qDeleteAll(m_primitives);
}

QString AbstractPrintableDocument::asZplDoc(Printing::TapeType, const QSize &) const
{
    return {};
}

// --- ESC/POS ------------------------------------------------------------------

QList<QSharedPointer<PosPrimitive>> AbstractPrintableDocument::asPos(int widthPx) const
{
    // Null when no renderer is registered: codes are then left out and the other primitives still
    // print.
    IBarcodeRenderer *const renderer = BarcodeRendererRegistry::renderer();
    QList<QSharedPointer<PosPrimitive>> result;
    for (const Primitive *primitive : m_primitives) {
        switch (primitive->kind) {
        case Primitive::TextKind:
            result.append(QSharedPointer<PosPrimitive>(new PosText(*static_cast<const Text *>(primitive))));
            break;
        case Primitive::LineKind:
            result.append(QSharedPointer<PosPrimitive>(new PosLine));
            break;
        case Primitive::TableKind: {
            const auto *table = static_cast<const Table *>(primitive);
            for (const Table::Item &item : table->items) {
                // An inline table needs the tape width to pad between name and value; a cascade
                // puts them on separate lines and leaves the right edge to the element's
                // alignment.
                if (table->layout == Table::Inline)
                    appendInlineItem(result, item, widthPx, 0);
                else
                    appendCascadeItem(result, item, 0);
            }
            break;
        }
        case Primitive::ImageKind:
            result.append(QSharedPointer<PosPrimitive>(new PosPicture(*static_cast<const Image *>(primitive))));
            break;
        case Primitive::BarcodeKind: {
            if (!renderer)
                break;
            const auto *code = static_cast<const Barcode *>(primitive);
            const QImage image = renderer->renderBarcode(code->data, code->type, code->width, code->height);
            // Data that cannot be encoded gives a null image and adds no element; the primitives
            // after it keep their order.
            if (!image.isNull())
                result.append(QSharedPointer<PosPrimitive>(
                    new PosPicture(imageToBase64Png(image), posCodeAlign(code->align))));
            break;
        }
        case Primitive::QrCodeKind: {
            if (!renderer)
                break;
            const auto *code = static_cast<const QrCode *>(primitive);
            const QImage image = renderer->renderQrCode(code->data, code->width, code->height);
            if (!image.isNull())
                result.append(QSharedPointer<PosPrimitive>(
                    new PosPicture(imageToBase64Png(image), posCodeAlign(code->align))));
            break;
        }
        default:
            break;
        }
    }
    return result;
}

// Lays name and value on one line, the value pushed to the right edge with spaces, then does the
// same for the children, depth first. On a 384-dot tape a normal line has 384 / 12 = 32
// characters, so the name "Tea" and the value "10.00" get 32 - 8 = 24 spaces between them.
void AbstractPrintableDocument::appendInlineItem(QList<QSharedPointer<PosPrimitive>> &out, const Table::Item &item,
                                                 int widthPx, int depth) const
{
    const QString left = QString(depth * 2, QLatin1Char(' ')) + item.name;
    // The padding spaces are printed in the item's own size, so the line is counted in characters
    // of that size.
    const int chars = item.doubleWidth ? widthPx / 24 : widthPx / 12;
    QString line;
    if (item.value.isEmpty()) {
        line = left;
    } else if (left.isEmpty()) {
        // Reached only at depth 0, where a nameless item has no indent; its value then starts at
        // the left edge. Deeper down the indent alone makes left non-empty and the value is padded
        // to the right.
        line = item.value;
    } else {
        const qsizetype gap = qMax(chars, 1) - (item.value.size() + left.size());
        // When the two parts fill or overflow the line, one space still keeps them apart and the
        // text runs past the counted width.
        line = gap <= 0 ? left + QLatin1Char(' ') + item.value : left + QString(gap, QLatin1Char(' ')) + item.value;
    }
    out.append(QSharedPointer<PosPrimitive>(new PosText(line, PosText::Left,
                                                        posFontSizeFor(item.doubleWidth, item.doubleHeight),
                                                        PosText::NormalStyle)));
    for (const Table::Item &child : item.children)
        appendInlineItem(out, child, widthPx, depth + 1);
}

// Gives up to two lines per item, the indented name on the left and the value on the right. An
// empty part gives no line, yet the children of a wholly empty item are still visited one level
// deeper.
void AbstractPrintableDocument::appendCascadeItem(QList<QSharedPointer<PosPrimitive>> &out, const Table::Item &item,
                                                  int depth) const
{
    const PosText::FontSizeType fontType = posFontSizeFor(item.doubleWidth, item.doubleHeight);
    if (!item.name.isEmpty())
        out.append(QSharedPointer<PosPrimitive>(new PosText(QString(depth * 2, QLatin1Char(' ')) + item.name,
                                                            PosText::Left, fontType, PosText::NormalStyle)));
    if (!item.value.isEmpty())
        out.append(QSharedPointer<PosPrimitive>(
            new PosText(item.value, PosText::Right, fontType, PosText::NormalStyle)));
    for (const Table::Item &child : item.children)
        appendCascadeItem(out, child, depth + 1);
}

QByteArray AbstractPrintableDocument::imageToBase64Png(const QImage &image) const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QByteArrayLiteral("data:image/png;base64,") + png.toBase64();
}

// --- formatting -----------------------------------------------------------------

QString AbstractPrintableDocument::formatMoney(qint64 kopecks) const
{
    // Money::toString writes one minus sign and the absolute value.
    return Money::toString(kopecks) + currency;
}

// Unlike the kopeck overload, this takes the amount as it is and adds no currency: 12.5 gives
// "12.50", or "12.5" when trimmed.
QString AbstractPrintableDocument::formatMoney(double amount, bool trimZeros) const
{
    const QString text = QString::number(amount, 'f', 2);
    return trimZeros ? trimmedDecimals(text) : text;
}

QString AbstractPrintableDocument::formatQty(double quantity, bool trimZeros) const
{
    const QString text = QString::number(quantity, 'f', 3);
    return trimZeros ? trimmedDecimals(text) : text;
}

QString AbstractPrintableDocument::formatDate(unsigned long long seconds, QString format) const
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(format);
}

QString AbstractPrintableDocument::formatDate(const QVariant &value, const QString &format) const
{
    // A QDateTime in the variant also arrives here as ISO text. The first 16 characters end at the
    // minutes, so seconds and any zone suffix are dropped: a time written 12:30:45Z prints as
    // 12:30, without conversion to local time.
    const QString text = value.toString();
    if (text == QLatin1String("now"))
        return QDateTime::currentDateTime().toString(format);
    const QString head = text.left(16);
    QDateTime parsed = QDateTime::fromString(head, QStringLiteral("yyyy-MM-dd'T'hh:mm"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(head, QStringLiteral("yyyy-MM-dd hh:mm"));
    return parsed.isValid() ? parsed.toString(format) : text;
}

// --- ESC/POS layout ---------------------------------------------------------------

int AbstractPrintableDocument::posCharsForWidth(int widthPx, bool doubleWidth) const
{
    return qMax(1, doubleWidth ? widthPx / 24 : widthPx / 12);
}

PosText::FontSizeType AbstractPrintableDocument::posFontSizeFor(bool doubleWidth, bool doubleHeight) const
{
    if (doubleWidth)
        return doubleHeight ? PosText::DoubleWidthHeight : PosText::DoubleWidth;
    return doubleHeight ? PosText::DoubleHeight : PosText::Normal;
}

PosText::TextAlign AbstractPrintableDocument::toPosAlign(QFlags<Qt::AlignmentFlag> alignment) const
{
    switch (alignment.toInt()) {
    case 1: return PosText::Left;
    case 2: return PosText::Right;
    default: return PosText::Center;
    }
}

} // namespace Printing
