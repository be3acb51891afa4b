/*
 * Tests SyncModel, which queues changes of records as rows in the sync and http_sync tables and
 * exposes the number of unsent rows as its row count. A change goes in through insert, becomes a
 * row with its own uuid, and after the commit raises the count and is announced by the inserted
 * signal; the sent marks and removals lower the count again. The tests compare three views of that
 * state: the tables, the model's count and the signals. Many calls are repeated on a worker
 * thread, often inside an open SqlTransaction, because count and signal must then wait for the
 * commit. Count changes reach the test's thread as posted events, so tests deliver those before
 * they compare.
 */
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "dbtestsupport.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kkttask.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "models/syncmodel.h"
#include "outboxtestsupport.h"
#include "repos/entityrepo.h"
#include "repos/syncrepo.h"
#include "shared/sqltransaction.h"

using namespace outboxtest;
using dbtest::LogCapture;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

User userWithId(int id)
{
    User u;
    u.id = id;
    u.updated_at = id;
    return u;
}

// Goes through the setters, not the fields, because changedToJson carries the fields that were
// marked as changed, and the setters do the marking.
Keg keg(const QString &uuid, double quantity)
{
    Keg k;
    k.set_uuid(uuid);
    k.set_quantity(quantity);
    // A quote would break SQL assembled from text, and %1 or %2 would be replaced by a later
    // QString::arg, so this value comes back intact only if neither happens to it.
    k.set_markcode("O'Neil %1 %2");
    k.set_created_at(100);
    k.set_updated_at(200);
    return k;
}

// The queued row of a change, as a test expects it.
struct Expected
{
    // entity is the uuid of the changed record, not of the queued row, whose own uuid is generated
    // and therefore cannot be expected in advance.
    QString entity;
    QString name;
    QJsonObject body;
};

using TypedCall = std::function<std::pair<VoidFuture, QList<Expected>>(SyncModel &)>;

// Builds a record with a few marked fields that depend on n, so several records of one list can be
// told apart by their bodies.
template<typename T>
T record(const QString &uuid, int n)
{
    T t;
    t.set_uuid(uuid);
    // Decided at compile time for each type: where set_id(n) is not a valid call, the branch with
    // set_name is compiled instead. A type with neither setter does not compile here.
    if constexpr (requires { t.set_id(n); })
        t.set_id(n);
    else
        t.set_name(QStringLiteral("task %1").arg(n));
    t.set_updated_at(1700000000 + n);
    return t;
}

// Wraps the insert of a single record of type T in a TypedCall, so one test body can run over
// unrelated entity types. The expected row is computed from the very record that is passed to the
// model.
template<typename T>
TypedCall one()
{
    return [](SyncModel &model) {
        const T t = record<T>(QStringLiteral("%1-1").arg(T::staticTableName), 1);
        return std::make_pair(model.insert(t),
                              QList<Expected>{{t.uuid, T::staticTableName, t.changedToJson()}});
    };
}

// The list form of one(): three records with uuids such as keg-1, keg-2 and keg-3. The expected
// rows keep the list's order, since the test compares them with the stored rows by position.
template<typename T>
TypedCall list()
{
    return [](SyncModel &model) {
        QList<T> records;
        QList<Expected> expected;
        for (int n = 1; n <= 3; ++n) {
            records << record<T>(QStringLiteral("%1-%2").arg(T::staticTableName).arg(n), n);
            expected << Expected{records.last().uuid, T::staticTableName, records.last().changedToJson()};
        }
        return std::make_pair(model.insert(records), expected);
    };
}

// The model's count once every pending view update of the test's thread
// (the model's thread) has been delivered.
int settled(const SyncModel &model)
{
    QCoreApplication::sendPostedEvents();
    return model.rowCount();
}

// Works for any spy, not just one on modelReset; typedInsertOfCoreRecords uses it to count
// inserted.
int settledResets(const QSignalSpy &spy)
{
    QCoreApplication::sendPostedEvents();
    return int(spy.count());
}

// The failure record the model writes for the exception of a failed future.
QString failureRecord(const QString &op, QFuture<void> future)
{
    try {
        // Waiting on a failed future rethrows its exception here, and this works again on a future
        // that was already waited for, so a test can check the outcome first and then build the
        // text.
        future.waitForFinished();
    } catch (const AppException &e) {
        return QStringLiteral("[MODEL][SYNC] op=%1 status=error msg=\"%2\" desc=\"%3\"")
            .arg(op, e.message(), e.description());
    }
    // Returned when the future did not fail; no log record has this text, so the comparison then
    // fails visibly.
    return QStringLiteral("no failure");
}

// Matches the plain lower-case form of a uuid, without the braces that QUuid::toString adds by
// default.
const QRegularExpression kRowUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Reads on the calling thread, so inside an open transaction it also returns the rows that
// transaction has not committed yet.
QList<Sync> rowsHere(const QString &table = QStringLiteral("sync"))
{
    QList<Sync> list;
    // Ordering by id gives the order of queueing, which lets tests address rows by position.
    for (const QSqlRecord &r : here(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
        Sync s;
        s.fromRow(r);
        list << s;
    }
    return list;
}

// The reference value for the model's count: the rows of both tables not yet marked as sent.
int unsentInTables()
{
    return count("sync", "is_sync = 0") + count("http_sync", "is_sync = 0");
}

} // namespace

using ModelCall = std::function<QFuture<void>(SyncModel &)>;
// Declares the two function types to the meta-type system so that they can serve as columns of
// test data.
Q_DECLARE_METATYPE(ModelCall)
Q_DECLARE_METATYPE(TypedCall)

class TstSyncModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void newModelIsAnEmptyWritableCounter();
    void updateRecountsBothTables();

    void kegsQueuedInsideAFlowTransaction();
    void committedFlowKeepsRowsAndCount();
    void typedInsertOfCoreRecords_data();
    void typedInsertOfCoreRecords();
    void kktTaskIsQueuedUnderItsOwnUuid();
    void emptyListResetsAndAnnouncesNothingStored();
    void sameRecordTwiceGivesTwoRows();
    void updatedByIsTheUserLoggedInWhenQueued();
    void guiThreadCallFinishesLater();
    void insertedReachesGuiReceiversAfterTheReset();
    void modelDestroyedBeforeTheStatementEnds();

    void deviceRowCarriesFullJson_data();
    void deviceRowCarriesFullJson();
    void readyRowsAreQueuedAsTheyAre_data();
    void readyRowsAreQueuedAsTheyAre();

    void sentMarksCountOnlyRowsThatLeftTheQueue_data();
    void sentMarksCountOnlyRowsThatLeftTheQueue();
    void rolledBackMarksAndRemovalsNeverCount();
    void readersGiveUnsentRowsOldestFirst_data();
    void readersGiveUnsentRowsOldestFirst();
    void readerFailurePassesOn();
    void olderUnsentRowsOfTheSameRecords_data();
    void olderUnsentRowsOfTheSameRecords();
    void rowsForPeersCarryTheRestOfTheirRecords_data();
    void rowsForPeersCarryTheRestOfTheirRecords();

    void purgeKeepsNewestSentAndAllUnsent();
    void removeHttpEntityDropsEveryRowOfTheDocument();

    void readOnlyModeDoesNothing_data();
    void readOnlyModeDoesNothing();
    void failedQueueingIsLoggedAndFailsTheFuture_data();
    void failedQueueingIsLoggedAndFailsTheFuture();
    void failedQueueingRollsTheFlowBack();
    void otherFailuresAreLoggedAndAbsorbed_data();
    void otherFailuresAreLoggedAndAbsorbed();

private:
    // Writes through SyncRepo and not through a model, so an existing model does not notice these
    // rows until its update().
    void seedUnsent(int n, const QString &table = QStringLiteral("sync"));
    std::unique_ptr<TempDatabase> m_db;
};

void TstSyncModel::init()
{
    m_db = std::make_unique<TempDatabase>();
    // The order table is there for failedQueueingRollsTheFlowBack, which stores a real order next
    // to its queued row.
    QVERIFY(createTables(m_db->db(), {"sync", "http_sync", "order"}));
}

void TstSyncModel::cleanup()
{
    // Workers must be done before the database is released, and what they posted to this thread is
    // handled while it still exists.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_db.reset();
}

void TstSyncModel::seedUnsent(int n, const QString &table)
{
    QList<Sync> rows;
    // The uuids contain the table name and the index, such as seed-http_sync-2, so a row read from
    // the wrong table is recognised by its uuid.
    for (int i = 0; i < n; ++i)
        rows << row(QStringLiteral("seed-%1-%2").arg(table).arg(i), QStringLiteral("e-%1").arg(i), "order");
    QCOMPARE(outcome(table == "sync" ? SyncRepo::insert(rows) : SyncRepo::insertHttpSync(rows)), QString());
}

void TstSyncModel::newModelIsAnEmptyWritableCounter()
{
    SyncModel model;
    // A new model does not count by itself: it reports 0 until update() or a change through the
    // model.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.isReadOnly());
    QVERIFY(model.parent() == nullptr);

    const QMetaObject *mo = model.metaObject();
    QCOMPARE(QByteArray(mo->className()), QByteArray("SyncModel"));
    QCOMPARE(QByteArray(mo->superClass()->className()), QByteArray("EntityModel"));
    QVERIFY(qobject_cast<EntityModel *>(&model));
    QStringList own;
    // Starting at methodOffset() leaves out inherited methods, so the comparison pins exactly what
    // SyncModel itself adds to the meta-object, in moc's order. Adding, removing or reordering a
    // signal or invokable method means changing this list.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        own << QString::fromLatin1(mo->method(i).methodSignature());
    QCOMPARE(own, (QStringList{"inserted(QList<Sync>)", "update(QString)", "update()", "removeOldEntity(int)",
                               "removeOldEntity()", "removeHttpEntity(QString)"}));
}

void TstSyncModel::updateRecountsBothTables()
{
    seedUnsent(4);
    seedUnsent(3, "http_sync");
    QVERIFY(exec("UPDATE sync SET is_sync = 1 WHERE uuid = 'seed-sync-0'"));
    QVERIFY(exec("UPDATE http_sync SET is_sync = 1 WHERE uuid = 'seed-http_sync-0'"));

    SyncModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QFuture<void> f = model.update();
    QCOMPARE(outcome(f), QString());
    // 4 rows in sync plus 3 in http_sync, less one sent row in each, makes 5.
    QCOMPARE(settled(model), 5);
    QCOMPARE(resets.count(), 1);

    QVERIFY(exec("DELETE FROM sync WHERE uuid = 'seed-sync-1'"));
    // The string argument makes no difference: the call recounts both tables as before, and the
    // row deleted behind the model's back brings 5 down to 4.
    QCOMPARE(outcome(model.update("anything")), QString());
    QCOMPARE(settled(model), 4);
    QCOMPARE(resets.count(), 2);
}

void TstSyncModel::kegsQueuedInsideAFlowTransaction()
{
    seedUnsent(2);
    EnvVariable<User> user(userWithId(42));
    SyncModel model(&user);
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 2);
    QSignalSpy inserted(&model, &SyncModel::inserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QList<Keg> kegs{keg("k-1", 30), keg("k-2", 50), keg("k-3", 20)};

    // Values collected on the worker and checked afterwards on the test's thread. QCOMPARE leaves
    // its function with a plain return, which a lambda returning Seen cannot do. The -1 defaults
    // differ from every expected count, so a value that was never filled in shows up.
    struct Seen
    {
        bool finished = false;
        QString outcome;
        int countInside = -1;
        QList<Sync> rowsInside;
        int countAfter = -1;
        int rowsAfter = -1;
    };
    const Seen seen = onWorker([&model, &kegs] {
        Seen s;
        SqlTransaction tx;
        tx.begin();
        // On a worker the statement runs on the caller's own connection, inside its transaction,
        // so the future is already finished when insert returns.
        QFuture<void> f = model.insert(kegs);
        s.finished = f.isFinished();
        s.outcome = outcome(f);
        s.countInside = model.rowCount();
        s.rowsInside = rowsHere();
        // Taking the transaction back after the insert succeeded is the point of the test: rows,
        // count and signal must all end up as if insert had not been called.
        tx.rollback();
        s.countAfter = model.rowCount();
        s.rowsAfter = here("SELECT COUNT(*) FROM sync").scalar().toInt();
        return s;
    });

    QVERIFY(seen.finished);
    QCOMPARE(seen.outcome, QString());
    // Not counted while the transaction is open.
    QCOMPARE(seen.countInside, 2);
    QCOMPARE(seen.rowsInside.size(), 5);
    QSet<QString> uuids;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 3; ++i) {
        // The two seeded rows occupy positions 0 and 1 with ids 1 and 2, so keg i is at position i
        // + 2 with id i + 3; the first keg is at position 2 with id 3.
        const Sync &r = seen.rowsInside.at(i + 2);
        QCOMPARE(r.id, quint64(i + 3));
        QVERIFY2(kRowUuid.match(r.uuid).hasMatch(), qPrintable(r.uuid));
        uuids.insert(r.uuid);
        QCOMPARE(r.entity_uuid, kegs.at(i).uuid);
        QCOMPARE(r.name, QStringLiteral("keg"));
        QCOMPARE(r.body, kegs.at(i).changedToJson());
        QCOMPARE(r.body.value("markcode").toString(), QStringLiteral("O'Neil %1 %2"));
        QCOMPARE(r.is_sync, false);
        QCOMPARE(r.updated_by, 42);
        // The row is stamped with the current time, not with the keg's updated_at of 200. The 60
        // seconds leave room for a slow run.
        QVERIFY(qAbs(r.updated_at - now) < 60);
    }
    // Every queued row gets a uuid of its own, even within one call.
    QCOMPARE(uuids.size(), 3);

    // Rows of a transaction that rolled back are never announced.
    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 0);

    // The rollback removed the rows; the count never had them.
    QCOMPARE(seen.rowsAfter, 2);
    QCOMPARE(seen.countAfter, 2);
    QCOMPARE(settled(model), 2);
    QCOMPARE(model.rowCount(), unsentInTables());
    // Not even a reset may arrive, since the count did not change at any moment.
    QCOMPARE(settledResets(resets), 0);
}

void TstSyncModel::committedFlowKeepsRowsAndCount()
{
    SyncModel model;
    QSignalSpy inserted(&model, &SyncModel::inserted);
    const auto [inside, announcedInside] = onWorker([&model, &inserted] {
        SqlTransaction tx;
        tx.begin();
        model.insert(keg("k-1", 1)).waitForFinished();
        const QList<Sync> rows = rowsHere();
        // Read while the transaction is still open, to show that inserted waits for the commit and
        // not merely for the statement.
        const qsizetype announcedSoFar = inserted.count();
        tx.commit();
        // A later rollback on the same connection takes nothing back.
        SqlTransaction other;
        other.begin();
        other.rollback();
        return std::make_pair(rows, announcedSoFar);
    });
    // Not announced while the transaction was open.
    QCOMPARE(announcedInside, 0);
    QCOMPARE(settled(model), 1);
    QCOMPARE(unsentInTables(), 1);
    // Announced once after the commit, with the row as stored.
    QTRY_COMPARE(inserted.count(), 1);
    const QList<Sync> announced = inserted.first().first().value<QList<Sync>>();
    QCOMPARE(announced.size(), 1);
    QCOMPARE(inside.size(), 1);
    // The announced row carries id 0, because the id is assigned by the table. The stored copy is
    // set to 0 as well, so that sameRow compares everything else.
    Sync stored = inside.first();
    stored.id = 0;
    QVERIFY(sameRow(announced.first(), stored));
    // Gives a second, unwanted announcement time to arrive before the spy is counted again.
    QTest::qWait(20);
    QCOMPARE(inserted.count(), 1);
}

void TstSyncModel::typedInsertOfCoreRecords_data()
{
    // The data rows hold functions, not values, so every entity type the model accepts goes
    // through the same checks, singly or as a list.
    QTest::addColumn<TypedCall>("call");
    QTest::newRow("Order") << one<Order>();
    QTest::newRow("Receipt") << one<Receipt>();
    QTest::newRow("Receipt list") << list<Receipt>();
    QTest::newRow("ReceiptItem") << one<ReceiptItem>();
    QTest::newRow("ReceiptItem list") << list<ReceiptItem>();
    QTest::newRow("Shift") << one<Shift>();
    QTest::newRow("Shift list") << list<Shift>();
    QTest::newRow("ShiftTransaction") << one<ShiftTransaction>();
    QTest::newRow("ShiftAmount list") << list<ShiftAmount>();
    QTest::newRow("Client") << one<Client>();
    QTest::newRow("Menu") << one<Menu>();
    QTest::newRow("KktTask") << one<KktTask>();
    QTest::newRow("Keg") << one<Keg>();
    QTest::newRow("Keg list") << list<Keg>();
    QTest::newRow("KegAction") << one<KegAction>();
    QTest::newRow("KegAction list") << list<KegAction>();
    QTest::newRow("ReceiptItemRecipeChange list") << list<ReceiptItemRecipeChange>();
}

void TstSyncModel::typedInsertOfCoreRecords()
{
    QFETCH(TypedCall, call);
    EnvVariable<User> user(userWithId(9));
    SyncModel model(&user);
    QSignalSpy inserted(&model, &SyncModel::inserted);

    const auto [future, expected] = call(model);
    QCOMPARE(outcome(future), QString());
    // Read after outcome() has waited for the future; before that the rows might not be there yet.
    const QList<Sync> stored = outboxRows();
    QCOMPARE(stored.size(), expected.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i).entity_uuid, expected.at(i).entity);
        QCOMPARE(stored.at(i).name, expected.at(i).name);
        QCOMPARE(stored.at(i).body, expected.at(i).body);
        // The body repeats the record's uuid and must agree with the entity_uuid column.
        QCOMPARE(stored.at(i).body.value("uuid").toString(), expected.at(i).entity);
        QCOMPARE(stored.at(i).updated_by, 9);
    }
    QCOMPARE(settled(model), int(expected.size()));
    // One call gives one signal however many records it takes: a list of three is announced once,
    // with three rows.
    QCOMPARE(settledResets(inserted), 1);
    QCOMPARE(inserted.first().first().value<QList<Sync>>().size(), expected.size());
}

void TstSyncModel::kktTaskIsQueuedUnderItsOwnUuid()
{
    KktTask task;
    task.set_uuid("task-own");
    // KktTask has a uuid member of its own that hides the one in SyncEntityV2. The cast reaches
    // the hidden base field and gives it a different value, so a model that reads the uuid through
    // the base class would queue "base-field".
    static_cast<SyncEntityV2 &>(task).uuid = QStringLiteral("base-field");
    task.set_kkt_uuid("kkt-1");
    SyncModel model;
    QCOMPARE(outcome(model.insert(task)), QString());
    const Sync stored = outboxRows().first();
    QCOMPARE(stored.entity_uuid, QStringLiteral("task-own"));
    QCOMPARE(stored.body.value("uuid").toString(), QStringLiteral("task-own"));
    QCOMPARE(stored.name, QStringLiteral("kkt_task"));
    QCOMPARE(stored.body.value("kkt_uuid").toString(), QStringLiteral("kkt-1"));
}

void TstSyncModel::emptyListResetsAndAnnouncesNothingStored()
{
    seedUnsent(1);
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 1);
    QSignalSpy inserted(&model, &SyncModel::inserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Nothing has to be written, so the future is finished on return. The reset and an inserted
    // signal with an empty list still take place, and the count stays at 1.
    QFuture<void> f = model.insert(QList<Keg>());
    QVERIFY(f.isFinished());
    QCOMPARE(resets.count(), 1);  // on the model's thread: at once
    QCOMPARE(inserted.count(), 1);
    QVERIFY(inserted.first().first().value<QList<Sync>>().isEmpty());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(count("sync"), 1);
}

void TstSyncModel::sameRecordTwiceGivesTwoRows()
{
    Keg k;
    k.set_uuid("k-1");  // nothing marked: the body holds the three fixed keys
    SyncModel model;
    // The queue does not merge equal changes: both copies get a row, with the same body but
    // different row uuids.
    QCOMPARE(outcome(model.insert(QList<Keg>{k, k})), QString());
    const QList<Sync> stored = outboxRows();
    QCOMPARE(stored.size(), 2);
    QVERIFY(stored.at(0).uuid != stored.at(1).uuid);
    // With nothing else marked, the body still holds uuid, created_at and updated_at, the times
    // being 0 because they were never set.
    QCOMPARE(stored.at(0).body, (QJsonObject{{"uuid", "k-1"}, {"created_at", 0}, {"updated_at", 0}}));
    QCOMPARE(stored.at(1).body, stored.at(0).body);
}

void TstSyncModel::updatedByIsTheUserLoggedInWhenQueued()
{
    EnvVariable<User> user;
    SyncModel model(&user);
    SyncModel withoutUser(nullptr);
    // Nobody is logged in yet, so this row gets 0. The model reads the user at each call and not
    // once at construction, which the change to user 7 below makes visible.
    QCOMPARE(outcome(model.insert(keg("a", 1))), QString());
    user.set(userWithId(7));
    QCOMPARE(outcome(model.insert(keg("b", 1))), QString());
    // A call from a worker has to see the same logged-in user as one from the test's thread.
    QCOMPARE(outcome(onWorker([&model] { return model.insert(keg("c", 1)); })), QString());
    QCOMPARE(outcome(withoutUser.insert(keg("d", 1))), QString());
    TestDevice device;
    device.uuid = "p-1";
    QCOMPARE(outcome(model.insert(&device, false)), QString());
    // a was queued before the login and d by a model without a user source, hence 0 for both; b, c
    // and the device row were queued under user 7.
    QCOMPARE(column("sync", "entity_uuid || ':' || updated_by"), (QStringList{"a:0", "b:7", "c:7", "d:0", "p-1:7"}));
}

void TstSyncModel::guiThreadCallFinishesLater()
{
    SyncModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QFuture<void> f = model.insert(QList<Keg>{keg("k-1", 1), keg("k-2", 2)});
    // Off a worker, the future has to be waited for: the rows can be counted in the table only
    // once it has finished.
    QCOMPARE(outcome(f), QString());
    QCOMPARE(count("sync"), 2);
    QCOMPARE(settled(model), 2);
    // Two records in one call cause a single reset, not one for each.
    QCOMPARE(settledResets(resets), 1);
}

void TstSyncModel::insertedReachesGuiReceiversAfterTheReset()
{
    SyncModel model;
    QObject receiver;
    QStringList events;
    // The receiver serves as the context object, so its lambdas run on the receiver's thread
    // although the insert is called from a worker. Both record the count they see at that moment.
    connect(&model, &QAbstractItemModel::modelReset, &receiver,
            [&] { events << QStringLiteral("reset:%1").arg(model.rowCount()); });
    connect(&model, &SyncModel::inserted, &receiver, [&](const QList<Sync> &rows) {
        events << QStringLiteral("inserted:%1:%2").arg(rows.size()).arg(model.rowCount());
    });
    onWorker([&model] {
        model.insert(QList<Keg>{keg("k-1", 1), keg("k-2", 2)});
        return 0;
    });
    // The text fixes order and state together: the count is already 2 when the reset arrives, and
    // the announcement follows with 2 rows and a count of 2.
    QTRY_COMPARE(events, (QStringList{"reset:2", "inserted:2:2"}));
}

void TstSyncModel::modelDestroyedBeforeTheStatementEnds()
{
    auto model = std::make_unique<SyncModel>();
    QFuture<void> f = model->insert(keg("k-1", 1));
    QFuture<void> g = model->synced({"x"});
    QFuture<void> h = model->update();
    // Destroys the model while its three futures may still be running. They must end without an
    // error, and the queued row must still reach the table, so the work may not depend on the
    // model being alive.
    model.reset();
    QCOMPARE(outcome(f), QString());
    QCOMPARE(outcome(g), QString());
    QCOMPARE(outcome(h), QString());
    QCOMPARE(count("sync"), 1);
}

void TstSyncModel::deviceRowCarriesFullJson_data()
{
    QTest::addColumn<bool>("silent");
    // silent suppresses the inserted signal and nothing else: the row is stored and counted in
    // both cases.
    QTest::newRow("announced") << false;
    QTest::newRow("silent") << true;
}

void TstSyncModel::deviceRowCarriesFullJson()
{
    QFETCH(bool, silent);
    SyncModel model;
    QSignalSpy inserted(&model, &SyncModel::inserted);
    TestDevice device(QStringLiteral("kkt"));
    device.uuid = "kkt-1";
    device.name = "O'Neil %1 %2";
    device.data = "{\"port\":5555}";
    QCOMPARE(outcome(model.insert(&device, silent)), QString());

    const QList<Sync> stored = outboxRows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().entity_uuid, QStringLiteral("kkt-1"));
    QCOMPARE(stored.first().name, QStringLiteral("kkt"));
    // A device is queued with its full toJson(), unlike the typed records, whose body holds the
    // marked fields.
    QCOMPARE(stored.first().body, device.toJson());
    QVERIFY(kRowUuid.match(stored.first().uuid).hasMatch());
    QCOMPARE(stored.first().updated_by, 0);
    QCOMPARE(settled(model), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(inserted.count(), silent ? 0 : 1);
    if (!silent) {
        const QList<Sync> rows = inserted.first().first().value<QList<Sync>>();
        QCOMPARE(rows.size(), 1);
        // Announced rows have id 0, so the stored id is cleared before the comparison.
        Sync expected = stored.first();
        expected.id = 0;
        QVERIFY(sameRow(rows.first(), expected));
    }

    // No record: nothing is queued and the caller is told.
    LogCapture log;
    // The cast picks the overload for a device pointer. A null pointer gives a failed future and
    // one log record, while table and count stay as they were.
    QCOMPARE(outcome(model.insert(static_cast<SyncEntity *>(nullptr), silent)),
             QStringLiteral("AppException: Неизвестная ошибка"));
    QCOMPARE(log.records().size(), 1);
    QCOMPARE(count("sync"), 1);
    QCOMPARE(settled(model), 1);
}

void TstSyncModel::readyRowsAreQueuedAsTheyAre_data()
{
    QTest::addColumn<ModelCall>("call");
    QTest::addColumn<QString>("table");
    // The second row is already marked as sent, to show that the flag is stored as given and not
    // reset to unsent.
    const QList<Sync> rows{row("peer-1", "e-1", "receipt_item", {{"a", "it's %1"}}, false, 3, 1700000000),
                           row("peer-2", "e-2", "order", {}, true, 4, 1700000001)};
    QTest::newRow("insert") << ModelCall([rows](SyncModel &m) { return m.insert(rows); }) << "sync";
    QTest::newRow("insertMqttSyncs") << ModelCall([rows](SyncModel &m) { return m.insertMqttSyncs(rows); }) << "sync";
    // The same rows, but stored in http_sync; the other two calls both write to sync.
    QTest::newRow("insertHttpSyncs") << ModelCall([rows](SyncModel &m) { return m.insertHttpSyncs(rows); })
                                     << "http_sync";
}

void TstSyncModel::readyRowsAreQueuedAsTheyAre()
{
    QFETCH(ModelCall, call);
    QFETCH(QString, table);
    SyncModel model;
    QSignalSpy inserted(&model, &SyncModel::inserted);
    QCOMPARE(outcome(call(model)), QString());
    const QList<Sync> stored = outboxRows(table);
    QCOMPARE(stored.size(), 2);
    Sync first = row("peer-1", "e-1", "receipt_item", {{"a", "it's %1"}}, false, 3, 1700000000);
    // The table is new, so its first row gets id 1. Uuid, time and user must be those of the
    // passed row, not freshly made.
    first.id = 1;
    QVERIFY(sameRow(stored.at(0), first));
    // Two rows were passed and two are counted, although one of them is already sent; a later
    // update() would count just the unsent one.
    QCOMPARE(stored.at(1).is_sync, true);
    // The count grows by the rows passed.
    QCOMPARE(settled(model), 2);
    QCoreApplication::sendPostedEvents();
    // Rows that come in ready are not announced, in contrast to the typed and the device inserts.
    QCOMPARE(inserted.count(), 0);
}

void TstSyncModel::sentMarksCountOnlyRowsThatLeftTheQueue_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("left");
    for (const QString table : {"sync", "http_sync"}) {
        const QString p = QStringLiteral("seed-%1-").arg(table);
        QTest::addRow("%s: two rows", qPrintable(table)) << table << QStringList{p + "0", p + "1"} << QStringList{} << 3;
        // The first call takes 5 down to 3. The second names the same two rows, which have already
        // left the queue, and must not lower the count again.
        QTest::addRow("%s: the same rows twice", qPrintable(table))
            << table << QStringList{p + "0", p + "1"} << QStringList{p + "1", p + "0"} << 3;
        // An unknown uuid changes nothing, so only the second call counts: 5 - 1 = 4.
        QTest::addRow("%s: unknown uuid", qPrintable(table)) << table << QStringList{"nope"} << QStringList{p + "4"} << 4;
        // Seven uuids for five rows: one is repeated and "x" does not exist. Subtracting the
        // length of the list would give -2 instead of 0.
        QTest::addRow("%s: all and more", qPrintable(table))
            << table << QStringList{p + "0", p + "1", p + "2", p + "3", p + "4", p + "4", "x"} << QStringList{p + "2"}
            << 0;
    }
}

void TstSyncModel::sentMarksCountOnlyRowsThatLeftTheQueue()
{
    QFETCH(QString, table);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, left);
    seedUnsent(5, table);
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 5);

    const auto mark = [&](const QStringList &uuids) {
        return table == "sync" ? model.synced(uuids) : model.httpSynced(uuids);
    };
    QCOMPARE(outcome(mark(first)), QString());
    // The second mark comes from a worker, so the count has to be right across both threads.
    QCOMPARE(outcome(onWorker([&] { return mark(second); })), QString());
    QCOMPARE(settled(model), left);
    // The count is kept by adding and subtracting, so it is checked against a fresh count of the
    // tables.
    QCOMPARE(unsentInTables(), left);
}

void TstSyncModel::rolledBackMarksAndRemovalsNeverCount()
{
    seedUnsent(3);
    QCOMPARE(outcome(SyncRepo::insertHttpSync({row("h-1", "doc-1", "doc"), row("h-2", "doc-1", "doc")})), QString());
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 5);

    // Three changes that would alter the count if they were committed: two marks, two removed rows
    // and one new row, 5 - 2 - 2 + 1 = 2. Both readings must be 5 instead.
    const auto counts = onWorker([&model] {
        SqlTransaction tx;
        tx.begin();
        model.synced({"seed-sync-0", "seed-sync-1"});
        model.removeHttpEntity("doc-1");
        model.insert(keg("k", 1));
        const int inside = model.rowCount();
        tx.rollback();
        return std::make_pair(inside, model.rowCount());
    });
    // Inside the transaction the count waits for its commit.
    QCOMPARE(counts.first, 5);
    QCOMPARE(counts.second, 5);
    QCOMPARE(settled(model), 5);
    QCOMPARE(unsentInTables(), 5);
}

void TstSyncModel::readersGiveUnsentRowsOldestFirst_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    for (const QString table : {"sync", "http_sync"}) {
        const QString p = QStringLiteral("seed-%1-").arg(table);
        // seedUnsent writes rows 0 to 3 and the test marks row 1 as sent, so the full answer is 0,
        // 2, 3 in queue order.
        QTest::addRow("%s: limit 0", qPrintable(table)) << table << 0 << QStringList{};
        QTest::addRow("%s: limit 2", qPrintable(table)) << table << 2 << QStringList{p + "0", p + "2"};
        QTest::addRow("%s: limit above the rows", qPrintable(table))
            << table << 500 << QStringList{p + "0", p + "2", p + "3"};
        // SQLite treats a negative LIMIT as no limit, so -1 returns the same rows as 500.
        QTest::addRow("%s: negative limit", qPrintable(table)) << table << -1 << QStringList{p + "0", p + "2", p + "3"};
    }
}

void TstSyncModel::readersGiveUnsentRowsOldestFirst()
{
    QFETCH(QString, table);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    seedUnsent(4, "sync");
    // Both tables are filled in every case, so a reader that looks at the wrong one returns
    // foreign uuids instead of an empty list.
    seedUnsent(4, "http_sync");
    QVERIFY(exec(QStringLiteral("UPDATE %1 SET is_sync = 1 WHERE uuid = 'seed-%1-1'").arg(table)));
    // The doubled quote is SQL's way of writing one quote, so the stored body is {"k":"O'Neil"}.
    // Values are set on row 0 because it comes first in every non-empty answer.
    QVERIFY(exec(QStringLiteral("UPDATE %1 SET body = '{\"k\":\"O''Neil\"}', updated_by = 5, updated_at = 6 "
                                "WHERE uuid = 'seed-%1-0'")
                     .arg(table)));
    SyncModel model;
    QFuture<QList<Sync>> f = table == "sync" ? model.unsyncEnities(limit) : model.unsyncHttpEntities(limit);
    QCOMPARE(outcome(f), QString());
    const QList<Sync> rows = f.result();
    QStringList uuids;
    for (const Sync &s : rows) {
        uuids << s.uuid;
        // Rows read from the table carry their real id, unlike announced rows, where it is 0.
        QVERIFY(s.id > 0);
        QCOMPARE(s.is_sync, false);
    }
    QCOMPARE(uuids, expected);
    if (!rows.isEmpty()) {
        QCOMPARE(rows.first().body, (QJsonObject{{"k", "O'Neil"}}));
        QCOMPARE(rows.first().updated_by, 5);
        QCOMPARE(rows.first().updated_at, qint64(6));
        QCOMPARE(rows.first().name, QStringLiteral("order"));
    }
}

void TstSyncModel::rowsForPeersCarryTheRestOfTheirRecords_data()
{
    // How the row reaches a sender: announced after a flow's commit on a
    // worker, announced from the GUI thread, or read for a catch-up.
    QTest::addColumn<QString>("path");
    QTest::newRow("announced after a worker's commit") << QStringLiteral("worker");
    QTest::newRow("announced from the GUI thread") << QStringLiteral("gui");
    QTest::newRow("read for a catch-up") << QStringLiteral("read");
}

void TstSyncModel::rowsForPeersCarryTheRestOfTheirRecords()
{
    QFETCH(QString, path);
    // init does not create this table; only this test needs stored status records.
    QVERIFY(createTables(m_db->db(), {"receipt_item_status_at"}));
    // The dish's status record as this terminal holds it after the cook's
    // move to "ready"; the change carries the ready time only.
    here(QStringLiteral("INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, preparing_at, ready_at, "
                        "created_by, created_at, updated_at) VALUES ('st-1', 'dish-1', 500, 600, 71, 500, 600)"));
    // Confirms that the stored record is in place, since without it the held fields would be empty
    // and the later comparison would mislead.
    QCOMPARE(count("receipt_item_status_at", "uuid = 'st-1'"), 1);
    ReceiptItemStatusAt change;
    change.set_uuid(QStringLiteral("st-1"));
    change.set_ready_at(600);
    change.set_created_at(500);
    change.set_updated_at(600);
    // A change of a record not stored here goes as it is.
    ReceiptItemStatusAt unknown;
    unknown.set_uuid(QStringLiteral("st-2"));
    unknown.set_ready_at(600);
    unknown.set_created_at(500);
    unknown.set_updated_at(600);
    const QList<ReceiptItemStatusAt> changes{change, unknown};

    // Both changes go through one insert call, so the rows come back in the same order on every
    // path: st-1 first, then st-2.
    SyncModel model;
    QSignalSpy inserted(&model, &SyncModel::inserted);
    QList<Sync> rows;
    if (path == QLatin1String("worker")) {
        QCOMPARE(outcome(onWorker([&model, &changes] {
                     SqlTransaction tx;
                     tx.begin();
                     // The insert runs inside the worker's transaction, so the announcement, and
                     // with it the held fields, can only arrive after the commit below.
                     QFuture<void> f = model.insert(changes);
                     f.waitForFinished();
                     tx.commit();
                     return f;
                 })),
                 QString());
    } else if (path == QLatin1String("gui")) {
        QCOMPARE(outcome(model.insert(changes)), QString());
    } else {
        QCOMPARE(outcome(model.insert(changes)), QString());
        // Waits until the insert has been announced, so the rows are certain to be committed
        // before they are read back.
        QVERIFY(QTest::qWaitFor([&] { return inserted.count() == 1; }, 5000));
        const QFuture<QList<Sync>> read = model.unsyncEntitiesAfter(0, 10);
        QVERIFY(waitForFinished(read));
        rows = read.result();
    }
    if (path != QLatin1String("read")) {
        QVERIFY(QTest::qWaitFor([&] { return inserted.count() == 1; }, 5000));
        rows = inserted.first().first().value<QList<Sync>>();
    }
    QCOMPARE(rows.size(), 2);
    // Not stored: the body is the change alone.
    QCOMPARE(rows.at(0).body, change.changedToJson());
    // held contains what the stored record has and the change lacks. ready_at, created_at and
    // updated_at are already in the body, so they are not repeated; the dish, preparing_at and the
    // creator are added.
    QCOMPARE(rows.at(0).held, (QJsonObject{{"receipt_item_uuid", "dish-1"}, {"preparing_at", 500}, {"created_by", 71}}));
    // No st-2 is stored, so there is nothing to add.
    QCOMPARE(rows.at(1).held, QJsonObject());
}

void TstSyncModel::olderUnsentRowsOfTheSameRecords_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    // r1 and r5 are older unsent rows of e-a in order. r3 belongs to another table, r4 is sent and
    // r7 is newer, so all three stay out.
    QTest::addRow("a row just queued") << QStringList{"r6"} << 100 << QStringList{"r1", "r5"};
    // r5 is older than r6 but is itself part of the given set, so r1 alone remains.
    QTest::addRow("two rows of one record") << QStringList{"r5", "r6"} << 100 << QStringList{"r1"};
    // r2 is the one row of e-b and has nothing before it; the answer comes entirely from r6.
    QTest::addRow("rows of two records") << QStringList{"r2", "r6"} << 100 << QStringList{"r1", "r5"};
    QTest::addRow("the oldest row") << QStringList{"r1"} << 100 << QStringList{};
    // With room for one row the oldest is returned, not the one nearest to r6.
    QTest::addRow("within the limit") << QStringList{"r6"} << 1 << QStringList{"r1"};
    QTest::addRow("a row not stored") << QStringList{"gone"} << 100 << QStringList{};
}

void TstSyncModel::olderUnsentRowsOfTheSameRecords()
{
    QFETCH(QStringList, set);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    // e-a's rows of `order`, one sent, one of another table with the same
    // entity uuid, and one newer than r6; e-b's one row.
    QCOMPARE(outcome(SyncRepo::insert({row("r1", "e-a", "order"), row("r2", "e-b", "order"),
                                       row("r3", "e-a", "receipt"), row("r4", "e-a", "order", {}, true),
                                       row("r5", "e-a", "order"), row("r6", "e-a", "order"),
                                       row("r7", "e-a", "order")})),
             QString());
    // Maps each row used in the data to its record. "gone" names an existing record, so its empty
    // answer comes from the row itself not being stored.
    const QHash<QString, QString> entities{{"r1", "e-a"}, {"r2", "e-b"}, {"r5", "e-a"}, {"r6", "e-a"}, {"gone", "e-a"}};
    QList<Sync> rows;
    // As announced: id 0.
    for (const QString &uuid : set)
        rows << row(uuid, entities.value(uuid), "order");
    // The given rows have id 0, so their place in the queue can only be found through their uuid.
    SyncModel model;
    QFuture<QList<Sync>> f = model.unsentOfEntities(rows, limit);
    QCOMPARE(outcome(f), QString());
    QStringList uuids;
    for (const Sync &s : f.result()) {
        uuids << s.uuid;
        QVERIFY(s.id > 0);
    }
    QCOMPARE(uuids, expected);
}

void TstSyncModel::readerFailurePassesOn()
{
    QVERIFY(exec("DROP TABLE http_sync"));
    SyncModel model;
    LogCapture log;
    // Reading errors go to the caller through the future and leave no log record, whereas the
    // marking and purging calls log and absorb theirs.
    QVERIFY(outcome(model.unsyncHttpEntities(10)).startsWith("DBException"));
    // The sync table is untouched, so its reader still works and returns without an error.
    QCOMPARE(outcome(model.unsyncEnities(10)), QString());
    QVERIFY(log.records().isEmpty());
}

void TstSyncModel::purgeKeepsNewestSentAndAllUnsent()
{
    // 5,003 sent rows with 10 unsent ones among them.
    QList<Sync> rows;
    for (int i = 0; i < 5013; ++i) {
        // True for i = 7, 507 and so on up to 4507, ten rows in all. The bound keeps out 5007,
        // which would be an eleventh, so 5013 - 10 = 5003 rows are sent.
        const bool unsent = i % 500 == 7 && i < 5000;
        rows << row(QStringLiteral("r-%1").arg(i), "e", "order", {}, !unsent);
    }
    QCOMPARE(outcome(SyncRepo::insert(rows)), QString());
    QCOMPARE(count("sync", "is_sync = 1"), 5003);
    QCOMPARE(outcome(SyncRepo::insertHttpSync({row("h-1", "d", "doc", {}, true), row("h-2", "d", "doc")})), QString());

    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    // 10 unsent rows in sync and h-2 in http_sync; sent rows do not count.
    QCOMPARE(settled(model), 11);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(outcome(model.removeOldEntity()), QString());

    QCOMPARE(count("sync", "is_sync = 0"), 10);
    // 5003 sent rows less the newest 5000 leaves three to delete.
    QCOMPARE(count("sync", "is_sync = 1"), 5000);
    // The three oldest sent rows went.
    QCOMPARE(column("sync", "uuid", "id <= 4"), (QStringList{"r-3"}));
    QCOMPARE(column("sync", "uuid", "is_sync = 0").size(), 10);
    // In http_sync the sent row goes although it is the newest sent one there, so the reserve of
    // 5000 belongs to sync alone.
    QCOMPARE(column("http_sync", "uuid"), QStringList{"h-2"});
    QCoreApplication::sendPostedEvents();
    // The purge removes sent rows, which were never part of the count, so there is nothing to
    // announce.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.rowCount(), 11);
}

void TstSyncModel::removeHttpEntityDropsEveryRowOfTheDocument()
{
    QCOMPARE(outcome(SyncRepo::insertHttpSync({row("h-1", "doc-1", "doc", {}, true), row("h-2", "doc-1", "doc"),
                                               row("h-3", "doc-1", "doc"), row("h-4", "doc-2", "doc"),
                                               row("h-5", "doc-1' OR '1'='1", "doc")})),
             QString());
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    // Of the five rows h-1 is already sent, which leaves 4.
    QCOMPARE(settled(model), 4);
    QCOMPARE(outcome(model.removeHttpEntity("doc-1")), QString());
    // All rows of doc-1 go, sent or not. The document id of h-5 merely begins with the same text
    // and must not match.
    QCOMPARE(column("http_sync", "uuid"), (QStringList{"h-4", "h-5"}));
    // Three rows were deleted but the count falls by two, since h-1 was not counted. A model that
    // subtracts the number of deleted rows would report 1.
    QCOMPARE(settled(model), 2);
    QCOMPARE(unsentInTables(), 2);
}

void TstSyncModel::readOnlyModeDoesNothing_data()
{
    QTest::addColumn<ModelCall>("call");
    const QList<Sync> rows{row("x-1", "e", "order")};
    QTest::newRow("insert rows") << ModelCall([rows](SyncModel &m) { return m.insert(rows); });
    QTest::newRow("insertMqttSyncs") << ModelCall([rows](SyncModel &m) { return m.insertMqttSyncs(rows); });
    QTest::newRow("insertHttpSyncs") << ModelCall([rows](SyncModel &m) { return m.insertHttpSyncs(rows); });
    QTest::newRow("synced") << ModelCall([](SyncModel &m) { return m.synced({"seed-sync-0"}); });
    QTest::newRow("httpSynced") << ModelCall([](SyncModel &m) { return m.httpSynced({"seed-http_sync-0"}); });
    QTest::newRow("device insert") << ModelCall([](SyncModel &m) {
        // The model receives a pointer, so the device is static and stays alive after the lambda
        // has returned.
        static TestDevice d;
        d.uuid = "p";
        return m.insert(&d, false);
    });
    QTest::newRow("typed one") << ModelCall([](SyncModel &m) { return m.insert(keg("k", 1)); });
    QTest::newRow("typed list") << ModelCall([](SyncModel &m) { return m.insert(QList<Keg>{keg("k", 1)}); });
    QTest::newRow("typed empty list") << ModelCall([](SyncModel &m) { return m.insert(QList<Order>()); });
    QTest::newRow("update") << ModelCall([](SyncModel &m) { return m.update(); });
    QTest::newRow("removeOldEntity") << ModelCall([](SyncModel &m) { return m.removeOldEntity(); });
    QTest::newRow("removeHttpEntity") << ModelCall([](SyncModel &m) { return m.removeHttpEntity("e-0"); });
    // Converting to QFuture<void> drops the result so that the reader fits ModelCall; the lists
    // themselves are checked separately at the end of the test.
    QTest::newRow("unsyncEnities") << ModelCall([](SyncModel &m) { return QFuture<void>(m.unsyncEnities(10)); });
    QTest::newRow("unsyncHttpEntities")
        << ModelCall([](SyncModel &m) { return QFuture<void>(m.unsyncHttpEntities(10)); });
}

void TstSyncModel::readOnlyModeDoesNothing()
{
    QFETCH(ModelCall, call);
    seedUnsent(2);
    seedUnsent(2, "http_sync");
    QVERIFY(exec("UPDATE sync SET is_sync = 1 WHERE uuid = 'seed-sync-1'"));
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    // One unsent row in sync and two in http_sync.
    QCOMPARE(settled(model), 3);
    // A dump of the whole database, so a change in any table or column would be noticed and not
    // just a different number of rows.
    const QString before = dbtest::dump(m_db->db());

    model.setReadOnly(true);
    QVERIFY(model.isReadOnly());
    QSignalSpy inserted(&model, &SyncModel::inserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    LogCapture log;
    QFuture<void> f = call(model);
    // Callers wait on the future as usual, so in read-only mode it has to be finished, and not
    // cancelled, from the start.
    QVERIFY(f.isFinished());
    QVERIFY(!f.isCanceled());
    // The same holds on a worker, where the call takes the other path.
    QFuture<void> g = onWorker([&] { return call(model); });
    QVERIFY(g.isFinished());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dbtest::dump(m_db->db()), before);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(resets.count(), 0);
    QVERIFY(log.records().isEmpty());
    // The readers give finished empty lists.
    QFuture<QList<Sync>> unsent = model.unsyncEnities(10);
    QFuture<QList<Sync>> unsentHttp = model.unsyncHttpEntities(10);
    QVERIFY(unsent.isFinished() && unsent.result().isEmpty());
    QVERIFY(unsentHttp.isFinished() && unsentHttp.result().isEmpty());

    // Writable again, the same call does its work.
    model.setReadOnly(false);
    // Shows that the call was held back by the mode alone and not by unusable arguments.
    QCOMPARE(outcome(call(model)), QString());
}

void TstSyncModel::failedQueueingIsLoggedAndFailsTheFuture_data()
{
    QTest::addColumn<ModelCall>("call");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("op");
    // Two rows, so a failing list is seen to produce one log record for the call and not one for
    // each row.
    const QList<Sync> rows{row("x-1", "e", "order"), row("x-2", "e", "order")};
    QTest::newRow("insert rows") << ModelCall([rows](SyncModel &m) { return m.insert(rows); }) << "sync" << "save";
    QTest::newRow("insertMqttSyncs") << ModelCall([rows](SyncModel &m) { return m.insertMqttSyncs(rows); }) << "sync"
                                     << "save";
    QTest::newRow("insertHttpSyncs") << ModelCall([rows](SyncModel &m) { return m.insertHttpSyncs(rows); })
                                     << "http_sync" << "save";
    QTest::newRow("device insert") << ModelCall([](SyncModel &m) {
        static TestDevice d;
        d.uuid = "p";
        return m.insert(&d, false);
    }) << "sync" << "save";
    QTest::newRow("typed one") << ModelCall([](SyncModel &m) { return m.insert(keg("k", 1)); }) << "sync" << "save";
    QTest::newRow("typed list") << ModelCall([](SyncModel &m) { return m.insert(QList<Keg>{keg("k", 1), keg("l", 2)}); })
                                << "sync" << "save";
    // A withdrawal that did not happen fails its flow like a failed queueing.
    QTest::newRow("removeHttpEntity") << ModelCall([](SyncModel &m) { return m.removeHttpEntity("d"); })
                                      << "http_sync" << "remove";
}

void TstSyncModel::failedQueueingIsLoggedAndFailsTheFuture()
{
    QFETCH(ModelCall, call);
    QFETCH(QString, table);
    QFETCH(QString, op);
    seedUnsent(1);
    SyncModel model;
    // The count is loaded while the table still exists; after the drop it must stay at 1, which
    // shows that a failed call neither adds nor subtracts.
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 1);
    QVERIFY(exec(QStringLiteral("DROP TABLE %1").arg(table)));

    QSignalSpy inserted(&model, &SyncModel::inserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (const bool worker : {false, true}) {
        LogCapture log;
        // The failure has to look the same to both kinds of caller: on the test's thread the
        // statement ends later, on a worker before the call returns.
        QFuture<void> f = worker ? onWorker([&] { return call(model); }) : call(model);
        const QString result = outcome(f);
        QVERIFY2(result.startsWith(QStringLiteral("DBException: no such table: %1").arg(table)), qPrintable(result));
        QCOMPARE(log.records().size(), 1);
        const dbtest::LogRecord r = log.records().first();
        QCOMPARE(r.level, 3);
        QCOMPARE(r.file, QStringLiteral("syncmodel.cpp"));
        // The expected text is built from the exception in the future itself, so the log and the
        // caller are known to report the same error.
        QCOMPARE(r.text, failureRecord(op, f));
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(resets.count(), 0);
}

void TstSyncModel::failedQueueingRollsTheFlowBack()
{
    SyncModel model;
    LogCapture log;
    const auto [countBefore, result] = onWorker([&model] {
        int countBefore = -1;
        try {
            // Declared inside the try block, so an exception destroys the transaction before the
            // handler runs, and leaving it uncommitted rolls everything back.
            SqlTransaction tx;
            tx.begin();
            Order o;
            o.set_uuid("o-1");
            // The order and its queued row are written in one transaction; the test is about
            // neither surviving without the other.
            EntityRepo::insert(o).waitForFinished();
            model.insert(o).waitForFinished();
            countBefore = model.rowCount();
            // A row the table refuses (no name): the flow's wait throws.
            model.insert(QList<Sync>{row("x", "o-1", QString())}).waitForFinished();
            // Reached only if every wait above returned normally; the refused row throws before
            // this line.
            tx.commit();
        } catch (const AppException &e) {
            return std::make_pair(countBefore, e.description());
        }
        return std::make_pair(countBefore, QString());
    });
    // The order's row was queued successfully by then, but uncommitted rows are not counted.
    QCOMPARE(countBefore, 0);
    QVERIFY2(result.contains("NOT NULL constraint failed: sync.name"), qPrintable(result));
    // One record for the refused row; the two earlier writes succeeded and log nothing.
    QCOMPARE(log.records().size(), 1);
    QCOMPARE(count("order"), 0);
    QCOMPARE(count("sync"), 0);
    QCOMPARE(settled(model), 0);
}

void TstSyncModel::otherFailuresAreLoggedAndAbsorbed_data()
{
    QTest::addColumn<ModelCall>("call");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("op");
    QTest::newRow("synced") << ModelCall([](SyncModel &m) { return m.synced({"seed-sync-0"}); }) << "sync" << "sync";
    QTest::newRow("httpSynced") << ModelCall([](SyncModel &m) { return m.httpSynced({"a"}); }) << "http_sync"
                                << "sync";
    // update() reads both tables, so losing http_sync alone is enough to make it fail; the
    // operation is logged as "load".
    QTest::newRow("update") << ModelCall([](SyncModel &m) { return m.update(); }) << "http_sync" << "load";
    QTest::newRow("removeOldEntity, first statement")
        << ModelCall([](SyncModel &m) { return m.removeOldEntity(); }) << "sync" << "remove";
    // Dropping http_sync lets the statement on sync succeed and makes the following one fail; the
    // future must still end without an error.
    QTest::newRow("removeOldEntity, second statement")
        << ModelCall([](SyncModel &m) { return m.removeOldEntity(); }) << "http_sync" << "remove";
}

void TstSyncModel::otherFailuresAreLoggedAndAbsorbed()
{
    QFETCH(ModelCall, call);
    QFETCH(QString, table);
    QFETCH(QString, op);
    seedUnsent(2);
    // With all rows sent the count starts at 0, and the purge cases have sent rows in sync to work
    // on.
    QVERIFY(exec("UPDATE sync SET is_sync = 1"));
    SyncModel model;
    QCOMPARE(outcome(model.update()), QString());
    QCOMPARE(settled(model), 0);
    QVERIFY(exec(QStringLiteral("DROP TABLE %1").arg(table)));

    LogCapture log;
    // An empty outcome means that the future finished normally: the caller learns nothing of the
    // failure, and the log record is its only trace.
    QCOMPARE(outcome(call(model)), QString());
    QCOMPARE(log.records().size(), 1);
    QCOMPARE(log.records().first().level, 3);
    QCOMPARE(log.records().first().file, QStringLiteral("syncmodel.cpp"));
    // The brackets are escaped because they are literal here. The description must name the
    // dropped table and continue with further text up to the closing quote, whose wording is left
    // open.
    const QRegularExpression record(QStringLiteral("^\\[MODEL\\]\\[SYNC\\] op=%1 status=error msg=\"[^\"]+\" "
                                                   "desc=\"no such table: %2 [^\"]+\"$")
                                        .arg(op, table));
    QVERIFY2(record.match(log.records().first().text).hasMatch(), qPrintable(log.records().first().text));
    // A failed first purge statement skips the second.
    if (QString(QTest::currentDataTag()) == "removeOldEntity, first statement")
        QCOMPARE(count("sync"), 0);
}

QTEST_GUILESS_MAIN(TstSyncModel)
#include "tst_syncmodel.moc"
