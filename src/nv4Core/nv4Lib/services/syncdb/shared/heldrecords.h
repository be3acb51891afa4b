#pragma once

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "entities/sync.h"

// What a terminal sends beside a change so that a terminal that does not
// hold the changed record yet stores it whole.
//
// An outbox row of a change carries only the columns the change set (a
// dish moved to "ready" on one terminal carries its ready time, not the dish
// or the cook that the terminal that made the record wrote). A terminal that
// comes back and takes that change before the row that made the record (from
// another terminal's outbox, in another batch) would store it as a record of
// its own, and the whole row, older, would lose to it for good. So every
// change a terminal sends to the others goes with the record as the sender
// holds it: the stored values of the columns the row does not carry
// (Sync::held), in the message's "records" beside its rows ({table: {uuid:
// {column: value}}}). The rows themselves are the outbox's, unchanged.
//
// A receiver that holds the record applies the row exactly as before (its
// own values of the other columns stay, a change of its own among them);
// only a receiver that holds no copy of the record fills the columns the row
// lacks from "records" before it stores the row, under the row's own time.
// A terminal of the last version reads the rows and passes the key by (it
// reads "data" of a peer's request and "content" of an MQTT set only), and a
// master of the last version relays the bytes it received.
//
// Only the tables that the received-change applier merges with a stored copy
// are sent so; a value a record holds as NULL is left out (a missing column
// is NULL to the receiver), and so is a record whose rest passes
// maxHeldBytes (its row goes as it is).
namespace HeldRecords {

// The message key.
inline constexpr const char *key = "records";
// The largest rest of one record, as compact JSON text in bytes.
inline constexpr qsizetype maxHeldBytes = 64 * 1024;
// The rests one message carries at most, in bytes: a batch of 500 rows
// with them stays far within the 16 MiB a peer or the broker takes.
inline constexpr qsizetype maxMessageBytes = 4 * 1024 * 1024;

// Whether rows of the table are sent with their records.
bool isHeldTable(const QString &table);

// Fills Sync::held of the rows of held tables with their records as stored
// now, read on the connection (the calling thread's own, outside or inside
// its transaction) with one statement per table and group of 50 records.
// A row whose record is not stored, or whose read fails, keeps no rest (the
// failure is logged, counted by cause). Never on the GUI thread: there the
// rows are left as they are.
void attach(const QSqlDatabase &db, QList<Sync> &rows);
// The same on the calling thread's connection.
void attach(QList<Sync> &rows);

// The "records" of a message carrying the rows: the rests of their records
// by table and uuid (a later row's rest wins key by key), in row order up to
// maxMessageBytes (the rows past it go as they are); empty when no row has
// one.
QJsonObject of(const QList<Sync> &rows);

// The received row with the columns it lacks taken from the record's rest
// (`rest`, the entry of "records" for its uuid); its own keys, its uuid and
// its time are never replaced.
QJsonObject filled(const QJsonObject &row, const QJsonObject &rest);

// The entries of a received "records" for one table: uuid -> rest (values
// that are not objects are passed by).
QJsonObject ofTable(const QJsonObject &records, const QString &table);

} // namespace HeldRecords
