#include <QJsonObject>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "dbtestsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/sync.h"
#include "flows/flowresult.h"
#include "shared/asyncsqlquery.h"

namespace {

struct Outcome
{
    bool finished = false;
    FlowResult result;
    QString message;
    QString description;
};

Outcome dispatch(AppCore &core, const QString &name, const QJsonObject &args)
{
    Outcome out;
    QFuture<FlowResult> future = core.dispatch(name, args);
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

SqlResult query(const QString &sql, const QVariantList &values = {})
{
    return AsyncSQLQuery::run(QSqlDatabase::database(), sql, values);
}

// The stored row of a record as its full JSON form; empty when not stored.
template<typename Record>
QJsonObject stored(const QString &uuid)
{
    const SqlResult rows = query(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(Record::staticTableName),
                                 {uuid});
    if (rows.isEmpty())
        return {};
    Record record;
    record.fromRow(rows.at(0));
    return record.toJson();
}

QList<Sync> outbox()
{
    QList<Sync> list;
    for (const QSqlRecord &row : query(QStringLiteral("SELECT * FROM sync ORDER BY id"))) {
        Sync s;
        s.fromRow(row);
        list << s;
    }
    return list;
}

} // namespace

// The kitchen's whole road through the core's dispatch: a user logs in by
// PIN, opens the general shift, creates an order and adds a dish; the cook
// advances the dish twice and marks the order packaged and given. After
// every step the stored rows and the outbox agree.
class TstKitchenChain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void wholeChain();

private:
    // The outbox rows added since the last step, as "name entity", and a
    // check that the newest body of every queued record matches its row.
    QStringList newRows();
    bool consistent(QString *problem);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    qsizetype m_seen = 0;
};

void TstKitchenChain::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_kitchenchain"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
}

void TstKitchenChain::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

QStringList TstKitchenChain::newRows()
{
    const QList<Sync> all = outbox();
    QStringList list;
    for (qsizetype i = m_seen; i < all.size(); ++i)
        list << all.at(i).name + QLatin1Char(' ') + all.at(i).entity_uuid;
    m_seen = all.size();
    return list;
}

bool TstKitchenChain::consistent(QString *problem)
{
    const QHash<QString, std::function<QJsonObject(const QString &)>> readers = {
        {Order::staticTableName, &stored<Order>},
        {Receipt::staticTableName, &stored<Receipt>},
        {ReceiptItem::staticTableName, &stored<ReceiptItem>},
        {ReceiptItemStatusAt::staticTableName, &stored<ReceiptItemStatusAt>},
        {Shift::staticTableName, &stored<Shift>},
        {ShiftAmount::staticTableName, &stored<ShiftAmount>},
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

#define CHECK_CONSISTENT()                                                                         \
    do {                                                                                           \
        QString problem;                                                                           \
        QVERIFY2(consistent(&problem), qPrintable(problem));                                       \
    } while (false)

void TstKitchenChain::wholeChain()
{
    AppCore &core = *m_core;
    AppEnv &env = *core.env();

    // Reference data: a cook with a PIN, a simple dish, an active status.
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO user_general (id, firstname, pin, created_at, updated_at, is_active) "
                         "VALUES (9, 'Повар', '4821', 1, 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                         "VALUES (50, 'n-50', 'Суп', 'simple', 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                         "sort_position, nomenclature_id, legal_entity_uuid, taxation, created_at, updated_at) "
                         "VALUES (5, 'm-5', 'Суп', 25000, 0, 1, 0, 0, 50, 'le-1', 'osn', 1, 1)"));
    QVERIFY(dbtest::exec(QSqlDatabase::database(),
                         "INSERT INTO order_status (id, name, is_active) VALUES (1, 'created', 1)"));
    QVERIFY(testsupport::waitForFinished(env.userModel.update(), 10000));
    QTRY_COMPARE(env.userModel.rowCount(), 1);

    // PIN login: the session's user; nothing is written.
    Outcome login = dispatch(core, "auth_pin_code", {{"code", "4821"}});
    QVERIFY(login.finished);
    QCOMPARE(login.message, QString());
    QCOMPARE(env.user.value().id, 9);
    QCOMPARE(newRows(), QStringList());

    // The general shift.
    Outcome shift = dispatch(core, "open_shift", {});
    QCOMPARE(shift.message, QString());
    const Shift general = env.generalShift.value();
    QVERIFY(general.isOpened());
    QCOMPARE(newRows(), QStringList{"shift " + general.uuid});
    CHECK_CONSISTENT();

    // An order, selected.
    Outcome order = dispatch(core, "create_order", {});
    QCOMPARE(order.message, QString());
    const QString orderUuid = env.order.value().uuid;
    QVERIFY(!orderUuid.isEmpty());
    QCOMPARE(stored<Order>(orderUuid).value("shift_uuid").toString(), general.uuid);
    QCOMPARE(newRows(), QStringList{"order " + orderUuid});
    CHECK_CONSISTENT();

    // A dish on the order's new sale receipt, pending.
    Outcome added = dispatch(core, "create_receipt_item", {{"id", 5}, {"qty", 1}});
    QCOMPARE(added.message, QString());
    const SqlResult items = query("SELECT ri.uuid, ri.receipt_uuid, ri.status FROM receipt_item ri "
                                  "JOIN receipt r ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = ?",
                                  {orderUuid});
    QCOMPARE(items.size(), 1);
    const QString itemUuid = items.at(0).value(0).toString();
    const QString receiptUuid = items.at(0).value(1).toString();
    QCOMPARE(items.at(0).value(2).toString(), QStringLiteral("pending"));
    const QStringList addedRows = newRows();
    QVERIFY2(addedRows.contains("receipt " + receiptUuid), qPrintable(addedRows.join(", ")));
    QVERIFY2(addedRows.contains("receipt_item " + itemUuid), qPrintable(addedRows.join(", ")));
    CHECK_CONSISTENT();

    // The cook puts the dish to work: a status-time record, then the item.
    const QJsonObject step{{"uuid", itemUuid}, {"receipt_uuid", receiptUuid}, {"menu_id", 5}};
    Outcome preparing = dispatch(core, "receipt_item_status", step);
    QVERIFY(preparing.finished);
    QCOMPARE(preparing.message, QString());
    QVERIFY(preparing.result.isEmpty());
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("status").toString(), QStringLiteral("preparing"));
    const SqlResult records = query("SELECT uuid FROM receipt_item_status_at WHERE receipt_item_uuid = ?", {itemUuid});
    QCOMPARE(records.size(), 1);
    const QString recordUuid = records.at(0).value(0).toString();
    const QJsonObject prepared = stored<ReceiptItemStatusAt>(recordUuid);
    QCOMPARE(prepared.value("created_by").toInteger(), 9);
    QVERIFY(prepared.value("ready_at").isNull());
    QCOMPARE(newRows(), (QStringList{"receipt_item_status_at " + recordUuid, "receipt_item " + itemUuid}));
    CHECK_CONSISTENT();

    // ... and finishes it: the same record gets its ready time.
    Outcome ready = dispatch(core, "receipt_item_status", step);
    QCOMPARE(ready.message, QString());
    QCOMPARE(stored<ReceiptItem>(itemUuid).value("status").toString(), QStringLiteral("ready"));
    QCOMPARE(query("SELECT COUNT(*) FROM receipt_item_status_at").scalar().toInt(), 1);
    QVERIFY(stored<ReceiptItemStatusAt>(recordUuid).value("ready_at").toInteger()
            >= prepared.value("preparing_at").toInteger());
    QCOMPARE(newRows(), (QStringList{"receipt_item_status_at " + recordUuid, "receipt_item " + itemUuid}));
    CHECK_CONSISTENT();

    // The order is packaged, then given.
    for (const QString &status : {QStringLiteral("packaged"), QStringLiteral("given")}) {
        Outcome marked = dispatch(core, "order_status", {{"uuid", orderUuid}, {"statusName", status}});
        QCOMPARE(marked.message, QString());
        QCOMPARE(stored<Order>(orderUuid).value("status").toString(), status);
        QCOMPARE(newRows(), QStringList{"order " + orderUuid});
        CHECK_CONSISTENT();
    }

    // Every queued row waits for upload.
    QTRY_COMPARE(env.syncModel.rowCount(), int(outbox().size()));
}

QTEST_MAIN(TstKitchenChain)
#include "tst_kitchenchain.moc"
