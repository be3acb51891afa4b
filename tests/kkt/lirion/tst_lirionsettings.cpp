/*
 * Checks the menu that LirionSettings fills: which items it adds, which errors validate() sets on
 * them, and which connection URI a Lirion::KktDevice gets from the saved values. Each test owns
 * its AMenu and calls add() before it looks up items, because the pointers from byName() are used
 * at once. The last test follows the whole path: menu values go through currRealSettings() into a
 * QJsonObject, and the device is constructed from that object.
 */
#include <QJsonObject>
#include <QTest>

#include "kkt/lirion/lirionkktdevice.h"
#include "kkt/lirion/lirionsettings.h"

class TstLirionSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemsOfANewRegister();
    void validation_data();
    void validation();
    void savedSettingsReachTheDevice();
};

void TstLirionSettings::itemsOfANewRegister()
{
    KktPrintingShared::AMenu menu;
    LirionSettings lirion;
    lirion.setVariant(&menu);
    // A null menu must not replace the one set before: the add() that follows still has to fill
    // `menu`, where the items are looked up below.
    lirion.setVariant(nullptr);
    lirion.add();
    lirion.reset();
    lirion.setAvailableSerialPorts({"/dev/ttyUSB0", "/dev/ttyS1"});

    // Only one item sits at the top level; byName() also reaches the items nested under it, such
    // as Port and ComFile.
    QCOMPARE(menu.size(), 1);
    KktPrintingShared::AMenuItem *port = menu.byName("Port");
    QCOMPARE(port->name(), QStringLiteral("Интерфейс"));
    QCOMPARE(port->value().toString(), QStringLiteral("COM"));
    QCOMPARE(port->variantNames(), (QStringList{"COM", "TCP/IP"}));
    KktPrintingShared::AMenuItem *comFile = menu.byName("ComFile");
    QCOMPARE(comFile->variantNames(), (QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}));
    QCOMPARE(comFile->value().toString(), QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(comFile->onlyVariants());
    KktPrintingShared::AMenuItem *baudRate = menu.byName("BaudRate");
    QCOMPARE(baudRate->value().toString(), QStringLiteral("115200"));
    QCOMPARE(baudRate->realValue().toInt(), 115200);
    QCOMPARE(baudRate->variantNames().size(), 11);
    QCOMPARE(baudRate->variantNames().first(), QStringLiteral("1200"));
    QCOMPARE(baudRate->variantNames().last(), QStringLiteral("921600"));
    QCOMPARE(baudRate->usefulLevel(), Extended);
    QCOMPARE(menu.byName("IPPort")->value().toString(), QStringLiteral("7778"));
    QVERIFY(!menu.byName("IPAddress")->value().toString().isEmpty());

    // With the serial interface chosen the saved settings hold its items.
    const QMap<QString, QVariant> saved = menu.currRealSettings();
    QCOMPARE(saved.value("Port").toString(), QStringLiteral("COM"));
    QCOMPARE(saved.value("ComFile").toByteArray(), QByteArray("/dev/ttyUSB0"));
    // IPAddress was shown above to have a value, so it is left out because of the chosen interface
    // and not because it is empty.
    QVERIFY(!saved.contains("IPAddress"));

    // An empty list has to clear the chosen port along with the variants. The pointer taken
    // earlier is used again, so the item must be updated in place.
    lirion.setAvailableSerialPorts({});
    QVERIFY(comFile->variantsIsEmpty());
    QCOMPARE(comFile->value().toString(), QString());
}

void TstLirionSettings::validation_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ipPort");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("addressError");
    QTest::addColumn<QString>("portError");

    QTest::newRow("defaults") << "COM" << "192.168.1.10" << "7778" << true << "" << "";
    QTest::newRow("address emptied") << "TCP/IP" << "" << "7778" << false << "Не задан IP адресс" << "";
    QTest::newRow("both emptied") << "TCP/IP" << "" << "" << false << "Не задан IP адресс" << "Не задан порт";
    // The port number is required even when COM is chosen.
    QTest::newRow("port emptied under COM") << "COM" << "10.0.0.2" << "" << false << "" << "Не задан порт";
}

void TstLirionSettings::validation()
{
    QFETCH(QString, port);
    QFETCH(QString, address);
    QFETCH(QString, ipPort);
    QFETCH(bool, valid);
    QFETCH(QString, addressError);
    QFETCH(QString, portError);

    KktPrintingShared::AMenu menu;
    LirionSettings lirion(&menu);
    lirion.add();
    menu.byName("Port")->setValue(port);
    menu.byName("IPAddress")->setValue(address);
    menu.byName("IPPort")->setValue(ipPort);
    QCOMPARE(lirion.validate(), valid);
    QCOMPARE(menu.byName("IPAddress")->errorText(), addressError);
    QCOMPARE(menu.byName("IPPort")->errorText(), portError);

    // Without a menu validate() has to report failure instead of reaching for items.
    QVERIFY(!LirionSettings().validate());
}

void TstLirionSettings::savedSettingsReachTheDevice()
{
    KktPrintingShared::AMenu menu;
    LirionSettings lirion(&menu);
    lirion.add();
    lirion.reset();
    // No setValue() is needed for ComFile: the first port of the list becomes its value and turns
    // up in the URI below.
    lirion.setAvailableSerialPorts({"/dev/ttyS3"});
    menu.byName("BaudRate")->setValue(QStringLiteral("9600"));

    const QJsonObject serial = QJsonObject::fromVariantMap(menu.currRealSettings());
    // The rate is set as the text "9600", saved as a number, and given back by the driver as text.
    QVERIFY(serial.value("BaudRate").isDouble());
    Lirion::KktDevice viaSerial(serial);
    QCOMPARE(viaSerial.driver().baudRate(), QStringLiteral("9600"));
    QCOMPARE(viaSerial.driver().uri(), QStringLiteral("serial:///dev/ttyS3?timeout=1500&protocol=v1&baudrate=9600"));

    // The same menu is switched to the network. IPPort is not set here, so the 7778 in the URI is
    // the default, and the serial path and baud rate must not appear in it.
    menu.byName("Port")->setValue(QStringLiteral("TCP/IP"));
    menu.byName("IPAddress")->setValue(QStringLiteral("10.1.2.3"));
    const QJsonObject tcp = QJsonObject::fromVariantMap(menu.currRealSettings());
    QCOMPARE(tcp.value("Port").toString(), QStringLiteral("TCP/IP"));
    Lirion::KktDevice viaTcp(tcp);
    QCOMPARE(viaTcp.driver().uri(), QStringLiteral("tcp://10.1.2.3:7778?timeout=30000&plain_transfer=auto"));
}

QTEST_GUILESS_MAIN(TstLirionSettings)
#include "tst_lirionsettings.moc"
