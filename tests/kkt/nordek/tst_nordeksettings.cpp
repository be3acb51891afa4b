/*
 * Checks the settings menu that NordekSettings builds: which items it adds, what each one shows,
 * and which raw value is saved for it. The tests create a menu, attach it to a NordekSettings,
 * call add() to fill it, then read items back through byName() and currRealSettings(). The menu is
 * the only state both sides share, so an edit made on a menu item is what validate() and reset()
 * work with. An item keeps a shown text apart from its real value, and the tests compare both.
 */
#include <QHostAddress>
#include <QTest>

#include "kkt/nordek/nordeksettings.h"

class TstNordekSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemsAndDefaults();
    void timeZoneChoices();
    void resetSerialPortsAndValidation();
};

void TstNordekSettings::itemsAndDefaults()
{
    KktPrintingShared::AMenu menu;
    NordekSettings nordek;
    nordek.setVariant(&menu);
    // A null menu does not detach the one set before: add() below still fills it.
    nordek.setVariant(nullptr);
    nordek.add();
    QCOMPARE(menu.size(), 2);
    QCOMPARE(menu.items().at(0).realName(), QStringLiteral("interface"));
    QCOMPARE(menu.items().at(1).realName(), QStringLiteral("time_zone"));
    KktPrintingShared::AMenuItem *interfaceItem = menu.byName("interface");
    QCOMPARE(interfaceItem->name(), QStringLiteral("Интерфейс"));
    QCOMPARE(interfaceItem->variantNames(), QStringList{"TCP/IP"});
    const KktPrintingShared::AMenu tcp = interfaceItem->subMenu("TCP/IP");
    QCOMPARE(tcp.size(), 2);
    QCOMPARE(tcp.items().at(0).realName(), QStringLiteral("ip"));
    QCOMPARE(tcp.items().at(0).name(), QStringLiteral("IP адрес"));
    QCOMPARE(tcp.items().at(1).realName(), QStringLiteral("ip_port"));
    QCOMPARE(tcp.items().at(1).name(), QStringLiteral("IP порт"));

    // Saved unchanged: TCP to this host's address, port 32040, UTC+3.
    const QMap<QString, QVariant> saved = menu.currRealSettings();
    QCOMPARE(saved.value("interface").toString(), QStringLiteral("tcp/ip"));
    QCOMPARE(saved.value("ip").toString(), QHostAddress(QHostAddress::LocalHost).toString());
    QCOMPARE(saved.value("ip_port").toString(), QStringLiteral("32040"));
    // The saved number is the UTC offset less one, so the default UTC+3 is stored as 2.
    QCOMPARE(saved.value("time_zone").toInt(), 2);
    QCOMPARE(menu.byName("time_zone")->value().toString(), QStringLiteral("Часовая зона UTC+3"));
    QCOMPARE(nordek.defaults().value("baud_rate").toString(), QStringLiteral("115200"));
}

void TstNordekSettings::timeZoneChoices()
{
    KktPrintingShared::AMenu menu;
    NordekSettings nordek(&menu);
    nordek.add();
    KktPrintingShared::AMenuItem *zone = menu.byName("time_zone");
    // UTC+2 to UTC+12 gives 11 choices. By the same offset-less-one rule UTC+7 is stored as 6 and
    // UTC+12 as 11.
    QCOMPARE(zone->variantNames().size(), 11);
    QCOMPARE(zone->variantNames().first(), QStringLiteral("Часовая зона UTC+2"));
    QCOMPARE(zone->variantNames().last(), QStringLiteral("Часовая зона UTC+12"));
    zone->setValue(QStringLiteral("Часовая зона UTC+7"));
    QCOMPARE(zone->realValue().toInt(), 6);
    QCOMPARE(menu.currRealSettings().value("time_zone").toInt(), 6);
    zone->setValue(QStringLiteral("Часовая зона UTC+12"));
    QCOMPARE(zone->realValue().toInt(), 11);
}

void TstNordekSettings::resetSerialPortsAndValidation()
{
    KktPrintingShared::AMenu menu;
    NordekSettings nordek(&menu);
    nordek.add();
    menu.byName("ip")->setValue(QString());
    menu.byName("ip_port")->setValue(QStringLiteral("1"));
    menu.byName("time_zone")->setValue(QStringLiteral("Часовая зона UTC+9"));
    QVERIFY(nordek.validate());
    nordek.reset();
    QCOMPARE(menu.byName("ip")->value().toString(), QHostAddress(QHostAddress::LocalHost).toString());
    QCOMPARE(menu.byName("ip_port")->value().toString(), QStringLiteral("32040"));
    // After reset() the shown value is itself the number 2, while after add() it is the text for
    // UTC+3. Both forms give the real value 2.
    QCOMPARE(menu.byName("time_zone")->value().toInt(), 2);
    QCOMPARE(menu.byName("time_zone")->realValue().toInt(), 2);

    // No serial-port item: the port list changes nothing.
    const QJsonObject before = menu.toJson();
    nordek.setAvailableSerialPorts({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    QCOMPARE(menu.toJson(), before);
    KktPrintingShared::AMenu withPort;
    // This menu is filled by hand and add() is not called, so "com_file" is its only item. The
    // ports become its choices and the first of them its value.
    withPort.addMenuItem("Порт", QString(), "com_file");
    NordekSettings serial(&withPort);
    serial.setAvailableSerialPorts({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    QCOMPARE(withPort.byName("com_file")->variantNames(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0"}));
    QCOMPARE(withPort.byName("com_file")->value().toString(), QStringLiteral("/dev/ttyS0"));
}

// Only a QCoreApplication is started, so the test needs no display. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TstNordekSettings)
#include "tst_nordeksettings.moc"
