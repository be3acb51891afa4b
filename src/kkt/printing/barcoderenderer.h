#pragma once

#include <QByteArray>
#include <QImage>

#include "kkt/printing/primitives.h"

namespace Printing {

// Turns barcode and QR-code values into images for the document renderers.
// Calls are synchronous and may come from several worker threads at once; a
// value that cannot be encoded gives a null image; with a positive width and
// height the image fits that size.
class IBarcodeRenderer
{
public:
    virtual ~IBarcodeRenderer() = default;
    virtual QImage renderQrCode(const QByteArray &data, int width, int height) = 0;
    virtual QImage renderBarcode(const QByteArray &data, Printing::Barcode::Type type, int width, int height) = 0;
};

// The one process-wide renderer; it does not own it. The print service sets
// it when it starts and clears it when it stops; documents read it once per
// rendering.
class BarcodeRendererRegistry
{
public:
    static void setRenderer(IBarcodeRenderer *renderer);
    // Null when none is registered.
    static IBarcodeRenderer *renderer();
};

} // namespace Printing
