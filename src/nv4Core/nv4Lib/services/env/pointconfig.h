#pragma once

#include "iconfig.h"

// The venue ("point" row of the `config` table).
class PointConfig : public IConfig
{
public:
    // Values of type_numbering_orders.
    struct TypeNumberingOrders
    {
        static const QString NUMBERING_SHIFT_WITH_DELETED;
        static const QString NUMBERING_SHIFT_WITHOUT_DELETED;
        static const QString NUMBERING_POINT_WITH_DELETED;
        static const QString NUMBERING_POINT_WITHOUT_DELETED;
        static const QString NUMBERING_LOOP_100_WITH_DELETED;
        static const QString NUMBERING_LOOP_100_WITHOUT_DELETED;
    };

    PointConfig() = default;
    explicit PointConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("point"); }
    QJsonObject toJSON() const override;

    // Members carry their JSON key's name; "name" is point_name here,
    // since name() is the record's table key.
    int id = -1;
    QString point_name;
    QString address;
    QString timezone;
    QString receipt_image_base64;
    QString check_markcode_mode;
    QString type_numbering_orders;
    bool is_module_tables = false;
    bool is_send_to_work = false;
    bool is_module_finance = false;
    bool is_skip_markcode = false;
    bool is_module_screens = false;
    bool is_print_order_number_on_fiscal = false;
    bool markcode_online_is_test = false;
    int markcode_online_timeout = 1500;
    bool is_module_waiter = false;
    QString payment_schema = QStringLiteral("standard");
};
