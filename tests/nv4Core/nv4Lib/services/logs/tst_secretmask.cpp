#include <QJsonDocument>
#include <QTest>

#include "services/logs/logger.h"
#include "services/logs/secretmask.h"
#include "services/printing/printconfig.h"
#include "services/remotecontrol/remotecontrolconfig.h"
#include "services/syncdb/mqttconfig.h"

class TstSecretMask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secretKeys_data();
    void secretKeys();
    void jsonObject();
    void variantMap();
    void text_data();
    void text();
    void composedRecord();
    void configurationRecords();
};

void TstSecretMask::secretKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("secret");
    for (const char *k : {"code", "pin", "password", "token", "private_key", "x-api-key", "PIN",
                          "X-Api-Key", "wifi_password", "refresh_token", "access_token", "authkey",
                          "apiToken", "wifiPassword", "rsaPrivateKey", "x-auth-token", "Token"})
        QTest::newRow(k) << QString::fromLatin1(k) << true;
    for (const char *k : {"barcode", "markcode", "currency_code", "name", "pinned", "tokens",
                          "password_hint", "op", "uuid", "mytoken", "APITOKEN"})
        QTest::newRow(k) << QString::fromLatin1(k) << false;
}

void TstSecretMask::secretKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, secret);
    QCOMPARE(SecretMask::isSecretKey(key), secret);
}

void TstSecretMask::jsonObject()
{
    const QJsonObject args{{"pin", "1234"},
                           {"uuid", "u-1"},
                           {"nested", QJsonObject{{"token", 55}, {"name", "n"}}},
                           {"list", QJsonArray{QJsonObject{{"password", "p"}}, "plain"}},
                           {"code", QJsonObject{{"inner", 1}}}};
    const QJsonObject masked = SecretMask::masked(args);
    QCOMPARE(masked,
             (QJsonObject{{"pin", "***"},
                          {"uuid", "u-1"},
                          {"nested", QJsonObject{{"token", "***"}, {"name", "n"}}},
                          {"list", QJsonArray{QJsonObject{{"password", "***"}}, "plain"}},
                          {"code", "***"}}));
    // The original is untouched.
    QCOMPARE(args.value("pin").toString(), QStringLiteral("1234"));
}

void TstSecretMask::variantMap()
{
    const QVariantMap map{{"login", "admin"},
                          {"password", "Tselmuv5"},
                          {"inner", QVariantMap{{"private_key", "k"}}},
                          {"items", QVariantList{QVariantMap{{"pin", 1}}, 2}}};
    const QVariantMap masked = SecretMask::masked(map);
    QCOMPARE(masked.value("login").toString(), QStringLiteral("admin"));
    QCOMPARE(masked.value("password").toString(), QStringLiteral("***"));
    QCOMPARE(masked.value("inner").toMap().value("private_key").toString(), QStringLiteral("***"));
    QCOMPARE(masked.value("items").toList().at(0).toMap().value("pin").toString(), QStringLiteral("***"));
    QCOMPARE(masked.value("items").toList().at(1).toInt(), 2);
}

void TstSecretMask::text_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("key=value words") << "[FLOW] name=auth pin=1234 status=ok"
                                     << "[FLOW] name=auth pin=*** status=ok";
    QTest::newRow("quoted value") << "password=\"a b\" next=1" << "password=\"***\" next=1";
    QTest::newRow("query string") << "host?token=abc&x=1" << "host?token=***&x=1";
    QTest::newRow("json text") << R"({"pin":"1234","name":"n","code": 77})"
                               << R"({"pin":"***","name":"n","code": ***})";
    QTest::newRow("debug-quoted json")
        << R"(args="{\"password\":\"p w\",\"a\":1}")" << R"(args="{\"password\":\"***\",\"a\":1}")";
    QTest::newRow("header") << "X-Api-Key: abc123" << "X-Api-Key: ***";
    QTest::newRow("suffix key") << "wifi_password=guest" << "wifi_password=***";
    QTest::newRow("camel case key") << R"({"apiToken":"Qa7","host":"h"})" << R"({"apiToken":"***","host":"h"})";
    QTest::newRow("camel case needs the capital") << "mytoken=1 apitoken=2" << "mytoken=1 apitoken=2";
    QTest::newRow("longer word untouched") << "barcode=460 markcode=abc" << "barcode=460 markcode=abc";
    QTest::newRow("nothing secret") << "[DB] op=migrate status=ok" << "[DB] op=migrate status=ok";
}

void TstSecretMask::text()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(SecretMask::maskedText(input), expected);
}

void TstSecretMask::composedRecord()
{
    // The way a call site composes a record from command arguments.
    const QJsonObject args{{"pin_code", "0000"}, {"uuid", "x"}};
    const QString record = NV_LOG_TEXT("[FLOW] name=" << QStringLiteral("auth_pin_code") << " args="
                                                      << SecretMask::masked(args));
    QVERIFY(!record.contains(QStringLiteral("0000")));
    QVERIFY(record.contains(QStringLiteral("***")));
    const QString fromText = NV_LOG_TEXT(
        "[FLOW] args=" << QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
    QVERIFY(fromText.contains(QStringLiteral("0000")));
    QVERIFY(!SecretMask::maskedText(fromText).contains(QStringLiteral("0000")));
}

void TstSecretMask::configurationRecords()
{
    // The built-in credentials of the records never reach a record composed
    // from their JSON forms.
    const QJsonObject mqtt = SecretMask::masked(MqttConfig(QJsonObject()).toJSON());
    QCOMPARE(mqtt.value("password").toString(), QStringLiteral("***"));
    QCOMPARE(mqtt.value("login").toString(), QStringLiteral("admin"));
    const QJsonObject relay = SecretMask::masked(RemoteControlConfig().toJSON());
    QCOMPARE(relay.value("apiToken").toString(), QStringLiteral("***"));
    QCOMPARE(relay.value("udp_port").toInt(), 5000);
    PrintConfig print;
    print.wifi_password = QStringLiteral("guest-pass");
    QCOMPARE(SecretMask::masked(print.toJSON()).value("wifi_password").toString(), QStringLiteral("***"));

    const QString record = SecretMask::maskedText(NV_LOG_TEXT("[ENV] mqtt=" << MqttConfig(QJsonObject()).toJSON()
                                                              << " relay=" << RemoteControlConfig().toJSON()));
    QVERIFY(!record.contains(MqttConfig::defaultPassword()));
    QVERIFY(!record.contains(RemoteControlConfig::defaultToken()));
}

QTEST_GUILESS_MAIN(TstSecretMask)
#include "tst_secretmask.moc"
