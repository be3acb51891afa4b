#pragma once

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "kkt/printing/primitives.h"

// The items of an OSTREL non-fiscal print task: fixed-width text lines,
// free text blocks that the register wraps, pictures sent as pixels, and
// barcodes and QR codes. Each is built from a document's primitive (or by
// hand), adjusted with its chaining setters and written with toJSON().
namespace Ostrel {

// A line of character columns laid out here: 64 columns, 32 at double
// width. Inserts never change its length.
class TextLine
{
public:
    enum Aligment : int {
        Left = 0,
        Right = 1,
        Center = 2,
    };

    explicit TextLine(bool doubleWidth = false, bool doubleHeight = false);

    // Writes the text over the line from column `position`; characters that
    // fall outside the line are dropped.
    TextLine &insert(int position, const QString &text);
    // Places the text left, right or centred (halves rounded towards zero);
    // an empty text changes nothing.
    TextLine &insert(const QString &text, Aligment aligment);
    TextLine &insert(int value, Aligment aligment);
    // General notation, six significant digits.
    TextLine &insert(double value, Aligment aligment);
    // Every column becomes the character (a Latin-1 code).
    TextLine &fill(char c);

    int length() const { return m_length; }
    QString text() const { return m_text; }
    // {"type": "text", "text", "wrap": "none", "doubleWidth", "doubleHeight"}
    QJsonObject toJSON() const;

private:
    int m_length;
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

    explicit TextBlock(const Printing::Text &text);
    explicit TextBlock(bool doubleWidth = false, bool doubleHeight = false);

    TextBlock &insert(const QString &text);
    TextBlock &insert(int position, const QString &text);
    TextBlock &insert(int value);
    TextBlock &insert(double value);
    TextBlock &fill(char c, int count);
    TextBlock &aligment(QFlags<Qt::AlignmentFlag> alignment);
    TextBlock &wrap(WrapMode mode);
    TextBlock &font(int font);

    // {"type": "text", "text", "font", "wrap", "alignment", "doubleWidth",
    // "doubleHeight"}; a wrap mode or alignment without a name gives "".
    QJsonObject toJSON() const;

private:
    QFlags<Qt::AlignmentFlag> m_alignment;
    WrapMode m_wrap = None;
    int m_font = 0;
    QString m_text;
    bool m_doubleWidth;
    bool m_doubleHeight;
    QMap<int, QString> m_alignmentNames;
    QMap<int, QString> m_wrapNames;
};

// A picture, sent as one byte per pixel (0xFF a printed dot, 0x00 paper),
// no wider than its maximum width.
class ImageLine
{
public:
    ImageLine(const QImage &image, int maxWidth, QFlags<Qt::AlignmentFlag> alignment);
    // The picture of a data URL: the Base64 after its first comma. Without
    // a comma, or with a payload that is no picture, the item is empty.
    ImageLine(const QByteArray &data, int maxWidth, QFlags<Qt::AlignmentFlag> alignment);
    // The primitive's picture: a data URL as above, or a picture of the
    // program's own resources (":/...", "qrc:/..."). A file the data names
    // is never read: such an item is empty.
    explicit ImageLine(const Printing::Image &image);

    bool isEmpty() const { return m_image.isNull(); }
    // {"type": "pixels", "pixels", "width", "scale": 100, "alignment"}; an
    // empty item gives a blank 64-column text line.
    QJsonObject toJSON() const;

private:
    QImage m_image;
    QFlags<Qt::AlignmentFlag> m_alignment;
    QMap<int, QString> m_alignmentNames;
    int m_maxWidth;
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

    explicit Barcode(const Printing::Barcode &barcode);
    explicit Barcode(const Printing::QrCode &qrCode);
    Barcode(const QByteArray &data, Type type, int height, QFlags<Qt::AlignmentFlag> alignment);

    Barcode &scale(int scale);
    Barcode &printText();

    // {"type": "barcode", "barcode", "barcodeType", "height", "alignment",
    // "scale" (always 10 for a QR code), "printText"}
    QJsonObject toJSON() const;

private:
    void fillNames();

    QHash<int, Type> m_kinds;
    QByteArray m_data;
    Type m_type = EAN8;
    QFlags<Qt::AlignmentFlag> m_alignment;
    int m_height = 0;
    int m_scale = 2;
    bool m_printText = false;
    QHash<int, QString> m_typeNames;
    QHash<int, QString> m_alignmentNames;
};

} // namespace Ostrel
