#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>

#include "kkt/printing/abstractprintabledocument.h"

// A document whose primitives the test appends itself.
class PrintingTestDocument : public Printing::AbstractPrintableDocument
{
public:
    explicit PrintingTestDocument(Printing::DocType type = Printing::DocPredCheck, int departmentId = 0)
        : AbstractPrintableDocument(type, QStringLiteral("Р"))
    {
        setDepartmentId(departmentId);
    }

    QFuture<void> init() override { return QtFuture::makeReadyFuture(); }
    PrintingTestDocument &add(Printing::Primitive *primitive)
    {
        appendPrimitive(primitive);
        return *this;
    }
};

// The number of pixels of the image darker than mid grey.
inline int printingDarkPixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 128)
                ++count;
    return count;
}

// The width of the columns that hold a dark pixel, from the first to the last.
inline int printingInkWidth(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int first = -1;
    int last = -1;
    for (int x = 0; x < rgb.width(); ++x)
        for (int y = 0; y < rgb.height(); ++y)
            if (qGray(rgb.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}
