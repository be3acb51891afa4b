#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QtGlobal>

// The device-independent content of a printable document: texts, separator
// lines, two-column tables with nested rows, images, barcodes and QR codes.
namespace Printing {

// The kind of a printable document. A printer takes a document when its
// routing flags hold every bit of the document's value.
enum DocType : int {
    DocCommon = 0x01,      // every printer's flags hold it
    DocPredCheck = 0x02,   // pre-check
    DocDepartment = 0x04,  // kitchen ticket of one department
    DocXReport = 0x08,     // X report and warehouse report
    DocAcquiring = 0x10,   // card-terminal payment receipt
    DocFakeFiscal = 0x80,  // emulated fiscal receipt
    DocEgais = 0x81,       // alcohol receipt: 0x80 with the always-set 0x01
    DocTest = 0xFF,        // test page: no printer takes it through routing
};
Q_DECLARE_FLAGS(DocTypes, DocType)

// The label tape kind a label printer passes to asZplDoc.
enum TapeType : int {
    DefaultTape = 0,
};

// The common head of every content element. A separator line is a bare
// Primitive of kind LineKind.
class Primitive
{
public:
    enum Kind : int {
        TextKind = 0,
        LineKind = 1,
        TableKind = 2,
        ImageKind = 3,
        BarcodeKind = 4,
        QrCodeKind = 5,
    };

    explicit Primitive(int kind) : kind(kind) {}
    virtual ~Primitive() = default;

    int kind;
};

// One text; it may hold line feeds. It prints as written in every
// rendering: the image rendering escapes it before it joins the page.
// Only a text the program writes itself as HTML for the image rendering is
// marked `markup`; it joins the page as it is, so any text from data in it
// must have been written through PrintText::html.
class Text : public Primitive
{
public:
    explicit Text(const QString &text, Qt::Alignment align = Qt::AlignLeft, bool doubleWidth = false,
                  bool doubleHeight = false)
        : Primitive(TextKind), text(text), align(align), doubleWidth(doubleWidth), doubleHeight(doubleHeight)
    {
    }

    QString text;
    Qt::Alignment align;
    bool doubleWidth;
    bool doubleHeight;
    bool markup = false;
};

// Rows of a name (left) and a value (right), each with rows nested under it.
class Table : public Primitive
{
public:
    enum Layout : int {
        // The name on one line, the value right-aligned on the next.
        Cascade = 0,
        // Name and value share one line, padded apart.
        Inline = 1,
    };

    struct Item
    {
        Item(const QString &name = QString(), const QString &value = QString(), bool doubleWidth = false,
             bool doubleHeight = false)
            : name(name), value(value), doubleWidth(doubleWidth), doubleHeight(doubleHeight)
        {
        }

        QString name;
        QString value;
        QList<Item> children;
        bool doubleWidth;
        bool doubleHeight;
    };

    explicit Table(Layout layout = Cascade, const QList<Item> &items = {})
        : Primitive(TableKind), layout(layout), items(items)
    {
    }

    Layout layout;
    QList<Item> items;
};

// A picture given as a data URL ("data:image/png;base64,..."), drawn at the
// given size in pixels.
class Image : public Primitive
{
public:
    Image(const QByteArray &data, int width, int height, Qt::Alignment align = Qt::AlignLeft)
        : Primitive(ImageKind), data(data), width(width), height(height), align(align)
    {
    }

    QByteArray data;
    int width;
    int height;
    Qt::Alignment align;
};

// A linear barcode of a value.
class Barcode : public Primitive
{
public:
    enum Type : int {
        EAN8 = 0,
        EAN13 = 1,
        UPCA = 2,
        UPCE = 3,
        Code39 = 4,
        Code93 = 5,
        Code128 = 6,
        Codabar = 7,
        ITF = 8,
    };

    Barcode(const QByteArray &data, Type type, int width, int height, Qt::Alignment align = Qt::AlignLeft)
        : Primitive(BarcodeKind), data(data), type(type), width(width), height(height), align(align)
    {
    }

    QByteArray data;
    Type type;
    int width;
    int height;
    Qt::Alignment align;
};

// A QR code of a UTF-8 value.
class QrCode : public Primitive
{
public:
    QrCode(const QByteArray &data, int width, int height, Qt::Alignment align = Qt::AlignLeft)
        : Primitive(QrCodeKind), data(data), width(width), height(height), align(align)
    {
    }

    QByteArray data;
    int width;
    int height;
    Qt::Alignment align;
};

} // namespace Printing

Q_DECLARE_OPERATORS_FOR_FLAGS(Printing::DocTypes)
