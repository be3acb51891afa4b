// The hidden service menu in the real window: the program's start
// (AppShell) in this process on a virtual X display of its own, over
// temporary data and settings folders, offline (nothing listens on the
// configured server's port), worked with the mouse as the menu is: five
// taps on a logo, today's access code on the menu's pad, its switches, list
// and buttons.
//
// Today's code comes from the program's own code helper (accesscode.js),
// evaluated in the program's engine.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>

#include <utility>

#include "appcore/appenv.h"
#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "pages/authpage/authpage.h"
#include "qml/qmlappcore.h"
#include "services/db/dbservice.h"
#include "services/db/migrationregistry.h"
#include "services/env/logconfig.h"
#include "services/logs/logger.h"
#include "services/logs/logservice.h"
#include "services/logs/logwriter.h"
#include "services/syncdb/localsyncconfig.h"
#include "windowdriver.h"

namespace {

int mainCount(const QString &table)
{
    dbtest::Inspector inspector(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                + QStringLiteral("/point.db"));
    QSqlQuery q(inspector.db());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TstServiceMenuRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void applyFromTheLoginPage();
    void escapeClosesAnOutsidePressDoesNot();
    void levelByKeys();
    void switchesTurnedByPointer();
    void removeDbBeforeTheFirstLogin();
    void removeDbRefused();
    void headerAfterTheDomainLogin();

private:
    // Prepares the database (optionally a stored domain and the user with
    // PIN 1234, a configuration row and a log record), then starts the
    // program and waits for its window.
    void start(bool signedIn, bool seedRows = false);
    QObject *item(const char *name) const { return m_driver.item(name); }
    QObject *menu() const { return item("secretMenuDialog"); }
    // A part of the open menu by its name.
    QQuickItem *part(const char *name) const;
    static QQuickItem *below(QQuickItem *root, const char *name);
    // The product logo of the domain login page.
    QQuickItem *loginLogo() const { return below(m_driver.quickItem("authPage"), "productLogo"); }
    bool waitForPage(const char *name) const
    {
        return httptest::waitFor(
            [&] { return m_driver.currentPage() && m_driver.currentPage()->objectName() == QLatin1String(name); },
            15000);
    }
    void click(QQuickItem *target) const { m_driver.click(target); }
    // Five quick taps on the logo.
    void tapFiveTimes(QQuickItem *logo) const;
    // Five taps on the login page's logo; the menu opens at its code page
    // with an empty entry.
    void reopenAtRest();
    QString todaysCode();
    // Today's code on the menu's pad, then the settings page at rest.
    void enterTodaysCode();
    void closeMenu();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
    QQuickWindow *m_window = nullptr;
    windowtest::WindowDriver m_driver;
};

void TstServiceMenuRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstServiceMenuRoad::cleanup()
{
    // No popup may be open when the window goes.
    if (m_window) {
        closeMenu();
        for (QObject *dialog : m_driver.openDialogs())
            QMetaObject::invokeMethod(dialog, "close");
        QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 0, windowtest::kPoolWait);
    }
    QTest::qWait(200);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_window = nullptr;
    m_driver.setWindow(nullptr);
    m_shell.reset();
    delete m_core;
    m_core = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_folder.reset();
    m_config.reset();
}

void TstServiceMenuRoad::start(bool signedIn, bool seedRows)
{
    if (signedIn || seedRows) {
        DBService db;
        db.run();
        dbtest::Inspector inspector(m_folder->databasePath());
        QSqlQuery q(inspector.db());
        if (signedIn) {
            q.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('domain', ?, 1)"));
            q.addBindValue(httptest::HttpServer::domain());
            QVERIFY(q.exec());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin, is_active) "
                                          "VALUES (1, 'Иван', 'Петров', '1234', 1)")));
        }
        if (seedRows) {
            QVERIFY(q.exec(QStringLiteral("INSERT INTO config (key, value, updated_at) "
                                          "VALUES ('point_config', '{}', 1)")));
        }
    }
    QVERIFY(windowtest::startProgram(m_shell, m_driver));
    m_core = m_shell->core();
    m_window = m_driver.window();
    if (seedRows) {
        QTRY_VERIFY(m_core->services().logService->logWriter().isStarted());
        logtest::LogsDb logs(LogWriter::databasePath());
        QVERIFY(logs.exec(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, "
                                         "is_sync) VALUES (1700000000, 3, 'before the reset', 'f.cpp', 1, "
                                         "'fn', 0)")));
    }
}

QQuickItem *TstServiceMenuRoad::below(QQuickItem *root, const char *name)
{
    if (!root)
        return nullptr;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *next = queue.takeFirst();
        if (next->objectName() == QLatin1String(name))
            return next;
        queue << next->childItems();
    }
    return nullptr;
}

QQuickItem *TstServiceMenuRoad::part(const char *name) const
{
    return below(menu()->property("contentItem").value<QQuickItem *>(), name);
}

void TstServiceMenuRoad::tapFiveTimes(QQuickItem *logo) const
{
    QVERIFY(logo);
    QTRY_VERIFY_WITH_TIMEOUT(logo->isVisible() && logo->width() > 0, windowtest::kPoolWait);
    for (int i = 0; i < 5; ++i)
        click(logo);
}

void TstServiceMenuRoad::reopenAtRest()
{
    tapFiveTimes(loginLogo());
    QTRY_VERIFY_WITH_TIMEOUT(menu()->property("opened").toBool(), windowtest::kPoolWait);
    QCOMPARE(part("secretMenuPages")->property("currentIndex").toInt(), 0);
    QCOMPARE(part("secretMenuCode")->property("password").toString(), QString());
}

QString TstServiceMenuRoad::todaysCode()
{
    QQmlComponent component(&m_shell->engine());
    component.setData("import QtQml\n"
                      "import \"qrc:/nv4App/NVUI/Features/accesscode.js\" as AccessCode\n"
                      "QtObject { readonly property string code: AccessCode.forDate(new Date()) }\n",
                      QUrl(QStringLiteral("qrc:/servicemenuroad/Code.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errors();
        return {};
    }
    return object->property("code").toString();
}

void TstServiceMenuRoad::enterTodaysCode()
{
    QTRY_VERIFY_WITH_TIMEOUT(menu()->property("opened").toBool(), windowtest::kPoolWait);
    const QString code = todaysCode();
    QCOMPARE(code.size(), 4);
    for (const QChar digit : code)
        click(part(qPrintable(QStringLiteral("digit") + digit)));
    QObject *pages = part("secretMenuPages");
    QTRY_COMPARE_WITH_TIMEOUT(pages->property("currentIndex").toInt(), 1, windowtest::kPoolWait);
    auto *list = pages->property("contentItem").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(list->property("contentX").toDouble() - pages->property("width").toDouble()) < 0.5, windowtest::kPoolWait);
}

void TstServiceMenuRoad::closeMenu()
{
    if (menu() && menu()->property("opened").toBool()) {
        QMetaObject::invokeMethod(menu(), "close");
        QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
        QCoreApplication::processEvents();
    }
}

// Five taps on the product logo of the login page, today's code, the log
// level "Warning" and the HTTPS switch clicked twice: "Применить" runs
// "secret_menu" with both keys, the session's log level becomes 2, and the
// menu closes with the keypad back in charge.
void TstServiceMenuRoad::applyFromTheLoginPage()
{
    start(false);
    QCOMPARE(m_driver.depth(), 1);
    QVERIFY(!menu()->property("opened").toBool());
    // Only fatal records are sent so far.
    LogConfig onlyFatal = m_core->env()->logConfig.value();
    onlyFatal.push_lvl = 4;
    m_core->env()->logConfig.set(onlyFatal);
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    QVERIFY(part("secretMenuRemoveDb")->isVisible());

    AuthPage *auth = m_core->authPage();
    const bool httpsBefore = auth->useHttps();
    QCOMPARE(auth->lvlPushLog(), 4);
    QCOMPARE(part("secretMenuLevel")->property("displayText").toString(), QStringLiteral("Fatal"));
    QCOMPARE(part("secretMenuHttps")->property("checked").toBool(), httpsBefore);
    click(part("secretMenuHttps"));
    click(part("secretMenuHttps"));
    QCOMPARE(part("secretMenuHttps")->property("checked").toBool(), httpsBefore);

    QQuickItem *level = part("secretMenuLevel");
    click(level);
    auto *popup = level->property("popup").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), windowtest::kPoolWait);
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QQuickItem *warning = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, warning), Q_ARG(int, 2))
                && warning && warning->width() > 0, windowtest::kPoolWait);
    QCOMPARE(warning->property("text").toString(), QStringLiteral("Warning"));
    click(warning);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("opened").toBool(), windowtest::kPoolWait);

    logtest::LogRecords records;
    click(part("secretMenuApply"));
    QTRY_COMPARE_WITH_TIMEOUT(auth->lvlPushLog(), 2, windowtest::kPoolWait);
    QCOMPARE(m_core->env()->logConfig.value().push_lvl, 2);
    QCOMPARE(auth->useHttps(), httpsBefore);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    const QString printed = records.take().join(u'\n');
    const QString args = httpsBefore ? QStringLiteral("{\\\"lvlPushLog\\\":2,\\\"useHttps\\\":true}")
                                     : QStringLiteral("{\\\"lvlPushLog\\\":2,\\\"useHttps\\\":false}");
    QVERIFY2(printed.contains(QStringLiteral("[FLOW] name=\"secret_menu\" args=\"") + args + u'"'),
             qPrintable(printed));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    QCOMPARE(m_driver.depth(), 1);

    // The next opening shows the applied level and the empty code entry;
    // the TLS switch applied alone shows its new state at the opening after.
    reopenAtRest();
    if (QTest::currentTestFailed())
        return;
    enterTodaysCode();
    QCOMPARE(part("secretMenuLevel")->property("displayText").toString(), QStringLiteral("Warning"));
    const bool ignoreBefore = auth->ignoreSslErrors();
    click(part("secretMenuSsl"));
    records.take();
    click(part("secretMenuApply"));
    QTRY_COMPARE_WITH_TIMEOUT(auth->ignoreSslErrors(), !ignoreBefore, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    QCOMPARE(part("secretMenuSsl")->property("checked").toBool(), !ignoreBefore);

    // Untouched, "Применить" sends an empty object.
    records.take();
    click(part("secretMenuApply"));
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const QString untouched = records.take().join(u'\n');
    QVERIFY2(untouched.contains(QStringLiteral("[FLOW] name=\"secret_menu\" args=\"{}\"")), qPrintable(untouched));
    QCOMPARE(auth->lvlPushLog(), 2);
}

// A press outside the menu leaves it open; Escape closes it, and the next
// opening starts at an empty code entry.
void TstServiceMenuRoad::escapeClosesAnOutsidePressDoesNot()
{
    start(false);
    tapFiveTimes(loginLogo());
    QTRY_VERIFY_WITH_TIMEOUT(menu()->property("opened").toBool(), windowtest::kPoolWait);
    click(part("digit5"));
    QCOMPARE(part("secretMenuCode")->property("password").toString(), QStringLiteral("5"));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(100);
    QVERIFY(menu()->property("opened").toBool());
    m_driver.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    QCOMPARE(m_driver.depth(), 1);

    reopenAtRest();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(menu()->property("errorText").toString(), QString());
}

// The log level's list by keys: a click opens it, Escape and Backspace
// close only the list (the menu stays), Enter opens it again, the arrows
// move and Enter picks; the menu then applies the chosen level.
void TstServiceMenuRoad::levelByKeys()
{
    start(false);
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    AuthPage *auth = m_core->authPage();
    QQuickItem *level = part("secretMenuLevel");
    auto *popup = level->property("popup").value<QObject *>();
    const QString before = level->property("displayText").toString();
    click(level);
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), windowtest::kPoolWait);
    m_driver.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), windowtest::kPoolWait);
    QTest::qWait(200);
    QVERIFY(menu()->property("opened").toBool());
    QCOMPARE(level->property("displayText").toString(), before);
    m_driver.keypad(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), windowtest::kPoolWait);
    m_driver.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), windowtest::kPoolWait);
    QTest::qWait(200);
    QVERIFY(menu()->property("opened").toBool());
    m_driver.keypad(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), windowtest::kPoolWait);
    const int from = level->property("currentIndex").toInt();
    const int to = from == 0 ? 1 : from - 1;
    m_driver.key(to > from ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(level->property("highlightedIndex").toInt(), to);
    m_driver.keypad(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(level->property("currentIndex").toInt(), to);
    QVERIFY(menu()->property("opened").toBool());
    click(part("secretMenuApply"));
    QTRY_COMPARE_WITH_TIMEOUT(auth->lvlPushLog(), to, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
}

// The switches turned as a person's pointer turns them (the window handles
// what each press sets off before its release): every turn shows, is what
// the menu would save and, once "Применить" is pressed, is stored; the next
// opening shows the stored states.
void TstServiceMenuRoad::switchesTurnedByPointer()
{
    start(false);
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    AuthPage *auth = m_core->authPage();
    const bool httpsBefore = auth->useHttps();
    const bool ignoreBefore = auth->ignoreSslErrors();
    QQuickItem *https = part("secretMenuHttps");
    QQuickItem *ssl = part("secretMenuSsl");
    QCOMPARE(https->property("checked").toBool(), httpsBefore);
    QCOMPARE(ssl->property("checked").toBool(), ignoreBefore);
    const auto toSave = [&](const char *key) { return menu()->property("changedValue").toMap().value(QLatin1String(key)); };
    // HTTPS turned three times, TLS checking once.
    for (int turn = 1; turn <= 3; ++turn) {
        m_driver.pressAndRelease(https);
        const bool shown = turn % 2 ? !httpsBefore : httpsBefore;
        QTRY_COMPARE_WITH_TIMEOUT(https->property("checked").toBool(), shown, windowtest::kPoolWait);
        QCOMPARE(toSave("useHttps"), QVariant(shown));
    }
    m_driver.pressAndRelease(ssl);
    QTRY_COMPARE_WITH_TIMEOUT(ssl->property("checked").toBool(), !ignoreBefore, windowtest::kPoolWait);
    QCOMPARE(toSave("ignoreSslError"), QVariant(!ignoreBefore));
    QCOMPARE(https->property("checked").toBool(), !httpsBefore);

    m_driver.pressAndRelease(part("secretMenuApply"));
    QTRY_COMPARE_WITH_TIMEOUT(auth->useHttps(), !httpsBefore, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(auth->ignoreSslErrors(), !ignoreBefore, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);

    reopenAtRest();
    if (QTest::currentTestFailed())
        return;
    enterTodaysCode();
    QCOMPARE(part("secretMenuHttps")->property("checked").toBool(), !httpsBefore);
    QCOMPARE(part("secretMenuSsl")->property("checked").toBool(), !ignoreBefore);
    m_driver.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

// Before the first domain login "Удалить БД" resets the database: both
// databases rebuilt empty (every migration recorded), the menu closed and
// the login page shown. The log database keeps no record from before.
void TstServiceMenuRoad::removeDbBeforeTheFirstLogin()
{
    start(false, true);
    QCOMPARE(mainCount(QStringLiteral("config")), 1);
    {
        logtest::LogsDb logs(LogWriter::databasePath());
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before the reset'")).toInt(),
                 1);
    }
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    QQuickItem *remove = part("secretMenuRemoveDb");
    QVERIFY(remove->isVisible());
    QCOMPARE(remove->property("text").toString(), QStringLiteral("Удалить БД"));
    const qint64 resetAt = QDateTime::currentSecsSinceEpoch();
    click(remove);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), 40000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    QCOMPARE(mainCount(QStringLiteral("migrations")), int(MigrationRegistry::storedNames().size()));
    QCOMPARE(mainCount(QStringLiteral("config")), 0);
    {
        // Records written after the reset may follow; none from before it.
        logtest::LogsDb logs(LogWriter::databasePath());
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE timestamp < %1").arg(resetAt)).toInt(),
                 0);
        QCOMPARE(logs.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message = 'before the reset'")).toInt(),
                 0);
    }
    QCOMPARE(m_driver.depth(), 1);
    QCOMPARE(m_driver.currentPage(), item("authPage"));
    QCOMPARE(m_driver.openDialogs().size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    // Still before a domain login: the menu keeps its reset.
    QVERIFY(menu()->property("visibleRemoveDB").toBool());
}

// A reset that the core refuses (another one is running) closes the menu,
// shows the core's answer in the error dialog over the login page and
// leaves the data.
void TstServiceMenuRoad::removeDbRefused()
{
    start(false, true);
    tapFiveTimes(loginLogo());
    enterTodaysCode();
    FlowGate &gate = m_core->env()->flowGate;
    QVERIFY(gate.close());
    click(part("secretMenuRemoveDb"));
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 1, windowtest::kPoolWait);
    QObject *dialog = m_driver.openDialogs().first();
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("Идет удаление данных"));
    QCOMPARE(dialog->property("body").toString(), QStringLiteral("Повторите команду позже"));
    QVERIFY(dialog->property("isError").toBool());
    QCOMPARE(m_driver.depth(), 1);
    QCOMPARE(m_driver.currentPage(), item("authPage"));
    QCOMPARE(mainCount(QStringLiteral("config")), 1);
    m_driver.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 0, windowtest::kPoolWait);
}

// After the domain login (offline, with a stored domain) and the PIN the
// header's logo opens the menu, which no longer offers the reset.
void TstServiceMenuRoad::headerAfterTheDomainLogin()
{
    start(true);
    QVERIFY(waitForPage("blockPage"));
    QVERIFY(!menu()->property("visibleRemoveDB").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 1, windowtest::kPoolWait);
    m_driver.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 0, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->userModel.rowCount(), 1, windowtest::kPoolWait);
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        m_driver.keypad(k);
    QVERIFY(waitForPage("departamentPage"));
    QTRY_VERIFY_WITH_TIMEOUT(item("headerWidget")->property("visible").toBool(), windowtest::kPoolWait);
    // Whatever notice the shift's state brings goes first.
    QTest::qWait(300);
    for (int i = m_driver.openDialogs().size(); i > 0; --i)
        m_driver.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.openDialogs().size(), 0, windowtest::kPoolWait);

    tapFiveTimes(m_driver.quickItem("logo"));
    enterTodaysCode();
    QVERIFY(!part("secretMenuRemoveDb")->isVisible());
    // The keypad does not reach the page under the menu.
    m_driver.keypad(Qt::Key_0);
    QCOMPARE(m_driver.currentPage(), item("departamentPage"));
    m_driver.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    QCOMPARE(m_driver.depth(), 4);
}

int main(int argc, char **argv)
{
    return windowtest::runWindowTests(argv[0], [&](quint16) {
        TstServiceMenuRoad test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_servicemenuroad.moc"
