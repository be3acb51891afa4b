/*
 * Builds the elements of a text-mode receipt from the device-independent Text and Image and
 * decodes their pictures. Picture data goes through decode(), which takes the base64 text out of a
 * data URL and passes it to decodeDataPicture(). A picture that cannot be decoded becomes a null
 * image, not an error, and a decoded one keeps its transparency, since onWhitePaper() is a
 * separate step.
 */
#include "kkt/printing/posprimitives.h"

#include <QBuffer>
#include <QImageReader>

namespace Printing {

QImage decodeDataPicture(const QByteArray &bytes)
{
    static const QList<QByteArray> raster{"png", "jpeg", "jpg", "gif", "bmp", "ico",
                                          "pbm", "pgm", "ppm", "xbm", "xpm"};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // format() is found from the data itself, so a type named in the data URL has no say;
    // unrecognised data gives an empty name, which is not in the list.
    if (!raster.contains(reader.format().toLower()))
        return {};
    return reader.read();
}

QImage onWhitePaper(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    // Not premultiplied: each colour is weighed by its own opacity here.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage paper(source.size(), QImage::Format_RGB32);
    // Adding 127 rounds to the nearest value: black at alpha 128 gives (0 + 32385 + 127) / 255 =
    // 127, and alpha 0 gives 255 for every colour.
    const auto blend = [](int colour, int alpha) { return (colour * alpha + 255 * (255 - alpha) + 127) / 255; };
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(paper.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            out[x] = qRgb(blend(qRed(in[x]), alpha), blend(qGreen(in[x]), alpha), blend(qBlue(in[x]), alpha));
        }
    }
    return paper;
}

PosText::PosText(const QString &text, TextAlign align, FontSizeType fontType, FontStyle style)
    : PosPrimitive(TextElement)
    , m_text(text)
    , m_textAlign(align)
    , m_fontType(fontType)
    , m_style(style)
{
}

PosText::PosText(const Printing::Text &text)
    : PosPrimitive(TextElement)
    , m_text(text.text)
{
    // The whole flag value is compared, so AlignHCenter alone (0x04) and right with a vertical
    // flag (0x82) both become Left.
    const int align = text.align.toInt();
    m_textAlign = align == 2 ? Right : align == 0x84 ? Center : Left;
    if (text.doubleWidth)
        m_fontType = text.doubleHeight ? DoubleWidthHeight : DoubleWidth;
    else
        m_fontType = text.doubleHeight ? DoubleHeight : Normal;
}

PosPicture::PosPicture(const QByteArray &data, Align align)
    : PosPrimitive(PictureElement)
    , align(align)
{
    decode(data);
}

PosPicture::PosPicture(const Printing::Image &image)
    : PosPrimitive(PictureElement)
{
    const int alignment = image.align.toInt();
    align = alignment == 2 ? Right : alignment == 0x84 ? Center : Left;
    decode(image.data);
}

PosPicture::PosPicture(unsigned int number, Align align)
    : PosPrimitive(PictureElement)
    , image(new QImage)
    , align(align)
    , number(number)
    , source(StoredImage)
{
}

void PosPicture::decode(const QByteArray &data)
{
    static const QByteArray marker("base64,");
    const qsizetype at = data.indexOf(marker);
    if (at > 0) {
        // In "data:image/png;base64,iVBO" the marker is found at 15 and the text starts at 22.
        // payload keeps this text even when decoding fails.
        const QByteArray text = data.mid(at + marker.size());
        payload = QString::fromLatin1(text);
        image.reset(new QImage(decodeDataPicture(QByteArray::fromBase64(text))));
    } else {
        image.reset(new QImage);
    }
}

PosCommand::PosCommand(Command command, const QMap<QString, QVariant> &params)
    : PosPrimitive(CommandElement)
    , command(command)
    , m_params(params)
{
}

} // namespace Printing
