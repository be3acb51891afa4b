#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>

#include <memory>

#include "appcore/appenv.h"
#include "catalogschemafixture.h"
#include "modelsupport.h"
#include "referencemodelsupport.h"
#include "testsupport.h"

using testsupport::TempDatabase;

namespace {

// Records, in arrival order on the GUI thread, what the environment
// announces: "tables:<name>,<name>" (sorted), "env", "entity:<table>" and
// "user" (the user variable's changed()).
class Recorder : public QObject
{
public:
    explicit Recorder(AppEnv &env)
    {
        connect(&env, &AppEnv::tablesChanged, this, [this](TableSet tables) {
            QStringList names(tables.cbegin(), tables.cend());
            names.sort();
            events << QStringLiteral("tables:") + names.join(QLatin1Char(','));
        });
        connect(&env, &AppEnv::updateEnv, this, [this]() { events << QStringLiteral("env"); });
        connect(&env, &AppEnv::updateEnvEntity, this,
                [this](QString table) { events << QStringLiteral("entity:") + table; });
        connect(&env.user, &PrivateEnvVariable::changed, this, [this]() { events << QStringLiteral("user"); });
    }
    QStringList events;
};

// Lets queued announcements arrive.
void settle(int ms = 100)
{
    QTest::qWait(ms);
}

} // namespace

class TstModelRefresh : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void nothingHappensBeforeTheFirstFullRefresh();
    void fullRefreshAnnouncesStoredGeneralShiftOnce();
    void fullRefreshWithoutGeneralShiftAnnouncesNothing();
    void perTableRefresh_data();
    void perTableRefresh();
    void announcementFollowsTheReload();
    void userRowRefreshesTheLoggedInUser();
    void droppedTablesInTheChainAreLoggedAndSkipped();
    void secondFullRefreshReloadsAgainAndStaysReady();
    void environmentGoesWhileTheChainRuns();

private:
    void fullRefresh();

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
};

void TstModelRefresh::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(referencemodels::seed(m_db->db()));
    QVERIFY(catalogschemafixture::createTables(m_db->db(), catalogschemafixture::allTables()));
    m_env = std::make_unique<AppEnv>();
}

void TstModelRefresh::cleanup()
{
    // Let every reload that is still running end before the models go.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::sendPostedEvents();
    m_env.reset();
    m_db.reset();
}

void TstModelRefresh::fullRefresh()
{
    m_env->updateAllModels();
    QTRY_VERIFY_WITH_TIMEOUT(!m_env->modelsLoading, 10000);
    QThreadPool::globalInstance()->waitForDone(10000);
    settle();
}

void TstModelRefresh::nothingHappensBeforeTheFirstFullRefresh()
{
    Recorder recorder(*m_env);
    QVERIFY(m_env->modelsLoading);
    Shift shift;
    shift.uuid = QStringLiteral("s-g2");
    shift.type = Shift::GENERAL_TYPE;
    m_env->generalShift.set(shift);
    settle();
    recorder.events.clear();
    for (const char *table : {"menu", "config", "receipt_item", "order", "shift", "table", "user_general"})
        m_env->updateModel(QString::fromLatin1(table));
    settle(200);
    QCOMPARE(recorder.events, QStringList());
    QCOMPARE(m_env->menuModel.rowCount(), 0);
    QCOMPARE(m_env->shiftModel.rowCount(), 0);
    QVERIFY(m_env->modelsLoading);
}

void TstModelRefresh::fullRefreshAnnouncesStoredGeneralShiftOnce()
{
    Recorder recorder(*m_env);
    fullRefresh();
    // The shift list reloads beside the chain: its announcement may come
    // after the chain has ended; once, however long one waits.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"tables:order,shift_transaction"}, 10000);
    settle();
    QCOMPARE(recorder.events, QStringList{"tables:order,shift_transaction"});
    QVERIFY(!m_env->modelsLoading);
    // Every model of the chain was loaded.
    QCOMPARE(m_env->shiftModel.rowCount(), 4);
    QVERIFY(m_env->userModel.rowCount() > 0);
    QVERIFY(m_env->menuModel.rowCount() > 0);
    QVERIFY(m_env->departmentModel.rowCount() > 0);
    QCOMPARE(m_env->warehouseWriteoffReasonModel.rowCount(), 2);
}

void TstModelRefresh::fullRefreshWithoutGeneralShiftAnnouncesNothing()
{
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM shift WHERE type = 'general'")));
    Recorder recorder(*m_env);
    fullRefresh();
    QCOMPARE(recorder.events, QStringList());
    QVERIFY(!m_env->modelsLoading);
    QCOMPARE(m_env->shiftModel.rowCount(), 2);
}

void TstModelRefresh::perTableRefresh_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("generalShift");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("atOnce");

    QTest::newRow("config") << "config" << true << QStringList{"env"} << true;
    QTest::newRow("table without shift") << "table" << false << QStringList() << true;
    QTest::newRow("table with shift") << "table" << true << QStringList{"tables:table"} << false;
    QTest::newRow("order without shift") << "order" << false << QStringList() << true;
    QTest::newRow("order with shift") << "order" << true << QStringList{"tables:order", "entity:order"} << true;
    QTest::newRow("shift") << "shift" << false << QStringList{"tables:shift", "entity:shift"} << false;
    QTest::newRow("receipt_item") << "receipt_item" << false << QStringList{"tables:receipt_item"} << true;
    QTest::newRow("table_booking_to_table") << "table_booking_to_table" << false
                                            << QStringList{"tables:table_booking_to_table"} << true;
    QTest::newRow("order_status") << "order_status" << false << QStringList{"tables:order_status"} << false;
    QTest::newRow("menu") << "menu" << false << QStringList{"tables:menu"} << false;
    QTest::newRow("discount_step") << "discount_step" << false << QStringList{"tables:discount_step"} << false;
    QTest::newRow("promo_image") << "promo_image" << false << QStringList{"tables:promo_image"} << false;
    QTest::newRow("warehouse_writeoff_reason")
        << "warehouse_writeoff_reason" << false << QStringList{"tables:warehouse_writeoff_reason"} << false;
    QTest::newRow("other letter case") << "Menu" << true << QStringList() << true;
    QTest::newRow("no model") << "nomenclature" << true << QStringList() << true;
    QTest::newRow("register tasks") << "kkt_task" << true << QStringList() << true;
    QTest::newRow("marking checks") << "chz_logs" << true << QStringList() << true;
    QTest::newRow("empty name") << "" << true << QStringList() << true;
}

void TstModelRefresh::perTableRefresh()
{
    QFETCH(QString, table);
    QFETCH(bool, generalShift);
    QFETCH(QStringList, events);
    QFETCH(bool, atOnce);

    fullRefresh();
    if (generalShift)
        m_env->generalShift.set(m_env->shiftModel.lastGeneral());
    settle();
    Recorder recorder(*m_env);

    m_env->updateModel(table);
    if (atOnce) {
        // Rows without a model are announced before the call returns.
        QCOMPARE(recorder.events, events);
        settle();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), events.size(), 10000);
        settle();
    }
    QCOMPARE(recorder.events, events);
}

void TstModelRefresh::announcementFollowsTheReload()
{
    fullRefresh();
    const int before = m_env->orderStatusModel.rowCount();
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO order_status (id, name, title, color, is_active, created_at, "
                                      "updated_at) VALUES (9, 'given', 'Выдан', '#000', 1, 9, 9)")));
    int rowsWhenAnnounced = -1;
    connect(m_env.get(), &AppEnv::tablesChanged, this,
            [&](TableSet) { rowsWhenAnnounced = m_env->orderStatusModel.rowCount(); });
    m_env->updateModel(QStringLiteral("order_status"));
    QTRY_VERIFY_WITH_TIMEOUT(rowsWhenAnnounced >= 0, 10000);
    QCOMPARE(rowsWhenAnnounced, before + 1);
}

void TstModelRefresh::userRowRefreshesTheLoggedInUser()
{
    fullRefresh();
    Recorder recorder(*m_env);

    // No one is logged in: the user stays empty, the table is announced.
    m_env->updateModel(QStringLiteral("user_general"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"tables:user_general"}, 10000);
    QCOMPARE(m_env->user.value().id, 0);

    m_env->user.set(m_env->userModel.byId(5));
    settle();
    recorder.events.clear();

    // The row changed on the server: the user takes it before the announcement.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE user_general SET firstname = 'Алла', updated_at = 3 WHERE id = 5")));
    m_env->updateModel(QStringLiteral("user_general"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 10000);
    settle();
    QCOMPARE(recorder.events, (QStringList{"user", "tables:user_general"}));
    QCOMPARE(m_env->user.value().firstname, QStringLiteral("Алла"));
    recorder.events.clear();

    // Unchanged updated_at: no changed(), still the announcement.
    m_env->updateModel(QStringLiteral("user_general"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, 10000);
    settle();
    QCOMPARE(recorder.events, QStringList{"tables:user_general"});
    recorder.events.clear();

    // The PIN was removed: the user list no longer holds them.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE user_general SET pin = NULL, updated_at = 4 WHERE id = 5")));
    m_env->updateModel(QStringLiteral("user_general"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 10000);
    settle();
    QCOMPARE(recorder.events, (QStringList{"user", "tables:user_general"}));
    QCOMPARE(m_env->user.value().id, 0);
}

void TstModelRefresh::droppedTablesInTheChainAreLoggedAndSkipped()
{
    // A model's failure (menu) and the promo-image loader's failure, which
    // its loader does not absorb itself, both leave the rest of the chain.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE menu")));
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE promo_image")));
    modelsupport::LogCapture capture;
    Recorder recorder(*m_env);
    fullRefresh();

    QVERIFY(!m_env->modelsLoading);
    QCOMPARE(m_env->menuModel.rowCount(), 0);
    QVERIFY(m_env->barcodeModel.rowCount() > 0);
    QVERIFY(m_env->departmentModel.rowCount() > 0);
    QCOMPARE(m_env->warehouseWriteoffReasonModel.rowCount(), 2);
    // The shift list reloads beside the chain: its announcement may come
    // after the chain has ended; once, however long one waits.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"tables:order,shift_transaction"}, 10000);
    settle();
    QCOMPARE(recorder.events, QStringList{"tables:order,shift_transaction"});

    QCOMPARE(capture.matching(QStringLiteral("[MODEL][MENU] op=load status=error"), 3).size(), 1);
    const auto promo = capture.matching(QStringLiteral("[ENV] op=updateAllModels status=error"), 3);
    QCOMPARE(promo.size(), 1);
    QVERIFY2(promo.first().text.startsWith(
                 QStringLiteral("[ENV] op=updateAllModels status=error table=\"promo_image\" msg=")),
             qPrintable(promo.first().text));

    // Once ready, the per-table refresh of the failing loader announces
    // nothing and logs the failure.
    recorder.events.clear();
    m_env->updateModel(QStringLiteral("promo_image"));
    QTRY_COMPARE_WITH_TIMEOUT(capture.matching(QStringLiteral("[ENV] op=updateModel status=error"), 3).size(), 1,
                              10000);
    settle();
    QCOMPARE(recorder.events, QStringList());
}

void TstModelRefresh::secondFullRefreshReloadsAgainAndStaysReady()
{
    fullRefresh();
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO warehouse_writeoff_reason (id, uuid, name, for_writeoff, "
                                      "for_receipt_item, created_at, updated_at, deleted_at) VALUES "
                                      "(4, 'w-4', 'Списание', 1, 0, 1, 1, NULL)")));
    Recorder recorder(*m_env);
    m_env->updateAllModels();
    QVERIFY(!m_env->modelsLoading);
    // Served as usual while the second refresh runs.
    m_env->updateModel(QStringLiteral("receipt"));
    QCOMPARE(recorder.events, QStringList{"tables:receipt"});
    QTRY_COMPARE_WITH_TIMEOUT(m_env->warehouseWriteoffReasonModel.rowCount(), 3, 10000);
    QThreadPool::globalInstance()->waitForDone(10000);
    settle();
    QVERIFY(!m_env->modelsLoading);
    QCOMPARE(recorder.events, (QStringList{"tables:receipt", "tables:order,shift_transaction"}));
}

// The program quits while the full refresh still runs on the pool: the
// environment and its models go while a step's reload is under way. The
// step finishes with the models or finds the environment gone; nothing of
// the chain touches a model afterwards (a crash, or an AddressSanitizer
// report in that build, otherwise).
void TstModelRefresh::environmentGoesWhileTheChainRuns()
{
    // A long recipe list keeps the chain's recipe step busy on the pool.
    QVERIFY(m_db->exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000) "
        "INSERT INTO recipe (id, uuid, name, price, created_at, updated_at) "
        "SELECT 100000 + i, 'r-long-' || i, 'Рецепт ' || i, i, 1, 1 FROM n")));
    for (int round = 0; round < 3; ++round) {
        auto env = std::make_unique<AppEnv>();
        env->updateAllModels();
        // The departments come a few steps before the recipes.
        QTRY_VERIFY_WITH_TIMEOUT(env->departmentModel.rowCount() > 0, 60000);
        env.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        // Announcements still queued went with the environment.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The next environment loads as usual (the long list takes its time
    // on a busy machine).
    m_env->updateAllModels();
    QTRY_VERIFY_WITH_TIMEOUT(!m_env->modelsLoading, 120000);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QTRY_VERIFY_WITH_TIMEOUT(m_env->recipeModel.rowCount() >= 150000, 60000);
}

QTEST_GUILESS_MAIN(TstModelRefresh)
#include "tst_modelrefresh.moc"
