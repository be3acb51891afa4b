#pragma once

#include <QByteArray>
#include <QFlags>
#include <QImage>
#include <QJsonObject>

#include "kkt/device/jsonprintitems.h"
#include "kkt/printing/primitives.h"

// The print items of Lirion register tasks, in the form the driver library
// reads them: fixed-width text lines, free text blocks that the register
// wraps, pictures as one byte per dot, and barcodes and QR codes. Each is
// built from a document's primitive (or by hand), adjusted with its chaining
// setters and written once with toJSON(). The text line is the JSON dialect's
// shared one; the others are the shared items with the Lirion rules.
namespace Lirion {

using TextLine = Kkt::JsonTextLine;

// Free text that the register lays out itself; "font" is written only once
// one is chosen (0: none).
class TextBlock : public Kkt::JsonTextBlock
{
public:
    explicit TextBlock(bool doubleWidth = false, bool doubleHeight = false)
        : JsonTextBlock(doubleWidth, doubleHeight, FontWhenChosen)
    {
    }
    explicit TextBlock(const Printing::Text &text)
        : JsonTextBlock(text, FontWhenChosen)
    {
    }
};

// A picture sent as one byte per dot (0xFF a printed dot, 0x00 paper), at
// most 512 dots wide.
class ImageLine
{
public:
    static constexpr int maximumWidth = 512;

    ImageLine(const QImage &image, QFlags<Qt::AlignmentFlag> alignment);
    // The picture of a "data:image/" URL (the Base64 after its first
    // comma); any other data, or a payload that is no picture, gives none.
    ImageLine(const QByteArray &data, QFlags<Qt::AlignmentFlag> alignment);
    // The primitive's picture: a "data:image/" URL as above, or a picture of
    // the program's own resources (":/...", "qrc:/..."). A file or an
    // address the data names is never read: such an item has no picture.
    explicit ImageLine(const Printing::Image &image);

    bool isNull() const { return m_image.isNull(); }
    // {"type": "pixels", "pixels", "width", "scale": 1, "alignment"}; without
    // a picture the blank 64-column text line, so that the place is kept.
    QJsonObject toJSON() const;

private:
    QImage m_image;
    QFlags<Qt::AlignmentFlag> m_alignment;
};

// A linear barcode or a QR code, at scale 1 until one is set (a QR code
// too).
class Barcode : public Kkt::JsonBarcode
{
public:
    // A document kind outside the nine gives EAN8.
    explicit Barcode(const Printing::Barcode &barcode)
        : JsonBarcode(barcode, lirionScaling)
    {
    }
    explicit Barcode(const Printing::QrCode &qrCode)
        : JsonBarcode(qrCode, lirionScaling)
    {
    }
    Barcode(const QByteArray &data, const Type &type, int height, QFlags<Qt::AlignmentFlag> alignment)
        : JsonBarcode(data, type, height, alignment, lirionScaling)
    {
    }

private:
    static constexpr Scaling lirionScaling{1, 0};
};

} // namespace Lirion
