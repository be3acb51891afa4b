#pragma once

#include "iconfig.h"

// Settings of the log service ("log-config" row).
class LogConfig : public IConfig
{
public:
    LogConfig() = default;
    explicit LogConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("log-config"); }
    QJsonObject toJSON() const override;

    // false: no log record is stored or uploaded.
    bool enabled = true;
    // Lowest level stored and so uploaded (0 debug ... 4 fatal).
    int push_lvl = 2;
    // Period of the upload timer.
    int period_push_ms = 30000;
    // The cap of the log database with its write-ahead log, in MB (0 or
    // less: the default 64 MB); a tenth of the data disk is the cap when it
    // is smaller. Above it the oldest records go first.
    int max_db_mb = 64;
    // Carried with the record; the upload does not use it.
    QString url;
};
