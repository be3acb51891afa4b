#include "kkt/ostrel/ostrel_primitives.h"

#include <QFile>

namespace {

// The three alignments the register knows by name.
template<typename Map>
void fillOstrelAlignmentNames(Map &names)
{
    names.insert(int(Qt::AlignLeft), QStringLiteral("left"));
    names.insert(int(Qt::AlignRight), QStringLiteral("right"));
    names.insert(int(Qt::AlignCenter), QStringLiteral("center"));
}

QString ostrelNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The picture of a data URL: the Base64 after the first comma.
QImage ostrelDataUrlImage(const QByteArray &data)
{
    const qsizetype comma = data.indexOf(',');
    if (comma < 0)
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(data.mid(comma + 1)));
}

// A picture of the program's own resources; any other name gives none.
QImage ostrelResourceImage(const QByteArray &data)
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

} // namespace

namespace Ostrel {

// --- TextLine ------------------------------------------------------------------

TextLine::TextLine(bool doubleWidth, bool doubleHeight)
    : m_length(doubleWidth ? 32 : 64)
    , m_text(m_length, QLatin1Char(' '))
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
}

TextLine &TextLine::insert(int position, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype column = position + i;
        if (column >= m_length)
            break;
        if (column >= 0)
            m_text[column] = text.at(i);
    }
    return *this;
}

TextLine &TextLine::insert(const QString &text, Aligment aligment)
{
    if (text.isEmpty())
        return *this;
    int start = 0;
    const int size = int(text.size());
    if (aligment == Right)
        start = m_length - size;
    else if (aligment == Center)
        start = m_length / 2 - size / 2;
    return insert(start, text);
}

TextLine &TextLine::insert(int value, Aligment aligment)
{
    return insert(QString::number(value), aligment);
}

TextLine &TextLine::insert(double value, Aligment aligment)
{
    return insert(ostrelNumberText(value), aligment);
}

TextLine &TextLine::fill(char c)
{
    m_text.fill(QChar::fromLatin1(c));
    return *this;
}

QJsonObject TextLine::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), m_text},
        {QStringLiteral("wrap"), QStringLiteral("none")},
        {QStringLiteral("doubleWidth"), m_doubleWidth},
        {QStringLiteral("doubleHeight"), m_doubleHeight},
    };
}

// --- TextBlock -----------------------------------------------------------------

TextBlock::TextBlock(const Printing::Text &text)
    : m_alignment(text.align)
    , m_text(text.text)
    , m_doubleWidth(text.doubleWidth)
    , m_doubleHeight(text.doubleHeight)
{
    fillOstrelAlignmentNames(m_alignmentNames);
    m_wrapNames = {{None, QStringLiteral("none")}, {Chars, QStringLiteral("chars")}, {Words, QStringLiteral("words")}};
}

TextBlock::TextBlock(bool doubleWidth, bool doubleHeight)
    : m_alignment(Qt::AlignLeft)
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
    fillOstrelAlignmentNames(m_alignmentNames);
    m_wrapNames = {{None, QStringLiteral("none")}, {Chars, QStringLiteral("chars")}, {Words, QStringLiteral("words")}};
}

TextBlock &TextBlock::insert(const QString &text)
{
    m_text.append(text);
    return *this;
}

TextBlock &TextBlock::insert(int position, const QString &text)
{
    m_text.insert(qBound(0, position, int(m_text.size())), text);
    return *this;
}

TextBlock &TextBlock::insert(int value)
{
    return insert(QString::number(value));
}

TextBlock &TextBlock::insert(double value)
{
    return insert(ostrelNumberText(value));
}

TextBlock &TextBlock::fill(char c, int count)
{
    if (count > 0)
        m_text.append(QString(count, QChar::fromLatin1(c)));
    return *this;
}

TextBlock &TextBlock::aligment(QFlags<Qt::AlignmentFlag> alignment)
{
    m_alignment = alignment;
    return *this;
}

TextBlock &TextBlock::wrap(WrapMode mode)
{
    m_wrap = mode;
    return *this;
}

TextBlock &TextBlock::font(int font)
{
    m_font = font;
    return *this;
}

QJsonObject TextBlock::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), m_text},
        {QStringLiteral("font"), m_font},
        {QStringLiteral("wrap"), m_wrapNames.value(int(m_wrap))},
        {QStringLiteral("alignment"), m_alignmentNames.value(m_alignment.toInt())},
        {QStringLiteral("doubleWidth"), m_doubleWidth},
        {QStringLiteral("doubleHeight"), m_doubleHeight},
    };
}

// --- ImageLine -----------------------------------------------------------------

ImageLine::ImageLine(const QImage &image, int maxWidth, QFlags<Qt::AlignmentFlag> alignment)
    : m_image(image)
    , m_alignment(alignment)
    , m_maxWidth(maxWidth)
{
    fillOstrelAlignmentNames(m_alignmentNames);
}

ImageLine::ImageLine(const QByteArray &data, int maxWidth, QFlags<Qt::AlignmentFlag> alignment)
    : ImageLine(ostrelDataUrlImage(data), maxWidth, alignment)
{
}

ImageLine::ImageLine(const Printing::Image &image)
    : ImageLine(image.data.contains(',') ? ostrelDataUrlImage(image.data) : ostrelResourceImage(image.data),
                image.width, image.align)
{
}

QJsonObject ImageLine::toJSON() const
{
    if (m_image.isNull())
        return TextLine(false, false).toJSON();

    // A maximum of 0 or less bounds nothing: the picture keeps its size.
    QImage source = (m_maxWidth > 0 && m_image.width() > m_maxWidth)
        ? m_image.scaledToWidth(m_maxWidth, Qt::SmoothTransformation)
        : m_image;
    // Unpremultiplied, so that a transparent pixel keeps its colour.
    source = source.convertToFormat(QImage::Format_ARGB32);

    const int width = source.width();
    const int height = source.height();
    QByteArray pixels;
    pixels.reserve(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = line[x];
            const int s = 11 * qRed(rgb) + 16 * qGreen(rgb) + 5 * qBlue(rgb);
            pixels.append(s > 4095 ? char(0x00) : char(0xFF));
        }
    }
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("pixels")},
        {QStringLiteral("pixels"), QString::fromLatin1(pixels.toBase64())},
        {QStringLiteral("width"), width},
        {QStringLiteral("scale"), 100},
        {QStringLiteral("alignment"), m_alignmentNames.value(m_alignment.toInt())},
    };
}

// --- Barcode -------------------------------------------------------------------

void Barcode::fillNames()
{
    for (int kind = Printing::Barcode::EAN8; kind <= Printing::Barcode::ITF; ++kind)
        m_kinds.insert(kind, Type(kind));
    m_typeNames = {
        {EAN8, QStringLiteral("EAN8")},       {EAN13, QStringLiteral("EAN13")},
        {UPCA, QStringLiteral("UPCA")},       {UPCE, QStringLiteral("UPCE")},
        {CODE39, QStringLiteral("CODE39")},   {CODE93, QStringLiteral("CODE93")},
        {CODE128, QStringLiteral("CODE128")}, {CODABAR, QStringLiteral("CODABAR")},
        {ITF, QStringLiteral("ITF")},         {QR, QStringLiteral("QR")},
    };
    fillOstrelAlignmentNames(m_alignmentNames);
}

Barcode::Barcode(const Printing::Barcode &barcode)
    : m_data(barcode.data)
    , m_alignment(barcode.align)
    , m_height(barcode.height)
{
    fillNames();
    m_type = m_kinds.value(int(barcode.type), EAN8);
}

Barcode::Barcode(const Printing::QrCode &qrCode)
    : m_data(qrCode.data)
    , m_type(QR)
    , m_alignment(qrCode.align)
    , m_height(qrCode.height)
{
    fillNames();
}

Barcode::Barcode(const QByteArray &data, Type type, int height, QFlags<Qt::AlignmentFlag> alignment)
    : m_data(data)
    , m_type(type)
    , m_alignment(alignment)
    , m_height(height)
{
    fillNames();
}

Barcode &Barcode::scale(int scale)
{
    m_scale = scale;
    return *this;
}

Barcode &Barcode::printText()
{
    m_printText = true;
    return *this;
}

QJsonObject Barcode::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("barcode")},
        {QStringLiteral("barcode"), QString::fromUtf8(m_data)},
        {QStringLiteral("barcodeType"), m_typeNames.value(int(m_type))},
        {QStringLiteral("height"), m_height},
        {QStringLiteral("alignment"), m_alignmentNames.value(m_alignment.toInt())},
        {QStringLiteral("scale"), m_type == QR ? 10 : m_scale},
        {QStringLiteral("printText"), m_printText},
    };
}

} // namespace Ostrel
