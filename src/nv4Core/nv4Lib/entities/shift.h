#pragma once

#include "syncrecord.h"

// A cash shift (table `shift`): the terminal's general shift or a user's
// personal shift inside it. created_at and updated_at are the record's own
// properties.
class Shift : public SyncRecordV2<Shift>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString parent_uuid MEMBER parent_uuid FINAL)
    Q_PROPERTY(QString type MEMBER type FINAL)
    Q_PROPERTY(QString created_comment MEMBER created_comment FINAL)
    Q_PROPERTY(QString closed_comment MEMBER closed_comment FINAL)
    Q_PROPERTY(qlonglong created_amount MEMBER created_amount FINAL STORED false)
    Q_PROPERTY(qlonglong closed_amount MEMBER closed_amount FINAL STORED false)
    Q_PROPERTY(int number MEMBER number FINAL STORED false)
    Q_PROPERTY(int user_id MEMBER user_id FINAL STORED false)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal FINAL STORED false)
    Q_PROPERTY(int created_by MEMBER created_by FINAL)
    Q_PROPERTY(qlonglong created_at MEMBER created_at FINAL)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at FINAL)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("shift");
    inline static const QString GENERAL_TYPE = QStringLiteral("general");
    inline static const QString PERSONAL_TYPE = QStringLiteral("personal");

    NV_FIELD(int, id)
    NV_FIELD(QString, parent_uuid)
    NV_FIELD(QString, type)
    NV_FIELD(QString, created_comment)
    NV_FIELD(QString, closed_comment)
    NV_FIELD(qlonglong, created_amount)
    NV_FIELD(qlonglong, closed_amount)
    NV_FIELD(int, number)
    NV_FIELD(int, user_id)
    NV_FIELD(bool, is_fiscal)
    NV_FIELD(int, created_by)
    NV_FIELD(qlonglong, created_at)
    NV_FIELD(qlonglong, updated_at)
    NV_FIELD(qlonglong, closed_at)

    // Open: created and not closed.
    bool isOpened() const { return closed_at == 0 && created_at != 0; }
};

// The session's shift variable announces a change only when another shift,
// or a newer state of the same one, is set.
inline bool envEquals(const Shift &a, const Shift &b)
{
    return a.uuid == b.uuid && a.updated_at == b.updated_at;
}
