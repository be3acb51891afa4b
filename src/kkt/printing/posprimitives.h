#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include "kkt/printing/primitives.h"

// The print elements of a receipt printer in text mode: the document laid out
// for a tape width, each element written by the printer as ESC/POS bytes.
namespace Printing {

// A picture from data decoded: raster formats only (PNG, JPEG, GIF, BMP and
// the like). Anything else, an SVG above all, which may name files of its
// own to draw, gives a null image.
QImage decodeDataPicture(const QByteArray &bytes);
// The picture as it looks on the paper it is printed on: each pixel blended
// over white by its opacity (a transparent pixel is paper, whatever its
// colour), without an alpha channel. Every path that turns a picture into
// printed dots judges this, never the raw colours.
QImage onWhitePaper(const QImage &image);

class PosPrimitive
{
public:
    enum ElementType : int {
        TextElement = 1,
        LineElement = 2,
        PictureElement = 5,
        CommandElement = 6,
    };

    explicit PosPrimitive(int type) : type(type) {}
    virtual ~PosPrimitive() = default;

    int type;
};

// One text (it may hold line feeds) with its font and alignment.
class PosText : public PosPrimitive
{
public:
    enum TextAlign : int { Left = 0, Center = 1, Right = 2 };
    enum FontSizeType : int { Normal = 0, DoubleWidth = 1, DoubleHeight = 2, DoubleWidthHeight = 3 };
    enum FontStyle : int { NormalStyle = 0, Bold = 1 };
    enum FontWeight : int { NormalWeight = 0, HeavyWeight = 1 };

    PosText(const QString &text, TextAlign align, FontSizeType fontType, FontStyle style);
    // Left unless the text's alignment is exactly right (2) or exactly
    // centred (0x84); the font from the size flags.
    explicit PosText(const Printing::Text &text);

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int size) { m_fontSize = size; }
    TextAlign textAlign() const { return m_textAlign; }
    void setTextAlign(TextAlign align) { m_textAlign = align; }
    FontSizeType fontType() const { return m_fontType; }
    void setFontType(FontSizeType type) { m_fontType = type; }
    FontStyle style() const { return m_style; }
    void setStyle(const FontStyle &style) { m_style = style; }
    int fontBright() const { return m_fontBright; }
    void setFontBright(int bright) { m_fontBright = bright; }
    FontWeight fontWeight() const { return m_fontWeight; }
    void setFontWeight(FontWeight weight) { m_fontWeight = weight; }

private:
    QString m_text;
    int m_fontSize = 1;
    TextAlign m_textAlign = Left;
    FontSizeType m_fontType = Normal;
    FontStyle m_style = NormalStyle;
    int m_fontBright = 1;
    FontWeight m_fontWeight = NormalWeight;
};

// A separator across the tape.
class PosLine : public PosPrimitive
{
public:
    PosLine() : PosPrimitive(LineElement) {}
};

// A raster picture, decoded once when the element is made.
class PosPicture : public PosPrimitive
{
public:
    enum Align : int { Left = 0, Center = 1, Right = 2 };
    enum Source : int { ImageData = 1, StoredImage = 2 };

    // Decodes the base64 text after the marker "base64," (found after the
    // first byte) as a raster picture (decodeDataPicture); without the marker
    // the image is null.
    PosPicture(const QByteArray &data, Align align);
    // The image's data decoded the same way; its width and height are not
    // used.
    explicit PosPicture(const Printing::Image &image);
    // An image stored in the printer under a number.
    PosPicture(unsigned int number, Align align);

    QString payload;
    QSharedPointer<QImage> image;
    Align align = Left;
    unsigned int number = 0;
    int source = ImageData;

private:
    void decode(const QByteArray &data);
};

// A printer command with its parameters; the printer defines the bytes.
class PosCommand : public PosPrimitive
{
public:
    enum Command : int {
        NoCommand = 0,
        OpenCashDrawer = 1,
        OpenCashDrawerAlt = 2,
        Cut = 3,
        FontALine = 4,
        SetCodePage = 5,
    };

    PosCommand(Command command, const QMap<QString, QVariant> &params);

    QMap<QString, QVariant> getParam() const { return m_params; }
    void setParam(const QMap<QString, QVariant> &params) { m_params = params; }

    Command command;

private:
    QMap<QString, QVariant> m_params;
};

} // namespace Printing
