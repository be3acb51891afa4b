// Key to screen: the program's real window (AppShell with the program's QML)
// on a virtual X display of its own, signed in on a generated kitchen and
// on the dishes page, worked by real key events as a keypad sends them. The
// time runs from the key to the first frame the window swaps after the
// change shows:
//   - a digit, then Enter: from Enter to the frame after the dish's card
//     shows its new status ("preparing"), or after the card has left
//     ("ready");
//   - "/": from the key to the frame after the next page has become the
//     stack's current page (its transition begins);
//   - "+" and "-": from the key to the frame after the dishes page shows the
//     next (previous) page.
// The program runs offline: its server address is a loopback port where
// nothing listens. The display listens on no TCP port.

#include "keybench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "appcore/appenv.h"
#include "appshell.h"
#include "dbtestsupport.h"
#include "kitchengenerator.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"
#include "pages/receiptitemspage/receiptitemspage.h"
#include "qml/qmlappcore.h"
#include "qml/qmlappenv.h"
#include "services/db/dbservice.h"
#include "shared/appexception.h"
#include "shared/threadstorage.h"
#include "windowdriver.h"
#include "windowtestsupport.h"

namespace keybench {

void say(const QString &key, double value)
{
    static QTextStream stream(stdout);
    stream << key << '\t' << QString::number(value, 'f', 3) << '\n';
    stream.flush();
}

double quantileOf(QList<double> values, double q)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(q * double(values.size() - 1) + 0.5));
    return values.at(i);
}

void sayTimes(const QString &key, const QList<double> &ms)
{
    say(key + QStringLiteral(".n"), double(ms.size()));
    if (ms.isEmpty())
        return;
    say(key + QStringLiteral(".p50"), quantileOf(ms, 0.5));
    say(key + QStringLiteral(".p95"), quantileOf(ms, 0.95));
}

class KeyBench
{
public:
    KeyBench(int orders, int presses)
        : m_orders(orders)
        , m_presses(presses)
    {
    }

    int run()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        AppShell::setIdentity(*QCoreApplication::instance());
        if (!seed())
            return 1;
        if (!windowtest::startProgram(m_shell, m_window)) {
            std::fprintf(stderr, "the window did not start\n");
            return 1;
        }
        QQuickWindow *window = m_window.window();
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [this] { m_lastSwap.store(m_clock.nsecsElapsed()); },
            Qt::DirectConnection);
        m_clock.start();
        const int code = signInAndMeasure() ? 0 : 1;
        QTest::qWait(500);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_window.setWindow(nullptr);
        QmlAppCore *core = m_shell->core();
        m_shell.reset();
        delete core;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return code;
    }

private:
    bool seed()
    {
        DBService db;
        db.run();
        QSqlDatabase main = ThreadStorage::instance()->database();
        kitchenbench::KitchenVolume volume;
        volume.orders = m_orders;
        volume.openOrders = std::min(200, m_orders);
        m_data = kitchenbench::generateKitchen(main, volume);
        kitchenbench::resetOpenDishes(main, m_data);
        kitchenbench::generator::runBench(main, QStringLiteral("UPDATE user_general SET pin = '1234', is_active = 1 WHERE id = 1"));
        kitchenbench::generator::runBench(
            main, QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('domain', ?, 1)"),
            {QStringLiteral("127")});
        say(QStringLiteral("dishes"), double(m_data.dishes));
        say(QStringLiteral("open_dishes"), double(m_data.openDishes.size()));
        return true;
    }

    QObject *page() const { return m_window.currentPage(); }

    // Turns the event loop until `done` (at most `timeoutMs`).
    static bool turnUntil(const std::function<bool()> &done, int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // Leaves the processor to the render thread.
            QThread::usleep(200);
        }
        return true;
    }

    // The time from `start` (ns on the clock) to the first frame swapped
    // after `changed` (ns), in ms; -1 when no frame comes within 5 s.
    double frameAfter(qint64 start, qint64 changed)
    {
        if (!turnUntil([&] { return m_lastSwap.load() > changed; }, 5000))
            return -1;
        return double(m_lastSwap.load() - start) / 1e6;
    }

    bool signInAndMeasure()
    {
        if (!turnUntil([&] { return page() && page()->objectName() == QLatin1String("blockPage"); }))
            return false;
        // Offline: the notice over the PIN page goes first.
        if (!turnUntil([&] { return m_window.openDialogs().size() == 1; }))
            return false;
        m_window.keypad(Qt::Key_Enter);
        if (!turnUntil([&] { return m_window.openDialogs().isEmpty(); }))
            return false;
        // The PIN at once, as a cook types it once the notice has gone: the
        // PIN page is the current page, and takes every digit also while it
        // still slides in.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            m_window.keypad(k);
        if (!turnUntil([&] { return page() && page()->objectName() == QLatin1String("departamentPage"); }, 60000)) {
            std::fprintf(stderr, "the sign-in did not open the departments page\n");
            return false;
        }
        QTest::qWait(500);
        if (!tabs())
            return false;
        if (page()->objectName() != QLatin1String("receiptItemsPage")) {
            std::fprintf(stderr, "not on the dishes page\n");
            return false;
        }
        if (!pages())
            return false;
        return statuses();
    }

    // "/" round the three pages, ending on the dishes page.
    bool tabs()
    {
        QList<double> times;
        QObject *stack = m_window.item("stack");
        // Round the pages `m_presses` times, then on to the dishes page.
        for (int n = 0; n < m_presses + 3; ++n) {
            if (n >= m_presses && page()->objectName() == QLatin1String("receiptItemsPage"))
                break;
            QObject *before = page();
            const qint64 start = m_clock.nsecsElapsed();
            m_window.keypad(Qt::Key_Slash);
            qint64 changed = 0;
            if (!turnUntil([&] {
                    if (page() == before)
                        return false;
                    changed = m_clock.nsecsElapsed();
                    return true;
                }, 60000)) {
                std::fprintf(stderr, "the page did not change\n");
                return false;
            }
            const double ms = frameAfter(start, changed);
            // The stack's transition ends before the next press.
            if (!turnUntil([&] { return !stack->property("busy").toBool(); }, 60000))
                return false;
            if (ms >= 0 && n < m_presses)
                times << ms;
            // The page's lists settle before the next press.
            QTest::qWait(150);
        }
        QTest::qWait(1000);
        sayTimes(QStringLiteral("tab"), times);
        return true;
    }

    // "+" to the last page and "-" back.
    bool pages()
    {
        QObject *dishesPage = page();
        // A small kitchen's cards (a receipt's like dishes share one) may
        // fill a single page: then there is nothing to turn.
        if (!turnUntil([&] { return dishesPage->property("allPages").toInt() >= 2; }, 5000)) {
            sayTimes(QStringLiteral("page"), {});
            return true;
        }
        QList<double> times;
        const int all = std::min(dishesPage->property("allPages").toInt(), 20);
        bool forward = true;
        for (int n = 0; n < m_presses; ++n) {
            const int current = dishesPage->property("currentPage").toInt();
            if (current >= all)
                forward = false;
            else if (current <= 1)
                forward = true;
            const qint64 start = m_clock.nsecsElapsed();
            m_window.keypad(forward ? Qt::Key_Plus : Qt::Key_Minus);
            qint64 changed = 0;
            if (!turnUntil([&] {
                    if (dishesPage->property("currentPage").toInt() == current)
                        return false;
                    changed = m_clock.nsecsElapsed();
                    return true;
                })) {
                std::fprintf(stderr, "the page did not turn\n");
                return false;
            }
            const double ms = frameAfter(start, changed);
            if (ms >= 0)
                times << ms;
            QTest::qWait(30);
        }
        sayTimes(QStringLiteral("page"), times);
        // Back to the first page.
        while (dishesPage->property("currentPage").toInt() > 1) {
            m_window.keypad(Qt::Key_Minus);
            QTest::qWait(50);
        }
        QTest::qWait(500);
        return true;
    }

    // A digit picks the first card, Enter moves its dish on.
    bool statuses()
    {
        QObject *dishesPage = page();
        SqlReceiptItemsModel *dishes = m_shell->core()->receiptitemspage()->receiptItemsViewModel();
        QList<double> times;
        for (int n = 0; n < m_presses; ++n) {
            if (dishes->rowCount() == 0) {
                // A small kitchen runs out of waiting dishes: all wait again
                // (not timed).
                kitchenbench::resetOpenDishes(ThreadStorage::instance()->database(), m_data);
                Q_EMIT m_shell->core()->env()->tablesChanged(TableSet{QStringLiteral("receipt_item")});
                if (!turnUntil([&] { return dishes->rowCount() > 0; }, 60000))
                    return false;
                QTest::qWait(300);
            }
            if (dishesPage->property("selectedIndex").toInt() != 0) {
                m_window.keypad(Qt::Key_7);
                if (!turnUntil([&] { return dishesPage->property("selectedIndex").toInt() == 0; }))
                    return false;
            }
            const QString uuid = dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::UuidRole).toString();
            const QString before = dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::StatusRole).toString();
            const qint64 start = m_clock.nsecsElapsed();
            m_window.keypad(Qt::Key_Enter);
            qint64 changed = 0;
            if (!turnUntil([&] {
                    const int at = dishes->indexByUuid(uuid);
                    if (at >= 0
                        && dishes->data(dishes->index(at, 0), SqlReceiptItemsModel::StatusRole).toString() == before)
                        return false;
                    changed = m_clock.nsecsElapsed();
                    return true;
                }, 60000)) {
                std::fprintf(stderr, "the dish's card did not change\n");
                return false;
            }
            const double ms = frameAfter(start, changed);
            if (ms >= 0)
                times << ms;
            QTest::qWait(50);
        }
        sayTimes(QStringLiteral("status"), times);
        return true;
    }

    int m_orders;
    int m_presses;
    QTemporaryDir m_config;
    dbtest::DataFolder m_folder;
    kitchenbench::KitchenData m_data;
    std::unique_ptr<AppShell> m_shell;
    windowtest::WindowDriver m_window;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastSwap{-1};
};

} // namespace keybench

int runKeyBench(int argc, char **argv, int orders, int presses)
{
    windowtest::VirtualDisplay display;
    if (!display.start())
        return 1;
    const quint16 port = windowtest::reserveLoopbackPort();
    QByteArray host = "0.0.1:" + QByteArray::number(port);
    QByteArray useHttp("--use-http");
    QByteArray hostSwitch("--host");
    std::vector<char *> arguments{argv[0], useHttp.data(), hostSwitch.data(), host.data(), nullptr};
    Q_UNUSED(argc);
    int count = int(arguments.size()) - 1;
    int code = 1;
    {
        QApplication app(count, arguments.data());
        try {
            keybench::KeyBench bench(orders, presses);
            code = bench.run();
        } catch (const AppException &e) {
            std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        }
    }
    display.stop();
    return code;
}
