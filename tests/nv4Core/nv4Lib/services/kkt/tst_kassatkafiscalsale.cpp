#include <QTest>

#include <memory>

#include "fiscalsalesupport.h"
#include "httptestsupport.h"

using namespace kktlisttest;
using testsupport::waitForFinished;

// A sale through the fiscal service to a Kassatka register played by a
// local HTTP server, and the repeat of its journal row: what a server error
// in front of the register means for the cashier and for the repeat.
class TstKassatkaFiscalSale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void serverErrorAfterTheSale_data();
    void serverErrorAfterTheSale();

private:
    QSqlDatabase db() const { return m_sale.database(); }
    static QByteArray complex() { return QByteArrayLiteral("/fr/api/v2/Complex"); }

    std::unique_ptr<httptest::HttpServer> m_register;
    fiscalsaletest::FiscalSale m_sale;
};

void TstKassatkaFiscalSale::init()
{
    m_register = std::make_unique<httptest::HttpServer>();
    QVERIFY(m_register->isListening());
    QVERIFY(m_sale.start("k1", "Kassatka", "kassatka", {{"address", m_register->url(QString()).toString()}}));
    QTRY_VERIFY(m_sale.kktService->factory()->kkt(0)->kktConnected());
}

void TstKassatkaFiscalSale::cleanup()
{
    m_sale.stop();
    m_register.reset();
}

void TstKassatkaFiscalSale::serverErrorAfterTheSale_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("unknown");
    // A proxy's page in front of the register: it may have made the receipt.
    for (int status : {500, 502, 504})
        QTest::addRow("HTTP %d", status) << status << true;
    // The register's server did not take the request.
    for (int status : {400, 401, 404})
        QTest::addRow("HTTP %d", status) << status << false;
}

void TstKassatkaFiscalSale::serverErrorAfterTheSale()
{
    QFETCH(int, status);
    QFETCH(bool, unknown);
    m_register->route("POST", complex(),
                      httptest::Reply::raw(status, QByteArrayLiteral("<html><body><h1>Bad Gateway</h1></body></html>")));
    const QString refusal = QStringLiteral("ККТ ответила ошибкой HTTP %1").arg(status);
    QCOMPARE(failureOf(m_sale.service->standardSell(m_sale.sale(), {})),
             unknown ? Kkt::IDevice::outcomeUnknownText() : refusal);
    QCOMPARE(m_register->count("POST", complex()), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 0);

    // The journal row: marked when the outcome is unknown.
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE name = 'Sell' AND completed_at > 0"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE name = 'Sell'");
    QCOMPARE(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.value("answer").toByteArray())), unknown);
    QCOMPARE(row.value("error_message").toString(), refusal);

    // Its repeat: never for an unknown outcome; once for a refusal.
    m_register->route("POST", complex(), httptest::Reply::raw(200, R"({"Response":{"Error":0}})"));
    const QString uuid = row.value("uuid").toString();
    QFuture<QStringList> repeat = m_sale.kktService->repeatByUuid(uuid);
    QVERIFY(waitForFinished(repeat));
    if (unknown) {
        QCOMPARE(repeat.result(),
                 (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
        QCOMPARE(m_register->count("POST", complex()), 1);
        return;
    }
    QCOMPARE(repeat.result(), QStringList());
    QCOMPARE(m_register->count("POST", complex()), 2);
    repeat = m_sale.kktService->repeatByUuid(uuid);
    QVERIFY(waitForFinished(repeat));
    QCOMPARE(repeat.result(), (QStringList{"Не удалось повторить задачу", "Задача уже выполнена"}));
    QCOMPARE(m_register->count("POST", complex()), 2);
}

QTEST_MAIN(TstKassatkaFiscalSale)
#include "tst_kassatkafiscalsale.moc"
