/*
 * Describes a client record twice over: the Q_PROPERTY list exposes it to Qt's meta-object system,
 * and the NV_FIELD list declares the matching members. Both lists run in the same order with the
 * same names and types, so a new column needs an entry in each.
 */
#pragma once

#include "syncrecord.h"

// A loyalty client of the venue (table `client`); date_birth is "yyyy-MM-dd".
class Client : public SyncRecordV2<Client>
{
    // Q_GADGET gives the class a static meta-object without deriving from QObject, so there are no
    // signals. MEMBER ties a property straight to the field, and a property naming no field would
    // not compile.
    Q_GADGET
    Q_PROPERTY(int id MEMBER id FINAL)
    Q_PROPERTY(QString firstname MEMBER firstname FINAL)
    Q_PROPERTY(QString lastname MEMBER lastname FINAL)
    Q_PROPERTY(QString patronymic MEMBER patronymic FINAL)
    Q_PROPERTY(QString phone_number MEMBER phone_number FINAL)
    Q_PROPERTY(QString date_birth MEMBER date_birth FINAL)
    Q_PROPERTY(bool is_male MEMBER is_male FINAL STORED false)
    Q_PROPERTY(qlonglong bonus_balance MEMBER bonus_balance FINAL STORED false)
    Q_PROPERTY(QString card_number MEMBER card_number FINAL)
    Q_PROPERTY(QString comment MEMBER comment FINAL)
    Q_PROPERTY(QString email MEMBER email FINAL)
    Q_PROPERTY(bool is_active MEMBER is_active FINAL STORED false)
    Q_PROPERTY(int discount_id MEMBER discount_id FINAL)
    Q_PROPERTY(qlonglong total_spent MEMBER total_spent FINAL STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at FINAL)
public:
    inline static const QString staticTableName = QStringLiteral("client");

    // Of these fields, only is_male and is_active pass a third argument.
    NV_FIELD(int, id)
    NV_FIELD(QString, firstname)
    NV_FIELD(QString, lastname)
    NV_FIELD(QString, patronymic)
    NV_FIELD(QString, phone_number)
    NV_FIELD(QString, date_birth)
    NV_FIELD(bool, is_male, true)
    NV_FIELD(qlonglong, bonus_balance)
    NV_FIELD(QString, card_number)
    NV_FIELD(QString, comment)
    NV_FIELD(QString, email)
    NV_FIELD(bool, is_active, true)
    NV_FIELD(int, discount_id)
    NV_FIELD(qlonglong, total_spent)
    NV_FIELD(qlonglong, deleted_at)
};
