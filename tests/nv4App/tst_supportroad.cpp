// The support dialog in the real window: the program's start (AppShell) in
// this process on a virtual X display of its own, over a data folder seeded
// with the test kitchen, driven by real key events (and mouse clicks where
// the screen has only pointer controls). Offline (nothing listens on the
// configured port) except on the loading page, where the back-office test
// server holds its synchronisation answer back while the dialog is used.
// "Выйти из приложения" ends the program, so that road runs in a second
// process of this program that must end with 0.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kitchensupport.h"
#include "logtestsupport.h"
#include "pages/abstractviewmodel.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/departamentpage/models/filtereddepartmentitemviewmodel.h"
#include "qml/qmlappcore.h"
#include "services/db/dbservice.h"
#include "services/db/migrationregistry.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "services/syncdb/localsyncconfig.h"
#include "sessionflowsupport.h"
#include "windowdriver.h"

using httptest::HttpServer;
using httptest::Reply;

namespace {

// The variable that makes this program the second process of the quit road.
constexpr char kQuitChild[] = "NV_TEST_SUPPORT_QUIT_CHILD";

QObject *childOf(QObject *parent, const char *name)
{
    return parent ? parent->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

#define START(...)                                                                                                    \
    do {                                                                                                              \
        start(__VA_ARGS__);                                                                                           \
        if (QTest::currentTestFailed())                                                                               \
            return;                                                                                                   \
    } while (false)

class TstSupportRoad : public QObject
{
    Q_OBJECT
public:
    explicit TstSupportRoad(quint16 port)
        : m_port(port)
    {}

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void fromTheHeaderMenu();
    void waysToClose();
    void fromThePinPage();
    void fromTheLoadingPage();
    void removeAllData();
    void failedRemovalShowsItsError();
    void exitQuitsTheProgram();

private:
    enum Stop { PinPage, Kitchen };
    // Seeds the kitchen, starts the program offline and goes to the PIN
    // page (the offline notice dismissed) or signs in with 1234.
    void start(Stop stop);
    // The program alone, its window shown and active.
    void startProgram();
    QObject *item(const char *name) const { return m_window.item(name); }
    QQuickItem *quickItem(const char *name) const { return m_window.quickItem(name); }
    QObject *page() const { return m_window.currentPage(); }
    bool waitForPage(const char *name, int timeoutMs = windowtest::kPoolWait) const
    {
        return httptest::waitFor([&] { return page() && page()->objectName() == QLatin1String(name); }, timeoutMs);
    }
    QObject *dialog() const { return item("supportDialog"); }
    bool dialogOpen() const { return dialog()->property("opened").toBool(); }
    // Items of the dialog's panel and of its confirmation.
    QQuickItem *inDialog(const char *name) const
    {
        return qobject_cast<QQuickItem *>(childOf(dialog(), name));
    }
    QObject *confirmation() const { return childOf(dialog(), "removeAnswerDialog"); }
    QQuickItem *inConfirmation(const char *name) const
    {
        return qobject_cast<QQuickItem *>(childOf(confirmation(), name));
    }
    // "*", then "/" to "Техническая поддержка" and Enter.
    void openFromTheHeader();
    // The dialog closes with its slide and gives the keypad back.
    void waitClosed();
    // The current page's support button.
    void clickSupportButton();
    // The confirmation opened from the dialog, counted down to its end,
    // then `beforeAccept` and the accept button.
    void confirmAfterTheCountdown(const std::function<void()> &beforeAccept = {});

    quint16 m_port;
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<HttpServer> m_server;
    QmlAppCore *m_core = nullptr;
    windowtest::WindowDriver m_window;
};

void TstSupportRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstSupportRoad::cleanup()
{
    // No popup may be open when the window goes.
    if (m_shell && dialog() && dialogOpen()) {
        QMetaObject::invokeMethod(dialog(), "close");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog()->property("visible").toBool(), windowtest::kPoolWait);
    }
    if (m_shell) {
        for (QObject *open : m_window.openDialogs())
            QMetaObject::invokeMethod(open, "accepted");
        QTRY_COMPARE_WITH_TIMEOUT(m_window.openDialogs().size(), 0, windowtest::kPoolWait);
    }
    QTest::qWait(500);
    windowtest::endProgram(m_shell, m_core, m_window);
    m_server.reset();
    m_folder.reset();
    m_config.reset();
}

void TstSupportRoad::startProgram()
{
    QVERIFY(windowtest::startProgram(m_shell, m_window));
    m_core = m_shell->core();
}

void TstSupportRoad::start(Stop stop)
{
    windowtest::seedSignInKitchen();
    if (QTest::currentTestFailed())
        return;
    startProgram();
    if (QTest::currentTestFailed())
        return;
    windowtest::acceptOfflineNotice(m_window);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    // The PIN page empties its code once its push has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    if (stop == PinPage)
        return;
    windowtest::enterPin(m_window, m_core);
}

void TstSupportRoad::openFromTheHeader()
{
    QObject *header = item("headerWidget");
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(item("userMenu")->property("selected").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

void TstSupportRoad::waitClosed()
{
    QTRY_VERIFY_WITH_TIMEOUT(!dialogOpen(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog()->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(dialog()->property("x").toReal(), m_window.window()->width() * 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

void TstSupportRoad::clickSupportButton()
{
    auto *button = qobject_cast<QQuickItem *>(childOf(page(), "supportButton"));
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), windowtest::kPoolWait);
    // The stack takes no clicks while it moves.
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    m_window.click(button);
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

void TstSupportRoad::confirmAfterTheCountdown(const std::function<void()> &beforeAccept)
{
    m_window.click(inDialog("removeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(confirmation()->property("opened").toBool(), windowtest::kPoolWait);
    QQuickItem *accept = inConfirmation("acceptButton");
    QCOMPARE(accept->property("text").toString(), QStringLiteral("Продолжить (5)"));
    QVERIFY(!accept->isEnabled());
    // A press while it counts does nothing.
    m_window.click(accept);
    QVERIFY(confirmation()->property("opened").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(accept->property("text").toString(), QStringLiteral("Продолжить (4)"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(accept->property("text").toString(), QStringLiteral("Продолжить"), 15000);
    QVERIFY(accept->isEnabled());
    if (beforeAccept)
        beforeAccept();
    m_window.click(accept);
}

// From the user menu over a kitchen page: the terminal's details, both
// buttons; a short Backspace closes only the dialog.
void TstSupportRoad::fromTheHeaderMenu()
{
    START(Kitchen);
    openFromTheHeader();
    QObject *auth = m_core->authPage();
    QObject *view = inDialog("supportView");
    QCOMPARE(view->property("domain").toString(), auth->property("domain").toString());
    QCOMPARE(view->property("terminalName").toString(), auth->property("terminalName").toString());
    QCOMPARE(view->property("pointName").toString(), auth->property("pointName").toString());
    QCOMPARE(view->property("versioName").toString(), auth->property("longVersionString").toString());
    QVERIFY(!view->property("versioName").toString().isEmpty());
    QCOMPARE(inDialog("supportPhoneView")->property("phone").toString(),
             auth->property("supportPhone").toString());
    QVERIFY(inDialog("removeButton")->isVisible());
    QVERIFY(inDialog("exitButton")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(dialog()->property("x").toReal(), m_window.window()->width() - 428.0 - 8.0, windowtest::kPoolWait);

    // A short Backspace closes the dialog and nothing else.
    m_window.key(Qt::Key_Backspace);
    waitClosed();
    QCOMPARE(page()->objectName(), QStringLiteral("departamentPage"));
    QCOMPARE(m_window.depth(), 4);
    QCOMPARE(m_window.openDialogs().size(), 0);
    QVERIFY(item("headerWidget")->property("visible").toBool());
}

// The back arrow, Escape and a press outside close it, the page stays;
// each reopening starts afresh.
void TstSupportRoad::waysToClose()
{
    START(Kitchen);
    const QList<const char *> ways{"back arrow", "Escape", "outside", "Backspace with the confirmation"};
    for (const char *way : ways) {
        openFromTheHeader();
        QTRY_COMPARE_WITH_TIMEOUT(dialog()->property("x").toReal(), m_window.window()->width() - 428.0 - 8.0, windowtest::kPoolWait);
        const QByteArray name(way);
        if (name == "back arrow") {
            m_window.click(inDialog("supportBackButton"));
        } else if (name == "Escape") {
            m_window.key(Qt::Key_Escape);
        } else if (name == "outside") {
            QTest::mouseClick(m_window.window(), Qt::LeftButton, {}, QPoint(300, 400));
        } else {
            m_window.click(inDialog("removeButton"));
            QTRY_VERIFY_WITH_TIMEOUT(confirmation()->property("opened").toBool(), windowtest::kPoolWait);
            // The confirmation takes the first Backspace, the dialog the
            // next.
            m_window.key(Qt::Key_Backspace);
            QTRY_VERIFY_WITH_TIMEOUT(!confirmation()->property("visible").toBool(), windowtest::kPoolWait);
            QVERIFY(dialogOpen());
            m_window.key(Qt::Key_Backspace);
        }
        waitClosed();
        QVERIFY2(page()->objectName() == QLatin1String("departamentPage"), way);
        QCOMPARE(m_window.depth(), 4);
    }
    // The confirmation that went with the dialog starts at five again.
    openFromTheHeader();
    m_window.click(inDialog("removeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(confirmation()->property("opened").toBool(), windowtest::kPoolWait);
    QCOMPARE(inConfirmation("acceptButton")->property("text").toString(), QStringLiteral("Продолжить (5)"));
    m_window.click(inConfirmation("rejectButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!confirmation()->property("visible").toBool(), windowtest::kPoolWait);
    QVERIFY(dialogOpen());
}

// Over the PIN page: no "Удалить все данные"; Backspace closes the dialog
// and leaves the code alone.
void TstSupportRoad::fromThePinPage()
{
    START(PinPage);
    m_window.keypad(Qt::Key_7);
    QTRY_COMPARE_WITH_TIMEOUT(item("codeWidget")->property("code").toString(), QStringLiteral("7"), windowtest::kPoolWait);
    clickSupportButton();
    QVERIFY(!inDialog("removeButton")->isVisible());
    QVERIFY(inDialog("exitButton")->isVisible());
    QCOMPARE(qobject_cast<QQuickItem *>(childOf(inDialog("supportView"), "buttons"))->height(), 40.0);
    m_window.key(Qt::Key_Backspace);
    waitClosed();
    QCOMPARE(page()->objectName(), QStringLiteral("blockPage"));
    QCOMPARE(m_window.depth(), 3);
    QCOMPARE(item("codeWidget")->property("code").toString(), QStringLiteral("7"));
}

// Over the loading page while the first synchronisation waits for the
// server: no "Удалить все данные"; the dialog opens, closes and opens
// again; the answer then arrives under the open dialog and the PIN page
// comes up beneath it.
void TstSupportRoad::fromTheLoadingPage()
{
    m_server = std::make_unique<HttpServer>(HttpServer::Plain, m_port);
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    m_server->route("POST", "/terminal/v2/sync-db",
                    Reply::json(200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                                 {"tables", QJsonObject{}}}));
    // The synchronisation's answer waits until the dialog is open again,
    // however long the window takes to get there: the program waits for it
    // two minutes rather than its usual half minute (and its quit after a
    // failure no longer than that).
    m_server->holdRoute("POST", "/terminal/v2/sync-db");
    windowtest::seedSignInKitchen([](const kitchensupport::KitchenRows &rows) {
        rows.run(QStringLiteral("INSERT OR REPLACE INTO config (key, value, updated_at) "
                                "VALUES ('sync-config', '{\"http_sync_timeout_ms\":120000}', 1)"));
    });
    startProgram();
    QVERIFY(waitForPage("loadPage"));
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    clickSupportButton();
    QVERIFY(!inDialog("removeButton")->isVisible());
    QVERIFY(inDialog("exitButton")->isVisible());
    m_window.key(Qt::Key_Backspace);
    waitClosed();
    QCOMPARE(page()->objectName(), QStringLiteral("loadPage"));
    QCOMPARE(m_window.depth(), 2);
    clickSupportButton();
    // The answer comes while the dialog is open.
    m_server->releaseReplies();
    QVERIFY(waitForPage("blockPage", windowtest::kPoolWait));
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    QVERIFY(dialogOpen());
    QVERIFY(!inDialog("removeButton")->isVisible());
    m_window.key(Qt::Key_Backspace);
    waitClosed();
    QCOMPARE(page()->objectName(), QStringLiteral("blockPage"));
    QCOMPARE(m_window.depth(), 3);
}

// The confirmed removal: the database rebuilt empty, the domain login
// page, the kitchen lists no longer following their tables.
void TstSupportRoad::removeAllData()
{
    START(Kitchen);
    QTRY_VERIFY(m_core->services().logService->logWriter().isStarted());
    {
        logtest::LogsDb logs(LogWriter::databasePath());
        QVERIFY(logs.exec(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                                         "VALUES (1700000000, 3, 'before the reset', 'f.cpp', 1, 'fn', 0)")));
    }
    // The column lists of the departments page follow their tables now.
    QList<QPointer<QAbstractItemModel>> columns;
    auto *departments = m_core->departamentpage()->departmentsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(departments->rowCount() > 0, windowtest::kPoolWait);
    for (int row = 0; row < departments->rowCount(); ++row) {
        auto *filter = departments->data(departments->index(row, 0), DepartmentsViewModel::ItemModelRole)
                           .value<FilteredDepartmentItemViewModel *>();
        QVERIFY(filter);
        auto *list = dynamic_cast<ViewModelBase *>(filter->sourceModel());
        QVERIFY(list && list->isEnabled());
        columns << list;
    }
    QVERIFY(sessionflowtest::count(QStringLiteral("config")) > 0);

    openFromTheHeader();
    qint64 resetAt = 0;
    confirmAfterTheCountdown([&resetAt] { resetAt = QDateTime::currentSecsSinceEpoch(); });
    QVERIFY(waitForPage("authPage", 60000));
    QCOMPARE(m_window.depth(), 1);
    waitClosed();
    QTRY_VERIFY_WITH_TIMEOUT(!confirmation()->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(m_window.openDialogs().size(), 0);
    QVERIFY(!item("headerWidget")->property("visible").toBool());

    // Every migration recorded again, no configuration, no log record of
    // before the reset (the services started again may have written new
    // ones since).
    QCOMPARE(sessionflowtest::count(QStringLiteral("migrations")), int(MigrationRegistry::storedNames().size()));
    QCOMPARE(sessionflowtest::count(QStringLiteral("config")), 0);
    QCOMPARE(sessionflowtest::count(QStringLiteral("receipt_item")), 0);
    {
        logtest::LogsDb logs(LogWriter::databasePath());
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE timestamp < %1").arg(resetAt)).toInt(), 0);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before the reset'")).toInt(), 0);
    }
    int alive = 0;
    for (const QPointer<QAbstractItemModel> &list : columns) {
        if (list) {
            ++alive;
            QVERIFY(!dynamic_cast<ViewModelBase *>(list.data())->isEnabled());
        }
    }
    QVERIFY(alive > 0);
}

// A reset the core refuses (one already running): its error over the
// domain login page, the data as it was.
void TstSupportRoad::failedRemovalShowsItsError()
{
    START(Kitchen);
    openFromTheHeader();
    confirmAfterTheCountdown([this] { QVERIFY(m_core->env()->flowGate.close()); });
    QVERIFY(waitForPage("authPage", 60000));
    m_core->env()->flowGate.open();
    QCOMPARE(m_window.depth(), 1);
    waitClosed();
    QTRY_COMPARE_WITH_TIMEOUT(m_window.openDialogs().size(), 1, windowtest::kPoolWait);
    QObject *error = m_window.openDialogs().first();
    QCOMPARE(error->property("text").toString(), QStringLiteral("Идет удаление данных"));
    QCOMPARE(error->property("body").toString(), QStringLiteral("Повторите команду позже"));
    QVERIFY(error->property("isError").toBool());
    QVERIFY(sessionflowtest::count(QStringLiteral("config")) > 0);
    QVERIFY(sessionflowtest::count(QStringLiteral("receipt_item")) > 0);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_window.openDialogs().size(), 0, windowtest::kPoolWait);
}

// "Выйти из приложения" over the PIN page ends the program with 0.
void TstSupportRoad::exitQuitsTheProgram()
{
    windowtest::seedSignInKitchen();
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--use-http"), QStringLiteral("--host"),
                        QStringLiteral("0.0.1:%1").arg(m_port)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kQuitChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForStarted(20000));
    QVERIFY(child.waitForFinished(10 * windowtest::kPoolWait));
    const QByteArray output = child.readAll();
    QVERIFY2(output.contains("support: quit pressed"), output.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(child.exitCode(), 0);
}

// The second process of the quit road, run as the program runs (shell,
// event loop, then the shell's end): to the PIN page, the support dialog
// from its button, "Выйти из приложения". A step that fails exits with 3.
static int quitChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppShell::setIdentity(app);
    AppShell shell;
    if (!shell.start(AppShell::mainUrl(), std::make_shared<dbtest::RecordingPresenter>()))
        return 2;
    shell.core()->env()->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    // A quit that does not come ends the process with 4.
    QTimer::singleShot(8 * windowtest::kPoolWait, &app, [] { QCoreApplication::exit(4); });
    QTimer::singleShot(0, &app, [&shell] {
        const auto fail = [](const char *why) {
            std::fprintf(stdout, "support: %s\n", why);
            std::fflush(stdout);
            QCoreApplication::exit(3);
        };
        auto *window = qobject_cast<QQuickWindow *>(shell.engine().rootObjects().value(0));
        if (!window || !QTest::qWaitForWindowExposed(window, windowtest::kPoolWait))
            return fail("no window");
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window, windowtest::kPoolWait))
            return fail("the window is not active");
        windowtest::WindowDriver driver;
        driver.setWindow(window);
        const auto current = [&driver] { return driver.currentPage(); };
        if (!httptest::waitFor([&] { return current() && current()->objectName() == QLatin1String("blockPage"); },
                               windowtest::kPoolWait))
            return fail("no PIN page");
        if (!httptest::waitFor([&] { return driver.openDialogs().size() == 1; }, windowtest::kPoolWait))
            return fail("no offline notice");
        driver.keypad(Qt::Key_Enter);
        if (!httptest::waitFor([&] { return driver.openDialogs().isEmpty(); }, windowtest::kPoolWait))
            return fail("the offline notice does not close by Enter");
        auto *button = qobject_cast<QQuickItem *>(childOf(current(), "supportButton"));
        if (!button)
            return fail("no support button");
        QObject *stack = driver.item("stack");
        if (!httptest::waitFor([&] { return !stack->property("busy").toBool(); }, windowtest::kPoolWait))
            return fail("the page stack does not settle");
        // Outside a test run the test library's mouse does not reach the
        // window: the buttons report their press themselves.
        QMetaObject::invokeMethod(button, "clicked");
        QObject *dialog = driver.item("supportDialog");
        if (!httptest::waitFor([&] { return dialog->property("opened").toBool(); }, windowtest::kPoolWait))
            return fail("the dialog did not open");
        auto *exit = qobject_cast<QQuickItem *>(childOf(dialog, "exitButton"));
        if (!exit || !exit->isVisible())
            return fail("no exit button");
        std::fprintf(stdout, "support: quit pressed\n");
        std::fflush(stdout);
        QMetaObject::invokeMethod(exit, "clicked");
    });
    return QCoreApplication::exec();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kQuitChild))
        return quitChild(argc, argv);
    return windowtest::runWindowTests(argv[0], [&](quint16 port) {
        TstSupportRoad test(port);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_supportroad.moc"
