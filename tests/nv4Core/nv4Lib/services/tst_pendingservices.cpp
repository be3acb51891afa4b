#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include "dbtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "shared/appexception.h"
#include "services/nvapiservice.h"
#include "services/printing/printservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"

namespace {
// A synchronisation service with the interface's own REST request.
class PlainSync : public ISyncDBService
{
public:
    bool isConnect() const override { return true; }
    void run() override {}
    void stop() override {}
};

class FlowReceiver : public QObject
{
    Q_OBJECT
public:
    QString name;
    QThread *thread = nullptr;
public Q_SLOTS:
    void onRunFlow(QString flowName, QJsonObject, QSharedPointer<QPromise<FlowResult>> promise)
    {
        name = flowName;
        thread = QThread::currentThread();
        promise->start();
        promise->addResult(FlowResult{QJSValue(QStringLiteral("refused"))});
        promise->finish();
    }
};
} // namespace

class TstPendingServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultsExpectedFromMissingSubsystemsFail();
    void syncInterfaceDefaultAnswersEmptyObject();
    void syncSignalsAreDeclared();
    void peerCommandCrossesThreadsWithItsPromise();
};

void TstPendingServices::resultsExpectedFromMissingSubsystemsFail()
{
    AppEnv env;
    LocalSyncDBService local(&env, nullptr);
    QVERIFY(local.inherits("ISyncDBService"));
    QVERIFY(!local.isConnect());
    QCOMPARE(local.property("isConnect").toBool(), false);
}

void TstPendingServices::syncInterfaceDefaultAnswersEmptyObject()
{
    PlainSync sync;
    QFuture<QJsonObject> f = sync.httpRequestFuture(QJsonObject{{"orders", QJsonObject{{"uuid", "a"}}}});
    QVERIFY(f.isFinished());
    QCOMPARE(f.result(), QJsonObject());
}

void TstPendingServices::syncSignalsAreDeclared()
{
    // The core and the peer network connect to these by signature.
    const QMetaObject &local = ILocalSyncDbService::staticMetaObject;
    for (const char *sig : {"firstSyncFinished()", "tableSyncing(QString)", "tableSynced(QString)",
                            "syncFinished()", "updateEnvEntity(QString)",
                            "runFlow(QString,QJsonObject,QSharedPointer<QPromise<FlowResult>>)",
                            "flowResult(QJsonObject)", "masterChanged(bool)", "connectedChanged()",
                            "needBackSync(QJsonObject)", "heartbitDevice(LocalDevice)",
                            "deviceDisconnected(QString)"})
        QVERIFY2(local.indexOfSignal(sig) >= 0, sig);
    QVERIFY(IPointService::staticMetaObject.indexOfSignal("logged()") >= 0);
    QVERIFY(BackSyncDBService::staticMetaObject.indexOfSlot("insertBackSync(QJsonObject)") >= 0);
    QVERIFY(Printing::PrintService::staticMetaObject.indexOfSlot("printAcquiringSlip(QString)") >= 0);
}

void TstPendingServices::peerCommandCrossesThreadsWithItsPromise()
{
    AppEnv env;
    LocalSyncDBService local(&env, nullptr);
    FlowReceiver receiver;
    connect(&local, &ILocalSyncDbService::runFlow, &receiver, &FlowReceiver::onRunFlow);
    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> future = promise->future();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        Q_EMIT local.runFlow(QStringLiteral("remove_db"), QJsonObject(), promise);
    }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(testsupport::waitForFinished(future));
    QCOMPARE(receiver.thread, QThread::currentThread());
    QCOMPARE(receiver.name, QStringLiteral("remove_db"));
    QCOMPARE(future.result().errorMessage(), QStringLiteral("refused"));

    // A device record reaches the GUI thread by a queued call too.
    int userId = 0;
    QThread *deliveredOn = nullptr;
    connect(&local, &ILocalSyncDbService::heartbitDevice, &receiver, [&](LocalDevice device) {
        userId = device.terminal_user_id;
        deliveredOn = QThread::currentThread();
    });
    LocalDevice device;
    device.name = QStringLiteral("till 2");
    device.terminal_user_id = 4;
    std::unique_ptr<QThread> second(QThread::create([&] { Q_EMIT local.heartbitDevice(device); }));
    second->start();
    QVERIFY(second->wait(5000));
    QTRY_COMPARE(userId, 4);
    QCOMPARE(deliveredOn, QThread::currentThread());
}

QTEST_GUILESS_MAIN(TstPendingServices)
#include "tst_pendingservices.moc"
