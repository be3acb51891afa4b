// The Qt Quick Test runner of the QML module nv4App: every tst_*.qml beside
// this file runs offscreen with the module on the import path and a real
// `appCore` (the QML-facing core over a database in a temporary data
// folder, settings in a temporary configuration folder). `kitchenSeed.seed()`
// fills that database with the test kitchen.
//
// `make screens` runs it on the sheets of tests/nv4App/screens/ with
// NV_SCREEN_SHOT (the picture to write), NV_SCREEN_NAME (which screen) and
// a settings folder of its own that holds the theme; the sheets read them as
// `screenShot` and `screenName`.

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "appshell.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "kitchensupport.h"
#include "qml/qmlappcore.h"
#include "services/db/messagepresenter.h"
#include "services/env/pointterminalconfig.h"
#include "services/syncdb/localdevicemodel.h"
#include "services/syncdb/localsyncdbservice.h"
#include "shared/devicesearch/devicesearcher.h"

namespace {

// Start-up errors are test failures, never a message box.
class FailingPresenter : public IMessagePresenter
{
public:
    void critical(const QString &title, const QString &text) override
    {
        qFatal("core start failed: %s: %s", qPrintable(title), qPrintable(text));
    }
};

// Seeds the core's database with the test kitchen and opens its general
// shift, once per run, for the files that bind the kitchen cards to the
// real view models; answers the number of rows that failed to go in.
class KitchenSeed : public QObject
{
    Q_OBJECT
public:
    explicit KitchenSeed(QmlAppCore *core)
        : QObject(core)
        , m_core(core)
    {}

    // `now` (Unix seconds), when given, moves the kitchen's times so that its
    // orders are about half an hour old and its dishes a few minutes.
    Q_INVOKABLE int seed(qint64 now = 0)
    {
        if (m_failures < 0) {
            kitchensupport::KitchenRows rows;
            rows.seedKitchen();
            if (now > 0) {
                const QVariantList shift{now - 2700};
                rows.run(QStringLiteral("UPDATE \"order\" SET created_at = created_at + ?"), shift);
                rows.run(QStringLiteral("UPDATE receipt_item SET created_at = created_at + ?"), shift);
            }
            m_failures = rows.failures();
            kitchensupport::openShift(*m_core->env());
        }
        return m_failures;
    }

    // For the kitchen screens: a comment and two modifications on the
    // soups a1 to a3, and packing and handing out switched on in the
    // terminal's configuration.
    Q_INVOKABLE bool dressForScreens()
    {
        kitchensupport::KitchenRows rows;
        rows.run(QStringLiteral("UPDATE receipt_item SET comment = ?, is_recipe_change = 1 "
                                "WHERE uuid IN ('a1', 'a2', 'a3')"),
                 {QStringLiteral("Без соли, подать горячим")});
        for (const QString item : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}) {
            rows.modification(QStringLiteral("s1") + item, item, 100, 2);
            rows.modification(QStringLiteral("s2") + item, item, 101, 1);
        }
        const bool commented = rows.failures() == 0;
        // Written behind the program's back: the open lists learn of it as
        // they learn of a synchronised change.
        Q_EMIT m_core->env()->tablesChanged(
            TableSet{ReceiptItem::staticTableName, ReceiptItemRecipeChange::staticTableName});
        kitchensupport::changeTerminal(*m_core->env(), [](TermianlConfig &config) {
            config.is_packaged = true;
            config.is_given = true;
        });
        return commented;
    }

private:
    QmlAppCore *m_core;
    int m_failures = -1;
};

// For the settings screens: the point's terminals with their heartbeats in
// the real terminal list, and finds of a device search reported through the
// settings controller's searcher, which is given no networks to walk.
class SettingsSeed : public QObject
{
    Q_OBJECT
public:
    explicit SettingsSeed(QmlAppCore *core)
        : QObject(core)
        , m_core(core)
    {}

    // Three terminals heard 3, 15 and 40 s ago, the first the master.
    Q_INVOKABLE bool seedTerminals()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QList<std::tuple<int, QString, QString, qint64>> terminals{
            {11, QStringLiteral("terminal"), QStringLiteral("Касса у входа"), now - 3},
            {12, QStringLiteral("kitchen"), QStringLiteral("Горячий цех"), now - 15},
            {13, QStringLiteral("package"), QStringLiteral("Сборка заказов"), now - 40}};
        QJsonArray config;
        for (const auto &[id, type, name, heartbeat] : terminals)
            config.append(QJsonObject{{"terminal_user_id", id}, {"type", type}, {"name", name}});
        m_core->env()->pointTerminalConfig.set(PointTerminalConfig(config));
        QCoreApplication::processEvents();
        LocalDeviceModel *devices = m_core->localSyncDBService()->deviceModel();
        for (const auto &[id, type, name, heartbeat] : terminals) {
            LocalDevice device;
            device.terminal_user_id = id;
            device.uuid = QStringLiteral("terminal-%1").arg(id);
            device.type = type;
            device.name = name;
            device.last_heartbeat = heartbeat;
            device.is_master = id == 11;
            device.online = true;
            devices->insert(device);
        }
        return devices->rowCount() == 3;
    }

    // The search starts over no network at all.
    Q_INVOKABLE void withoutNetworks() { m_core->settingspage()->deviceSearcher()->setInterfaces({}); }

    // A printer, scales over Bluetooth and a device of unknown kind.
    Q_INVOKABLE void reportFinds()
    {
        DeviceSearcher *searcher = m_core->settingspage()->deviceSearcher();
        Q_EMIT searcher->deviceSearched(QJsonObject{{"ip", "192.168.1.40"}, {"port", 9100},
                                                    {"macAddress", "48:00:44:44:66:55"}, {"type", "Принтер"},
                                                    {"connectionType", "ip"}});
        Q_EMIT searcher->deviceSearched(QJsonObject{{"ip", ""}, {"port", ""}, {"macAddress", "5C:F3:70:8A:11:02"},
                                                    {"type", "Весы"}, {"connectionType", "bluetooth"}});
        Q_EMIT searcher->deviceSearched(QJsonObject{{"ip", "192.168.1.77"}, {"port", 8080},
                                                    {"macAddress", "48:00:44:44:66:55"},
                                                    {"type", "Неизвестное устройство"}, {"connectionType", "ip"}});
    }

private:
    QmlAppCore *m_core;
};

// Ends a window that a sheet made (the program's Main): its popups first,
// as the program's shell does, then the window.
class WindowCloser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void close(QObject *window)
    {
        AppShell::releasePopups(window);
        if (window)
            window->deleteLater();
    }
};

} // namespace

class QmlTestSetup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        if (qEnvironmentVariableIsEmpty("NV_SCREEN_SHOT"))
            qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        AppShell::setIdentity(*QCoreApplication::instance());
    }

    // One core for the whole run, published on every test file's engine.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (!m_core)
            m_core = new QmlAppCore(QCoreApplication::instance(), std::make_shared<FailingPresenter>());
        AppShell::publish(*engine, m_core);
        if (!m_kitchen)
            m_kitchen = new KitchenSeed(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("kitchenSeed"), m_kitchen);
        if (!m_settings)
            m_settings = new SettingsSeed(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("settingsSeed"), m_settings);
        if (!m_closer)
            m_closer = new WindowCloser(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("windowCloser"), m_closer);
        engine->rootContext()->setContextProperty(QStringLiteral("screenShot"),
                                                  qEnvironmentVariable("NV_SCREEN_SHOT"));
        engine->rootContext()->setContextProperty(QStringLiteral("screenName"),
                                                  qEnvironmentVariable("NV_SCREEN_NAME"));
    }

    void cleanupTestCase()
    {
        delete m_core;
        m_core = nullptr;
        m_kitchen = nullptr;
        m_closer = nullptr;
        m_settings = nullptr;
    }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_config;
    QmlAppCore *m_core = nullptr;
    KitchenSeed *m_kitchen = nullptr;
    WindowCloser *m_closer = nullptr;
    SettingsSeed *m_settings = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(nv4App, QmlTestSetup)

#include "qmltests.moc"
