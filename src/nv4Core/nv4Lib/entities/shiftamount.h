#pragma once

#include "syncrecord.h"

// One cash amount (kopecks) of a general shift for one legal entity, recorded
// when the shift is opened or closed (table `shift_amount`).
class ShiftAmount : public SyncRecordV2<ShiftAmount>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid FINAL)
    Q_PROPERTY(int legal_entity_id MEMBER legal_entity_id FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(qlonglong amount MEMBER amount FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("shift_amount");

    // Values of `type`.
    inline static const QString TYPE_CREATED = QStringLiteral("created");
    inline static const QString TYPE_CLOSED = QStringLiteral("closed");

    NV_FIELD(int, id)
    NV_FIELD(QString, shift_uuid)
    NV_FIELD(int, legal_entity_id)
    NV_FIELD(QString, type)
    NV_FIELD(qlonglong, amount)
    NV_FIELD(qlonglong, deleted_at)
};
