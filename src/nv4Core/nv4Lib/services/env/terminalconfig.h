#pragma once

#include "iconfig.h"

// This terminal ("terminal" row). The class name is spelled so throughout
// the system.
class TermianlConfig : public IConfig
{
public:
    TermianlConfig() = default;
    explicit TermianlConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("terminal"); }
    QJsonObject toJSON() const override;

    // Members carry their JSON key's name; "name" is terminal_name here,
    // since name() is the record's table key.
    int user_id = -1;
    int point_id = -1;
    QString point_uuid;
    QString terminal_name;
    bool is_master = true;
    QString theme = QStringLiteral("dark");
    QString lang;
    int max_api_error = 10;
    int check_online_timeout = 60000;
    bool is_group_receipt_item = true;
    bool is_full_dump = false;
    bool is_winter_design = true;
    bool is_show_non_paid_orders = false;
    // Ids of the departments this terminal shows (stored as "departmentsId").
    QJsonArray departmentsId;
    bool is_packaged = false;
    bool is_given = false;
    bool is_show_progress = false;

    // Days of closed and deleted rows that the hourly purge keeps. Not part
    // of the stored JSON: every record, each copy included, carries 2.
    int purge_days = 2;
};
