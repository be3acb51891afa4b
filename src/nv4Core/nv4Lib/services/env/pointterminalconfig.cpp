/*
 * Turns the stored array into a list of terminals and, for comparison, into an object keyed by
 * user id.
 */
#include "pointterminalconfig.h"

QJsonObject PointTerminalConfig::Terminal::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("terminal_user_id"), terminal_user_id},
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), name},
    };
}

PointTerminalConfig::PointTerminalConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        // An element that is no object becomes an empty one, so it still adds a terminal, with id
        // -1 and empty texts.
        const QJsonObject obj = element.toObject();
        Terminal terminal;
        terminal.terminal_user_id = readInt(obj, u"terminal_user_id", -1);
        terminal.type = readString(obj, u"type");
        terminal.name = readString(obj, u"name");
        terminals.append(terminal);
    }
}

QJsonObject PointTerminalConfig::toJSON() const
{
    QJsonObject out;
    // Keying by id drops the list order: terminals 5, 7 and 7, 5 compare equal.
    for (const Terminal &terminal : terminals)
        out.insert(QString::number(terminal.terminal_user_id), terminal.toJSON());
    return out;
}
