#include <QTest>

#include "services/remotecontrol/remotecontrolconfig.h"

class TstRemoteControlConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromStored_data();
    void fromStored();
    void copies();
};

void TstRemoteControlConfig::fromStored_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonObject defaults{{"enabled", true},
                               {"host", RemoteControlConfig::defaultHost()},
                               {"apiToken", "Qa7TkWp3Rx9Lm2Vn8Cz4Hy6Jd1E="},
                               {"udp_port", 5000},
                               {"type_connection", "udp"}};
    QTest::newRow("empty") << QByteArray("{}") << defaults;
    QTest::newRow("invalid") << QByteArray("{") << defaults;
    QTest::newRow("wrong types")
        << QByteArray(R"({"enabled": 0, "token": 5, "udp_port": "5001", "type_connection": null})")
        << defaults;
    QTest::newRow("values")
        << QByteArray(R"({"enabled": false, "host": "http://10.0.0.1:9000", "token": "t",
                          "udp_port": 5100, "type_connection": "websocket"})")
        << QJsonObject{{"enabled", false}, {"host", "http://10.0.0.1:9000"}, {"apiToken", "t"},
                       {"udp_port", 5100}, {"type_connection", "websocket"}};
}

void TstRemoteControlConfig::fromStored()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonObject, expected);
    const RemoteControlConfig config(IConfig::objectFromStored(stored));
    QCOMPARE(config.toJSON(), expected);
    QCOMPARE(config.name(), QStringLiteral("remote-control-config"));
    QCOMPARE(RemoteControlConfig().toJSON(), RemoteControlConfig(QJsonObject()).toJSON());
}

void TstRemoteControlConfig::copies()
{
    const RemoteControlConfig config(IConfig::objectFromStored(R"({"token": "secret", "udp_port": 1})"));
    RemoteControlConfig copy;
    QVERIFY(!(copy == config));
    copy = config;
    QCOMPARE(copy.token, QStringLiteral("secret"));
    QCOMPARE(copy.toJSON(), config.toJSON());
}

QTEST_GUILESS_MAIN(TstRemoteControlConfig)
#include "tst_remotecontrolconfig.moc"
