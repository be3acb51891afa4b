// A sale through the fiscal service to a Lirion register: the register list
// builds it from its row, the built driver library drives the register
// emulator of the library's tests (127.0.0.1), and the register loses its
// power right after it ran the closing, before its answer went out.
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "emulator.h"
#include "fiscalsalesupport.h"

#include "entities/receiptfiscal.h"
#include "kkt/device/programfolder.h"

using namespace kktlisttest;

class TstLirionEmulatorSale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void closingLostAfterTheRegisterRanIt_data();
    void closingLostAfterTheRegisterRanIt();

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<kktemu::Emulator> m_register;
    fiscalsaletest::FiscalSale m_sale;
};

void TstLirionEmulatorSale::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // The library reads its log settings when it starts, on the first task.
    qputenv("TARNEK_LOG_PATH", m_logDir.filePath("tarnek.log").toLocal8Bit());
    Kkt::setProgramLibraryFolder(QStringLiteral(NV_LIRION_LIBRARY_DIR));
}

void TstLirionEmulatorSale::cleanupTestCase()
{
    Kkt::setProgramLibraryFolder(QString());
}

void TstLirionEmulatorSale::init()
{
    m_register = std::make_unique<kktemu::Emulator>();
    m_register->update([](kktemu::State &s) {
        s.fn.number = {'9', '9', '9', '9', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '6', '1'};
        s.mode = kktemu::ModeShiftOpen;
        s.sessionNumber = 7;
        s.receiptNumber = 3;
        s.documentNumber = 41;
    });
    QVERIFY(m_sale.start("l1", "Lirion", "lirion",
                         {{"IPAddress", "127.0.0.1"}, {"IPPort", QString::number(m_register->port())}}));
    // The soup is a commodity sold by the piece, as the register needs to
    // know of a position.
    QVERIFY(testsupport::insertRow(m_sale.database(), "kkt_payment_object",
                                   {{"id", 1}, {"system_code", "1"}, {"system_name", "Товар"}}));
    QSqlQuery menu(m_sale.database());
    QVERIFY(menu.exec("UPDATE menu SET measurement_code = '796', kkt_payment_object_id = 1 WHERE id = 1"));
}

void TstLirionEmulatorSale::cleanup()
{
    m_sale.stop();
    m_register.reset();
}

void TstLirionEmulatorSale::closingLostAfterTheRegisterRanIt_data()
{
    QTest::addColumn<bool>("signReadable");
    QTest::newRow("sign read back") << true;
    QTest::newRow("sign unreadable") << false;
}

void TstLirionEmulatorSale::closingLostAfterTheRegisterRanIt()
{
    QFETCH(bool, signReadable);
    m_register->powerCut(0xFF45, kktemu::PowerCut::AfterRunning);
    // The fiscal storage refuses to find the document.
    if (!signReadable)
        m_register->script(0xFF0A, std::vector<kktemu::Scripted>(16, kktemu::Scripted::code(0x03)));
    QSignalSpy pushes(m_sale.service.get(), &IService::push);

    QCOMPARE(failureOf(m_sale.service->standardSell(m_sale.sale(), {{"type", true}})), QStringLiteral("<ok>"));
    QVERIFY(m_register->poweredOff());
    const kktemu::State state = m_register->state();
    QCOMPARE(state.closedReceipts.size(), std::size_t(1));
    const kktemu::ClosedReceipt &made = state.closedReceipts.front();
    QCOMPARE(made.total, std::uint64_t(45000));
    // The closing went out once.
    QCOMPARE(m_register->commandCount(0xFF45), std::size_t(1));

    QCOMPARE(count(m_sale.database(), "SELECT COUNT(*) FROM receipt_fiscal"), 1);
    ReceiptFiscal row;
    row.fromRow(firstRow(m_sale.database(), "SELECT * FROM receipt_fiscal"));
    QCOMPARE(row.receipt_uuid, QStringLiteral("r1"));
    QCOMPARE(row.kkt_doc_number, int(made.documentNumber));
    QVERIFY(row.created_at > 0);
    if (signReadable) {
        QCOMPARE(row.kkt_doc_sign, QString::number(made.fiscalSign));
        QVERIFY(!row.isSignUnread());
        QTest::qWait(100);
        QCOMPARE(pushes.size(), 0);
    } else {
        QVERIFY(row.kkt_doc_sign.isEmpty());
        QVERIFY(row.isSignUnread());
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(pushes.at(0).at(1).toString(),
                 QStringLiteral("Чек пробит (документ %1), фискальный признак не прочитан").arg(made.documentNumber));
    }
}

QTEST_MAIN(TstLirionEmulatorSale)
#include "tst_lirionemulatorsale.moc"
