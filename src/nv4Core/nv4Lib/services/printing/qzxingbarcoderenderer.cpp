#include "services/printing/qzxingbarcoderenderer.h"

#include <exception>
#include <string>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

namespace Printing {

namespace {

constexpr int qrDrawSize = 240;
// zxing-cpp's scale of error-correction levels (0 to 8) for the QR code's
// level L.
constexpr int qrEccLevelL = 1;

QImage qrImageOf(const QString &text)
{
    try {
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setEncoding(ZXing::CharacterSet::UTF8)
                                            .setEccLevel(qrEccLevelL)
                                            .setMargin(0)
                                            .encode(text.toStdString(), qrDrawSize, qrDrawSize);
        if (matrix.width() <= 0 || matrix.height() <= 0)
            return {};
        QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
        for (int y = 0; y < matrix.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < matrix.width(); ++x)
                line[x] = matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
        return image;
    } catch (const std::exception &) {
        // Too long for a QR code.
        return {};
    }
}

} // namespace

QImage QZXingBarcodeRenderer::renderQrCode(const QByteArray &data, int width, int height)
{
    QImage image = qrImageOf(QString::fromUtf8(data));
    if (!image.isNull() && width > 0 && height > 0)
        image = image.scaled(width, height, Qt::KeepAspectRatio, Qt::FastTransformation);
    return image;
}

QImage QZXingBarcodeRenderer::renderBarcode(const QByteArray &data, Printing::Barcode::Type, int width, int height)
{
    return renderQrCode(data, width, height);
}

} // namespace Printing
