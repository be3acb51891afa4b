#include "kkt/device/jsonprintitems.h"

#include <QFile>

#include <iterator>

#include "kkt/printing/posprimitives.h"

namespace Kkt {

// --- JsonTextLine --------------------------------------------------------------

JsonTextLine::JsonTextLine(bool doubleWidth, bool doubleHeight)
    : m_width(doubleWidth ? 32 : 64)
    , m_text(m_width, QLatin1Char(' '))
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
}

JsonTextLine &JsonTextLine::insert(int column, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = qsizetype(column) + i;
        if (at >= m_width)
            break;
        // A start left of the line drops the characters before column 0.
        if (at >= 0)
            m_text[at] = text.at(i);
    }
    return *this;
}

JsonTextLine &JsonTextLine::insert(const QString &text, Aligment align)
{
    if (text.isEmpty())
        return *this;
    const int size = int(text.size());
    int start = 0;
    if (align == Right)
        start = m_width - size;
    else if (align == Center)
        start = m_width / 2 - size / 2;
    return insert(start, text);
}

JsonTextLine &JsonTextLine::insert(double value, Aligment align)
{
    return insert(JsonPrintItems::numberText(value), align);
}

JsonTextLine &JsonTextLine::insert(int value, Aligment align)
{
    return insert(QString::number(value), align);
}

JsonTextLine &JsonTextLine::fill(char c)
{
    m_text.fill(QChar::fromLatin1(c));
    return *this;
}

QJsonObject JsonTextLine::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), m_text},
        {QStringLiteral("wrap"), QStringLiteral("none")},
        {QStringLiteral("doubleWidth"), m_doubleWidth},
        {QStringLiteral("doubleHeight"), m_doubleHeight},
    };
}

// --- JsonTextBlock -------------------------------------------------------------

JsonTextBlock::JsonTextBlock(bool doubleWidth, bool doubleHeight, FontKey fontKey)
    : m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
    , m_fontKey(fontKey)
{
}

JsonTextBlock::JsonTextBlock(const Printing::Text &text, FontKey fontKey)
    : m_alignment(text.align)
    , m_text(text.text)
    , m_doubleWidth(text.doubleWidth)
    , m_doubleHeight(text.doubleHeight)
    , m_fontKey(fontKey)
{
}

JsonTextBlock &JsonTextBlock::insert(const QString &text)
{
    m_text.append(text);
    return *this;
}

JsonTextBlock &JsonTextBlock::insert(int position, const QString &text)
{
    m_text.insert(qBound(0, position, int(m_text.size())), text);
    return *this;
}

JsonTextBlock &JsonTextBlock::insert(int value)
{
    return insert(QString::number(value));
}

JsonTextBlock &JsonTextBlock::insert(double value)
{
    return insert(JsonPrintItems::numberText(value));
}

JsonTextBlock &JsonTextBlock::fill(char c, int count)
{
    if (count > 0)
        m_text.append(QString(count, QChar::fromLatin1(c)));
    return *this;
}

JsonTextBlock &JsonTextBlock::aligment(QFlags<Qt::AlignmentFlag> alignment)
{
    m_alignment = alignment;
    return *this;
}

JsonTextBlock &JsonTextBlock::wrap(WrapMode mode)
{
    m_wrap = mode;
    return *this;
}

JsonTextBlock &JsonTextBlock::font(int font)
{
    m_font = font;
    return *this;
}

QJsonObject JsonTextBlock::toJSON() const
{
    QString wrapName;
    switch (m_wrap) {
    case None: wrapName = QStringLiteral("none"); break;
    case Chars: wrapName = QStringLiteral("chars"); break;
    case Words: wrapName = QStringLiteral("words"); break;
    }
    QJsonObject json{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), m_text},
        {QStringLiteral("wrap"), wrapName},
        {QStringLiteral("alignment"), JsonPrintItems::alignmentName(m_alignment)},
        {QStringLiteral("doubleWidth"), m_doubleWidth},
        {QStringLiteral("doubleHeight"), m_doubleHeight},
    };
    if (m_fontKey == FontAlways || m_font > 0)
        json.insert(QStringLiteral("font"), m_font);
    return json;
}

// --- JsonBarcode ---------------------------------------------------------------

JsonBarcode::JsonBarcode(const Printing::Barcode &barcode, Scaling scaling)
    : m_data(barcode.data)
    , m_alignment(barcode.align)
    , m_height(barcode.height)
    , m_scale(scaling.initial)
    , m_qrScale(scaling.qrCode)
{
    const int kind = int(barcode.type);
    // The document's kinds EAN8 to ITF bear the numbers of the types here.
    if (kind >= Printing::Barcode::EAN8 && kind <= Printing::Barcode::ITF)
        m_type = Type(kind);
}

JsonBarcode::JsonBarcode(const Printing::QrCode &qrCode, Scaling scaling)
    : m_data(qrCode.data)
    , m_type(QR)
    , m_alignment(qrCode.align)
    , m_height(qrCode.height)
    , m_scale(scaling.initial)
    , m_qrScale(scaling.qrCode)
{
}

JsonBarcode::JsonBarcode(const QByteArray &data, Type type, int height, QFlags<Qt::AlignmentFlag> alignment,
                         Scaling scaling)
    : m_data(data)
    , m_type(type)
    , m_alignment(alignment)
    , m_height(height)
    , m_scale(scaling.initial)
    , m_qrScale(scaling.qrCode)
{
}

JsonBarcode &JsonBarcode::printText()
{
    m_printText = true;
    return *this;
}

JsonBarcode &JsonBarcode::scale(int scale)
{
    m_scale = scale;
    return *this;
}

QJsonObject JsonBarcode::toJSON() const
{
    static const char *const typeNames[] = {"EAN8",   "EAN13",   "UPCA",    "UPCE", "CODE39",
                                            "CODE93", "CODE128", "CODABAR", "ITF",  "QR"};
    const int type = int(m_type);
    const QString typeName =
        (type >= 0 && type < int(std::size(typeNames))) ? QString::fromLatin1(typeNames[type]) : QString();
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("barcode")},
        {QStringLiteral("barcode"), QString::fromUtf8(m_data)},
        {QStringLiteral("barcodeType"), typeName},
        {QStringLiteral("height"), m_height},
        {QStringLiteral("alignment"), JsonPrintItems::alignmentName(m_alignment)},
        {QStringLiteral("scale"), (m_type == QR && m_qrScale > 0) ? m_qrScale : m_scale},
        {QStringLiteral("printText"), m_printText},
    };
}

// --- JsonPrintItems ------------------------------------------------------------

namespace JsonPrintItems {

QString alignmentName(QFlags<Qt::AlignmentFlag> alignment)
{
    switch (alignment.toInt()) {
    case Qt::AlignLeft: return QStringLiteral("left");
    case Qt::AlignRight: return QStringLiteral("right");
    case Qt::AlignCenter: return QStringLiteral("center");
    default: return QString();
    }
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

QImage imageAfterComma(const QByteArray &data)
{
    const qsizetype comma = data.indexOf(',');
    if (comma < 0)
        return QImage();
    return Printing::decodeDataPicture(QByteArray::fromBase64(data.mid(comma + 1)));
}

QImage resourceImage(const QByteArray &data)
{
    QString name = QString::fromUtf8(data);
    if (name.startsWith(QLatin1String("qrc:/"), Qt::CaseInsensitive))
        name = name.mid(3);
    if (!name.startsWith(QLatin1String(":/")))
        return QImage();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return QImage::fromData(file.readAll());
}

QJsonObject pixelsItem(const QImage &image, int maxWidth, int scale, QFlags<Qt::AlignmentFlag> alignment)
{
    if (image.isNull())
        return JsonTextLine(false, false).toJSON();

    // Judged as printed: a transparent pixel is paper.
    const QImage onPaper = Printing::onWhitePaper(image);
    QImage picture = (maxWidth > 0 && onPaper.width() > maxWidth)
        ? onPaper.scaledToWidth(maxWidth, Qt::SmoothTransformation)
        : onPaper;
    picture = picture.convertToFormat(QImage::Format_RGB32);

    const int width = picture.width();
    const int height = picture.height();
    QByteArray dots;
    dots.reserve(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grey level 128 or more (the weighted sum over 32) is paper.
            const int sum = 11 * qRed(row[x]) + 16 * qGreen(row[x]) + 5 * qBlue(row[x]);
            dots.append(sum > 4095 ? char(0x00) : char(0xFF));
        }
    }
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("pixels")},
        {QStringLiteral("pixels"), QString::fromLatin1(dots.toBase64())},
        {QStringLiteral("width"), width},
        {QStringLiteral("scale"), scale},
        {QStringLiteral("alignment"), alignmentName(alignment)},
    };
}

} // namespace JsonPrintItems

} // namespace Kkt
