/*
 * Tests how ENVService fills an AppEnv from the rows of the config table, the command-line
 * switches and the secret menu, and how it refreshes the held shift and order. Each test gets its
 * own temporary database, environment, service and recording presenter from init(). A test
 * prepares rows and held values, creates a Changes object, calls the service, and then checks both
 * the new values and exactly which variables announced changed(). That order matters, because
 * Changes counts only what happens after it is created. Some results arrive from worker threads,
 * so those tests wait and deliver posted events before checking.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "logtestsupport.h"
#include "outboxtestsupport.h"
#include "services/env/envservice.h"
#include "testsupport.h"

using dbtest::LogCapture;
using dbtest::RecordingPresenter;
using testsupport::TempDatabase;

namespace {

// Works for any record whose toJSON() returns an object. The compact form has no spaces and
// QJsonObject keeps its keys sorted, so tests can look for fragments such as "port":4000 in the
// text.
template<typename T>
QString json(const T &record)
{
    return QString::fromUtf8(QJsonDocument(record.toJSON()).toJson(QJsonDocument::Compact));
}

// The value of a variable of the environment as text: records as their
// compact comparison JSON, flags as true/false.
QString probe(AppEnv &env, const QString &name)
{
    // Built once and shared by all tests. The lambdas take the environment as an argument and
    // capture nothing, since each test has a new AppEnv and a captured one would be gone.
    static const QHash<QString, std::function<QString(AppEnv &)>> probes{
        {"domain", [](AppEnv &e) { return e.domain.value(); }},
        {"currency", [](AppEnv &e) { return e.currency.value(); }},
        {"lastUpdate", [](AppEnv &e) { return QString::number(e.lastUpdate.value()); }},
        {"markirovkaCdns", [](AppEnv &e) { return e.markirovkaCdns.value(); }},
        {"host", [](AppEnv &e) { return e.host.value(); }},
        {"uuid", [](AppEnv &e) { return e.uuid.value(); }},
        {"useVirtualKeyboard", [](AppEnv &e) { return QVariant(e.useVirtualKeyboard.value()).toString(); }},
        {"isFullscreen", [](AppEnv &e) { return QVariant(e.isFullscreen.value()).toString(); }},
        {"useHttps", [](AppEnv &e) { return QVariant(e.useHttps.value()).toString(); }},
        {"ignoreSslError", [](AppEnv &e) { return QVariant(e.ignoreSslError.value()).toString(); }},
        {"useMockMode", [](AppEnv &e) { return QVariant(e.useMockMode.value()).toString(); }},
        {"waiterConfig", [](AppEnv &e) { return json(e.waiterConfig.value()); }},
        {"pointConfig", [](AppEnv &e) { return json(e.pointConfig.value()); }},
        {"terminalConfig", [](AppEnv &e) { return json(e.terminalConfig.value()); }},
        {"commonConfig", [](AppEnv &e) { return json(e.commonConfig.value()); }},
        {"logConfig", [](AppEnv &e) { return json(e.logConfig.value()); }},
        {"syncConfig", [](AppEnv &e) { return json(e.syncConfig.value()); }},
        {"mqttConfig", [](AppEnv &e) { return json(e.mqttConfig.value()); }},
        {"localSyncConfig", [](AppEnv &e) { return json(e.localSyncConfig.value()); }},
        {"remoteControlConfig", [](AppEnv &e) { return json(e.remoteControlConfig.value()); }},
        {"tipsConfig", [](AppEnv &e) { return json(e.tipsConfig.value()); }},
        {"printConfig", [](AppEnv &e) { return json(e.printConfig.value()); }},
        {"deliveryConfig", [](AppEnv &e) { return json(e.deliveryConfig.value()); }},
        {"pointTerminalConfig", [](AppEnv &e) { return json(e.pointTerminalConfig.value()); }},
    };
    // The name has to be in the table: an unknown one gives an empty std::function, and calling
    // that throws std::bad_function_call.
    return probes.value(name)(env);
}

// Finds a variable by name through its common base class, so that one signal type serves all value
// types. The table holds addresses inside the given environment and so is built on each call, not
// kept static. An unknown name gives a null pointer.
PrivateEnvVariable *variable(AppEnv &env, const QString &name)
{
    const QHash<QString, PrivateEnvVariable *> all{
        {"domain", &env.domain},
        {"currency", &env.currency},
        {"lastUpdate", &env.lastUpdate},
        {"markirovkaCdns", &env.markirovkaCdns},
        {"host", &env.host},
        {"uuid", &env.uuid},
        {"useVirtualKeyboard", &env.useVirtualKeyboard},
        {"isFullscreen", &env.isFullscreen},
        {"useHttps", &env.useHttps},
        {"ignoreSslError", &env.ignoreSslError},
        {"useMockMode", &env.useMockMode},
        {"waiterConfig", &env.waiterConfig},
        {"pointConfig", &env.pointConfig},
        {"terminalConfig", &env.terminalConfig},
        {"commonConfig", &env.commonConfig},
        {"logConfig", &env.logConfig},
        {"syncConfig", &env.syncConfig},
        {"mqttConfig", &env.mqttConfig},
        {"localSyncConfig", &env.localSyncConfig},
        {"remoteControlConfig", &env.remoteControlConfig},
        {"tipsConfig", &env.tipsConfig},
        {"printConfig", &env.printConfig},
        {"deliveryConfig", &env.deliveryConfig},
        {"pointTerminalConfig", &env.pointTerminalConfig},
        {"generalShift", &env.generalShift},
        {"order", &env.order},
    };
    return all.value(name);
}

// Counts the changed() of every variable the service writes.
class Changes
{
public:
    // Starts one spy per variable. Values a test sets beforehand are not counted, so create this
    // object after the preparation and before the call under test. A newly added variable must be
    // listed here and in variable() for its announcements to be noticed.
    explicit Changes(AppEnv &env)
    {
        for (const QString &name :
             {"domain", "currency", "lastUpdate", "markirovkaCdns", "host", "uuid", "useVirtualKeyboard",
              "isFullscreen", "useHttps", "ignoreSslError", "useMockMode", "waiterConfig", "pointConfig",
              "terminalConfig", "commonConfig", "logConfig", "syncConfig", "mqttConfig", "localSyncConfig",
              "remoteControlConfig", "tipsConfig", "printConfig", "deliveryConfig", "pointTerminalConfig", "generalShift",
              "order"})
            m_spies.insert(name, std::make_shared<QSignalSpy>(variable(env, name), &PrivateEnvVariable::changed));
    }
    // Names with their counts, of the variables that announced.
    QMap<QString, int> counts() const
    {
        // Delivers events already posted to this thread first, so that an announcement still
        // waiting in the queue is counted as well.
        QCoreApplication::sendPostedEvents();
        // Silent variables are left out, so comparing with an empty Counts proves that none of the
        // watched variables changed, and any unexpected announcement makes a comparison fail.
        QMap<QString, int> out;
        for (auto it = m_spies.cbegin(); it != m_spies.cend(); ++it)
            if (it.value()->count() > 0)
                out.insert(it.key(), int(it.value()->count()));
        return out;
    }
    // Sets the counts back to zero while the spies stay connected, so a second run can be measured
    // on its own.
    void clear()
    {
        for (auto &spy : m_spies)
            spy->clear();
    }

private:
    // QSignalSpy is a QObject and cannot be copied, but the map needs copyable values; hence the
    // shared pointers.
    QMap<QString, std::shared_ptr<QSignalSpy>> m_spies;
};

using Counts = QMap<QString, int>;

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and for table-driven tests
// around every row, so no row sees the data of another.
class TstENVService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void emptyTable();
    void rows_data();
    void rows();
    void domainWhileLocked();
    void unknownKeysAndLaterRowsWin();
    void switches_data();
    void switches();
    void switchesOnlyOnFirstSuccessfulRun();
    void databaseFailure();
    void mqttPasswordNeverLogged();
    void secretMenu_data();
    void secretMenu();
    void secretMenuPushLevelAndNextRun();
    void resetLastUpdate();
    void updateEnvEntities_data();
    void updateEnvEntities();
    void updateEnvEntitiesFailure();

private:
    void addRow(const QString &key, const QString &value);
    // Runs the service with a program name and no switches unless given.
    void run(const QStringList &arguments = {QStringLiteral("app")});

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<ENVService> m_service;
    std::shared_ptr<RecordingPresenter> m_presenter;
};

// Builds the fixture from the bottom up: database and tables, environment, then the service that
// works on it. The config table starts empty.
void TstENVService::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(m_db->db(), {"config", "sync", "http_sync", "shift", "order"}));
    m_env = std::make_unique<AppEnv>();
    // The service receives a plain pointer to the environment, which therefore has to outlive it.
    m_service = std::make_unique<ENVService>(m_env.get());
    m_presenter = std::make_shared<RecordingPresenter>();
    // The presenter is shared between the service and the test, which reads the recorded calls
    // afterwards.
    m_service->setMessagePresenter(m_presenter);
}

// Takes the fixture down in a fixed order. Work on the global thread pool has to end and its
// posted results be delivered while the service, the environment and the database still exist.
void TstENVService::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The service goes before the environment it points to, and the database goes last.
    m_service.reset();
    m_env.reset();
    m_db.reset();
}

// Adds one config row. Key and value are bound, not pasted into the statement, so JSON with quotes
// is stored unchanged. A failed check returns only from this helper, but the running test is still
// marked as failed.
void TstENVService::addRow(const QString &key, const QString &value)
{
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 1)"));
    q.addBindValue(key);
    q.addBindValue(value);
    QVERIFY(q.exec());
}

// The arguments are handed over first because the service reads them during run(). Tests that
// later call m_service->run() directly repeat the run with the arguments already set.
void TstENVService::run(const QStringList &arguments)
{
    m_service->setArguments(arguments);
    m_service->run();
}

void TstENVService::emptyTable()
{
    Changes changes(*m_env);
    run();
    // Only the uuid, from the machine id, announced even when that is empty.
    QCOMPARE(changes.counts(), (Counts{{"uuid", 1}}));
    // The machine id differs between machines and can be empty where the system offers none, so
    // the expected value is read the same way and not written down.
    QCOMPARE(m_env->uuid.value(), QString::fromUtf8(QSysInfo::machineUniqueId()));
    // A run that finds no rows still counts as successful and ends the first-run state.
    QVERIFY(!m_service->isFirstRun());
    QVERIFY(m_presenter->calls.isEmpty());
}

// Each row stores one config key and names the one variable it must reach, with a fragment
// expected in that variable's text. Key and variable names differ, for example
// point-terminal-config and pointTerminalConfig.
void TstENVService::rows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // contained in the variable's text

    QTest::newRow("domain") << "domain" << "cafe" << "domain" << "cafe";
    // ip_hosts is not in the stored row but appears as an empty array, because the form lists
    // absent fields too.
    QTest::newRow("waiter-config") << "waiter-config" << R"({"host_ip":"127.0.0.1","port":4000})" << "waiterConfig"
                                   << R"("host_ip":"127.0.0.1","ip_hosts":[],"port":4000)";
    QTest::newRow("currency") << "currency" << "$" << "currency" << "$";
    // The stored text is converted to a number for lastUpdate; probe() turns it back into text for
    // the comparison.
    QTest::newRow("last_update") << "last_update" << "1700000123" << "lastUpdate" << "1700000123";
    QTest::newRow("markirovka-cdns") << "markirovka-cdns" << "[\"cdn1\"]" << "markirovkaCdns" << "[\"cdn1\"]";
    QTest::newRow("point") << "point" << R"({"name":"Main hall","check_markcode_mode":"strict"})" << "pointConfig"
                           << R"("check_markcode_mode":"strict")";
    QTest::newRow("terminal") << "terminal" << R"({"name":"Kitchen 1","is_master":false})" << "terminalConfig"
                              << R"("is_master":false)";
    // The common record also writes the currency, yet this row expects commonConfig alone to
    // announce. The symbol here therefore has to equal the currency a new AppEnv already holds.
    QTest::newRow("common") << "common" << R"({"partner_name":"Partner","currency_symbol":"Р"})" << "commonConfig"
                            << R"("partner_name":"Partner")";
    QTest::newRow("log-config") << "log-config" << R"({"push_lvl":3,"period_push_ms":1000})" << "logConfig"
                                << R"("push_lvl":3)";
    QTest::newRow("sync-config") << "sync-config" << R"({"http_sync_ms":5000})" << "syncConfig"
                                 << R"("http_sync_ms":5000)";
    QTest::newRow("mqtt-config") << "mqtt-config" << R"({"host":"broker","enabled":true})" << "mqttConfig"
                                 << R"("host":"broker")";
    // An empty type switches the peer network off.
    QTest::newRow("local-sync-config") << "local-sync-config" << R"({"type":""})" << "localSyncConfig"
                                       << R"({"type":""})";
    QTest::newRow("remote-control-config") << "remote-control-config" << R"({"host":"http://relay:1"})"
                                           << "remoteControlConfig" << R"("host":"http://relay:1")";
    QTest::newRow("tips-config") << "tips-config" << R"({"type":"qr","is_active":true})" << "tipsConfig"
                                 << R"("type":"qr")";
    QTest::newRow("print-config") << "print-config" << R"({"is_print_wifi":true,"wifi_name":"Guests"})"
                                  << "printConfig" << R"("wifi_name":"Guests")";
    QTest::newRow("delivery-config") << "delivery-config" << R"([{"source":"yandex","title":"Y"}])"
                                     << "deliveryConfig" << R"("title":"Y")";
    QTest::newRow("point-terminal-config") << "point-terminal-config"
                                           << R"([{"terminal_user_id":7,"type":"kitchen","name":"K"}])"
                                           << "pointTerminalConfig" << R"("type":"kitchen")";
}

// Checks that a row changes its own variable and no other, and then that reading it again is
// quiet.
void TstENVService::rows()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    addRow(key, value);
    // With a uuid already held, run() does not fill in the machine id. Without this line uuid
    // would announce too and the expected single count would be wrong.
    m_env->uuid.set(QStringLiteral("T-1"));
    Changes changes(*m_env);
    run();
    QVERIFY2(probe(*m_env, name).contains(expected), qPrintable(probe(*m_env, name)));
    QCOMPARE(changes.counts(), (Counts{{name, 1}}));

    // The same row again changes nothing, except the lockable domain, which
    // is written again.
    changes.clear();
    m_service->run();
    const Counts again = name == "domain" ? Counts{{"domain", 1}} : Counts{};
    QCOMPARE(changes.counts(), again);
}

// A locked variable keeps its value: the row with cafe is read, but it neither replaces the domain
// nor causes an announcement.
void TstENVService::domainWhileLocked()
{
    addRow("domain", "cafe");
    m_env->uuid.set(QStringLiteral("T-1"));
    // The value is set before the lock is switched on, and both happen before Changes starts to
    // count.
    m_env->domain.set(QStringLiteral("locked-domain"));
    m_env->domain.locked = true;
    Changes changes(*m_env);
    run();
    QCOMPARE(m_env->domain.value(), QStringLiteral("locked-domain"));
    QCOMPARE(changes.counts(), Counts{});
}

void TstENVService::unknownKeysAndLaterRowsWin()
{
    // Keys compare in full and case-sensitively; the row read later decides
    // the currency that the common record also writes.
    addRow("Domain", "ignored");
    // The trailing space makes this a different key, so the domain is not written.
    addRow("domain ", "ignored");
    // The key is known but the content is not: the result is a PrintConfig with all defaults.
    addRow("print-config", R"({"x":1})");
    addRow("currency", "$");
    // Added after the currency row on purpose. The symbol of this record then replaces "$", and
    // the test expects "€".
    addRow("common", R"({"currency_symbol":"€"})");
    addRow("last_update", "x");
    // Starting from 5 makes the effect visible: the text "x" is not a number, and the row sets the
    // variable to 0 instead of leaving the 5.
    m_env->lastUpdate.set(5);
    run();
    QCOMPARE(m_env->domain.value(), QString());
    QCOMPARE(json(m_env->printConfig.value()), json(PrintConfig()));
    QCOMPARE(m_env->currency.value(), QStringLiteral("€"));
    QCOMPARE(m_env->lastUpdate.value(), 0);
}

// Each row gives a command line starting with the program name, the values to check and the exact
// announcements. Rows that do not test the uuid mostly pass --uuid T-1 to make its value
// independent of the machine.
void TstENVService::switches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // "name=value" of the variables checked
    QTest::addColumn<Counts>("counts");

    const QString machine = QString::fromUtf8(QSysInfo::machineUniqueId());
    QTest::newRow("flags") << QStringList{"app", "--use-virtual-keyboard", "--use-fullscreen", "--use-http",
                                          "--ignore-ssl-error", "--uuid", "T-1"}
                           << QStringList{"useVirtualKeyboard=true", "isFullscreen=true", "useHttps=false",
                                          "ignoreSslError=true", "uuid=T-1"}
                           << Counts{{"useVirtualKeyboard", 1}, {"isFullscreen", 1}, {"useHttps", 1},
                                     {"ignoreSslError", 1}, {"uuid", 1}};
    // The first switch turns useHttps from true to false. The second writes the same value, which
    // is not announced, so the count stays 1.
    QTest::newRow("--use-http twice") << QStringList{"app", "--use-http", "--use-http", "--uuid", "T-1"}
                                      << QStringList{"useHttps=false"} << Counts{{"useHttps", 1}, {"uuid", 1}};
    // A switch that needs a value but is the last argument is ignored: host does not announce, and
    // uuid falls back to the machine id.
    QTest::newRow("--host alone") << QStringList{"app", "--host"} << QStringList{"host=", "uuid=" + machine}
                                  << Counts{{"uuid", 1}};
    // After a switch has taken its value, reading goes on behind that value, so the switches that
    // follow are still found.
    QTest::newRow("-h host then fullscreen") << QStringList{"app", "-h", "srv.local", "--use-fullscreen", "--uuid", "T-1"}
                                             << QStringList{"host=srv.local", "isFullscreen=true"}
                                             << Counts{{"host", 1}, {"isFullscreen", 1}, {"uuid", 1}};
    // Both values are written in turn, a and then b. They differ, so host announces twice.
    QTest::newRow("host twice, last wins") << QStringList{"app", "--host", "a", "-h", "b", "--uuid", "T-1"}
                                           << QStringList{"host=b"} << Counts{{"host", 2}, {"uuid", 1}};
    // Values are taken as they stand: "--uuid" is the MQTT password here.
    QTest::newRow("mqtt takes a switch as value") << QStringList{"app", "--mqtt", "h", "1883", "l", "--uuid", "T-1"}
                                                  << QStringList{"uuid=" + machine} << Counts{{"mqttConfig", 1}, {"uuid", 1}};
    QTest::newRow("uuid given") << QStringList{"app", "--uuid", "T-9"} << QStringList{"uuid=T-9"}
                                << Counts{{"uuid", 1}};
    // --mqtt needs four values: host, port, login and password. With only three left, the MQTT
    // settings stay untouched and the uuid given earlier still applies.
    QTest::newRow("mqtt with three values") << QStringList{"app", "--uuid", "T-1", "--mqtt", "h", "1883", "l"}
                                            << QStringList{"uuid=T-1"} << Counts{{"uuid", 1}};
}

void TstENVService::switches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QFETCH(Counts, counts);
    Changes changes(*m_env);
    run(arguments);
    for (const QString &e : expected) {
        // Splits at the first equals sign only: the name is the part before it, and everything
        // behind it is the value, even if that contains another equals sign.
        const QString name = e.section(u'=', 0, 0);
        QCOMPARE(probe(*m_env, name), e.section(u'=', 1));
    }
    QCOMPARE(changes.counts(), counts);
    // Rows without an mqttConfig count must leave the default record in place. The one row that
    // has it uses the text --uuid as its password.
    if (!counts.contains("mqttConfig"))
        QCOMPARE(json(m_env->mqttConfig.value()), json(MqttConfig()));
    else
        QCOMPARE(m_env->mqttConfig.value().password, QStringLiteral("--uuid"));
}

// Switches are applied once, in the first run that succeeds. Later runs take their values from the
// table only.
void TstENVService::switchesOnlyOnFirstSuccessfulRun()
{
    // A record with only the host set; enabled keeps its default false, which the check after the
    // second run relies on.
    MqttConfig stored;
    stored.host = QStringLiteral("stored-broker");
    // The port "x" is not a number. It becomes 0, while the other three values are still used and
    // the connection is enabled.
    run({"app", "--mqtt", "cli-broker", "x", "user", "secret", "--host", "srv", "--use-fullscreen", "--uuid", "T-1"});
    MqttConfig mqtt = m_env->mqttConfig.value();
    QVERIFY(mqtt.enabled);
    QCOMPARE(mqtt.host, QStringLiteral("cli-broker"));
    QCOMPARE(mqtt.port, 0);
    QCOMPARE(mqtt.login, QStringLiteral("user"));
    QCOMPARE(mqtt.password, QStringLiteral("secret"));

    // A later run reads the row, which replaces the MQTT settings; the
    // switches are not applied again, the other values stay.
    addRow("mqtt-config", json(stored));
    // Reset by hand so that a repeated --use-fullscreen would show: applying the switches again
    // would set it back to true.
    m_env->isFullscreen.set(false);
    m_service->run();
    mqtt = m_env->mqttConfig.value();
    QCOMPARE(mqtt.host, QStringLiteral("stored-broker"));
    QVERIFY(!mqtt.enabled);
    QCOMPARE(m_env->host.value(), QStringLiteral("srv"));
    QCOMPARE(m_env->uuid.value(), QStringLiteral("T-1"));
    QVERIFY(!m_env->isFullscreen.value());
}

// A run that cannot read the table shows one message to the user, writes one error record and
// changes nothing in the environment. It also remains the first run, so the switches are not lost.
void TstENVService::databaseFailure()
{
    // Created before the run so that the records written during it are captured.
    LogCapture capture;
    addRow("currency", "$");
    // Only the table is removed. The database stays open, so it is the query that fails.
    QVERIFY(m_db->exec("DROP TABLE config"));
    Changes changes(*m_env);
    run({"app", "--uuid", "T-1", "--use-fullscreen"});

    QCOMPARE(m_presenter->calls.size(), 1);
    QCOMPARE(m_presenter->calls.at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(m_presenter->calls.at(0).text,
             QStringLiteral("Неудалось обратиться к базе данных. Возможно нужно запустить программу от имени "
                            "Администратора"));
    const auto records = LogCapture::matching(QStringLiteral("[ENV] op=run status=error msg=\""));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).level, 3);
    QCOMPARE(records.at(0).function, QStringLiteral("run"));
    QCOMPARE(records.at(0).file, QStringLiteral("envservice.cpp"));
    QVERIFY(records.at(0).text.contains(QStringLiteral("\" desc=\"")));
    QVERIFY(m_service->isFirstRun());
    // Even the uuid given on the command line is not applied, which shows that switches wait for a
    // successful read.
    QCOMPARE(changes.counts(), Counts{});

    // The next successful run applies the switches.
    QVERIFY(outboxtest::createTables(m_db->db(), {"config"}));
    // The same arguments are still set in the service. With the table back, although empty, this
    // run succeeds and applies them.
    m_service->run();
    QVERIFY(!m_service->isFirstRun());
    QCOMPARE(m_env->uuid.value(), QStringLiteral("T-1"));
    QVERIFY(m_env->isFullscreen.value());
    // Still the one message from the failed run; the successful one adds none.
    QCOMPARE(m_presenter->calls.size(), 1);
}

void TstENVService::mqttPasswordNeverLogged()
{
    LogCapture capture;
    run({"app", "--mqtt", "broker", "1883", "user", "pa55-secret", "--uuid", "T-1"});
    QVERIFY(testsupport::waitForFinished(QtConcurrent::run([] {})));
    // Makes sure the password really reached the settings. If the switch had been ignored, finding
    // no trace of it in the log would prove nothing.
    QVERIFY(m_env->mqttConfig.value().password == QStringLiteral("pa55-secret"));
    for (const dbtest::LogRecord &r : LogCapture::records())
        QVERIFY2(!r.text.contains(QStringLiteral("pa55-secret")), qPrintable(r.text));
    // Messages written through Qt's own logging are captured separately from the log records, so
    // both lists are searched.
    for (const dbtest::QtMessage &m : LogCapture::messages())
        QVERIFY2(!m.text.contains(QStringLiteral("pa55-secret")), qPrintable(m.text));
}

// Each row is the JSON object sent by the menu, with the values and announcements expected
// afterwards. A key that is absent leaves its variable alone; a key that is present is always
// applied.
void TstENVService::secretMenu_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<Counts>("counts");

    QTest::newRow("nothing") << QJsonObject{} << QStringList{"useHttps=true"} << Counts{};
    QTest::newRow("all flags on") << QJsonObject{{"ignoreSslError", true}, {"useHttps", false}, {"isFullscreen", true},
                                                 {"useVirtualKeyboard", true}, {"useMockMode", true}}
                                  << QStringList{"ignoreSslError=true", "useHttps=false", "isFullscreen=true",
                                                 "useVirtualKeyboard=true", "useMockMode=true"}
                                  << Counts{{"ignoreSslError", 1}, {"useHttps", 1}, {"isFullscreen", 1},
                                            {"useVirtualKeyboard", 1}, {"useMockMode", 1}};
    // A present key with a value that is not a boolean reads as false. useHttps goes from true to
    // false and announces, while isFullscreen was already false and stays silent.
    QTest::newRow("other types read false") << QJsonObject{{"useHttps", "yes"}, {"isFullscreen", 1}}
                                            << QStringList{"useHttps=false", "isFullscreen=false"}
                                            << Counts{{"useHttps", 1}};
    // Writing the value already held is not announced.
    QTest::newRow("same values") << QJsonObject{{"useHttps", true}, {"useMockMode", false}}
                                 << QStringList{"useHttps=true"} << Counts{};
    QTest::newRow("push level") << QJsonObject{{"lvlPushLog", 4}} << QStringList{} << Counts{{"logConfig", 1}};
    // Text is not converted: "4" reads as level 0. That differs from the default level 2, so
    // logConfig still announces once.
    QTest::newRow("push level of another type") << QJsonObject{{"lvlPushLog", "4"}} << QStringList{}
                                                << Counts{{"logConfig", 1}};
}

// Applies the menu to a new environment without calling run() first, so every value starts from
// its default.
void TstENVService::secretMenu()
{
    QFETCH(QJsonObject, args);
    QFETCH(QStringList, expected);
    QFETCH(Counts, counts);
    Changes changes(*m_env);
    m_service->applySecretMenuSettings(args);
    for (const QString &e : expected)
        QCOMPARE(probe(*m_env, e.section(u'=', 0, 0)), e.section(u'=', 1));
    QCOMPARE(changes.counts(), counts);
    // Reads the argument with the same fallback to 0, so one line covers both rows: 4 stays 4 and
    // "4" gives 0.
    if (args.contains("lvlPushLog"))
        QCOMPARE(m_env->logConfig.value().push_lvl, args.value("lvlPushLog").toInt(0));
    // Nothing is written to the table.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM config").toInt(), 0);
}

// A level chosen in the menu lives only in the environment. The next run reads the stored row
// again and brings back its level 2.
void TstENVService::secretMenuPushLevelAndNextRun()
{
    LogConfig stored;
    stored.push_lvl = 2;
    addRow("log-config", json(stored));
    run({"app", "--uuid", "T-1"});
    QCOMPARE(m_env->logConfig.value().push_lvl, 2);

    QSignalSpy spy(&m_env->logConfig, &PrivateEnvVariable::changed);
    m_service->applySecretMenuSettings({{"lvlPushLog", 0}});
    QCOMPARE(m_env->logConfig.value().push_lvl, 0);
    QCOMPARE(spy.count(), 1);
    m_service->run();
    QCOMPARE(m_env->logConfig.value().push_lvl, 2);
    // One announcement for the change from 2 to 0 by the menu, and a second for the change back to
    // 2 by the run.
    QCOMPARE(spy.count(), 2);
}

// Resetting sets the variable to 0 without touching the table, so the stored 77 would be read
// again by a later run.
void TstENVService::resetLastUpdate()
{
    QSignalSpy spy(&m_env->lastUpdate, &PrivateEnvVariable::changed);
    m_service->resetLastUpdate();
    // The variable is already 0 in a new environment, so the first reset announces nothing.
    QCOMPARE(spy.count(), 0);
    addRow("last_update", "77");
    m_env->lastUpdate.set(77);
    // Drops the announcement caused by the set() above, leaving only that of the reset to be
    // counted.
    spy.clear();
    m_service->resetLastUpdate();
    QCOMPARE(m_env->lastUpdate.value(), 0);
    QCOMPARE(spy.count(), 1);
    // The row stays.
    QCOMPARE(m_db->scalar("SELECT value FROM config WHERE key = 'last_update'").toString(), QStringLiteral("77"));
}

// Each row describes the held entity by uuid and updated_at, the updated_at of the table row, and
// whether the row must replace the held entity.
void TstENVService::updateEnvEntities_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("heldUuid");
    QTest::addColumn<qlonglong>("heldUpdatedAt");
    QTest::addColumn<qlonglong>("rowUpdatedAt");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("shift: newer row") << "shift" << "s1" << 10ll << 20ll << true;
    // Equal timestamps mean the same state, so the held shift is kept and nothing is announced.
    QTest::newRow("shift: same state") << "shift" << "s1" << 10ll << 10ll << false;
    QTest::newRow("shift: none held") << "shift" << "" << 0ll << 20ll << false;
    // The table has only shift s1. A held uuid without a row leaves the held shift as it is.
    QTest::newRow("shift: no row") << "shift" << "s-missing" << 10ll << 20ll << false;
    QTest::newRow("order: newer row") << "order" << "o1" << 10ll << 30ll << true;
    QTest::newRow("order: same state") << "order" << "o1" << 30ll << 30ll << false;
    // The name receipt refreshes neither entity: the held order stays, although its row is newer
    // with 30 against 10.
    QTest::newRow("receipt: nothing") << "receipt" << "o1" << 10ll << 30ll << false;
}

void TstENVService::updateEnvEntities()
{
    QFETCH(QString, table);
    QFETCH(QString, heldUuid);
    QFETCH(qlonglong, heldUpdatedAt);
    QFETCH(qlonglong, rowUpdatedAt);
    QFETCH(bool, replaced);

    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at, closed_at) "
                                      "VALUES ('s1', 'general', 4, 100, %1, 0)").arg(rowUpdatedAt)));
    // The table name is an SQL keyword and must be quoted to be usable here.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"order\" (uuid, number, comment, created_at, updated_at) "
                                      "VALUES ('o1', '12', 'from row', 100, %1)").arg(rowUpdatedAt)));
    // For receipt the order is the entity held and watched, to show that this table name leaves it
    // alone.
    const bool isOrder = table == QLatin1String("order") || table == QLatin1String("receipt");
    if (isOrder) {
        Order held;
        held.uuid = heldUuid;
        held.updated_at = heldUpdatedAt;
        // Set before Changes is created, so that placing the held entity is not counted as an
        // announcement.
        m_env->order.set(held);
    } else {
        Shift held;
        held.uuid = heldUuid;
        held.updated_at = heldUpdatedAt;
        m_env->generalShift.set(held);
    }
    LogCapture capture;
    Changes changes(*m_env);
    m_service->updateEnvEntities(table);
    // The lookup runs on the thread pool and its result returns through this thread's event loop.
    // Waiting for the pool alone is not enough; the short wait after it lets the result be
    // delivered. Rows that expect no change have no signal to wait for, hence a fixed time.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents();

    const QString name = isOrder ? QStringLiteral("order") : QStringLiteral("generalShift");
    const Counts expected = replaced ? Counts{{name, 1}} : Counts{};
    QCOMPARE(changes.counts(), expected);
    if (replaced && isOrder) {
        QCOMPARE(m_env->order.value().updated_at, rowUpdatedAt);
        QCOMPARE(m_env->order.value().comment, QStringLiteral("from row"));
    } else if (replaced) {
        QCOMPARE(m_env->generalShift.value().updated_at, rowUpdatedAt);
        // The held shift was given no number, so the 4 shows that the whole entity was loaded from
        // the row and not just its timestamp.
        QCOMPARE(m_env->generalShift.value().number, 4);
    }
    // No case here is logged, not even a missing row or a table name without an entity; neither
    // counts as an error.
    QCOMPARE(LogCapture::records().size(), 0);
}

// When the lookup itself fails, one error is logged and the held shift stays as it was, without an
// announcement.
void TstENVService::updateEnvEntitiesFailure()
{
    Shift held;
    held.uuid = QStringLiteral("s1");
    held.updated_at = 1;
    m_env->generalShift.set(held);
    QVERIFY(m_db->exec("DROP TABLE shift"));
    LogCapture capture;
    QSignalSpy spy(&m_env->generalShift, &PrivateEnvVariable::changed);
    m_service->updateEnvEntities(QStringLiteral("shift"));
    // The error is written from the worker, after updateEnvEntities() has returned, so the test
    // polls for the record instead of reading it at once.
    QVERIFY(logtest::waitUntil([] { return !LogCapture::matching("[ENV]").isEmpty(); }));
    const auto records = LogCapture::matching(QStringLiteral("[ENV] op=updateEnvEntities status=error msg=\""));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).level, 3);
    // The record is written inside a lambda, whose function name is operator(). Moving that code
    // into a named function changes this text.
    QCOMPARE(records.at(0).function, QStringLiteral("operator()"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_env->generalShift.value().updated_at, 1);
}

// Creates the application object before the tests run. Delivering posted events in
// Changes::counts(), cleanup() and the waiting tests depends on it.
QTEST_MAIN(TstENVService)
#include "tst_envservice.moc"
