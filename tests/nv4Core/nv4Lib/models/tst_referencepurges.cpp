/*
 * Checks which rows removeOldEntity deletes from a temporary database for a range of models, and
 * which rows it must spare because another row still names them or because they are too young.
 * init seeds a fresh database for every data row; purge then applies the row's SQL, builds the
 * model by table name, loads it, purges, and reads the remaining keys straight from the table. The
 * order matters: the setup runs before the model loads, and cleanup lets pool work finish before
 * the database goes away. A second test covers models whose purge takes no notice of the day
 * count.
 */
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "models/barcodemodel.h"
#include "models/chzlogmodel.h"
#include "models/departmentmodel.h"
#include "models/financecategorymodel.h"
#include "models/hallmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/shiftmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "models/warehousewriteoffreasonmodel.h"
#include "modelsupport.h"
#include "referencemodelsupport.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using modelsupport::waitForModel;
using testsupport::TempDatabase;

// Each purge as one table of cases: the seeded database, a few changes, one
// purge with a day count, then the keys left in the table. The model's rows
// stay as they were until its next load.
namespace {

// The table name of a data row selects the factory here. A name without an entry yields an empty
// std::function, and calling that throws std::bad_function_call, so a new table in purge_data
// needs a line in this map as well.
std::unique_ptr<EntityModel> makeModel(const QString &name)
{
    static const QMap<QString, std::function<EntityModel *()>> makers{
        {"legal_entity", [] { return new LegalEntityModel; }},
        {"order_status", [] { return new OrderStatusModel; }},
        {"chz_logs", [] { return new ChzLogModel; }},
        {"barcode", [] { return new BarcodeModel; }},
        {"department", [] { return new DepartmentModel; }},
        {"table", [] { return new TableModel; }},
        {"hall", [] { return new HallModel; }},
        {"finance_category", [] { return new FinanceCategoryModel; }},
        {"menu", [] { return new MenuModel; }},
        {"menu_category", [] { return new MenuCategoriesModel; }},
        {"shift", [] { return new ShiftModel; }},
        {"user_general", [] { return new UserModel; }},
        {"kkt_task", [] { return new KktTaskModel; }},
        {"payment_type", [] { return new PaymentTypeModel; }},
        {"warehouse_writeoff_reason", [] { return new WarehouseWriteoffReasonModel; }},
    };
    return std::unique_ptr<EntityModel>(makers.value(name)());
}

// The key column of each table, for listing what is left.
QString keyOf(const QString &table)
{
    static const QMap<QString, QString> keys{
        {"legal_entity", "uuid"}, {"chz_logs", "req_id"}, {"table", "uuid"}, {"hall", "uuid"},
        {"shift", "uuid"},        {"kkt_task", "uuid"},
    };
    // Tables outside the map are keyed by "id", and purge() relies on exactly that string to
    // switch to numeric ordering.
    return keys.value(table, QStringLiteral("id"));
}

// SQL text, not a value: SQLite evaluates it when the statement runs, so ages such as "one hour
// ago" are relative to the insert. strftime returns text, and the cast turns it into integer
// seconds.
const QString kNow = QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");

} // namespace

class TstReferencePurges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void purge_data();
    void purge();
    void dayArgumentOnlyWhereTheModelAges();

private:
    // Qt Test calls init and cleanup around every data row, so the rows one case deletes cannot
    // influence the next.
    std::unique_ptr<TempDatabase> m_db;
};

void TstReferencePurges::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(referencemodels::seed(m_db->db()));
}

void TstReferencePurges::cleanup()
{
    // Pool tasks may still be using the database, so they must end first. The events they posted
    // are delivered next, and the database is released last.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

void TstReferencePurges::purge_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<int>("day");
    // The expected keys joined by commas, in the order purge() lists them: text order for uuid
    // keys, numeric order for ids.
    QTest::addColumn<QString>("left");

    // The placeholders take raw SQL, so callers pass either a quoted literal such as 'le-2' with
    // its quotes or the bare word NULL.
    const QString receipt = QStringLiteral(
        "INSERT INTO receipt (uuid, shift_uuid, order_uuid, legal_entity_uuid, created_by) VALUES ('r-x', 's', 'o', %1, %2)");
    const QString item = QStringLiteral(
        "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, created_by) VALUES ('i-x', 'r', %1, %2)");
    const QString order = QStringLiteral(
        "INSERT INTO `order` (uuid, table_uuid, created_by, deleted_at) VALUES ('o-x', %1, %2, %3)");

    // Legal entities: le-2 is deleted.
    QTest::newRow("legal entity named by a receipt") << "legal_entity" << QStringList{receipt.arg("'le-2'", "NULL")} << 0
                                                     << "le-1,le-2,le-3";
    // The receipt holds a NULL legal entity. In SQL, x NOT IN (a list containing NULL) is never
    // true, so a purge written that way would delete nothing; le-2 has to go all the same.
    QTest::newRow("legal entity named by none") << "legal_entity" << QStringList{receipt.arg("NULL", "NULL")} << 30
                                                << "le-1,le-3";

    // Departments: 2 is deleted; menu 11 (live) and 13 (deleted) name it.
    QTest::newRow("department named by a live menu row") << "department" << QStringList{"UPDATE menu SET department_id = 1 WHERE id = 13"} << 0
                                                         << "1,2";
    // Moves live row 11 to department 1, which leaves deleted row 13 as the one still naming
    // department 2. A reference from a deleted menu row counts as much as one from a live row.
    QTest::newRow("department named by a deleted menu row") << "department" << QStringList{"UPDATE menu SET department_id = 1 WHERE id = 11"} << 0
                                                            << "1,2";
    // Clears both references at once, so nothing holds department 2 any longer.
    QTest::newRow("department named by none") << "department"
                                              << QStringList{"UPDATE menu SET department_id = NULL WHERE department_id = 2"} << 7
                                              << "1";

    QTest::newRow("barcodes") << "barcode" << QStringList{} << 0 << "1,3";

    // Tables: t-2 is deleted.
    QTest::newRow("table named by an order") << "table" << QStringList{order.arg("'t-2'", "NULL", "NULL")} << 0 << "t-1,t-2,t-3";
    // The order has deleted_at = 5, yet it still keeps t-2 in place.
    QTest::newRow("table named by a deleted order") << "table" << QStringList{order.arg("'t-2'", "NULL", "5")} << 0
                                                    << "t-1,t-2,t-3";
    // An order without a table puts a NULL among the references, which must not block the deletion
    // of t-2.
    QTest::newRow("table named by none") << "table" << QStringList{order.arg("NULL", "NULL", "NULL")} << 0 << "t-1,t-3";

    // Halls: h-3 is deleted.
    QTest::newRow("hall named by a deleted table") << "hall"
                                                   << QStringList{"UPDATE `table` SET hall_uuid = 'h-3' WHERE id = 2"} << 0
                                                   << "h-1,h-2,h-3";
    // Leaves table 2 with a NULL hall, so the purge of h-3 also has to cope with an empty
    // reference.
    QTest::newRow("hall named by none") << "hall" << QStringList{"UPDATE `table` SET hall_uuid = NULL WHERE id = 2"} << 0
                                        << "h-1,h-2";

    // Finance categories: 4 is deleted.
    QTest::newRow("finance category named by a transaction")
        << "finance_category"
        << QStringList{"INSERT INTO shift_transaction (uuid, shift_uuid, type, finance_category_id, amount, created_at) "
                       "VALUES ('st', 's', 'in', 4, 1, 1)"}
        << 0 << "1,2,3,4,5";
    // The same transaction with a NULL category: it names nothing, so 4 goes.
    QTest::newRow("finance category named by none")
        << "finance_category"
        << QStringList{"INSERT INTO shift_transaction (uuid, shift_uuid, type, finance_category_id, amount, created_at) "
                       "VALUES ('st', 's', 'in', NULL, 1, 1)"}
        << 0 << "1,2,3,5";

    // Payment types: 4 is deleted.
    QTest::newRow("payment type named by a payment")
        << "payment_type"
        << QStringList{"INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid, deleted_at) VALUES ('p', 4, 'r', 3)"}
        << 0 << "1,2,3,4";
    QTest::newRow("payment type named by none") << "payment_type" << QStringList{} << 30 << "1,2,3";

    // Users: 8 is deleted; any creator reference keeps it.
    QTest::newRow("user created a receipt") << "user_general" << QStringList{receipt.arg("NULL", "8")} << 0 << "5,6,7,8,9,10";
    // Each creator case places user 8 in a different table, so a purge that forgets to look at one
    // of these tables fails in the case for that table.
    QTest::newRow("user created a receipt item") << "user_general" << QStringList{item.arg("NULL", "8")} << 0 << "5,6,7,8,9,10";
    QTest::newRow("user created a shift") << "user_general" << QStringList{"UPDATE shift SET created_by = 8 WHERE id = 1"}
                                          << 0 << "5,6,7,8,9,10";
    QTest::newRow("user created an order") << "user_general" << QStringList{order.arg("NULL", "8", "NULL")} << 0
                                           << "5,6,7,8,9,10";
    QTest::newRow("user created a payment")
        << "user_general"
        << QStringList{"INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid, created_by) VALUES ('p', 1, 'r', 8)"}
        << 0 << "5,6,7,8,9,10";
    QTest::newRow("user created a transaction")
        << "user_general"
        << QStringList{"INSERT INTO shift_transaction (uuid, shift_uuid, type, amount, created_by, created_at) "
                       "VALUES ('st', 's', 'in', 1, 8, 1)"}
        << 0 << "5,6,7,8,9,10";
    // Adds a receipt and a receipt item whose creators are both NULL; neither may hold user 8 or
    // stop the purge.
    QTest::newRow("user created nothing") << "user_general" << QStringList{receipt.arg("NULL", "NULL"), item.arg("NULL", "NULL")}
                                          << 0 << "5,6,7,9,10";

    // Menu: 13 is deleted. Receipt items without a menu do not stop the purge.
    QTest::newRow("menu row named by an item") << "menu" << QStringList{item.arg("13", "NULL")} << 0 << "10,11,12,13";
    QTest::newRow("menu row named by none") << "menu" << QStringList{item.arg("NULL", "NULL")} << 0 << "10,11,12";

    // Menu categories: 3 is deleted; menu 13 names it.
    QTest::newRow("menu category named by a menu row") << "menu_category" << QStringList{} << 0 << "1,2,3,4,5,6";
    // Row 13 is the one that names category 3, so clearing its category is enough to free it.
    QTest::newRow("menu category named by none")
        << "menu_category" << QStringList{"UPDATE menu SET category_id = NULL WHERE id = 13"} << 0 << "1,2,4,5,6";

    QTest::newRow("write-off reasons") << "warehouse_writeoff_reason" << QStringList{} << 0 << "1,3";

    // Shifts: the latest general shift and each user's latest personal shift
    // survive however old; open shifts are never deleted; the rest goes
    // once closed for longer than the day count.
    const QString shift = QStringLiteral(
        "INSERT INTO shift (uuid, type, number, user_id, created_at, closed_at) VALUES ('%1', '%2', %3, %4, 1, %5)");
    // All but two of these shifts closed at second 100, decades ago. s-old-open has no closing
    // time, and s-recent closed one day ago (86400 seconds), so its fate depends on the day count.
    const QStringList history{
        shift.arg("s-g0", "general", "0", "NULL", "100"),
        shift.arg("s-p0", "personal", "0", "5", "100"),
        shift.arg("s-p0b", "personal", "1", "6", "100"),
        shift.arg("s-old-open", "personal", "-1", "7", "NULL"),
        shift.arg("s-recent", "personal", "-2", "5", kNow + " - 86400"),
    };
    // s-recent is one day old, which is less than 30, so it stays; s-g0, s-p0 and s-p0b are far
    // past the limit and go.
    QTest::newRow("shifts by 30 days") << "shift" << history << 30 << "s-g2,s-old-open,s-p1,s-p2,s-recent";
    // With 0 days the one-day-old s-recent is past the limit too, while s-old-open remains because
    // it never closed.
    QTest::newRow("shifts by 0 days") << "shift" << history << 0 << "s-g2,s-old-open,s-p1,s-p2";
    // Appends to a copy, since history is shared by the cases above. s-g2 now closed at second
    // 2500 and survives purely as the latest general shift.
    QTest::newRow("latest general shift closed long ago")
        << "shift" << (QStringList(history) << "UPDATE shift SET closed_at = 2500 WHERE uuid = 's-g2'") << 0
        << "s-g2,s-old-open,s-p1,s-p2";

    // Register tasks by age; a negative day count deletes nothing.
    const QStringList tasks{QStringLiteral(
        "INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, is_completed, created_at, updated_at) "
        "VALUES ('task-new', 'k', 'k', 'n', '{}', 0, 1, %1 - 3600), "
        "('task-3d', 'k', 'k', 'n', '{}', 0, 1, %1 - 3 * 86400), "
        "('task-null', 'k', 'k', 'n', '{}', 0, 1, NULL)").arg(kNow)};
    // The limit is 2 * 86400 = 172800 seconds: task-3d, at 259200, goes and task-new, at 3600,
    // stays. task-null has no updated_at, so it never counts as old.
    QTest::newRow("register tasks by 2 days") << "kkt_task" << tasks << 2 << "task-new,task-null";
    QTest::newRow("register tasks by 5 days") << "kkt_task" << tasks << 5 << "task-3d,task-new,task-null";
    // Even the task from an hour ago is past a limit of 0 days; the one without a time is still
    // kept.
    QTest::newRow("register tasks by 0 days") << "kkt_task" << tasks << 0 << "task-null";
    QTest::newRow("register tasks by -3 days") << "kkt_task" << tasks << -3 << "task-1,task-2,task-3d,task-new,task-null";

    // Marking checks by age (timestamps held as text).
    const QStringList checks{QStringLiteral(
        "INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES "
        "('r-new', CAST(%1 - 3600 AS TEXT), 'c', 0), ('r-8d', CAST(%1 - 8 * 86400 AS TEXT), 'c', 0)").arg(kNow)};
    // r-8d is 691200 seconds old and the limit is 604800, so it goes; at 30 days, or 2592000
    // seconds, it would stay.
    QTest::newRow("marking checks by 7 days") << "chz_logs" << checks << 7 << "r-new";
    QTest::newRow("marking checks by 30 days") << "chz_logs" << checks << 30 << "r-8d,r-new";
    // Nothing is left here: GROUP_CONCAT over no rows gives NULL, which reads back as an empty
    // string.
    QTest::newRow("marking checks by 0 days") << "chz_logs" << checks << 0 << "";

    // Even with every status made inactive, the purge leaves all three rows.
    QTest::newRow("order statuses are never purged") << "order_status" << QStringList{"UPDATE order_status SET is_active = 0"}
                                                     << 0 << "1,2,3";
}

void TstReferencePurges::purge()
{
    QFETCH(QString, table);
    QFETCH(QStringList, setup);
    QFETCH(int, day);
    QFETCH(QString, left);

    for (const QString &sql : setup)
        QVERIFY(m_db->exec(sql));
    // Built after the setup has run, so the load sees the changed tables and the row count taken
    // below includes them.
    std::unique_ptr<EntityModel> model = makeModel(table);
    QVERIFY(waitForModel(model->update()));
    const int rows = model->rowCount();

    LogCapture log;
    VoidFuture purge = model->removeOldEntity(day);
    QVERIFY(waitForModel(purge));
    // waitForFinished rethrows an exception stored in the future, so a failed purge ends the test
    // here, before the table is compared.
    purge.waitForFinished();
    QVERIFY(log.matching(QStringLiteral("[MODEL]"), 3).isEmpty());

    const QString key = keyOf(table);
    // The inner ORDER BY fixes the order in which GROUP_CONCAT joins the keys. The backticks are
    // needed because names such as table are SQL keywords.
    const QString listed = m_db
                               ->scalar(QStringLiteral("SELECT GROUP_CONCAT(k, ',') FROM (SELECT `%1` AS k FROM `%2` "
                                                       "WHERE `%1` IS NOT NULL ORDER BY `%1`)")
                                            .arg(key, table))
                               .toString();
    if (key == QLatin1String("id")) {
        // Compare numerically ordered ids.
        QStringList ids = listed.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Compared as strings, "10" would come before "5"; comparing as numbers gives 5,6,7,8,9,10
        // as the data rows spell it.
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(ids.join(QLatin1Char(',')), left);
    } else {
        QCOMPARE(listed, left);
    }
    // Purged rows stay in the model until its next load.
    QCOMPARE(model->rowCount(), rows);
}

void TstReferencePurges::dayArgumentOnlyWhereTheModelAges()
{
    // Without an age rule, any day count deletes the same rows.
    WarehouseWriteoffReasonModel reasons;
    BarcodeModel barcodes;
    // The new ids are 100, 130 and 95, clear of the seeded ones. Each row is marked deleted at the
    // current second, so a 30-day age rule would keep it and the count would be 3 instead of 2.
    for (int day : {0, 30, -5}) {
        QVERIFY(m_db->exec(QStringLiteral(
            "INSERT INTO warehouse_writeoff_reason (id, uuid, name, deleted_at) VALUES (%1, 'w', 'x', %2)")
                               .arg(100 + day)
                               .arg(kNow)));
        QVERIFY(m_db->exec(QStringLiteral(
            "INSERT INTO barcode (id, menu_id, barcode, deleted_at) VALUES (%1, 1, 'b', %2)").arg(100 + day).arg(kNow)));
        QVERIFY(waitForModel(reasons.removeOldEntity(day)));
        QVERIFY(waitForModel(barcodes.removeOldEntity(day)));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM warehouse_writeoff_reason")).toInt(), 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM barcode")).toInt(), 2);
    }
    // The shift model's argument-less purge uses 0 days.
    ShiftModel shifts;
    // A general shift that closed at second 100 and is not the latest one, so neither rule that
    // spares old shifts applies to it.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO shift (uuid, type, number, created_at, closed_at) VALUES ('s-g0', 'general', 0, 1, 100)")));
    QVERIFY(waitForModel(shifts.removeOldEntity()));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM shift WHERE uuid = 's-g0'")).toInt(), 0);
}

// Runs the tests under a QCoreApplication, without a GUI. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstReferencePurges)
#include "tst_referencepurges.moc"
