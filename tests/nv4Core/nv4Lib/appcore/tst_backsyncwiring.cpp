#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "dbtestsupport.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "shared/threadstorage.h"
#include "sqlitewritefaults.h"
#include "testsupport.h"

using dbtest::LogCapture;

// The core queues what its local synchronisation stored for the server
// upload: a set the database could not write into the outbox (a full disk)
// is written once it can, without a restart.
class TstBackSyncWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void refusedQueueingIsDoneAgain();

private:
    int outboxRows() const
    {
        QSqlQuery q(QSqlDatabase::database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'd-1'")) && q.next() ? q.value(0).toInt()
                                                                                                          : -1;
    }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstBackSyncWiring::initTestCase()
{
    // Before the first connection: writes can be refused on demand.
    sqlitewritefaults::install();
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
}

void TstBackSyncWiring::cleanupTestCase()
{
    sqlitewritefaults::allowWrites();
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstBackSyncWiring::refusedQueueingIsDoneAgain()
{
    m_core->services().syncDBService->setBackSyncRetryInterval(50, 200);
    auto *local = static_cast<ILocalSyncDbService *>(m_core->services().localSyncDBService);
    LogCapture capture;
    sqlitewritefaults::failWrites(ThreadStorage::instance()->databaseName().toUtf8());
    Q_EMIT local->needBackSync(QJsonObject{{"receipt_item", QJsonArray{QJsonObject{
                                                               {"uuid", "d-1"}, {"status", "ready"}, {"updated_at", 20}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(
        !LogCapture::matching(QStringLiteral("[SYNC] op=insertBackSync status=kept reason=database")).isEmpty(), 30000);
    QCOMPARE(outboxRows(), 0);
    sqlitewritefaults::allowWrites();
    // The set leaves the queue on this thread once its rows are committed.
    QTRY_VERIFY_WITH_TIMEOUT(m_core->services().syncDBService->waitingBackSyncSets() == 0, 30000);
    QCOMPARE(outboxRows(), 1);
}

QTEST_MAIN(TstBackSyncWiring)
#include "tst_backsyncwiring.moc"
