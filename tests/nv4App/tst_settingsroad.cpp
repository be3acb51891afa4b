// The settings page in the real window: the program's start (AppShell) in
// this process on a virtual X display of its own, over a data folder seeded
// with the test kitchen, offline, signed in with the PIN 1234. The page is
// reached and left by real keypad keys; its sections are pointer-only and
// are clicked. The device search walks only made-up 127.0.0.x networks
// given to the settings controller's searcher. The register section works
// the tests' fake register family, the printer section a receipt printer on
// a TCP sink on 127.0.0.1.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QBluetoothLocalDevice>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QPointer>
#include <QTcpServer>

#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kitchensupport.h"
#include "kktlistsupport.h"
#include "networktestsupport.h"
#include "tcpsinksupport.h"
#include "models/kkttaskmodel.h"
#include "services/kkt/kktservice.h"
#include "services/printing/printfactory.h"
#include "services/printing/printservice.h"
#include "kkt/printing/baseprintfactory.h"
#include "kkt/printing/iprinterdevice.h"
#include "kkt/tasks/tasks.h"
#include "qml/qmlappcore.h"
#include "services/db/dbservice.h"
#include "services/env/pointterminalconfig.h"
#include "services/syncdb/localdevicemodel.h"
#include "services/syncdb/localsyncdbservice.h"
#include "settingswindowsupport.h"
#include "shared/devicesearch/devicesearcher.h"
#include "windowdriver.h"

using settingswindow::comboIn;
using settingswindow::comboIndex;
using settingswindow::editorRow;
using settingswindow::itemNamed;
using settingswindow::itemsNamed;
using settingswindow::listOpen;
using settingswindow::listShown;
using settingswindow::shown;

#define START()                                                                                                       \
    do {                                                                                                              \
        start();                                                                                                      \
        if (QTest::currentTestFailed())                                                                               \
            return;                                                                                                   \
    } while (false)

class TstSettingsRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void roadByKeys();
    void themeAndLanguage();
    void terminals();
    void deviceSearch();
    void registersAndPrinters();
    void printerEditorCombos();
    void registerEditorCombosAndLegalEntity();
    void unreachableRegister();
    void pressesHeldToTheirRelease();

private:
    void start();
    QObject *item(const char *name) const { return m_window.item(name); }
    QObject *page() const { return m_window.currentPage(); }
    bool waitForPage(const char *name) const
    {
        return httptest::waitFor([&] { return page() && page()->objectName() == QLatin1String(name); }, 15000);
    }
    QObject *settings() const { return item("settingsPage"); }
    QQuickItem *row(const char *action) const
    {
        return settingswindow::settingRow(m_window, action);
    }
    QList<QQuickItem *> highlighted() const;
    // Presses `target` as a person's pointer does and lets the window handle
    // what the press set off: the control is still pressed and keeps the
    // focus; the release then clicks it once, and the keypad takes the keys
    // back after it.
    void holdThenRelease(QQuickItem *target);
    QObject *content() const { return settings()->property("sectionWidget").value<QObject *>(); }
    // "*", "/" twice and Enter from a kitchen page.
    void openSettings() { settingswindow::openSettings(m_window, 5); }
    void clickRow(const char *action) { settingswindow::clickRow(m_window, action, false); }
    // The content's option with this name.
    QQuickItem *option(const QString &name) const { return settingswindow::option(m_window, name); }
    // A short Backspace leaves; the keypad is still the window's.
    void leaveByBackspace();
    // The one open status dialog's title and body, accepted with Enter.
    QStringList acceptDialog() { return settingswindow::acceptDialog(m_window); }
    // The register card, expanded by a click on its header.
    QQuickItem *openRegisterCard() { return settingswindow::openRegisterCard(m_window); }
    // The task manager's rows, top to bottom, opened from the list.
    QList<QQuickItem *> taskRows();
    // A click opens the list, a click on the entry picks it; worked by
    // pointer alone, the box gives the keypad its keys back.
    void pickByPointer(QQuickItem *editor, const QString &title, const QString &entry)
    {
        settingswindow::pickByPointer(m_window, editor, title, entry);
    }
    // A click gives the box the keys and opens the list; the keys then
    // work it: Escape closes it unchanged, Enter opens it, neither 0 nor
    // "*" reaches the page behind, Backspace closes it unchanged, Down
    // opens it, the arrows move to `entry` and Enter picks it; Backspace on
    // the closed box gives the keypad its keys back.
    void pickByKeys(QQuickItem *editor, const QString &title, const QString &entry);
    // Clicks the field of the row and types `text` into it.
    void typeInto(QQuickItem *editor, const QString &title, const QString &text)
    {
        settingswindow::typeInto(m_window, editor, title, text);
    }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
    windowtest::WindowDriver m_window;
};

QList<QQuickItem *> TstSettingsRoad::taskRows()
{
    QList<QQuickItem *> rows;
    // An empty list is the outcome the caller checks.
    (void)QTest::qWaitFor([&] { return (rows = itemsNamed(qobject_cast<QQuickItem *>(content()), QStringLiteral("taskRow"))).size() > 0; },
                    10000);
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return rows;
}

void TstSettingsRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstSettingsRoad::cleanup()
{
    if (m_shell && item("supportDialog") && item("supportDialog")->property("opened").toBool()) {
        QMetaObject::invokeMethod(item("supportDialog"), "close");
        QTRY_VERIFY_WITH_TIMEOUT(!item("supportDialog")->property("visible").toBool(), windowtest::kPoolWait);
    }
    if (m_core)
        m_core->settingspage()->stopDeviceSearch();
    QTest::qWait(300);
    windowtest::endProgram(m_shell, m_core, m_window);
    m_folder.reset();
    m_config.reset();
}

void TstSettingsRoad::start()
{
    windowtest::startSignedIn(m_shell, m_core, m_window);
}

QList<QQuickItem *> TstSettingsRoad::highlighted() const
{
    QList<QQuickItem *> rows;
    for (QQuickItem *candidate : itemsNamed(qobject_cast<QQuickItem *>(settings()), QStringLiteral("settingRow_"))) {
        if (candidate->property("isSelected").toBool())
            rows << candidate;
    }
    return rows;
}

void TstSettingsRoad::leaveByBackspace()
{
    m_window.key(Qt::Key_Backspace);
    QVERIFY(waitForPage("departamentPage"));
    QCOMPARE(m_window.depth(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
}

// From the user menu and back by keys: the first visit empty, the section
// kept for the next; the page's own menu; "/" idle; 0 locks; the tool-bar
// hints come back with the page.
void TstSettingsRoad::roadByKeys()
{
    START();
    QObject *header = item("headerWidget");
    QObject *menu = item("userMenu");
    openSettings();
    QCOMPARE(header->property("title").toString(), QStringLiteral("Настройки"));
    QVERIFY(!header->property("isScrollPageVisible").toBool());
    QVERIFY(m_window.quickItem("backButton")->isVisible());
    QVERIFY(!m_window.quickItem("toolBar")->isVisible());
    QCOMPARE(highlighted().size(), 0);
    QCOMPARE(content(), nullptr);

    // Digits, plus, minus, the point and "/" with the menu closed change nothing.
    for (Qt::Key k : {Qt::Key_1, Qt::Key_5, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Period, Qt::Key_Slash, Qt::Key_Enter})
        m_window.keypad(k);
    QTest::qWait(300);
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    QCOMPARE(m_window.depth(), 5);
    QVERIFY(!header->property("isPopupOpened").toBool());

    leaveByBackspace();

    // Back again: nothing chosen yet; then a section, kept over a visit.
    openSettings();
    clickRow("open_theme");
    QObject *themeWidget = content();
    QVERIFY(themeWidget);
    QCOMPARE(themeWidget->objectName(), QStringLiteral("themeWidget"));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
    openSettings();
    QCOMPARE(content(), themeWidget);
    QCOMPARE(highlighted().size(), 1);
    QCOMPARE(highlighted().first(), row("open_theme"));

    // The page's menu: "Экран повара" and "Техническая поддержка".
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    const QVariantList entries = header->property("modelPopup").toList();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).toMap().value("text").toString(), QStringLiteral("Экран повара"));
    QCOMPARE(entries.at(1).toMap().value("text").toString(), QStringLiteral("Техническая поддержка"));
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(menu->property("selected").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QVERIFY(waitForPage("departamentPage"));
    QCOMPARE(m_window.depth(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);

    // The support dialog over the page, with the data removal; Backspace
    // closes only the dialog.
    openSettings();
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Slash);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(menu->property("selected").toInt(), 1);
    m_window.keypad(Qt::Key_Enter);
    QObject *support = item("supportDialog");
    QTRY_VERIFY_WITH_TIMEOUT(support->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    auto *remove = support->findChild<QQuickItem *>(QStringLiteral("removeButton"));
    QVERIFY(remove && remove->isVisible());
    m_window.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!support->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    QCOMPARE(m_window.depth(), 5);

    // Back with the key hints on: the hints held on over the kitchen page,
    // the page's tool-bar hints hidden while the settings are shown and
    // back with the kitchen page.
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
    m_window.holdBackSpace(2);
    QTRY_VERIFY_WITH_TIMEOUT(m_window.window()->property("isToolTipsOpened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("toolBarToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    openSettings();
    QTRY_VERIFY_WITH_TIMEOUT(!item("toolBarToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!item("nextToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    QVERIFY(m_window.window()->property("isToolTipsOpened").toBool());
    leaveByBackspace();
    QTRY_VERIFY_WITH_TIMEOUT(item("toolBarToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("nextToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("prevToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    // 0 locks from the settings page, the hints gone.
    openSettings();
    m_window.keypad(Qt::Key_0);
    QVERIFY(waitForPage("blockPage"));
    QVERIFY(!m_window.window()->property("isToolTipsOpened").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!item("nextToolTip")->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(m_window.depth(), 3);
}

// The theme and the language change in place; the keypad still works after
// the clicks.
void TstSettingsRoad::themeAndLanguage()
{
    START();
    openSettings();
    clickRow("open_theme");
    QObject *themeWidget = content();
    QVERIFY(option(QStringLiteral("Темная")));
    QVERIFY(option(QStringLiteral("Темная"))->property("checked").toBool());
    m_window.click(option(QStringLiteral("Светлая")));
    QTRY_COMPARE_WITH_TIMEOUT(settings()->property("background").value<QObject *>()->property("color").value<QColor>(),
                 QColor(QStringLiteral("#F2F2F2")), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(option(QStringLiteral("Светлая"))->property("checked").toBool(), windowtest::kPoolWait);
    QVERIFY(!option(QStringLiteral("Темная"))->property("checked").toBool());
    QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    // "Тема" again keeps the widget.
    clickRow("open_theme");
    QCOMPARE(content(), themeWidget);

    clickRow("open_language");
    QVERIFY(content() != themeWidget);
    m_window.click(option(QStringLiteral("English")));
    QTRY_COMPARE_WITH_TIMEOUT(item("headerWidget")->property("title").toString(), QStringLiteral("Settings"), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(row("open_theme")->property("text").toString(), QStringLiteral("Theme"), windowtest::kPoolWait);
    QCOMPARE(row("open_mqtt")->property("text").toString(), QStringLiteral("Mqtt"));
    QCOMPARE(highlighted().size(), 1);
    QCOMPARE(highlighted().first(), row("open_language"));
    QTRY_VERIFY_WITH_TIMEOUT(option(QStringLiteral("English"))->property("checked").toBool(), windowtest::kPoolWait);
    m_window.click(option(QStringLiteral("Русский")));
    QTRY_COMPARE_WITH_TIMEOUT(item("headerWidget")->property("title").toString(), QStringLiteral("Настройки"), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(row("open_theme")->property("text").toString(), QStringLiteral("Тема"), windowtest::kPoolWait);
    QCOMPARE(highlighted().first(), row("open_language"));

    // The search switch too takes a click; the keypad is still the window's.
    clickRow("open_search");
    QQuickItem *toggle = itemNamed(content(), QStringLiteral("searchSwitch"));
    m_core->settingspage()->deviceSearcher()->setInterfaces({});
    m_window.click(toggle);
    QTRY_VERIFY_WITH_TIMEOUT(toggle->property("checked").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
    openSettings();
    m_window.keypad(Qt::Key_0);
    QVERIFY(waitForPage("blockPage"));
}

// The point's terminals with the ages of their heartbeats.
void TstSettingsRoad::terminals()
{
    START();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_core->env()->pointTerminalConfig.set(PointTerminalConfig(QJsonArray{
        QJsonObject{{"terminal_user_id", 11}, {"type", "terminal"}, {"name", "Касса"}},
        QJsonObject{{"terminal_user_id", 12}, {"type", "kitchen"}, {"name", "Горячий цех"}},
        QJsonObject{{"terminal_user_id", 13}, {"type", "package"}, {"name", "Сборка"}}}));
    LocalDeviceModel *devices = m_core->localSyncDBService()->deviceModel();
    QTRY_COMPARE_WITH_TIMEOUT(devices->rowCount(), 3, windowtest::kPoolWait);
    const QList<std::tuple<int, qint64, bool>> heard{{11, now - 3, true}, {12, now - 15, false}, {13, now - 40, false}};
    for (const auto &[id, heartbeat, master] : heard) {
        LocalDevice device;
        device.terminal_user_id = id;
        device.uuid = QStringLiteral("t%1").arg(id);
        device.type = devices->data(devices->index(id - 11, 0), LocalDeviceModel::TypeRole).toString();
        device.name = devices->data(devices->index(id - 11, 0), LocalDeviceModel::NameRole).toString();
        device.last_heartbeat = heartbeat;
        device.is_master = master;
        device.online = true;
        devices->insert(device);
    }
    QCOMPARE(devices->rowCount(), 3);

    openSettings();
    clickRow("open_mqtt");
    QObject *widget = content();
    QCOMPARE(widget->objectName(), QStringLiteral("mqttWidget"));
    QList<QQuickItem *> lines;
    QTRY_COMPARE_WITH_TIMEOUT((lines = itemsNamed(qobject_cast<QQuickItem *>(widget), QStringLiteral("terminalLine"))).size(), 3, windowtest::kPoolWait);
    std::sort(lines.begin(), lines.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    const auto age = [](QQuickItem *line) { return itemNamed(line, QStringLiteral("ageText")); };
    QTRY_VERIFY_WITH_TIMEOUT(age(lines.at(2))->property("text").toString() != QStringLiteral(" -0 c"), windowtest::kPoolWait);
    const QList<QColor> colours{QColor(QStringLiteral("#64CC64")), QColor(QStringLiteral("#F36E0E")),
                                QColor(QStringLiteral("#EC4D74"))};
    int masters = 0;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(age(lines.at(i))->property("color").value<QColor>(), colours.at(i));
        if (itemNamed(lines.at(i), QStringLiteral("masterBadge"))->isVisible()) {
            ++masters;
            QCOMPARE(itemNamed(lines.at(i), QStringLiteral("masterBadge"))->property("text").toString(),
                     QStringLiteral("Главный"));
        }
    }
    QCOMPARE(masters, 1);
    QCOMPARE(itemNamed(lines.at(1), QStringLiteral("kindBadge"))->property("text").toString(),
             QStringLiteral("Кухня"));
    leaveByBackspace();
}

// A printer listening on 127.0.0.19:9100 inside both injected networks:
// one card; off and on empties the list and finds it again; another
// section stops the search.
void TstSettingsRoad::deviceSearch()
{
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        QSKIP("a Bluetooth adapter is present: the search would also scan over the air");
    QTcpServer printer;
    QVERIFY2(printer.listen(QHostAddress(QStringLiteral("127.0.0.19")), 9100), qPrintable(printer.errorString()));
    START();
    DeviceSearcher *searcher = m_core->settingspage()->deviceSearcher();
    searcher->setInterfaces({networktest::interface("test0", {networktest::address("127.0.0.16", "255.255.255.248")}),
                             networktest::interface("test1", {networktest::address("127.0.0.19", "255.255.255.255")})});
    searcher->setPorts({9100});
    searcher->setScannerCount(3);
    // The listener answers in time on a loaded machine too; the addresses
    // without one refuse at once.
    searcher->setProbeTimeout(10000);
    QSignalSpy found(searcher, &DeviceSearcher::deviceSearched);

    openSettings();
    clickRow("open_search");
    QObject *view = content();
    QCOMPARE(view->objectName(), QStringLiteral("searchView"));
    QQuickItem *toggle = itemNamed(view, QStringLiteral("searchSwitch"));
    QQuickItem *list = itemNamed(view, QStringLiteral("deviceList"));
    QVERIFY(!list->isVisible());
    const auto cards = [list] {
        return itemsNamed(list, QStringLiteral("addressText"));
    };
    for (int round = 0; round < 2; ++round) {
        found.clear();
        QSignalSpy emptied(m_core->settingspage()->deviceSearchModel(), &QAbstractItemModel::modelReset);
        m_window.click(toggle);
        QTRY_VERIFY_WITH_TIMEOUT(toggle->property("checked").toBool(), windowtest::kPoolWait);
        QVERIFY(searcher->isStart());
        QVERIFY(list->isVisible());
        // The second start empties the first one's list.
        QCOMPARE(emptied.size(), round);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cards().size(), 1, windowtest::kPoolWait);
        QCOMPARE(cards().first()->property("text").toString(), QStringLiteral("IP: 127.0.0.19:9100"));
        QCOMPARE(itemNamed(list, QStringLiteral("typeText"))->property("text").toString(),
                 QStringLiteral("Принтер"));
        if (round == 0) {
            m_window.click(toggle);
            QTRY_VERIFY_WITH_TIMEOUT(!toggle->property("checked").toBool(), windowtest::kPoolWait);
            QVERIFY(!searcher->isStart());
            QVERIFY(!list->isVisible());
        }
    }
    clickRow("open_theme");
    QVERIFY(!searcher->isStart());
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

// The register's operations, its journal with repeat, its editor and
// removal, and the printer's cash drawer, each answered in a dialog.
void TstSettingsRoad::registersAndPrinters()
{
    // The fake as the "ostrel" family, with a status scan of one task, so
    // that its settings scan ends as a register's does.
    Kkt::DeviceFamilies::add({QStringLiteral("ostrel"), Kkt::DeviceFamilies::Mock::Any,
                              [](const QJsonObject &settings) -> Kkt::IDevice * {
                                  auto *kkt = new kktlisttest::TestKkt(settings);
                                  kkt->addScanTask(QStringLiteral("Scan"));
                                  return kkt;
                              }});
    const auto families = qScopeGuard([] { Kkt::DeviceFamilies::removeAdded(); });
    kktlisttest::TestKkt::shiftState = QStringLiteral("closed");
    kktlisttest::TestKkt::shiftFollowsTasks = true;
    const auto restore = qScopeGuard([] { kktlisttest::TestKkt::shiftFollowsTasks = false; });
    printtest::TcpSink sink;
    START();
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    registers->upsert(QJsonObject{{"type", "ostrel"}, {"name", "Касса 1"}, {"answer_delay", 500}});
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    m_core->printService()->factory()->upsert(QJsonObject{
        {"type", "pos"}, {"name", "Бар"}, {"ip_address", "127.0.0.1"}, {"ip_port", int(sink.port())},
        {"type_print", "text"}, {"tape_width", 80}, {"tape_width_pix", 512}, {"connect_timeout_ms", 300},
        {"is_have_cashdraw", true}});
    QTRY_COMPARE_WITH_TIMEOUT(m_core->printService()->factory()->rowCount(), 1, windowtest::kPoolWait);
    const auto fake = [registers] { return kktlisttest::testKkt(registers->kkt(0)); };

    openSettings();
    clickRow("open_terminal");
    QCOMPARE(content()->objectName(), QStringLiteral("settingspage.kktwidget"));

    // Opening the shift: the page waits, then "Успешно"; the reloaded card
    // offers the closing.
    QQuickItem *card = openRegisterCard();
    QVERIFY(card);
    m_window.click(shown(card, QStringLiteral("openShiftButton")));
    QVERIFY(!settings()->property("enabled").toBool());
    QCOMPARE(acceptDialog(), QStringList({QStringLiteral("Успешно"), QStringLiteral("Смена открыта")}));
    QVERIFY(settings()->property("enabled").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("kktCard")) && shown(content(), QStringLiteral("closeShiftButton")), windowtest::kPoolWait);
    QVERIFY(!shown(content(), QStringLiteral("openShiftButton")));
    QVERIFY(!shown(content(), QStringLiteral("syncTimeButton")));

    // 0 while an X report is pending locks; the answer enables the page.
    fake()->script(QStringLiteral("XReport"), {0, QString(), {}, 3000});
    card = openRegisterCard();
    QVERIFY(card);
    QVERIFY(card->property("isFullShow").toBool());
    m_window.click(shown(card, QStringLiteral("xReportButton")));
    QVERIFY(!settings()->property("enabled").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    QVERIFY(!settings()->property("enabled").toBool());
    m_window.keypad(Qt::Key_0);
    QVERIFY(waitForPage("blockPage"));
    QTRY_VERIFY_WITH_TIMEOUT(settings()->property("enabled").toBool(), 10000);
    QCOMPARE(acceptDialog().value(0), QStringLiteral("Успешно"));
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        m_window.keypad(k);
    QVERIFY(waitForPage("departamentPage"));
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    openSettings();
    QCOMPARE(content()->objectName(), QStringLiteral("settingspage.kktwidget"));

    // A refused closing: the register's error over its code.
    fake()->script(QStringLiteral("CloseShift"), {5, QStringLiteral("Смена не открыта"), {}, 300});
    card = openRegisterCard();
    m_window.click(shown(card, QStringLiteral("closeShiftButton")));
    QCOMPARE(acceptDialog(), QStringList({QStringLiteral("Смена не открыта"), QStringLiteral("Код ошибки: 5")}));

    // The journal: the opening first of what the register ran; the failed
    // closing repeats once; a row that never ended offers no repeat.
    QVERIFY(kitchensupport::KitchenRows().run(
        QStringLiteral("INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, answer, error_code, "
                       "error_message, is_completed, completed_at, created_by, created_at, updated_at) "
                       "VALUES ('cut', ?, 'Касса 1', 'Sell', '{}', '', 0, '', 0, 0, 1, 1, 1)"),
        {registers->kkt(0)->uuid}));
    m_window.click(shown(content(), QStringLiteral("taskManagerButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(), windowtest::kPoolWait);
    QList<QQuickItem *> rows = taskRows();
    QTRY_COMPARE_WITH_TIMEOUT((rows = taskRows()).size(), 4, windowtest::kPoolWait);
    QStringList tasks;
    for (QQuickItem *row : rows)
        tasks << itemNamed(row, QStringLiteral("taskText"))->property("text").toString();
    QCOMPARE(tasks, QStringList({QStringLiteral("Закрытие смены"), QStringLiteral("X-отчет"),
                                 QStringLiteral("Открытие смены"), QStringLiteral("Чек прихода")}));
    const int before = int(fake()->executed().size());
    m_window.click(shown(rows.at(0), QStringLiteral("repeatButton")));
    QTRY_COMPARE_WITH_TIMEOUT(int(fake()->executed().size()), before + 1, windowtest::kPoolWait);
    QCOMPARE(fake()->customBodies.last().toObject().value("task").toString(), QStringLiteral("CloseShift"));
    QTest::qWait(500);
    QCOMPARE(int(fake()->executed().size()), before + 1);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    // The list is read again: the repeated closing is done now.
    QTRY_VERIFY_WITH_TIMEOUT((rows = taskRows()).size() == 4 && !shown(rows.at(0), QStringLiteral("repeatButton")),
                             windowtest::kPoolWait);
    const int ran = int(fake()->executed().size());
    QQuickItem *cut = rows.at(3);
    QCOMPARE(cut->property("uuid").toString(), QStringLiteral("cut"));
    QCOMPARE(itemNamed(cut, QStringLiteral("statusBadge"))->property("text").toString(),
             QStringLiteral("Результат неизвестен, проверьте ККТ"));
    QQuickItem *cutRepeat = shown(cut, QStringLiteral("repeatButton"));
    QVERIFY(cutRepeat);
    QVERIFY(!cutRepeat->isEnabled());
    m_window.click(cutRepeat);
    QTest::qWait(300);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    QCOMPARE(int(fake()->executed().size()), ran);
    m_window.click(shown(content(), QStringLiteral("taskManagerBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(), windowtest::kPoolWait);

    // The name emptied: the editor says so and takes input again.
    card = openRegisterCard();
    m_window.click(shown(card, QStringLiteral("editButton")));
    QQuickItem *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = shown(content(), QStringLiteral("kktSettingsView"))) != nullptr, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(), windowtest::kPoolWait);
    QQuickItem *nameRow = nullptr;
    for (QQuickItem *row : itemsNamed(editor, QStringLiteral("settingRow")))
        if (row->property("title").toString() == QStringLiteral("Название"))
            nameRow = row;
    QVERIFY(nameRow);
    QQuickItem *field = itemNamed(nameRow, QStringLiteral("textInput"))->property("textField").value<QQuickItem *>();
    m_window.click(field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), windowtest::kPoolWait);
    QTest::keyClick(m_window.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.window(), Qt::Key_Delete);
    m_window.key(Qt::Key_Return);
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_VERIFY_WITH_TIMEOUT(content()->property("enabled").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (QQuickItem *row : itemsNamed(editor, QStringLiteral("settingRow")))
            if (row->property("title").toString() == QStringLiteral("Название"))
                return row->property("error").toString() == QStringLiteral("Имя не может быть пустым");
        return false;
    }(), windowtest::kPoolWait);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    m_window.click(shown(editor, QStringLiteral("settingsBack")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("kktCard")), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(), windowtest::kPoolWait);

    // Removal, confirmed by Enter.
    m_window.click(shown(content(), QStringLiteral("removeButton")));
    QObject *question = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((question = m_window.openDialogs(m_window.window()).value(0)) != nullptr, windowtest::kPoolWait);
    QCOMPARE(question->property("text").toString(), QStringLiteral("Вы действительно хотите удалить Касса 1?"));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 0, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(content(), QStringLiteral("kktCard")), windowtest::kPoolWait);

    // The printer's cash drawer: the sink gets the pulse.
    clickRow("open_printer");
    QQuickItem *printer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((printer = shown(content(), QStringLiteral("printerCard"))) != nullptr, windowtest::kPoolWait);
    m_window.click(itemNamed(printer, QStringLiteral("nameText")));
    QTRY_COMPARE_WITH_TIMEOUT(printer->height(), 92.0, windowtest::kPoolWait);
    m_window.click(shown(printer, QStringLiteral("cashdrawerButton")));
    QCOMPARE(acceptDialog(), QStringList({QStringLiteral("Денежный ящик открыт"), QString()}));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 1, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(sink.connections().first().toHex(' ').toUpper(), QByteArray("1B 70 00 19 FA"), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

void TstSettingsRoad::pickByKeys(QQuickItem *editor, const QString &title, const QString &entry)
{
    QTest::qWait(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem *combo = comboIn(editor, title);
    QVERIFY2(combo, qPrintable(title));
    QObject *header = item("headerWidget");
    const QString before = combo->property("currentText").toString();
    m_window.click(combo);
    QTRY_VERIFY_WITH_TIMEOUT(listOpen(combo), windowtest::kPoolWait);
    QVERIFY(combo->hasActiveFocus());
    m_window.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!listShown(combo), windowtest::kPoolWait);
    QCOMPARE(combo->property("currentText").toString(), before);
    QVERIFY(combo->hasActiveFocus());

    m_window.keypad(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(listOpen(combo), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_0);
    m_window.keypad(Qt::Key_Asterisk);
    QTest::qWait(200);
    QVERIFY(listOpen(combo));
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    QVERIFY(!header->property("isPopupOpened").toBool());
    m_window.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!listShown(combo), windowtest::kPoolWait);
    QCOMPARE(combo->property("currentText").toString(), before);
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    QVERIFY(combo->hasActiveFocus());

    m_window.key(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(listOpen(combo), windowtest::kPoolWait);
    const int target = comboIndex(combo, entry);
    QVERIFY2(target >= 0, qPrintable(entry));
    int at = combo->property("highlightedIndex").toInt();
    QCOMPARE(at, combo->property("currentIndex").toInt());
    while (at != target) {
        m_window.key(at < target ? Qt::Key_Down : Qt::Key_Up);
        const int next = combo->property("highlightedIndex").toInt();
        QVERIFY(next != at);
        at = next;
    }
    const QPointer<QQuickItem> box(combo);
    m_window.keypad(Qt::Key_Enter);
    // The box of the row shows the choice with its list closed; a choice
    // that makes the rows anew (another type) makes the box anew, and the
    // keys go back to the keypad.
    const auto chosen = [&] {
        QQuickItem *now = comboIn(editor, title);
        return now && now->property("currentText").toString() == entry && !listShown(now);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(chosen(), qPrintable(entry), windowtest::kPoolWait);
    QTest::qWait(200);
    if (box && comboIn(editor, title) == box.data()) {
        QVERIFY(box->hasActiveFocus());
        m_window.key(Qt::Key_Backspace);
        QVERIFY(box);
        QCOMPARE(box->property("currentText").toString(), entry);
    }
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
}

// A new printer set up in the editor: the printer type chosen by keys,
// the print type by pointer, the tape width by keys; the saved printer
// holds what was chosen.
void TstSettingsRoad::printerEditorCombos()
{
    printtest::TcpSink sink;
    START();
    Printing::BasePrintFactory *printers = m_core->printService()->factory();
    QCOMPARE(printers->rowCount(), 0);
    openSettings();
    clickRow("open_printer");
    m_window.click(shown(content(), QStringLiteral("printerAddButton")));
    QQuickItem *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = shown(content(), QStringLiteral("printerSettingsView"))) != nullptr, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("printerStack"))->property("busy").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(comboIn(editor, QStringLiteral("Тип печати")), windowtest::kPoolWait);

    // Another type and back: the rows are made anew each time.
    pickByKeys(editor, QStringLiteral("Тип"), QStringLiteral("ZPL"));
    QTRY_VERIFY_WITH_TIMEOUT(editorRow(editor, QStringLiteral("Тип ленты")), windowtest::kPoolWait);
    pickByPointer(editor, QStringLiteral("Тип"), QStringLiteral("ESC/POS"));
    QTRY_VERIFY_WITH_TIMEOUT(comboIn(editor, QStringLiteral("Тип печати")), windowtest::kPoolWait);
    pickByPointer(editor, QStringLiteral("Тип печати"), QStringLiteral("Текстом"));
    pickByKeys(editor, QStringLiteral("Ширина ленты"), QStringLiteral("57"));
    QTRY_COMPARE_WITH_TIMEOUT(comboIn(editor, QStringLiteral("Ширина ленты в пикселях"))->property("currentText").toString(),
                 QStringLiteral("384"), windowtest::kPoolWait);
    typeInto(editor, QStringLiteral("IP адрес"), QStringLiteral("127.0.0.1"));
    typeInto(editor, QStringLiteral("IP порт"), QString::number(sink.port()));

    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(printers->rowCount(), 1, 10000);
    const QJsonObject saved = printers->at(0)->toJson();
    const QJsonObject data = printers->at(0)->data;
    const auto value = [&](const char *key) { return data.contains(key) ? data.value(key) : saved.value(key); };
    QCOMPARE(value("type").toString(), QStringLiteral("pos"));
    QCOMPARE(value("type_print").toString(), QStringLiteral("text"));
    QCOMPARE(value("tape_width").toVariant().toInt(), 57);
    QCOMPARE(value("tape_width_pix").toVariant().toInt(), 384);
    QCOMPARE(value("ip_port").toVariant().toInt(), int(sink.port()));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

// A new register: without legal entities the field is typed, and an id the
// point does not have is refused on its row, nothing stored; with one,
// the legal entity and the user are chosen by pointer, the interface by
// keys, and the saved register holds them.
void TstSettingsRoad::registerEditorCombosAndLegalEntity()
{
    Kkt::DeviceFamilies::add({QStringLiteral("ostrel"), Kkt::DeviceFamilies::Mock::Any,
                              [](const QJsonObject &settings) -> Kkt::IDevice * {
                                  return new kktlisttest::TestKkt(settings);
                              }});
    const auto families = qScopeGuard([] { Kkt::DeviceFamilies::removeAdded(); });
    START();
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    QCOMPARE(registers->rowCount(), 0);
    openSettings();
    clickRow("open_terminal");
    const auto openEditor = [this]() -> QQuickItem * {
        m_window.click(shown(content(), QStringLiteral("settingspage.button_add")));
        QQuickItem *editor = nullptr;
        // A missing or busy editor is what the caller's checks read.
        (void)QTest::qWaitFor([&] { return (editor = shown(content(), QStringLiteral("kktSettingsView"))) != nullptr; },
                              10000);
        (void)QTest::qWaitFor([&] {
            QQuickItem *stack = itemNamed(content(), QStringLiteral("kktStack"));
            return stack && !stack->property("busy").toBool();
        }, 5000);
        return editor;
    };
    QQuickItem *editor = openEditor();
    QVERIFY(editor);
    QQuickItem *legal = editorRow(editor, QStringLiteral("Юридическое лицо"));
    QVERIFY(legal);
    QCOMPARE(legal->property("controlKind").toString(), QStringLiteral("text"));
    typeInto(editor, QStringLiteral("Юридическое лицо"), QStringLiteral("1"));
    pickByKeys(editor, QStringLiteral("Интерфейс"), QStringLiteral("TCP/IP"));
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    const auto legalError = [&] {
        QQuickItem *row = editorRow(editor, QStringLiteral("Юридическое лицо"));
        return row ? row->property("error").toString() : QStringLiteral("<no row>");
    };
    QTRY_COMPARE_WITH_TIMEOUT(legalError(), QStringLiteral("Юр.лицо не найдено"), windowtest::kPoolWait);
    QTest::qWait(300);
    QCOMPARE(registers->rowCount(), 0);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    m_window.click(shown(editor, QStringLiteral("settingsBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("settingspage.button_add")), windowtest::kPoolWait);

    QVERIFY(kitchensupport::KitchenRows().run(
        QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (7, 'le-7', 'ООО Кухня')")));
    m_core->env()->legalEntityModel.update();
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->legalEntityModel.rowCount(), 1, windowtest::kPoolWait);
    editor = openEditor();
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(editorRow(editor, QStringLiteral("Юридическое лицо")), windowtest::kPoolWait);
    QCOMPARE(editorRow(editor, QStringLiteral("Юридическое лицо"))->property("controlKind").toString(),
             QStringLiteral("combo"));
    pickByPointer(editor, QStringLiteral("Юридическое лицо"), QStringLiteral("ООО Кухня"));
    pickByPointer(editor, QStringLiteral("Пользователь"), QStringLiteral("Петров Иван"));
    pickByKeys(editor, QStringLiteral("Интерфейс"), QStringLiteral("TCP/IP"));
    QTRY_VERIFY_WITH_TIMEOUT(editorRow(editor, QStringLiteral("IP адрес")), windowtest::kPoolWait);
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, 10000);
    Kkt::IDevice *saved = registers->kkt(0);
    QCOMPARE(saved->legal_entity_id, 7);
    QCOMPARE(saved->fiscal_user_id, 1);
    QCOMPARE(saved->type, QStringLiteral("ostrel"));
    QCOMPARE(saved->data.value(QStringLiteral("Port")).toVariant().toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("kktCard")), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

namespace {

// A register that cannot be reached: every connection fails, and its OFD
// diagnostics go the families' way.
class UnreachableKkt : public kktlisttest::TestKkt
{
public:
    using kktlisttest::TestKkt::TestKkt;
    QFuture<QJsonObject> ofdDiagnostics() override
    {
        return diagnosticsOf(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"type", "ofdExchangeStatus"}},
                                                                     QStringLiteral("OfdExchangeStatus")),
                             [](const QJsonObject &answer) { return answer; });
    }
};

} // namespace

void TstSettingsRoad::holdThenRelease(QQuickItem *target)
{
    QVERIFY(target);
    QSignalSpy clicked(target, SIGNAL(clicked()));
    const QPoint at = m_window.centre(target).toPoint();
    QTest::mouseMove(m_window.window(), at);
    QTest::mousePress(m_window.window(), Qt::LeftButton, {}, at);
    QVERIFY(target->hasActiveFocus());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const bool pressed = target->property("pressed").toBool();
    const bool focused = target->hasActiveFocus();
    QTest::mouseRelease(m_window.window(), Qt::LeftButton, {}, at);
    QVERIFY(pressed);
    QVERIFY(focused);
    QCOMPARE(clicked.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

// Held as a person holds the pointer's button, a control keeps its press
// while the button is down; the keys go back to the keypad once it is
// released. The search switch starts and stops the search; the printer
// editor's level tabs show the rows of the tab that they mark; a dialog that
// takes the keys gets them back through the keypad after a press on its
// switch, and a short Backspace closes it.
void TstSettingsRoad::pressesHeldToTheirRelease()
{
    START();
    m_core->settingspage()->deviceSearcher()->setInterfaces({});
    openSettings();
    clickRow("open_search");
    QQuickItem *toggle = itemNamed(content(), QStringLiteral("searchSwitch"));
    QSignalSpy started(content(), SIGNAL(startedSearching()));
    QSignalSpy stopped(content(), SIGNAL(stoppedSearching()));
    for (bool on : {true, false}) {
        holdThenRelease(toggle);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(toggle->property("checked").toBool(), on);
    }
    QCOMPARE(started.size(), 1);
    QCOMPARE(stopped.size(), 1);

    clickRow("open_printer");
    m_window.click(shown(content(), QStringLiteral("printerAddButton")));
    QQuickItem *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = shown(content(), QStringLiteral("printerSettingsView"))) != nullptr,
                             windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("printerStack"))->property("busy").toBool(),
                             windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(settingswindow::editorSettled(editor), windowtest::kPoolWait);
    QObject *model = editor->property("model").value<QObject *>();
    QVERIFY(model);
    for (int tab : {2, 1, 0}) {
        QQuickItem *button = itemNamed(editor, QStringLiteral("levelTab%1").arg(tab));
        QVERIFY(button);
        m_window.pressAndRelease(button);
        QTRY_COMPARE_WITH_TIMEOUT(model->property("minUsefulLevel").toInt(), tab, windowtest::kPoolWait);
        for (int other = 0; other < 3; ++other)
            QCOMPARE(itemNamed(editor, QStringLiteral("levelTab%1").arg(other))->property("isCurrent").toBool(),
                     other == tab);
        QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    }

    // A dialog that takes the keys, as the window's dialogs do.
    QQmlComponent component(&m_shell->engine());
    component.setData("import QtQuick\n"
                      "import QtQuick.Controls\n"
                      "import nv4App\n"
                      "Popup {\n"
                      "    id: popup\n"
                      "    function keyEnterPressed() {}\n"
                      "    function keyBackPressed() { close() }\n"
                      "    modal: true\n"
                      "    closePolicy: Popup.NoAutoClose\n"
                      "    width: 300; height: 200\n"
                      "    onAboutToShow: Utils.holdKeys(popup)\n"
                      "    onAboutToHide: Utils.releaseKeys(popup)\n"
                      "    Component.onDestruction: Utils.releaseKeys(popup)\n"
                      "    NVSwitch { objectName: \"heldSwitch\" }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/settingsroad/KeyDialog.qml")));
    std::unique_ptr<QObject> dialog(component.create());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    dialog->setProperty("parent", QVariant::fromValue(m_window.window()->contentItem()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), windowtest::kPoolWait);
    QQuickItem *held = itemNamed(dialog->property("contentItem").value<QQuickItem *>(), QStringLiteral("heldSwitch"));
    QVERIFY(held);
    holdThenRelease(held);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(held->property("checked").toBool());
    m_window.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(page()->objectName(), QStringLiteral("settingsPage"));
    dialog.reset();
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

// A register never reached: its card shows "—" for what it never gave, and
// its OFD diagnostics show the error instead of a page.
void TstSettingsRoad::unreachableRegister()
{
    Kkt::DeviceFamilies::add({QStringLiteral("ostrel"), Kkt::DeviceFamilies::Mock::Any,
                              [](const QJsonObject &settings) -> Kkt::IDevice * {
                                  return new UnreachableKkt(settings);
                              }});
    const auto families = qScopeGuard([] { Kkt::DeviceFamilies::removeAdded(); });
    START();
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    registers->upsert(QJsonObject{{"type", "ostrel"}, {"name", "Касса 1"}, {"fail_connect", true}});
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    // The list says at once that it could not reach it.
    QCOMPARE(acceptDialog().value(0),
             QStringLiteral("Не удалось установить соединение с ККТ \"Касса 1\" и прочитать настройки"));
    openSettings();
    clickRow("open_terminal");
    QQuickItem *card = openRegisterCard();
    QVERIFY(card);
    QStringList values;
    for (QQuickItem *row : itemsNamed(card, QStringLiteral("infoRow"))) {
        if (row->property("keyText").toString() == QStringLiteral("Количество проведенных регистраций")
            || row->property("keyText").toString() == QStringLiteral("Количество оставшихся регистраций")
            || row->property("keyText").toString() == QStringLiteral("Срок действия фискального накопителя")
            || row->property("keyText").toString() == QStringLiteral("Последнее соединение с ОФД")
            || row->property("keyText").toString() == QStringLiteral("Количество неотправленных документов"))
            values << row->property("valueText").toString();
    }
    QCOMPARE(values, QStringList(5, QStringLiteral("—")));

    m_window.click(shown(card, QStringLiteral("ofdDiagnosticsButton")));
    const QStringList seen = acceptDialog();
    QCOMPARE(seen.value(0), QStringLiteral("Невозможно установить соединение с ККТ Касса 1"));
    QVERIFY2(seen.value(1).startsWith(QStringLiteral("Код ошибки: ")), qPrintable(seen.value(1)));
    QVERIFY(!shown(content(), QStringLiteral("diagnosticsView")));
    QVERIFY(shown(content(), QStringLiteral("kktCard")));
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    leaveByBackspace();
}

int main(int argc, char **argv)
{
    return windowtest::runWindowTests(argv[0], [&](quint16) {
        TstSettingsRoad test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_settingsroad.moc"
