#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Root of every record that mirrors a row of the local database.
class BaseEntity
{
    Q_GADGET
public:
    BaseEntity() = default;
    BaseEntity(const BaseEntity &) = default;
    BaseEntity &operator=(const BaseEntity &) = default;
    virtual ~BaseEntity() = 0;

    virtual QString tableName() const = 0;
    virtual void fromRow(const QSqlRecord &row) = 0;
    virtual bool isValid() const = 0;

    // The value of the row's column of that name (looked up without regard
    // to case; the first of two columns of one name counts), or an invalid
    // variant when the row has no such column.
    static QVariant rowField(const QSqlRecord &row, const QString &name);
};

// Value helpers shared by the writable record bases. An integer 0 and an
// empty text stand for an absent value.
class EntityValueHelpers
{
public:
    QJsonValue jsonValue(qint64 v) const;
    QJsonValue jsonValue(const QString &s) const;
    QString rowValue(qint64 v) const;
    QString rowValue(const QString &s) const;
    QString escapeSql(const QString &s) const;

    // The bound-value forms of rowValue: a null variant where rowValue
    // gives NULL, the value itself otherwise.
    QVariant bindValue(qint64 v) const;
    QVariant bindValue(const QString &s) const;
};

// First-generation writable record: builds its own row and JSON forms.
class SyncEntity : public BaseEntity, public EntityValueHelpers
{
    Q_GADGET
public:
    SyncEntity() = default;
    SyncEntity(const SyncEntity &) = default;
    SyncEntity &operator=(const SyncEntity &) = default;
    ~SyncEntity() override = default;

    virtual QStringList columns() const = 0;
    // The record as one parenthesised SQL value tuple (text form).
    virtual QString toRow() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;
    // The values of toRow() in columns() order, for binding; a null
    // variant where toRow() writes NULL.
    virtual QVariantList rowValues() const = 0;

    QString uuid;
};
