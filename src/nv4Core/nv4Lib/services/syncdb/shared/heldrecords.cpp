/*
 * Completes change rows with the stored fields that their bodies leave out, so that a receiver
 * lacking the record can build it whole. On the sending side attach() reads the records from the
 * database into each row's `held`, and of() then gathers these into one object keyed by table and
 * uuid. On the receiving side ofTable() picks one table's rests and filled() lays a rest under a
 * row. attach() must run before of(), and off the application's thread, where it does nothing.
 */
#include "heldrecords.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QSqlRecord>
#include <QThread>

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shifttransaction.h"
#include "services/logs/repeatedlog.h"
#include "services/syncdb/shared/syncaside.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/threadstorage.h"

namespace HeldRecords {

namespace {

// A stored record of the table as its JSON (every property, as a record's
// own upload writes it).
using Reader = QJsonObject (*)(const QSqlRecord &);

// Going through the entity gives the rest the same keys as toJson() writes, not the raw column
// names.
template<typename T>
QJsonObject asJson(const QSqlRecord &row)
{
    T record;
    record.fromRow(row);
    return record.toJson();
}

// The keys decide which tables are held at all: a row of a table not listed here gets no rest.
const QHash<QString, Reader> &readers()
{
    static const QHash<QString, Reader> tables{
        {Client::staticTableName, &asJson<Client>},
        {Keg::staticTableName, &asJson<Keg>},
        {KegAction::staticTableName, &asJson<KegAction>},
        {Order::staticTableName, &asJson<Order>},
        {Receipt::staticTableName, &asJson<Receipt>},
        {ReceiptItem::staticTableName, &asJson<ReceiptItem>},
        {ReceiptItemRecipeChange::staticTableName, &asJson<ReceiptItemRecipeChange>},
        {ReceiptItemStatusAt::staticTableName, &asJson<ReceiptItemStatusAt>},
        {ReceiptPayment::staticTableName, &asJson<ReceiptPayment>},
        {ShiftTransaction::staticTableName, &asJson<ShiftTransaction>},
    };
    return tables;
}

// The uuid a receiver knows the row's record by.
QString recordOf(const Sync &row)
{
    // The body's uuid wins over entity_uuid, which serves only when the body has none or one that
    // is not a string. An empty string in the body is still taken, and attach() then skips the
    // row.
    const QJsonValue uuid = row.body.value(QLatin1String("uuid"));
    return uuid.isString() ? uuid.toString() : row.entity_uuid;
}

bool onAppThread()
{
    // Without an application object the answer is false, so attach() goes on and reads.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

RepeatedLog &warnings()
{
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static RepeatedLog *const log = new RepeatedLog();
    return *log;
}

} // namespace

bool isHeldTable(const QString &table)
{
    return readers().contains(table);
}

void attach(const QSqlDatabase &db, QList<Sync> &rows)
{
    if (rows.isEmpty() || onAppThread())
        return;
    // The records of each table, by uuid, and the rows that change them.
    QHash<QString, QStringList> uuids;
    for (const Sync &row : std::as_const(rows)) {
        if (isHeldTable(row.name)) {
            const QString uuid = recordOf(row);
            if (!uuid.isEmpty())
                uuids[row.name] << uuid;
        }
    }
    if (uuids.isEmpty())
        return;
    QHash<QString, QHash<QString, QJsonObject>> stored;
    for (auto table = uuids.cbegin(); table != uuids.cend(); ++table) {
        const Reader read = readers().value(table.key());
        QHash<QString, QJsonObject> records;
        // Each table is read on its own, so a failure costs only that table's rests. Groups read
        // before the failure are dropped too, since `records` is stored only after the last group.
        try {
            SyncAside::inGroups(table.value(), [&](const QString &marks, const QVariantList &values) {
                const SqlResult found = AsyncSQLQuery::run(
                    db, QStringLiteral("SELECT * FROM `%1` WHERE uuid IN (%2)").arg(table.key(), marks), values);
                for (const QSqlRecord &record : found) {
                    const QJsonObject json = read(record);
                    const QString uuid = json.value(QLatin1String("uuid")).toString();
                    if (!uuid.isEmpty())
                        records.insert(uuid, json);
                }
            });
        } catch (const AppException &e) {
            // The table's rows go as they are.
            NV_LOG_REPEATED(warnings(), QStringLiteral("attach/read"),
                            "[SYNCDB] op=heldRecords status=error reason=read table="
                                << table.key() << " msg=" << e.message() << " desc=" << e.description());
            continue;
        }
        stored.insert(table.key(), records);
    }
    for (Sync &row : rows) {
        const auto table = stored.constFind(row.name);
        if (table == stored.cend())
            continue;
        const auto record = table->constFind(recordOf(row));
        if (record == table->cend())
            continue;
        QJsonObject rest;
        for (auto it = record->begin(); it != record->end(); ++it) {
            // A body {uuid, status} over a stored {uuid, status, total: 5, note: null} leaves the
            // rest {total: 5}.
            if (!it.value().isNull() && !row.body.contains(it.key()))
                rest.insert(it.key(), it.value());
        }
        // A rest over the bound is left out whole, not cut. Assigning the empty object also clears
        // what an earlier call had put in `held`.
        if (rest.isEmpty() || QJsonDocument(rest).toJson(QJsonDocument::Compact).size() > maxHeldBytes)
            row.held = QJsonObject();
        else
            row.held = rest;
    }
}

void attach(QList<Sync> &rows)
{
    // Checked here as well because the database argument below is evaluated before the other
    // overload can make its own check.
    if (rows.isEmpty() || onAppThread())
        return;
    attach(ThreadStorage::instance()->database(), rows);
}

QJsonObject of(const QList<Sync> &rows)
{
    QJsonObject records;
    qsizetype bytes = 0;
    for (const Sync &row : rows) {
        if (row.held.isEmpty())
            continue;
        bytes += QJsonDocument(row.held).toJson(QJsonDocument::Compact).size();
        // Ends the gathering, so smaller rests further on are left out too: with a bound of 100,
        // rests of 60, 50 and 10 bytes give only the first.
        if (bytes > maxMessageBytes)
            break;
        QJsonObject table = records.value(row.name).toObject();
        const QString uuid = recordOf(row);
        QJsonObject rest = table.value(uuid).toObject();
        // Rows of one record are joined, the later row's value winning. The objects are copies, so
        // both must be inserted back.
        for (auto it = row.held.begin(); it != row.held.end(); ++it)
            rest.insert(it.key(), it.value());
        table.insert(uuid, rest);
        records.insert(row.name, table);
    }
    return records;
}

QJsonObject filled(const QJsonObject &row, const QJsonObject &rest)
{
    if (rest.isEmpty())
        return row;
    QJsonObject whole = row;
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        // What the row carries stands, even a null. A row without updated_at stays without it, so
        // the stored time never passes for the change's own.
        if (it.key() == QLatin1String("uuid") || it.key() == QLatin1String("updated_at") || whole.contains(it.key()))
            continue;
        whole.insert(it.key(), it.value());
    }
    return whole;
}

QJsonObject ofTable(const QJsonObject &records, const QString &table)
{
    QJsonObject rests = records.value(table).toObject();
    // Entries that are not objects are removed, so callers can treat each value as a rest. A
    // missing table gives an empty object.
    for (auto it = rests.begin(); it != rests.end();) {
        if (it.value().isObject())
            ++it;
        else
            it = rests.erase(it);
    }
    return rests;
}

} // namespace HeldRecords
