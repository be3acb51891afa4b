#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "logtestsupport.h"
#include "logictestsupport.h"
#include "services/logic/logicservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/entitiesupdater.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/sqltransaction.h"
#include "sqlitewritefaults.h"
#include "testsupport.h"

using logictest::LogicDatabase;

// Change sets from other terminals applied to a real database: the
// newer-or-equal rule, merging, the new-item flag, the session's shifts,
// failures and the order of sets; short transactions that let a cook's
// command through, unknown columns, the queue's bound, and sets kept until
// a database that refused writes takes them (a full disk on demand).
class TstEntitiesUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void standardRule_data();
    void standardRule();
    void tablesChangedPerAppliedTable();
    void sameSecondCopiesConverge_data();
    void sameSecondCopiesConverge();
    void newItemFlag_data();
    void newItemFlag();
    void newItemFlagOncePerSet();
    void closingRowClosesTheGeneralShift();
    void newGeneralShiftAfterAClose();
    void otherStoredGeneralShiftIsSkipped_data();
    void otherStoredGeneralShiftIsSkipped();
    void personalShift_data();
    void personalShift();
    void olderCopiesLeaveNewerRows();
    void futureRowsAreRefused();
    void needBackSyncCarriesTheSetUnchanged();
    void failingLookupLosesOnlyItsTable();
    void setsApplyInArrivalOrder();
    void mergeHelpers();
    void newerCopyWinsInsideASet_data();
    void newerCopyWinsInsideASet();
    void partialRowOfAnUnknownDishWaitsForIt();
    void recordsFillOnlyRecordsNotHeld_data();
    void recordsFillOnlyRecordsNotHeld();
    void manyPartialRowsWriteFewWarnings();
    void rowThatCannotBeWrittenIsSetAside_data();
    void rowThatCannotBeWrittenIsSetAside();
    void cookCommandGoesThroughDuringALargeSet();
    void unknownColumnsAreNeitherStoredNorHandedOn();
    void oversizedRowIsNotSetAside();
    void queueIsBounded_data();
    void queueIsBounded();
    void setReceivedWhileWritesFailIsStoredLater_data();
    void setReceivedWhileWritesFailIsStoredLater();
    void queueingForUploadIsDoneAgain();
    void threeChangesArriveOnceSpaceReturns();
    void setsWithoutRowsTakeNoRoomInTheUploadQueue();
    void largeUploadQueueingLetsACookGoFirstAndGoesOnWhereItStopped();
    void keptRowsComingDueWhileTheUploadQueueIsFullAreNotLost();

private:
    void makeEnv(const char *shortName);
    bool apply(const QJsonObject &changes);
    QVariantMap row(const QString &table, const QString &uuid) const;
    int count(const QString &table) const;
    Shift storedShift(const QString &uuid) const;
    QByteArray databasePath() const { return m_db->db().databaseName().toUtf8(); }
    // The bytes of every file of the data folder.
    qint64 folderBytes() const;
    int outboxRows() const { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync")).toInt(); }

    std::unique_ptr<LogicDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
    std::unique_ptr<EntitiesUpdater> m_updater;
};

void TstEntitiesUpdater::initTestCase()
{
    logictest::setApplicationNames("tst_entitiesupdater");
    // Before the first connection: writes can be refused on demand.
    sqlitewritefaults::install();
    m_db = std::make_unique<LogicDatabase>();
}

void TstEntitiesUpdater::cleanupTestCase()
{
    m_db.reset();
}

void TstEntitiesUpdater::init()
{
    m_db->clear();
    makeEnv("kt");
}

void TstEntitiesUpdater::cleanup()
{
    sqlitewritefaults::allowWrites();
    m_updater.reset();
    m_logic.reset();
    QCoreApplication::processEvents();
    m_env.reset();
}

void TstEntitiesUpdater::makeEnv(const char *shortName)
{
    m_updater.reset();
    m_logic.reset();
    m_env.reset();
    qApp->setProperty("SHORT_APP_NAME", QString::fromLatin1(shortName));
    m_env = std::make_unique<AppEnv>();
    m_logic = std::make_unique<LogicService>(m_env.get());
    m_updater = std::make_unique<EntitiesUpdater>(m_env.get(), m_logic.get());
}

bool TstEntitiesUpdater::apply(const QJsonObject &changes)
{
    const bool done = testsupport::waitForFinished(m_updater->update(changes));
    // Signals posted from the worker arrive here.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return done;
}

QVariantMap TstEntitiesUpdater::row(const QString &table, const QString &uuid) const
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table));
    q.addBindValue(uuid);
    QVariantMap map;
    if (q.exec() && q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            map.insert(r.fieldName(i), r.value(i));
    }
    return map;
}

int TstEntitiesUpdater::count(const QString &table) const
{
    return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

qint64 TstEntitiesUpdater::folderBytes() const
{
    qint64 bytes = 0;
    QDirIterator files(QFileInfo(m_db->db().databaseName()).absolutePath(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

Shift TstEntitiesUpdater::storedShift(const QString &uuid) const
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("SELECT * FROM shift WHERE uuid = ?"));
    q.addBindValue(uuid);
    Shift shift;
    if (q.exec() && q.next())
        shift.fromRow(q.record());
    return shift;
}

void TstEntitiesUpdater::standardRule_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<QVariantMap>("expected"); // column -> value; empty: no row "x-1"

    const QVariantMap order{{"uuid", "x-1"}, {"shift_uuid", "s-1"}, {"comment", "kept"}, {"number", "5"},
                            {"status", "new"}, {"updated_at", 200}};
    QTest::newRow("older row skipped")
        << "order" << order << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "late"}, {"updated_at", 100}}}
        << QVariantMap{{"comment", "kept"}, {"updated_at", 200}};
    QTest::newRow("equal time, copy sorting last laid over")
        << "order" << order << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "same"}, {"updated_at", 200}}}
        << QVariantMap{{"comment", "same"}, {"number", "5"}, {"updated_at", 200}};
    QTest::newRow("equal time, copy sorting first skipped")
        << "order" << order << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "alpha"}, {"updated_at", 200}}}
        << QVariantMap{{"comment", "kept"}, {"number", "5"}, {"updated_at", 200}};
    QTest::newRow("partial row changes only its fields")
        << "order" << order << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"status", "ready"}, {"updated_at", 300}}}
        << QVariantMap{{"comment", "kept"}, {"number", "5"}, {"status", "ready"}, {"shift_uuid", "s-1"},
                       {"updated_at", 300}};
    QTest::newRow("row without time is older than a stored time")
        << "order" << order << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "untimed"}}}
        << QVariantMap{{"comment", "kept"}};
    QTest::newRow("unknown keys ignored")
        << "order" << QVariantMap()
        << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "c"}, {"no_such_column", 7}, {"updated_at", 9}}}
        << QVariantMap{{"comment", "c"}, {"updated_at", 9}};
    QTest::newRow("partial row of a new uuid takes defaults")
        << "order" << QVariantMap() << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"number", "12"}}}
        << QVariantMap{{"number", "12"}, {"is_paid", 0}, {"comment", QVariant()}};
    // Copies of one uuid merge by their times, not by their place in the set.
    QTest::newRow("two rows of one uuid merged, newer keys win")
        << "order" << QVariantMap()
        << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"comment", "a"}, {"number", "1"}, {"updated_at", 10}},
                      QJsonObject{{"uuid", "x-1"}, {"number", "2"}, {"status", "cooking"}, {"updated_at", 11}}}
        << QVariantMap{{"comment", "a"}, {"number", "2"}, {"status", "cooking"}, {"updated_at", 11}};
    QTest::newRow("two rows of one uuid merged, newer first")
        << "order" << QVariantMap()
        << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"number", "2"}, {"status", "cooking"}, {"updated_at", 11}},
                      QJsonObject{{"uuid", "x-1"}, {"comment", "a"}, {"number", "1"}, {"updated_at", 10}}}
        << QVariantMap{{"comment", "a"}, {"number", "2"}, {"status", "cooking"}, {"updated_at", 11}};
    QTest::newRow("row without uuid dropped")
        << "order" << QVariantMap() << QJsonArray{QJsonObject{{"comment", "orphan"}, {"updated_at", 1}}}
        << QVariantMap();
    const QVariantMap client{{"uuid", "x-1"}, {"firstname", "Ann"}, {"lastname", "Lee"}, {"is_active", 1},
                             {"is_male", 0}, {"updated_at", 50}};
    QTest::newRow("client: older skipped")
        << "client" << client << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"firstname", "Bob"}, {"updated_at", 49}}}
        << QVariantMap{{"firstname", "Ann"}};
    QTest::newRow("client: newer partial")
        << "client" << client << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"firstname", "Bob"}, {"updated_at", 51}}}
        << QVariantMap{{"firstname", "Bob"}, {"lastname", "Lee"}, {"updated_at", 51}};
    const QVariantMap payment{{"uuid", "x-1"}, {"receipt_uuid", "r-1"}, {"payment_type_id", 1}, {"amount", 500},
                              {"updated_at", 70}};
    QTest::newRow("payment: equal time, copy sorting last laid over")
        << "receipt_payment" << payment
        << QJsonArray{QJsonObject{{"uuid", "x-1"}, {"amount", 700}, {"updated_at", 70}}}
        << QVariantMap{{"amount", 700}, {"receipt_uuid", "r-1"}};
}

void TstEntitiesUpdater::standardRule()
{
    QFETCH(QString, table);
    QFETCH(QVariantMap, stored);
    QFETCH(QJsonArray, rows);
    QFETCH(QVariantMap, expected);
    if (!stored.isEmpty())
        QVERIFY(m_db->insert(table, stored));
    dbtest::LogCapture capture;
    QVERIFY(apply(QJsonObject{{table, rows}}));
    QVERIFY2(dbtest::LogCapture::matching(QStringLiteral("[SYNCDB]")).isEmpty(),
             qPrintable(dbtest::LogCapture::texts().join('\n')));
    const QVariantMap now = row(table, QStringLiteral("x-1"));
    if (expected.isEmpty()) {
        QCOMPARE(count(table), 0);
        return;
    }
    QCOMPARE(count(table), 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant got = now.value(it.key());
        if (it.value().isNull())
            QVERIFY2(got.isNull(), qPrintable(it.key()));
        else
            QCOMPARE(got.toString(), it.value().toString());
    }
}

void TstEntitiesUpdater::tablesChangedPerAppliedTable()
{
    QSignalSpy changed(m_env.get(), &AppEnv::tablesChanged);
    QSignalSpy envEntity(m_updater.get(), &EntitiesUpdater::updateEnvEntity);
    const QJsonObject set{
        {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"updated_at", 1}}}},
        {"keg", QJsonArray{QJsonObject{{"uuid", "k-1"}, {"updated_at", 1}}}},
        // Every row skipped: the table is still announced.
        {"client", QJsonArray{QJsonObject{{"firstname", "nobody"}}}},
        {"receipt", QJsonArray()},
        {"menu", QJsonArray{QJsonObject{{"uuid", "m-1"}}}},
    };
    QVERIFY(apply(set));
    QSet<QString> announced;
    for (const QList<QVariant> &args : changed)
        for (const QString &t : args.at(0).value<TableSet>())
            announced.insert(t);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(announced, (QSet<QString>{"order", "keg", "client"}));
    QCOMPARE(envEntity.size(), 1);
    QCOMPARE(envEntity.at(0).at(0).toString(), QStringLiteral("order"));
    QCOMPARE(count("keg"), 1);
    QCOMPARE(count("menu"), 0);
}

// Two terminals moved one dish within one second: whichever copy a
// terminal holds and whichever arrives, every terminal ends with the same
// row, the dish's further status, and a terminal's own later change is not
// turned back by the copy made just before it.
void TstEntitiesUpdater::sameSecondCopiesConverge_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("kept");
    QTest::newRow("preparing, then ready") << "preparing" << "ready" << "ready";
    QTest::newRow("pending, then preparing") << "pending" << "preparing" << "preparing";
    QTest::newRow("pending, then ready") << "pending" << "ready" << "ready";
}

void TstEntitiesUpdater::sameSecondCopiesConverge()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, kept);
    const auto copy = [](const QString &status) {
        return QJsonObject{{"uuid", "ri-1"}, {"receipt_uuid", "r-1"}, {"status", status}, {"in_work", true},
                           {"updated_at", 300}};
    };
    // Stored before the second-level copies: both arrive, in either order.
    for (const bool firstArrivesFirst : {true, false}) {
        QVERIFY(logictest::seedItem(*m_db, "ri-1", "r-1", {{"status", "pending"}, {"in_work", 1}, {"updated_at", 100}}));
        const QJsonObject a = copy(first);
        const QJsonObject b = copy(second);
        QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{firstArrivesFirst ? a : b}}}));
        QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{firstArrivesFirst ? b : a}}}));
        QCOMPARE(row("receipt_item", "ri-1").value("status").toString(), kept);
    }
    // Each terminal holding its own copy and receiving the other's.
    for (const auto &[own, other] : {std::pair{first, second}, std::pair{second, first}}) {
        QVERIFY(logictest::seedItem(*m_db, "ri-1", "r-1", {{"status", own}, {"in_work", 1}, {"updated_at", 300}}));
        QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{copy(other)}}}));
        QCOMPARE(row("receipt_item", "ri-1").value("status").toString(), kept);
    }
    // A later second still wins whatever it holds.
    QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "ri-1"}, {"status", "pending"}, {"updated_at", 301}}}}}));
    QCOMPARE(row("receipt_item", "ri-1").value("status").toString(), QStringLiteral("pending"));
}

void TstEntitiesUpdater::newItemFlag_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<int>("stored"); // -1 none, 0 not in work, 1 in work
    QTest::addColumn<bool>("arrivesInWork");
    QTest::addColumn<bool>("raised");
    QTest::newRow("kt, new dish in work") << "kt" << -1 << true << true;
    QTest::newRow("kt, stored not in work, now in work") << "kt" << 0 << true << true;
    QTest::newRow("kt, already in work") << "kt" << 1 << true << false;
    QTest::newRow("kt, arrives not in work") << "kt" << -1 << false << false;
    QTest::newRow("wt, new dish in work") << "wt" << -1 << true << false;
    QTest::newRow("wt, stored not in work, now in work") << "wt" << 0 << true << false;
}

void TstEntitiesUpdater::newItemFlag()
{
    QFETCH(QString, app);
    QFETCH(int, stored);
    QFETCH(bool, arrivesInWork);
    QFETCH(bool, raised);
    makeEnv(app.toLatin1().constData());
    if (stored >= 0)
        QVERIFY(logictest::seedItem(*m_db, "ri-1", "r-1", {{"in_work", stored}, {"updated_at", 10}}));
    QSignalSpy flag(&m_env->newItem, &PrivateEnvVariable::changed);
    QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                   {"uuid", "ri-1"}, {"receipt_uuid", "r-1"},
                                                   {"in_work", arrivesInWork}, {"updated_at", 20}}}}}));
    QCOMPARE(row("receipt_item", "ri-1").value("in_work").toBool(), arrivesInWork);
    QCOMPARE(m_env->newItem.value(), raised);
    QCOMPARE(flag.size(), raised ? 1 : 0);
}

void TstEntitiesUpdater::newItemFlagOncePerSet()
{
    QSignalSpy flag(&m_env->newItem, &PrivateEnvVariable::changed);
    QJsonArray dishes;
    for (int i = 0; i < 3; ++i)
        dishes.append(QJsonObject{
            {"uuid", QStringLiteral("ri-%1").arg(i)}, {"receipt_uuid", "r-1"}, {"in_work", true}, {"updated_at", 5}});
    QVERIFY(apply(QJsonObject{{"receipt_item", dishes}}));
    QCOMPARE(flag.size(), 1);
    QVERIFY(m_env->newItem.value());
    // Raised already: a second set leaves it as it is.
    QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                   {"uuid", "ri-9"}, {"receipt_uuid", "r-1"}, {"in_work", true}, {"updated_at", 5}}}}}));
    QCOMPARE(flag.size(), 1);
    QCOMPARE(count("receipt_item"), 4);
}

void TstEntitiesUpdater::closingRowClosesTheGeneralShift()
{
    QVERIFY(logictest::seedShift(*m_db, "g-1", "general", 1, 100, {{"updated_at", 100}}));
    m_env->generalShift.set(storedShift("g-1"));
    QVERIFY(m_env->generalShift.value().isOpened());
    QSignalSpy opened(m_updater.get(), &EntitiesUpdater::generalShiftOpen);
    QSignalSpy closed(m_updater.get(), &EntitiesUpdater::generealShiftClose);
    QSignalSpy envEntity(m_updater.get(), &EntitiesUpdater::updateEnvEntity);
    QVERIFY(apply(QJsonObject{
        {"shift", QJsonArray{QJsonObject{{"uuid", "g-1"}, {"closed_at", 500}, {"updated_at", 500}}}}}));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(opened.size(), 0);
    QCOMPARE(envEntity.size(), 1);
    QCOMPARE(envEntity.at(0).at(0).toString(), QStringLiteral("shift"));
    QCOMPARE(m_env->generalShift.value().closed_at, 500);
    QCOMPARE(storedShift("g-1").closed_at, 500);
    QCOMPARE(storedShift("g-1").type, QStringLiteral("general"));
    QCOMPARE(m_env->shiftModel.byUuid("g-1").closed_at, 500);
}

void TstEntitiesUpdater::newGeneralShiftAfterAClose()
{
    QVERIFY(logictest::seedShift(*m_db, "g-1", "general", 1, 100, {{"updated_at", 400}, {"closed_at", 400}}));
    m_env->generalShift.set(storedShift("g-1"));
    QSignalSpy opened(m_updater.get(), &EntitiesUpdater::generalShiftOpen);
    QSignalSpy closed(m_updater.get(), &EntitiesUpdater::generealShiftClose);
    QVERIFY(apply(QJsonObject{{"shift", QJsonArray{QJsonObject{{"uuid", "g-2"},
                                                               {"type", "general"},
                                                               {"number", 2},
                                                               {"created_at", 600},
                                                               {"updated_at", 600}}}}}));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(closed.size(), 0);
    QCOMPARE(m_env->generalShift.value().uuid, QStringLiteral("g-2"));
    QCOMPARE(storedShift("g-2").number, 2);
}

void TstEntitiesUpdater::otherStoredGeneralShiftIsSkipped_data()
{
    QTest::addColumn<QJsonObject>("shiftRow");
    QTest::newRow("whole row") << QJsonObject{{"uuid", "g-0"}, {"type", "general"}, {"created_comment", "changed"},
                                              {"closed_at", 0}, {"updated_at", 999}};
    QTest::newRow("row without type") << QJsonObject{{"uuid", "g-0"}, {"created_comment", "changed"},
                                                     {"updated_at", 999}};
}

void TstEntitiesUpdater::otherStoredGeneralShiftIsSkipped()
{
    QFETCH(QJsonObject, shiftRow);
    QVERIFY(logictest::seedShift(*m_db, "g-0", "general", 1, 50,
                                 {{"updated_at", 60}, {"closed_at", 60}, {"created_comment", "old"}}));
    QVERIFY(logictest::seedShift(*m_db, "g-1", "general", 2, 100, {{"updated_at", 100}}));
    m_env->generalShift.set(storedShift("g-1"));
    QSignalSpy opened(m_updater.get(), &EntitiesUpdater::generalShiftOpen);
    QSignalSpy closed(m_updater.get(), &EntitiesUpdater::generealShiftClose);
    QSignalSpy general(&m_env->generalShift, &PrivateEnvVariable::changed);
    QVERIFY(apply(QJsonObject{{"shift", QJsonArray{shiftRow}}}));
    QCOMPARE(storedShift("g-0").created_comment, QStringLiteral("old"));
    QCOMPARE(storedShift("g-0").closed_at, 60);
    QCOMPARE(m_env->generalShift.value().uuid, QStringLiteral("g-1"));
    QCOMPARE(general.size(), 0);
    QCOMPARE(opened.size() + closed.size(), 0);
}

void TstEntitiesUpdater::personalShift_data()
{
    QTest::addColumn<bool>("hasCurrent");
    QTest::addColumn<int>("rowUser");
    QTest::addColumn<QString>("expectedSession");
    QTest::newRow("same user replaces") << true << 5 << "p-2";
    QTest::newRow("another user leaves it") << true << 6 << "p-1";
    QTest::newRow("no current shift stays empty") << false << 5 << "";
}

void TstEntitiesUpdater::personalShift()
{
    QFETCH(bool, hasCurrent);
    QFETCH(int, rowUser);
    QFETCH(QString, expectedSession);
    QVERIFY(logictest::seedShift(*m_db, "g-1", "general", 1, 100, {{"updated_at", 100}}));
    m_env->generalShift.set(storedShift("g-1"));
    User user;
    user.id = 5;
    m_env->user.set(user);
    if (hasCurrent) {
        QVERIFY(logictest::seedShift(*m_db, "p-1", "personal", 1, 110,
                                     {{"updated_at", 110}, {"user_id", 5}, {"parent_uuid", "g-1"}}));
        m_env->personalShift.set(storedShift("p-1"));
    }
    QVERIFY(apply(QJsonObject{{"shift", QJsonArray{QJsonObject{{"uuid", "p-2"},
                                                               {"type", "personal"},
                                                               {"parent_uuid", "g-1"},
                                                               {"user_id", rowUser},
                                                               {"number", 2},
                                                               {"created_at", 120},
                                                               {"updated_at", 120}}}}}));
    QCOMPARE(storedShift("p-2").user_id, rowUser);
    QCOMPARE(m_env->personalShift.value().uuid, expectedSession);
    QCOMPARE(m_env->generalShift.value().uuid, QStringLiteral("g-1"));
}

void TstEntitiesUpdater::olderCopiesLeaveNewerRows()
{
    QVERIFY(logictest::seedShift(*m_db, "g-1", "general", 1, 100, {{"updated_at", 500}, {"closed_at", 500}}));
    m_env->generalShift.set(storedShift("g-1"));
    QVERIFY(m_db->insert("shift_transaction",
                         {{"uuid", "t-1"}, {"shift_uuid", "g-1"}, {"type", "in"}, {"amount", 100}, {"created_at", 500},
                          {"updated_at", 500}}));
    QVERIFY(m_db->insert("receipt_item_recipe_change",
                         {{"uuid", "rc-1"}, {"receipt_item_uuid", "ri-1"}, {"price", 10}, {"total", 10},
                          {"updated_at", 500}}));
    QSignalSpy opened(m_updater.get(), &EntitiesUpdater::generalShiftOpen);
    // Older copies (a catch-up of changes made before the stored ones).
    QVERIFY(apply(QJsonObject{
        {"shift", QJsonArray{QJsonObject{{"uuid", "g-1"}, {"type", "general"}, {"closed_at", 0}, {"updated_at", 100}}}},
        {"shift_transaction",
         QJsonArray{QJsonObject{{"uuid", "t-1"}, {"shift_uuid", "g-1"}, {"type", "in"}, {"amount", 300},
                                {"created_at", 100}, {"updated_at", 100}}}},
        {"receipt_item_recipe_change",
         QJsonArray{QJsonObject{{"uuid", "rc-1"}, {"receipt_item_uuid", "ri-1"}, {"price", 40}, {"updated_at", 100}}}},
    }));
    QCOMPARE(storedShift("g-1").closed_at, 500);
    QCOMPARE(m_env->generalShift.value().closed_at, 500);
    QCOMPARE(opened.size(), 0);
    QCOMPARE(row("shift_transaction", "t-1").value("amount").toInt(), 100);
    QCOMPARE(row("receipt_item_recipe_change", "rc-1").value("price").toInt(), 10);

    // Copies as new as the stored rows, or newer, are applied.
    QVERIFY(apply(QJsonObject{
        {"shift", QJsonArray{QJsonObject{{"uuid", "g-1"}, {"created_comment", "c"}, {"updated_at", 500}}}},
        {"shift_transaction",
         QJsonArray{QJsonObject{{"uuid", "t-1"}, {"shift_uuid", "g-1"}, {"type", "in"}, {"amount", 300},
                                {"created_at", 100}, {"updated_at", 600}}}},
        {"receipt_item_recipe_change",
         QJsonArray{QJsonObject{{"uuid", "rc-1"}, {"receipt_item_uuid", "ri-1"}, {"price", 40}, {"updated_at", 600}}}},
    }));
    QCOMPARE(storedShift("g-1").created_comment, QStringLiteral("c"));
    QCOMPARE(storedShift("g-1").closed_at, 500);
    QCOMPARE(row("shift_transaction", "t-1").value("amount").toInt(), 300);
    const QVariantMap change = row("receipt_item_recipe_change", "rc-1");
    QCOMPARE(change.value("price").toInt(), 40);
    // The stored modifier's other fields stay.
    QCOMPARE(change.value("total").toInt(), 10);
    QCOMPARE(change.value("updated_at").toInt(), 600);
}

void TstEntitiesUpdater::futureRowsAreRefused()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(logictest::seedOrder(*m_db, "o-1", {{"updated_at", now - 100}, {"comment", "stored"}}));
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    logtest::LogRecords log;
    const QJsonObject near{{"uuid", "o-2"}, {"comment", "near"}, {"updated_at", now + 540}};
    QVERIFY(apply(QJsonObject{
        {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"comment", "frozen"}, {"updated_at", now + 3600}}, near}},
        {"keg", QJsonArray{QJsonObject{{"uuid", "k-1"}, {"updated_at", now + 100000}}}},
    }));
    QCOMPARE(row("order", "o-1").value("comment").toString(), QStringLiteral("stored"));
    QCOMPARE(row("order", "o-2").value("comment").toString(), QStringLiteral("near"));
    QCOMPARE(count("keg"), 0);
    // The refused rows are not handed on for the server.
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).at(0).toJsonObject(),
             (QJsonObject{{"order", QJsonArray{near}}, {"keg", QJsonArray()}}));
    const QStringList warnings = log.take().filter(QStringLiteral("reason=future-updated_at"));
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().startsWith(QStringLiteral("[SYNCDB] op=update status=error reason=future-updated_at table=")));
    QVERIFY(warnings.first().contains(QStringLiteral("order")) && warnings.first().contains(QStringLiteral("keg")));

    // Fifty more such sets, each from a sender of a new name: one cause,
    // counted, not fifty records.
    QSignalSpy refused(m_updater.get(), &EntitiesUpdater::futureRowsRefused);
    for (int i = 0; i < 50; ++i) {
        const QJsonObject ahead{{"uuid", QStringLiteral("o-ahead-%1").arg(i)}, {"updated_at", now + 3600}};
        QVERIFY(testsupport::waitForFinished(
            m_updater->update(QJsonObject{{"order", QJsonArray{ahead}}}, nullptr, nullptr, QStringLiteral("kt-new-%1").arg(i))));
    }
    QTRY_COMPARE(refused.size(), 50);
    QVERIFY(log.take().filter(QStringLiteral("future-updated_at")).isEmpty());

    // A later change of the record is applied.
    QVERIFY(apply(QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"comment", "later"}, {"updated_at", now}}}}}));
    QCOMPARE(row("order", "o-1").value("comment").toString(), QStringLiteral("later"));
    QVERIFY(log.take().filter(QStringLiteral("future-updated_at")).isEmpty());
}

void TstEntitiesUpdater::needBackSyncCarriesTheSetUnchanged()
{
    QVERIFY(logictest::seedOrder(*m_db, "o-1", {{"updated_at", 900}}));
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    const QJsonObject set{
        {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"updated_at", 1}},
                             QJsonObject{{"uuid", "o-1"}, {"comment", "x"}}}},
        {"menu", QJsonArray{QJsonObject{{"id", 3}}}},
        {"unknown", QJsonArray()},
    };
    QVERIFY(apply(set));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).at(0).toJsonObject(), set);
    QVERIFY(apply(QJsonObject()));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(1).at(0).toJsonObject(), QJsonObject());
}

void TstEntitiesUpdater::failingLookupLosesOnlyItsTable()
{
    // The updater has read the tables' columns (once, when it was made)
    // before the table goes away under it.
    QVERIFY(apply(QJsonObject()));
    QVERIFY(m_db->exec("ALTER TABLE keg RENAME TO keg_away"));
    dbtest::LogCapture capture;
    QSignalSpy changed(m_env.get(), &AppEnv::tablesChanged);
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    const bool applied = apply(QJsonObject{
        {"keg", QJsonArray{QJsonObject{{"uuid", "k-1"}, {"updated_at", 1}}}},
        {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"updated_at", 1}}}},
    });
    QVERIFY(m_db->exec("ALTER TABLE keg_away RENAME TO keg"));
    QVERIFY(applied);
    QCOMPARE(count("keg"), 0);
    QCOMPARE(count("order"), 1);
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateKeg status=error msg=\""));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 2);
    QCOMPARE(records.first().function, QStringLiteral("updateKeg"));
    QVERIFY(records.first().text.contains(QStringLiteral("\" desc=\"")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<TableSet>(), TableSet{"order"});
    QCOMPARE(back.size(), 1);
    // The sets behind a failed one are applied.
    QVERIFY(apply(QJsonObject{{"keg", QJsonArray{QJsonObject{{"uuid", "k-1"}, {"updated_at", 1}}}}}));
    QCOMPARE(count("keg"), 1);
}

void TstEntitiesUpdater::setsApplyInArrivalOrder()
{
    // The newer set first, the older right behind it: the newer stays.
    QList<QFuture<void>> futures;
    for (int i = 0; i < 20; ++i) {
        const QString uuid = QStringLiteral("o-%1").arg(i);
        futures << m_updater->update(QJsonObject{
            {"order", QJsonArray{QJsonObject{{"uuid", uuid}, {"comment", "newer"}, {"updated_at", 200}}}}});
        futures << m_updater->update(QJsonObject{
            {"order", QJsonArray{QJsonObject{{"uuid", uuid}, {"comment", "older"}, {"updated_at", 100}}}}});
    }
    for (const QFuture<void> &f : futures)
        QVERIFY(testsupport::waitForFinished(f));
    for (int i = 0; i < 20; ++i) {
        const QVariantMap stored = row("order", QStringLiteral("o-%1").arg(i));
        QCOMPARE(stored.value("comment").toString(), QStringLiteral("newer"));
        QCOMPARE(stored.value("updated_at").toInt(), 200);
    }
}

void TstEntitiesUpdater::mergeHelpers()
{
    const QJsonObject merged = m_updater->getMergedJsons(QJsonObject{{"a", 2}, {"new", 1}},
                                                         QJsonObject{{"a", 1}, {"b", 1}});
    QCOMPARE(merged, (QJsonObject{{"a", 2}, {"b", 1}}));
    const QJsonArray rows = m_updater->getMergedChanges(QJsonArray{
        QJsonObject{{"uuid", "u"}, {"a", 1}, {"b", 1}}, QJsonObject{{"b", 2}},
        QJsonObject{{"uuid", "u"}, {"b", 2}, {"c", 2}}, QJsonObject{{"uuid", 5}, {"d", 1}}});
    QCOMPARE(rows.size(), 2);
    QJsonObject byUuid, empty;
    for (const QJsonValue &v : rows)
        (v.toObject().value("uuid").toString() == "u" ? byUuid : empty) = v.toObject();
    QCOMPARE(byUuid, (QJsonObject{{"uuid", "u"}, {"a", 1}, {"b", 2}, {"c", 2}}));
    // A missing and a non-text uuid share the empty key.
    QCOMPARE(empty.value("d").toInt(), 1);
    QCOMPARE(empty.value("b").toInt(), 2);
}

void TstEntitiesUpdater::newerCopyWinsInsideASet_data()
{
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<QJsonArray>("rows");
    // A terminal's outbox may hold its own newer change of a dish and then
    // a relayed older one of the same dish: the set's order says nothing.
    const QJsonObject full{{"uuid", "x-1"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"in_work", true},
                           {"status", "pending"}, {"created_at", 10}, {"updated_at", 10}};
    const QJsonObject ready{{"uuid", "x-1"}, {"status", "ready"}, {"updated_at", 909}};
    const QJsonObject preparing{{"uuid", "x-1"}, {"status", "preparing"}, {"comment", "hot"}, {"updated_at", 881}};
    QTest::newRow("stored, newer first") << true << QJsonArray{ready, preparing};
    QTest::newRow("stored, older first") << true << QJsonArray{preparing, ready};
    QTest::newRow("new dish, newer first") << false << QJsonArray{full, ready, preparing};
    QTest::newRow("new dish, older last after the record") << false << QJsonArray{ready, full, preparing};
}

void TstEntitiesUpdater::newerCopyWinsInsideASet()
{
    QFETCH(bool, storedBefore);
    QFETCH(QJsonArray, rows);
    if (storedBefore)
        QVERIFY(m_db->insert("receipt_item", {{"uuid", "x-1"}, {"receipt_uuid", "r-1"}, {"menu_id", 5},
                                              {"status", "pending"}, {"in_work", 1}, {"updated_at", 10}}));
    QVERIFY(apply(QJsonObject{{"receipt_item", rows}}));
    const QVariantMap now = row("receipt_item", "x-1");
    QCOMPARE(now.value("status").toString(), QStringLiteral("ready"));
    QCOMPARE(now.value("updated_at").toLongLong(), 909);
    // A field only the older copy names still arrives.
    QCOMPARE(now.value("comment").toString(), QStringLiteral("hot"));
    QCOMPARE(now.value("receipt_uuid").toString(), QStringLiteral("r-1"));
}

void TstEntitiesUpdater::partialRowOfAnUnknownDishWaitsForIt()
{
    // A status change (only the changed fields) of a dish this terminal
    // does not hold, in one set with 40 whole new dishes and their receipt.
    QJsonArray items{QJsonObject{{"uuid", "gone-1"}, {"status", "preparing"}, {"updated_at", 900}}};
    for (int i = 0; i < 40; ++i)
        items.append(QJsonObject{{"uuid", QStringLiteral("d-%1").arg(i)}, {"receipt_uuid", "r-1"}, {"menu_id", i + 1},
                                 {"in_work", true}, {"status", "pending"}, {"created_at", 10}, {"updated_at", 10}});
    dbtest::LogCapture capture;
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    QVERIFY(apply(QJsonObject{
        {"receipt", QJsonArray{QJsonObject{{"uuid", "r-1"}, {"shift_uuid", "s-1"}, {"order_uuid", "o-1"}, {"updated_at", 10}}}},
        {"receipt_item", items}}));
    QCOMPARE(count("receipt_item"), 40);
    QCOMPARE(count("receipt"), 1);
    QVERIFY(row("receipt_item", "gone-1").isEmpty());
    QCOMPARE(m_updater->asideCount(), 1);
    // One warning that names the table and the dish, not a database error.
    const auto warnings = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateReceiptItem"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().level, 2);
    QVERIFY2(warnings.first().text.contains(QStringLiteral("status=kept-aside reason=partial-row")),
             qPrintable(warnings.first().text));
    QVERIFY(warnings.first().text.contains(QStringLiteral("receipt_item")));
    QVERIFY(warnings.first().text.contains(QStringLiteral("gone-1")));
    QVERIFY(warnings.first().text.contains(QStringLiteral("receipt_uuid")));
    QVERIFY(!dbtest::LogCapture::texts().join(QLatin1Char('\n')).contains(QStringLiteral("status=error")));
    // The set is handed on as it came.
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().first().toJsonObject().value("receipt_item").toArray().size(), 41);

    // The change is kept in the database: a new updater (a restart) still
    // has it.
    makeEnv("kt");
    QCOMPARE(m_updater->asideCount(), 1);
    QSqlQuery kept(m_db->db());
    QVERIFY(kept.exec(QStringLiteral("SELECT table_name, uuid FROM sync_aside")) && kept.next());
    QCOMPARE(kept.value(0).toString(), QStringLiteral("receipt_item"));
    QCOMPARE(kept.value(1).toString(), QStringLiteral("gone-1"));
    kept.finish();

    // The dish itself arrives later (older than the change): the kept
    // change is laid over it.
    QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                   {"uuid", "gone-1"}, {"receipt_uuid", "r-2"}, {"menu_id", 3},
                                                   {"in_work", true}, {"status", "pending"}, {"updated_at", 10}}}}}));
    const QVariantMap dish = row("receipt_item", "gone-1");
    QCOMPARE(dish.value("status").toString(), QStringLiteral("preparing"));
    QCOMPARE(dish.value("updated_at").toLongLong(), 900);
    QCOMPARE(dish.value("receipt_uuid").toString(), QStringLiteral("r-2"));
    QCOMPARE(m_updater->asideCount(), 0);
}

void TstEntitiesUpdater::recordsFillOnlyRecordsNotHeld_data()
{
    // A dish's status record made on one terminal ("preparing") and marked
    // ready on another: the change carries its ready time only, and its
    // sender holds the rest of the record. `stored`: the copy this terminal
    // holds before (none: empty). `records`: the set's "records" entry of
    // the record. `expected`: the columns afterwards.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QJsonObject>("records");
    QTest::addColumn<QVariantMap>("expected");
    const QJsonObject rest{{"receipt_item_uuid", "dish-1"}, {"preparing_at", 500}, {"created_by", 71},
                           // Never taken over the row's own time or uuid.
                           {"updated_at", 999}, {"uuid", "st-other"}};
    const QVariantMap whole{{"uuid", "st-1"},         {"receipt_item_uuid", "dish-1"}, {"preparing_at", 500},
                            {"ready_at", 600},        {"created_by", 71},             {"created_at", 500},
                            {"updated_at", 600}};
    QTest::newRow("not held: the record whole") << QVariantMap() << rest << whole;
    // A terminal of the last version sends no "records": as before, the
    // change alone (its required columns are in it).
    // (The preparing time and the creator are always written as numbers.)
    QVariantMap half{{"uuid", "st-1"}, {"receipt_item_uuid", QVariant()}, {"preparing_at", 0},
                     {"ready_at", 600}, {"created_by", 0}, {"created_at", 500}, {"updated_at", 600}};
    QTest::newRow("not held, no records: the change alone") << QVariantMap() << QJsonObject() << half;
    // A row's own columns win over the rest.
    QJsonObject clashing = rest;
    clashing.insert("ready_at", 1);
    QTest::newRow("not held: the row's columns win") << QVariantMap() << clashing << whole;
    // Held here, with a column this terminal changed itself (its cook
    // assigned another creator meanwhile): the change is applied as
    // before, and the sender's values of the other columns do not replace
    // those held here.
    const QVariantMap own{{"uuid", "st-1"},  {"receipt_item_uuid", "dish-1"}, {"preparing_at", 500},
                          {"created_by", 72}, {"created_at", 500},             {"updated_at", 550}};
    QVariantMap ownAfter = own;
    ownAfter.insert("ready_at", 600);
    ownAfter.insert("updated_at", 600);
    QTest::newRow("held: applied as before") << own << rest << ownAfter;
    // Held and newer here: the change loses whole, as before.
    QVariantMap newer = own;
    newer.insert("updated_at", 700);
    newer.insert("ready_at", QVariant());
    QTest::newRow("held and newer: kept") << newer << rest << newer;
}

void TstEntitiesUpdater::recordsFillOnlyRecordsNotHeld()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QJsonObject, records);
    QFETCH(QVariantMap, expected);
    if (!stored.isEmpty()) {
        QSqlQuery insert(m_db->db());
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, "
                                              "preparing_at, created_by, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?)")));
        for (const char *column : {"uuid", "receipt_item_uuid", "preparing_at", "created_by", "created_at", "updated_at"})
            insert.addBindValue(stored.value(column));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    const QJsonObject change{{"uuid", "st-1"}, {"created_at", 500}, {"ready_at", 600}, {"updated_at", 600}};
    const QJsonObject set{{"receipt_item_status_at", QJsonArray{change}}};
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    QJsonObject accepted;
    bool trimmed = true;
    const QJsonObject sent = records.isEmpty()
                                 ? QJsonObject()
                                 : QJsonObject{{"receipt_item_status_at", QJsonObject{{"st-1", records}}},
                                               // A table the set has no rows of is passed by.
                                               {"order", QJsonObject{{"o-9", QJsonObject{{"comment", "x"}}}}}};
    QVERIFY(testsupport::waitForFinished(
        m_updater->update(set, &accepted, &trimmed, QStringLiteral("kt-other"), nullptr,
                          EntitiesUpdater::HandOn::AsTerminal, sent)));
    QCoreApplication::processEvents();
    const QVariantMap held = row(QStringLiteral("receipt_item_status_at"), QStringLiteral("st-1"));
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(QString(it.key() + '=' + held.value(it.key()).toString()),
                 QString(it.key() + '=' + it.value().toString()));
    QCOMPARE(count(QStringLiteral("order")), 0);
    // The set goes on as it came: the rests are nobody's rows.
    QVERIFY(!trimmed);
    QCOMPARE(accepted, set);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).at(0).toJsonObject(), set);
}

void TstEntitiesUpdater::rowThatCannotBeWrittenIsSetAside_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonObject>("base");
    QTest::newRow("dish") << "receipt_item" << "status"
                          << QJsonObject{{"receipt_uuid", "r-1"}, {"menu_id", 1}, {"status", "pending"}};
    QTest::newRow("cash transaction") << "shift_transaction" << "comment"
                                      << QJsonObject{{"shift_uuid", "s-1"}, {"type", "income"}, {"amount", 500},
                                                     {"comment", "in"}, {"created_at", 5}};
}

void TstEntitiesUpdater::rowThatCannotBeWrittenIsSetAside()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QJsonObject, base);
    // The database refuses one row of the set.
    QVERIFY(QSqlQuery(m_db->db()).exec(QStringLiteral("CREATE TRIGGER fail_bad BEFORE INSERT ON `%1` "
                                                      "WHEN NEW.uuid = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                           .arg(table)));
    QJsonArray rows;
    for (const char *uuid : {"a", "bad", "c"}) {
        QJsonObject row = base;
        row.insert("uuid", uuid);
        row.insert("updated_at", 10);
        rows.append(row);
    }
    dbtest::LogCapture capture;
    QVERIFY(apply(QJsonObject{{table, rows}}));
    QCOMPARE(count(table), 2);
    QVERIFY(row(table, "bad").isEmpty());
    QCOMPARE(m_updater->asideCount(), 1);
    bool named = false;
    for (const auto &record : dbtest::LogCapture::records())
        named = named || (record.text.contains(QStringLiteral("status=set-aside reason=not-written"))
                          && record.text.contains(QStringLiteral("uuid=\"bad\"")) && record.level == 2);
    QVERIFY(named);
    QVERIFY(QSqlQuery(m_db->db()).exec(QStringLiteral("DROP TRIGGER fail_bad")));

    // A later change of the row (its changed field only) joins the row set aside.
    QVERIFY(apply(QJsonObject{{table, QJsonArray{QJsonObject{{"uuid", "bad"}, {field, "later"}, {"updated_at", 20}}}}}));
    const QVariantMap stored = row(table, "bad");
    QCOMPARE(stored.value(field).toString(), QStringLiteral("later"));
    QCOMPARE(stored.value("updated_at").toLongLong(), 20);
    if (table == QLatin1String("receipt_item"))
        QCOMPARE(stored.value("receipt_uuid").toString(), QStringLiteral("r-1"));
    else
        QCOMPARE(stored.value("amount").toLongLong(), 500);
    QCOMPARE(m_updater->asideCount(), 0);
}

// A cook's command on another terminal's large set: the set is written in
// short transactions, and the command (a write transaction of its own on
// another connection, as a flow runs it) goes through while the set is
// still being written, instead of waiting behind it or failing.
// A set of partial rows of thousands of dishes not held here (a large
// catch-up that came before its orders): every row is set aside, the first
// few named each in a warning and the rest counted in one, so that the log
// (stored and uploaded too) does not take a line a row.
void TstEntitiesUpdater::manyPartialRowsWriteFewWarnings()
{
    const int partial = 2000;
    QJsonArray items;
    for (int i = 0; i < partial; ++i)
        items.append(QJsonObject{{"uuid", QStringLiteral("gone-%1").arg(i)}, {"status", "ready"}, {"updated_at", 900}});
    dbtest::LogCapture capture;
    QVERIFY(apply(QJsonObject{{"receipt_item", items}}));
    QCOMPARE(m_updater->asideCount(), partial);
    const auto warnings = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=updateReceiptItem status=kept-aside"));
    QCOMPARE(warnings.size(), int(SyncAside::namedDrops) + 1);
    QVERIFY2(warnings.first().text.contains(QStringLiteral("gone-0")), qPrintable(warnings.first().text));
    QVERIFY2(warnings.last().text.contains(QStringLiteral("rows=%1 more").arg(partial - SyncAside::namedDrops)),
             qPrintable(warnings.last().text));
}

void TstEntitiesUpdater::cookCommandGoesThroughDuringALargeSet()
{
    QVERIFY(logictest::seedItem(*m_db, "cook-1", "r-0", {{"status", "pending"}, {"in_work", 1}, {"updated_at", 10}}));
    QJsonArray dishes;
    for (int i = 0; i < 25000; ++i)
        dishes.append(QJsonObject{{"uuid", QStringLiteral("d-%1").arg(i)}, {"receipt_uuid", "r-1"},
                                  {"menu_id", 1 + i % 50}, {"in_work", true}, {"status", "pending"},
                                  {"created_at", 10}, {"updated_at", 10}});
    QFuture<void> applied = m_updater->update(QJsonObject{{"receipt_item", dishes}});
    // Part of the set is stored.
    QTRY_VERIFY_WITH_TIMEOUT(count("receipt_item") > 1, 60000);

    struct Command
    {
        QString error;
        bool setStoredFirst = true;
    };
    QFuture<Command> cook = QtConcurrent::run([applied] {
        Command command;
        try {
            SqlTransaction transaction;
            transaction.begin();
            AsyncSQLQuery::run(transaction.database(),
                               QStringLiteral("UPDATE receipt_item SET status = 'ready', updated_at = 20 WHERE uuid = ?"),
                               {QStringLiteral("cook-1")});
            transaction.commit();
        } catch (const AppException &e) {
            command.error = e.message() + QLatin1Char(' ') + e.description();
        }
        command.setStoredFirst = applied.isFinished();
        return command;
    });
    QVERIFY(testsupport::waitForFinished(cook, 60000));
    const Command command = cook.result();
    QVERIFY2(command.error.isEmpty(), qPrintable(command.error));
    // It did not wait for the whole set.
    QVERIFY(!command.setStoredFirst);
    QVERIFY(testsupport::waitForFinished(applied, 120000));
    QVERIFY(!applied.isCanceled());
    QCOMPARE(count("receipt_item"), 25001);
    QCOMPARE(row("receipt_item", "cook-1").value("status").toString(), QStringLiteral("ready"));
}

// A field no table has (here 16 KiB on each of 1,500 dishes: whole new
// ones, which are stored, and changes of dishes not held here, which are
// set aside) is neither stored, set aside, handed on nor queued for the
// upload, and the data folder does not grow by it; the user who made the
// change, sent beside the columns, is kept.
void TstEntitiesUpdater::unknownColumnsAreNeitherStoredNorHandedOn()
{
    BackSyncDBService outbox(nullptr, m_env.get());
    connect(m_updater.get(), &EntitiesUpdater::needBackSync, &outbox, &BackSyncDBService::queueBackSync);
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    const QString big(16 * 1024, QLatin1Char('x'));
    const qint64 unknownBytes = 1500 * qint64(big.size());
    QJsonArray dishes;
    for (int i = 0; i < 1500; ++i) {
        QJsonObject dish{{"uuid", QStringLiteral("d-%1").arg(i)}, {"status", "ready"}, {"updated_at", 10},
                         {"updated_by", 7}, {"no_such_column", big}};
        if (i % 2 == 0) {
            dish.insert("receipt_uuid", "r-1");
            dish.insert("menu_id", 1);
            dish.insert("in_work", true);
            dish.insert("created_at", 10);
        }
        dishes.append(dish);
    }
    const qint64 before = folderBytes();
    QJsonObject accepted;
    bool trimmed = false;
    QFuture<void> applied = m_updater->update(QJsonObject{{"receipt_item", dishes}}, &accepted, &trimmed);
    QVERIFY(trimmed);
    QCOMPARE(accepted.value("receipt_item").toArray().size(), 1500);
    QVERIFY(!QJsonDocument(accepted).toJson(QJsonDocument::Compact).contains("no_such_column"));
    QVERIFY(testsupport::waitForFinished(applied, 60000));
    QCOMPARE(count("receipt_item"), 750);
    QCOMPARE(m_updater->asideCount(), 750);
    QTRY_COMPARE_WITH_TIMEOUT(outboxRows(), 1500, 30000);
    QTRY_COMPARE(outbox.waitingBackSyncSets(), 0);
    QCOMPARE(back.size(), 1);
    QVERIFY(!QJsonDocument(back.first().first().toJsonObject()).toJson().contains("no_such_column"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync WHERE body LIKE '%no_such_column%'").toInt(), 0);
    // The user who made the change, which the exchange sends beside the
    // columns, stays.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync WHERE updated_by = 7").toInt(), 1500);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM sync_aside WHERE body LIKE '%no_such_column%'").toInt(), 0);
    const qint64 grown = folderBytes() - before;
    QVERIFY2(grown < unknownBytes / 2, qPrintable(QStringLiteral("grown %1 bytes").arg(grown)));
}

// A row set aside is bounded: a change too large to keep is dropped with a
// warning naming it; a small one of the same set is kept.
void TstEntitiesUpdater::oversizedRowIsNotSetAside()
{
    dbtest::LogCapture capture;
    const QString comment(SyncAside::maxBodyBytes, QLatin1Char('c'));
    QVERIFY(apply(QJsonObject{{"receipt_item", QJsonArray{
        QJsonObject{{"uuid", "huge"}, {"comment", comment}, {"updated_at", 10}},
        QJsonObject{{"uuid", "small"}, {"comment", "short"}, {"updated_at", 10}}}}}));
    QCOMPARE(m_updater->asideCount(), 1);
    QCOMPARE(m_db->scalar("SELECT uuid FROM sync_aside").toString(), QStringLiteral("small"));
    const auto dropped = dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=setAside status=dropped reason=too-large"));
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.first().text.contains(QStringLiteral("uuid=\"huge\"")));
}

void TstEntitiesUpdater::queueIsBounded_data()
{
    QTest::addColumn<int>("maxSets");
    QTest::addColumn<double>("maxSetsOfBytes"); // the bound in bytes, in sets
    QTest::addColumn<int>("taken");
    QTest::newRow("by sets") << 3 << 1000.0 << 3;
    QTest::newRow("by bytes") << 1000 << 2.5 << 2;
}

// Sets beyond the queue's bound (the set being written counted) are
// dropped at once, their futures canceled, with one warning for them all
// (the rest are counted into the next); the others are stored.
void TstEntitiesUpdater::queueIsBounded()
{
    QFETCH(int, maxSets);
    QFETCH(double, maxSetsOfBytes);
    QFETCH(int, taken);
    const auto set = [](int i) {
        return QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", QStringLiteral("o-%1").arg(i)},
                                                            {"comment", "same size"}, {"updated_at", 10}}}}};
    };
    m_updater->setQueueBounds(maxSets, qsizetype(maxSetsOfBytes * double(EntitiesUpdater::approximateBytes(set(0)))));
    // Another connection holds the write lock: the first set waits to be written.
    QSqlQuery hold(m_db->db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    dbtest::LogCapture capture;
    QList<QFuture<void>> futures;
    for (int i = 0; i < 6; ++i)
        futures << m_updater->update(set(i));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(futures.at(i).isCanceled(), i >= taken);
    const auto dropped = dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=update status=dropped reason=queue-full"));
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.first().text.endsWith(QStringLiteral(" count=1")));
    QVERIFY(hold.exec(QStringLiteral("COMMIT")));
    for (int i = 0; i < taken; ++i) {
        QVERIFY(testsupport::waitForFinished(futures.at(i), 30000));
        QVERIFY(!futures.at(i).isCanceled());
    }
    QCOMPARE(count("order"), taken);
}

void TstEntitiesUpdater::setReceivedWhileWritesFailIsStoredLater_data()
{
    QTest::addColumn<int>("allowedWrites"); // writes that succeed before the disk is full
    QTest::newRow("nothing written") << 0;
    QTest::newRow("failing halfway") << 150;
}

// An order and its 3,000 dishes, and a later change of one of them, received
// while the database cannot write (a full disk), wholly or after a part of
// the set was stored: both sets wait, in order, nothing is handed on; once
// writes succeed again a timer takes them up without a restart, and the
// order ends up with all its dishes, the later change on top, and every row
// queued for the upload.
void TstEntitiesUpdater::setReceivedWhileWritesFailIsStoredLater()
{
    QFETCH(int, allowedWrites);
    m_updater->setRetryInterval(50, 200);
    BackSyncDBService outbox(nullptr, m_env.get());
    outbox.setBackSyncRetryInterval(50, 200);
    connect(m_updater.get(), &EntitiesUpdater::needBackSync, &outbox, &BackSyncDBService::queueBackSync);
    QSignalSpy back(m_updater.get(), &EntitiesUpdater::needBackSync);
    // About 1 MB of dishes: more than a transaction of them writes.
    constexpr int total = 3000;
    QJsonArray dishes;
    for (int i = 0; i < total; ++i)
        dishes.append(QJsonObject{{"uuid", QStringLiteral("d-%1").arg(i)}, {"receipt_uuid", "r-1"}, {"menu_id", 1},
                                  {"in_work", true}, {"status", "pending"}, {"comment", QString(200, QLatin1Char('c'))},
                                  {"created_at", 10}, {"updated_at", 10}});
    const QJsonObject order{{"uuid", "o-1"}, {"number", "7"}, {"status", "new"}, {"updated_at", 10}};
    dbtest::LogCapture capture;
    sqlitewritefaults::failWritesAfter(databasePath(), allowedWrites);
    QFuture<void> first = m_updater->update(QJsonObject{{"order", QJsonArray{order}}, {"receipt_item", dishes}});
    QFuture<void> later = m_updater->update(QJsonObject{
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "d-0"}, {"status", "ready"}, {"updated_at", 20}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(
        !dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=update status=kept reason=database")).isEmpty(), 30000);
    QVERIFY(!first.isFinished());
    QVERIFY(!later.isFinished());
    QCOMPARE(back.size(), 0);
    const int storedBefore = count("receipt_item");
    if (allowedWrites > 0)
        QVERIFY2(storedBefore > 0 && storedBefore < total, qPrintable(QString::number(storedBefore)));
    else
        QCOMPARE(storedBefore, 0);
    // A few tries fail meanwhile.
    const qint64 refused = sqlitewritefaults::refusedWrites();
    QTRY_VERIFY_WITH_TIMEOUT(sqlitewritefaults::refusedWrites() > refused, 30000);
    QCOMPARE(outboxRows(), 0);

    sqlitewritefaults::allowWrites();
    QVERIFY(testsupport::waitForFinished(first, 60000));
    QVERIFY(testsupport::waitForFinished(later, 60000));
    QVERIFY(!first.isCanceled());
    QVERIFY(!later.isCanceled());
    QCOMPARE(count("order"), 1);
    QCOMPARE(count("receipt_item"), total);
    QCOMPARE(row("receipt_item", "d-0").value("status").toString(), QStringLiteral("ready"));
    QCOMPARE(row("receipt_item", QStringLiteral("d-%1").arg(total - 1)).value("status").toString(),
             QStringLiteral("pending"));
    QTRY_COMPARE(back.size(), 2);
    QCOMPARE(back.at(0).at(0).toJsonObject().value("receipt_item").toArray().size(), total);
    QCOMPARE(back.at(1).at(0).toJsonObject().value("receipt_item").toArray().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(outboxRows(), total + 2, 30000);
}

// The set is stored, and writing it into the outbox for the upload fails
// (the disk fills right then): it is written again once the database can.
void TstEntitiesUpdater::queueingForUploadIsDoneAgain()
{
    BackSyncDBService outbox(nullptr, m_env.get());
    outbox.setBackSyncRetryInterval(50, 200);
    const QByteArray path = databasePath();
    connect(
        m_updater.get(), &EntitiesUpdater::needBackSync, this, [path] { sqlitewritefaults::failWrites(path); },
        Qt::DirectConnection);
    connect(m_updater.get(), &EntitiesUpdater::needBackSync, &outbox, &BackSyncDBService::queueBackSync);
    dbtest::LogCapture capture;
    QVERIFY(apply(QJsonObject{
        {"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"number", "7"}, {"updated_at", 10}}}},
        {"receipt_item", QJsonArray{QJsonObject{{"uuid", "d-1"}, {"receipt_uuid", "r-1"}, {"menu_id", 1},
                                                {"status", "pending"}, {"updated_at", 10}},
                                    QJsonObject{{"uuid", "d-2"}, {"receipt_uuid", "r-1"}, {"menu_id", 2},
                                                {"status", "pending"}, {"updated_at", 10}}}}}));
    QCOMPARE(count("receipt_item"), 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        !dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=kept reason=database")).isEmpty(),
        30000);
    QCOMPARE(outbox.waitingBackSyncSets(), 1);
    QCOMPARE(outboxRows(), 0);
    sqlitewritefaults::allowWrites();
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waitingBackSyncSets(), 0, 30000);
    QCOMPARE(outboxRows(), 3);
}

// Three changes made on another terminal while this terminal's disk is
// full reach it once space returns, without a restart, and are queued for
// the upload (the updater's and the outbox's own retry times).
void TstEntitiesUpdater::threeChangesArriveOnceSpaceReturns()
{
    BackSyncDBService outbox(nullptr, m_env.get());
    connect(m_updater.get(), &EntitiesUpdater::needBackSync, &outbox, &BackSyncDBService::queueBackSync);
    for (int i = 0; i < 3; ++i)
        QVERIFY(logictest::seedItem(*m_db, QStringLiteral("d-%1").arg(i), "r-1", {{"status", "pending"}, {"updated_at", 10}}));
    dbtest::LogCapture capture;
    sqlitewritefaults::failWrites(databasePath());
    QList<QFuture<void>> changes;
    for (int i = 0; i < 3; ++i)
        changes << m_updater->update(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                     {"uuid", QStringLiteral("d-%1").arg(i)}, {"status", "ready"},
                                                     {"updated_at", 20 + i}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(
        !dbtest::LogCapture::matching(QStringLiteral("[SYNCDB] op=update status=kept reason=database")).isEmpty(), 30000);
    sqlitewritefaults::allowWrites();
    QTRY_VERIFY_WITH_TIMEOUT(count("receipt_item") == 3 && outboxRows() == 3
                                 && m_db->scalar("SELECT COUNT(*) FROM receipt_item WHERE status = 'ready'").toInt() == 3,
                             60000);
    for (const QFuture<void> &change : changes)
        QVERIFY(change.isFinished() && !change.isCanceled());
}

// Sets handed on for the upload that hold no row (a peer's empty set, one
// whose rows were all kept or dropped for their time) store nothing: a flood
// of them never fills the queue before a set that has rows.
void TstEntitiesUpdater::setsWithoutRowsTakeNoRoomInTheUploadQueue()
{
    BackSyncDBService outbox(nullptr, m_env.get());
    outbox.setBackSyncQueueBounds(3, 1024 * 1024);
    dbtest::LogCapture capture;
    // All at once: nothing that waits is written before the last arrives.
    for (int i = 0; i < 20; ++i) {
        outbox.queueBackSync(QJsonObject{});
        outbox.queueBackSync(QJsonObject{{"receipt_item", QJsonArray{}}});
        outbox.queueBackSync(QJsonObject{{"no_such_table", QJsonArray{QJsonObject{{"uuid", "x"}}}}});
    }
    QCOMPARE(outbox.waitingBackSyncSets(), 0);
    outbox.queueBackSync(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                          {"uuid", "d-1"}, {"receipt_uuid", "r-1"}, {"menu_id", 1},
                                                          {"status", "ready"}, {"updated_at", 20}, {"updated_by", 3}}}}});
    QTRY_COMPARE_WITH_TIMEOUT(outboxRows(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waitingBackSyncSets(), 0, 30000);
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=dropped")).isEmpty());
}

// A large set queued for the upload is written in parts: a cook's command
// waiting for the write lock goes between two of them. When a later part
// cannot be written (the disk full), the parts already written stay, and
// the set goes on where it stopped: rows of it uploaded meanwhile are not
// queued a second time.
void TstEntitiesUpdater::largeUploadQueueingLetsACookGoFirstAndGoesOnWhereItStopped()
{
    BackSyncDBService outbox(nullptr, m_env.get());
    // The retry waits for the test: its timer runs on this thread.
    outbox.setBackSyncRetryInterval(50, 200);
    const int total = 25000;
    QJsonArray dishes;
    for (int i = 0; i < total; ++i)
        dishes.append(QJsonObject{{"uuid", QStringLiteral("d-%1").arg(i)}, {"receipt_uuid", "r-1"},
                                  {"menu_id", 1 + i % 50}, {"status", "pending"}, {"updated_at", 10},
                                  {"updated_by", 3}});
    dbtest::LogCapture capture;
    outbox.queueBackSync(QJsonObject{{"receipt_item", dishes}});
    // Part of the set is in the outbox.
    QTRY_VERIFY_WITH_TIMEOUT(outboxRows() > 0, 60000);

    // A cook's command: it finds the set not yet written whole, and while it
    // holds the lock the disk fills up.
    const QByteArray path = databasePath();
    QFuture<QPair<QString, int>> cook = QtConcurrent::run([path] {
        QPair<QString, int> seen{QString(), -1};
        try {
            SqlTransaction transaction;
            transaction.begin();
            seen.second = AsyncSQLQuery::run(transaction.database(), QStringLiteral("SELECT COUNT(*) FROM sync"), {})
                              .scalar()
                              .toInt();
            sqlitewritefaults::failWrites(path);
            transaction.rollback();
        } catch (const AppException &e) {
            seen.first = e.message() + QLatin1Char(' ') + e.description();
        }
        return seen;
    });
    QVERIFY(testsupport::waitForFinished(cook, 60000));
    QVERIFY2(cook.result().first.isEmpty(), qPrintable(cook.result().first));
    const int writtenFirst = cook.result().second;
    QVERIFY2(writtenFirst > 0 && writtenFirst < total, qPrintable(QString::number(writtenFirst)));

    QTRY_VERIFY_WITH_TIMEOUT(
        !dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=kept reason=database")).isEmpty(),
        60000);
    QCOMPARE(outbox.waitingBackSyncSets(), 1);
    // Space again, and what was written meanwhile went to the server.
    sqlitewritefaults::allowWrites();
    const int written = outboxRows();
    QVERIFY(written >= writtenFirst && written < total);
    QVERIFY(m_db->exec(QStringLiteral("UPDATE sync SET is_sync = 1")));
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waitingBackSyncSets(), 0, 120000);
    // Every row once.
    QCOMPARE(outboxRows(), total);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(DISTINCT entity_uuid) FROM sync")).toInt(), total);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")).toInt(), total - written);
}

QTEST_GUILESS_MAIN(TstEntitiesUpdater)
// A terminal's 1,200 rows kept for their time (four sets of 300, to be
// handed on for the upload) come due while the upload queue is full: a set
// it could not write waits in it for the database's retry. None is lost:
// each is in the outbox once the rows have left the store, before the
// queue drains, and once after it drained.
void TstEntitiesUpdater::keptRowsComingDueWhileTheUploadQueueIsFullAreNotLost()
{
    constexpr int sets = 4;
    constexpr int rowsPerSet = 300;
    BackSyncDBService outbox(nullptr, m_env.get());
    outbox.setBackSyncQueueBounds(1, 1024 * 1024);
    // Long enough for the rows to come due and be applied while it waits.
    constexpr int queueRetryMs = 8000;
    outbox.setBackSyncRetryInterval(queueRetryMs, queueRetryMs);
    // As the owners hand on rows applied after their sets.
    connect(m_updater.get(), &EntitiesUpdater::lateRowsApplied, &outbox,
            [&outbox](const QJsonObject &rows, const QString &, EntitiesUpdater::HandOn handOn) {
                if (handOn != EntitiesUpdater::HandOn::None)
                    outbox.queueBackSync(rows);
            });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_env->setClock([now] { return QDateTime::fromSecsSinceEpoch(now); });
    for (int set = 0; set < sets; ++set) {
        QJsonArray rows;
        for (int i = 0; i < rowsPerSet; ++i)
            rows.append(QJsonObject{{"uuid", QStringLiteral("o-%1-%2").arg(set).arg(i)},
                                    {"shift_uuid", "s-1"},
                                    {"updated_at", now + 720},
                                    {"updated_by", 3}});
        QVERIFY(testsupport::waitForFinished(m_updater->update(QJsonObject{{"order", rows}}, nullptr, nullptr,
                                                               QStringLiteral("kt-pc2"), nullptr,
                                                               EntitiesUpdater::HandOn::AsTerminal)));
    }
    QCOMPARE(m_updater->keptCount(), sets * rowsPerSet);
    QCOMPARE(outboxRows(), 0);

    // A set the disk could not take waits in the queue, which is full.
    dbtest::LogCapture capture;
    sqlitewritefaults::failWrites(databasePath());
    outbox.queueBackSync(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{{"uuid", "d-1"}, {"receipt_uuid", "r-1"},
                                                                               {"menu_id", 1}, {"updated_at", 10}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(
        !dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=kept reason=database")).isEmpty(),
        30000);
    sqlitewritefaults::allowWrites();
    QCOMPARE(outbox.waitingBackSyncSets(), 1);

    // Two minutes on, the rows are ten minutes ahead: due.
    m_env->setClock([now] { return QDateTime::fromSecsSinceEpoch(now + 120); });
    m_updater->setKeptCheckInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(m_updater->keptCount(), 0, 30000);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'o-%'")).toInt(),
             sets * rowsPerSet);
    // Out of the store means in the outbox, whatever the queue holds.
    const QString queuedOnce = QStringLiteral("SELECT COUNT(*) FROM (SELECT entity_uuid FROM sync WHERE name = "
                                              "'order' GROUP BY entity_uuid HAVING COUNT(*) = 1)");
    QCOMPARE(m_db->scalar(queuedOnce).toInt(), sets * rowsPerSet);
    QVERIFY2(outbox.waitingBackSyncSets() == 1, "the queue drained before the rows came due");

    QTRY_COMPARE_WITH_TIMEOUT(outbox.waitingBackSyncSets(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(outboxRows(), sets * rowsPerSet + 1, 30000);
    QCOMPARE(m_db->scalar(queuedOnce).toInt(), sets * rowsPerSet);
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=dropped")).isEmpty());
}

#include "tst_entitiesupdater.moc"
