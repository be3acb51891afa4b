#pragma once

#include <QList>
#include <QString>

#include "kkt/printing/primitives.h"

// The small HTML page a document is drawn from when it is printed as one
// picture: one element per primitive, owned by an HtmlDocument for the time
// of one rendering.
namespace Printing {

class HtmlElement
{
public:
    virtual ~HtmlElement() = default;
    virtual QString toHtml() const = 0;

    // The element's inline style: text-align, font-size in pt, margin,
    // padding, font-weight, font-size in per cent (each only when set), then
    // "color: black;".
    QString style() const;

    QString align;
    int fontWeight = 0;
    int fontSizePercent = 0;
    int fontSizePt = 0;
    int margin = 0;
    int padding = 0;
};

// A block of HTML, kept as it is: the page builder escapes text from data
// before it gets here.
class HtmlText : public HtmlElement
{
public:
    QString toHtml() const override;

    QString text;
    QString tag = QStringLiteral("div");
};

class HtmlLine : public HtmlElement
{
public:
    QString toHtml() const override;
};

class HtmlImage : public HtmlElement
{
public:
    QString toHtml() const override;

    QString src;
    int width = 0;
    int height = 0;
};

// Two-column rows, nested rows indented by 16 pixels a level; names and
// values are data: cleaned and escaped (PrintText::html), so that they
// print as written.
class HtmlTable : public HtmlElement
{
public:
    QString toHtml() const override;
    static QString itemToHtml(const Table::Item &item, int depth);

    Table::Layout layout = Table::Cascade;
    QList<Table::Item> items;
};

class HtmlDocument
{
public:
    HtmlDocument() = default;
    HtmlDocument(const HtmlDocument &) = delete;
    HtmlDocument &operator=(const HtmlDocument &) = delete;
    ~HtmlDocument();

    // Takes the element over.
    void append(HtmlElement *element) { m_elements.append(element); }
    QString toHtml() const;

private:
    QList<HtmlElement *> m_elements;
};

} // namespace Printing
