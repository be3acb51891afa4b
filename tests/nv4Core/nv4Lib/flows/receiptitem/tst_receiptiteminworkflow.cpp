#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "../../../../kkt/nordek/nordekemulator.h"
#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "escposreader.h"
#include "kktlistsupport.h"
#include "printedpicture.h"
#include "receiptfixture.h"
#include "tcpsinksupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "entities/receiptitem.h"
#include "entities/sync.h"
#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/printing/cp866.h"
#include "services/env/pointconfig.h"
#include "services/printing/printservice.h"

using dispatchtest::Outcome;

namespace {
// Work on the pool: a bound for a slow (sanitised, loaded) machine.
constexpr int kPoolWait = 30000;
} // namespace

// "change_receipt_item_in_work" dispatched through the core over the real
// schema: kitchen tickets printed on loopback printers of two departments
// ("Горячий цех" 5 and "Холодный цех" 6), dishes put to work after their
// ticket printed, or for the kitchen screens without a ticket.
class TstReceiptItemInWorkFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void twoDepartmentsGetTheirTickets();
    void aFailingPrinterKeepsItsDishesOut();
    void departmentsWithoutAPrinter_data();
    void departmentsWithoutAPrinter();
    void aDishStoredAheadOfTheClockIsStampedAfterIt();
    void aCancelledDishGetsACancellationTicket();
    void aFailedOutboxWriteKeepsTheDishesOut();
    void aCommentEditedWhilePrintingIsKept();
    void fourRunsOnFourPoolThreadsAllFinish();
    void nothingDue();
    void aPrinterThatDoesNotTakeTheTicket_data();
    void aPrinterThatDoesNotTakeTheTicket();
    void oneRunPerOrder_data();
    void oneRunPerOrder();
    void twoOrdersPrintSideBySide();
    void everyFailedDepartmentIsNamed();
    void aSlowPrinterPrintsTheWholeTicket();
    void aPrinterThatResetsAfterTakingEverything_data();
    void aPrinterThatResetsAfterTakingEverything();
    void dataNeverBecomesAPrinterCommand();
    void dataPrintsAsWrittenOnATicket_data();
    void dataPrintsAsWrittenOnATicket();
    void aDepartmentWithTwoPrinters();
    void aRegisterThatDoesNotPrintTheTicket_data();
    void aRegisterThatDoesNotPrintTheTicket();

private:
    struct Printer
    {
        QString uuid;
        quint16 port;
        QList<int> departments;
        QString typePrint = QStringLiteral("text");
        QString host = QStringLiteral("127.0.0.1");
        // Set: a printer that prints on this register (the port unused).
        QString kktUuid = QString();
    };
    // A comment long enough to make a ticket of some KB.
    static QString longComment(int words)
    {
        QStringList text;
        for (int i = 0; i < words; ++i)
            text << QStringLiteral("поострее%1").arg(i % 10);
        return text.join(QLatin1Char(' '));
    }

    static QStringList texts(const Outcome &out)
    {
        if (!out.message.isEmpty())
            return {out.message, out.description};
        QStringList list;
        for (const QJSValue &v : out.result)
            list << v.toString();
        return list;
    }
    static QSqlDatabase db() { return QSqlDatabase::database(); }
    // An order with its receipt and one dish per menu id given (menu 1 is of
    // department 5, menu 2 of department 6); the dishes are "<order>-<n>".
    static bool seedOrder(const QString &uuid, const QList<int> &menus, const QVariantMap &itemExtra = {});
    static ReceiptItem item(const QString &uuid)
    {
        ReceiptItem record;
        const SqlResult rows =
            dispatchtest::query(QStringLiteral("SELECT * FROM receipt_item WHERE uuid = ?"), {uuid});
        if (!rows.isEmpty())
            record.fromRow(rows.at(0));
        return record;
    }
    static int queuedFor(const QString &itemUuid)
    {
        int n = 0;
        for (const Sync &s : dispatchtest::outbox())
            n += (s.name == QLatin1String("receipt_item") && s.entity_uuid == itemUuid) ? 1 : 0;
        return n;
    }
    bool usePrinters(const QList<Printer> &printers);
    void setScreens(bool on)
    {
        PointConfig config = m_core->env()->pointConfig.value();
        config.is_module_screens = on;
        m_core->env()->pointConfig.set(config);
    }
    static bool ticketOf(const QByteArray &bytes, const QString &heading)
    {
        return bytes.contains(Printing::toCp866(heading));
    }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    printtest::TcpSink m_hot;
    printtest::TcpSink m_cold;
};

bool TstReceiptItemInWorkFlow::seedOrder(const QString &uuid, const QList<int> &menus, const QVariantMap &itemExtra)
{
    const QSqlDatabase d = db();
    bool ok = testsupport::insertRow(d, "order",
                                     {{"uuid", uuid}, {"number", "21"}, {"created_by", 1},
                                      {"table_uuid", "table-1"}, {"created_at", 1700000000}});
    const QString receipt = uuid + QStringLiteral("-rc");
    ok = ok && receiptfixture::receipt(d, receipt, {{"order_uuid", uuid}});
    for (int i = 0; i < menus.size(); ++i)
        ok = ok && receiptfixture::item(d, QStringLiteral("%1-%2").arg(uuid).arg(i + 1), receipt, menus.at(i), 15000, 1,
                                        15000, i + 1, receiptfixture::merged({{"updated_at", 100}}, itemExtra));
    return ok;
}

bool TstReceiptItemInWorkFlow::usePrinters(const QList<Printer> &printers)
{
    QSqlQuery clear(db());
    if (!clear.exec(QStringLiteral("DELETE FROM printer")))
        return false;
    for (const Printer &p : printers) {
        QJsonArray departments;
        for (int id : p.departments)
            departments.append(id);
        QJsonObject data{{"ip_address", p.host},     {"ip_port", int(p.port)}, {"type_print", p.typePrint},
                         {"tape_width_pix", 512},      {"tape_width", 80},     {"chunks_delay_ms", 5},
                         {"connect_timeout_ms", 300},  {"for_department", true},
                         {"dapartment_ids", departments}};
        if (!p.kktUuid.isEmpty())
            data = QJsonObject{{"kkt_uuid", p.kktUuid}, {"type_print", p.typePrint}, {"for_department", true},
                               {"dapartment_ids", departments}};
        if (!testsupport::insertRow(db(), "printer",
                                    {{"uuid", p.uuid},
                                     {"type", p.kktUuid.isEmpty() ? "pos" : "kkt"},
                                     {"name", p.uuid},
                                     {"data", QString::fromUtf8(QJsonDocument(data).toJson())},
                                     {"created_at", 100},
                                     {"updated_at", 100}}))
            return false;
    }
    auto *print = static_cast<Printing::PrintService *>(m_core->services().printService);
    return testsupport::waitForFinished(print->factory()->update()) && print->factory()->rowCount() == printers.size();
}

void TstReceiptItemInWorkFlow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_receiptiteminworkflow"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
    const QSqlDatabase d = db();
    QVERIFY(receiptfixture::order(d));
    QVERIFY(testsupport::insertRow(d, "department", {{"id", 6}, {"name", "Холодный цех"}}));
    QVERIFY(receiptfixture::menu(d, 1, "Пицца", {{"department_id", 5}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(d, 2, "Салат", {{"department_id", 6}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::recipe(d, 1, "Обычный"));
}

void TstReceiptItemInWorkFlow::init()
{
    setScreens(false);
    m_hot.dropAfter = -1;
    m_cold.dropAfter = -1;
    m_core->env()->order.set(Order());
}

void TstReceiptItemInWorkFlow::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstReceiptItemInWorkFlow::twoDepartmentsGetTheirTickets()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", m_cold.port(), {6}}}));
    QVERIFY(seedOrder("o-two", {1, 1, 2}));
    // Without arguments the selected order goes to work.
    Order selected;
    selected.set_uuid(QStringLiteral("o-two"));
    m_core->env()->order.set(selected);
    const int hot = m_hot.count();
    const int cold = m_cold.count();
    const int queued = int(dispatchtest::outbox().size());
    QSignalSpy tables(m_core->env(), &AppEnv::tablesChanged);
    dbtest::LogCapture capture;

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(m_cold.count(), cold + 1);
    QVERIFY(m_hot.waitForClosed(hot + 1));
    QVERIFY(m_cold.waitForClosed(cold + 1));
    QVERIFY(ticketOf(m_hot.connections().at(hot), QStringLiteral("ГОРЯЧИЙ ЦЕХ")));
    QVERIFY(ticketOf(m_cold.connections().at(cold), QStringLiteral("ХОЛОДНЫЙ ЦЕХ")));
    QVERIFY(!ticketOf(m_hot.connections().at(hot), QStringLiteral("Отмена блюда")));
    for (const QString uuid : {"o-two-1", "o-two-2", "o-two-3"}) {
        const ReceiptItem stored = item(uuid);
        QVERIFY2(stored.in_work, qPrintable(uuid));
        QVERIFY(stored.updated_at > 1700000000);
        QCOMPARE(queuedFor(uuid), 1);
    }
    QCOMPARE(int(dispatchtest::outbox().size()), queued + 3);
    QString problem;
    QVERIFY2(dispatchtest::consistent(&problem), qPrintable(problem));
    QTRY_VERIFY_WITH_TIMEOUT(!tables.isEmpty(), kPoolWait);
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK]")).isEmpty());

    // Everything is in work now: a second run prints nothing.
    const Outcome again =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-two"}});
    QCOMPARE(texts(again), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(m_cold.count(), cold + 1);
    QCOMPARE(int(dispatchtest::outbox().size()), queued + 3);
}

void TstReceiptItemInWorkFlow::aFailingPrinterKeepsItsDishesOut()
{
    // The cold kitchen's printer takes pictures, sent in parts, and drops
    // the connection within the first.
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", m_cold.port(), {6}, QStringLiteral("image")}}));
    QVERIFY(seedOrder("o-drop", {1, 2}));
    m_cold.dropAfter = 100;
    const int queued = int(dispatchtest::outbox().size());
    dbtest::LogCapture capture;

    const Outcome out =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-drop"}});
    QVERIFY(out.finished);
    QCOMPARE(texts(out),
             (QStringList{"Не удалось напечатать документ",
                          QStringLiteral("Принтер «p-cold» (127.0.0.1:%1) цеха «Холодный цех»: соединение закрыто до "
                                         "того, как принтер принял документ. Блюда остальных цехов отправлены.")
                              .arg(m_cold.port())}));
    QVERIFY(item("o-drop-1").in_work);
    const ReceiptItem cold = item("o-drop-2");
    QVERIFY(!cold.in_work);
    QCOMPARE(cold.updated_at, qint64(100));
    QCOMPARE(queuedFor("o-drop-2"), 0);
    QCOMPARE(int(dispatchtest::outbox().size()), queued + 1);
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QVERIFY(records.first().text.contains(QStringLiteral("msg=\"Не удалось напечатать документ\"")));

    // The next run picks up the dish that stayed out.
    m_cold.dropAfter = -1;
    const int hot = m_hot.count();
    const Outcome retry =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-drop"}});
    QCOMPARE(texts(retry), QStringList());
    QVERIFY(item("o-drop-2").in_work);
    QCOMPARE(m_hot.count(), hot);
}

void TstReceiptItemInWorkFlow::departmentsWithoutAPrinter_data()
{
    QTest::addColumn<bool>("hotPrinter");
    QTest::addColumn<bool>("screens");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<bool>("hotInWork");
    QTest::addColumn<bool>("coldInWork");
    QTest::addColumn<int>("tickets");
    const QStringList none{"Нет принтеров для печати", "Проверьте настройки принтеров"};
    QTest::newRow("no printer, screens off") << false << false << none << false << false << 0;
    QTest::newRow("no printer, screens on") << false << true << QStringList() << true << true << 0;
    QTest::newRow("one printer, screens off") << true << false << QStringList() << true << false << 1;
    QTest::newRow("one printer, screens on") << true << true << QStringList() << true << true << 1;
}

void TstReceiptItemInWorkFlow::departmentsWithoutAPrinter()
{
    QFETCH(bool, hotPrinter);
    QFETCH(bool, screens);
    QFETCH(QStringList, result);
    QFETCH(bool, hotInWork);
    QFETCH(bool, coldInWork);
    QFETCH(int, tickets);
    const QString order = QStringLiteral("o-np-%1-%2").arg(int(hotPrinter)).arg(int(screens));
    QVERIFY(seedOrder(order, {1, 2}));
    QVERIFY(usePrinters(hotPrinter ? QList<Printer>{{"p-hot", m_hot.port(), {5}}} : QList<Printer>{}));
    setScreens(screens);
    const int printed = m_hot.count() + m_cold.count();
    const int queued = int(dispatchtest::outbox().size());

    const Outcome out =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), result);
    QCOMPARE(m_hot.count() + m_cold.count(), printed + tickets);
    QCOMPARE(item(order + "-1").in_work, hotInWork);
    QCOMPARE(item(order + "-2").in_work, coldInWork);
    QCOMPARE(int(dispatchtest::outbox().size()), queued + int(hotInWork) + int(coldInWork));
    if (!coldInWork)
        QCOMPARE(item(order + "-2").updated_at, qint64(100));
}

// A terminal whose clock is behind the dishes it holds (changed on a
// terminal whose clock is ahead): putting them to work is stamped after
// them, so that every other terminal takes it.
void TstReceiptItemInWorkFlow::aDishStoredAheadOfTheClockIsStampedAfterIt()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(seedOrder("o-ahead", {1, 2}, {{"updated_at", now + 300}}));
    QVERIFY(usePrinters({}));
    setScreens(true);
    m_core->env()->setClock([now] { return QDateTime::fromSecsSinceEpoch(now); });
    const int queued = int(dispatchtest::outbox().size());

    const Outcome out =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-ahead"}});
    m_core->env()->setClock({});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), QStringList());
    const QList<Sync> outbox = dispatchtest::outbox();
    QCOMPARE(int(outbox.size()), queued + 2);
    for (const QString uuid : {"o-ahead-1", "o-ahead-2"}) {
        QVERIFY(item(uuid).in_work);
        QCOMPARE(item(uuid).updated_at, now + 301);
    }
    for (qsizetype i = queued; i < outbox.size(); ++i)
        QCOMPARE(outbox.at(i).body.value("updated_at").toInteger(), now + 301);
}

void TstReceiptItemInWorkFlow::aCancelledDishGetsACancellationTicket()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}}));
    QVERIFY(seedOrder("o-cancel", {1}, {{"deleted_at", 1700000100}, {"warehouse_writeoff_reason_uuid", "wr-1"}}));
    // Deleted with an empty reason: due, but on no ticket.
    QVERIFY(receiptfixture::item(db(), "o-cancel-x", "o-cancel-rc", 1, 15000, 1, 15000, 9,
                                 {{"deleted_at", 1700000100}, {"warehouse_writeoff_reason_uuid", ""}}));
    // Deleted without a reason: never due.
    QVERIFY(receiptfixture::item(db(), "o-cancel-y", "o-cancel-rc", 1, 15000, 1, 15000, 10,
                                 {{"deleted_at", 1700000100}}));
    const int hot = m_hot.count();

    const Outcome out =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-cancel"}});
    QCOMPARE(texts(out), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
    QVERIFY(m_hot.waitForClosed(hot + 1));
    QVERIFY(ticketOf(m_hot.connections().at(hot), QStringLiteral("Отмена блюда")));
    QVERIFY(item("o-cancel-1").in_work);
    QCOMPARE(item("o-cancel-1").deleted_at, qint64(1700000100));
    QVERIFY(!item("o-cancel-x").in_work);
    QVERIFY(!item("o-cancel-y").in_work);

    // The empty-reason dish alone is due but on no ticket: no department is
    // served.
    const Outcome again =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-cancel"}});
    QCOMPARE(texts(again), (QStringList{"Нет принтеров для печати", "Проверьте настройки принтеров"}));
    QCOMPARE(m_hot.count(), hot + 1);
    QVERIFY(!item("o-cancel-x").in_work);

    // Once that dish is gone, nothing is due.
    QSqlQuery drop(db());
    QVERIFY(drop.exec(QStringLiteral("DELETE FROM receipt_item WHERE uuid = 'o-cancel-x'")));
    const Outcome last =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-cancel"}});
    QCOMPARE(texts(last), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
}

void TstReceiptItemInWorkFlow::aFailedOutboxWriteKeepsTheDishesOut()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}}));
    QVERIFY(seedOrder("o-nobox", {1}));
    const int hot = m_hot.count();
    dbtest::LogCapture capture;
    QSqlQuery rename(db());
    QVERIFY(rename.exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_gone")));
    const Outcome out =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-nobox"}});
    QVERIFY(rename.exec(QStringLiteral("ALTER TABLE sync_gone RENAME TO sync")));
    QVERIFY(out.finished);
    const QStringList result = texts(out);
    QCOMPARE(result.size(), 2);
    QVERIFY(!result.first().isEmpty());
    QCOMPARE(m_hot.count(), hot + 1);
    // The row change was rolled back with the outbox record.
    const ReceiptItem stored = item("o-nobox-1");
    QVERIFY(!stored.in_work);
    QCOMPARE(stored.updated_at, qint64(100));
    QCOMPARE(queuedFor("o-nobox-1"), 0);
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
}

void TstReceiptItemInWorkFlow::aCommentEditedWhilePrintingIsKept()
{
    // A picture printer pauses after the page, so the job is still running
    // when its connection shows up.
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}, QStringLiteral("image")}}));
    QVERIFY(seedOrder("o-comment", {1}));
    const int hot = m_hot.count();
    QFuture<FlowResult> future =
        m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-comment"}});
    QTRY_VERIFY_WITH_TIMEOUT(m_hot.count() > hot, kPoolWait);
    // The waiter edits the dish while its ticket prints.
    QSqlQuery edit(db());
    QVERIFY(edit.exec(QStringLiteral("UPDATE receipt_item SET comment = 'без лука' WHERE uuid = 'o-comment-1'")));

    const Outcome out = dispatchtest::outcomeOf(future);
    QCOMPARE(texts(out), QStringList());
    const ReceiptItem stored = item("o-comment-1");
    QVERIFY(stored.in_work);
    QCOMPARE(stored.comment, QStringLiteral("без лука"));
}

void TstReceiptItemInWorkFlow::fourRunsOnFourPoolThreadsAllFinish()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", m_cold.port(), {6}}}));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(4);
    const int printed = m_hot.count() + m_cold.count();
    QList<QFuture<FlowResult>> runs;
    for (int i = 0; i < 4; ++i) {
        const QString order = QStringLiteral("o-four-%1").arg(i);
        QVERIFY(seedOrder(order, {1, 2}));
        runs << m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    }
    for (QFuture<FlowResult> &run : runs) {
        const Outcome out = dispatchtest::outcomeOf(run);
        QVERIFY(out.finished);
        QCOMPARE(texts(out), QStringList());
    }
    pool->setMaxThreadCount(threads);
    QCOMPARE(m_hot.count() + m_cold.count(), printed + 8);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(item(QStringLiteral("o-four-%1-1").arg(i)).in_work);
        QVERIFY(item(QStringLiteral("o-four-%1-2").arg(i)).in_work);
    }
}

void TstReceiptItemInWorkFlow::nothingDue()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}}));
    // No order selected, an unknown order, an order of a deleted department.
    QVERIFY(testsupport::insertRow(db(), "department", {{"id", 7}, {"name", "Бар"}, {"deleted_at", 1700000000}}));
    QVERIFY(receiptfixture::menu(db(), 3, "Коктейль", {{"department_id", 7}, {"measurement", "шт"}}));
    QVERIFY(seedOrder("o-bar", {3}));
    const int hot = m_hot.count();
    QCOMPARE(texts(dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {})), QStringList());
    QCOMPARE(texts(dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "nope"}})),
             QStringList());
    QCOMPARE(texts(dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-bar"}})),
             (QStringList{"Нет принтеров для печати", "Проверьте настройки принтеров"}));
    QCOMPARE(m_hot.count(), hot);
    QVERIFY(!item("o-bar-1").in_work);
}

void TstReceiptItemInWorkFlow::aPrinterThatDoesNotTakeTheTicket_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("receiveBuffer");
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<QString>("reason");
    const QString closed = QStringLiteral("соединение закрыто до того, как принтер принял документ");
    // What the printer acknowledged it has taken: the one that closes after
    // 100 bytes has a buffer too small to have taken the rest.
    QTest::newRow("reads 100 bytes and closes, text")
        << int(printtest::RawSink::ReadThenClose) << 1024 << QStringLiteral("text") << closed;
    QTest::newRow("reads 100 bytes and closes, picture")
        << int(printtest::RawSink::ReadThenClose) << 1024 << QStringLiteral("image") << closed;
    QTest::newRow("small buffer, never reads, picture")
        << int(printtest::RawSink::NeverRead) << 1024 << QStringLiteral("image")
        << QStringLiteral("принтер не принимает данные");
}

// The cold kitchen's printer does not take its whole ticket: its dishes stay
// out of work and the answer names the printer, its department and why;
// read normally again, the retry prints one whole ticket for that
// department only.
void TstReceiptItemInWorkFlow::aPrinterThatDoesNotTakeTheTicket()
{
    QFETCH(int, mode);
    QFETCH(int, receiveBuffer);
    QFETCH(QString, typePrint);
    QFETCH(QString, reason);
    printtest::RawSink cold(receiveBuffer);
    cold.mode = printtest::RawSink::Mode(mode);
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", cold.port(), {6}, typePrint}}));
    const QString order = QStringLiteral("o-taken-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    // Comments make the tickets longer than the small buffer.
    QVERIFY(seedOrder(order, {1, 1, 2, 2, 2}, {{"comment", longComment(120)}}));
    const int hot = m_hot.count();
    const int queued = int(dispatchtest::outbox().size());
    dbtest::LogCapture capture;

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QVERIFY(out.finished);
    const QString named = QStringLiteral("Принтер «p-cold» (127.0.0.1:%1) цеха «Холодный цех»: %2.")
                              .arg(cold.port())
                              .arg(reason);
    QCOMPARE(texts(out), (QStringList{"Не удалось напечатать документ",
                                      named + QStringLiteral(" Блюда остальных цехов отправлены.")}));
    for (int i = 1; i <= 5; ++i) {
        const QString uuid = QStringLiteral("%1-%2").arg(order).arg(i);
        const bool hotDish = i <= 2;
        QCOMPARE(item(uuid).in_work, hotDish);
        QCOMPARE(queuedFor(uuid), hotDish ? 1 : 0);
        if (!hotDish)
            QCOMPARE(item(uuid).updated_at, qint64(100));
    }
    QCOMPARE(int(dispatchtest::outbox().size()), queued + 2);
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(cold.count(), 1);
    if (cold.mode == printtest::RawSink::ReadThenClose)
        QCOMPARE(cold.connections().first().size(), qsizetype(100));
    // Logged as critical, with the printer's address.
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QVERIFY2(records.first().text.contains(QStringLiteral("127.0.0.1:%1").arg(cold.port())),
             qPrintable(records.first().text));

    // The printer reads normally again: one whole ticket, for the cold
    // kitchen only.
    cold.mode = printtest::RawSink::ReadAll;
    const int closed = cold.closedCount();
    const Outcome retry =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QCOMPARE(texts(retry), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(cold.count(), 2);
    // It read the ticket to the job's end, then closed.
    QVERIFY(cold.waitFor([&] { return cold.closedCount() == closed + 1; }));
    const QByteArray ticket = cold.connections().at(1);
    if (typePrint == QLatin1String("text")) {
        QVERIFY(ticket.startsWith(QByteArray::fromHex("1b401b52001b7411")));
        QVERIFY(ticketOf(ticket, QStringLiteral("ХОЛОДНЫЙ ЦЕХ")));
        QVERIFY(!ticketOf(ticket, QStringLiteral("ГОРЯЧИЙ ЦЕХ")));
        QVERIFY(ticket.endsWith(QByteArray::fromHex("0a0a1b69")));
    } else {
        QVERIFY(ticket.startsWith(QByteArray::fromHex("1b401b3d011d50b4b41b52001b7402")));
        QVERIFY(ticket.endsWith(QByteArray::fromHex("0a1d5601")));
    }
    for (int i = 3; i <= 5; ++i) {
        const QString uuid = QStringLiteral("%1-%2").arg(order).arg(i);
        QVERIFY(item(uuid).in_work);
        QCOMPARE(queuedFor(uuid), 1);
    }
}

void TstReceiptItemInWorkFlow::oneRunPerOrder_data()
{
    QTest::addColumn<int>("apartMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("300 ms apart") << 300;
}

// The same order put to work twice while its tickets print: the second run
// waits for the first and finds nothing due; each kitchen gets one ticket.
void TstReceiptItemInWorkFlow::oneRunPerOrder()
{
    QFETCH(int, apartMs);
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", m_cold.port(), {6}}}));
    const QString order = QStringLiteral("o-twice-%1").arg(apartMs);
    QVERIFY(seedOrder(order, {1, 2, 2}));
    const int hot = m_hot.count();
    const int cold = m_cold.count();
    const int queued = int(dispatchtest::outbox().size());

    QFuture<FlowResult> first = m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    if (apartMs > 0)
        QTest::qWait(apartMs);
    // The first run is still printing (each job ends with a pause of a
    // second).
    QVERIFY(!first.isFinished());
    QFuture<FlowResult> second = m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    const Outcome a = dispatchtest::outcomeOf(first);
    const Outcome b = dispatchtest::outcomeOf(second);
    QVERIFY(a.finished && b.finished);
    QCOMPARE(texts(a), QStringList());
    QCOMPARE(texts(b), QStringList());
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(m_cold.count(), cold + 1);
    QVERIFY(m_hot.waitForClosed(hot + 1));
    QVERIFY(m_cold.waitForClosed(cold + 1));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(queuedFor(QStringLiteral("%1-%2").arg(order).arg(i)), 1);
    QCOMPARE(int(dispatchtest::outbox().size()), queued + 3);
}

// Runs of different orders do not wait for each other: the order whose
// printer keeps its connection open for a while does not hold up the other.
void TstReceiptItemInWorkFlow::twoOrdersPrintSideBySide()
{
    printtest::RawSink slow;
    slow.mode = printtest::RawSink::ReadAllKeepOpen;
    QVERIFY(usePrinters({{"p-hot", slow.port(), {5}}, {"p-cold", m_cold.port(), {6}}}));
    QVERIFY(seedOrder("o-side-a", {1}));
    QVERIFY(seedOrder("o-side-b", {2}));
    const int cold = m_cold.count();

    QFuture<FlowResult> a = m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-side-a"}});
    QFuture<FlowResult> b = m_core->dispatch(QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-side-b"}});
    const Outcome second = dispatchtest::outcomeOf(b);
    QCOMPARE(texts(second), QStringList());
    // The first order's printer still holds its connection open.
    QVERIFY(!a.isFinished());
    QCOMPARE(slow.count(), 1);
    QCOMPARE(m_cold.count(), cold + 1);
    QVERIFY(item("o-side-b-1").in_work);
    QVERIFY(!item("o-side-a-1").in_work);

    // Taken whole, its ticket counts as printed once the wait is over.
    const Outcome first = dispatchtest::outcomeOf(a);
    QCOMPARE(texts(first), QStringList());
    QVERIFY(item("o-side-a-1").in_work);
    QVERIFY(ticketOf(slow.connections().first(), QStringLiteral("ГОРЯЧИЙ ЦЕХ")));
}

// Both kitchens' printers fail: both are named, and nothing is said of
// other departments.
void TstReceiptItemInWorkFlow::everyFailedDepartmentIsNamed()
{
    const quint16 refused = printtest::closedPort();
    // Reads 100 bytes of a ticket longer than its buffer, and closes.
    printtest::RawSink cold(1024);
    cold.mode = printtest::RawSink::ReadThenClose;
    QVERIFY(usePrinters({{"p-hot", refused, {5}}, {"p-cold", cold.port(), {6}}}));
    QVERIFY(seedOrder("o-both", {1, 2}, {{"comment", longComment(400)}}));
    dbtest::LogCapture capture;
    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-both"}});
    const QStringList result = texts(out);
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.first(), QStringLiteral("Не удалось напечатать документ"));
    QVERIFY2(result.last().contains(
                 QStringLiteral("Принтер «p-hot» (127.0.0.1:%1) цеха «Горячий цех»: соединение отклонено.").arg(refused)),
             qPrintable(result.last()));
    QVERIFY2(result.last().contains(QStringLiteral("Принтер «p-cold» (127.0.0.1:%1) цеха «Холодный цех»: соединение "
                                                   "закрыто до того, как принтер принял документ.")
                                        .arg(cold.port())),
             qPrintable(result.last()));
    QVERIFY(!result.last().contains(QStringLiteral("Блюда остальных цехов")));
    QVERIFY(!item("o-both-1").in_work);
    QVERIFY(!item("o-both-2").in_work);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK] status=error")).size(), 2);
}

// A printer with a 2 KiB buffer that reads 200 bytes a second opens its
// window in bursts seconds apart; it keeps taking bytes, so it is waited
// for: the whole ticket prints and the dishes go to work.
void TstReceiptItemInWorkFlow::aSlowPrinterPrintsTheWholeTicket()
{
    printtest::RawSink slow(2048, "127.0.0.48");
    QVERIFY(slow.isListening());
    slow.mode = printtest::RawSink::SlowRead;
    slow.bytesPerSecond = 200;
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", slow.port(), {6}, "text", "127.0.0.48"}}));
    // A ticket a little larger than the buffer.
    QVERIFY(seedOrder("o-slow", {1, 2}, {{"comment", longComment(170)}}));

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-slow"}});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), QStringList());
    QVERIFY(item("o-slow-1").in_work);
    QVERIFY(item("o-slow-2").in_work);
    QCOMPARE(queuedFor("o-slow-2"), 1);

    // The printer reads on until the job's end.
    QVERIFY(slow.waitFor([&] { return slow.endedCount() == 1; }, 60000));
    QCOMPARE(slow.count(), 1);
    const QByteArray ticket = slow.connections().first();
    QVERIFY2(ticket.size() > 2048 && ticket.size() < 4096, QByteArray::number(ticket.size()).constData());
    QVERIFY(ticket.startsWith(QByteArray::fromHex("1b401b52001b7411")));
    QVERIFY(ticket.endsWith(QByteArray::fromHex("0a0a1b69")));
    QVERIFY(ticketOf(ticket, QStringLiteral("ХОЛОДНЫЙ ЦЕХ")));
    const printtest::EscPosTicket read = printtest::readEscPos(ticket);
    QCOMPARE(read.cuts, 1);
    QCOMPARE(read.unknown, QList<QByteArray>());
}

void TstReceiptItemInWorkFlow::aPrinterThatResetsAfterTakingEverything_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("right after the cut") << int(printtest::RawSink::ReadAllResetAfterCut);
    QTest::newRow("after the job's half-close") << int(printtest::RawSink::ReadAllResetAtEnd);
}

// A printer that took every byte and then resets instead of closing has
// printed: the dishes go to work, and a retry prints nothing more.
void TstReceiptItemInWorkFlow::aPrinterThatResetsAfterTakingEverything()
{
    QFETCH(int, mode);
    printtest::RawSink cold(0, "127.0.0.49");
    QVERIFY(cold.isListening());
    cold.mode = printtest::RawSink::Mode(mode);
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", cold.port(), {6}, "text", "127.0.0.49"}}));
    const QString order = QStringLiteral("o-reset-%1").arg(mode);
    QVERIFY(seedOrder(order, {1, 2, 2}));
    dbtest::LogCapture capture;

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QVERIFY(out.finished);
    QCOMPARE(texts(out), QStringList());
    QCOMPARE(cold.count(), 1);
    QCOMPARE(cold.resetCount(), 1);
    const QByteArray ticket = cold.connections().first();
    QVERIFY(ticketOf(ticket, QStringLiteral("ХОЛОДНЫЙ ЦЕХ")));
    QVERIFY(ticket.endsWith(QByteArray::fromHex("0a0a1b69")));
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(item(QStringLiteral("%1-%2").arg(order).arg(i)).in_work);
        QCOMPARE(queuedFor(QStringLiteral("%1-%2").arg(order).arg(i)), 1);
    }
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW][RECEIPTITEMINWORK]")).isEmpty());

    const Outcome retry =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QCOMPARE(texts(retry), QStringList());
    QCOMPARE(cold.count(), 1);
}

// Dish names and comments holding printer commands, line breaks, a name of
// 5,000 characters and an emoji: the ticket has one cut at its end, one
// initialisation at its start, no drawer pulse and no other control byte of
// the data; every line fits the tape and the comment's lines keep its
// indent.
void TstReceiptItemInWorkFlow::dataNeverBecomesAPrinterCommand()
{
    const QString commands = QString::fromUtf8("Суп\x1bi\x1dV\x01\x1b@Борщ\x1bp") + QChar(0)
                             + QString::fromUtf8("\x19\x10\x04\x01\x07\x18\x0c\x7f") + QChar(0) + QStringLiteral("Щи");
    QString huge;
    while (huge.size() < 5000)
        huge += QStringLiteral("Очень длинное название ");
    huge.truncate(5000);
    QVERIFY(receiptfixture::menu(db(), 20, commands, {{"department_id", 6}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(db(), 21, huge, {{"department_id", 6}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(db(), 22, QStringLiteral("Пицца 🍕"), {{"department_id", 6}, {"measurement", "шт"}}));
    printtest::RawSink cold;
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-cold", cold.port(), {6}}}));
    QVERIFY(seedOrder("o-data", {20, 21, 22},
                      {{"comment", QStringLiteral("без лука\r\nи без соли\rпобольше\nзелени\x1b@\x1bp")}}));

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-data"}});
    QCOMPARE(texts(out), QStringList());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(item(QStringLiteral("o-data-%1").arg(i)).in_work);
    QVERIFY(cold.waitFor([&] { return cold.closedCount() == 1; }));
    const QByteArray ticket = cold.connections().first();

    const printtest::EscPosTicket read = printtest::readEscPos(ticket);
    QCOMPARE(read.unknown, QList<QByteArray>());
    QCOMPARE(read.cuts, 1);
    QVERIFY(ticket.endsWith(QByteArray::fromHex("0a0a1b69")));
    QCOMPARE(read.drawerPulses, 0);
    QCOMPARE(read.initAt, QList<qsizetype>{0});
    // DC3 closes the separator lines; no other control byte is in the text.
    QCOMPARE(read.strayControls, QByteArray(read.strayControls.size(), char(0x13)));
    for (const char forbidden : {char(0x10), char(0x07), char(0x18), char(0x0C)})
        QVERIFY2(!ticket.contains(forbidden), QByteArray::number(int(forbidden)).constData());
    QVERIFY(!ticket.contains(QByteArray("\x1bp")));
    for (const printtest::EscPosLine &line : read.lines)
        QVERIFY2(line.columns() <= 42, line.text.toHex(' ').constData());
    // The names print as text, the Cyrillic after the would-be reset too.
    QVERIFY(ticketOf(ticket, QStringLiteral("Суп i V  @Борщ p")));
    QVERIFY(ticketOf(ticket, QStringLiteral("Пицца ?")));
    QVERIFY(read.lines.size() > 5000 / 42);
    // Each dish's comment: its first line under "- ", the others under it.
    const QByteArray first = Printing::toCp866(QStringLiteral("  - без лука"));
    int comments = 0;
    for (int i = 0; i + 3 < read.lines.size(); ++i) {
        if (read.lines.at(i).text != first)
            continue;
        ++comments;
        QCOMPARE(read.lines.at(i + 1).text, Printing::toCp866(QStringLiteral("    и без соли")));
        QCOMPARE(read.lines.at(i + 2).text, Printing::toCp866(QStringLiteral("    побольше")));
        QCOMPARE(read.lines.at(i + 3).text, Printing::toCp866(QStringLiteral("    зелени @ p")));
    }
    QCOMPARE(comments, 3);
}

// An order comment and a dish name from data print as written on a ticket,
// as a picture and as text: markup is not read, control characters are
// spaces, and a comment that is markup makes a ticket of ordinary size.
void TstReceiptItemInWorkFlow::dataPrintsAsWrittenOnATicket_data()
{
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("dish");
    QTest::addColumn<QString>("comment");
    // The order comment as printed.
    QTest::addColumn<QString>("printed");
    const QString allergy = QStringLiteral("Аллергия: <орехи> & <мёд>!");
    const QString markup = QStringLiteral("<img src=\"x.png\" width=\"20000\" height=\"40000\"><h1>BIG</h1>");
    const QString controls = QString::fromUtf8("Аллергия:\x01<орехи>\x1b" "@\x07мёд") + QChar(0x7F) + QStringLiteral("!");
    int menu = 40;
    for (const QString mode : {"text", "image"}) {
        QTest::addRow("%s: angle brackets and ampersand", qPrintable(mode))
            << mode << menu++ << QStringLiteral("<b>Суп</b> & хлеб") << allergy << allergy;
        QTest::addRow("%s: a whole markup", qPrintable(mode))
            << mode << menu++ << QStringLiteral("Суп") << markup << markup;
        QTest::addRow("%s: control characters", qPrintable(mode))
            << mode << menu++ << QStringLiteral("Суп\x01<i>дня</i>") << controls
            << QStringLiteral("Аллергия: <орехи> @ мёд !");
    }
}

void TstReceiptItemInWorkFlow::dataPrintsAsWrittenOnATicket()
{
    QFETCH(QString, typePrint);
    QFETCH(int, menu);
    QFETCH(QString, dish);
    QFETCH(QString, comment);
    QFETCH(QString, printed);
    QVERIFY(receiptfixture::menu(db(), menu, dish, {{"department_id", 6}, {"measurement", "шт"}}));
    const QString order = QStringLiteral("o-asis-%1").arg(menu);
    QVERIFY(seedOrder(order, {menu}));
    QSqlQuery setComment(db());
    QVERIFY(setComment.prepare(QStringLiteral("UPDATE \"order\" SET comment = ? WHERE uuid = ?")));
    setComment.addBindValue(comment);
    setComment.addBindValue(order);
    QVERIFY(setComment.exec());
    printtest::RawSink printer(0, "127.0.107.1");
    QVERIFY(printer.isListening());
    QVERIFY(usePrinters({{"p-asis", printer.port(), {6}, typePrint, "127.0.107.1"}}));

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QCOMPARE(texts(out), QStringList());
    QVERIFY(item(order + QStringLiteral("-1")).in_work);
    QVERIFY(printer.waitFor([&] { return printer.closedCount() == 1; }));
    const QByteArray ticket = printer.connections().first();
    const printtest::EscPosTicket read = printtest::readEscPos(ticket);
    QCOMPARE(read.unknown, QList<QByteArray>());
    const QString commentLine = QStringLiteral("Комментарий к заказу: ") + printed;

    if (typePrint == QLatin1String("text")) {
        // As before: the text on the tape, its lines joined where they broke.
        QByteArrayList lines;
        for (const printtest::EscPosLine &line : read.lines)
            lines << line.text;
        const QByteArray tape = lines.join(' ');
        QVERIFY2(tape.contains(Printing::toCp866(commentLine)), tape.constData());
        QString dishPrinted = dish;
        dishPrinted.replace(QChar(0x01), QLatin1Char(' '));
        QVERIFY(lines.contains(Printing::toCp866(dishPrinted)));
        QCOMPARE(read.rasterRowBytes, 0);
        return;
    }

    // One picture of ordinary size.
    QVERIFY2(ticket.size() < 400 * 1024, QByteArray::number(ticket.size()).constData());
    QCOMPARE(read.rasterRowBytes, 512 / 8);
    const QImage raster = printtest::rasterImage(read);
    QVERIFY2(raster.height() < 1000, QByteArray::number(raster.height()).constData());
    // The comment closes the ticket: its lines are the last ones drawn, after
    // the rule under the dishes, each as wide as the comment escaped by hand.
    QString why;
    QVERIFY2(printtest::endsWithText(raster, commentLine, &why), qPrintable(why));
}

// A department with two printers, one of which refuses: none of its dishes
// go to work; once that printer listens, the retry prints on it alone and
// the dishes go to work.
void TstReceiptItemInWorkFlow::aDepartmentWithTwoPrinters()
{
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}},
                         {"p-hot2", 9100, {5}, "text", "127.0.0.50"},
                         {"p-cold", m_cold.port(), {6}}}));
    QVERIFY(seedOrder("o-pair", {1, 1, 2}));
    const int hot = m_hot.count();
    const int cold = m_cold.count();
    auto *print = static_cast<Printing::PrintService *>(m_core->services().printService);
    const int partlyPrinted = print->partialPrints()->size();

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-pair"}});
    QCOMPARE(texts(out), (QStringList{"Не удалось напечатать документ",
                                      "Принтер «p-hot2» (127.0.0.50:9100) цеха «Горячий цех»: соединение отклонено. "
                                      "Блюда остальных цехов отправлены."}));
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(m_cold.count(), cold + 1);
    QVERIFY(!item("o-pair-1").in_work);
    QVERIFY(!item("o-pair-2").in_work);
    QCOMPARE(queuedFor("o-pair-1"), 0);
    QVERIFY(item("o-pair-3").in_work);
    QCOMPARE(print->partialPrints()->size(), partlyPrinted + 1);

    printtest::RawSink second(0, "127.0.0.50", 9100);
    QVERIFY(second.isListening());
    const Outcome retry =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-pair"}});
    QCOMPARE(texts(retry), QStringList());
    QCOMPARE(second.count(), 1);
    QVERIFY(second.waitFor([&] { return second.closedCount() == 1; }));
    QVERIFY(ticketOf(second.connections().first(), QStringLiteral("ГОРЯЧИЙ ЦЕХ")));
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(m_cold.count(), cold + 1);
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(item(QStringLiteral("o-pair-%1").arg(i)).in_work);
        QCOMPARE(queuedFor(QStringLiteral("o-pair-%1").arg(i)), 1);
    }
    QCOMPARE(print->partialPrints()->size(), partlyPrinted);

    // Nothing is due any more.
    const Outcome last =
        dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", "o-pair"}});
    QCOMPARE(texts(last), QStringList());
    QCOMPARE(second.count(), 1);
    QCOMPARE(m_hot.count(), hot + 1);
}

void TstReceiptItemInWorkFlow::aRegisterThatDoesNotPrintTheTicket_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("print refused") << false;
    QTest::newRow("print's answer lost") << true;
}

// The cold kitchen's tickets print on a Nordek register: when the register
// refuses the print, or its answer is lost, the ticket is not printed, its
// dishes stay out of work and the answer names the printer and its
// department; once the register prints, the retry puts them to work.
void TstReceiptItemInWorkFlow::aRegisterThatDoesNotPrintTheTicket()
{
    QFETCH(bool, lost);
    nordektest::NordekEmulator nordek;
    QVERIFY(nordek.listenTcp());
    if (lost)
        nordek.faults["<PRINT/>"] = nordektest::NordekEmulator::Fault::Silence;
    else
        nordek.answers["<PRINT/>"] = QStringLiteral("<ERROR No='34'/>");
    const QString kktUuid = QStringLiteral("n-kitchen-%1").arg(lost ? "lost" : "refused");
    QVERIFY(kktlisttest::insertKktRow(db(), kktUuid, QStringLiteral("Касса кухни"), QVariant(), QStringLiteral("nordek"),
                                      {{"interface", "tcp/ip"},
                                       {"ip", "127.0.0.1"},
                                       {"ip_port", QString::number(nordek.port())}}));
    Kkt::Service *kkts = m_core->services().kktService;
    QVERIFY(testsupport::waitForFinished(kkts->factory()->update()));
    auto *device = dynamic_cast<Nordek::KktDevice *>(kkts->factory()->byUuid(kktUuid));
    QVERIFY(device);
    device->transport()->setAnswerTimeout(500);
    device->transport()->setQuietTime(100);
    QVERIFY(usePrinters({{"p-hot", m_hot.port(), {5}}, {"p-kkt", 0, {6}, QStringLiteral("text"), {}, kktUuid}}));
    const QString order = QStringLiteral("o-%1").arg(kktUuid);
    QVERIFY(seedOrder(order, {1, 2}));
    const int hot = m_hot.count();

    const Outcome out = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QVERIFY(out.finished);
    const QStringList said = texts(out);
    QCOMPARE(said.value(0), QStringLiteral("Не удалось напечатать документ"));
    QVERIFY2(said.value(1).contains(QStringLiteral("Принтер «p-kkt» цеха «Холодный цех»")), qPrintable(said.value(1)));
    QVERIFY(item(order + QStringLiteral("-1")).in_work);
    QVERIFY(!item(order + QStringLiteral("-2")).in_work);
    QCOMPARE(queuedFor(order + QStringLiteral("-2")), 0);
    QCOMPARE(m_hot.count(), hot + 1);
    // The register got the cold kitchen's ticket as a text document, and
    // its print once.
    QCOMPARE(nordek.commands.count("<DO CHECK='TXT'/>"), 1);
    QCOMPARE(nordek.commands.count("<PRINT/>"), 1);
    const QString sent = nordek.commands.join(QLatin1Char('\n'));
    QVERIFY2(sent.contains(QStringLiteral("ХОЛОДНЫЙ ЦЕХ")) && !sent.contains(QStringLiteral("ГОРЯЧИЙ ЦЕХ")), qPrintable(sent));

    // The register prints again: the retry prints the cold kitchen's ticket
    // alone and puts its dish to work.
    nordek.faults.clear();
    nordek.answers.clear();
    const Outcome retry = dispatchtest::dispatch(*m_core, QStringLiteral("change_receipt_item_in_work"), {{"uuid", order}});
    QCOMPARE(texts(retry), QStringList());
    QVERIFY(item(order + QStringLiteral("-2")).in_work);
    QCOMPARE(queuedFor(order + QStringLiteral("-2")), 1);
    QCOMPARE(m_hot.count(), hot + 1);
    QCOMPARE(nordek.commands.count("<PRINT/>"), 2);

    QVERIFY(usePrinters({}));
}

QTEST_MAIN(TstReceiptItemInWorkFlow)
#include "tst_receiptiteminworkflow.moc"
