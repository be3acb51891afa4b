#include <QTest>

#include <memory>

#include "entities/barcode.h"
#include "entities/department.h"
#include "entities/financecategory.h"
#include "entities/hall.h"
#include "entities/legalentity.h"
#include "entities/menucategories.h"
#include "entities/orderstatus.h"
#include "entities/paymenttype.h"
#include "entities/table.h"
#include "entities/user.h"
#include "entities/warehousewriteoffreason.h"
#include "entitytestsupport.h"
#include "schemafixture.h"

using testsupport::TempDatabase;

namespace {

QSqlRecord firstRow(const QString &sql)
{
    const QList<QSqlRecord> rows = entitytest::rows(sql);
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

} // namespace

class TstReferenceRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void defaultsAndTables();
    void userAndFlagDefaultsOnlyUntilRead();
    void legalEntityKeepsLargeTimes();
    void departmentAndFinanceCategory();
    void hallAndTable();
    void paymentType();
    void menuCategoryTextNumbers_data();
    void menuCategoryTextNumbers();
    void warehouseWriteoffReason();
    void orderStatus();
    void barcodeBytes();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TstReferenceRecords::initTestCase()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(schemafixture::createTables(
        m_db->db(), {"user_general", "legal_entity", "order_status", "department", "finance_category", "hall",
                     "table", "payment_type", "menu_category", "warehouse_writeoff_reason", "barcode"}));
}

void TstReferenceRecords::cleanupTestCase()
{
    m_db.reset();
}

void TstReferenceRecords::defaultsAndTables()
{
    QCOMPARE(User().tableName(), QStringLiteral("user_general"));
    QCOMPARE(LegalEntity().tableName(), QStringLiteral("legal_entity"));
    QCOMPARE(OrderStatus().tableName(), QStringLiteral("order_status"));
    QCOMPARE(OrderStatus::staticTableName, QStringLiteral("order_status"));
    QCOMPARE(Department().tableName(), QStringLiteral("department"));
    QCOMPARE(FinanceCategory().tableName(), QStringLiteral("finance_category"));
    QCOMPARE(Hall::staticTableName, QStringLiteral("hall"));
    QCOMPARE(Table::staticTableName, QStringLiteral("table"));
    QCOMPARE(PaymentType().tableName(), QStringLiteral("payment_type"));
    QCOMPARE(MenuCategories().tableName(), QStringLiteral("menu_category"));
    QCOMPARE(WarehouseWriteoffReason::staticTableName, QStringLiteral("warehouse_writeoff_reason"));
    QCOMPARE(Barcode().tableName(), QStringLiteral("barcode"));

    QVERIFY(!User().isValid());
    QVERIFY(!Table().isValid());
    QVERIFY(!Barcode().isValid());
    QVERIFY(User().is_active);
    QVERIFY(PaymentType().is_active);
    QVERIFY(!PaymentType().is_fiscal);
    QVERIFY(WarehouseWriteoffReason().for_writeoff);
    QVERIFY(!WarehouseWriteoffReason().for_receipt_item);
    QVERIFY(!OrderStatus().is_active);
}

void TstReferenceRecords::userAndFlagDefaultsOnlyUntilRead()
{
    QVERIFY(m_db->exec("INSERT INTO user_general (id, firstname, pin, tip_code, created_at, is_active) "
                       "VALUES (3, 'Ann', '1234', 'T-9', 6000000000, NULL)"));
    User u;
    u.fromRow(firstRow("SELECT * FROM user_general WHERE id = 3"));
    QVERIFY(u.isValid());
    QCOMPARE(u.id, 3);
    QCOMPARE(u.firstname, QStringLiteral("Ann"));
    QCOMPARE(u.pin, QStringLiteral("1234"));
    QCOMPARE(u.tip_code, QStringLiteral("T-9"));
    QCOMPARE(u.lastname, QString());
    QCOMPARE(u.is_active, false);  // NULL reads false
    QCOMPARE(u.created_at, 6000000000LL);
    QCOMPARE(u.deleted_at, 0);
}

void TstReferenceRecords::legalEntityKeepsLargeTimes()
{
    QVERIFY(m_db->exec("INSERT INTO legal_entity (id, uuid, parent_id, type, name, inn, created_at, updated_at) "
                       "VALUES (2, 'le-2', 1, 'ooo', 'Cafe', '7700', 2147483648, 4102444800)"));
    LegalEntity e;
    e.fromRow(firstRow("SELECT * FROM legal_entity"));
    QCOMPARE(e.id, 2);
    QCOMPARE(e.uuid, QStringLiteral("le-2"));
    QCOMPARE(e.parent_id, 1);
    QCOMPARE(e.name, QStringLiteral("Cafe"));
    QCOMPARE(e.created_at, 2147483648LL);
    QCOMPARE(e.updated_at, 4102444800LL);
}

void TstReferenceRecords::departmentAndFinanceCategory()
{
    QVERIFY(m_db->exec("INSERT INTO department (id, name, color, created_at) VALUES (5, 'Hot', 'red', 3000000000)"));
    Department d;
    d.fromRow(firstRow("SELECT * FROM department"));
    QCOMPARE(d.id, 5);
    QCOMPARE(d.name, QStringLiteral("Hot"));
    QCOMPARE(d.created_at, 3000000000LL);

    QVERIFY(m_db->exec("INSERT INTO finance_category (id, parent_id, name, is_active, allow_replenishment, "
                       "allow_expense, allow_transfer, allow_in_terminal, created_at) "
                       "VALUES (8, 1, 'Cash', 1, 1, 0, 1, 1, 10)"));
    FinanceCategory f;
    f.fromRow(firstRow("SELECT * FROM finance_category"));
    QCOMPARE(f.id, 8);
    QCOMPARE(f.parent_id, 1);
    QVERIFY(f.is_active);
    QVERIFY(f.allow_replenishment);
    QVERIFY(!f.allow_expense);
    QVERIFY(f.allow_transfer);
    QCOMPARE(f.created_at, 10);
}

void TstReferenceRecords::hallAndTable()
{
    QVERIFY(m_db->exec("INSERT INTO hall (id, uuid, name) VALUES (1, 'h-1', 'Main')"));
    QVERIFY(m_db->exec("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests) "
                       "VALUES (4, 't-4', 'h-1', 'T4', 10.5, 20, 3.25, 4, 'round', 6)"));
    Hall h;
    h.fromRow(firstRow("SELECT * FROM hall"));
    QCOMPARE(h.uuid, QStringLiteral("h-1"));
    QCOMPARE(h.name, QStringLiteral("Main"));
    Table t;
    t.fromRow(firstRow("SELECT * FROM `table`"));
    QVERIFY(t.isValid());
    QCOMPARE(t.hall_uuid, QStringLiteral("h-1"));
    QCOMPARE(t.x, 10.5);
    QCOMPARE(t.y, 20.0);
    QCOMPARE(t.width, 3.25);
    QCOMPARE(t.shape, QStringLiteral("round"));
    QCOMPARE(t.max_guests, 6);
}

void TstReferenceRecords::paymentType()
{
    QVERIFY(m_db->exec("INSERT INTO payment_type (id, type, name, is_fiscal, is_active, icon) "
                       "VALUES (2, 'card', 'Card', 1, NULL, 'card.svg')"));
    PaymentType p;
    p.fromRow(firstRow("SELECT * FROM payment_type"));
    QCOMPARE(p.type, QStringLiteral("card"));
    QVERIFY(p.is_fiscal);
    QVERIFY(!p.is_active);
    QCOMPARE(p.icon, QStringLiteral("card.svg"));
    QCOMPARE(p.image, QString());
}

void TstReferenceRecords::menuCategoryTextNumbers_data()
{
    QTest::addColumn<QString>("parentText");  // SQL literal
    QTest::addColumn<int>("parentId");

    QTest::newRow("number text") << "'12'" << 12;
    QTest::newRow("empty text") << "''" << 0;
    QTest::newRow("null") << "NULL" << 0;
    QTest::newRow("not a number") << "'abc'" << 0;
}

void TstReferenceRecords::menuCategoryTextNumbers()
{
    QFETCH(QString, parentText);
    QFETCH(int, parentId);

    QVERIFY(m_db->exec("DELETE FROM menu_category"));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO menu_category (id, uuid, parent_id, name, sort_position, "
                                      "created_at, updated_at) VALUES (9, 'mc', %1, 'Drinks', '3', 1, 5000000000)")
                           .arg(parentText)));
    MenuCategories c;
    c.fromRow(firstRow("SELECT * FROM menu_category"));
    QCOMPARE(c.parent_id, parentId);
    QCOMPARE(c.sort_position, 3);
    QCOMPARE(c.name, QStringLiteral("Drinks"));
    QCOMPARE(c.updated_at, 5000000000LL);
}

void TstReferenceRecords::warehouseWriteoffReason()
{
    QVERIFY(m_db->exec("INSERT INTO warehouse_writeoff_reason (id, uuid, name, for_writeoff, for_receipt_item) "
                       "VALUES (1, 'w', 'Spoiled', NULL, 1)"));
    WarehouseWriteoffReason w;
    w.fromRow(firstRow("SELECT * FROM warehouse_writeoff_reason"));
    QCOMPARE(w.name, QStringLiteral("Spoiled"));
    QVERIFY(!w.for_writeoff);
    QVERIFY(w.for_receipt_item);
}

void TstReferenceRecords::orderStatus()
{
    QVERIFY(m_db->exec("INSERT INTO order_status (id, name, title, color) VALUES (1, 'packaged', 'Упакован', '#0f0')"));
    OrderStatus s;
    s.fromRow(firstRow("SELECT * FROM order_status"));
    QCOMPARE(s.name, QStringLiteral("packaged"));
    QCOMPARE(s.title, QStringLiteral("Упакован"));
    QVERIFY(s.is_active);  // the column's default 1
}

void TstReferenceRecords::barcodeBytes()
{
    QVERIFY(m_db->exec("INSERT INTO barcode (id, menu_id, nomenclature_id, barcode) VALUES (1, 7, 8, '4600000000017')"));
    QVERIFY(m_db->exec("INSERT INTO barcode (id, menu_id, barcode) VALUES (2, 7, '')"));
    Barcode b;
    b.fromRow(firstRow("SELECT * FROM barcode WHERE id = 1"));
    QCOMPARE(b.menu_id, 7);
    QCOMPARE(b.barcode, QByteArray("4600000000017"));
    b.fromRow(firstRow("SELECT * FROM barcode WHERE id = 2"));
    QVERIFY(b.barcode.isEmpty());
    QCOMPARE(b.id, 2);
}

QTEST_GUILESS_MAIN(TstReferenceRecords)
#include "tst_referencerecords.moc"
