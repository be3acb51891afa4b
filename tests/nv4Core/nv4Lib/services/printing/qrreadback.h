#pragma once

#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QPainter>
#include <QString>

// What zxing-cpp's reader finds in the image (white paper added round it, as
// the QR codes are drawn without a border): the text and the error-correction
// level of the first QR code, or empty texts.
struct QrReadBack
{
    QString text;
    QString ecLevel;
};

inline QrReadBack readQrCode(const QImage &image)
{
    QImage paper(image.width() + 40, image.height() + 40, QImage::Format_Grayscale8);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(20, 20, image);
    }
    const ZXing::ImageView view(paper.constBits(), paper.width(), paper.height(), ZXing::ImageFormat::Lum,
                                int(paper.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return {QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
}
