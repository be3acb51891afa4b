#include <QJsonDocument>
#include <QMetaType>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "appcore/envvariable.h"
#include "entities/receiptitemstatusat.h"
#include "entities/sync.h"
#include "entities/user.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "entitytestsupport.h"
#include "logictestsupport.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "shared/sqltransaction.h"

#include <QtConcurrent/QtConcurrentRun>
#include <functional>

using namespace logictest;

namespace {
const qint64 kBig = Q_INT64_C(4102444800);  // 2100-01-01, beyond 32 bits

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QSqlRecord recordOf(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.exec(sql);
    q.next();
    return q.record();
}

ReceiptItemStatusAt preparingRecord()
{
    // As the dish status step makes it.
    ReceiptItemStatusAt r;
    r.set_uuid("st-1");
    r.set_receipt_item_uuid("i-1");
    r.set_created_by(5);
    r.set_preparing_at(kBig);
    r.set_created_at(kBig);
    r.set_updated_at(kBig);
    return r;
}
TableBooking booking(const QString &uuid)
{
    TableBooking b;
    b.set_uuid(uuid);
    b.set_order_uuid("o-1");
    b.set_number_guests(2);
    b.set_name("O'Neil %1");
    b.set_created_at("2024-05-01T10:00:00.000+00:00");
    b.set_updated_at("2024-05-01T10:00:00.000+00:00");
    return b;
}

TableBookingToTable link(const QString &uuid)
{
    TableBookingToTable l;
    l.set_uuid(uuid);
    l.set_table_booking_uuid("b-1");
    l.set_table_uuid("t-" + uuid);
    l.set_created_at("c");
    l.set_updated_at("u");
    return l;
}

// A flow's writes: the rows upserted, then queued in the outbox; gives the
// queued outbox rows as they are expected (entity uuid, table, body).
struct Queued
{
    QString entity;
    QString name;
    QJsonObject body;
};
using FlowWrite = std::function<QList<Queued>(SyncModel &)>;

template<typename T>
QList<Queued> writeAndQueue(SyncModel &model, const QList<T> &records, bool asList)
{
    QList<Queued> expected;
    for (const T &r : records)
        expected << Queued{r.uuid, T::staticTableName, r.changedToJson()};
    EntityRepo::insert(records).waitForFinished();
    QFuture<void> queued = asList ? model.insert(records) : model.insert(records.first());
    if (!queued.isFinished())
        return {};
    queued.waitForFinished();
    return expected;
}
} // namespace

Q_DECLARE_METATYPE(FlowWrite)

class TstStatusBookingRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void statusAtDefault();
    void statusAtColumnsRowAndJson();
    void statusAtZeroValues();
    void statusAtChangedJson();
    void statusAtFromRowAndJson();
    void statusAtStoredAsUpsert();

    void bookingDefault();
    void bookingColumnsAndRow();
    void bookingLinkRow();
    void bookingChangedJson();
    void bookingCopyKeepsMaskAndReadsKeepIt();
    void bookingNullRowRoundTrip();
    void bookingJsonUuidMustBeText();
    void bookingStoredAndReadBack();
    void bookingWithoutUuidIsRefused();
    void metaTypes();
    void queuedInTheOutbox_data();
    void queuedInTheOutbox();

private:
    std::unique_ptr<LogicDatabase> m_db;
};

void TstStatusBookingRecords::initTestCase()
{
    setApplicationNames("tst_statusbookingrecords");
    m_db = std::make_unique<LogicDatabase>();
}

void TstStatusBookingRecords::cleanupTestCase()
{
    m_db.reset();
}

void TstStatusBookingRecords::init()
{
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

void TstStatusBookingRecords::statusAtDefault()
{
    const ReceiptItemStatusAt r;
    QVERIFY(!r.isValid());
    QCOMPARE(r.tableName(), QStringLiteral("receipt_item_status_at"));
    QCOMPARE(ReceiptItemStatusAt::staticTableName, QStringLiteral("receipt_item_status_at"));
    QCOMPARE(r.changedMask, quint64(0));
    QCOMPARE(r.toRow(), QStringLiteral("(NULL,NULL,0,NULL,0,NULL,'',0,0)"));
    QCOMPARE(r.changedToJson(), parse(R"({"uuid":"","created_at":0,"updated_at":0})"));
}

void TstStatusBookingRecords::statusAtColumnsRowAndJson()
{
    ReceiptItemStatusAt r = preparingRecord();
    QCOMPARE(r.columns(), (QStringList{"id", "receipt_item_uuid", "preparing_at", "ready_at", "created_by",
                                       "deleted_at", "uuid", "created_at", "updated_at"}));
    QCOMPARE(r.toRow(), QStringLiteral("(NULL,'i-1',4102444800,NULL,5,NULL,'st-1',4102444800,4102444800)"));
    QCOMPARE(r.toJson(), parse(R"({"id":null,"receipt_item_uuid":"i-1","preparing_at":4102444800,"ready_at":null,
                                   "created_by":5,"deleted_at":null,"uuid":"st-1","created_at":4102444800,
                                   "updated_at":4102444800})"));
    // The outbox body of a new record, with its full 64-bit times.
    QCOMPARE(r.changedToJson(), parse(R"({"receipt_item_uuid":"i-1","preparing_at":4102444800,"created_by":5,
                                          "uuid":"st-1","created_at":4102444800,"updated_at":4102444800})"));
    r.set_ready_at(kBig + 60);
    QCOMPARE(r.toRow(), QStringLiteral("(NULL,'i-1',4102444800,4102444860,5,NULL,'st-1',4102444800,4102444800)"));
    QCOMPARE(r.toJson().value("ready_at").toInteger(), kBig + 60);
    QCOMPARE(r.rowValues().at(3).toLongLong(), kBig + 60);
    QVERIFY(r.rowValues().at(0).isNull());
}

void TstStatusBookingRecords::statusAtZeroValues()
{
    ReceiptItemStatusAt r;
    r.set_uuid("st-2");
    r.set_created_at(1);
    r.set_updated_at(2);
    // preparing_at and created_by are written as numbers even when 0;
    // id, ready_at and deleted_at at 0 are NULL / null.
    QCOMPARE(r.toRow(), QStringLiteral("(NULL,NULL,0,NULL,0,NULL,'st-2',1,2)"));
    QCOMPARE(r.toJson(), parse(R"({"id":null,"receipt_item_uuid":null,"preparing_at":0,"ready_at":null,
                                   "created_by":0,"deleted_at":null,"uuid":"st-2","created_at":1,"updated_at":2})"));
}

void TstStatusBookingRecords::statusAtChangedJson()
{
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(preparingRecord())));
    ReceiptItemStatusAt read;
    read.fromRow(recordOf(m_db->db(), "SELECT * FROM receipt_item_status_at"));
    QCOMPARE(read.changedMask, quint64(0));
    read.set_ready_at(kBig + 5);
    QCOMPARE(read.changedToJson(),
             parse(R"({"ready_at":4102444805,"uuid":"st-1","created_at":4102444800,"updated_at":4102444800})"));
}

void TstStatusBookingRecords::statusAtFromRowAndJson()
{
    QVERIFY(m_db->insert("receipt_item_status_at", {{"id", 12}, {"uuid", "st-3"}, {"receipt_item_uuid", "i-3"},
                                                    {"preparing_at", kBig}, {"ready_at", QVariant()},
                                                    {"created_by", QVariant()}, {"created_at", kBig},
                                                    {"updated_at", kBig + 1}, {"deleted_at", QVariant()}}));
    ReceiptItemStatusAt r;
    r.set_ready_at(99);
    const quint64 mask = r.changedMask;
    r.fromRow(recordOf(m_db->db(), "SELECT * FROM receipt_item_status_at"));
    QCOMPARE(r.id, 12);
    QCOMPARE(r.receipt_item_uuid, QStringLiteral("i-3"));
    QCOMPARE(r.preparing_at, kBig);
    QCOMPARE(r.ready_at, Q_INT64_C(0));
    QCOMPARE(r.created_by, Q_INT64_C(0));
    QCOMPARE(r.updated_at, kBig + 1);
    QCOMPARE(r.changedMask, mask);

    ReceiptItemStatusAt j;
    j.fromJson(parse(R"({"id":3,"receipt_item_uuid":"i-9","preparing_at":4102444800,"ready_at":null,
                         "uuid":"st-9","created_at":"soon","updated_at":4102444801})"));
    QCOMPARE(j.id, 3);
    QCOMPARE(j.receipt_item_uuid, QStringLiteral("i-9"));
    QCOMPARE(j.preparing_at, kBig);
    QCOMPARE(j.ready_at, Q_INT64_C(0));
    QCOMPARE(j.uuid, QStringLiteral("st-9"));
    QCOMPARE(j.created_at, Q_INT64_C(0));
    QCOMPARE(j.updated_at, kBig + 1);
    QCOMPARE(j.changedMask, quint64(0));
}

void TstStatusBookingRecords::statusAtStoredAsUpsert()
{
    ReceiptItemStatusAt r = preparingRecord();
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(r)));
    r.set_ready_at(kBig + 30);
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(r)));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM receipt_item_status_at").toInt(), 1);
    QVERIFY(m_db->scalar("SELECT id FROM receipt_item_status_at").isNull());
    LOGIC_BOTH(stored, LogicService().receiptItemStatusAt("st-1").itemStatusAt());
    QCOMPARE(stored.ready_at, kBig + 30);
    QCOMPARE(stored.preparing_at, kBig);
    QCOMPARE(stored.created_by, Q_INT64_C(5));
    LOGIC_BOTH(byItem, LogicService().receiptItemStatusAt("i-1").lastByReceiptItem());
    QCOMPARE(byItem.uuid, QStringLiteral("st-1"));
}

void TstStatusBookingRecords::bookingDefault()
{
    const TableBooking b;
    QVERIFY(!b.isValid());
    QCOMPARE(b.tableName(), QStringLiteral("table_booking"));
    QCOMPARE(TableBooking::staticTableName, QStringLiteral("table_booking"));
    QCOMPARE(TableBookingToTable::staticTableName, QStringLiteral("table_booking_to_table"));
    QCOMPARE(b.number_guests, 0);
    QCOMPARE(b.toJson(), parse(R"({"uuid":"","order_uuid":null,"number_guests":null,"start_at":null,"end_at":null,
                                   "min_order_amount":null,"phone_number":null,"name":null,"comment":null,
                                   "created_by":null,"deleted_at":null,"created_at":"","updated_at":""})"));
}

void TstStatusBookingRecords::bookingColumnsAndRow()
{
    TableBooking b;
    const QStringList columns = b.columns();
    QCOMPARE(columns.size(), 14);
    QCOMPARE(columns, (QStringList{"uuid", "order_uuid", "number_guests", "start_at", "end_at", "min_order_amount",
                                   "phone_number", "name", "comment", "created_by", "deleted_at", "uuid", "created_at",
                                   "updated_at"}));
    QCOMPARE(b.toRow(), QStringLiteral("(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'','','')"));

    b.set_uuid("b-1");
    b.set_order_uuid("o-1");
    b.set_number_guests(4);
    b.set_start_at("2024-05-01T18:00:00.000+00:00");
    b.set_name("O'Neil");
    b.set_min_order_amount(0);
    b.set_created_by(0);
    b.set_created_at("2024-05-01T10:00:00.000+00:00");
    b.set_updated_at("2024-05-01T10:00:00.000+00:00");
    QCOMPARE(b.toRow(), QStringLiteral("('b-1','o-1',4,'2024-05-01T18:00:00.000+00:00',NULL,NULL,NULL,'O''Neil',NULL,"
                                       "NULL,NULL,'b-1','2024-05-01T10:00:00.000+00:00','2024-05-01T10:00:00.000+00:00')"));
    QCOMPARE(b.rowValues().size(), 14);
    const QJsonObject json = b.toJson();
    QVERIFY(json.value("min_order_amount").isNull());
    QVERIFY(json.value("created_by").isNull());
    QCOMPARE(json.value("number_guests").toInt(), 4);
    QCOMPARE(json.value("name").toString(), QStringLiteral("O'Neil"));
}

void TstStatusBookingRecords::bookingLinkRow()
{
    TableBookingToTable l;
    QCOMPARE(l.columns(), (QStringList{"uuid", "table_booking_uuid", "table_uuid", "created_by", "deleted_at", "uuid",
                                       "created_at", "updated_at"}));
    l.set_uuid("u");
    l.set_table_booking_uuid("b");
    l.set_table_uuid("t");
    l.set_created_by(7);
    l.set_created_at("c");
    l.set_updated_at("d");
    QCOMPARE(l.toRow(), QStringLiteral("('u','b','t',7,NULL,'u','c','d')"));
    QVERIFY(l.isValid());
}

void TstStatusBookingRecords::bookingChangedJson()
{
    TableBooking b;
    b.uuid = "b-1";
    b.created_at = "c";
    b.updated_at = "u";
    b.set_start_at("2024-05-01T18:00:00.000+00:00");
    b.set_comment("у окна");
    QCOMPARE(b.changedToJson(), parse(R"({"start_at":"2024-05-01T18:00:00.000+00:00","comment":"у окна",
                                          "uuid":"b-1","created_at":"c","updated_at":"u"})"));
}

void TstStatusBookingRecords::bookingCopyKeepsMaskAndReadsKeepIt()
{
    TableBooking b;
    b.set_end_at("e");
    const quint64 mask = b.changedMask;
    QVERIFY(mask != 0);
    const TableBooking copy(b);
    QCOMPARE(copy.changedMask, mask);
    TableBooking assigned;
    assigned = b;
    QCOMPARE(assigned.changedMask, mask);
    QCOMPARE(assigned.end_at, QStringLiteral("e"));

    b.fromJson(parse(R"({"uuid":"b-2","name":"Пётр","number_guests":2})"));
    QCOMPARE(b.changedMask, mask);
    QCOMPARE(b.name, QStringLiteral("Пётр"));
    QVERIFY(m_db->insert("table_booking", {{"uuid", "b-3"}, {"comment", "x"}, {"created_at", "c"}, {"updated_at", "u"}}));
    b.fromRow(recordOf(m_db->db(), "SELECT * FROM table_booking"));
    QCOMPARE(b.changedMask, mask);
    QCOMPARE(b.uuid, QStringLiteral("b-3"));
    QCOMPARE(b.comment, QStringLiteral("x"));
}

void TstStatusBookingRecords::bookingNullRowRoundTrip()
{
    QVERIFY(m_db->insert("table_booking", {{"uuid", "b-1"}, {"created_at", "c"}, {"updated_at", "u"}}));
    TableBooking b;
    b.fromRow(recordOf(m_db->db(), "SELECT * FROM table_booking"));
    QCOMPARE(b.number_guests, 0);
    QCOMPARE(b.min_order_amount, 0);
    QVERIFY(b.order_uuid.isEmpty());
    QVERIFY(b.deleted_at.isEmpty());
    QCOMPARE(b.toRow(), QStringLiteral("('b-1',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'b-1','c','u')"));
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(b)));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM table_booking WHERE number_guests IS NULL AND order_uuid IS NULL "
                          "AND min_order_amount IS NULL AND deleted_at IS NULL AND created_by IS NULL")
                 .toInt(),
             1);
}

void TstStatusBookingRecords::bookingJsonUuidMustBeText()
{
    TableBooking b;
    b.fromJson(parse(R"({"uuid":42,"created_at":"c"})"));
    QCOMPARE(b.uuid, QString());
    QCOMPARE(b.created_at, QStringLiteral("c"));
    QVERIFY(!b.isValid());
}

void TstStatusBookingRecords::bookingStoredAndReadBack()
{
    TableBooking b;
    b.set_uuid("b-1");
    b.set_order_uuid("o-1");
    b.set_number_guests(6);
    b.set_min_order_amount(500000);
    b.set_phone_number("+79990000000");
    b.set_name("O'Neil; DROP TABLE x");
    b.set_created_by(3);
    b.set_created_at("2024-05-01T10:00:00.000+00:00");
    b.set_updated_at("2024-05-01T10:00:00.000+00:00");
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(b)));
    b.set_comment("второй раз");
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(b)));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM table_booking").toInt(), 1);
    LOGIC_BOTH(stored, LogicService().tableBooking("b-1").tableBooking());
    QCOMPARE(stored.toJson(), b.toJson());
    LOGIC_BOTH(ofOrder, LogicService().order("o-1").tableBooking());
    QCOMPARE(ofOrder.uuid, QStringLiteral("b-1"));

    TableBookingToTable l;
    l.set_uuid("l-1");
    l.set_table_booking_uuid("b-1");
    l.set_table_uuid("t-1");
    l.set_created_at("c");
    l.set_updated_at("u");
    QVERIFY(testsupport::waitForFinished(EntityRepo::insert(QList<TableBookingToTable>{l})));
    LOGIC_BOTH(links, LogicService().tableBooking("b-1").tableBookingsToTable());
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().toJson(), l.toJson());
}

void TstStatusBookingRecords::bookingWithoutUuidIsRefused()
{
    TableBooking b;
    b.set_created_at("c");
    b.set_updated_at("u");
    const QString outcome = entitytest::outcome(EntityRepo::insert(b));
    QVERIFY2(outcome.startsWith("DBException"), qPrintable(outcome));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM table_booking").toInt(), 0);
}

void TstStatusBookingRecords::metaTypes()
{
    TableBooking b;
    b.set_uuid("b-1");
    b.set_end_at("e");
    const QVariant v = QVariant::fromValue(b);
    QVERIFY(QMetaType::fromType<TableBooking>().isValid());
    const TableBooking back = v.value<TableBooking>();
    QCOMPARE(back.uuid, QStringLiteral("b-1"));
    QCOMPARE(back.changedMask, b.changedMask);
    QVERIFY(QMetaType::fromType<TableBookingToTable>().isValid());
    QVERIFY(QMetaType::fromType<ReceiptItemStatusAt>().isValid());
    QCOMPARE(QVariant::fromValue(preparingRecord()).value<ReceiptItemStatusAt>().preparing_at, kBig);
}

void TstStatusBookingRecords::queuedInTheOutbox_data()
{
    QTest::addColumn<FlowWrite>("write");
    QTest::addColumn<bool>("commit");
    const FlowWrite statusAt = [](SyncModel &model) {
        return writeAndQueue(model, QList<ReceiptItemStatusAt>{preparingRecord()}, false);
    };
    const FlowWrite statusAtList = [](SyncModel &model) {
        ReceiptItemStatusAt second = preparingRecord();
        second.set_uuid("st-2");
        second.set_receipt_item_uuid("i-2");
        ReceiptItemStatusAt ready = preparingRecord();
        ready.changedMask = 0;
        ready.set_ready_at(kBig + 90);
        return writeAndQueue(model, QList<ReceiptItemStatusAt>{second, ready}, true);
    };
    const FlowWrite bookingOne = [](SyncModel &model) {
        return writeAndQueue(model, QList<TableBooking>{booking("b-1")}, false);
    };
    const FlowWrite links = [](SyncModel &model) {
        return writeAndQueue(model, QList<TableBookingToTable>{link("l-1"), link("l-2"), link("l-3")}, true);
    };
    QTest::newRow("status time, committed") << statusAt << true;
    QTest::newRow("status times list, committed") << statusAtList << true;
    QTest::newRow("status time, rolled back") << statusAt << false;
    QTest::newRow("booking, committed") << bookingOne << true;
    QTest::newRow("booking, rolled back") << bookingOne << false;
    QTest::newRow("booking links list, committed") << links << true;
}

void TstStatusBookingRecords::queuedInTheOutbox()
{
    QFETCH(FlowWrite, write);
    QFETCH(bool, commit);
    User cook;
    cook.id = 9;
    EnvVariable<User> user(cook);
    SyncModel model(&user);

    // The flow body on a pool thread inside its transaction.
    auto task = QtConcurrent::run(QThreadPool::globalInstance(), [&model, write, commit] {
        SqlTransaction tx;
        tx.begin();
        const QList<Queued> expected = write(model);
        if (commit)
            tx.commit();
        else
            tx.rollback();
        return expected;
    });
    QVERIFY(testsupport::waitForFinished(task, 30000));
    const QList<Queued> expected = task.result();
    QVERIFY2(!expected.isEmpty(), "the outbox future of a pool-thread call had not finished");

    QSqlQuery q(m_db->db());
    QVERIFY(q.exec("SELECT * FROM sync ORDER BY id"));
    QList<Sync> rows;
    while (q.next()) {
        Sync s;
        s.fromRow(q.record());
        rows << s;
    }
    QCoreApplication::sendPostedEvents();
    if (!commit) {
        QVERIFY(rows.isEmpty());
        QCOMPARE(model.rowCount(), 0);
        return;
    }
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].entity_uuid, expected[i].entity);
        QCOMPARE(rows[i].name, expected[i].name);
        QCOMPARE(rows[i].body, expected[i].body);
        QCOMPARE(rows[i].body.value("uuid").toString(), expected[i].entity);
        QCOMPARE(rows[i].updated_by, 9);
        QVERIFY(!rows[i].is_sync);
        if (rows[i].body.contains("ready_at")) {
            // The completing step's body: the ready time and the fixed keys.
            QCOMPARE(rows[i].body, parse(R"({"ready_at":4102444890,"uuid":"st-1","created_at":4102444800,
                                             "updated_at":4102444800})"));
        }
    }
    QCOMPARE(model.rowCount(), int(expected.size()));
}

QTEST_GUILESS_MAIN(TstStatusBookingRecords)
#include "tst_statusbookingrecords.moc"
