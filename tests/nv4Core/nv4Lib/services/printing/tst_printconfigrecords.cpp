/*
 * Checks that PrintConfig and TipsConfig read stored JSON leniently and write it back with a fixed
 * set of keys. Stored bytes go through IConfig::objectFromStored() into a record, and toJSON() is
 * compared with the full expected object, so a missing, extra or mistyped key shows up. Copying,
 * assignment and equality are checked on the same records.
 */
#include <QTest>

#include "services/printing/printconfig.h"
#include "services/printing/tipsconfig.h"

class TstPrintConfigRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printConfig_data();
    void printConfig();
    void tipsConfig_data();
    void tipsConfig();
    void copies();
};

void TstPrintConfigRecords::printConfig_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonObject>("expected");
    // What a record holds when a key is missing or has the wrong type: false for flags, empty text
    // for strings.
    const QJsonObject defaults{{"is_print_point_name", false}, {"is_print_point_address", false},
                               {"is_print_wifi", false}, {"wifi_name", ""}, {"wifi_password", ""}};
    QTest::newRow("empty") << QByteArray("{}") << defaults;
    // Values are not converted: the text "true" is no boolean and 5 is no string, so both fall
    // back to the defaults.
    QTest::newRow("wrong types") << QByteArray(R"({"is_print_wifi": "true", "wifi_name": 5})") << defaults;
    // The unknown key "other" is dropped, and the absent address flag is still written out as
    // false.
    QTest::newRow("values")
        << QByteArray(R"({"is_print_point_name": true, "is_print_wifi": true, "wifi_name": "guest",
                          "wifi_password": "pw", "other": 1})")
        << QJsonObject{{"is_print_point_name", true}, {"is_print_point_address", false},
                       {"is_print_wifi", true}, {"wifi_name", "guest"}, {"wifi_password", "pw"}};
}

void TstPrintConfigRecords::printConfig()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonObject, expected);
    QCOMPARE(PrintConfig(IConfig::objectFromStored(stored)).toJSON(), expected);
    QCOMPARE(PrintConfig().toJSON(), PrintConfig(QJsonObject()).toJSON());
    QCOMPARE(PrintConfig().name(), QStringLiteral("print-config"));
}

void TstPrintConfigRecords::tipsConfig_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("active as text")
        << QByteArray(R"({"is_active": "true"})")
        << QJsonObject{{"is_active", false}, {"type", ""}, {"general_code", ""}, {"command_code", ""}};
    // An active record without a type is kept as it is; a missing type does not switch is_active
    // off.
    QTest::newRow("no type")
        << QByteArray(R"({"is_active": true, "general_code": "g"})")
        << QJsonObject{{"is_active", true}, {"type", ""}, {"general_code", "g"}, {"command_code", ""}};
    QTest::newRow("all")
        << QByteArray(R"({"is_active": true, "type": "sber", "general_code": "g", "command_code": "c"})")
        << QJsonObject{{"is_active", true}, {"type", "sber"}, {"general_code", "g"}, {"command_code", "c"}};
}

void TstPrintConfigRecords::tipsConfig()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonObject, expected);
    const TipsConfig config(IConfig::objectFromStored(stored));
    QCOMPARE(config.toJSON(), expected);
    QCOMPARE(config.name(), QStringLiteral("tips-config"));
    // A stored record equal to the one in force compares equal.
    QVERIFY(config == TipsConfig(expected));
}

void TstPrintConfigRecords::copies()
{
    const TipsConfig tips(IConfig::objectFromStored(R"({"is_active": true, "type": "plavno", "command_code": "c"})"));
    // Built empty and then assigned, so that the assignment operator is tested and not the copy
    // constructor, which the PrintConfig copy below covers.
    TipsConfig tipsCopy;
    tipsCopy = tips;
    QCOMPARE(tipsCopy.toJSON(), tips.toJSON());
    const PrintConfig print(IConfig::objectFromStored(R"({"is_print_point_address": true, "wifi_password": "x"})"));
    const PrintConfig printCopy(print);
    QCOMPARE(printCopy.toJSON(), print.toJSON());
    // Guards against an equality operator that ignores the fields and calls any two records equal.
    QVERIFY(!(printCopy == PrintConfig()));
}

QTEST_GUILESS_MAIN(TstPrintConfigRecords)
#include "tst_printconfigrecords.moc"
