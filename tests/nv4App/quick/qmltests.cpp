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
#include <QDateTime>
#include <QSqlDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <limits>
#include <memory>

#include "appshell.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "kitchensupport.h"
#include "kktlistsupport.h"
#include "tcpsinksupport.h"
#include "models/kkttaskmodel.h"
#include "services/kkt/kktservice.h"
#include "services/printing/printfactory.h"
#include "services/printing/printservice.h"
#include "settingstree/nvrecursivesettingsmodel.h"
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

    // For the screens of a busy evening: `orders` more paid orders of the
    // current shift, each with a soup waiting, a tea being made and a cake
    // ready (one in each department), so that the header's tabs and the
    // columns' status tabs count in the hundreds or thousands.
    Q_INVOKABLE bool crowd(int orders)
    {
        kitchensupport::KitchenRows rows;
        QSqlDatabase db = rows.db();
        if (!db.transaction())
            return false;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < orders; ++i) {
            const QString uuid = QStringLiteral("Z%1").arg(i);
            kitchensupport::KitchenRows::Order order{uuid, QStringLiteral("S1"), QString::number(100 + i)};
            order.createdAt = now - 1800 + i;
            rows.order(order);
            const struct
            {
                const char *suffix;
                int menuId;
                const char *status;
            } dishes[] = {{"s", 31, "pending"}, {"t", 51, "preparing"}, {"c", 71, "ready"}};
            for (const auto &dish : dishes) {
                kitchensupport::KitchenRows::Item item{uuid + QLatin1String(dish.suffix), uuid, dish.menuId,
                                                       QString::fromLatin1(dish.status)};
                item.createdAt = now - 600 + i;
                rows.item(item);
            }
        }
        const bool stored = db.commit() && rows.failures() == 0;
        // Written behind the program's back, as a synchronisation writes.
        Q_EMIT m_core->env()->tablesChanged(
            TableSet{Order::staticTableName, Receipt::staticTableName, ReceiptItem::staticTableName});
        return stored;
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

// For the register and printer sections: the fake register of the tests
// (tests/common) in the family list as "ostrel", registers and printers
// added through the real services' lists, printers on TCP sinks on
// 127.0.0.1, journal rows in `kkt_task`, and a settings tree to edit.
class DeviceSeed : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSeed(QmlAppCore *core)
        : QObject(core)
        , m_core(core)
    {}

    // A register of the fake family; `settings` adds keys to its JSON.
    Q_INVOKABLE void addRegister(const QString &name, const QJsonObject &settings = {})
    {
        QJsonObject json = settings;
        json.insert(QStringLiteral("type"), QStringLiteral("ostrel"));
        json.insert(QStringLiteral("name"), name);
        m_core->kktService()->factory()->upsert(json);
    }

    // The fake register of that name; null when there is none.
    kktlisttest::TestKkt *registerNamed(const QString &name) const
    {
        for (Kkt::IDevice *device : m_core->kktService()->factory()->getList()) {
            if (device->name == name)
                return kktlisttest::testKkt(device);
        }
        return nullptr;
    }

    // The register's answer to a task: its code, error text, answer and delay.
    Q_INVOKABLE bool scriptRegister(const QString &name, const QString &task, int code, const QString &error,
                                    const QJsonObject &answer = {}, int delayMs = 0)
    {
        kktlisttest::TestKkt *kkt = registerNamed(name);
        if (!kkt)
            return false;
        kkt->script(task, {code, error, answer, delayMs});
        return true;
    }

    // For the pictures: the register's data as its status scan would fill
    // it.
    Q_INVOKABLE bool dressRegister(const QString &name)
    {
        kktlisttest::TestKkt *kkt = registerNamed(name);
        if (!kkt)
            return false;
        kkt->model_name = QStringLiteral("Тест-01Ф");
        kkt->serial_number = QStringLiteral("0493010020004812");
        kkt->configuration_version = QStringLiteral("5.10.3");
        kkt->ffd_version = QStringLiteral("1.2");
        kkt->fn_version = QStringLiteral("fn v 2.0");
        kkt->fn_number = QStringLiteral("7380440800512733");
        kkt->fn_validity_date = 1830297600;
        kkt->registration_number = QStringLiteral("0007361251034519");
        kkt->ofd_name = QStringLiteral("Такском");
        kkt->last_success_connection_at = 1797318000;
        kkt->not_sent_count = 2;
        kkt->ofd_error = QStringLiteral("Нет связи с ОФД");
        kkt->m_shiftStateName = QStringLiteral("opened");
        kkt->m_fnFfdVersion = QStringLiteral("1.2");
        kkt->m_fnNumberOfRegistrations = 1;
        kkt->m_fnRegistrationsRemaining = 29;
        Q_EMIT kkt->changed(false);
        return true;
    }

    // What the register's OFD diagnostics yield.
    Q_INVOKABLE bool setDiagnostics(const QString &name, const QJsonObject &diagnostics)
    {
        kktlisttest::TestKkt *kkt = registerNamed(name);
        if (!kkt)
            return false;
        kkt->diagnostics = diagnostics;
        return true;
    }

    // The tasks the register ran, by name.
    Q_INVOKABLE QStringList executed(const QString &name) const
    {
        kktlisttest::TestKkt *kkt = registerNamed(name);
        return kkt ? kkt->executed() : QStringList();
    }

    // The file the registers' mass operation reads; empty: none chosen.
    Q_INVOKABLE void setMassFile(const QString &path)
    {
        m_core->kktService()->setFileChooser([path] { return path; });
    }

    // A printer on a new sink (`json` without its address), or on `port`.
    Q_INVOKABLE int addPrinter(const QJsonObject &json)
    {
        QJsonObject printer = json;
        int sink = -1;
        if (!printer.contains(QStringLiteral("ip_port"))) {
            m_sinks.push_back(std::make_unique<printtest::TcpSink>());
            sink = int(m_sinks.size()) - 1;
            printer.insert(QStringLiteral("ip_address"), QStringLiteral("127.0.0.1"));
            printer.insert(QStringLiteral("ip_port"), int(m_sinks.back()->port()));
        }
        m_core->printService()->factory()->upsert(printer);
        return sink;
    }

    // The bytes each connection brought to a sink, as hexadecimal texts.
    Q_INVOKABLE QStringList sinkBytes(int sink) const
    {
        QStringList out;
        if (sink < 0 || sink >= int(m_sinks.size()))
            return out;
        for (const QByteArray &bytes : m_sinks[size_t(sink)]->connections())
            out << QString::fromLatin1(bytes.toHex(' ').toUpper());
        return out;
    }

    // Every register and printer removed, the journal emptied.
    Q_INVOKABLE void clearDevices()
    {
        for (Kkt::IDevice *device : m_core->kktService()->factory()->getList())
            m_core->kktService()->factory()->remove(device->uuid);
        const QList<QString> printers = [this] {
            QList<QString> uuids;
            Printing::PrintFactory *factory = m_core->printService()->factory();
            for (int row = 0; row < factory->rowCount(); ++row)
                uuids << factory->data(factory->index(row, 0), Printing::PrintFactory::UuidRole).toString();
            return uuids;
        }();
        for (const QString &uuid : printers)
            m_core->printService()->factory()->remove(uuid);
        kitchensupport::KitchenRows().run(QStringLiteral("DELETE FROM kkt_task"));
        m_core->kktService()->kktTaskModel()->update();
    }

    // Journal rows ({uuid, kktName, name, body, answer, code, error,
    // completed, completedAt, updatedAt}), then the journal re-read.
    Q_INVOKABLE bool journal(const QVariantList &rows)
    {
        kitchensupport::KitchenRows db;
        db.run(QStringLiteral("DELETE FROM kkt_task"));
        // An empty text from the script is stored as an empty text, not NULL.
        const auto text = [](const QVariant &value, const QString &fallback) {
            const QString given = value.isValid() ? value.toString() : fallback;
            return given.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(given);
        };
        for (const QVariant &value : rows) {
            const QVariantMap row = value.toMap();
            db.run(QStringLiteral("INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, answer, error_code, "
                                  "error_message, is_completed, completed_at, created_by, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?)"),
                   {row.value("uuid"), text(row.value("kktUuid"), QStringLiteral("k1")),
                    text(row.value("kktName"), QStringLiteral("Касса 1")), row.value("name"),
                    text(row.value("body"), QStringLiteral("{}")), text(row.value("answer"), QString()),
                    row.value("code", 0), text(row.value("error"), QString()),
                    row.value("completed", false).toBool() ? 1 : 0, row.value("completedAt", 0),
                    row.value("updatedAt", 0)});
        }
        m_core->kktService()->kktTaskModel()->update();
        return db.failures() == 0;
    }

    // A settings tree as the register and printer editors build them: a
    // title, a choice with sub-menus, a switch with variants, a list still
    // loading, a file, a password, a required name with its message, and
    // items of the extended and expert levels.
    Q_INVOKABLE QObject *settingsModel()
    {
        AMenu root;
        root.addTitle(QStringLiteral("Подключение"));
        auto *interface = root.addMenuItem(QStringLiteral("interface"), QStringLiteral("tcp"), QStringLiteral("interface"));
        AMenu *tcp = interface->addMenuVariant(QStringLiteral("tcp"), 1);
        tcp->addMenuItem(QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1"), QStringLiteral("ip"));
        tcp->addMenuItem(QStringLiteral("IPPort"), 9100, QStringLiteral("port"), QVariant(), Extended);
        AMenu *com = interface->addMenuVariant(QStringLiteral("com"), 2);
        com->addMenuItem(QStringLiteral("BaudRate"), QStringLiteral("115200"), QStringLiteral("baud"));
        interface->setValue(QStringLiteral("tcp"));
        auto *debug = root.addMenuItem(QStringLiteral("Отладка"), false, QStringLiteral("debug"), QVariant(), Basic, false);
        debug->addMenuVariant(QStringLiteral("extra"), 9)
            ->addMenuItem(QStringLiteral("Лог"), QStringLiteral("all"), QStringLiteral("log"), QVariant(), Expert);
        auto *model = root.addMenuItem(QStringLiteral("Модель"), QString(), QStringLiteral("model"), QVariant(), Basic,
                                       false);
        model->setOnlyVariants(true);
        model->setLoading(true);
        auto *journal = root.addMenuItem(QStringLiteral("DocumentsJournalPath"), QStringLiteral("/srv/old.json"),
                                         QStringLiteral("path"), QVariant(), Basic, false);
        journal->setFilePicker(QJsonArray{QStringLiteral("JSON (*.json)")});
        root.addMenuItem(QStringLiteral("AccessPassword"), QStringLiteral("30"), QStringLiteral("password"),
                         QVariant(), Expert, false);
        auto *name = root.addMenuItem(QStringLiteral("Имя"), QString(), QStringLiteral("name"));
        name->setErrorText(QStringLiteral("Имя не может быть пустым"));
        auto *settings = new NVRecursiveSettingsModel(root, this);
        settings->setMinUsefulLevel(Basic);
        return settings;
    }

private:
    QmlAppCore *m_core;
    std::vector<std::unique_ptr<printtest::TcpSink>> m_sinks;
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

// Finishes every asynchronous creation as soon as it is queued. A list
// view makes the delegates of its cache buffer asynchronously; when a test
// file's window goes while one of them is still being made, Qt 6.4 cancels
// it, hands the half-made item to the application object for a later
// deleteLater, and that item still points at the freed window: deleting it
// (on the next file's first event loop turn, or at exit) crashes. With
// nothing ever left half-made, a window goes with all its items.
class ImmediateIncubation : public QQmlIncubationController
{
protected:
    void incubatingObjectCountChanged(int count) override
    {
        if (count > 0)
            incubateFor(std::numeric_limits<int>::max());
    }
};

class QmlTestSetup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // Registers of the tests' fake family, never a real one.
        m_family = std::make_unique<kktlisttest::FakeFamily>();
        if (qEnvironmentVariableIsEmpty("NV_SCREEN_SHOT"))
            qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        AppShell::setIdentity(*QCoreApplication::instance());
    }

    // One core for the whole run, published on every test file's engine.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Each test file has an engine of its own, made before its window;
        // the window keeps the controller it finds set.
        m_incubation = std::make_unique<ImmediateIncubation>();
        engine->setIncubationController(m_incubation.get());
        if (!m_core)
            m_core = new QmlAppCore(QCoreApplication::instance(), std::make_shared<FailingPresenter>());
        AppShell::publish(*engine, m_core);
        if (!m_kitchen)
            m_kitchen = new KitchenSeed(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("kitchenSeed"), m_kitchen);
        if (!m_settings)
            m_settings = new SettingsSeed(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("settingsSeed"), m_settings);
        if (!m_devices)
            m_devices = new DeviceSeed(m_core);
        engine->rootContext()->setContextProperty(QStringLiteral("deviceSeed"), m_devices);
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
        m_devices = nullptr;
        m_family.reset();
    }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_config;
    QmlAppCore *m_core = nullptr;
    KitchenSeed *m_kitchen = nullptr;
    WindowCloser *m_closer = nullptr;
    SettingsSeed *m_settings = nullptr;
    DeviceSeed *m_devices = nullptr;
    std::unique_ptr<kktlisttest::FakeFamily> m_family;
    std::unique_ptr<ImmediateIncubation> m_incubation;
};

QUICK_TEST_MAIN_WITH_SETUP(nv4App, QmlTestSetup)

#include "qmltests.moc"
