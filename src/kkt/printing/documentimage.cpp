// The image rendering of a document: its primitives as a small HTML page laid
// out by Qt's rich-text engine at the printer's width.
#include "kkt/printing/abstractprintabledocument.h"

#include <QFile>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include "kkt/printing/barcoderenderer.h"
#include "kkt/printing/htmlelements.h"
#include "kkt/printing/printtext.h"

namespace Printing {

namespace {

// A picture that stands for one that may not be loaded: a blank, so that the
// rich-text engine does not go and read the name as a path itself.
QImage blankPrintPicture()
{
    QImage blank(1, 1, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

// The picture a page names: only data:image/ URLs holding a raster picture
// and the program's own resources (":/...", "qrc:..."); every other name,
// and a picture that does not decode, gives the blank.
QImage printPagePicture(const QUrl &name)
{
    QImage image;
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const QByteArray path = name.path(QUrl::FullyEncoded).toLatin1();
        const qsizetype comma = path.indexOf(',');
        if (comma > 0 && path.left(6).compare("image/", Qt::CaseInsensitive) == 0) {
            const QByteArray header = path.left(comma);
            const QByteArray payload = path.mid(comma + 1);
            const QByteArray bytes = header.endsWith(";base64")
                ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                : QByteArray::fromPercentEncoding(payload);
            image = decodeDataPicture(bytes);
        }
    } else {
        QString resource;
        if (name.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
            resource = QLatin1Char(':') + name.path();
        else if (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")))
            resource = name.path();
        if (!resource.isEmpty()) {
            QFile file(resource);
            if (file.open(QIODevice::ReadOnly))
                image = QImage::fromData(file.readAll());
        }
    }
    return image.isNull() ? blankPrintPicture() : image;
}

// The rich-text document of one rendering; it answers every resource
// request itself.
class PrintPageTextDocument : public QTextDocument
{
protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return QVariant();
        return QVariant(printPagePicture(name));
    }
};

QString htmlAlignOf(Qt::Alignment align)
{
    switch (align.toInt()) {
    case 1: return QStringLiteral("left");
    case 0x84: return QStringLiteral("center");
    case 2: return QStringLiteral("right");
    default: return {};
    }
}

HtmlImage *htmlCodeImage(const QByteArray &src, int width, int height, Qt::Alignment align)
{
    auto *element = new HtmlImage;
    element->src = QString::fromLatin1(src);
    element->width = width;
    element->height = height;
    element->align = htmlAlignOf(align);
    return element;
}

} // namespace

QString AbstractPrintableDocument::toHtmlPage() const
{
    IBarcodeRenderer *const renderer = BarcodeRendererRegistry::renderer();
    HtmlDocument page;
    for (const Primitive *primitive : m_primitives) {
        switch (primitive->kind) {
        case Primitive::TextKind: {
            const auto *text = static_cast<const Text *>(primitive);
            auto *element = new HtmlText;
            element->align = htmlAlignOf(text->align);
            if (text->markup) {
                // The program's own markup: one paragraph, as written.
                element->text = QString(text->text).replace(QLatin1Char('\n'), QStringLiteral("&nbsp;"));
            } else {
                // Lines go on under the text's own indent when it is set
                // left, as on a text-mode tape.
                const bool left = element->align != QLatin1String("center") && element->align != QLatin1String("right");
                element->text = PrintText::html(text->text, left ? PrintText::hangingIndent(text->text) : 0);
            }
            element->fontWeight = text->doubleWidth ? 700 : 400;
            element->fontSizePercent = text->doubleHeight ? 200 : 100;
            page.append(element);
            break;
        }
        case Primitive::LineKind:
            page.append(new HtmlLine);
            break;
        case Primitive::TableKind: {
            const auto *table = static_cast<const Table *>(primitive);
            auto *element = new HtmlTable;
            element->layout = table->layout;
            element->items = table->items;
            page.append(element);
            break;
        }
        case Primitive::ImageKind: {
            const auto *image = static_cast<const Image *>(primitive);
            auto *element = new HtmlImage;
            element->src = QString::fromUtf8(image->data);
            element->width = image->width;
            element->height = image->height;
            element->align = htmlAlignOf(image->align);
            page.append(element);
            break;
        }
        case Primitive::BarcodeKind: {
            if (!renderer)
                break;
            const auto *code = static_cast<const Barcode *>(primitive);
            const QImage image = renderer->renderBarcode(code->data, code->type, code->width, code->height);
            if (!image.isNull())
                page.append(htmlCodeImage(imageToBase64Png(image), code->width, code->height, code->align));
            break;
        }
        case Primitive::QrCodeKind: {
            if (!renderer)
                break;
            const auto *code = static_cast<const QrCode *>(primitive);
            const QImage image = renderer->renderQrCode(code->data, code->width, code->height);
            if (!image.isNull())
                page.append(htmlCodeImage(imageToBase64Png(image), code->width, code->height, code->align));
            break;
        }
        default:
            break;
        }
    }
    return QStringLiteral("<html><style>  hr { height: 2px; background-color: #000000; width: 100%;}  body { "
                          "font-family: Helvetica; font-size: 23px;} </style><body>")
        + page.toHtml() + QStringLiteral("</body></html>");
}

QImage AbstractPrintableDocument::asImage(int width, QImage::Format format) const
{
    PrintPageTextDocument text;
    text.setDocumentMargin(0);
    text.setTextWidth(width);
    text.setHtml(toHtmlPage());

    const int height = int(text.size().height() + 40.0);
    QImage image(width, height, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.drawContents(&painter);
    painter.end();
    return image;
}

} // namespace Printing
