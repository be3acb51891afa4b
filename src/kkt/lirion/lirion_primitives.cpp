/*
 * Turns a picture into the register's JSON item. The other constructors decode their source and
 * delegate to the first, which just stores the image; toJSON() then applies the width limit and
 * the scale of 1.
 */
#include "kkt/lirion/lirion_primitives.h"

namespace Lirion {

// --- ImageLine -----------------------------------------------------------------

ImageLine::ImageLine(const QImage &image, QFlags<Qt::AlignmentFlag> alignment)
    : m_image(image)
    , m_alignment(alignment)
{
}

ImageLine::ImageLine(const QByteArray &data, QFlags<Qt::AlignmentFlag> alignment)
    : ImageLine(data.startsWith("data:image/") ? Kkt::JsonPrintItems::imageAfterComma(data) : QImage(), alignment)
{
}

// The prefix test is case-sensitive, and data without that prefix is looked up as a resource.
ImageLine::ImageLine(const Printing::Image &image)
    : ImageLine(image.data.startsWith("data:image/") ? Kkt::JsonPrintItems::imageAfterComma(image.data)
                                                     : Kkt::JsonPrintItems::resourceImage(image.data),
                image.align)
{
}

QJsonObject ImageLine::toJSON() const
{
    return Kkt::JsonPrintItems::pixelsItem(m_image, maximumWidth, 1, m_alignment);
}

} // namespace Lirion
