#pragma once

#include "syncrecord.h"

// The journal entry of one task sent to a fiscal register (table `kkt_task`).
// uuid is the record's own property (bit 0) and hides the base field.
class KktTask : public SyncRecordV2<KktTask>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid FINAL)
    Q_PROPERTY(QString kkt_uuid MEMBER kkt_uuid FINAL)
    Q_PROPERTY(QString kkt_name MEMBER kkt_name FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString body MEMBER body FINAL)
    Q_PROPERTY(QString answer MEMBER answer FINAL)
    Q_PROPERTY(int error_code MEMBER error_code FINAL)
    Q_PROPERTY(QString error_message MEMBER error_message FINAL)
    Q_PROPERTY(bool is_completed MEMBER is_completed FINAL STORED false)
    Q_PROPERTY(qlonglong completed_at MEMBER completed_at FINAL)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("kkt_task");

    NV_FIELD(QString, uuid)
    NV_FIELD(QString, kkt_uuid)
    NV_FIELD(QString, kkt_name)
    NV_FIELD(QString, name)
    NV_FIELD(QString, body)
    NV_FIELD(QString, answer)
    NV_FIELD(int, error_code)
    NV_FIELD(QString, error_message)
    NV_FIELD(bool, is_completed)
    NV_FIELD(qlonglong, completed_at)
    NV_FIELD(int, created_by)
};
