/*
 * Checks the sale task and its receipt lines without any device. A task's type string and
 * correction flag together decide its name and operation number, and the task owns the raw element
 * pointers put into its lists, which a move hands over. Receipt lines are filled by fromRow() from
 * either an SQL record or a JSON object, and the two sources convert numbers differently.
 * Ownership is measured with a global counter that the destructors of the test's own element types
 * increase.
 */
#include <QJsonObject>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

#include "kkt/printing/primitives.h"
#include "kkt/tasks/baseselltask.h"

namespace {

// Shared by both counted types, so the test that uses it resets it first.
int g_destroyed = 0;

// Its destructor runs through a base-class pointer, since the task's list holds base pointers; the
// count therefore also depends on the base destructor being virtual.
struct CountedLine : Kkt::ReceiptItem
{
    ~CountedLine() override { ++g_destroyed; }
};

struct CountedText : Printing::Text
{
    CountedText() : Printing::Text(QStringLiteral("x")) {}
    ~CountedText() override { ++g_destroyed; }
};

// A sale task a test fills by hand.
class HandSellTask : public Kkt::BaseSellTask
{
public:
    HandSellTask() = default;
    // Declaring a move constructor removes the implicit copy constructor, so a task cannot be
    // copied and its elements cannot end up with two owners.
    HandSellTask(HandSellTask &&other) noexcept : Kkt::BaseSellTask(std::move(other)) {}
};

// Builds a row with one column per map entry. The field takes its type from the value, so a typed
// null stays a null column of that type. The map sorts its keys, so columns come in alphabetical
// order and must be looked up by name.
QSqlRecord receiptRecord(const QVariantMap &values)
{
    QSqlRecord record;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QSqlField field(it.key(), it.value().metaType());
        field.setValue(it.value());
        record.append(field);
    }
    return record;
}

} // namespace

class TstBaseSellTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAndOperations_data();
    void namesAndOperations();
    void ownsItsElementsOnce();
    void lineFromSqlRow();
    void lineFromJson();
};

// In these rows a correction adds 4 to the operation: "buy_return" is 3 and becomes 7, and a plain
// sale goes from 0 to 4. The name ignores the flag. Types are case-sensitive, so "Return" is not
// "return" and counts as a sale, as does an empty type.
void TstBaseSellTask::namesAndOperations_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("operation");
    QTest::newRow("sale") << "full" << false << "Sell" << 0;
    QTest::newRow("return") << "return" << false << "SellReturn" << 2;
    QTest::newRow("purchase") << "buy" << false << "Buy" << 1;
    QTest::newRow("purchase return") << "buy_return" << true << "BuyReturn" << 7;
    QTest::newRow("empty type") << "" << false << "Sell" << 0;
    QTest::newRow("other case") << "Return" << true << "Sell" << 4;
}

void TstBaseSellTask::namesAndOperations()
{
    QFETCH(QString, type);
    QFETCH(bool, correction);
    HandSellTask task;
    task.type = type;
    task.isCorrection = correction;
    QFETCH(QString, name);
    QFETCH(int, operation);
    QCOMPARE(task.getNameTask(), name);
    QCOMPARE(int(task.operation()), operation);
    // The kind stays Sell for every type; only the name and the operation tell the variants apart.
    QCOMPARE(int(task.kind), int(Kkt::Sell));
    QVERIFY(task.journal);
}

void TstBaseSellTask::ownsItsElementsOnce()
{
    g_destroyed = 0;
    {
        HandSellTask task;
        task.cashierName = QStringLiteral("Иванов");
        task.type = Kkt::BaseSellTask::TYPE_RETURN;
        // The task takes ownership of these raw pointers, so the test must not delete them.
        task.items << new CountedLine << new CountedLine;
        task.preItems << new CountedText;
        task.postItems << new CountedText;
        task.payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 100};
        QVERIFY(!task.fullResponse);
        task.fullResponse = true;

        // The move has to empty the source lists. If both tasks kept the pointers, each element
        // would be deleted twice at the end of the block.
        HandSellTask moved(std::move(task));
        QVERIFY(task.items.isEmpty());
        QVERIFY(task.preItems.isEmpty());
        QVERIFY(task.postItems.isEmpty());
        QCOMPARE(moved.items.size(), 2);
        QCOMPARE(moved.cashierName, QStringLiteral("Иванов"));
        QCOMPARE(moved.getNameTask(), QStringLiteral("SellReturn"));
        QCOMPARE(moved.payments.size(), 1);
        QVERIFY(moved.fullResponse);
        // Moving transfers the elements themselves; none is destroyed or recreated on the way.
        QCOMPARE(g_destroyed, 0);
    }
    // Both tasks are gone by now. Two lines and two texts give 4, each destroyed once.
    QCOMPARE(g_destroyed, 4);
}

void TstBaseSellTask::lineFromSqlRow()
{
    Kkt::ReceiptItem line;
    // These two members are set beforehand and have no column in the row, so they show whether
    // fromRow() resets what it does not find.
    line.cl_inst = QStringLiteral("kept");
    line.isHoreca = true;
    // The values exercise the conversions: 12345.6 rounds to 12346, 5000000000 needs more than 32
    // bits, the integer 1 becomes true and the text "4" becomes 4. Null columns give an empty
    // string and 0.
    line.fromRow(receiptRecord({{"name", "Суп"},
                                {"price_amount", 12345.6},
                                {"total_amount", QVariant(qlonglong(5000000000LL))},
                                {"is_bulk", 1},
                                {"quantity", 1.5},
                                {"markcode", QVariant(QMetaType::fromType<QString>())},
                                {"vat", "vat10"},
                                {"total_discount", QVariant(QMetaType::fromType<qlonglong>())},
                                {"payment_object", "4"},
                                {"reqId", "r-1"}}));
    QCOMPARE(line.name, QStringLiteral("Суп"));
    QCOMPARE(line.price_amount, qint64(12346));
    QCOMPARE(line.total_amount, qint64(5000000000LL));
    QVERIFY(line.is_bulk);
    QCOMPARE(line.quantity, 1.5);
    QVERIFY(line.markcode.isEmpty());
    QCOMPARE(line.vat, QStringLiteral("vat10"));
    QCOMPARE(line.total_discount, qint64(0));
    QCOMPARE(line.payment_object, 4);
    QCOMPARE(line.reqId, QStringLiteral("r-1"));
    // Columns the row does not have leave their members alone.
    QCOMPARE(line.cl_inst, QStringLiteral("kept"));
    QVERIFY(line.isHoreca);
    QCOMPARE(line.kind, int(Kkt::IItem::ReceiptLine));
}

void TstBaseSellTask::lineFromJson()
{
    Kkt::ReceiptItem line;
    // JSON is stricter than SQL about integers: 150.5 is not rounded here, while the whole number
    // 2 still reads as the double 2.0. The absent "vat" leaves the string empty.
    line.fromRow(QJsonObject{{"name", "Чай"}, {"price_amount", 150.5}, {"total_amount", 300}, {"quantity", 2},
                             {"is_bulk", true}, {"cl_version", "2"}, {"measurement_code", 11}});
    QCOMPARE(line.name, QStringLiteral("Чай"));
    // A fraction read as an integer gives 0.
    QCOMPARE(line.price_amount, qint64(0));
    QCOMPARE(line.total_amount, qint64(300));
    QCOMPARE(line.quantity, 2.0);
    QVERIFY(line.is_bulk);
    QCOMPARE(line.cl_version, QStringLiteral("2"));
    QCOMPARE(line.measurement_code, 11);
    QVERIFY(line.vat.isEmpty());

    const Kkt::AttributeItem sign(QStringLiteral("S"), false);
    QCOMPARE(sign.kind, int(Kkt::IItem::Attribute));
    // The attribute's name is not passed in; the constructor supplies it.
    QCOMPARE(sign.name, QStringLiteral("additionalAttribute"));
}

QTEST_GUILESS_MAIN(TstBaseSellTask)
#include "tst_baseselltask.moc"
