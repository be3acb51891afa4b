#pragma once

// The one serialiser of the synchronised records.
//
// A synchronised record is a Q_GADGET whose declared Qt properties are its
// table's columns, in the table's order. Every operation (columns, row text,
// bound row values, full JSON, changed-fields JSON, reading a row, reading
// JSON, equality) walks that property list through the record's meta-object,
// so a record class is nothing but its properties, its table name and its
// constants.
//
// Declaring a record
// ------------------
//
//     class Order : public SyncRecordV2<Order>          // or SyncRecordV3<T>
//     {
//         Q_GADGET
//         Q_PROPERTY(int id MEMBER id FINAL)
//         Q_PROPERTY(QString status MEMBER status FINAL)
//         Q_PROPERTY(bool is_paid MEMBER is_paid FINAL STORED false)
//         Q_PROPERTY(int created_by MEMBER created_by FINAL STORED false)
//     public:
//         inline static const QString staticTableName = QStringLiteral("order");
//
//         NV_FIELD(int, id)               // member `int id{}` + set_id(int)
//         NV_FIELD(QString, status)
//         NV_FIELD(bool, is_paid)
//         NV_FIELD(int, created_by)
//         NV_FIELD(bool, is_male, true)   // a start value other than empty
//     };
//
// - The record derives from SyncRecordV2<Self> (integer created_at and
//   updated_at, base SyncEntityV2) or SyncRecordV3<Self> (texts, base
//   SyncEntityV3). The template implements tableName() (from
//   `staticTableName`), isValid(), columns(), toRow(), rowValues(), toJson(),
//   fromRow(), fromJson() and changedToJson().
// - Each Q_PROPERTY uses MEMBER and FINAL; its name is the column and the JSON
//   key; its index (declaration order, from 0) is its bit in the changed mask
//   (at most 64 properties).
// - `STORED false` on an integer property writes 0 as 0; an integer property
//   that is STORED (the default) treats 0 as no value: NULL in SQL, null in
//   JSON. Texts are NULL/null when empty whatever the attribute; bools are
//   1/0 and true/false; doubles are always written as numbers.
// - NV_FIELD(type, name[, start value]) declares the public member and its
//   setter `set_<name>(value)`, which assigns and marks the property's bit
//   (also when the value does not change). Use NV_SETTER(name), placed after
//   the member, for a member declared by hand.
// - A record may declare `uuid`, `created_at` or `updated_at` as its own
//   property (with NV_FIELD). It then hides the base field: every operation
//   (the trailing columns, the JSON keys, isValid) uses the property, and
//   the property's setter marks its bit.
// - Property types handled: QString, the integer types (int, uint, qlonglong,
//   ...), bool, double; other types go through QVariant's own conversions.
//
// What the operations give
// ------------------------
//
// columns():     the property names, then "uuid", "created_at", "updated_at"
//                (a name declared as a property appears twice).
// toRow():       "(v1,v2,...)": texts quoted with inner quotes doubled or NULL
//                when empty; integers in decimal (STORED 0 -> NULL); bools 1/0;
//                doubles in Qt's shortest form; then uuid always quoted ('' when
//                empty) and the two times in decimal (V2) or quoted (V3).
// rowValues():   the same values for binding, in columns() order: a null
//                QVariant where toRow() writes NULL, and also for a NaN or
//                infinite double; the trailing uuid is never NULL.
// toJson():      every property by the same rules (full 64-bit integers), then
//                "uuid" (a string, never null) and the times (V2 numbers, V3
//                strings); these trailing keys replace same-named properties.
// changedToJson(): only the properties whose bit is set, then the three
//                trailing keys whatever the mask holds (the outbox body).
// fromRow(row):  for each property with a column of its name (any case), the
//                value converted to the property's type; NULL gives the
//                property's empty value; a value that does not convert leaves
//                the property unchanged. Then "uuid" as text and the times as
//                64-bit integers (NULL or non-numeric -> 0; V3: as text).
// fromJson(obj): for each property whose name is a key: JSON null gives the
//                empty value, else QJsonValue::toVariant() converted to the
//                property's type (no conversion: unchanged). "uuid" takes a
//                string (another kind gives ""); V2 times take a whole number
//                (else 0), V3 times a string (else "").
// Neither reading operation touches the changed mask; writing through the
// meta-object assigns only a differing value.
//
// Writing: EntityRepo::insert(record) or EntityRepo::insert(QList<Record>)
// (repos/entityrepo.h) stores a record through rowValues(); the outbox body
// of a change is changedToJson().

#include "syncentityv2.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

namespace SyncSerializer {

// One record as the serialiser sees it: its meta-object, the record itself
// (as a pointer to the gadget class that declares the properties) and the
// base's fixed fields.
struct RecordView
{
    enum class Times { Integer, Text };

    const QMetaObject *meta = nullptr;
    void *gadget = nullptr;
    Times times = Times::Integer;
    QString *uuid = nullptr;
    qint64 *createdAt = nullptr;     // Times::Integer
    qint64 *updatedAt = nullptr;
    QString *createdAtText = nullptr;  // Times::Text
    QString *updatedAtText = nullptr;
    const quint64 *mask = nullptr;
};

RecordView view(const QMetaObject &meta, const void *gadget, const SyncEntityV2 &base);
RecordView view(const QMetaObject &meta, const void *gadget, const SyncEntityV3 &base);

QStringList columns(const QMetaObject &meta);
QString toRow(const RecordView &r);
QVariantList rowValues(const RecordView &r);
QJsonObject toJson(const RecordView &r);
QJsonObject changedToJson(const RecordView &r);
void fromRow(const RecordView &r, const QSqlRecord &row);
void fromJson(const RecordView &r, const QJsonObject &json);

// The record's identity: its own `uuid` property when it declares one,
// otherwise the base field.
QString uuidOf(const RecordView &r);

// Whether every own property of the two records (of one class) is equal,
// except the named ones. Doubles compare exactly (NaN is never equal).
bool propertiesEqual(const QMetaObject &meta, const void *a, const void *b,
                     const QStringList &except = {});

// The changed-mask bit of the named own property (0 when there is none).
quint64 bitOf(const QMetaObject &meta, const char *name);

} // namespace SyncSerializer

// Implements the operations of a synchronised record over its meta-object.
// Derived is the record class itself; Base is SyncEntityV2 or SyncEntityV3.
template<typename Derived, typename Base>
class SyncRecord : public Base
{
public:
    QString tableName() const override { return Derived::staticTableName; }
    bool isValid() const override { return !SyncSerializer::uuidOf(view()).isEmpty(); }
    QStringList columns() const override { return SyncSerializer::columns(Derived::staticMetaObject); }
    QString toRow() const override { return SyncSerializer::toRow(view()); }
    QVariantList rowValues() const override { return SyncSerializer::rowValues(view()); }
    QJsonObject toJson() const override { return SyncSerializer::toJson(view()); }
    QJsonObject changedToJson() const override { return SyncSerializer::changedToJson(view()); }
    void fromRow(const QSqlRecord &row) override { SyncSerializer::fromRow(view(), row); }
    void fromJson(const QJsonObject &json) override { SyncSerializer::fromJson(view(), json); }

protected:
    // Marks the bit of the named property in the changed mask.
    void markChanged(const char *name)
    {
        this->changedMask |= SyncSerializer::bitOf(Derived::staticMetaObject, name);
    }

    // Equality of every property except the named ones (see deepEqual of
    // the records that need it).
    bool propertiesEqual(const Derived &other, const QStringList &except = {}) const
    {
        return SyncSerializer::propertiesEqual(Derived::staticMetaObject,
                                               static_cast<const Derived *>(this),
                                               static_cast<const Derived *>(&other), except);
    }

    SyncSerializer::RecordView view() const
    {
        return SyncSerializer::view(Derived::staticMetaObject, static_cast<const Derived *>(this),
                                    static_cast<const Base &>(*this));
    }
};

template<typename Derived>
using SyncRecordV2 = SyncRecord<Derived, SyncEntityV2>;
template<typename Derived>
using SyncRecordV3 = SyncRecord<Derived, SyncEntityV3>;

// The setter of a declared member: assigns and marks the property's bit.
#define NV_SETTER(name)                                                                            \
    void set_##name(const decltype(name) &value)                                                   \
    {                                                                                              \
        name = value;                                                                              \
        markChanged(#name);                                                                        \
    }

// A public property member with its setter; the optional third argument is
// the start value (otherwise 0, false or empty).
#define NV_FIELD(type, name, ...)                                                                  \
    type name{__VA_ARGS__};                                                                        \
    NV_SETTER(name)
