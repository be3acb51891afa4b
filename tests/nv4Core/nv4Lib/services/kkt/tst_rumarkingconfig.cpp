/*
 * Checks how the marking configuration is read from JSON, written back and summed up over its
 * named instances. Each instance has three parts, rr, lmchz and tspiot, and parts or keys that are
 * absent or of the wrong type take defaults. The three flags on the whole configuration tell
 * whether at least one instance has that part active. The tests only build objects in memory, so
 * they do not depend on each other or on their order.
 */
#include <QTest>

#include "services/kkt/rumarkingconfig.h"

class TstRuMarkingConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyRecordHasNoInstance();
    void instanceWithoutPartsTakesDefaults();
    void flagsAreOredOverInstances();
    void writtenRecordReadsBack();
    void olderKeysReadAsWritten();
};

void TstRuMarkingConfig::emptyRecordHasNoInstance()
{
    // The braces matter: with round brackets the line would declare a function and not an object.
    const RuMarkingConfig config{QJsonObject()};
    QVERIFY(config.instances.isEmpty());
    QVERIFY(!config.isRrActive);
    QVERIFY(!config.isLmChzActive);
    QVERIFY(!config.isTsPiotActive);
    // An empty configuration writes an empty object, with no default instance made up.
    QCOMPARE(config.toJSON(), QJsonObject());
    QCOMPARE(config.name(), QStringLiteral("ru-marking-config"));
}

void TstRuMarkingConfig::instanceWithoutPartsTakesDefaults()
{
    // A non-object instance and one with wrongly typed keys read as defaults.
    const RuMarkingConfig config(QJsonObject{
        {"a", QJsonObject()},
        {"b", 5},
        {"c", QJsonObject{{"rr", QJsonObject{{"timeout", "x"}, {"is_active", 1}}}, {"tspiot", 7}}}});
    // The size has to be checked first: value() gives a default instance for an absent key too, so
    // the loop alone would not notice that "b", which is a mere number, had been dropped.
    QCOMPARE(config.instances.size(), 3);
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const RuMarkingConfig::InstanceConfig c = config.instances.value(key);
        // For "c" is_active is the number 1, which is not a JSON boolean and does not switch the
        // part on. Its timeout "x" likewise falls back to 1500.
        QVERIFY(!c.rr.is_active);
        QCOMPARE(c.rr.timeout, 1500);
        QCOMPARE(c.lmchz.port, 5995);
        QCOMPARE(c.tspiot.port, 51401);
        QCOMPARE(c.tspiot.api_version, 3);
        QCOMPARE(c.tspiot.url, QStringLiteral("127.0.0.1"));
    }
    QVERIFY(!config.isRrActive);
}

void TstRuMarkingConfig::flagsAreOredOverInstances()
{
    // No instance has both parts active, so both flags can be set only by combining the two
    // instances.
    const RuMarkingConfig config(QJsonObject{
        {"bar", QJsonObject{{"lmchz", QJsonObject{{"is_active", true}}}}},
        {"kitchen", QJsonObject{{"rr", QJsonObject{{"is_active", true}}}}}});
    QVERIFY(config.isLmChzActive);
    QVERIFY(config.isRrActive);
    QVERIFY(!config.isTsPiotActive);
    // The flags are fields beside the instances, so a copy has to carry them as well.
    const RuMarkingConfig copy(config);
    QVERIFY(copy.isLmChzActive && copy.isRrActive && !copy.isTsPiotActive);
    QCOMPARE(copy.instances.size(), 2);
}

void TstRuMarkingConfig::writtenRecordReadsBack()
{
    RuMarkingConfig config;
    RuMarkingConfig::InstanceConfig c;
    // The braces fill the fields by position: for rr the switch, the key, the test mark and the
    // timeout. Reordering the fields of these structures would change what is written here. The
    // ports, addresses and timeout differ from the defaults, so a value lost on the way shows.
    c.rr = {true, "key-1", true, 900};
    c.lmchz = {true, "10.0.0.5", 6000, "admin", "secret"};
    c.tspiot = {true, "10.0.0.6", 51500, 4};
    config.instances.insert("main", c);
    const RuMarkingConfig back(config.toJSON());
    const RuMarkingConfig::InstanceConfig r = back.instances.value("main");
    QVERIFY(r.rr.is_active && r.rr.is_test);
    QCOMPARE(r.rr.x_api_key, QStringLiteral("key-1"));
    QCOMPARE(r.rr.timeout, 900);
    QVERIFY(r.lmchz.is_active);
    QCOMPARE(r.lmchz.url, QStringLiteral("10.0.0.5"));
    QCOMPARE(r.lmchz.port, 6000);
    QCOMPARE(r.lmchz.login, QStringLiteral("admin"));
    QCOMPARE(r.lmchz.password, QStringLiteral("secret"));
    QVERIFY(r.tspiot.is_active);
    QCOMPARE(r.tspiot.url, QStringLiteral("10.0.0.6"));
    QCOMPARE(r.tspiot.port, 51500);
    QCOMPARE(r.tspiot.api_version, 4);
    // The flags are checked on the configuration built from JSON, since the instance was put into
    // the first one after its construction.
    QVERIFY(back.isRrActive && back.isLmChzActive && back.isTsPiotActive);
    // Writing what was read gives the same object again, which also covers keys not compared one
    // by one above.
    QCOMPARE(back.toJSON(), config.toJSON());
}

void TstRuMarkingConfig::olderKeysReadAsWritten()
{
    // The older names online, offline and ts_piot fill rr, lmchz and tspiot. Inside them
    // "x-api-key" fills x_api_key and "ip" fills url.
    const RuMarkingConfig config(QJsonObject{
        {"main", QJsonObject{{"online", QJsonObject{{"is_active", true}, {"x-api-key", "k"}, {"timeout", 700}}},
                             {"offline", QJsonObject{{"ip", "10.1.1.1"}, {"port", 7000}, {"login", "l"}}},
                             {"ts_piot", QJsonObject{{"url", "10.1.1.2"}, {"api_version", 2}, {"is_active", true}}}}}});
    const RuMarkingConfig::InstanceConfig c = config.instances.value("main");
    QVERIFY(c.rr.is_active);
    QCOMPARE(c.rr.x_api_key, QStringLiteral("k"));
    QCOMPARE(c.rr.timeout, 700);
    QCOMPARE(c.lmchz.url, QStringLiteral("10.1.1.1"));
    QCOMPARE(c.lmchz.port, 7000);
    QCOMPARE(c.lmchz.login, QStringLiteral("l"));
    QCOMPARE(c.tspiot.url, QStringLiteral("10.1.1.2"));
    QCOMPARE(c.tspiot.api_version, 2);
    // The offline part has an address and a port but no is_active, so it stays off: being filled
    // in does not make a part active.
    QVERIFY(config.isRrActive && config.isTsPiotActive && !config.isLmChzActive);
}

QTEST_GUILESS_MAIN(TstRuMarkingConfig)
#include "tst_rumarkingconfig.moc"
