#pragma once

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowresult.h"
#include "services/acquiringservice.h"
#include "services/codecheckservice.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/db/dbservice.h"
#include "services/deviceservice.h"
#include "services/docsinboxservices.h"
#include "services/env/envservice.h"
#include "services/kkt/fiscalkktservice.h"
#include "services/kkt/kktservice.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logservice.h"
#include "services/logs/pushdecimator.h"
#include "services/logs/repeatedlog.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/nvapi.h"
#include "services/nvapiservice.h"
#include "services/orderscreenappservice.h"
#include "services/printing/cashdrawservice.h"
#include "services/printing/printservice.h"
#include "services/remotecontrol/remotecontrolservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/scaleservice.h"
#include "services/scanservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/updater/updateterminalservice.h"
#include "services/useraccessservice.h"

class IFlow;
class IMessagePresenter;
class ISyncDBService;

// The root of the system's logic: owns the session environment and every
// service, fills the services record that every flow receives, starts the
// services in two stages (at construction and after the first
// synchronisation), relays their errors, notices and questions, turns named
// commands into flows, and stops everything when the application quits.
//
// Construction opens and migrates the database (an AppException leaves the
// constructor when the schema cannot be brought up to date), loads the
// configuration and queues the start of the log service for the first turn
// of the event loop. Everything lives on the thread that constructs the core
// (the GUI thread).
//
// Commands:
// - dispatch(name, args, callback), for QML: the callback gets the flow's
//   result list as its arguments, on this thread; when the flow fails with
//   an exception the callback gets its message and description.
// - dispatch(name, args), for native code: the future holds the list, or
//   fails with TextException(message, description) when element 0 of the
//   list is set, or with the flow's own exception.
// - commands from other terminals run only when the command table allows
//   them for peers; every peer's promise is fulfilled, with the result or an
//   error.
// - while the database reset runs, every other command (also a second
//   reset) is answered with an error and not run.
// Arguments are logged with their secrets masked.
//
// The REST client of the back-office server (NVAPI) is built right after the
// environment and handed to the services that talk to the server: the log
// upload, the server session, the server synchronisation and the crash
// dumps.
class AppCore : public QObject
{
    Q_OBJECT
public:
    // A presenter, when given, shows the database and configuration
    // services' error messages in place of a message box.
    explicit AppCore(QObject *parent = nullptr, std::shared_ptr<IMessagePresenter> presenter = nullptr);
    ~AppCore() override;

    AppEnv *env() { return &m_env; }
    NVAPI *api() { return &m_api; }
    const AppServices &services() const { return m_services; }
    // The waiter device's link to its host terminal (not part of AppServices).
    WaiterSyncDBService *waiterSyncDBService() { return &m_waiterSyncDBService; }
    // The 24 services of the record, in its field order: the order in which
    // their signals are connected and in which they are stopped at quit.
    QList<IService *> serviceList() const;

    // Builds again, in the language installed now, the texts the services
    // made in C++ (the register and printer editors, the register list's
    // translated words); a change of language calls it before the window
    // translates itself again.
    void retranslate();

    // Push throttle: texts longer than this are cut.
    static constexpr qsizetype pushTextLimit = 4096;
    // An identical text pushed again within this many seconds is dropped.
    static constexpr int pushRepeatSeconds = 300;
    // Quit waits at most this long for the final server synchronisation.
    static constexpr int quitSyncTimeoutMs = 30000;

public Q_SLOTS:
    // Second start stage, after a synchronisation service's first cycle.
    void run();
    // Calls the callback a question carried (a std::function<void(bool)>)
    // with the answer; does nothing for anything else.
    void approveRequest(bool result, QVariant callback);
    // The main window's size, the interface's DPI setting and the screen
    // orientation, once the window exists; the REST client sends them with
    // its token and registration requests.
    void setWindowSize(double width, double height, double dpi, int orientation);

    void dispatch(QString name, QJsonObject args, QJSValue callback);
    QFuture<FlowResult> dispatch(QString name, QJsonObject args);
    // On a waiter device: asks the host terminal to run the command; the
    // callback gets the host's error message and description.
    void remoteDispatch(QString name, QJsonObject args, QJSValue cb);
    void remoteDispatch(QString name, QJsonObject args);

protected Q_SLOTS:
    // Hooks a subclass may replace; the core calls them through the virtual
    // slot.
    virtual void runLogService();
    virtual void runSync();
    virtual void runService();

Q_SIGNALS:
    void error(QString title, QString message);
    void push(int type, QString messasge);
    void request(QString title, QString message, std::function<void(bool)> callback);

private Q_SLOTS:
    void sync();
    void pushDecimation(int type, QString messasge, bool force);
    void addReceiptItem(QSharedPointer<QPromise<FlowResult>> promise, QJsonObject data);
    void runRemoteDispatch(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);
    void prepareQuit();

private:
    void connectSyncService(ISyncDBService *service);
    // The flow of a command, counted as running (see FlowGate); null while
    // the database reset runs.
    QSharedPointer<IFlow> createFlow(const QString &name, const QJsonObject &args);
    // Runs a flow's run(); a flow that throws gives a failed future.
    static QFuture<QList<QJSValue>> start(IFlow *flow);
    // Fulfils a caller's promise with the outcome of a native dispatch.
    static void fulfil(QFuture<FlowResult> outcome, QSharedPointer<QPromise<FlowResult>> promise);

    AppEnv m_env;
    NVAPI m_api{this};
    DBService m_dbService{this};
    ENVService m_envService{&m_env, this};
    LogicService m_logicService{&m_env};
    BackSyncDBService m_syncDBService{&m_api, &m_env, this};
    LocalSyncDBService m_localSyncDBService{&m_env, &m_logicService, this};
    WaiterSyncDBService m_waiterSyncDBService{&m_env, &m_logicService, this};
    RotationDBService m_rotationDBService{&m_env, this};
    LogService m_logService{&m_api, &m_env, this};
    NVApiService m_pointService{&m_env, &m_api, this};
    MathCoreService m_mathCoreService{&m_env, &m_logicService, this};
    UserAccessService m_userAccessService{&m_env, this};
    BusinessAccessService m_businessAccessService{&m_env, &m_logicService, this};
    UpdateTerminalService m_updateTerminalService{&m_env, this};
    ScanService m_scanService;
    RemoteControlService m_remoteControlService{&m_env, this};
    CrashDumpService m_crashDumpService{&m_env, &m_api};
    Kkt::Service m_kktService{&m_env, this};
    AcquiringService m_acquiringService{this};
    OrderScreenAppService m_orderScreenAppService;
    Printing::PrintService m_printService{&m_env, &m_kktService, this};
    DocsInBoxEgaisService m_docsInBoxEgaisService;
    DocsInBoxMarkingService m_docsInBoxMarkingService;
    CodeCheckService m_codeCheckService;
    FiscalKktService m_fiscalKktService{&m_env, &m_kktService, &m_codeCheckService, &m_logicService, this};
    CashdrawService m_cashdrawService{&m_kktService, &m_printService, this};
    ScaleService m_scaleService;
    DeviceService m_deviceService;
    AppServices m_services;
    PushDecimator m_pushDecimator{pushRepeatSeconds};
    // Commands of other terminals and devices refused, counted: whatever
    // name each asks for, one record a minute.
    RepeatedLog m_remoteRefusals;
};
