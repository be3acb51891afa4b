#include <QTest>

#include <memory>

#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kktlistsupport.h"
#include "receiptfixture.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "services/kkt/fiscalkktservice.h"
#include "services/kkt/kktservice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;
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
    QSqlDatabase db() const { return m_db->db(); }
    static QByteArray complex() { return QByteArrayLiteral("/fr/api/v2/Complex"); }

    std::unique_ptr<httptest::HttpServer> m_register;
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_kktService;
    std::unique_ptr<FiscalKktService> m_service;
};

void TstKassatkaFiscalSale::init()
{
    m_register = std::make_unique<httptest::HttpServer>();
    QVERIFY(m_register->isListening());
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity"}));
    QVERIFY(receiptfixture::createTables(db()));
    QVERIFY(receiptfixture::paymentType(db(), 1, "cash"));
    QVERIFY(receiptfixture::menu(db(), 1, "Суп"));
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    m_env = std::make_unique<AppEnv>();
    QVERIFY(waitForFinished(m_env->legalEntityModel.update()));
    User current;
    current.id = 1;
    current.lastname = QStringLiteral("Петров");
    m_env->user.set(current);
    m_kktService = std::make_unique<Kkt::Service>(m_env.get());
    m_service = std::make_unique<FiscalKktService>(m_env.get(), m_kktService.get(), nullptr, nullptr);
    QVERIFY(insertKktRow(db(), "k1", "Kassatka", QVariant(), "kassatka",
                         {{"address", m_register->url(QString()).toString()}}, 10, 0));
    m_kktService->run();
    QTRY_COMPARE(m_kktService->kktCount(), 1);
    QTRY_VERIFY(m_kktService->factory()->kkt(0)->kktConnected());
    QVERIFY(receiptfixture::receipt(db(), "r1"));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 45000, 1, 45000, 1));
    QVERIFY(receiptfixture::payment(db(), "p1", "r1", 1, 45000));
}

void TstKassatkaFiscalSale::cleanup()
{
    m_service.reset();
    m_kktService.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_db.reset();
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
    Receipt sale;
    sale.uuid = QStringLiteral("r1");
    sale.legal_entity_uuid = QStringLiteral("le-10");
    sale.taxation = QStringLiteral("osn");
    const QString refusal = QStringLiteral("ККТ ответила ошибкой HTTP %1").arg(status);
    QCOMPARE(failureOf(m_service->standardSell(sale, {})), unknown ? Kkt::IDevice::outcomeUnknownText() : refusal);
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
    QFuture<QStringList> repeat = m_kktService->repeatByUuid(uuid);
    QVERIFY(waitForFinished(repeat));
    if (unknown) {
        QCOMPARE(repeat.result(),
                 (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
        QCOMPARE(m_register->count("POST", complex()), 1);
        return;
    }
    QCOMPARE(repeat.result(), QStringList());
    QCOMPARE(m_register->count("POST", complex()), 2);
    repeat = m_kktService->repeatByUuid(uuid);
    QVERIFY(waitForFinished(repeat));
    QCOMPARE(repeat.result(), (QStringList{"Не удалось повторить задачу", "Задача уже выполнена"}));
    QCOMPARE(m_register->count("POST", complex()), 2);
}

QTEST_MAIN(TstKassatkaFiscalSale)
#include "tst_kassatkafiscalsale.moc"
