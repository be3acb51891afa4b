#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "fiscalsalesupport.h"

#include "../../../../kkt/lirion/lirionscript.h"
#include "entities/receiptfiscal.h"
#include "kkt/device/programfolder.h"

using namespace kktlisttest;

// A sale through the fiscal service to a Lirion register whose driver
// library is the scripted stand-in: what the service records of the
// library's answer to a closing whose own answer was lost.
class TstLirionFiscalSale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lostClosingIsRecorded_data();
    void lostClosingIsRecorded();

private:
    QSqlDatabase db() const { return m_sale.database(); }

    LirionScript m_script;
    fiscalsaletest::FiscalSale m_sale;
};

void TstLirionFiscalSale::initTestCase()
{
    QVERIFY(m_script.isValid());
    Kkt::setProgramLibraryFolder(LirionScript::folder());
}

void TstLirionFiscalSale::cleanupTestCase()
{
    Kkt::setProgramLibraryFolder(QString());
}

void TstLirionFiscalSale::init()
{
    m_script.reset();
    m_script.answer("configure", R"({"status":"completed","uri":"x"})");
    // The stand-in answers whatever the address: one of its own keeps the
    // library's configuration apart from other tests'.
    QVERIFY(m_sale.start("l1", "Lirion", "lirion", {{"IPAddress", "10.9.1.1"}}));
}

void TstLirionFiscalSale::cleanup()
{
    m_sale.stop();
}

void TstLirionFiscalSale::lostClosingIsRecorded_data()
{
    QTest::addColumn<QJsonObject>("warnings");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pushed");
    const QString unread = QStringLiteral("Чек пробит (документ 41), фискальный признак не прочитан");
    QTest::newRow("closed, answered") << QJsonObject() << "2754331790" << "<ok>" << "2754331790" << "";
    // The library settled the lost closing from the register and read the
    // document back.
    QTest::newRow("answer lost, sign read back")
        << QJsonObject{{"answerLost", true}} << "2754331790" << "<ok>" << "2754331790" << "";
    // It settled the closing but could not read the sign: the document is
    // recorded by its number, the cashier told.
    QTest::newRow("answer lost, sign unknown")
        << QJsonObject{{"answerLost", true}, {"signUnknown", true}} << "" << "<ok>" << "" << unread;
    // No sign and no word of why: nothing said what the register did.
    QTest::newRow("answer lost, no sign, no word")
        << QJsonObject{{"answerLost", true}} << "" << Kkt::IDevice::outcomeUnknownText() << "-" << "";
}

void TstLirionFiscalSale::lostClosingIsRecorded()
{
    QFETCH(QJsonObject, warnings);
    QFETCH(QString, sign);
    QFETCH(QString, failure);
    QFETCH(QString, stored);
    QFETCH(QString, pushed);
    QJsonObject params{{"fiscalDocumentNumber", 41},     {"fiscalDocumentDateTime", "2026-06-01T12:00:00Z"},
                       {"fiscalReceiptNumber", 4},       {"shiftNumber", 7},
                       {"total", 450},                   {"fnNumber", "9999000000000005"}};
    if (!sign.isEmpty())
        params.insert("fiscalDocumentSign", sign);
    QJsonObject answer{{"fiscalParams", params}};
    if (!warnings.isEmpty())
        answer.insert("warnings", warnings);
    m_script.answer("sell", QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    QSignalSpy pushes(m_sale.service.get(), &IService::push);
    QCOMPARE(failureOf(m_sale.service->standardSell(m_sale.sale(), {{"type", true}})), failure);
    QCOMPARE(m_script.types().count("sell"), 1);

    if (stored == QLatin1String("-")) {
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 0);
        QCOMPARE(pushes.size(), 0);
        return;
    }
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM receipt_fiscal"), 1);
    const QSqlRecord record = firstRow(db(), "SELECT * FROM receipt_fiscal");
    ReceiptFiscal row;
    row.fromRow(record);
    QCOMPARE(row.receipt_uuid, QStringLiteral("r1"));
    QCOMPARE(row.type, QStringLiteral("sell"));
    QCOMPARE(row.kkt_doc_number, 41);
    QCOMPARE(row.kkt_doc_sign, stored);
    QCOMPARE(row.kkt_receipt_number, 4);
    QCOMPARE(row.kkt_shift_number, 7);
    QCOMPARE(row.kkt_total, qlonglong(45000));
    QVERIFY(row.created_at > 0);
    QCOMPARE(row.isSignUnread(), stored.isEmpty());
    if (pushed.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(pushes.size(), 0);
        return;
    }
    QTRY_COMPARE(pushes.size(), 1);
    QCOMPARE(pushes.at(0).at(0).value<PushType>(), PushWarning);
    QCOMPARE(pushes.at(0).at(1).toString(), pushed);
    // Told once, and the sale is not asked for again.
    QTest::qWait(300);
    QCOMPARE(m_script.types().count("sell"), 1);
}

QTEST_MAIN(TstLirionFiscalSale)
#include "tst_lirionfiscalsale.moc"
