#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "appcore/appcore.h"
#include "dbtestsupport.h"
#include "testsupport.h"

using dbtest::DataFolder;
using dbtest::RecordingPresenter;

namespace {
QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// The program is started as "tst_appcore --uuid T-1" (see main below).
const QString kUuid = QStringLiteral("T-1");
} // namespace

// A headless start of the application core over a temporary data folder.
class TstAppCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsAndQuits_data();
    void startsAndQuits();
    void membersAndServiceRecord();
    void pushThrottle();
    void approveRequest();

private:
    std::unique_ptr<DataFolder> m_folder;
    std::shared_ptr<RecordingPresenter> m_presenter;
    int m_poolSize = 0;
};

void TstAppCore::init()
{
    m_poolSize = QThreadPool::globalInstance()->maxThreadCount();
    m_folder = std::make_unique<DataFolder>();
    m_presenter = std::make_shared<RecordingPresenter>();
}

void TstAppCore::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->setMaxThreadCount(m_poolSize);
    m_folder.reset();
}

void TstAppCore::startsAndQuits_data()
{
    QTest::addColumn<int>("poolBefore");
    QTest::addColumn<int>("poolAfter");
    QTest::newRow("4 doubles") << 4 << 8;
    QTest::newRow("5 doubles") << 5 << 10;
    QTest::newRow("6 stays") << 6 << 6;
}

void TstAppCore::startsAndQuits()
{
    QFETCH(int, poolBefore);
    QFETCH(int, poolAfter);
    QThreadPool::globalInstance()->setMaxThreadCount(poolBefore);

    auto core = std::make_unique<AppCore>(nullptr, m_presenter);
    QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), poolAfter);

    // First stage: the database is migrated, the configuration service has
    // applied the command line.
    QVERIFY(QFile::exists(m_folder->databasePath()));
    {
        dbtest::Inspector inspector(m_folder->databasePath());
        QVERIFY(dbtest::tableNames(inspector.db()).contains(QStringLiteral("config")));
    }
    QCOMPARE(core->env()->uuid.value(), kUuid);
    QVERIFY(m_presenter->calls.isEmpty());
    QCOMPARE(ILogService::instance.load(), static_cast<ILogService *>(core->services().logService));

    // The log service starts on the first turn of the event loop; the log
    // file's upkeep follows on the log writer's own thread.
    LogService *log = core->services().logService;
    QVERIFY(!log->logWriter().isStarted());
    QCoreApplication::processEvents();
    QVERIFY(log->isTimerActive());
    QTRY_VERIFY(log->logWriter().isStarted());

    // Quitting stops the services.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    QVERIFY(!log->isTimerActive());
    core.reset();
    QVERIFY(ILogService::instance.load() == nullptr);
}

void TstAppCore::membersAndServiceRecord()
{
    AppCore core(nullptr, m_presenter);

    // The services record, in the order the core connects and stops them.
    QStringList record;
    for (IService *service : core.serviceList())
        record << className(service);
    const QStringList expectedRecord = {
        "DBService",         "ENVService",          "BackSyncDBService",     "Kkt::Service",
        "Printing::PrintService", "CashdrawService", "FiscalKktService",     "CodeCheckService",
        "RotationDBService", "ILogService",         "NVApiService",          "MathCoreService",
        "ScanService",       "ScaleService",        "AcquiringService",      "BusinessAccessService",
        "UserAccessService", "CrashDumpService",    "LogicService",          "IService",
        "IService",          "OrderScreenAppService", "UpdateTerminalService", "LocalSyncDBService",
    };
    QCOMPARE(record, expectedRecord);
    const AppServices &s = core.services();
    QCOMPARE(static_cast<IService *>(s.dbService), core.serviceList().at(0));
    QCOMPARE(static_cast<IService *>(s.localSyncDBService), core.serviceList().at(23));

    // The services with the core as Qt parent, in construction order.
    QStringList children;
    for (QObject *child : core.children())
        if (child->inherits("IService"))
            children << className(child);
    const QStringList expectedChildren = {
        "DBService",          "ENVService",           "BackSyncDBService",   "LocalSyncDBService",
        "WaiterSyncDBService", "RotationDBService",   "ILogService",         "NVApiService",
        "MathCoreService",    "UserAccessService",    "BusinessAccessService", "UpdateTerminalService",
        "RemoteControlService", "Kkt::Service",       "AcquiringService",    "Printing::PrintService",
        "FiscalKktService",   "CashdrawService",
    };
    QCOMPARE(children, expectedChildren);
}

void TstAppCore::pushThrottle()
{
    AppCore core(nullptr, m_presenter);
    QSignalSpy pushes(&core, &AppCore::push);
    IService *service = core.services().scanService;

    const QString longText(4097, u'x');
    Q_EMIT service->push(PushWarning, longText);
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.at(0).at(0).toInt(), int(PushWarning));
    QCOMPARE(pushes.at(0).at(1).toString(), longText.left(4096));

    // The same text again within the window is dropped (the cut text is
    // what was recorded), a forced one always goes out and is not recorded.
    Q_EMIT service->push(PushError, longText.left(4096));
    QCOMPARE(pushes.size(), 1);
    Q_EMIT service->push(PushError, longText, true);
    QCOMPARE(pushes.size(), 2);
    const QString exact(4096, u'y');
    Q_EMIT core.services().logService->push(PushInfo, exact, true);
    QCOMPARE(pushes.at(2).at(1).toString(), exact);
    Q_EMIT core.services().logService->push(PushInfo, exact);
    QCOMPARE(pushes.size(), 4);
    Q_EMIT core.services().logService->push(PushInfo, exact, false);
    QCOMPARE(pushes.size(), 4);

    // Errors and questions are passed on as they are.
    QSignalSpy errors(&core, &AppCore::error);
    Q_EMIT core.services().kktService->error(QStringLiteral("Ошибка"), QStringLiteral("text"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("text"));
}

void TstAppCore::approveRequest()
{
    AppCore core(nullptr, m_presenter);
    QList<bool> answers;
    const std::function<void(bool)> callback = [&answers](bool answer) { answers << answer; };
    QMetaObject::invokeMethod(&core, "approveRequest", Q_ARG(bool, true),
                              Q_ARG(QVariant, QVariant::fromValue(callback)));
    core.approveRequest(false, QVariant::fromValue(callback));
    core.approveRequest(true, QVariant(42));
    core.approveRequest(true, QVariant::fromValue(std::function<void(bool)>()));
    QCOMPARE(answers, (QList<bool>{true, false}));
}

// The test runs as a program started with "--uuid T-1"; QTest sees the
// other arguments only.
int main(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QList<QByteArray> appArguments = arguments;
    appArguments << "--uuid" << kUuid.toUtf8();
    std::vector<char *> appArgv;
    for (QByteArray &a : appArguments)
        appArgv.push_back(a.data());
    int appArgc = int(appArgv.size());
    QApplication app(appArgc, appArgv.data());

    QStringList testArguments;
    for (const QByteArray &a : arguments)
        testArguments << QString::fromLocal8Bit(a);
    TstAppCore test;
    return QTest::qExec(&test, testArguments);
}

#include "tst_appcore.moc"
