#pragma once

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "kkt/printing/primitives.h"

// The print items of Lirion register tasks, in the form the driver library
// reads them: fixed-width text lines, free text blocks that the register
// wraps, pictures as one byte per dot, and barcodes and QR codes. Each is
// built from a document's primitive (or by hand), adjusted with its chaining
// setters and written once with toJSON().
namespace Lirion {

// A line of 64 character columns (32 at double width) laid out here; its
// length never changes.
class TextLine
{
public:
    enum Aligment : int {
        Left = 0,
        Right = 1,
        Center = 2,
    };

    explicit TextLine(bool doubleWidth = false, bool doubleHeight = false);

    // Writes the text over the line from `column` on; what falls outside
    // the line is dropped.
    TextLine &insert(int column, const QString &text);
    // Left from 0, right ending at the last column, centred at half the
    // width minus half the text (halves rounded towards zero).
    TextLine &insert(const QString &text, Aligment align);
    // Six significant digits, as QString::number(value, 'g', 6).
    TextLine &insert(double value, Aligment align);
    TextLine &insert(int value, Aligment align);
    // Every column becomes the (Latin-1) character.
    TextLine &fill(char c);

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

// Free text that the register lays out itself.
class TextBlock
{
public:
    enum WrapMode : int {
        None = 0,
        Chars = 1,
        Words = 2,
    };

    explicit TextBlock(bool doubleWidth = false, bool doubleHeight = false);
    explicit TextBlock(const Printing::Text &text);

    TextBlock &insert(const QString &text);
    TextBlock &insert(int position, const QString &text);
    TextBlock &insert(int value);
    TextBlock &insert(double value);
    TextBlock &fill(char c, int count);
    TextBlock &aligment(QFlags<Qt::AlignmentFlag> flags);
    TextBlock &wrap(WrapMode mode);
    // 0: no font chosen (none is sent).
    TextBlock &font(int font);

    // {"type": "text", "text", "wrap", "alignment", "doubleWidth",
    // "doubleHeight"} and "font" when one is chosen; a wrap mode or an
    // alignment without a name gives "".
    QJsonObject toJSON() const;

private:
    QFlags<Qt::AlignmentFlag> m_alignment = Qt::AlignLeft;
    WrapMode m_wrap = None;
    int m_font = 0;
    QString m_text;
    bool m_doubleWidth;
    bool m_doubleHeight;
    QMap<int, QString> m_alignmentNames;
    QMap<int, QString> m_wrapNames;
};

// A picture sent as one byte per dot (0xFF a printed dot, 0x00 paper), at
// most 512 dots wide.
class ImageLine
{
public:
    static constexpr int maximumWidth = 512;

    ImageLine(const QImage &image, QFlags<Qt::AlignmentFlag> alignment);
    // The picture of a "data:image/" URL (the Base64 after its first
    // comma); any other data, or a payload that is no picture, gives none.
    ImageLine(const QByteArray &data, QFlags<Qt::AlignmentFlag> alignment);
    // The primitive's picture: a "data:image/" URL as above, or a picture of
    // the program's own resources (":/...", "qrc:/..."). A file or an
    // address the data names is never read: such an item has no picture.
    explicit ImageLine(const Printing::Image &image);

    bool isNull() const { return m_image.isNull(); }
    // {"type": "pixels", "pixels", "width", "scale": 1, "alignment"}; without
    // a picture the blank 64-column text line, so that the place is kept.
    QJsonObject toJSON() const;

private:
    QImage m_image;
    QFlags<Qt::AlignmentFlag> m_alignment;
    QMap<int, QString> m_alignmentNames;
    int m_maximumWidth = maximumWidth;
};

// A linear barcode or a QR code.
class Barcode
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

    // A document kind outside the nine gives EAN8.
    explicit Barcode(const Printing::Barcode &barcode);
    explicit Barcode(const Printing::QrCode &qrCode);
    Barcode(const QByteArray &data, const Type &type, int height, QFlags<Qt::AlignmentFlag> alignment);

    Barcode &printText();
    Barcode &scale(int scale);

    // {"type": "barcode", "barcode", "barcodeType", "height", "alignment",
    // "scale", "printText"}
    QJsonObject toJSON() const;

private:
    void fillTables();

    QHash<int, Type> m_typeTranslation;
    QByteArray m_data;
    Type m_type = EAN8;
    QFlags<Qt::AlignmentFlag> m_alignment;
    int m_height = 0;
    int m_scale = 1;
    bool m_printText = false;
    QHash<int, QString> m_typeNames;
    QHash<int, QString> m_alignmentNames;
};

} // namespace Lirion
