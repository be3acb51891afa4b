#pragma once

#include <QDateTime>
#include <QJsonObject>

#include "baseentity.h"

// An advertising picture for the order and queue screens (table
// `promo_image`, keyed by uuid). Read from rows; valid when uuid is set.
class PromoImage : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("promo_image");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return !uuid.isEmpty(); }

    // The image under its column names; times as ISO 8601 text to the second
    // ("" for a null time), the schedule as a nested object.
    QJsonObject toJson() const;

    QString uuid;
    QString name;
    bool is_active = false;
    QString image;
    bool is_order_screen = false;
    bool is_queue = false;
    QDateTime start_at;
    QDateTime end_at;
    QJsonObject schedule;
    int created_by = 0;
    QDateTime created_at;
    QDateTime updated_at;
    QDateTime deleted_at;
    int timeout = 0;
};
