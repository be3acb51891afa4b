#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>

#include "kkt/printing/primitives.h"

// The register's print commands for the printable elements of a document.
// Texts, barcode values and captions are escaped (see escapeCommandValue),
// so a printed text can never end its element.
namespace Nordek {

// A line command: "<ADD LINE='n'/>"; type 3 is the separator line.
class TextLine
{
public:
    using LineType = int;

    explicit TextLine(LineType type) : m_type(type) {}
    // A line of type 1; the text is not read.
    explicit TextLine(const Printing::Text &) : m_type(1) {}

    LineType type() const { return m_type; }
    QByteArray toByteArray() const;

private:
    LineType m_type;
};

// A block of text with its form: inversion, width and height factors, font,
// underline and alignment.
class TextBlock
{
public:
    using WrapMode = int;

    explicit TextBlock(const Printing::Text &text);
    TextBlock(bool doubleWidth, bool doubleHeight);

    TextBlock &alignment(Qt::Alignment alignment);
    TextBlock &wrap(WrapMode mode);
    TextBlock &font(int font);
    // Kept within 0..2.
    TextBlock &underline(int mode);
    TextBlock &inversion(bool on);
    TextBlock &insert(const QString &text);
    // At the position when 0 <= position < the text's length, else at the end.
    TextBlock &insert(int position, const QString &text);
    TextBlock &insert(int number);
    // With exactly two decimals.
    TextBlock &insert(double number);
    TextBlock &fill(char c, int count);

    QString text() const { return m_text; }
    Qt::Alignment alignmentFlags() const { return m_alignment; }
    WrapMode wrapMode() const { return m_wrap; }
    int fontNumber() const { return m_font; }
    int underlineMode() const { return m_underline; }

    // Six digits: inversion, width, height, font, underline, alignment
    // (0 left, 1 centre, 2 right).
    QString buildForm() const;
    // "<ADD FORM='form'><TEXT>text</TEXT></ADD>", the rouble sign as "р".
    QByteArray toByteArray() const;

private:
    Qt::Alignment m_alignment = Qt::AlignLeft;
    WrapMode m_wrap = 0;
    int m_font = 1;
    int m_underline = 0;
    bool m_inversion = false;
    int m_widthFactor = 1;
    int m_heightFactor = 1;
    QString m_text;
    bool m_doubleWidth = false;
    bool m_doubleHeight = false;
};

// A linear barcode: "<ADD BAR='type' X='width' Y='height'><VAL>data</VAL></ADD>".
class Barcode
{
public:
    explicit Barcode(const Printing::Barcode &barcode);

    // The register's barcode type of a document's barcode kind.
    static int mapType(Printing::Barcode::Type type);
    // Kept within 1..6.
    Barcode &barWidth(int width);
    // Kept within 1..255.
    Barcode &barHeight(int height);

    int type() const { return m_type; }
    int width() const { return m_barWidth; }
    int height() const { return m_barHeight; }
    QByteArray toByteArray() const;

private:
    QByteArray m_data;
    int m_type = 8;
    int m_barWidth = 2;
    int m_barHeight = 60;
};

// A QR code: "<ADD BAR='9' X='correction' Y='dot size' ALIGN='a'><VAL>data</VAL>
// [<TEXT>caption</TEXT>]</ADD>".
class QrCode
{
public:
    using ErrorCorrection = int;

    explicit QrCode(const Printing::QrCode &qr);

    QrCode &errorCorrection(ErrorCorrection level);
    // Kept within 1..16.
    QrCode &dotSize(int size);
    QrCode &text(const QString &caption);

    int dotSizeValue() const { return m_dotSize; }
    int alignmentCode() const { return m_alignment; }
    QByteArray toByteArray() const;

private:
    QByteArray m_data;
    QString m_caption;
    ErrorCorrection m_correction = 2;
    int m_dotSize = 13;
    // 0 left, 1 centre, 2 right.
    int m_alignment = 1;
};

} // namespace Nordek
