#pragma once

#include "kkt/printing/barcoderenderer.h"

namespace Printing {

// Draws QR codes with zxing-cpp for the documents rendered as images and for
// the receipt printers; every barcode is drawn as the QR code of its value.
// Stateless: it may be called from several threads at once.
class QZXingBarcodeRenderer : public IBarcodeRenderer
{
public:
    ~QZXingBarcodeRenderer() override = default;

    // The QR code (level L, no border) of the UTF-8 value drawn at 240 x 240,
    // then scaled to width x height (keeping its proportions, no smoothing)
    // when both are positive; a null image when the value cannot be encoded.
    QImage renderQrCode(const QByteArray &data, int width, int height) override;
    // The same QR code, whatever the type.
    QImage renderBarcode(const QByteArray &data, Printing::Barcode::Type type, int width, int height) override;
};

} // namespace Printing
