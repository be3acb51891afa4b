/*
 * Checks two filtered views over one DiscountModel, one for receipt items and one for whole
 * receipts: the role names they publish, which rows they let through, and how they follow the
 * source and the time of day. The tests fill the source with reload() and read the visible rows
 * back with ids(). Each view that filters rows gets its clock as a function, so the outcome
 * doesn't depend on the real date. A function ending in _data() supplies the rows for the test of
 * the same name, which QtTest runs once per row.
 */
#include <QTest>

#include <memory>

#include "models/discountmodel.h"
#include "services/mathcore/discountreceiptitemviewmodel.h"
#include "services/mathcore/discountreceiptviewmodel.h"

namespace {

// Derives the values from the id so that a test can tell from a value which row it came from: id 3
// gives percent 300, sum 3000 and the name "discount 3". The parameters are the fields that the
// filter tests vary.
Discount discount(int id, const QString &type, const QString &forEntity, qint64 deletedAt,
                  const QString &schedule)
{
    Discount d;
    d.id = id;
    d.type = type;
    d.name = QStringLiteral("discount %1").arg(id);
    d.percent = id * 100;
    d.sum = qint64(id) * 1000;
    d.description = QStringLiteral("about %1").arg(id);
    d.calc_type = QStringLiteral("percent");
    d.forEntity = forEntity;
    d.is_active = true;
    d.deleted_at = deletedAt;
    d.schedule = schedule;
    return d;
}

// Replaces the model's rows in one reset, as a reload does.
void reload(DiscountModel &model, QList<Discount> rows)
{
    // The old rows must go first, because the loop below only adds. Views attached to the model
    // see both the clearing and the inserts.
    model.clearModel();
    // The parameter is a copy of the caller's list, so its elements can be handed over as
    // non-const pointers. Those pointers are valid only until this function returns.
    for (Discount &d : rows)
        model.insertToModel(&d);
}

QList<int> ids(const QAbstractItemModel &view)
{
    // Reads through the view's own indexes, so the result holds the accepted rows in view order.
    // Comparing it with a list checks membership, order and count at once; an empty view gives an
    // empty list.
    QList<int> list;
    for (int r = 0; r < view.rowCount(); ++r)
        list.append(view.index(r, 0).data(DiscountModel::IdRole).toInt());
    return list;
}

// Monday 2024-06-10 at 10:00.
const QDateTime kMonday10(QDate(2024, 6, 10), QTime(10, 0));

} // namespace

// There are no shared members: each test builds its own source and views. The source is declared
// before the views attached to it, so on leaving the test the views are destroyed first.
class TstDiscountViewModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roleNames_data();
    void roleNames();
    void rowTest_data();
    void rowTest();
    void valuesComeFromTheSource();
    void followsTheSource();
    void minuteTimerRefilters();
};

void TstDiscountViewModels::roleNames_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("itemName");
    QTest::addColumn<QByteArray>("receiptName");

    // The role numbers are written out instead of taken from the enum, so renumbering the model's
    // roles makes this test fail. These 15 names are the same in both views.
    const QList<std::pair<int, QByteArray>> same{
        {257, "id"},
        {258, "type"},
        {259, "name"},
        {260, "percent"},
        {261, "sum"},
        {263, "entityRole"},
        {264, "entityIoTypeRole"},
        {265, "calcType"},
        {266, "forEntityRole"},
        {267, "isActive"},
        {268, "isDefaultRole"},
        {269, "isStepsRole"},
        {270, "createdAtRole"},
        {271, "updatedAtRole"},
        {272, "deletedAtRole"},
    };
    for (const auto &[role, name] : same)
        QTest::newRow(name.constData()) << role << name << name;
    // The only role in this table whose name differs between the views, which is why the table has
    // two name columns.
    QTest::newRow("description") << 262 << QByteArray("description")
                                 << QByteArray("descriptionRole");
    // Looking up a missing key in the role hash yields an empty QByteArray, so empty names here
    // mean that neither view publishes role 273.
    QTest::newRow("schedule not published") << 273 << QByteArray() << QByteArray();
}

void TstDiscountViewModels::roleNames()
{
    QFETCH(int, role);
    QFETCH(QByteArray, itemName);
    QFETCH(QByteArray, receiptName);

    DiscountReceiptItemViewModel itemView;
    DiscountReceiptViewModel receiptView;
    // The 15 shared names plus role 262 make 16. The size check also catches an extra role that
    // has no row in the table.
    QCOMPARE(itemView.roleNames().size(), 16);
    QCOMPARE(receiptView.roleNames().size(), 16);
    QCOMPARE(itemView.roleNames().value(role), itemName);
    QCOMPARE(receiptView.roleNames().value(role), receiptName);
}

void TstDiscountViewModels::rowTest_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("forEntity");
    QTest::addColumn<qint64>("deletedAt");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<bool>("inItemList");
    QTest::addColumn<bool>("inReceiptList");

    // Rows using this carry no schedule text, so type, target and deletion time alone decide about
    // them.
    const QString open;
    QTest::newRow("item simple") << "simple" << "receipt_item" << qint64(0) << open << true
                                 << false;
    QTest::newRow("receipt simple") << "simple" << "receipt" << qint64(0) << open << false
                                    << true;
    // Type and target are compared with regard to letter case: "Simple" here and "Receipt_item" in
    // the next row match neither list.
    QTest::newRow("type in capitals") << "Simple" << "receipt" << qint64(0) << open << false
                                      << false;
    QTest::newRow("for in capitals") << "simple" << "Receipt_item" << qint64(0) << open
                                     << false << false;
    QTest::newRow("n_plus_one") << "n_plus_one" << "receipt" << qint64(0) << open << false
                                << false;
    QTest::newRow("client_simple") << "client_simple" << "receipt_item" << qint64(0) << open
                                   << false << false;
    QTest::newRow("client_bonus") << "client_bonus" << "receipt" << qint64(0) << open << false
                                  << false;
    QTest::newRow("deleted") << "simple" << "receipt" << qint64(1700000000) << open << false
                             << false;
    // A schedule that can't be parsed doesn't hide the discount. The next row expects the same for
    // valid JSON whose top level is an array instead of an object.
    QTest::newRow("invalid schedule text") << "simple" << "receipt" << qint64(0) << "{\"monday\""
                                           << false << true;
    QTest::newRow("schedule not an object") << "simple" << "receipt_item" << qint64(0)
                                            << "[[\"11:00\",\"12:00\"]]" << true << false;
    // The clock stands at exactly 10:00, so this row shows that the end of an interval still
    // belongs to it.
    QTest::newRow("in its hours") << "simple" << "receipt" << qint64(0)
                                  << R"({"monday":[["09:00","10:00"]]})" << false << true;
    QTest::newRow("out of its hours") << "simple" << "receipt" << qint64(0)
                                      << R"({"monday":[["11:00","12:00"]]})" << false << false;
    QTest::newRow("item out of its hours") << "simple" << "receipt_item" << qint64(0)
                                           << R"({"monday":[["10:00:01","12:00"]]})" << true
                                           << false;
}

void TstDiscountViewModels::rowTest()
{
    QFETCH(QString, type);
    QFETCH(QString, forEntity);
    QFETCH(qint64, deletedAt);
    QFETCH(QString, schedule);
    QFETCH(bool, inItemList);
    QFETCH(bool, inReceiptList);

    // Both views share one source with a single row, so each row count is 1 or 0 and tells
    // directly whether that view accepted the row.
    DiscountModel source;
    reload(source, {discount(1, type, forEntity, deletedAt, schedule)});
    const auto clock = [] { return kMonday10; };
    DiscountReceiptItemViewModel itemView(nullptr, clock);
    DiscountReceiptViewModel receiptView(nullptr, clock);
    itemView.setSourceModel(&source);
    receiptView.setSourceModel(&source);
    QCOMPARE(itemView.rowCount(), inItemList ? 1 : 0);
    QCOMPARE(receiptView.rowCount(), inReceiptList ? 1 : 0);
}

void TstDiscountViewModels::valuesComeFromTheSource()
{
    DiscountModel source;
    reload(source, {discount(1, "simple", "receipt", 0, QString()),
                    discount(2, "simple", "receipt_item", 0, QString()),
                    discount(3, "simple", "receipt", 0, QString())});
    DiscountReceiptViewModel view(nullptr, [] { return kMonday10; });
    QCOMPARE(view.rowCount(), 0);  // inert without a source
    view.setSourceModel(&source);

    QCOMPARE(ids(view), (QList<int>{1, 3}));
    // Id 2 is filtered out, so row 1 of the view is row 2 of the source. Reading id 3's values
    // here proves that the view maps its index instead of reusing the row number.
    const QModelIndex second = view.index(1, 0);
    QCOMPARE(second.data(259).toString(), QStringLiteral("discount 3"));
    QCOMPARE(second.data(260).toInt(), 300);
    QCOMPARE(second.data(261).toLongLong(), qint64(3000));
    QCOMPARE(second.data(262).toString(), QStringLiteral("about 3"));
    QCOMPARE(second.data(265).toString(), QStringLiteral("percent"));
    QCOMPARE(second.data(266).toString(), QStringLiteral("receipt"));
}

void TstDiscountViewModels::followsTheSource()
{
    DiscountModel source;
    reload(source, {discount(1, "simple", "receipt_item", 0, QString())});
    DiscountReceiptItemViewModel view(nullptr, [] { return kMonday10; });
    view.setSourceModel(&source);
    QCOMPARE(ids(view), QList<int>{1});

    Discount added = discount(2, "simple", "receipt_item", 0, QString());
    source.insertToModel(&added);
    Discount other = discount(3, "simple", "receipt", 0, QString());
    // This insert reaches the source but is aimed at the receipt, so the item view must stay at
    // ids 1 and 2.
    source.insertToModel(&other);
    QCOMPARE(ids(view), (QList<int>{1, 2}));

    // A reload with changed rows tests every row again.
    reload(source, {discount(1, "simple", "receipt_item", 1700000000, QString()),
                    discount(2, "simple", "receipt_item", 0,
                             QStringLiteral(R"({"monday":[["12:00","13:00"]]})")),
                    discount(3, "simple", "receipt_item", 0, QString())});
    // Id 1 is now deleted, id 2 opens only at 12:00 while the clock stays at 10:00, and id 3 has
    // changed its target to receipt items.
    QCOMPARE(ids(view), QList<int>{3});
    source.clearModel();
    QCOMPARE(view.rowCount(), 0);
}

void TstDiscountViewModels::minuteTimerRefilters()
{
    // The view's clock function shares this value through the pointer, so the test can move the
    // time after the view has been built.
    auto now = std::make_shared<QDateTime>(QDate(2024, 6, 10), QTime(10, 59, 59, 200));
    DiscountModel source;
    reload(source, {discount(1, "simple", "receipt", 0,
                             QStringLiteral(R"({"monday":[["10:00","11:00"]]})")),
                    discount(2, "simple", "receipt", 0,
                             QStringLiteral(R"({"monday":[["11:00","12:00"]]})"))});
    DiscountReceiptViewModel view(nullptr, [now] { return *now; });
    view.setSourceModel(&source);
    QCOMPARE(ids(view), QList<int>{1});

    // Without the timer the list keeps its rows when the clock moves on.
    *now = QDateTime(QDate(2024, 6, 10), QTime(11, 0, 0, 100));
    // Runs the event loop briefly, so a timer already due would get its chance to refilter. The
    // unchanged list shows that moving the clock is not enough by itself.
    QTest::qWait(50);
    QCOMPARE(ids(view), QList<int>{1});

    // Armed at 10:59:59 the timer fires a second later and the rows are
    // tested again at 11:00.
    *now = QDateTime(QDate(2024, 6, 10), QTime(10, 59, 59, 200));
    // The clock has to be back before the full minute when the timer is armed: from 10:59:59.200
    // there are 800 ms left. It is moved on right afterwards, so that the refilter finds
    // 11:00:00.100.
    view.startMinuteTimer();
    *now = QDateTime(QDate(2024, 6, 10), QTime(11, 0, 0, 100));
    // Keeps processing events until the lists match or 3 seconds pass. At 11:00:00.100 the first
    // discount's hours are over and the second's have begun, so id 1 gives way to id 2.
    QTRY_COMPARE_WITH_TIMEOUT(ids(view), QList<int>{2}, 3000);
    view.stopMinuteTimer();
}

// Creates a QCoreApplication, which the timer test needs for its events, but requires no display.
QTEST_GUILESS_MAIN(TstDiscountViewModels)
#include "tst_discountviewmodels.moc"
