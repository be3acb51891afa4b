/*
 * Turns printable elements into the register's ADD commands as UTF-8 bytes. An element starts from
 * a document primitive, or from a line type or the two size flags alone; blocks, barcodes and QR
 * codes are then adjusted through setters that return the object for chaining, and toByteArray
 * writes the command without changing the element. Texts and captions pass through RegisterText
 * for Windows-1251 first and are escaped after it, while barcode and QR data is only escaped.
 */
#include "kkt/nordek/nordekprintitems.h"

#include "kkt/device/registertext.h"
#include "kkt/nordek/nordekcommand.h"

namespace Nordek {

QByteArray TextLine::toByteArray() const
{
    return QStringLiteral("<ADD LINE='%1'/>").arg(m_type).toUtf8();
}

TextBlock::TextBlock(const Printing::Text &text)
    : m_alignment(text.align)
    , m_widthFactor(text.doubleWidth ? 2 : 1)
    , m_heightFactor(text.doubleHeight ? 2 : 1)
    , m_text(text.text)
    , m_doubleWidth(text.doubleWidth)
    , m_doubleHeight(text.doubleHeight)
{
}

TextBlock::TextBlock(bool doubleWidth, bool doubleHeight)
    : m_widthFactor(1 + (doubleWidth ? 1 : 0))
    , m_heightFactor(1 + (doubleHeight ? 1 : 0))
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
}

TextBlock &TextBlock::alignment(Qt::Alignment alignment)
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

TextBlock &TextBlock::underline(int mode)
{
    // The form has a single character for the underline, so 5 becomes 2 and -1 becomes 0.
    m_underline = qBound(0, mode, 2);
    return *this;
}

TextBlock &TextBlock::inversion(bool on)
{
    m_inversion = on;
    return *this;
}

TextBlock &TextBlock::insert(const QString &text)
{
    m_text += text;
    return *this;
}

TextBlock &TextBlock::insert(int position, const QString &text)
{
    if (position >= 0 && position < m_text.size())
        m_text.insert(position, text);
    else
        m_text += text;
    return *this;
}

TextBlock &TextBlock::insert(int number)
{
    m_text += QString::number(number);
    return *this;
}

TextBlock &TextBlock::insert(double number)
{
    m_text += QString::number(number, 'f', 2);
    return *this;
}

TextBlock &TextBlock::fill(char c, int count)
{
    if (count > 0)
        m_text += QString(count, QLatin1Char(c));
    return *this;
}

QString TextBlock::buildForm() const
{
    // For example, a centred double-width text in font 1, with no underline or inversion, gives
    // 021101.
    QString form = QStringLiteral("000000");
    form[0] = m_inversion ? QLatin1Char('1') : QLatin1Char('0');
    // The flag decides whether the factor counts: without it the digit is 1, with it the factor is
    // held within 2 to 8 and so stays one character.
    form[1] = QChar('0' + (m_doubleWidth ? qBound(2, m_widthFactor, 8) : 1));
    form[2] = QChar('0' + (m_doubleHeight ? qBound(2, m_heightFactor, 8) : 1));
    form[3] = QString::number(m_font).at(0);
    form[4] = QString::number(m_underline).at(0);
    // 1 is Qt::AlignLeft, 132 Qt::AlignCenter and 2 Qt::AlignRight. The whole value is compared,
    // so other combinations of flags keep the 0 set at the start.
    const int align = int(m_alignment);
    if (align == 1)
        form[5] = QLatin1Char('0');
    else if (align == 132)
        form[5] = QLatin1Char('1');
    else if (align == 2)
        form[5] = QLatin1Char('2');
    return form;
}

QByteArray TextBlock::toByteArray() const
{
    // The rouble sign as "р"; a text block is one line, in Windows-1251.
    QString text = m_text;
    // Windows-1251 has no rouble sign, so it is replaced before the text is fitted to that code
    // page.
    text.replace(QChar(0x20BD), QChar(0x0440));
    text = Kkt::RegisterText::field(text, 0, Kkt::RegisterText::CodePage::Windows1251);
    // One pass: a "%1" inside the text stays as it is.
    QString command = QStringLiteral("<ADD FORM='%1'><TEXT>%2</TEXT></ADD>")
                          .arg(buildForm(), escapeCommandValue(text));
    command.replace(QChar(0x20BD), QChar(0x0440));
    return command.toUtf8();
}

// A height of 0 or less gives the default of 60, and a larger one is cut at 255, so 300 becomes
// 255.
Barcode::Barcode(const Printing::Barcode &barcode)
    : m_data(barcode.data)
    , m_type(mapType(barcode.type))
    , m_barHeight(barcode.height > 0 ? qMin(barcode.height, 255) : 60)
{
}

int Barcode::mapType(Printing::Barcode::Type type)
{
    switch (type) {
    case Printing::Barcode::EAN8: return 3;
    case Printing::Barcode::EAN13: return 2;
    case Printing::Barcode::UPCA: return 0;
    case Printing::Barcode::UPCE: return 1;
    case Printing::Barcode::Code39: return 4;
    case Printing::Barcode::Code93: return 7;
    case Printing::Barcode::Code128: return 8;
    case Printing::Barcode::Codabar: return 6;
    case Printing::Barcode::ITF: return 5;
    }
    // A value outside the enum goes out as type 8, the same as Code128.
    return 8;
}

Barcode &Barcode::barWidth(int width)
{
    m_barWidth = qBound(1, width, 6);
    return *this;
}

Barcode &Barcode::barHeight(int height)
{
    m_barHeight = qBound(1, height, 255);
    return *this;
}

QByteArray Barcode::toByteArray() const
{
    // One arg call fills in all the values, so a "%1" inside the data is not taken for a
    // placeholder.
    return QStringLiteral("<ADD BAR='%1' X='%2' Y='%3'><VAL>%4</VAL></ADD>")
        .arg(QString::number(m_type), QString::number(m_barWidth), QString::number(m_barHeight),
             escapeCommandValue(QString::fromUtf8(m_data)))
        .toUtf8();
}

QrCode::QrCode(const Printing::QrCode &qr)
    : m_data(qr.data)
{
    const int align = int(qr.align);
    // Left (1) and right (2) are recognised; unlike in a text block, anything else is centred.
    m_alignment = align == 1 ? 0 : align == 2 ? 2 : 1;
}

QrCode &QrCode::errorCorrection(ErrorCorrection level)
{
    m_correction = level;
    return *this;
}

QrCode &QrCode::dotSize(int size)
{
    m_dotSize = qBound(1, size, 16);
    return *this;
}

QrCode &QrCode::text(const QString &caption)
{
    m_caption = caption;
    return *this;
}

QByteArray QrCode::toByteArray() const
{
    QString command = QStringLiteral("<ADD BAR='9' X='%1' Y='%2' ALIGN='%3'><VAL>%4</VAL>")
                          .arg(QString::number(m_correction), QString::number(m_dotSize),
                               QString::number(m_alignment), escapeCommandValue(QString::fromUtf8(m_data)));
    if (!m_caption.isEmpty())
        command += QStringLiteral("<TEXT>%1</TEXT>")
                       .arg(escapeCommandValue(
                           Kkt::RegisterText::field(m_caption, 0, Kkt::RegisterText::CodePage::Windows1251)));
    command += QStringLiteral("</ADD>");
    return command.toUtf8();
}

} // namespace Nordek
