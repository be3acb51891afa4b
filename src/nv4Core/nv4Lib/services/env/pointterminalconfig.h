#pragma once

#include "iconfig.h"

#include <QList>

// The terminals of the venue ("point-terminal-config" row, a JSON array),
// in stored order, duplicates included.
class PointTerminalConfig : public IConfig
{
public:
    struct Terminal
    {
        int terminal_user_id = -1;
        QString type;
        QString name;

        QJsonObject toJSON() const;
    };

    PointTerminalConfig() = default;
    explicit PointTerminalConfig(const QJsonArray &json);

    QString name() const override { return QStringLiteral("point-terminal-config"); }
    // One member per terminal user id; of equal ids the later one stays.
    QJsonObject toJSON() const override;

    QList<Terminal> terminals;
};
