#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace Nordek {

// The commands of one task, in sending order, each the UTF-8 text of one
// element.
using Commands = QList<QByteArray>;

// A value as it may stand inside a command: "&", "<", ">", "'" and '"' as
// the entities "&amp;", "&lt;", "&gt;", "&apos;" and "&quot;", so that no
// name or text can end its element or add a command of its own; a control
// character (below 0x20, and 0x7F) as a space.
QString escapeCommandValue(const QString &value);

// One command element: attribute values in double quotes, in the order
// they were added (the transports send the quotes as apostrophes), then
// child elements and text in the order added. Without content it is closed
// with "/>" right after its attributes. Every value and text is escaped.
class CommandElement
{
public:
    explicit CommandElement(const QString &name);

    CommandElement &attribute(const QString &name, const QString &value);
    CommandElement &child(const CommandElement &element);
    CommandElement &text(const QString &text);

    QString toString() const;
    QByteArray toByteArray() const { return toString().toUtf8(); }

private:
    QString m_name;
    QList<QPair<QString, QString>> m_attributes;
    // Already written children and escaped texts.
    QString m_content;
};

} // namespace Nordek
