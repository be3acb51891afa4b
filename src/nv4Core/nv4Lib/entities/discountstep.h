#pragma once

#include "baseentity.h"

// One threshold step of a stepped discount (table `discount_step`): above
// up_amount (in the unit of a client's total spending) the step's percent
// applies. Reference data read from rows only; valid when id is not 0.
class DiscountStep : public BaseEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("discount_step");

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return id != 0; }

    int id = 0;
    int discount_id = 0;
    int step = 0;
    int percent = 0;
    qlonglong up_amount = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};
