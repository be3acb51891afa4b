#pragma once

#include "syncrecord.h"

// One keg of the draught bar (table `keg`): its volumes, the tap it stands on
// (empty when on none), its marking code and its dates (Unix seconds).
class Keg : public SyncRecordV2<Keg>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(int menu_id MEMBER menu_id FINAL STORED false)
    Q_PROPERTY(int nomenclature_id MEMBER nomenclature_id FINAL STORED false)
    Q_PROPERTY(double quantity MEMBER quantity FINAL STORED false)
    Q_PROPERTY(double used_quantity MEMBER used_quantity FINAL STORED false)
    Q_PROPERTY(QString tap_id MEMBER tap_id FINAL)
    Q_PROPERTY(QString markcode MEMBER markcode FINAL)
    Q_PROPERTY(QString rr_status MEMBER rr_status FINAL)
    Q_PROPERTY(QString rr_description MEMBER rr_description FINAL)
    Q_PROPERTY(qlonglong produced_at MEMBER produced_at FINAL)
    Q_PROPERTY(qlonglong opened_at MEMBER opened_at FINAL)
    Q_PROPERTY(qlonglong expired_at MEMBER expired_at FINAL)
    Q_PROPERTY(qlonglong rotted_at MEMBER rotted_at FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("keg");

    NV_FIELD(int, id)
    NV_FIELD(int, menu_id)
    NV_FIELD(int, nomenclature_id)
    NV_FIELD(double, quantity)
    NV_FIELD(double, used_quantity)  // sales and spills add to it
    NV_FIELD(QString, tap_id)
    NV_FIELD(QString, markcode)
    NV_FIELD(QString, rr_status)
    NV_FIELD(QString, rr_description)
    NV_FIELD(qlonglong, produced_at)
    NV_FIELD(qlonglong, opened_at)
    NV_FIELD(qlonglong, expired_at)
    NV_FIELD(qlonglong, rotted_at)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, deleted_at)
};
