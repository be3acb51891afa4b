#pragma once

// Drives the program's window in a window test: objects by name, real key
// events (digits and Enter with the keypad modifier as a keypad sends
// them), Backspace holds as X delivers them, mouse clicks, and the error
// dialogs that are open.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <functional>
#include <memory>
#include <vector>

#include "appcore/appenv.h"
#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kitchensupport.h"
#include "qml/qmlappcore.h"
#include "services/db/dbservice.h"
#include "services/nvapi.h"
#include "services/syncdb/localsyncconfig.h"
#include "windowtestsupport.h"

namespace windowtest {

// What a window test waits for comes through the pool, the database or the
// loopback (a model's load, a request's answer, the window that shows it):
// a bound for a slow (sanitised, loaded) machine.
inline constexpr int kPoolWait = 30000;

// The main() of a window test: a virtual display, a loopback port that was
// free, and the application object with the program's command line
// "--use-http --host 0.0.1:<port>" (so the account domain "127" leads to
// 127.0.0.1:<port>); then `run(port)` runs the tests.
template<typename Run>
int runWindowTests(char *program, Run run)
{
    VirtualDisplay display;
    if (!display.start())
        return 1;
    const quint16 port = reserveLoopbackPort();
    QByteArray host = "0.0.1:" + QByteArray::number(port);
    QByteArray name(program);
    QByteArray useHttp("--use-http");
    QByteArray hostSwitch("--host");
    std::vector<char *> arguments{name.data(), useHttp.data(), hostSwitch.data(), host.data(), nullptr};
    int count = int(arguments.size()) - 1;
    QApplication app(count, arguments.data());
    return run(port);
}

class WindowDriver
{
public:
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // The object with that name in the window or below its content item.
    QObject *item(const char *name) const
    {
        QObject *found = m_window->findChild<QObject *>(QString::fromLatin1(name));
        if (!found)
            found = m_window->contentItem()->findChild<QObject *>(QString::fromLatin1(name));
        return found;
    }
    QQuickItem *quickItem(const char *name) const { return qobject_cast<QQuickItem *>(item(name)); }

    QObject *currentPage() const { return item("stack")->property("currentItem").value<QObject *>(); }
    int depth() const { return item("stack")->property("depth").toInt(); }

    // The status dialogs now open below `under` (the stack by default).
    QList<QObject *> openDialogs(QObject *under = nullptr) const
    {
        QList<QObject *> open;
        const QObject *root = under ? under : item("stack");
        for (QObject *o : root->findChildren<QObject *>()) {
            if (QByteArray(o->metaObject()->className()).startsWith("StatusDialog") && o->property("opened").toBool())
                open << o;
        }
        return open;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_window, key, modifiers);
    }
    // A key of the numeric keypad (digits, Enter, operators, the point).
    void keypad(Qt::Key key) const { QTest::keyClick(m_window, key, Qt::KeypadModifier); }

    void autoRepeat(Qt::Key key, QEvent::Type type) const
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(m_window, &event);
    }

    // A held Backspace: the fresh press, `repeats` repeated presses (each
    // after a repeated release, as X delivers them) and the final release.
    void holdBackSpace(int repeats) const
    {
        QTest::keyPress(m_window, Qt::Key_Backspace);
        for (int i = 0; i < repeats; ++i) {
            autoRepeat(Qt::Key_Backspace, QEvent::KeyRelease);
            autoRepeat(Qt::Key_Backspace, QEvent::KeyPress);
        }
        QTest::keyRelease(m_window, Qt::Key_Backspace);
    }

    QPointF centre(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    }

    // Waits until the target and the items around it are laid out (rows a
    // model reset made, say, which a column places only when it polishes):
    // a person clicks what the window shows, never an item not yet in its
    // place. Items elsewhere (a busy indicator turning) may go on changing.
    bool laidOut(QQuickItem *target) const
    {
        return QTest::qWaitFor(
            [target] {
                for (const QQuickItem *item = target; item; item = item->parentItem()) {
                    if (QQuickTest::qIsPolishScheduled(item))
                        return false;
                }
                return true;
            },
            kPoolWait);
    }

    void click(QQuickItem *target) const
    {
        QVERIFY(target);
        QVERIFY(laidOut(target));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(target).toPoint());
    }

    // A click as a person's pointer makes it: moved over the target, pressed,
    // held while the window handles what the press set off, then released.
    // click() releases right behind the press, so that nothing the press
    // queued (a focus handed back, say) can happen while the button is down.
    void pressAndRelease(QQuickItem *target) const
    {
        QVERIFY(target);
        QVERIFY(laidOut(target));
        const QPoint at = centre(target).toPoint();
        QTest::mouseMove(m_window, at);
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
    }

    // The mouse wheel turned by one notch over the target, towards the end
    // of what it shows (`towardsEnd`) or back.
    void wheel(QQuickItem *target, bool towardsEnd) const
    {
        QVERIFY(target);
        const QPointF at = centre(target);
        QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, towardsEnd ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &event);
    }

private:
    QQuickWindow *m_window = nullptr;
};

// How long the program waits for the test back office: two minutes for its
// token and its other requests. The back office answers on the test's own
// thread, which a slow build (the sanitizer's, on a loaded machine) keeps
// busy loading the window for longer than the program's ten seconds for a
// token; the start would go offline with the server answering.
inline constexpr NVAPI::Timeouts kBackOfficeTimeouts{120000, 120000};

// Starts the program's window into `shell` as its entry does, with the peer
// network off (the test opens no waiter port and announces nothing on the
// machine's networks) and the back office's bounds above, hands the window
// to `driver` and waits until it is shown and active. False, with the
// failure recorded, when any step fails.
inline bool startProgram(std::unique_ptr<AppShell> &shell, WindowDriver &driver)
{
    shell = std::make_unique<AppShell>();
    const auto beforeLoad = [](QmlAppCore *core) { core->api()->setTimeouts(kBackOfficeTimeouts); };
    if (!QTest::qVerify(shell->start(AppShell::mainUrl(), std::make_shared<dbtest::RecordingPresenter>(), beforeLoad),
                        "shell->start()", "", __FILE__, __LINE__))
        return false;
    shell->core()->env()->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    auto *window = qobject_cast<QQuickWindow *>(shell->engine().rootObjects().value(0));
    if (!QTest::qVerify(window != nullptr, "window", "", __FILE__, __LINE__))
        return false;
    driver.setWindow(window);
    if (!QTest::qVerify(QTest::qWaitForWindowExposed(window, kPoolWait), "qWaitForWindowExposed(window)", "",
                        __FILE__, __LINE__))
        return false;
    window->requestActivate();
    return QTest::qVerify(QTest::qWaitForWindowActive(window, kPoolWait), "qWaitForWindowActive(window)", "",
                          __FILE__, __LINE__);
}

// The database of a window test that signs in: the test kitchen, S1 its
// latest general shift, user 1 with the PIN 1234, the account domain of the
// test server (nothing listens there: the start is offline); `more` adds
// rows of the test's own.
inline void seedSignInKitchen(const std::function<void(const kitchensupport::KitchenRows &)> &more = {})
{
    DBService db;
    db.run();
    kitchensupport::KitchenRows rows;
    rows.seedKitchen();
    rows.run(QStringLiteral("UPDATE shift SET created_at = 2 WHERE uuid = 'S1'"));
    rows.run(QStringLiteral("UPDATE user_general SET pin = '1234', is_active = 1 WHERE id = 1"));
    rows.run(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('domain', ?, 1)"),
             {httptest::HttpServer::domain()});
    if (more)
        more(rows);
    QCOMPARE(rows.failures(), 0);
}

inline bool waitForPage(const WindowDriver &window, const char *name)
{
    return QTest::qWaitFor(
        [&] { return window.currentPage() && window.currentPage()->objectName() == QLatin1String(name); }, kPoolWait);
}

// The offline start's notice over the PIN page, seen by `notice` when
// given, then accepted with Enter.
inline void acceptOfflineNotice(const WindowDriver &window, const std::function<void()> &notice = {})
{
    QVERIFY(waitForPage(window, "blockPage"));
    QTRY_COMPARE_WITH_TIMEOUT(window.openDialogs().size(), 1, kPoolWait);
    if (notice)
        notice();
    window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(window.openDialogs().size(), 0, kPoolWait);
}

// The PIN 1234 typed on the PIN page as soon as it is the current page, as
// a cook types it (every digit counts, also while the page still slides
// in), once the users it is checked against are loaded: the departments
// page current, its push ended, the keypad's keys the window's.
inline void enterPin(const WindowDriver &window, QmlAppCore *core)
{
    QTRY_COMPARE_WITH_TIMEOUT(core->env()->userModel.rowCount(), 1, kPoolWait);
    QVERIFY(waitForPage(window, "blockPage"));
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        window.keypad(k);
    QVERIFY(waitForPage(window, "departamentPage"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.item("stack")->property("busy").toBool(), kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(window.item("hotKeys")->property("activeFocus").toBool(), kPoolWait);
}

// The program started on the sign-in test kitchen (`more` as for
// seedSignInKitchen), its offline notice accepted and the PIN typed: the
// departments page current. False, with the failure recorded, when any step
// fails.
inline bool startSignedIn(std::unique_ptr<AppShell> &shell, QmlAppCore *&core, WindowDriver &window,
                          const std::function<void(const kitchensupport::KitchenRows &)> &more = {})
{
    seedSignInKitchen(more);
    if (QTest::currentTestFailed() || !startProgram(shell, window))
        return false;
    core = shell->core();
    acceptOfflineNotice(window);
    if (QTest::currentTestFailed())
        return false;
    enterPin(window, core);
    return !QTest::currentTestFailed();
}

// Ends the window, then the core, as the program does, once the pool and
// the event queue have run dry.
inline void endProgram(std::unique_ptr<AppShell> &shell, QmlAppCore *&core, WindowDriver &window)
{
    // A pool task may be waiting for what only this thread's events bring:
    // the program's requests and their time-outs, and the tests' back-office
    // stand-in, live here. The events go on while the pool drains.
    while (!QThreadPool::globalInstance()->waitForDone(20))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    window.setWindow(nullptr);
    shell.reset();
    delete core;
    core = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace windowtest
