#pragma once

// Helpers for tests that drive the application core by command name over a
// real database made by the database service: dispatching a command to its
// outcome (native form, or as a peer terminal sends it), reading stored rows
// as their JSON form, the outbox, and the check that the newest queued body
// of every record agrees with its stored row.

#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/sync.h"
#include "flows/flowresult.h"
#include "appcore/appservices.h"
#include "services/syncdb/localsyncdbservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

namespace dispatchtest {

struct Outcome
{
    bool finished = false;
    FlowResult result;
    QString message;
    QString description;

    // Whether the command answered success.
    bool ok() const { return finished && message.isEmpty(); }
};

// The outcome of a future of a dispatched command.
inline Outcome outcomeOf(QFuture<FlowResult> future)
{
    Outcome out;
    out.finished = testsupport::waitForFinished(future, 30000);
    if (!out.finished)
        return out;
    try {
        out.result = future.result();
    } catch (const AppException &e) {
        out.message = e.message();
        out.description = e.description();
    }
    return out;
}

// A command run through the core's native dispatch.
inline Outcome dispatch(AppCore &core, const QString &name, const QJsonObject &args)
{
    return outcomeOf(core.dispatch(name, args));
}

// A command as another terminal sends it through the peer network.
inline Outcome dispatchFromPeer(AppCore &core, const QString &name, const QJsonObject &args)
{
    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> answer = promise->future();
    auto *peers = static_cast<ILocalSyncDbService *>(core.services().localSyncDBService);
    Q_EMIT peers->runFlow(name, args, promise);
    return outcomeOf(answer);
}

inline SqlResult query(const QString &sql, const QVariantList &values = {})
{
    return AsyncSQLQuery::run(QSqlDatabase::database(), sql, values);
}

// The stored row of a record as its full JSON form; empty when not stored.
template<typename Record>
QJsonObject stored(const QString &uuid)
{
    const SqlResult rows =
        query(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(Record::staticTableName), {uuid});
    if (rows.isEmpty())
        return {};
    Record record;
    record.fromRow(rows.at(0));
    return record.toJson();
}

inline QList<Sync> outbox()
{
    QList<Sync> list;
    for (const QSqlRecord &row : query(QStringLiteral("SELECT * FROM sync ORDER BY id"))) {
        Sync s;
        s.fromRow(row);
        list << s;
    }
    return list;
}

// Whether the newest queued body of every record matches its stored row,
// field by field; the first disagreement is described in `problem`.
inline bool consistent(QString *problem)
{
    const QHash<QString, std::function<QJsonObject(const QString &)>> readers = {
        {Order::staticTableName, &stored<Order>},
        {Receipt::staticTableName, &stored<Receipt>},
        {ReceiptItem::staticTableName, &stored<ReceiptItem>},
        {ReceiptItemRecipeChange::staticTableName, &stored<ReceiptItemRecipeChange>},
        {ReceiptItemStatusAt::staticTableName, &stored<ReceiptItemStatusAt>},
        {Shift::staticTableName, &stored<Shift>},
        {ShiftAmount::staticTableName, &stored<ShiftAmount>},
        {Keg::staticTableName, &stored<Keg>},
        {KegAction::staticTableName, &stored<KegAction>},
        {Menu::staticTableName, &stored<Menu>},
    };
    QHash<QString, Sync> newest;
    for (const Sync &s : outbox()) {
        if (s.is_sync) {
            *problem = QStringLiteral("a row is marked sent: ") + s.entity_uuid;
            return false;
        }
        newest.insert(s.name + QLatin1Char('/') + s.entity_uuid, s);
    }
    for (const Sync &s : std::as_const(newest)) {
        if (!readers.contains(s.name)) {
            *problem = QStringLiteral("unexpected outbox table ") + s.name;
            return false;
        }
        const QJsonObject row = readers.value(s.name)(s.entity_uuid);
        if (row.isEmpty()) {
            *problem = QStringLiteral("queued but not stored: %1 %2").arg(s.name, s.entity_uuid);
            return false;
        }
        for (auto it = s.body.constBegin(); it != s.body.constEnd(); ++it) {
            if (row.value(it.key()) != it.value()) {
                *problem = QStringLiteral("%1 %2: %3 queued as %4, stored as %5")
                               .arg(s.name, s.entity_uuid, it.key(), it.value().toVariant().toString(),
                                    row.value(it.key()).toVariant().toString());
                return false;
            }
        }
    }
    return true;
}

} // namespace dispatchtest

#define CHECK_CONSISTENT()                                                                         \
    do {                                                                                           \
        QString problem;                                                                           \
        QVERIFY2(dispatchtest::consistent(&problem), qPrintable(problem));                         \
    } while (false)
