#pragma once

#include <QByteArray>
#include <QFlags>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include "kkt/printing/primitives.h"

// The print items of the JSON task dialect the Lirion and OSTREL registers
// share, as far as both families write them alike: the fixed-width text
// line, the free text block and the helpers of the pictures and barcodes.
// What a family writes its own way (whether a text block always names its
// font, the pictures' widths and scale, the barcodes' scale) stays in the
// family's items, which build on these.
namespace Kkt {

// A line of 64 character columns (32 at double width) laid out here; its
// width never changes.
class JsonTextLine
{
public:
    enum Aligment : int {
        Left = 0,
        Right = 1,
        Center = 2,
    };

    explicit JsonTextLine(bool doubleWidth = false, bool doubleHeight = false);

    // Writes the text over the line from `column` on; what falls outside
    // the line is dropped.
    JsonTextLine &insert(int column, const QString &text);
    // Left from 0, right ending at the last column, centred at half the
    // width minus half the text (halves rounded towards zero); an empty
    // text changes nothing.
    JsonTextLine &insert(const QString &text, Aligment align);
    // Six significant digits, as QString::number(value, 'g', 6).
    JsonTextLine &insert(double value, Aligment align);
    JsonTextLine &insert(int value, Aligment align);
    // Every column becomes the (Latin-1) character.
    JsonTextLine &fill(char c);

    int width() const { return m_width; }
    QString text() const { return m_text; }
    // {"type": "text", "text", "wrap": "none", "doubleWidth", "doubleHeight"}
    QJsonObject toJSON() const;

private:
    int m_width;
    QString m_text;
    bool m_doubleWidth;
    bool m_doubleHeight;
};

// Free text that the register lays out itself. A family's text block says
// at construction whether "font" is written always or only once one is
// chosen.
class JsonTextBlock
{
public:
    enum WrapMode : int {
        None = 0,
        Chars = 1,
        Words = 2,
    };
    enum FontKey {
        FontAlways,
        FontWhenChosen,
    };

    JsonTextBlock &insert(const QString &text);
    JsonTextBlock &insert(int position, const QString &text);
    JsonTextBlock &insert(int value);
    JsonTextBlock &insert(double value);
    JsonTextBlock &fill(char c, int count);
    JsonTextBlock &aligment(QFlags<Qt::AlignmentFlag> alignment);
    JsonTextBlock &wrap(WrapMode mode);
    // 0: no font chosen.
    JsonTextBlock &font(int font);

    // {"type": "text", "text", "wrap", "alignment", "doubleWidth",
    // "doubleHeight"} and "font" as the family writes it; a wrap mode or an
    // alignment without a name gives "".
    QJsonObject toJSON() const;

protected:
    JsonTextBlock(bool doubleWidth, bool doubleHeight, FontKey fontKey);
    JsonTextBlock(const Printing::Text &text, FontKey fontKey);

private:
    QFlags<Qt::AlignmentFlag> m_alignment = Qt::AlignLeft;
    WrapMode m_wrap = None;
    int m_font = 0;
    QString m_text;
    bool m_doubleWidth;
    bool m_doubleHeight;
    FontKey m_fontKey;
};

// A linear barcode or a QR code. A family's barcode says at construction
// how it scales them.
class JsonBarcode
{
public:
    enum Type : int {
        EAN8 = 0,
        EAN13 = 1,
        UPCA = 2,
        UPCE = 3,
        CODE39 = 4,
        CODE93 = 5,
        CODE128 = 6,
        CODABAR = 7,
        ITF = 8,
        QR = 9,
    };
    // The scale until one is set, and the scale every QR code is written
    // with whatever is set (0: the set one).
    struct Scaling {
        int initial;
        int qrCode;
    };

    JsonBarcode &printText();
    JsonBarcode &scale(int scale);

    // {"type": "barcode", "barcode", "barcodeType", "height", "alignment",
    // "scale", "printText"}; a type without a name gives "".
    QJsonObject toJSON() const;

protected:
    // A document kind outside the nine gives EAN8.
    JsonBarcode(const Printing::Barcode &barcode, Scaling scaling);
    JsonBarcode(const Printing::QrCode &qrCode, Scaling scaling);
    JsonBarcode(const QByteArray &data, Type type, int height, QFlags<Qt::AlignmentFlag> alignment, Scaling scaling);

private:
    QByteArray m_data;
    Type m_type = EAN8;
    QFlags<Qt::AlignmentFlag> m_alignment;
    int m_height = 0;
    int m_scale;
    int m_qrScale;
    bool m_printText = false;
};

namespace JsonPrintItems {

// "left", "right" and "center"; any other flags have no name ("").
QString alignmentName(QFlags<Qt::AlignmentFlag> alignment);
// Six significant digits, as QString::number(value, 'g', 6).
QString numberText(double value);

// The picture of a data URL's Base64 after its first comma; without a
// comma, or with a payload that is no raster picture, none.
QImage imageAfterComma(const QByteArray &data);
// A picture of the program's own resources (":/...", "qrc:/..."); any
// other name gives none: a file or an address is never read.
QImage resourceImage(const QByteArray &data);

// {"type": "pixels", "pixels", "width", "scale", "alignment"}: the picture
// made no wider than `maxWidth` (0 or less bounds nothing), one byte per
// dot (0xFF a printed dot, 0x00 paper, judged on white paper, so that a
// transparent pixel is paper); without a picture the blank
// 64-column text line, so that the place is kept.
QJsonObject pixelsItem(const QImage &image, int maxWidth, int scale, QFlags<Qt::AlignmentFlag> alignment);

} // namespace JsonPrintItems

} // namespace Kkt
