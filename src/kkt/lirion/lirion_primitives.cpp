#include "kkt/lirion/lirion_primitives.h"

#include <QFile>

namespace {

// The alignments the library knows by name; other flag values have none.
template<typename Table>
void fillLirionAlignmentNames(Table &names)
{
    names.insert(int(Qt::AlignLeft), QStringLiteral("left"));
    names.insert(int(Qt::AlignRight), QStringLiteral("right"));
    names.insert(int(Qt::AlignCenter), QStringLiteral("center"));
}

QString lirionNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The picture of a "data:image/" URL; anything else gives none.
QImage lirionDataUrlImage(const QByteArray &data)
{
    if (!data.startsWith("data:image/"))
        return QImage();
    const qsizetype comma = data.indexOf(',');
    if (comma < 0)
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(data.mid(comma + 1)));
}

// A picture of the program's own resources; any other name gives none.
QImage lirionResourceImage(const QByteArray &data)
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

namespace Lirion {

// --- TextLine ------------------------------------------------------------------

TextLine::TextLine(bool doubleWidth, bool doubleHeight)
    : m_width(doubleWidth ? 32 : 64)
    , m_text(m_width, QLatin1Char(' '))
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
}

TextLine &TextLine::insert(int column, const QString &text)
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

TextLine &TextLine::insert(const QString &text, Aligment align)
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

TextLine &TextLine::insert(double value, Aligment align)
{
    return insert(lirionNumberText(value), align);
}

TextLine &TextLine::insert(int value, Aligment align)
{
    return insert(QString::number(value), align);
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

TextBlock::TextBlock(bool doubleWidth, bool doubleHeight)
    : m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
    fillLirionAlignmentNames(m_alignmentNames);
    m_wrapNames = {{None, QStringLiteral("none")}, {Chars, QStringLiteral("chars")}, {Words, QStringLiteral("words")}};
}

TextBlock::TextBlock(const Printing::Text &text)
    : TextBlock(text.doubleWidth, text.doubleHeight)
{
    m_text = text.text;
    m_alignment = text.align;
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
    return insert(lirionNumberText(value));
}

TextBlock &TextBlock::fill(char c, int count)
{
    if (count > 0)
        m_text.append(QString(count, QChar::fromLatin1(c)));
    return *this;
}

TextBlock &TextBlock::aligment(QFlags<Qt::AlignmentFlag> flags)
{
    m_alignment = flags;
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
    QJsonObject json{
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), m_text},
        {QStringLiteral("wrap"), m_wrapNames.value(int(m_wrap))},
        {QStringLiteral("alignment"), m_alignmentNames.value(m_alignment.toInt())},
        {QStringLiteral("doubleWidth"), m_doubleWidth},
        {QStringLiteral("doubleHeight"), m_doubleHeight},
    };
    if (m_font > 0)
        json.insert(QStringLiteral("font"), m_font);
    return json;
}

// --- ImageLine -----------------------------------------------------------------

ImageLine::ImageLine(const QImage &image, QFlags<Qt::AlignmentFlag> alignment)
    : m_image(image)
    , m_alignment(alignment)
{
    fillLirionAlignmentNames(m_alignmentNames);
}

ImageLine::ImageLine(const QByteArray &data, QFlags<Qt::AlignmentFlag> alignment)
    : ImageLine(lirionDataUrlImage(data), alignment)
{
}

ImageLine::ImageLine(const Printing::Image &image)
    : ImageLine(image.data.startsWith("data:image/") ? lirionDataUrlImage(image.data)
                                                     : lirionResourceImage(image.data),
                image.align)
{
}

QJsonObject ImageLine::toJSON() const
{
    if (m_image.isNull())
        return TextLine(false, false).toJSON();

    QImage picture = m_image.width() > m_maximumWidth
        ? m_image.scaledToWidth(m_maximumWidth, Qt::SmoothTransformation)
        : m_image;
    // Not premultiplied, so that a transparent pixel keeps its colour.
    picture = picture.convertToFormat(QImage::Format_ARGB32);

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
        {QStringLiteral("scale"), 1},
        {QStringLiteral("alignment"), m_alignmentNames.value(m_alignment.toInt())},
    };
}

// --- Barcode -------------------------------------------------------------------

void Barcode::fillTables()
{
    for (int kind = Printing::Barcode::EAN8; kind <= Printing::Barcode::ITF; ++kind)
        m_typeTranslation.insert(kind, Type(kind));
    m_typeNames = {
        {EAN8, QStringLiteral("EAN8")},       {EAN13, QStringLiteral("EAN13")},
        {UPCA, QStringLiteral("UPCA")},       {UPCE, QStringLiteral("UPCE")},
        {CODE39, QStringLiteral("CODE39")},   {CODE93, QStringLiteral("CODE93")},
        {CODE128, QStringLiteral("CODE128")}, {CODABAR, QStringLiteral("CODABAR")},
        {ITF, QStringLiteral("ITF")},         {QR, QStringLiteral("QR")},
    };
    fillLirionAlignmentNames(m_alignmentNames);
}

Barcode::Barcode(const Printing::Barcode &barcode)
    : m_data(barcode.data)
    , m_alignment(barcode.align)
    , m_height(barcode.height)
{
    fillTables();
    m_type = m_typeTranslation.value(int(barcode.type), EAN8);
}

Barcode::Barcode(const Printing::QrCode &qrCode)
    : m_data(qrCode.data)
    , m_type(QR)
    , m_alignment(qrCode.align)
    , m_height(qrCode.height)
{
    fillTables();
}

Barcode::Barcode(const QByteArray &data, const Type &type, int height, QFlags<Qt::AlignmentFlag> alignment)
    : m_data(data)
    , m_type(type)
    , m_alignment(alignment)
    , m_height(height)
{
    fillTables();
}

Barcode &Barcode::printText()
{
    m_printText = true;
    return *this;
}

Barcode &Barcode::scale(int scale)
{
    m_scale = scale;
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
        {QStringLiteral("scale"), m_scale},
        {QStringLiteral("printText"), m_printText},
    };
}

} // namespace Lirion
