#include <QTest>

#include <memory>

#include "fiscalsalesupport.h"

#include "../../../../kkt/nordek/nordekemulator.h"
#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordekkktdevice.h"

using namespace kktlisttest;
using nordektest::NordekEmulator;
using testsupport::waitForFinished;

// A sale through the fiscal service to a Nordek register on the emulator:
// the register list builds the register from its row, the sale goes out as
// the register's commands, and the fiscal data of its answer is stored with
// the receipt.
class TstNordekFiscalSale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saleStoresTheRegistersFiscalData();
    void refusedSaleStoresNothing();
    void lostSaleAnswerIsTheUnknownOutcome();
    void busyRegisterIsNotRebuiltByAShiftElsewhere();

private:
    QSqlDatabase db() const { return m_sale.database(); }
    Nordek::KktDevice *nordek() const
    {
        return dynamic_cast<Nordek::KktDevice *>(m_kktService->factory()->byUuid(QStringLiteral("n1")));
    }
    Receipt sale() const
    {
        Receipt r;
        r.uuid = QStringLiteral("r1");
        r.legal_entity_uuid = QStringLiteral("le-10");
        return r;
    }

    std::unique_ptr<NordekEmulator> m_kkt;
    fiscalsaletest::FiscalSale m_sale;
    // The fixture's services, under the names the tests use.
    std::unique_ptr<Kkt::Service> &m_kktService = m_sale.kktService;
    std::unique_ptr<FiscalKktService> &m_service = m_sale.service;
};

void TstNordekFiscalSale::init()
{
    m_kkt = std::make_unique<NordekEmulator>();
    QVERIFY(m_kkt->listenTcp());
    QVERIFY(m_sale.start("n1", "Nordek", "nordek",
                         {{"interface", "tcp/ip"},
                          {"ip", "127.0.0.1"},
                          {"ip_port", QString::number(m_kkt->port())},
                          {"time_zone", 2}},
                         2));
}

void TstNordekFiscalSale::cleanup()
{
    m_sale.stop();
    m_kkt.reset();
}

void TstNordekFiscalSale::saleStoresTheRegistersFiscalData()
{
    m_kkt->answers["<DO CHECK='CLOSE'/>"] =
        "<OK CHECK='4' TOTAL='45000' FD='77' FP='3912445566' DATE='2026-06-01' TIME='12:00:00'/>";
    Receipt r;
    r.uuid = QStringLiteral("r1");
    r.legal_entity_uuid = QStringLiteral("le-10");
    r.taxation = QStringLiteral("osn");
    QCOMPARE(failureOf(m_service->standardSell(r, {{"type", true}, {"phone", "+7 (900) 123-45-67"}})),
             QStringLiteral("<ok>"));
    QVERIFY(m_kkt->commands.contains("<SET CASHIER='Петров Пётр' INN='7701'/>"));
    QVERIFY(m_kkt->commands.contains("<ADD DATA=''><T1008>+79001234567</T1008></ADD>"));
    QVERIFY(m_kkt->commands.contains("<DO CHECK='PAY' PA='0' PB='45000'/>"));
    QCOMPARE(m_kkt->commands.count("<DO CHECK='CLOSE'/>"), 1);

    const QSqlRecord row = firstRow(db(), "SELECT * FROM receipt_fiscal");
    QCOMPARE(row.value("receipt_uuid").toString(), QStringLiteral("r1"));
    QCOMPARE(row.value("kkt_doc_number").toInt(), 77);
    QCOMPARE(row.value("kkt_doc_sign").toString(), QStringLiteral("3912445566"));
    QCOMPARE(row.value("kkt_receipt_number").toInt(), 4);
    QCOMPARE(row.value("kkt_total").toLongLong(), 45000);
}

void TstNordekFiscalSale::refusedSaleStoresNothing()
{
    m_kkt->answers["<DO CHECK='CLOSE'/>"] = "<ERROR No='121'/>";
    Receipt r;
    r.uuid = QStringLiteral("r1");
    r.legal_entity_uuid = QStringLiteral("le-10");
    QCOMPARE(failureOf(m_service->standardSell(r, {})),
             QStringLiteral("Ошибка: расчет стоимости по чеку превысил сумму оплат "));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 0);
    QVERIFY(!m_kkt->commands.contains("<PRINT/>"));
}

void TstNordekFiscalSale::lostSaleAnswerIsTheUnknownOutcome()
{
    m_kkt->faults["<DO CHECK='CLOSE'/>"] = NordekEmulator::Fault::Silence;
    QVERIFY(nordek());
    nordek()->transport()->setAnswerTimeout(400);
    QCOMPARE(failureOf(m_service->standardSell(sale(), {})), Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 0);
    QCOMPARE(m_kkt->commands.count("<DO CHECK='CLOSE'/>"), 1);
    // The document state is the next thing the register gets.
    QTRY_VERIFY(m_kkt->commands.lastIndexOf("<GET DOC='0'/>") > m_kkt->commands.indexOf("<DO CHECK='CLOSE'/>"));
    QCOMPARE(m_kkt->commands.value(m_kkt->commands.indexOf("<DO CHECK='CLOSE'/>") + 1), QStringLiteral("<GET DOC='0'/>"));
    // Its journal row carries the mark, and its repeat is refused.
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE name = 'Sell' AND completed_at > 0"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE name = 'Sell'");
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.value("answer").toByteArray())));
    QVERIFY(QJsonDocument::fromJson(row.value("body").toByteArray()).object().value("commands").isArray());
    const QFuture<QStringList> repeat = m_kktService->repeatByUuid(row.value("uuid").toString());
    QVERIFY(waitForFinished(repeat));
    QCOMPARE(repeat.result(), (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
    QTest::qWait(200);
    QCOMPARE(m_kkt->commands.count("<DO CHECK='CLOSE'/>"), 1);
}

void TstNordekFiscalSale::busyRegisterIsNotRebuiltByAShiftElsewhere()
{
    FakeFamily family;
    QVERIFY(insertKktRow(db(), "o1", "Другая", QVariant(), "ostrel", {}, 0, 0));
    QVERIFY(waitForFinished(m_kktService->factory()->update()));
    QTRY_COMPARE(m_kktService->kktCount(), 2);
    QTRY_VERIFY(nordek() && nordek()->isIdle());
    const QPointer<Kkt::IDevice> talker = nordek();
    // The sale's last command is not answered for a while: the register is
    // busy. Long enough for the shift and the reload below to come while it
    // waits, also on a busy machine.
    m_kkt->faults["<DO CHECK='CLOSE'/>"] = NordekEmulator::Fault::Silence;
    nordek()->transport()->setAnswerTimeout(8000);
    QFuture<void> sold = m_service->standardSell(sale(), {});
    QTRY_VERIFY(m_kkt->commands.contains("<DO CHECK='CLOSE'/>"));
    // A shift opened on the other register reloads the list meanwhile.
    m_kktService->openKKtShift(QStringLiteral("o1"), QJSValue());
    QTRY_COMPARE(m_kktService->factory()->pendingRebuildCount(), 1);
    QCOMPARE(m_kktService->factory()->byUuid("n1"), talker.data());
    const int sent = int(m_kkt->commands.size());
    QVERIFY(waitForFinished(sold, 30000));
    // No second object spoke to the register while the sale ran: after the
    // CLOSE came only the state read of the same object.
    QCOMPARE(m_kkt->commands.at(sent - 1), QStringLiteral("<DO CHECK='CLOSE'/>"));
    QTRY_VERIFY(m_kkt->commands.size() > sent);
    QCOMPARE(m_kkt->commands.at(sent), QStringLiteral("<GET DOC='0'/>"));
    // Idle again: rebuilt from its row.
    QTRY_VERIFY(!talker);
    QTRY_VERIFY(nordek() != nullptr);
    QCOMPARE(m_kktService->factory()->pendingRebuildCount(), 0);
}

QTEST_MAIN(TstNordekFiscalSale)
#include "tst_nordekfiscalsale.moc"
