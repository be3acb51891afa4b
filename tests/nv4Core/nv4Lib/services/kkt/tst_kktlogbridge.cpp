/*
 * Gives a fake register a task too slow to finish, destroys the register and checks that the
 * record of the interruption lands in the log database. The record passes from the register
 * through Logger to the service's LogWriter, which is left to drain before the database file is
 * read.
 */
#include <QTest>

#include <memory>

#include "fakekktdevice.h"
#include "logtestsupport.h"
#include "services/logs/ilogservice.h"
#include "services/logs/logwriter.h"

using logtest::LogsDb;
using logtest::TempDataHome;
using logtest::waitUntil;

namespace {
// The log service with the upload left out.
class BridgeLogService : public ILogService
{
public:
    BridgeLogService()
        : ILogService(nullptr)
    {
    }
    void run() override { runDB(); }
    void stop() override {}
};
} // namespace

// The register library logs through the base library's one logging call:
// its records reach the writer that the core's log service installed.
class TstKktLogBridge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void interruptedTaskReachesTheLogDatabase();
};

void TstKktLogBridge::interruptedTaskReachesTheLogDatabase()
{
    TempDataHome home;
    ILogService::lvlToWrite = 0;
    BridgeLogService service;
    service.run();
    // Running the service is what installs the handler, so it has to happen before the register
    // logs anything.
    QVERIFY(Logger::writeToDb == &ILogService::messageHandlerV2);

    auto kkt = std::make_unique<kkttest::FakeKktDevice>();
    kkt->name = QStringLiteral("Бар");
    // The answer is held off far longer than the 2000 ms waits below, so the task is still running
    // when the register goes.
    kkt->script(QStringLiteral("Long"), {0, {}, {}, 10000});
    kkt->kktConnect();
    QVERIFY(QTest::qWaitFor([&] { return kkt->kktConnected(); }, 2000));
    const auto future = kkt->addTask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{}, QStringLiteral("Long")));
    QVERIFY(QTest::qWaitFor([&] { return !kkt->executed().isEmpty(); }, 2000));
    // Destroying the register settles the future with -7, so result() on the next line does not
    // block.
    kkt.reset();
    QCOMPARE(future.result().errorCode, -7);

    QVERIFY(waitUntil([&service] { return service.logWriter().pendingCount() == 0; }));
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message, level FROM logs WHERE message LIKE '%interrupted%'");
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.at(0).at(0).toString().contains(QStringLiteral("device=\"Бар\"")));
    QCOMPARE(rows.at(0).at(1).toInt(), 2);
}

QTEST_MAIN(TstKktLogBridge)
#include "tst_kktlogbridge.moc"
