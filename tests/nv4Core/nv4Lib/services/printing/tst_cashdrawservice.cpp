/*
 * Runs CashdrawService on top of the register and printer services, over a temporary database, and
 * checks which drawers its model lists and what open() answers. A test inserts its rows first,
 * then builds CashdrawService, then calls start(), which runs both source services and pumps
 * events until their lists are loaded. The model fills from those lists, so the tests poll it
 * instead of reading it straight after start(). init() and cleanup() rebuild the whole set of
 * objects around each test function and each data row, so no rows or connections carry over.
 */
#include <QAbstractItemModelTester>
#include <QJSEngine>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "outboxtestsupport.h"
#include "scriptcallbacks.h"
#include "tcpsinksupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "services/printing/cashdrawservice.h"
#include "services/printing/printservice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;

namespace {

// The printer's type travels in the same object as its settings only as far as addPrinter(), which
// moves it to a column of its own.
QJsonObject drawerPrinter(const QString &type, quint16 port, bool drawer)
{
    return QJsonObject{{"type", type},          {"ip_address", "127.0.0.1"}, {"ip_port", int(port)},
                       {"type_print", "text"},  {"tape_width_pix", 512},     {"tape_width", 80},
                       {"connect_timeout_ms", 300}, {"is_have_cashdraw", drawer}};
}

} // namespace

class TstCashdrawService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listsRegistersFirstAndOnlyPosPrinters();
    void opensARegistersDrawer_data();
    void opensARegistersDrawer();
    void opensAPrintersDrawer_data();
    void opensAPrintersDrawer();

private:
    QSqlDatabase db() const { return m_db->db(); }
    void addPrinter(const QString &uuid, const QString &name, const QJsonObject &json)
    {
        // The type is stored in its own column, so it is taken out of a copy before the rest is
        // written as the data text.
        QJsonObject data = json;
        data.remove("type");
        // QVERIFY returns from this helper only. A failed insert marks the test as failed, but the
        // caller still runs its next line.
        QVERIFY(testsupport::insertRow(db(), "printer",
                                       {{"uuid", uuid},
                                        {"type", json.value("type").toString()},
                                        {"name", name},
                                        {"data", QString::fromUtf8(QJsonDocument(data).toJson())},
                                        {"created_at", 100},
                                        {"updated_at", 100}}));
    }
    // Starts both services and waits for the lists.
    bool start(int kkts, int printers)
    {
        // Both lists load through the event loop, so sleeping here would never see them fill.
        m_kkt->run();
        m_print->run();
        QElapsedTimer clock;
        clock.start();
        // Waits until both counts are reached, for at most 5 seconds, in event slices of up to 10
        // ms.
        while ((m_kkt->kktCount() < kkts || m_print->factory()->rowCount() < printers) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The loop ends on "at least", this line demands "exactly": with start(2, 3), a third
        // register ends the wait but makes the result false.
        return m_kkt->kktCount() == kkts && m_print->factory()->rowCount() == printers;
    }

    // Declared so that an object comes after those it depends on. cleanup() resets them in the
    // reverse of this order, and a new member has to fit into both.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_kkt;
    std::unique_ptr<Printing::PrintService> m_print;
};

void TstCashdrawService::init()
{
    m_db = std::make_unique<TempDatabase>();
    // The tables have to exist before a test inserts rows or start() runs the services.
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general",
                                            "printer", "department"}));
    m_family = std::make_unique<FakeFamily>();
    m_env = std::make_unique<AppEnv>();
    m_kkt = std::make_unique<Kkt::Service>(m_env.get());
    m_print = std::make_unique<Printing::PrintService>(m_env.get(), nullptr);
}

void TstCashdrawService::cleanup()
{
    // The services hold a plain pointer to the environment, so they go first. Jobs still in the
    // thread pool are then waited for and their queued events delivered while the environment and
    // the database are alive.
    m_print.reset();
    m_kkt.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstCashdrawService::listsRegistersFirstAndOnlyPosPrinters()
{
    // Only p-pos meets both conditions. The second printer has the right type but no drawer, the
    // third has a drawer but the wrong type.
    addPrinter("p-pos", "Касса", drawerPrinter("pos", 9, true));
    addPrinter("p-nodrawer", "Бар", drawerPrinter("pos", 9, false));
    addPrinter("p-zpl", "Этикетки", drawerPrinter("zpl", 9, true));
    QVERIFY(insertKktRow(db(), "k-1", "ККТ 1", QVariant(), "ostrel", {{"is_have_cashdraw", true}}));
    QVERIFY(insertKktRow(db(), "k-2", "ККТ 2", QVariant(), "ostrel", {{"is_have_cashdraw", false}}));

    // Built before the source services run, so the model starts empty and has to pick up its rows
    // from later list changes.
    CashdrawService service(m_kkt.get(), m_print.get());
    QVERIFY(service.inherits("ICashdrawService"));
    QVERIFY(service.inherits("IService"));
    CashdrawModel *model = service.property("model").value<CashdrawModel *>();
    QCOMPARE(model, service.model());
    // Watches the model for the rest of the test and turns inconsistent signals or indexes into
    // test failures.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 0);

    // The sources hold 2 registers and 3 printers, while the model keeps one of each: k-2 is left
    // out because its drawer flag is false.
    QVERIFY(start(2, 3));
    QTRY_COMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0), CashdrawModel::TypeRole).toString(), QStringLiteral("kkt"));
    QCOMPARE(model->data(model->index(0), CashdrawModel::NameRole).toString(), QStringLiteral("ККТ 1"));
    QCOMPARE(model->data(model->index(0), CashdrawModel::UuidRole).toString(), QStringLiteral("k-1"));
    QCOMPARE(model->data(model->index(1), CashdrawModel::TypeRole).toString(), QStringLiteral("printer"));
    QCOMPARE(model->data(model->index(1), CashdrawModel::UuidRole).toString(), QStringLiteral("p-pos"));
    // Roles that the model does not serve have to give an invalid QVariant, not the value of some
    // other field.
    QVERIFY(!model->data(model->index(0), Qt::UserRole).isValid());
    QVERIFY(!model->data(model->index(0), Qt::UserRole + 4).isValid());
    QCOMPARE(model->roleNames().value(CashdrawModel::NameRole), QByteArray("name"));

    // A list change rebuilds the model; stop() empties it.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // Invoked through the factory object, so that update() runs in the thread the factory lives
    // in. The count coming back to 2 shows that a rebuild replaces the rows and does not append to
    // them.
    QVERIFY(QMetaObject::invokeMethod(m_print->factory(), [this] { m_print->factory()->update(); }));
    QTRY_VERIFY(!resets.isEmpty());
    QTRY_COMPARE(model->rowCount(), 2);
    service.stop();
    QCOMPARE(model->rowCount(), 0);

    // A row outside the model does nothing.
    testsupport::ScriptCallbacks cb;
    // The model is empty after stop(), so both 5 and -1 are out of range. The short wait gives a
    // wrongly sent late answer time to arrive.
    service.open(5, cb.fn);
    service.open(-1, cb.fn);
    QTest::qWait(50);
    QVERIFY(cb.calls().isEmpty());
}

void TstCashdrawService::opensARegistersDrawer_data()
{
    // The code is what the scripted register returns for the task. The answer is the callback's
    // only argument and works as an error flag: 0 gives "false", while -3 and 12 both give "true".
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");
    QTest::newRow("opened") << 0 << "false";
    QTest::newRow("not connected") << -3 << "true";
    QTest::newRow("refused") << 12 << "true";
}

void TstCashdrawService::opensARegistersDrawer()
{
    QFETCH(int, code);
    QFETCH(QString, answer);
    QVERIFY(insertKktRow(db(), "k-1", "ККТ 1", QVariant(), "ostrel", {{"is_have_cashdraw", true}}));
    CashdrawService service(m_kkt.get(), m_print.get());
    QVERIFY(start(1, 0));
    QTRY_COMPARE(service.model()->rowCount(), 1);
    TestKkt *kkt = testKkt(m_kkt->factory()->kkt(0));
    QVERIFY(kkt);
    // The script is found by task name, so the name is read from a task object and cannot drift
    // from the one the service sends.
    kkt->script(Kkt::OpenCashDrawTask().getNameTask(), {code, code ? QStringLiteral("Ошибка") : QString(), {}, 50});

    testsupport::ScriptCallbacks cb;
    service.open(0, cb.fn);
    QCOMPARE(cb.calls().size(), 0); // answered later, never waited for
    QTRY_COMPARE(cb.calls(), (QList<QStringList>{{answer}}));
    QCOMPARE(kkt->executed().count(Kkt::OpenCashDrawTask().getNameTask()), 1);

    // The interface form logs a refusal.
    dbtest::LogCapture capture;
    // The capture starts after the first open(), so it sees only the log of this second one: one
    // error line for a non-zero code, none for 0.
    service.open(QStringLiteral("k-1"));
    QTRY_COMPARE(kkt->executed().count(Kkt::OpenCashDrawTask().getNameTask()), 2);
    QTRY_COMPARE(dbtest::LogCapture::matching(QStringLiteral("[CASHDRAW] op=open status=error")).size(), code ? 1 : 0);
    // An unknown uuid must not reach the register, so the task count stays at 2.
    service.open(QStringLiteral("nobody"));
    QTest::qWait(100);
    QCOMPARE(kkt->executed().count(Kkt::OpenCashDrawTask().getNameTask()), 2);
}

void TstCashdrawService::opensAPrintersDrawer_data()
{
    // The calls column lists the expected callback calls. Success is one call with no arguments,
    // unlike a register's success, which passes "false"; a failure is one call with "true".
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QList<QStringList>>("calls");
    QTest::newRow("opened") << true << QList<QStringList>{QStringList{}};
    QTest::newRow("unreachable") << false << QList<QStringList>{{"true"}};
}

void TstCashdrawService::opensAPrintersDrawer()
{
    QFETCH(bool, reachable);
    QFETCH(QList<QStringList>, calls);
    printtest::TcpSink sink;
    quint16 port = sink.port();
    if (!reachable) {
        // Listening briefly obtains a port number from the system. The server is closed at the end
        // of this block, so nothing listens on that port when the drawer is opened.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    addPrinter("p-pos", "Касса", drawerPrinter("pos", port, true));
    CashdrawService service(m_kkt.get(), m_print.get());
    QVERIFY(start(0, 1));
    QTRY_COMPARE(service.model()->rowCount(), 1);

    testsupport::ScriptCallbacks cb;
    service.open(0, cb.fn);
    // The timeout is longer than the default because the unreachable row is answered only after
    // the connection attempt has failed.
    QTRY_COMPARE_WITH_TIMEOUT(cb.calls(), calls, 10000);
    if (reachable) {
        // The bytes are complete only once the connection is closed. The comparison covers the
        // whole stream, so extra data sent before or after the command fails too.
        QVERIFY(sink.waitForClosed(1));
        QCOMPARE(sink.connections().first(), QByteArray::fromHex("1b700019fa"));
    }
}

QTEST_MAIN(TstCashdrawService)
#include "tst_cashdrawservice.moc"
