// The register service with an OSTREL register on the stand-in of the
// maker's driver library, whose X report call hangs until the test releases
// it: the call passes its limit (the task answers "outcome unknown" and the
// register is marked not answering) and returns later.

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <memory>

#include "kktlistsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "entities/kkttask.h"
#include "kkt/device/programfolder.h"
#include "kkt/ostrel/ostrelkktdevice.h"
#include "kkt/tasks/tasks.h"
#include "models/kkttaskmodel.h"
#include "services/kkt/kktservice.h"
#include "services/syncdb/shared/tablesupdater.h"

#include "../../../../kkt/ostrel/fakekdrv/fakekdrvcontrol.h"

using namespace kktlisttest;
using Answer = Kkt::IDevice::PromiseAnswer;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// The library call's limit of the register (ms).
constexpr int hungRegisterLimitMs = 1000;

} // namespace

class TstKktHungRegister : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aLateAnswerSettlesEveryCopyOfItsRow();
    void aRegisterNotAnsweringCanBeRemovedOrEdited_data();
    void aRegisterNotAnsweringCanBeRemovedOrEdited();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Starts the service with the register "a" and waits until its
    // settings scan is done; the register, or null.
    Kkt::IDevice *start()
    {
        m_service->run();
        if (!QTest::qWaitFor([this] { return m_service->kktCount() == 1; }, 10000))
            return nullptr;
        Kkt::IDevice *device = m_service->factory()->kkt(0);
        if (!QTest::qWaitFor(
                [this, device] {
                    return device->isIdle() && m_control.count(QStringLiteral("process_json:getRegistrationInfo")) == 1;
                },
                10000))
            return nullptr;
        return device;
    }
    // The X report sent to the register, whose call passes its limit: its
    // journal row's uuid once its "unknown" end is stored and queued.
    QString hungReport(Kkt::IDevice *device)
    {
        const QFuture<Answer> report = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
        if (!waitForFinished(report) || !report.result().outcomeUnknown)
            return QString();
        const QString uuid = firstRow(db(), "SELECT uuid FROM kkt_task WHERE name = 'XReport'").value(0).toString();
        if (!QTest::qWaitFor([this, uuid] { return queuedBodies(uuid).size() == 1; }, 10000))
            return QString();
        return uuid;
    }
    // The outbox copies of the journal row, in order.
    QList<QJsonObject> queuedBodies(const QString &uuid) const
    {
        QList<QJsonObject> bodies;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT body FROM sync WHERE name = 'kkt_task' AND entity_uuid = ? ORDER BY ROWID"));
        q.addBindValue(uuid);
        if (q.exec()) {
            while (q.next())
                bodies << QJsonDocument::fromJson(q.value(0).toByteArray()).object();
        }
        return bodies;
    }
    QString stateOf(const QString &uuid) const
    {
        KktTask row;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT * FROM kkt_task WHERE uuid = ?"));
        q.addBindValue(uuid);
        if (q.exec() && q.next())
            row.fromRow(q.record());
        return row.isValid() ? KktTaskModel::stateOf(row) : QString();
    }

    fakekdrv::Control m_control;
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_service;
};

void TstKktHungRegister::init()
{
    QVERIFY(m_control.ok());
    m_control.script(QJsonObject{{"hang", QJsonArray{"process_json:reportX"}}});
    Kkt::setProgramLibraryFolder(fakekdrv::folder("full"));
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general"}));
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel",
                         QJsonObject{{Ostrel::KktDevice::callLimitKey, hungRegisterLimitMs}}));
    m_env = std::make_unique<AppEnv>();
    m_service = std::make_unique<Kkt::Service>(m_env.get());
}

void TstKktHungRegister::cleanup()
{
    // A call left hanging returns before the register goes.
    m_control.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_control.hanging(), 0, 5000);
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_db.reset();
    Kkt::setProgramLibraryFolder(QString());
}

// The call returns just after its limit, within the second in which its
// "unknown" end was stored and uploaded: the settled row is stamped after
// that end, so that a receiver that takes only newer copies (the server, a
// peer) ends "done" as this terminal does.
void TstKktHungRegister::aLateAnswerSettlesEveryCopyOfItsRow()
{
    Kkt::IDevice *device = start();
    QVERIFY(device);
    // Early in a second: the end at the limit and the late answer fall in
    // one second.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() % 1000 < 200, 5000);
    const QString uuid = hungReport(device);
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(stateOf(uuid), QStringLiteral("unknown"));
    m_control.release();
    QTRY_COMPARE_WITH_TIMEOUT(queuedBodies(uuid).size(), 2, 10000);
    QCOMPARE(stateOf(uuid), QStringLiteral("done"));

    const QList<QJsonObject> copies = queuedBodies(uuid);
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(copies.at(0).value("answer").toString().toUtf8())));
    QCOMPARE(copies.at(1).value("is_completed").toVariant().toInt(), 1);
    QVERIFY(copies.at(1).value("updated_at").toVariant().toLongLong()
            > copies.at(0).value("updated_at").toVariant().toLongLong());

    // The receiver's copy of the row, written by a table writer that takes
    // only a strictly newer copy, in the order they were queued.
    const TablesUpdater receiver(QStringLiteral("[SYNC]"), {QStringLiteral("kkt_task")});
    for (QJsonObject copy : copies) {
        copy.insert("uuid", "peer-copy");
        receiver.updateTable(QStringLiteral("kkt_task"), QJsonArray{copy});
    }
    QCOMPARE(stateOf(QStringLiteral("peer-copy")), QStringLiteral("done"));
}

void TstKktHungRegister::aRegisterNotAnsweringCanBeRemovedOrEdited_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("removed") << false;
    QTest::newRow("edited") << true;
}

// A register whose call hangs past its limit is marked not answering; it
// can be removed or edited all the same. The hung call is left to its
// thread: its late answer still settles the row, and the register then
// goes without reading its state again (its queued state read failed as
// it left the list). An edited register starts on a fresh handle.
void TstKktHungRegister::aRegisterNotAnsweringCanBeRemovedOrEdited()
{
    QFETCH(bool, edit);
    Kkt::IDevice *device = start();
    QVERIFY(device);
    const QString uuid = hungReport(device);
    QVERIFY(!uuid.isEmpty());
    QVERIFY(device->isUnavailable());
    const QString notAnswering = device->unavailableText();
    const QPointer<Kkt::IDevice> old(device);
    Kkt::KktFactory *list = m_service->factory();

    if (edit) {
        const QJsonObject settings{{"uuid", "a"},
                                   {"name", "Касса 2"},
                                   {"type", "ostrel"},
                                   {Ostrel::KktDevice::callLimitKey, hungRegisterLimitMs}};
        QCOMPARE(failureOf(list->upsert(settings)), QStringLiteral("<ok>"));
        QCOMPARE(list->rowCount(), 1);
        Kkt::IDevice *rebuilt = list->kkt(0);
        QVERIFY(rebuilt != old.data());
        QCOMPARE(rebuilt->kktName(), QStringLiteral("Касса 2"));
        // A handle of its own, which works while the old call hangs.
        QCOMPARE(m_control.count(QStringLiteral("create")), 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_control.count(QStringLiteral("process_json:getRegistrationInfo")) == 2, 10000);
        const QFuture<Answer> opened = rebuilt->addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
        QVERIFY(waitForFinished(opened));
        QCOMPARE(opened.result().errorCode, 0);
    } else {
        QCOMPARE(failureOf(list->remove("a")), QStringLiteral("<ok>"));
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(firstRow(db(), "SELECT deleted_at FROM kkt WHERE uuid = 'a'").value(0).toLongLong() > 0);
    }
    // The old register waits for its hung call, and fails what it is given.
    QVERIFY(old);
    QCOMPARE(list->retiredCount(), 1);
    const QFuture<Answer> refused = old->addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(refused.isFinished());
    QCOMPARE(refused.result().errorCode, Kkt::IDevice::notConnectedCode);
    QCOMPARE(refused.result().error, notAnswering);
    const int stateReads = m_control.count(QStringLiteral("process_json:getDeviceStatus"));

    m_control.release();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(uuid), QStringLiteral("done"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!old, 10000);
    QCOMPARE(list->retiredCount(), 0);
    QCOMPARE(m_control.count(QStringLiteral("process_json:getDeviceStatus")), stateReads);
    QCOMPARE(m_control.count(QStringLiteral("process_json:reportX")), 1);
}

QTEST_GUILESS_MAIN(TstKktHungRegister)
#include "tst_kkthungregister.moc"
