/*
 * Brings each kind of picture source down to one QImage when the line is built, so toJSON() only
 * has to lay out pixels.
 */
#include "kkt/ostrel/ostrel_primitives.h"

namespace Ostrel {

// --- ImageLine -----------------------------------------------------------------

ImageLine::ImageLine(const QImage &image, int maxWidth, QFlags<Qt::AlignmentFlag> alignment)
    : m_image(image)
    , m_alignment(alignment)
    , m_maxWidth(maxWidth)
{
}

ImageLine::ImageLine(const QByteArray &data, int maxWidth, QFlags<Qt::AlignmentFlag> alignment)
    : ImageLine(Kkt::JsonPrintItems::imageAfterComma(data), maxWidth, alignment)
{
}

// A comma in the data picks the decoder: "data:image/png;base64,AAAA" goes to the Base64 reader,
// ":/logo.png" to the resource one.
ImageLine::ImageLine(const Printing::Image &image)
    : ImageLine(image.data.contains(',') ? Kkt::JsonPrintItems::imageAfterComma(image.data)
                                         : Kkt::JsonPrintItems::resourceImage(image.data),
                image.width, image.align)
{
}

QJsonObject ImageLine::toJSON() const
{
    return Kkt::JsonPrintItems::pixelsItem(m_image, m_maxWidth, 100, m_alignment);
}

} // namespace Ostrel
