/*
 * Builds the text of register commands from names, values, children and texts. Callers pass raw
 * values: text is escaped as it is added, attribute values only when the element is written out.
 */
#include "kkt/nordek/nordekcommand.h"

namespace Nordek {

QString escapeCommandValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // One pass into a new string, so the "&" of an entity just written is not escaped again: "a<b"
    // becomes "a&lt;b".
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default:
            // No control byte of data reaches the register or its transport
            // (whose piece separator is 0x17).
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QLatin1Char(' ');
            else
                out += c;
            break;
        }
    }
    return out;
}

CommandElement::CommandElement(const QString &name)
    : m_name(name)
{
}

CommandElement &CommandElement::attribute(const QString &name, const QString &value)
{
    m_attributes.append({name, value});
    return *this;
}

CommandElement &CommandElement::child(const CommandElement &element)
{
    // The child is markup already, so it must not be escaped here; later changes to it do not
    // show.
    m_content += element.toString();
    return *this;
}

CommandElement &CommandElement::text(const QString &text)
{
    m_content += escapeCommandValue(text);
    return *this;
}

QString CommandElement::toString() const
{
    QString out = QLatin1Char('<') + m_name;
    for (const auto &attribute : m_attributes)
        out += QLatin1Char(' ') + attribute.first + QStringLiteral("=\"") + escapeCommandValue(attribute.second)
               + QLatin1Char('"');
    // Adding an empty text leaves the content empty, so the short form is used then too.
    if (m_content.isEmpty())
        return out + QStringLiteral("/>");
    return out + QLatin1Char('>') + m_content + QStringLiteral("</") + m_name + QLatin1Char('>');
}

} // namespace Nordek
