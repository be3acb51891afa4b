/*
 * Turns the elements of one rendering into an HTML string. HtmlDocument joins its elements in the
 * order they were appended, and each element writes its own fragment with its styling inline.
 * Table rows come from a recursive walk that escapes names and values on the way, while a text
 * block goes in as it stands.
 */
#include "kkt/printing/htmlelements.h"

#include "kkt/printing/printtext.h"

namespace Printing {

// Zero or an empty align counts as unset and adds nothing. Centred bold text at 100 per cent gives
// "text-align:center;font-weight:700;font-size:100%;color: black;".
QString HtmlElement::style() const
{
    QString result;
    if (!align.isEmpty())
        result += QStringLiteral("text-align:%1;").arg(align);
    if (fontSizePt > 0)
        result += QStringLiteral("font-size:%1pt;").arg(fontSizePt);
    if (margin > 0)
        result += QStringLiteral("margin:%1px;").arg(margin);
    if (padding > 0)
        result += QStringLiteral("padding:%1px;").arg(padding);
    if (fontWeight > 0)
        result += QStringLiteral("font-weight:%1;").arg(fontWeight);
    if (fontSizePercent > 0)
        result += QStringLiteral("font-size:%1%;").arg(fontSizePercent);
    result += QStringLiteral("color: black;");
    return result;
}

QString HtmlText::toHtml() const
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the text is not
    // taken for a placeholder.
    return QStringLiteral("<%3 style='%1'>%2</%3>").arg(style(), text, tag);
}

QString HtmlLine::toHtml() const
{
    return QStringLiteral("<hr width='100%' style='background-color: black;' >");
}

QString HtmlImage::toHtml() const
{
    // A size of 0 leaves its attribute out instead of asking for an empty picture.
    QString sizeAttrs;
    if (width > 0)
        sizeAttrs += QStringLiteral(" width='%1'").arg(width);
    if (height > 0)
        sizeAttrs += QStringLiteral(" height='%1'").arg(height);
    const QString alignAttr = align.isEmpty() ? QString() : QStringLiteral(" align=\"%1\"").arg(align);
    return QStringLiteral("<p%1 style=\"margin:0;color:black;\"><img src=\"%2\"%3/></p>")
        .arg(alignAttr, src.toHtmlEscaped(), sizeAttrs);
}

QString HtmlTable::toHtml() const
{
    QString rows;
    for (const Table::Item &item : items)
        rows += itemToHtml(item, 0);
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" style=\"color:black;\">%1</table>")
        .arg(rows);
}

QString HtmlTable::itemToHtml(const Table::Item &item, int depth)
{
    QString cellStyle = QStringLiteral("color:black;");
    if (item.doubleWidth)
        cellStyle += QStringLiteral("font-weight:700;");
    if (item.doubleHeight)
        cellStyle += QStringLiteral("font-size:200%;");
    QString result = QStringLiteral("<tr><td style=\"%1padding-left:%2px;text-align:left;\">%3</td>"
                                    "<td style=\"%1text-align:right;\">%4</td></tr>")
                         .arg(cellStyle, QString::number(depth * 16),
                              PrintText::html(item.name, PrintText::hangingIndent(item.name)),
                              PrintText::html(item.value, 0));
    // Children follow their parent's row directly; a grandchild has depth 2 and so 32 pixels of
    // padding. Double size is not inherited: a child row uses its own flags.
    for (const Table::Item &child : item.children)
        result += itemToHtml(child, depth + 1);
    return result;
}

HtmlDocument::~HtmlDocument()
{
    qDeleteAll(m_elements);
}

QString HtmlDocument::toHtml() const
{
    QString result;
    for (const HtmlElement *element : m_elements)
        result += element->toHtml();
    return result;
}

} // namespace Printing
