#pragma once

#include <QByteArray>
#include <QFlags>
#include <QImage>
#include <QJsonObject>

#include "kkt/device/jsonprintitems.h"
#include "kkt/printing/primitives.h"

// The items of an OSTREL non-fiscal print task: fixed-width text lines,
// free text blocks that the register wraps, pictures sent as pixels, and
// barcodes and QR codes. Each is built from a document's primitive (or by
// hand), adjusted with its chaining setters and written with toJSON(). The
// text line is the JSON dialect's shared one; the others are the shared
// items with the OSTREL rules.
namespace Ostrel {

using TextLine = Kkt::JsonTextLine;

// Free text that the register lays out itself; "font" is always written
// (0 until one is chosen).
class TextBlock : public Kkt::JsonTextBlock
{
public:
    explicit TextBlock(const Printing::Text &text)
        : JsonTextBlock(text, FontAlways)
    {
    }
    explicit TextBlock(bool doubleWidth = false, bool doubleHeight = false)
        : JsonTextBlock(doubleWidth, doubleHeight, FontAlways)
    {
    }
};

// A picture, sent as one byte per pixel (0xFF a printed dot, 0x00 paper),
// no wider than its maximum width.
class ImageLine
{
public:
    ImageLine(const QImage &image, int maxWidth, QFlags<Qt::AlignmentFlag> alignment);
    // The picture of a data URL: the Base64 after its first comma. Without
    // a comma, or with a payload that is no picture, the item is empty.
    ImageLine(const QByteArray &data, int maxWidth, QFlags<Qt::AlignmentFlag> alignment);
    // The primitive's picture: a data URL as above, or a picture of the
    // program's own resources (":/...", "qrc:/..."). A file the data names
    // is never read: such an item is empty.
    explicit ImageLine(const Printing::Image &image);

    bool isEmpty() const { return m_image.isNull(); }
    // {"type": "pixels", "pixels", "width", "scale": 100, "alignment"}; an
    // empty item gives a blank 64-column text line. A maximum width of 0 or
    // less bounds nothing.
    QJsonObject toJSON() const;

private:
    QImage m_image;
    QFlags<Qt::AlignmentFlag> m_alignment;
    int m_maxWidth;
};

// A linear barcode or a QR code: scale 2 until one is set, a QR code always
// at scale 10.
class Barcode : public Kkt::JsonBarcode
{
public:
    explicit Barcode(const Printing::Barcode &barcode)
        : JsonBarcode(barcode, ostrelScaling)
    {
    }
    explicit Barcode(const Printing::QrCode &qrCode)
        : JsonBarcode(qrCode, ostrelScaling)
    {
    }
    Barcode(const QByteArray &data, Type type, int height, QFlags<Qt::AlignmentFlag> alignment)
        : JsonBarcode(data, type, height, alignment, ostrelScaling)
    {
    }

private:
    static constexpr Scaling ostrelScaling{2, 10};
};

} // namespace Ostrel
