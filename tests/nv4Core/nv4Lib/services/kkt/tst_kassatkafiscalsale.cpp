#include <QTest>

#include <memory>

#include "fiscalsalesupport.h"
#include "httptestsupport.h"
#include "kassatkastandin.h"
#include "kkt/kassatka/kassatkakktdriver.h"
#include "logtestsupport.h"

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
    void journalRowIsStoredBeforeTheSaleGoesOut();
    void saleWhoseRowCannotBeStoredIsNotSent();
    void hugeAnswerIsOutcomeUnknownAndKeptAsExcerpt();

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

void TstKassatkaFiscalSale::journalRowIsStoredBeforeTheSaleGoesOut()
{
    // The register looks into the journal as the sale reaches it.
    int rowsSeen = -1;
    m_register->route("POST", complex(), [this, &rowsSeen](const httptest::Request &) {
        rowsSeen = count(db(), "SELECT COUNT(*) FROM kkt_task WHERE name = 'Sell' AND (completed_at IS NULL OR completed_at = 0)");
        return httptest::Reply::raw(200, R"({"Response":{"Error":0}})");
    });
    // The register's own status reads are done.
    QTRY_COMPARE(m_sale.kktService->runningTaskCount(), 0);
    // Another writer holds the database as the sale starts: the journal's
    // start row waits for it, and so does the sale.
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal-locker"));
        locker.setDatabaseName(m_sale.db->path());
        QVERIFY(locker.open());
        QSqlQuery hold(locker);
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const QFuture<void> sale = m_sale.service->standardSell(m_sale.sale(), {});
        QTRY_VERIFY(m_sale.kktService->runningTaskCount() >= 1);
        QVERIFY(!QTest::qWaitFor([this] { return m_register->count("POST", complex()) > 0; }, 1000));
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        QTRY_COMPARE(m_register->count("POST", complex()), 1);
        QVERIFY(waitForFinished(sale));
        hold.finish();
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-locker"));
    QCOMPARE(rowsSeen, 1);
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE name = 'Sell' AND completed_at > 0"), 1);
}

void TstKassatkaFiscalSale::saleWhoseRowCannotBeStoredIsNotSent()
{
    QVERIFY(m_sale.db->exec(QStringLiteral("CREATE TRIGGER journal_refused BEFORE INSERT ON kkt_task "
                                           "BEGIN SELECT RAISE(ABORT, 'journal refused'); END")));
    const QString failure = failureOf(m_sale.service->standardSell(m_sale.sale(), {}));
    QVERIFY2(failure.startsWith(Kkt::IDevice::notJournalledText(QString())), qPrintable(failure));
    QCOMPARE(m_register->count("POST", complex()), 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task"), 0);
    QCOMPARE(m_sale.kktService->runningTaskCount(), 0);

    // Nothing was left half-done: once the journal takes rows the sale goes.
    QVERIFY(m_sale.db->exec(QStringLiteral("DROP TRIGGER journal_refused")));
    m_register->route("POST", complex(), httptest::Reply::raw(200, R"({"Response":{"Error":0}})"));
    QVERIFY(waitForFinished(m_sale.service->standardSell(m_sale.sale(), {})));
    QCOMPARE(m_register->count("POST", complex()), 1);
}

void TstKassatkaFiscalSale::hugeAnswerIsOutcomeUnknownAndKeptAsExcerpt()
{
    // A register whose server answers the sale with 50 MB that is not its
    // JSON.
    m_sale.stop();
    kassatkatest::StandIn server(QHostAddress(QStringLiteral("127.0.115.8")));
    QVERIFY(server.isListening());
    server.bigCommand = complex();
    server.head = "<html>" + QByteArray(8192, 'x');
    server.bodyBytes = 50 * 1024 * 1024;
    server.announceLength = false;
    QVERIFY(m_sale.start("k1", "Kassatka", "kassatka", {{"address", server.url()}}));
    QTRY_VERIFY(m_sale.kktService->factory()->kkt(0)->kktConnected());
    logtest::LogRecords logs;

    QCOMPARE(failureOf(m_sale.service->standardSell(m_sale.sale(), {})), Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 0);
    QVERIFY(server.sentBodyBytes < server.bodyBytes);

    // The journal row and its upload keep an excerpt, with the mark.
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE name = 'Sell' AND completed_at > 0"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE name = 'Sell'");
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.value("answer").toByteArray())));
    QVERIFY2(row.value("answer").toString().size() < 16384, qPrintable(QString::number(row.value("answer").toString().size())));
    QVERIFY(row.value("answer").toString().contains(QLatin1String("<html>xxx")));
    QCOMPARE(row.value("error_message").toString(), KassatkaKkt_driver::tooLargeAnswerText());
    QVERIFY(count(db(), "SELECT (SELECT COUNT(*) FROM sync) + (SELECT COUNT(*) FROM http_sync)") > 0);
    QVERIFY(count(db(), "SELECT MAX(n) FROM (SELECT LENGTH(body) AS n FROM sync "
                        "UNION ALL SELECT LENGTH(body) FROM http_sync)")
            < 32768);
    // And so do the log lines.
    const QStringList records = logs.take();
    QVERIFY(!records.isEmpty());
    for (const QString &record : records)
        QVERIFY2(record.size() < 16384, qPrintable(record.left(200)));
    m_sale.stop();
}

QTEST_MAIN(TstKassatkaFiscalSale)
#include "tst_kassatkafiscalsale.moc"
