#include "tablesupdater.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

#include "entities/kkttask.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/shared/syncaside.h"
#include "services/kkt/synckktdevice.h"
#include "shared/appexception.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

namespace {

const QStringList &peerTables()
{
    static const QStringList names = {
        "acquiring", "barcode", "client", "config", "department", "discount", "discount_step",
        "finance_category", "hall", "keg", "keg_action", "kkt", "kkt_payment_object", "legal_entity",
        "menu", "menu_category", "nomenclature", "nomenclature_category", "nomenclature_packaging",
        "order", "order_screen_app", "order_status", "payment_type", "printer", "promo_image", "receipt",
        "receipt_fiscal", "receipt_item", "receipt_item_recipe_change", "receipt_payment", "recipe",
        "recipe_change", "recipe_change_group", "recipe_change_group_rule", "recipe_change_to",
        "recipe_change_to_size", "recipe_item", "recipe_size", "scale", "scanner", "shift", "shift_amount",
        "shift_transaction", "table", "tap", "user_general", "warehouse", "warehouse_remaining",
        "warehouse_writeoff_reason"};
    return names;
}

QString quoted(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// A received register row carries its secrets masked: the stored ones stay.
QJsonObject keepStoredKktSecrets(const QSqlDatabase &db, QJsonObject row)
{
    const QJsonValue data = row.value(QStringLiteral("data"));
    const bool asText = data.isString();
    const QJsonObject received = asText ? QJsonDocument::fromJson(data.toString().toUtf8()).object() : data.toObject();
    bool masked = false;
    for (auto it = received.constBegin(); it != received.constEnd(); ++it)
        masked = masked || (Kkt::SyncKktDevice::isSecretSetting(it.key()) && it.value().toString() == QStringLiteral("***"));
    if (!masked)
        return row;
    QSqlQuery query(db);
    QJsonObject stored;
    if (query.prepare(QStringLiteral("SELECT data FROM kkt WHERE uuid = ?"))) {
        query.addBindValue(row.value(QStringLiteral("uuid")).toString());
        if (query.exec() && query.next())
            stored = QJsonDocument::fromJson(query.value(0).toByteArray()).object();
    }
    const QJsonObject kept = Kkt::SyncKktDevice::withStoredSecrets(received, stored);
    row.insert(QStringLiteral("data"), asText ? QJsonValue(QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Indented)))
                                              : QJsonValue(kept));
    return row;
}

} // namespace

TablesUpdater::TablesUpdater()
    : TablesUpdater(QStringLiteral("[SYNCDB]"), peerTables())
{
}

TablesUpdater::TablesUpdater(const QString &logTag, const QStringList &tables)
    : m_logTag(logTag)
{
    for (const QString &name : tables)
        m_tables.insert(name, name);
}

QMap<QString, QString> TablesUpdater::getRemoteToLocalTableNames() const
{
    return m_tables;
}

bool TablesUpdater::isUpsertTable(const QString &table)
{
    return table == Order::staticTableName || table == Receipt::staticTableName || table == ReceiptItem::staticTableName
        || table == ReceiptItemRecipeChange::staticTableName;
}

QList<QString> TablesUpdater::tableColumnNames(const QString &table) const
{
    QSqlQuery query(ThreadStorage::instance()->database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        throw DBException(query.lastError());
    query.addBindValue(table);
    if (!query.exec())
        throw DBException(query.lastError());
    QList<QString> names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QVariantList TablesUpdater::valuesPlaceholder(const QList<QString> &columns, const QJsonObject &row,
                                              bool upsert) const
{
    QVariantList values;
    values.reserve(columns.size());
    for (const QString &column : columns) {
        const QJsonValue v = row.value(column);
        switch (v.type()) {
        case QJsonValue::String:
            values << v.toString();
            break;
        case QJsonValue::Bool:
            values << QVariant(qint64(v.toBool() ? 1 : 0));
            break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0
                && d < 9223372036854775808.0)
                values << QVariant(v.toInteger(qint64(d)));
            else if (upsert)
                values << QVariant(QString::asprintf("%g", d).toDouble());
            else
                values << QVariant(d);
            break;
        }
        case QJsonValue::Array:
        case QJsonValue::Object:
            if (upsert)
                throw AppException();
            values << QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                                    : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            break;
        default:
            values << QVariant();
            break;
        }
    }
    return values;
}

QString TablesUpdater::conflictPlaceholder(const QList<QString> &columns) const
{
    QString text;
    for (const QString &column : columns) {
        if (column == QLatin1String("updated_at"))
            continue;
        text += quoted(column) + QStringLiteral(" = excluded.") + quoted(column) + QStringLiteral(", ");
    }
    return text + QStringLiteral("updated_at = excluded.updated_at");
}

QString TablesUpdater::sqlPlaceholder(int columns, int rows) const
{
    if (rows <= 0)
        return {};
    QStringList markers;
    for (int i = 0; i < columns; ++i)
        markers << QStringLiteral("?");
    const QString group = QLatin1Char('(') + markers.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList groups;
    for (int i = 0; i < rows; ++i)
        groups << group;
    return groups.join(QLatin1Char(','));
}

void TablesUpdater::updateTable(const QString &table, const QJsonArray &rows) const
{
    if (rows.isEmpty() || !m_tables.contains(table))
        return;
    SqlTransaction transaction;
    try {
        const QList<QString> columns = tableColumnNames(table);
        if (columns.isEmpty())
            return;
        QStringList quotedColumns;
        for (const QString &c : columns)
            quotedColumns << quoted(c);
        const bool upsert = isUpsertTable(table);
        // The register journal keeps its newer row too: a repeat's claim
        // and outcome are stored with a later time, and a copy of the failed
        // row (the server's, a peer's) that is not newer never turns it back
        // into a repeatable one: a journal row is replaced only by a strictly
        // newer copy.
        const bool journal = table == KktTask::staticTableName;
        const bool keepsNewer = upsert || journal;
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                          .arg(quoted(table), quotedColumns.join(QLatin1Char(',')),
                               sqlPlaceholder(int(columns.size()), 1));
        if (keepsNewer)
            sql += QStringLiteral(" ON CONFLICT(uuid) DO UPDATE SET ") + conflictPlaceholder(columns)
                + (journal ? QStringLiteral(" WHERE excluded.updated_at > ") : QStringLiteral(" WHERE excluded.updated_at >= "))
                + quoted(table) + QStringLiteral(".updated_at");
        // Rows are known by their uuid, rows without one by their id.
        const bool hasUuid = columns.contains(QStringLiteral("uuid"));
        const bool hasId = columns.contains(QStringLiteral("id"));

        transaction.begin();
        const QSqlDatabase db = transaction.database();
        QSqlQuery query(db);
        if (!query.prepare(sql))
            throw DBException(query.lastError());
        QHash<QString, QJsonObject> aside = SyncAside::rowsOf(db, table);
        // Whether a row was set aside: the store is trimmed once, at the end.
        bool keptAside = false;
        // The first rows set aside are each named, the rest counted in one
        // record: a set of a million rows that fail must not write a
        // million warnings.
        qsizetype asideNamed = 0;
        qsizetype asideCounted = 0;
        // What a row set aside keeps: only the columns the table has.
        const auto knownOnly = [&columns](QJsonObject copy) {
            for (auto it = copy.begin(); it != copy.end();) {
                if (columns.contains(it.key()))
                    ++it;
                else
                    it = copy.erase(it);
            }
            return copy;
        };
        // Writes one copy of a record; the reason it could not be, or empty.
        const auto write = [&](QJsonObject copy, const QString &keyColumn, const QString &id) {
            if (table == Kkt::SyncKktDevice::staticTableName)
                copy = keepStoredKktSecrets(db, copy);
            QVariantList values;
            try {
                values = valuesPlaceholder(columns, copy, upsert);
            } catch (const AppException &) {
                return QStringLiteral("a value of a wrong type (an array or an object)");
            }
            // A row that carries only some columns (a change, the terminal's
            // own upload coming back) keeps the stored values of the others.
            if (!id.isEmpty())
                fillFromStored(db, table, keyColumn, id, columns, copy, &values);
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            if (query.exec())
                return QString();
            const QSqlError error = query.lastError();
            if (!SyncAside::isRowFault(error) || !SqlTransaction::isOpen(db))
                throw DBException(error);
            return error.databaseText();
        };
        for (const QJsonValue &element : rows) {
            const QJsonObject received = element.toObject();
            QJsonObject row = received;
            QString keyColumn = QStringLiteral("uuid");
            QString id = hasUuid ? SyncAside::keyOf(row, false) : QString();
            if (id.isEmpty() && hasId) {
                keyColumn = QStringLiteral("id");
                id = SyncAside::keyOf(row, true);
            }
            // The key the row is kept under.
            const QString key = id.isEmpty() || keyColumn == QLatin1String("uuid") ? id : QStringLiteral("id:") + id;
            // A copy set aside before joins this one (the newer copy's keys win).
            const auto kept = key.isEmpty() ? aside.end() : aside.find(key);
            const bool wasAside = kept != aside.end();
            if (wasAside)
                row = EntitiesUpdater::mergeCopies({kept.value(), row});
            const QString reason = write(row, keyColumn, id);
            if (reason.isEmpty()) {
                // The joined copy holds all the kept one had: it goes.
                if (wasAside) {
                    SyncAside::remove(db, table, key);
                    aside.erase(kept);
                }
                continue;
            }
            // What was kept aside may be what fails (a wrong value, a null
            // where one is required): the later copy is applied on its own,
            // the stored values filling what it lacks, and the kept copy
            // stays aside for a copy that mends it, without the values the
            // applied copy superseded.
            if (wasAside && write(received, keyColumn, id).isEmpty()) {
                if (InputLogBudget::shared().take())
                    NV_LOG_INFO(m_logTag.toUtf8().constData()
                                << " op=updateTable status=applied-without-set-aside reason=" << reason
                                << " table=" << table << " uuid=" << RepeatedLog::nameOf(key));
                QJsonObject rest = kept.value();
                for (auto it = received.begin(); it != received.end(); ++it) {
                    if (it.key() != keyColumn && row.value(it.key()) == it.value())
                        rest.remove(it.key());
                }
                // Nothing but its key and time left: nothing waits any more.
                bool waits = false;
                for (auto it = rest.begin(); it != rest.end(); ++it)
                    waits = waits || (it.key() != keyColumn && it.key() != QLatin1String("updated_at"));
                if (!waits) {
                    SyncAside::remove(db, table, key);
                    aside.erase(kept);
                } else if (rest != kept.value()) {
                    SyncAside::keep(db, table, key, knownOnly(rest), reason);
                    keptAside = true;
                    kept.value() = rest;
                }
                continue;
            }
            // One row that cannot be applied never holds back the others.
            if (key.isEmpty()) {
                NV_LOG_INPUT_WARNING(m_logTag.toUtf8().constData()
                               << " op=updateTable status=skipped reason=" << reason << " table=" << table
                               << " uuid= (none, not kept)");
                continue;
            }
            if (asideNamed < SyncAside::namedDrops) {
                ++asideNamed;
                NV_LOG_INPUT_WARNING(m_logTag.toUtf8().constData()
                                     << " op=updateTable status=set-aside reason=" << reason << " table=" << table
                                     << " uuid=" << RepeatedLog::nameOf(key));
            } else {
                ++asideCounted;
            }
            SyncAside::keep(db, table, key, knownOnly(row), reason);
            keptAside = true;
            // A later copy in this same download joins it.
            aside.insert(key, row);
        }
        if (asideCounted > 0)
            NV_LOG_INPUT_WARNING(m_logTag.toUtf8().constData() << " op=updateTable status=set-aside table=" << table
                                                               << " rows=" << asideCounted << " more");
        if (keptAside)
            SyncAside::trim(db);
        transaction.commit();
    } catch (const AppException &e) {
        NV_LOG_CRITICAL(m_logTag.toUtf8().constData() << " op=updateTable status=error msg=" << e.message()
                                                      << " desc=" << e.description() << " table=" << table);
        transaction.rollback();
        throw;
    }
}

void TablesUpdater::fillFromStored(const QSqlDatabase &db, const QString &table, const QString &keyColumn,
                                   const QString &key, const QList<QString> &columns, const QJsonObject &row,
                                   QVariantList *values)
{
    bool partial = false;
    for (const QString &column : columns)
        partial = partial || (!row.contains(column) && column != QLatin1String("updated_at"));
    if (!partial)
        return;
    QSqlQuery stored(db);
    stored.setForwardOnly(true);
    if (!stored.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoted(table), quoted(keyColumn))))
        throw DBException(stored.lastError());
    stored.addBindValue(key);
    if (!stored.exec())
        throw DBException(stored.lastError());
    if (!stored.next())
        return;
    const QSqlRecord record = stored.record();
    // A row without its time stays without it: it never overwrites a newer row.
    for (int i = 0; i < columns.size() && i < values->size(); ++i) {
        if (columns.at(i) == QLatin1String("updated_at"))
            continue;
        if (!row.contains(columns.at(i)) && record.indexOf(columns.at(i)) >= 0)
            (*values)[i] = stored.value(columns.at(i));
    }
}
