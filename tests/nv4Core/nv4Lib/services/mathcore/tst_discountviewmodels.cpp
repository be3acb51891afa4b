#include <QStandardItemModel>
#include <QTest>

#include <memory>

#include "services/mathcore/discountreceiptitemviewmodel.h"
#include "services/mathcore/discountreceiptviewmodel.h"
#include "services/mathcore/discountschedulefilter.h"

using namespace DiscountScheduleFilter;

namespace {

// A discount list row as the discount list model serves it.
QStandardItem *discountRow(int id, const QString &type, const QString &forEntity,
                           qint64 deletedAt, const QString &schedule)
{
    auto *row = new QStandardItem;
    row->setData(id, IdRole);
    row->setData(type, TypeRole);
    row->setData(QStringLiteral("discount %1").arg(id), NameRole);
    row->setData(id * 100, PercentRole);
    row->setData(qint64(id) * 1000, SumRole);
    row->setData(QStringLiteral("about %1").arg(id), DescriptionRole);
    row->setData(QStringLiteral("percent"), CalcTypeRole);
    row->setData(forEntity, ForEntityRole);
    row->setData(deletedAt, DeletedAtRole);
    row->setData(schedule, ScheduleRole);
    return row;
}

QList<int> ids(const QAbstractItemModel &view)
{
    QList<int> list;
    for (int r = 0; r < view.rowCount(); ++r)
        list.append(view.index(r, 0).data(IdRole).toInt());
    return list;
}

// Monday 2024-06-10 at 10:00.
const QDateTime kMonday10(QDate(2024, 6, 10), QTime(10, 0));

} // namespace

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

    const QList<std::pair<int, QByteArray>> same{
        {IdRole, "id"},
        {TypeRole, "type"},
        {NameRole, "name"},
        {PercentRole, "percent"},
        {SumRole, "sum"},
        {EntityRole, "entityRole"},
        {EntityIoTypeRole, "entityIoTypeRole"},
        {CalcTypeRole, "calcType"},
        {ForEntityRole, "forEntityRole"},
        {IsActiveRole, "isActive"},
        {IsDefaultRole, "isDefaultRole"},
        {IsStepsRole, "isStepsRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
    for (const auto &[role, name] : same)
        QTest::newRow(name.constData()) << role << name << name;
    QTest::newRow("description") << int(DescriptionRole) << QByteArray("description")
                                 << QByteArray("descriptionRole");
    QTest::newRow("schedule not published") << int(ScheduleRole) << QByteArray()
                                            << QByteArray();
}

void TstDiscountViewModels::roleNames()
{
    QFETCH(int, role);
    QFETCH(QByteArray, itemName);
    QFETCH(QByteArray, receiptName);

    DiscountReceiptItemViewModel itemView;
    DiscountReceiptViewModel receiptView;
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

    const QString open;
    QTest::newRow("item simple") << "simple" << "receipt_item" << qint64(0) << open << true
                                 << false;
    QTest::newRow("receipt simple") << "simple" << "receipt" << qint64(0) << open << false
                                    << true;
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
    QTest::newRow("invalid schedule text") << "simple" << "receipt" << qint64(0) << "{\"monday\""
                                           << false << true;
    QTest::newRow("schedule not an object") << "simple" << "receipt_item" << qint64(0)
                                            << "[[\"11:00\",\"12:00\"]]" << true << false;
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

    QStandardItemModel source;
    source.appendRow(discountRow(1, type, forEntity, deletedAt, schedule));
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
    QStandardItemModel source;
    source.appendRow(discountRow(1, "simple", "receipt", 0, QString()));
    source.appendRow(discountRow(2, "simple", "receipt_item", 0, QString()));
    source.appendRow(discountRow(3, "simple", "receipt", 0, QString()));
    DiscountReceiptViewModel view(nullptr, [] { return kMonday10; });
    QCOMPARE(view.rowCount(), 0);  // inert without a source
    view.setSourceModel(&source);

    QCOMPARE(ids(view), (QList<int>{1, 3}));
    const QModelIndex second = view.index(1, 0);
    QCOMPARE(second.data(NameRole).toString(), QStringLiteral("discount 3"));
    QCOMPARE(second.data(PercentRole).toInt(), 300);
    QCOMPARE(second.data(SumRole).toLongLong(), qint64(3000));
    QCOMPARE(second.data(DescriptionRole).toString(), QStringLiteral("about 3"));
    QCOMPARE(second.data(ScheduleRole).toString(), QString());
}

void TstDiscountViewModels::followsTheSource()
{
    QStandardItemModel source;
    source.appendRow(discountRow(1, "simple", "receipt_item", 0, QString()));
    DiscountReceiptItemViewModel view(nullptr, [] { return kMonday10; });
    view.setSourceModel(&source);
    QCOMPARE(ids(view), QList<int>{1});

    source.appendRow(discountRow(2, "simple", "receipt_item", 0, QString()));
    source.appendRow(discountRow(3, "simple", "receipt", 0, QString()));
    QCOMPARE(ids(view), (QList<int>{1, 2}));

    source.item(0)->setData(qint64(1700000000), DeletedAtRole);
    QCOMPARE(ids(view), QList<int>{2});
    source.item(2)->setData(QStringLiteral("receipt_item"), ForEntityRole);
    QCOMPARE(ids(view), (QList<int>{2, 3}));
    source.item(1)->setData(QStringLiteral(R"({"monday":[["12:00","13:00"]]})"), ScheduleRole);
    QCOMPARE(ids(view), QList<int>{3});
}

void TstDiscountViewModels::minuteTimerRefilters()
{
    auto now = std::make_shared<QDateTime>(QDate(2024, 6, 10), QTime(10, 59, 59, 200));
    QStandardItemModel source;
    source.appendRow(discountRow(1, "simple", "receipt", 0,
                                 QStringLiteral(R"({"monday":[["10:00","11:00"]]})")));
    source.appendRow(discountRow(2, "simple", "receipt", 0,
                                 QStringLiteral(R"({"monday":[["11:00","12:00"]]})")));
    DiscountReceiptViewModel view(nullptr, [now] { return *now; });
    view.setSourceModel(&source);
    QCOMPARE(ids(view), QList<int>{1});

    // Without the timer the list keeps its rows when the clock moves on.
    *now = QDateTime(QDate(2024, 6, 10), QTime(11, 0, 0, 100));
    QTest::qWait(50);
    QCOMPARE(ids(view), QList<int>{1});

    // Armed at 10:59:59 the timer fires a second later and the rows are
    // tested again at 11:00.
    *now = QDateTime(QDate(2024, 6, 10), QTime(10, 59, 59, 200));
    view.startMinuteTimer();
    *now = QDateTime(QDate(2024, 6, 10), QTime(11, 0, 0, 100));
    QTRY_COMPARE_WITH_TIMEOUT(ids(view), QList<int>{2}, 3000);
    view.stopMinuteTimer();
}

QTEST_GUILESS_MAIN(TstDiscountViewModels)
#include "tst_discountviewmodels.moc"
