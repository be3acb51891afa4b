#pragma once

#include "baseentity.h"

// Base of the synchronised records. The derived record's declared Qt
// properties are its table's columns; the changed mask holds one bit per
// property (bit i for property i of the derived class). Records implement
// the operations through SyncRecordV2 (syncrecord.h).
class SyncEntityV2 : public BaseEntity, public EntityValueHelpers
{
    Q_GADGET
public:
    SyncEntityV2() = default;
    SyncEntityV2(const SyncEntityV2 &other) = default;
    SyncEntityV2 &operator=(const SyncEntityV2 &other);
    ~SyncEntityV2() override = default;

    virtual QStringList columns() const = 0;
    virtual QString toRow() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;
    virtual QJsonObject changedToJson() const = 0;
    // The values of toRow() in columns() order, for binding.
    virtual QVariantList rowValues() const = 0;

    // Setters of the base fields. They take no part in the changed mask:
    // the changed-fields JSON always carries these three fields.
    void set_uuid(const QString &value) { uuid = value; }
    void set_created_at(qint64 value) { created_at = value; }
    void set_updated_at(qint64 value) { updated_at = value; }

    quint64 changedMask = 0;
    QString uuid;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

// The same with the timestamps held as texts (manual receipts, bookings).
class SyncEntityV3 : public BaseEntity, public EntityValueHelpers
{
    Q_GADGET
public:
    SyncEntityV3() = default;
    SyncEntityV3(const SyncEntityV3 &other) = default;
    SyncEntityV3 &operator=(const SyncEntityV3 &other);
    ~SyncEntityV3() override = default;

    virtual QStringList columns() const = 0;
    virtual QString toRow() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;
    virtual QJsonObject changedToJson() const = 0;
    virtual QVariantList rowValues() const = 0;

    void set_uuid(const QString &value) { uuid = value; }
    void set_created_at(const QString &value) { created_at = value; }
    void set_updated_at(const QString &value) { updated_at = value; }

    quint64 changedMask = 0;
    QString uuid;
    QString created_at;
    QString updated_at;
};
