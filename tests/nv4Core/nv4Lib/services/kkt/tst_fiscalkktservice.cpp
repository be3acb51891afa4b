/*
 * Runs sales and returns through FiscalKktService against a scripted fake register and a temporary
 * database. A test fills the receipt tables, scripts the register's reply, calls the service, then
 * compares the task that reached the register, the rows in receipt_fiscal and the text the
 * returned future failed with. The reply travels back through FiscalTestParser, so its keys decide
 * what gets stored. Qt Test calls init() and cleanup() around every test function and every data
 * row, so no rows or scripts carry over between them.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "receiptfixture.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"
#include "services/kkt/fiscalkktservice.h"
#include "services/kkt/kktservice.h"

using namespace kktlisttest;
using dbtest::LogCapture;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Reads the fake register's answer: the total in roubles, as the families
// that report roubles give it.
class FiscalTestParser : public IKktAnswereParser
{
public:
    // A key missing from the answer is no error here: QJsonValue turns it into 0 or an empty
    // string. An answer of an unknown shape therefore leaves the parser with document number 0 and
    // an empty sign, and the service has to notice that.
    SellAnswerData sellAnswereParser(const QJsonObject &answer) override
    {
        SellAnswerData data;
        data.documentNumber = answer.value(QStringLiteral("doc")).toInt();
        data.fiscalSign = answer.value(QStringLiteral("sign")).toString();
        data.receiptNumber = answer.value(QStringLiteral("receipt")).toInt();
        // The product is not rounded here. In binary floating point 1.15 * 100 comes out just
        // below 115, so cutting off the fraction would give 114 kopecks.
        data.total = answer.value(QStringLiteral("total")).toDouble() * 100;
        data.shiftNumber = answer.value(QStringLiteral("shift")).toInt();
        return data;
    }
};

} // namespace

class TstFiscalKktService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saleSendsOnePaperTaskAndStoresTheRow_data();
    void saleSendsOnePaperTaskAndStoresTheRow();
    void correctionSaleSendsTheEarlierSign();
    void returnTypesAndHeader();
    void legalEntityWithoutRegisterSendsNothing();
    void insertFailureKeepsTheAnswerInTheLog();
    void answerWithoutFiscalDataIsLoggedNotStored_data();
    void answerWithoutFiscalDataIsLoggedNotStored();
    void twoCallsAreTwoSales();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Starts the service and turns the event loop for up to 5 seconds until the first register is
    // listed and connected. The count is tested first, so kkt(0) is not asked for while the list
    // is still empty.
    bool start()
    {
        m_kktService->run();
        QElapsedTimer clock;
        clock.start();
        while ((m_kktService->kktCount() < 1 || !m_kktService->factory()->kkt(0)->kktConnected())
               && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_kktService->kktCount() == 1;
    }
    TestKkt *kkt() { return testKkt(m_kktService->factory()->kkt(0)); }
    // Scripts one successful reply for both task names, so sale and return tests can share it. The
    // leading 0 is the result code; a refusal is scripted with a non-zero code and a text instead.
    // A single call also covers the tests that sell or return twice.
    void answer(const QJsonObject &object)
    {
        kkt()->script("Sell", {0, {}, object, 0});
        kkt()->script("SellReturn", {0, {}, object, 0});
    }
    // The pointer is borrowed from the register's lastTask, so fetch it again after another sale
    // or return. It is null when the last task is not a sell task.
    Kkt::BaseSellTask *lastSale() { return dynamic_cast<Kkt::BaseSellTask *>(kkt()->lastTask.get()); }
    Receipt receipt(const QString &uuid, const QString &legalEntity = QStringLiteral("le-10"))
    {
        Receipt r;
        r.uuid = uuid;
        r.legal_entity_uuid = legalEntity;
        r.taxation = QStringLiteral("osn");
        return r;
    }
    // The default condition "1" is true for every row, so rows() counts the whole table.
    int rows(const QString &where = QStringLiteral("1"))
    {
        return count(db(), QStringLiteral("SELECT COUNT(*) FROM receipt_fiscal WHERE ") + where);
    }

    // Declared in dependency order: the service holds pointers to the environment and the register
    // service, and those work on the database. Destruction in reverse order matches cleanup().
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_kktService;
    std::unique_ptr<FiscalKktService> m_service;
};

void TstFiscalKktService::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity"}));
    QVERIFY(receiptfixture::createTables(db()));
    QVERIFY(receiptfixture::paymentType(db(), 1, "cash"));
    QVERIFY(receiptfixture::paymentType(db(), 2, "cashless"));
    QVERIFY(receiptfixture::menu(db(), 1, "Суп"));
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    // This legal entity exists but gets no register, which lets a test tell "no register" apart
    // from an unknown entity.
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 20}, {"uuid", "le-20"}, {"name", "ООО Второе"}}));
    m_family = std::make_unique<FakeFamily>();
    // Registered for the same family as the "ostrel" register row inserted below; this is how the
    // fake register's answers reach FiscalTestParser.
    Kkt::DeviceFamilies::addParser(
        {Kkt::IDevice::Ostrel, [] { return std::unique_ptr<IKktAnswereParser>(new FiscalTestParser); }});
    m_env = std::make_unique<AppEnv>();
    // The model reads the legal entities from the database, so this has to follow the inserts
    // above and finish before the services are used.
    QVERIFY(waitForFinished(m_env->legalEntityModel.update()));
    User current;
    current.id = 1;
    current.lastname = QStringLiteral("Петров");
    current.firstname = QStringLiteral("Пётр");
    current.inn = QStringLiteral("7701");
    m_env->user.set(current);
    m_kktService = std::make_unique<Kkt::Service>(m_env.get());
    m_service = std::make_unique<FiscalKktService>(m_env.get(), m_kktService.get(), nullptr, nullptr);
    // The 10 is the id of legal entity le-10, the default entity of receipt().
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    QVERIFY(start());
}

void TstFiscalKktService::cleanup()
{
    // The services go first because they hold raw pointers to the environment.
    m_service.reset();
    m_kktService.reset();
    // Pool jobs may still be running after the services are gone. Waiting for them and then
    // delivering their queued events must happen while the environment and the database still
    // exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstFiscalKktService::saleSendsOnePaperTaskAndStoresTheRow_data()
{
    // Totals whose product with 100 falls just below the whole number: 0.57 gives 56.99..., 19.99
    // gives 1998.99.... The stored kopecks must be the rounded values.
    QTest::addColumn<double>("total");
    QTest::addColumn<qlonglong>("kopecks");
    QTest::newRow("1.15") << 1.15 << 115LL;
    QTest::newRow("0.57") << 0.57 << 57LL;
    QTest::newRow("19.99") << 19.99 << 1999LL;
}

void TstFiscalKktService::saleSendsOnePaperTaskAndStoresTheRow()
{
    QFETCH(double, total);
    QFETCH(qlonglong, kopecks);
    QVERIFY(receiptfixture::receipt(db(), "r1"));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 45000, 1, 45000, 1));
    QVERIFY(receiptfixture::payment(db(), "p1", "r1", 1, 50000));
    answer({{"doc", 77}, {"sign", "123456"}, {"receipt", 4}, {"total", total}, {"shift", 9}});
    // Attached before the sale so that the change signal of the insert cannot be missed.
    QSignalSpy changed(m_env.get(), &AppEnv::tablesChanged);
    // The point's order header is for returns only.
    PointConfig point;
    point.is_print_order_number_on_fiscal = true;
    m_env->pointConfig.set(point);

    QFuture<void> f = m_service->standardSell(receipt("r1"), {{"type", true}, {"change", 5000}, {"phone", "+7900"}});
    QCOMPARE(failureOf(f), QStringLiteral("<ok>"));
    QCOMPARE(kkt()->executed().count("Sell"), 1);
    Kkt::BaseSellTask *sale = lastSale();
    QVERIFY(sale);
    QVERIFY(sale->print);
    QCOMPARE(sale->type, QStringLiteral("full"));
    QCOMPARE(sale->clientPhone, QStringLiteral("+7900"));
    QCOMPARE(sale->cashierName, QStringLiteral("Петров Пётр"));
    QCOMPARE(sale->cashierInn, QStringLiteral("7701"));
    QCOMPARE(sale->payments.size(), 1);
    QCOMPARE(sale->payments.first().kind, 0);
    // The change is added to the stored cash payment: 50000 + 5000 = 55000. The sale further down
    // passes no change and sends 50000.
    QCOMPARE(sale->payments.first().amount, qint64(55000));
    QCOMPARE(sale->items.size(), 1);
    QVERIFY(sale->preItems.isEmpty());

    QCOMPARE(rows(), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM receipt_fiscal");
    QCOMPARE(row.value("receipt_uuid").toString(), QStringLiteral("r1"));
    QCOMPARE(row.value("type").toString(), QStringLiteral("sell"));
    QCOMPARE(row.value("kkt_doc_number").toInt(), 77);
    QCOMPARE(row.value("kkt_doc_sign").toString(), QStringLiteral("123456"));
    QCOMPARE(row.value("kkt_receipt_number").toInt(), 4);
    QCOMPARE(row.value("kkt_total").toLongLong(), kopecks);
    QCOMPARE(row.value("kkt_shift_number").toInt(), 9);
    QVERIFY(row.value("created_at").toLongLong() > 0);
    QCOMPARE(row.value("created_at"), row.value("updated_at"));
    // 36 characters is a UUID with hyphens and without the braces QUuid::toString() adds by
    // default.
    QCOMPARE(row.value("uuid").toString().size(), 36);
    // Retried because the notification may arrive only after the event loop has run.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<TableSet>(), TableSet{"receipt_fiscal"});

    // Without "type" the receipt is electronic.
    QCOMPARE(failureOf(m_service->standardSell(receipt("r1"), {})), QStringLiteral("<ok>"));
    QVERIFY(!lastSale()->print);
    QCOMPARE(lastSale()->payments.first().amount, qint64(50000));
}

void TstFiscalKktService::correctionSaleSendsTheEarlierSign()
{
    QVERIFY(receiptfixture::receipt(db(), "r1", {{"waiting_correction", 1}}));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    QVERIFY(receiptfixture::fiscal(db(), "r1", "sell", "S-OLD"));
    answer({{"doc", 5}, {"sign", "S-NEW"}});
    Receipt r = receipt("r1");
    // The flag is set on the struct as well as in the database row, since the service is handed
    // the struct.
    r.waiting_correction = true;
    QCOMPARE(failureOf(m_service->standardSell(r, {})), QStringLiteral("<ok>"));
    Kkt::BaseSellTask *sale = lastSale();
    QVERIFY(sale->isCorrection);
    // One receipt item plus the attribute carrying the earlier sign, which must come first.
    QCOMPARE(sale->items.size(), 2);
    QCOMPARE(sale->items.first()->kind, int(Kkt::IItem::Attribute));
    QCOMPARE(static_cast<Kkt::AttributeItem *>(sale->items.first())->value, QStringLiteral("S-OLD"));
    QCOMPARE(rows("type = 'sellCorrection' AND kkt_doc_sign = 'S-NEW'"), 1);
}

void TstFiscalKktService::returnTypesAndHeader()
{
    QVERIFY(receiptfixture::receipt(db(), "r2", {{"type", "return"}}));
    QVERIFY(receiptfixture::item(db(), "i1", "r2", 1, 100, 1, 100, 1));
    // Only the fiscal row of the original receipt r1 is stored; the sign S1 sent with the return
    // comes from it.
    QVERIFY(receiptfixture::fiscal(db(), "r1", "sell", "S1"));
    answer({{"doc", 6}, {"sign", "R"}});
    Order selected;
    selected.uuid = QStringLiteral("order-42");
    selected.number = QStringLiteral("42");
    m_env->order.set(selected);

    QCOMPARE(failureOf(m_service->standardSellReturn(receipt("r2"), receipt("r1"), {{"isCorrection", true}})),
             QStringLiteral("<ok>"));
    Kkt::BaseSellTask *sale = lastSale();
    QCOMPARE(sale->getNameTask(), QStringLiteral("SellReturn"));
    // For a return, the isCorrection option changes the stored type to sellReturnCorrection but
    // leaves the task's own flag unset.
    QVERIFY(!sale->isCorrection);
    // Unlike a sale, a return without "type" is printed on paper.
    QVERIFY(sale->print);
    QVERIFY(sale->preItems.isEmpty());
    QCOMPARE(static_cast<Kkt::AttributeItem *>(sale->items.first())->value, QStringLiteral("S1"));
    QCOMPARE(rows("type = 'sellReturnCorrection' AND receipt_uuid = 'r2'"), 1);

    PointConfig point;
    point.is_print_order_number_on_fiscal = true;
    m_env->pointConfig.set(point);
    QCOMPARE(failureOf(m_service->standardSellReturn(receipt("r2"), receipt("r1"), {})), QStringLiteral("<ok>"));
    sale = lastSale();
    // The header is three items with the order number in the middle one; the number comes from the
    // order selected in the environment.
    QCOMPARE(sale->preItems.size(), 3);
    QCOMPARE(static_cast<Printing::Text *>(sale->preItems.at(1))->text, QStringLiteral("ЗАКАЗ №42"));
    // Still one row, because the first return was stored under the correction type.
    QCOMPARE(rows("type = 'sellReturn'"), 1);
}

void TstFiscalKktService::legalEntityWithoutRegisterSendsNothing()
{
    QVERIFY(receiptfixture::receipt(db(), "r1", {{"legal_entity_uuid", "le-20"}}));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    QCOMPARE(failureOf(m_service->standardSell(receipt("r1", "le-20"), {})), QStringLiteral("ККТ не выбран"));
    QCOMPARE(failureOf(m_service->standardSellReturn(receipt("r1", "le-20"), receipt("r0"), {})),
             QStringLiteral("ККТ не выбран"));
    QCOMPARE(kkt()->executed().count("Sell") + kkt()->executed().count("SellReturn"), 0);
    QCOMPARE(rows(), 0);

    // The register refuses: its text, no row.
    kkt()->script("Sell", {5, QStringLiteral("Нет бумаги"), {}, 0});
    QCOMPARE(failureOf(m_service->standardSell(receipt("r1"), {})), QStringLiteral("Нет бумаги"));
    QCOMPARE(rows(), 0);
}

void TstFiscalKktService::insertFailureKeepsTheAnswerInTheLog()
{
    QVERIFY(receiptfixture::receipt(db(), "r1"));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    answer({{"doc", 88}, {"sign", "SIGN-88"}, {"total", 1}});
    // With the table gone the register still makes the document, but storing its row fails
    // afterwards.
    QVERIFY(m_db->exec("DROP TABLE receipt_fiscal"));
    LogCapture log;
    QFuture<void> f = m_service->standardSell(receipt("r1"), {});
    const QString failure = failureOf(f);
    QVERIFY2(failure != QLatin1String("<ok>") && failure != QLatin1String("<not finished>"), qPrintable(failure));
    // waitForFinished() rethrows the exception kept in the future, so this checks the type of the
    // failure and not just its text.
    try {
        f.waitForFinished();
        QFAIL("no exception");
    } catch (const DBException &) {
    }
    QCOMPARE(kkt()->executed().count("Sell"), 1);
    QList<dbtest::LogRecord> critical;
    // The fiscal document now exists only in the register, so exactly one critical record must
    // carry the answer's sign and number.
    for (const dbtest::LogRecord &r : LogCapture::records())
        if (r.level == 3)
            critical << r;
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.first().text.contains("SIGN-88") && critical.first().text.contains("88"),
             qPrintable(critical.first().text));
}

void TstFiscalKktService::answerWithoutFiscalDataIsLoggedNotStored_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("unexpected shape") << QJsonObject{{"unexpected", "shape"}};
    // A zero document number, or a sign made only of zeros even with spaces around it, counts as
    // no fiscal data although the key is present.
    QTest::newRow("document 0") << QJsonObject{{"doc", 0}, {"sign", "777"}};
    QTest::newRow("sign 0") << QJsonObject{{"doc", 5}, {"sign", "0"}};
    QTest::newRow("sign of zeros") << QJsonObject{{"doc", 5}, {"sign", " 0000 "}};
}

void TstFiscalKktService::answerWithoutFiscalDataIsLoggedNotStored()
{
    QFETCH(QJsonObject, reply);
    QVERIFY(receiptfixture::receipt(db(), "r1"));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    answer(reply);
    LogCapture log;
    // The register may have made the document: the cashier is told to look.
    QCOMPARE(failureOf(m_service->standardSell(receipt("r1"), {})), Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(rows("1 = 1"), 0);
    int critical = 0;
    // QJsonObject sorts its keys, so the first is "doc" or "unexpected". Finding it in the record
    // shows that the raw answer was logged, not just the parsed fields.
    for (const dbtest::LogRecord &r : LogCapture::records())
        critical += r.level == 3 && r.text.contains("no fiscal data") && r.text.contains(reply.keys().first()) ? 1 : 0;
    QCOMPARE(critical, 1);
}

void TstFiscalKktService::twoCallsAreTwoSales()
{
    QVERIFY(receiptfixture::receipt(db(), "r1"));
    QVERIFY(receiptfixture::item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    answer({{"doc", 1}, {"sign", "A"}});
    // Both sales are started before either is waited for. The service must not merge them, even
    // for the same receipt, so receipt_fiscal has to accept two rows with one receipt_uuid.
    QFuture<void> a = m_service->standardSell(receipt("r1"), {});
    QFuture<void> b = m_service->standardSell(receipt("r1"), {});
    QCOMPARE(failureOf(a), QStringLiteral("<ok>"));
    QCOMPARE(failureOf(b), QStringLiteral("<ok>"));
    QCOMPARE(kkt()->executed().count("Sell"), 2);
    QCOMPARE(rows("receipt_uuid = 'r1'"), 2);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(TstFiscalKktService)
#include "tst_fiscalkktservice.moc"
