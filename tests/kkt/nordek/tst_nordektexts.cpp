// Texts from data through a Nordek register over TCP, against the register
// stand-in on a loopback address of these tests' own: what the register
// reads as the cashier's name and the line's name.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/receiptitems.h"
#include "nordekemulator.h"
#include "nordeksale.h"

using nordektest::NordekEmulator;
using PromiseAnswer = Kkt::IDevice::PromiseAnswer;

namespace {

const QString nordekTextsAddress = QStringLiteral("127.0.110.3");

// Waits by way of the helper shared with the other register tests. The time-out is generous
// because a whole receipt, with a connection for every command, runs within it.
template<typename T>
bool nordekTextsWait(const QFuture<T> &future, int timeoutMs = 8000)
{
    return nordektest::waitFor(future, timeoutMs);
}

} // namespace

class TstNordekTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saleTextsOverTcp_data();
    void saleTextsOverTcp();
};

void TstNordekTexts::saleTextsOverTcp_data()
{
    QTest::addColumn<QString>("text");
    // The cashier's and the line's name as the register reads them.
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("name");
    // The paths of the fields that the device reports as shortened, in the order expected in its
    // answer. An empty array means that no warning was given.
    QTest::addColumn<QJsonArray>("shortened");
    // Replacing a character is not shortening: the text changes, but no field is reported.
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << QStringLiteral("Пицца ? ok")
                           << QStringLiteral("Пицца ? ok") << QJsonArray();
    QTest::newRow("outside Windows-1251") << QStringLiteral("Crème ā 中 ş ok") << QStringLiteral("Cr?me ? ? ? ok")
                                          << QStringLiteral("Cr?me ? ? ? ok") << QJsonArray();
    // 0x17 is the transport's piece separator.
    const QString control = QStringLiteral("Чай") + QChar(0) + QStringLiteral("с") + QChar(0x17)
                            + QStringLiteral("лимоном\r\nok");
    // The line break is two characters, CR and LF, yet a single blank is expected for the pair,
    // while the lone zero and 0x17 give one blank each.
    QTest::newRow("control bytes") << control << QStringLiteral("Чай с лимоном ok")
                                   << QStringLiteral("Чай с лимоном ok") << QJsonArray();
    const QString escaped =
        QStringLiteral("X&apos;/&gt;&lt;DO CHECK=&apos;CANCEL&apos;/&gt; &quot;q&quot; &lt;b&gt; &amp; &lt;i&gt;");
    QTest::newRow("command-like text") << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>") << escaped
                                       << escaped << QJsonArray();
    // A Cyrillic letter takes two bytes in UTF-8, so this row shows that the limits of 64 and 128
    // count characters. Counted in bytes, only 32 and 64 letters would remain.
    QTest::newRow("300 characters") << QString(300, QChar(0x0416)) << QString(64, QChar(0x0416))
                                    << QString(128, QChar(0x0416))
                                    << QJsonArray{QStringLiteral("cashierName"), QStringLiteral("items[0].name")};
}

void TstNordekTexts::saleTextsOverTcp()
{
    QFETCH(QString, text);
    QFETCH(QString, cashier);
    QFETCH(QString, name);
    QFETCH(QJsonArray, shortened);
    NordekEmulator kkt;
    // Port 0 lets the system choose a free port. The device has to be given the real number, which
    // is why its settings are built after this call.
    QVERIFY(kkt.listenTcp(0, QHostAddress(nordekTextsAddress)));
    // The key is written with apostrophes because the register sees a command only after the
    // driver has swapped the quotes.
    kkt.answers["<DO CHECK='CLOSE'/>"] =
        "<OK CHECK='5' TOTAL='15000' FD='301' FP='1234567890' DATE='2026-06-01' TIME='12:00:00'/>";
    Nordek::KktDevice device(QJsonObject{{"type", "nordek"},
                                         {"name", "Nordek texts"},
                                         {"interface", "tcp/ip"},
                                         {"ip", nordekTextsAddress},
                                         {"ip_port", QString::number(kkt.port())}});
    // The same text is both the name of the only line and the cashier's name, so one receipt
    // checks both limits.
    const QFuture<PromiseAnswer> future = device.addTask(QSharedPointer<nordektest::CashSale>::create(QList<nordektest::SaleLine>{{text, 15000}}, text));
    QVERIFY(nordekTextsWait(future));
    QCOMPARE(future.result().errorCode, 0);
    // A missing "warnings" object reads as an empty array here, so rows without shortening pass
    // whether the key is absent or its list is empty.
    QCOMPARE(future.result().answer.object().value("warnings").toObject().value("textShortened").toArray(), shortened);

    // The receipt's commands as built, none added or cut by the texts.
    QCOMPARE(kkt.commands.size(), 10);
    // The sale sets no cashier INN, and the attribute is sent empty instead of being left out.
    // Goods are at index 3 below, as there is no contact command.
    QCOMPARE(kkt.commands.at(0), QStringLiteral("<SET CASHIER='%1' INN=''/>").arg(cashier));
    QCOMPARE(kkt.commands.at(3),
             QStringLiteral("<ADD Item='1' Tax='1' Price='15000' Unit='0' Type='1'><Name>%1</Name></ADD>").arg(name));
    // std::as_const keeps the range loop from detaching the Qt container, which would copy the
    // list.
    for (const QString &command : std::as_const(kkt.commands)) {
        for (const QChar c : command)
            QVERIFY2(c.unicode() >= 0x20, qPrintable(command));
    }
}

QTEST_GUILESS_MAIN(TstNordekTexts)
#include "tst_nordektexts.moc"
