/*
 * Drives Kkt::KktFactory, the list model of registers, over a temporary database, with registers
 * that the tests can steer through testKkt(). A typical test inserts kkt rows, loads the factory,
 * calls upsert() or remove(), and then compares the list, the kkt table and the sync outbox table,
 * which have to agree. init() builds the database, the family and the outbox model that the tests
 * share, and cleanup() takes them down once background work has ended. Registers work in the
 * background, so effects that follow a finished future are polled with QTRY macros instead of
 * being compared once.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "testsupport.h"

#include "models/legalentitymodel.h"
#include "models/syncmodel.h"
#include "models/usermodel.h"
#include "services/kkt/kktfactory.h"
#include "services/kkt/synckktdevice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

class TstKktFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and once per row where a
    // _data() function supplies rows, so no test sees another's tables.
    void init();
    void cleanup();
    void loadsThisTerminalsRowsAndPurgesRemovedOnes();
    void answersItsRoles();
    void addsARegisterWithItsOutboxRecord();
    void rebuildsARegisterInItsRow();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
    void aFailedOutboxWriteStoresNothing();
    void removesARegister();
    void aReloadLetsARunningTaskAnswer();
    void aFailedScanIsReportedAndTheRegisterStays();
    void syncRecordForms();
    void uploadedRowHoldsNoSecret();

private:
    // Reads m_db, so it can be called only between its creation in init() and its reset in
    // cleanup().
    QSqlDatabase db() const { return m_db->db(); }
    // True only when the reload finished in time, was not cancelled and carries no failure;
    // failureOf() gives "<ok>" for a future without an error. Tests that expect a reload to fail
    // call update() themselves.
    bool load(Kkt::KktFactory &factory)
    {
        const QFuture<void> f = factory.update();
        return waitForFinished(f) && !f.isCanceled() && failureOf(f) == QLatin1String("<ok>");
    }

    // Destruction order matters: cleanup() resets these from the last to the first, so the
    // database outlives the outbox model and the family.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<SyncModel> m_outbox;
};

void TstKktFactory::init()
{
    m_db = std::make_unique<TempDatabase>();
    // A failed check here makes Qt Test skip the test function, so no test runs on a half-built
    // database.
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "legal_entity", "user_general"}));
    m_family = std::make_unique<FakeFamily>();
    m_outbox = std::make_unique<SyncModel>();
}

void TstKktFactory::cleanup()
{
    // Pool work may still use the database or the outbox, so it has to end first. Events it posted
    // to this thread are then delivered while the fixtures still exist; resetting them earlier
    // would let late work reach destroyed objects.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_outbox.reset();
    m_family.reset();
    m_db.reset();
}

void TstKktFactory::loadsThisTerminalsRowsAndPurgesRemovedOnes()
{
    // One row per case for terminal 5: "a" is its own, "b" has a null terminal and is shared, "c"
    // belongs to terminal 7, "d" is marked deleted, "e" has its type in the wrong case, and "f"
    // carries extra settings.
    QVERIFY(insertKktRow(db(), "a", "Касса 5", 5));
    QVERIFY(insertKktRow(db(), "b", "Общая", QVariant()));
    QVERIFY(insertKktRow(db(), "c", "Чужая", 7));
    QVERIFY(insertKktRow(db(), "d", "Удалена", 5, "ostrel", {}, 0, 0, 200));
    QVERIFY(insertKktRow(db(), "e", "Регистр", 5, "Ostrel"));
    QVERIFY(insertKktRow(db(), "f", "После", 5, "ostrel", {{"is_mock", true}}));

    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    factory.setTerminalUserId(5);
    // The spy is attached before the load, and exactly one reset is expected: the whole list is
    // swapped in one step, not row by row.
    QSignalSpy resets(&factory, &QAbstractItemModel::modelReset);
    QVERIFY(load(factory));
    QCOMPARE(resets.size(), 1);
    QStringList uuids;
    for (Kkt::IDevice *device : factory.getList())
        uuids << device->uuid;
    // "c" is left out for its terminal, "d" for its deletion and "e" because the type match is
    // case-sensitive.
    QCOMPARE(uuids, (QStringList{"a", "b", "f"}));
    // The load deletes "d" from the table itself. Of six rows five remain, so "c" and "e" are
    // merely not listed and their rows are kept.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE uuid = 'd'"), 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt"), 5);
    QCOMPARE(factory.byUuid("f")->data.value("is_mock").toBool(), true);
    // Indexes outside 0 to 2 give null instead of failing; 3 is the first one past the end.
    QCOMPARE(factory.kkt(-1), nullptr);
    QCOMPARE(factory.kkt(3), nullptr);

    // A failed reload keeps the list.
    QVERIFY(m_db->exec("DROP TABLE kkt"));
    // With the table gone the query has to fail. The three registers loaded before must survive,
    // so the old list may be dropped only after a successful read.
    const QFuture<void> failed = factory.update();
    QVERIFY(failureOf(failed) != QLatin1String("<ok>"));
    QCOMPARE(factory.size(), 3);
}

void TstKktFactory::answersItsRoles()
{
    QVERIFY(testsupport::insertRow(db(), "user_general",
                                   {{"id", 2}, {"firstname", "Иван"}, {"lastname", "Иванов"}, {"pin", "1"}}));
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le"}, {"name", "ООО Ромашка"}}));
    // Register "a" has legal entity 10 and no fiscal user (0), "b" the reverse with user 2, so
    // each lookup is tried both with and without an id.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant(), "ostrel", {}, 0, 2));
    LegalEntityModel legal;
    UserModel users;
    QVERIFY(waitForFinished(legal.update()));
    QVERIFY(waitForFinished(users.update()));
    // Polled, so that rows reaching the models after their futures have finished still count. The
    // role texts below are looked up in these models.
    QTRY_COMPARE(legal.rowCount(), 1);
    QTRY_COMPARE(users.rowCount(), 1);

    Kkt::KktFactory factory(&legal, &users, m_outbox.get());
    // Attached before the load so that it sees the reset signals too; in QtTest mode a broken
    // model rule fails this test.
    QAbstractItemModelTester tester(&factory, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(load(factory));
    QCOMPARE(factory.rowCount(), 2);
    const QHash<int, QByteArray> roles = factory.roleNames();
    // Roles are compared by number, so inserting one in the middle of the enum shows up here. They
    // run from 257, which is Qt::UserRole + 1, to 297: 297 - 257 + 1 = 41 names.
    QCOMPARE(roles.value(257), QByteArray("uuid"));
    QCOMPARE(roles.value(289), QByteArray("taskQueueCount"));
    QCOMPARE(roles.value(296), QByteArray("fnError"));
    QCOMPARE(roles.value(297), QByteArray("unavailableReason"));
    QCOMPARE(roles.size(), 41);

    const QModelIndex first = factory.index(0);
    const QModelIndex second = factory.index(1);
    // Fiscal user 0 reads as the current user, while id 2 is resolved through the user model, with
    // the last name first.
    QCOMPARE(first.data(263).toString(), QStringLiteral("Текущий пользователь"));
    QCOMPARE(second.data(263).toString(), QStringLiteral("Иванов Иван"));
    QCOMPARE(first.data(262).toString(), QStringLiteral("ООО Ромашка"));
    QCOMPARE(first.data(287).toString(), QStringLiteral("без ошибок"));
    auto *kkt = testKkt(factory.kkt(1));
    // The flags are set on the object directly, and the role text is built from them when it is
    // read. Two flags give two messages joined by a line break; with none set, the text is the "no
    // errors" one checked above.
    kkt->m_fnMemoryOverflow = true;
    kkt->m_fnOfdTimeout = true;
    QCOMPARE(second.data(287).toString(),
             QStringLiteral("Память фискального накопителя переполнена\nПревышено время ожидания ответа от ОФД"));
    // 256 and 298 lie just outside the role range and give an invalid QVariant. Role 297 is in
    // range, but a register that is available has no reason to show.
    QVERIFY(!first.data(256).isValid());
    QCOMPARE(first.data(297).toString(), QString());
    QVERIFY(!first.data(298).isValid());
    QVERIFY(!factory.index(0).sibling(2, 0).isValid());
}

void TstKktFactory::addsARegisterWithItsOutboxRecord()
{
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    factory.setTerminalUserId(5);
    QSignalSpy inserted(&factory, &QAbstractItemModel::rowsInserted);
    // An empty uuid asks for a new register. The quotes in the name would break an SQL statement
    // that did not escape or bind it, and the terminal is not among the settings: it comes from
    // setTerminalUserId().
    const QJsonObject settings{{"uuid", ""},          {"name", "Кафе 'У Дяди'"}, {"type", "ostrel"},
                               {"legal_entity_id", 3}, {"fiscal_user_id", 4},     {"is_mock", true},
                               {"is_have_cashdraw", true}, {"Port", 1}};
    const QFuture<Kkt::IDevice *> f = factory.upsert(settings);
    QCOMPARE(failureOf(f), QStringLiteral("<ok>"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(factory.size(), 1);
    Kkt::IDevice *device = f.result();
    // The future hands out the very object in the list, not a copy, so the caller must not delete
    // it.
    QCOMPARE(factory.kkt(0), device);
    QVERIFY(!device->uuid.isEmpty());
    QCOMPARE(device->isHaveCashdraw, true);

    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt");
    QCOMPARE(row.value("name").toString(), QStringLiteral("Кафе 'У Дяди'"));
    QCOMPARE(row.value("uuid").toString(), device->uuid);
    QCOMPARE(row.value("terminal_user_id").toInt(), 5);
    QCOMPARE(row.value("legal_entity_id").toInt(), 3);
    QCOMPARE(row.value("fiscal_user_id").toInt(), 4);
    const QJsonObject data = QJsonDocument::fromJson(row.value("data").toByteArray()).object();
    // Settings that have a column of their own are taken out of the JSON in "data", so a value is
    // not stored in two places that could drift apart.
    for (const char *key : {"uuid", "name", "type", "legal_entity_id", "fiscal_user_id"})
        QVERIFY2(!data.contains(QLatin1String(key)), key);
    QCOMPARE(data.value("is_mock").toBool(), true);
    QCOMPARE(data.value("is_have_cashdraw").toBool(), true);

    // Storing a register queues exactly one outbox record, tied to it by the uuid that upsert()
    // generated.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt'"), 1);
    const QSqlRecord sync = firstRow(db(), "SELECT * FROM sync");
    QCOMPARE(sync.value("entity_uuid").toString(), device->uuid);
    // The settings scan started once the register was listed.
    QTRY_VERIFY(testKkt(device)->count("connect") >= 1);
}

void TstKktFactory::rebuildsARegisterInItsRow()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant()));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    // A QPointer turns null when its object is deleted, which is how the test later sees that the
    // old register has gone.
    const QPointer<Kkt::IDevice> old = factory.kkt(1);
    // What the row held each time it was signalled as changed. Either
    // register's own changes (its availability, its reason) reach the list
    // from its thread too, in any order with the rebuild: how many signals
    // there are is not the rebuild's to say.
    QList<Kkt::IDevice *> heldWhenSignalled;
    connect(&factory, &QAbstractItemModel::dataChanged, &factory, [&](const QModelIndex &from, const QModelIndex &to) {
        // A signal may cover a range of rows; it concerns row 1 when the range starts at or before
        // it and ends at or after it. For instance 0 to 1 counts and 0 to 0 does not.
        if (from.row() <= 1 && to.row() >= 1)
            heldWhenSignalled << factory.kkt(1);
    });
    QFuture<Kkt::IDevice *> f =
        factory.upsert({{"uuid", "b"}, {"name", "Касса 2 новая"}, {"type", "ostrel"}, {"legal_entity_id", 1}});
    // Once it is stored, the row has been signalled as holding the new
    // register.
    bool signalledWhenStored = false;
    bool stored = false;
    // The check is made inside the continuation, at the moment the result is delivered. Checking
    // after the QTRY below would also accept a signal that came too late.
    chain(f).then(&factory, [&](Kkt::IDevice *rebuilt) {
        signalledWhenStored = rebuilt && heldWhenSignalled.contains(rebuilt);
        stored = true;
    });
    QCOMPARE(failureOf(f), QStringLiteral("<ok>"));
    QTRY_VERIFY(stored);
    QVERIFY(signalledWhenStored);
    QVERIFY(f.result() != old);
    QCOMPARE(factory.size(), 2);
    QCOMPARE(factory.kkt(1), f.result());
    QCOMPARE(factory.kkt(1)->uuid, QStringLiteral("b"));
    // The settings hold no created_at, so the value has to be carried over from the stored row; a
    // rebuild is an update, not a fresh insert.
    QCOMPARE(factory.kkt(1)->created_at, 100);
    QCOMPARE(factory.kkt(1)->name, QStringLiteral("Касса 2 новая"));
    // The old register may outlive the finished future for a while, so its deletion is polled.
    QTRY_VERIFY(!old);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE uuid = 'b' AND created_at = 100 AND name = 'Касса 2 новая'"), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE entity_uuid = 'b'"), 1);
}

// "what" picks the call to make and "message" is the exact failure text. A name ending in "busy"
// also makes the test occupy the register first, so a new busy case needs that ending.
void TstKktFactory::refusesWhatItCannotDo_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("new of unknown type") << "new-unknown" << "Неизвестный тип устройства";
    QTest::newRow("type in other case") << "new-Ostrel" << "Неизвестный тип устройства";
    QTest::newRow("rebuild to unknown type") << "rebuild-unknown" << "Неизвестный тип устройства";
    QTest::newRow("rebuild of unlisted") << "rebuild-unlisted" << "Устройство не найдено";
    QTest::newRow("rebuild of busy") << "rebuild-busy" << "Устройство занято, попробуйте позже";
    QTest::newRow("remove of busy") << "remove-busy" << "Устройство занято, попробуйте позже";
    QTest::newRow("remove of unlisted") << "remove-unlisted" << "Устройство не найдено";
}

void TstKktFactory::refusesWhatItCannotDo()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    Kkt::IDevice *listed = factory.kkt(0);
    // The register must have connected before its tasks are stopped, so that its start-up does not
    // interfere with the queue filled by hand below.
    QTRY_VERIFY(listed->kktConnected());
    if (what.endsWith("busy")) {
        auto *kkt = testKkt(listed);
        kkt->stopTasks();
        // A task placed straight in the queue makes the register count as busy without any timing:
        // nothing has to be caught while it runs.
        kkt->taskQueue.append({QSharedPointer<Kkt::OpenShiftTask>::create(), false});
        QVERIFY(kkt->deviceBusy());
    }
    // upsert() and remove() return different future types. The empty continuation drops the
    // device, so one variable can hold either, and a failure passes through it to failureOf().
    QFuture<void> f;
    if (what == "new-unknown")
        f = chain(factory.upsert({{"name", "x"}, {"type", "atol"}})).then([](Kkt::IDevice *) {});
    else if (what == "new-Ostrel")
        f = chain(factory.upsert({{"name", "x"}, {"type", "Ostrel"}})).then([](Kkt::IDevice *) {});
    else if (what == "rebuild-unknown")
        f = chain(factory.upsert({{"uuid", "a"}, {"name", "x"}, {"type", ""}})).then([](Kkt::IDevice *) {});
    else if (what == "rebuild-unlisted")
        f = chain(factory.upsert({{"uuid", "zz"}, {"name", "x"}, {"type", "ostrel"}})).then([](Kkt::IDevice *) {});
    else if (what == "rebuild-busy")
        f = chain(factory.upsert({{"uuid", "a"}, {"name", "x"}, {"type", "ostrel"}})).then([](Kkt::IDevice *) {});
    else if (what == "remove-busy")
        f = factory.remove("a");
    else
        f = factory.remove("zz");
    QCOMPARE(failureOf(f), message);
    QCOMPARE(factory.size(), 1);
    // A refusal must come before any change: same object in the list, same name, no deletion mark,
    // nothing in the outbox and the stored row untouched.
    QCOMPARE(factory.kkt(0), listed);
    QCOMPARE(listed->deleted_at, 0);
    QCOMPARE(listed->name, QStringLiteral("Касса 1"));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync"), 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE name = 'Касса 1' AND deleted_at IS NULL"), 1);
    // The entry added by hand is taken out before the factory goes out of scope, so the register
    // is not destroyed with a task still queued.
    testKkt(listed)->taskQueue.clear();
}

void TstKktFactory::aFailedOutboxWriteStoresNothing()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    // Renaming the outbox table makes its write fail while the kkt table stays writable. A
    // register stored without its outbox record would therefore show up in the counts below.
    QVERIFY(m_db->exec("ALTER TABLE sync RENAME TO sync_away"));
    dbtest::LogCapture capture;

    // Adding, rebuilding and removing are tried in turn; each must fail and leave both the list
    // and the row as they were.
    QVERIFY(failureOf(factory.upsert({{"name", "Новая"}, {"type", "ostrel"}})) != QLatin1String("<ok>"));
    QVERIFY(failureOf(factory.upsert({{"uuid", "a"}, {"name", "Другая"}, {"type", "ostrel"}})) != QLatin1String("<ok>"));
    QVERIFY(failureOf(factory.remove("a")) != QLatin1String("<ok>"));
    QCOMPARE(factory.size(), 1);
    QCOMPARE(factory.kkt(0)->name, QStringLiteral("Касса 1"));
    QCOMPARE(factory.kkt(0)->deleted_at, 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt"), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE name = 'Касса 1' AND deleted_at IS NULL"), 1);
    // Counted under its new name, since "sync" does not exist at this point.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync_away"), 0);
}

void TstKktFactory::removesARegister()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant()));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    QSignalSpy removed(&factory, &QAbstractItemModel::rowsRemoved);
    QCOMPARE(failureOf(factory.remove("a")), QStringLiteral("<ok>"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(factory.size(), 1);
    QCOMPARE(factory.kkt(0)->uuid, QStringLiteral("b"));
    // Removal takes the register off the list at once but only marks its row, and queues one
    // outbox record. The row itself goes with the next load, as checked at the end.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE uuid = 'a' AND deleted_at IS NOT NULL"), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE entity_uuid = 'a'"), 1);
    QVERIFY(load(factory));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt WHERE uuid = 'a'"), 0);
}

void TstKktFactory::aReloadLetsARunningTaskAnswer()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    // The delayed answer keeps the report of "b" running long enough for the reload to meet it.
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant(), "ostrel", {{"answer_delay", 400}}));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    const QPointer<Kkt::IDevice> b = factory.kkt(1);
    QTRY_VERIFY(b->kktConnected());
    const QFuture<Kkt::IDevice::PromiseAnswer> answer = b->addTask(QSharedPointer<Kkt::XReportTask>::create());
    // Reloading before the task has really started would test an idle or queued register instead.
    QTRY_VERIFY(testKkt(b)->running == 1);
    // If the old "a" is already deleted, the QPointer is null and still differs from the new
    // register; a raw pointer could match by chance when the address is reused.
    const QPointer<Kkt::IDevice> a = factory.kkt(0);
    QVERIFY(load(factory));
    // The idle register is rebuilt; the busy one is kept, whole, while its
    // task runs: no second object talks to it meanwhile.
    QVERIFY(factory.kkt(0) != a.data());
    QCOMPARE(factory.kkt(1), b.data());
    // The rebuild of "b" is postponed, not dropped: the count stays at 1 until its task has
    // answered, then falls to 0.
    QCOMPARE(factory.pendingRebuildCount(), 1);
    QCOMPARE(testKkt(b)->running, 1);
    QVERIFY(waitForFinished(answer));
    QCOMPARE(answer.result().errorCode, 0);
    QCOMPARE(answer.result().kktName, QStringLiteral("Касса 2"));
    // Idle now: rebuilt from its row, the old object gone.
    QTRY_VERIFY(factory.kkt(1) != b.data());
    QTRY_VERIFY(!b);
    QCOMPARE(factory.kkt(1)->uuid, QStringLiteral("b"));
    QCOMPARE(factory.pendingRebuildCount(), 0);
    // No replaced register is still waiting to be deleted.
    QCOMPARE(factory.retiredCount(), 0);
}

void TstKktFactory::aFailedScanIsReportedAndTheRegisterStays()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"fail_connect", true}}));
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    // Connected before the load, because the load starts the scan that reports the error.
    QSignalSpy errors(&factory, &Kkt::BaseFactory::error);
    QVERIFY(load(factory));
    QTRY_COMPARE(errors.size(), 1);
    // The first argument names the register and what failed, the second gives the reason or, when
    // none is known, a general hint.
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("Не удалось установить соединение с ККТ \"Касса 1\" и прочитать настройки"));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Проверьте соединение"));
    QCOMPARE(factory.size(), 1);

    errors.clear();
    // Adding succeeds although the register cannot be reached: the scan runs apart from the
    // storing, so its failure is reported through error() and the new register stays listed.
    QCOMPARE(failureOf(factory.upsert({{"name", "Касса 1"}, {"type", "ostrel"}, {"fail_connect", true}})),
             QStringLiteral("<ok>"));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("Не удалось установить соединение с ККТ \"Касса 1\" и прочитать настройки"));
    QCOMPARE(factory.size(), 2);

    // A register that cannot be reached at all says why, in the report and
    // in its row.
    errors.clear();
    Kkt::IDevice *unavailable = factory.kkt(0);
    unavailable->setUnavailable(QStringLiteral("libkdrv10.so not found"));
    QCOMPARE(factory.data(factory.index(0), Kkt::BaseFactory::UnavailableReasonRole).toString(),
             QStringLiteral("libkdrv10.so not found"));
    QVERIFY(factory.roleNames().value(Kkt::BaseFactory::UnavailableReasonRole) == "unavailableReason");
    // Both registers are scanned again and both fail. The first reports the reason set above, the
    // second, which has none, the general hint.
    factory.connectAll();
    QTRY_COMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("libkdrv10.so not found"));
    QCOMPARE(errors.at(1).at(1).toString(), QStringLiteral("Проверьте соединение"));
}

void TstKktFactory::syncRecordForms()
{
    Kkt::SyncKktDevice record;
    record.uuid = "u";
    record.name = "O'Neil";
    record.data = QJsonObject{{"k", "it's"}};
    // Columns and values are matched by position, so the two lists must grow together; a new field
    // changes the 29 in both and in the JSON.
    QCOMPARE(record.columns().size(), 29);
    QCOMPARE(record.rowValues().size(), 29);
    const QString row = record.toRow();
    // Unset optional fields become NULL, while an unset type stays an empty string. Quotes are
    // doubled, as SQL literals need: O'Neil becomes 'O''Neil', and the JSON in "data" is escaped
    // in the same way.
    QVERIFY(row.startsWith("('u', NULL, NULL, NULL, 'O''Neil', '', '{"));
    QVERIFY(row.contains("it''s"));
    const QJsonObject json = record.toJson();
    QCOMPARE(json.size(), 29);
    // The default of -1 would show a missing or null key, so 0 here proves that a real number was
    // written.
    QCOMPARE(json.value("legal_entity_id").toInt(-1), 0);
    QVERIFY(json.value("terminal_user_id").isNull());
    QVERIFY(json.value("serial_number").isNull());
    QCOMPARE(json.value("name").toString(), QStringLiteral("O'Neil"));
    // "data" travels as a string containing JSON, not as a nested object, and fromJson() has to
    // parse it back to an equal object.
    QVERIFY(json.value("data").isString());
    Kkt::SyncKktDevice back;
    back.fromJson(json);
    QCOMPARE(back.data, record.data);
    QCOMPARE(back.name, record.name);
}

void TstKktFactory::uploadedRowHoldsNoSecret()
{
    Kkt::KktFactory factory(nullptr, nullptr, m_outbox.get());
    QVERIFY(load(factory));
    // The private key path and both passwords must stay on this terminal; the certificate path may
    // be uploaded.
    const QJsonObject settings{{"name", "Касса 1"},          {"type", "ostrel"},
                               {"private_key", "/keys/k.pem"}, {"certificate", "/keys/c.pem"},
                               {"password", "7777"},          {"operatorPassword", "8888"}};
    QCOMPARE(failureOf(factory.upsert(settings)), QStringLiteral("<ok>"));
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt'"), 1);
    const QByteArray body = firstRow(db(), "SELECT body FROM sync WHERE name = 'kkt'").value(0).toByteArray();
    QVERIFY(!body.isEmpty());
    // The values are searched for, not the key names, so a secret copied under another key is
    // found too. On failure the body is printed.
    QVERIFY2(!body.contains("k.pem") && !body.contains("7777") && !body.contains("8888"), body.constData());
    QVERIFY(body.contains("c.pem"));
    // The register's own row keeps them.
    const QJsonObject data =
        QJsonDocument::fromJson(firstRow(db(), "SELECT data FROM kkt").value(0).toByteArray()).object();
    QCOMPARE(data.value("private_key").toString(), QStringLiteral("/keys/k.pem"));
    QCOMPARE(data.value("password").toString(), QStringLiteral("7777"));
}

// Creates a QCoreApplication: the polling and the queued signals need its event loop, but no GUI
// is needed.
QTEST_GUILESS_MAIN(TstKktFactory)
#include "tst_kktfactory.moc"
