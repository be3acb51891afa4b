#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include "baseentity.h"

// One outbox row: a change of one synchronised record waiting to be sent to
// the server and the peer terminals (table `sync`), or a queued server
// request (table `http_sync`, same columns).
//
// `id` is given by the database and never written by an insert; `uuid` is
// the row's own random identifier (36 lower-case characters, no braces), by
// which senders mark it sent; `entity_uuid` and `name` are the identity and
// the table of the changed record; `body` is the change as a JSON object
// (stored as its compact text); `is_sync` is false until a sender marks the
// row; `updated_by` is the id of the user logged in when the change was
// queued (0 when none) and `updated_at` the time it was queued, in Unix
// seconds.
class Sync : public BaseEntity
{
public:
    Sync() = default;
    Sync(const Sync &) = default;
    Sync(Sync &&) = default;
    Sync &operator=(const Sync &) = default;
    Sync &operator=(Sync &&) = default;
    ~Sync() override = default;

    // "sync", also for a row read from `http_sync`.
    QString tableName() const override;
    // Fills every field from a row of `sync` or `http_sync`. NULL gives 0,
    // false or empty; a body that is not a JSON object gives an empty object.
    void fromRow(const QSqlRecord &row) override;
    // True for a record read from a table (id given by the database).
    bool isValid() const override;

    // The eight fields under their column names; "id" as decimal text.
    QJsonObject toJson() const;
    // Reads every field, each only from its own JSON kind ("id" from a
    // number, texts from strings, "body" from an object, "is_sync" from a
    // boolean, the integers from numbers); anything else gives the default.
    void fromJson(const QJsonObject &json);

    quint64 id = 0;
    QString uuid;
    QString entity_uuid;
    QString name;
    QJsonObject body;
    bool is_sync = false;
    qint32 updated_by = 0;
    qint64 updated_at = 0;
    // Not a column: the stored values of the changed record's columns that
    // `body` does not carry, as the terminal held them when the row was
    // announced or read for its peers (HeldRecords); empty otherwise.
    QJsonObject held;
};

Q_DECLARE_METATYPE(Sync)
Q_DECLARE_METATYPE(QList<Sync>)
