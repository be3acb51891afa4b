/*
 * Drives MenuModel and ShiftModel against a real temporary database and compares three views after
 * a write: the model's rows and lookups, its reset signals, and the table read back by SQL. Each
 * test gets a freshly seeded database, loads or fills a model, and waits on the future that
 * update() or insert() returns before checking. Writes started on a pool thread follow a stricter
 * rule: their result must be readable as soon as insert() returns. Failed writes must surface as a
 * DBException in the future and leave rows and signals alone.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "models/menumodel.h"
#include "models/shiftmodel.h"
#include "modelsupport.h"
#include "referencemodelsupport.h"
#include "shared/sqltransaction.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using modelsupport::runOnPool;
using modelsupport::waitForModel;
using testsupport::TempDatabase;

// The models that write through insert(): the menu and the shifts.
namespace {

// Derives the other fields from the id, so 20 gives uuid "m-20", price 2000 and sort position 20.
// A record counts as listed only while deletedAt is 0 and active is true.
Menu menuItem(int id, const QString &name, qint64 deletedAt = 0, bool active = true)
{
    Menu m;
    m.id = id;
    m.uuid = QStringLiteral("m-%1").arg(id);
    m.name = name;
    m.price = 100 * id;
    m.is_active = active;
    m.sort_position = id;
    m.deleted_at = deletedAt;
    m.created_at = 1;
    m.updated_at = 2;
    return m;
}

Shift shiftOf(const QString &uuid, const QString &type, int number)
{
    Shift s;
    s.uuid = uuid;
    s.type = type;
    s.number = number;
    s.created_at = 5000;
    s.updated_at = 5000;
    return s;
}

QStringList names(const MenuModel &model)
{
    QStringList out;
    for (const Menu &m : model.rows())
        out << m.name;
    return out;
}

QStringList uuids(const ShiftModel &model)
{
    QStringList out;
    for (const Shift &s : model.rows())
        out << s.uuid;
    return out;
}

// Every id of the rows is found by byId at its own row.
bool indexAgrees(const MenuModel &model)
{
    const QList<Menu> rows = model.rows();
    for (const Menu &m : rows) {
        // A stale position after a removal would give a neighbour's record, whose uuid differs.
        // Ids that have left the rows are not covered here, so the tests check those with
        // isValid().
        if (model.byId(m.id).uuid != m.uuid)
            return false;
    }
    return true;
}

// Waits for the future and tells whether it carried a DBException.
bool failsWithDbError(const VoidFuture &future)
{
    waitForModel(future);
    try {
        // The parameter is const, so the wait runs on a copy. The future has already been waited
        // for; this call is what rethrows a stored DBException. Another kind of exception would
        // pass through to the caller.
        VoidFuture(future).waitForFinished();
    } catch (const DBException &) {
        return true;
    }
    return false;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and does so
// again for each data row. The rows of menuInsert_data() feed menuInsert(), paired by the _data
// suffix.
class TstWritableModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void menuLoadAndRoles();
    void menuInsert_data();
    void menuInsert();
    void menuInsertAtRunTime();
    void menuFailedWriteChangesNothing();
    void menuInsertInsideTransactionThenReload();
    void modelGoneBeforeTheWriteFinishes();

    void shiftInsertOne();
    void shiftInsertList();
    void shiftInsertEmptyList();
    void shiftFailedWriteChangesNothing();
    void shiftInsertFromWorkerIsVisibleAtOnce();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TstWritableModels::init()
{
    m_db = std::make_unique<TempDatabase>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a
    // half-seeded database.
    QVERIFY(referencemodels::seed(m_db->db()));
}

void TstWritableModels::cleanup()
{
    // The order matters: pool tasks must end before the database goes, and the events they posted
    // are delivered while it still exists.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

void TstWritableModels::menuLoadAndRoles()
{
    MenuModel model;
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(names(model), QStringList({"Хлеб", "Борщ"})); // by sort position; inactive and deleted left out
    QVERIFY(indexAgrees(model));
    QVERIFY(!model.byId(12).isValid());
    QVERIFY(!model.byId(13).isValid());
    // An unknown id yields a default record rather than an error, and its discount limit is 100,
    // not 0.
    QCOMPARE(model.byId(99).max_discount_percent, 100.0);
    // With two rows, -1 and 2 are the nearest positions outside the range.
    QVERIFY(!model.at(-1).isValid());
    QVERIFY(!model.at(2).isValid());
    QCOMPARE(model.at(1).uuid, QStringLiteral("m-10"));

    const QModelIndex borsch = model.index(1, 0);
    // Pins the role numbers themselves, written as literals so that renumbering a role fails here.
    // Row 1 is used because the sort puts id 10 second.
    const QList<QPair<int, QVariant>> expected{
        {257, 10},           {258, "m-10"},   {259, "le-1"},     {260, 1},
        {261, "menu"},       {262, "vat20"},  {263, "osn"},      {264, qlonglong(35000)},
        {265, false},        {266, true},     {268, 1},          {269, 2},
        {270, "b.png"},      {271, "soup"},   {272, "#f00"},     {273, qlonglong(1)},
        {274, qlonglong(2)}, {275, qlonglong(0)}, {276, "шт"},   {277, "Суп"},
        {278, "Свёкла"},     {279, "нет"},    {280, 12.0},       {281, 3.25},
        {282, 5.5},          {283, 150.0},    {284, 1},          {285, 100},
        {286, true},         {287, 7},        {288, qlonglong(1700)},
    };
    for (const auto &[role, value] : expected)
        QCOMPARE(model.data(borsch, role), value);
    // 256 is Qt::UserRole, just below the first role; 267 is a gap inside the range; 289 is just
    // past the last.
    for (int role : {256, 267, 289})
        QVERIFY(!model.data(borsch, role).isValid());
    QCOMPARE(model.data(model.index(0, 0), 261), QVariant(QStringLiteral("menu")));
    // The roles have no names: Qt's defaults stay.
    QCOMPARE(model.roleNames(), QStringListModel().QAbstractItemModel::roleNames());
}

// Each case starts from the loaded rows, id 11 and then id 10. The second column gives the names
// in model order after the last insert.
void TstWritableModels::menuInsert_data()
{
    QTest::addColumn<QList<Menu>>("inserts");
    QTest::addColumn<QStringList>("rows");

    // The replacement has sort position 11 from menuItem(), yet insert() leaves it in row 0 and
    // does not sort again.
    QTest::newRow("listed id replaced where it stands")
        << QList<Menu>{menuItem(11, "Хлеб ржаной")} << QStringList{"Хлеб ржаной", "Борщ"};
    QTest::newRow("listed id deleted: the row goes")
        << QList<Menu>{menuItem(11, "Хлеб", 77)} << QStringList{"Борщ"};
    QTest::newRow("listed id made inactive: the row goes")
        << QList<Menu>{menuItem(11, "Хлеб", 0, false)} << QStringList{"Борщ"};
    QTest::newRow("new id appended") << QList<Menu>{menuItem(20, "Чай")} << QStringList{"Хлеб", "Борщ", "Чай"};
    QTest::newRow("new deleted id not appended") << QList<Menu>{menuItem(20, "Чай", 5)} << QStringList{"Хлеб", "Борщ"};
    QTest::newRow("new inactive id not appended")
        << QList<Menu>{menuItem(20, "Чай", 0, false)} << QStringList{"Хлеб", "Борщ"};
    // The second insert finds id 20 already listed and takes the replace path, so one row remains.
    QTest::newRow("same new id twice") << QList<Menu>{menuItem(20, "Чай"), menuItem(20, "Чай с лимоном")}
                                       << QStringList{"Хлеб", "Борщ", "Чай с лимоном"};
    // Removal forgets the old place, so the live record is treated as new and appended.
    QTest::newRow("deleted then live again: back at the end")
        << QList<Menu>{menuItem(11, "Хлеб", 9), menuItem(11, "Хлеб")} << QStringList{"Борщ", "Хлеб"};
    // After two appends the ids stand as 11, 10, 20, 21. Removing 11 moves the others up to rows 0
    // to 2, and indexAgrees() fails if their stored positions did not follow.
    QTest::newRow("removal keeps the index of later rows")
        << QList<Menu>{menuItem(20, "Чай"), menuItem(21, "Кофе"), menuItem(11, "Хлеб", 3)}
        << QStringList{"Борщ", "Чай", "Кофе"};
}

void TstWritableModels::menuInsert()
{
    QFETCH(QList<Menu>, inserts);
    QFETCH(QStringList, rows);

    MenuModel model;
    QVERIFY(waitForModel(model.update()));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Created after the load, so the reset from update() is not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const Menu &m : inserts) {
        VoidFuture f = model.insert(m);
        QVERIFY(waitForModel(f));
        // Rethrows the exception of a failed write, which ends the test here instead of at a later
        // comparison.
        f.waitForFinished();
    }
    // Every insert resets the model exactly once, even when the record is not listed and the rows
    // stay the same.
    QCOMPARE(reset.count(), inserts.size());
    QCOMPARE(names(model), rows);
    QCOMPARE(model.rowCount(), rows.size());
    QVERIFY(indexAgrees(model));
    for (const Menu &m : inserts) {
        const bool listed = m.deleted_at == 0 && m.is_active;
        // The name check skips an id that a later insert brought back: in the deleted-then-live
        // case the first record is unlisted, but its name is expected again.
        if (!listed && !rows.contains(m.name))
            QVERIFY(!model.byId(m.id).isValid());
    }
    // The written row is the last record given for its id.
    const Menu last = inserts.last();
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM menu WHERE id = %1").arg(last.id)).toString(), last.name);
    // Holds for deleted and inactive records too: they leave the model but keep their single table
    // row.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM menu WHERE id = %1").arg(last.id)).toInt(), 1);

    // A reload shows what the inserts showed.
    QVERIFY(waitForModel(model.update()));
    const QStringList reloaded = names(model);
    // Compared as sets because update() sorts by position while insert() appends or replaces in
    // place, so the order may differ.
    QCOMPARE(QSet<QString>(reloaded.cbegin(), reloaded.cend()), QSet<QString>(rows.cbegin(), rows.cend()));
}

void TstWritableModels::menuInsertAtRunTime()
{
    // Inserting into an empty model gives one row at position 0.
    MenuModel model;
    // No update() comes first: insert() adds its own record and does not pull in the seeded rows.
    QVERIFY(waitForModel(model.insert(menuItem(30, "Морс"))));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.byId(30).name, QStringLiteral("Морс"));
    QCOMPARE(model.data(model.index(0, 0), 257), QVariant(30));
}

void TstWritableModels::menuFailedWriteChangesNothing()
{
    MenuModel model;
    QVERIFY(waitForModel(model.update()));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    LogCapture log;

    // A name is required by the table: the write fails.
    VoidFuture f = model.insert(menuItem(11, QString()));
    QVERIFY(failsWithDbError(f));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(names(model), QStringList({"Хлеб", "Борщ"}));
    QCOMPARE(model.byId(11).name, QStringLiteral("Хлеб"));
    const auto records = log.matching(QStringLiteral("[MODEL][MENU] op=save status=error msg="), 3);
    QCOMPARE(records.size(), 1);
    // A logging call inside a lambda reports operator() as its function name.
    QCOMPARE(records.first().function, QByteArray("operator()"));

    // The same from a worker thread: the caller learns of it at once.
    MenuModel *raw = &model;
    const bool failed = runOnPool([raw]() { return failsWithDbError(raw->insert(menuItem(40, QString()))); });
    QVERIFY(failed);
    // Delivers whatever the worker queued for this thread, so a late change to the model would
    // show in the checks below.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!model.byId(40).isValid());
    QCOMPARE(reset.count(), 0);
}

void TstWritableModels::menuInsertInsideTransactionThenReload()
{
    // A flow changes a menu row inside its transaction and rolls back: the
    // model showed the change; the flow's reload brings back the table.
    MenuModel model;
    QVERIFY(waitForModel(model.update()));
    MenuModel *raw = &model;
    const QString seenInside = runOnPool([raw]() {
        SqlTransaction tx;
        tx.begin();
        VoidFuture f = raw->insert(menuItem(11, QStringLiteral("Временно")));
        // Tests isFinished() instead of waiting: on a worker, insert() must be complete when it
        // returns. If it is not, the empty name fails the comparison below. The read comes before
        // the rollback.
        const QString name = f.isFinished() ? raw->byId(11).name : QString();
        tx.rollback();
        return name;
    });
    QCOMPARE(seenInside, QStringLiteral("Временно"));
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.byId(11).name, QStringLiteral("Хлеб"));
}

void TstWritableModels::modelGoneBeforeTheWriteFinishes()
{
    auto menu = std::make_unique<MenuModel>();
    VoidFuture f = menu->insert(menuItem(50, QStringLiteral("Пирог")));
    // Destroys the model while only the future is held. The future must still finish and the row
    // must still reach the table.
    menu.reset();
    QVERIFY(waitForModel(f));
    f.waitForFinished();
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT name FROM menu WHERE id = 50")).toString(), QStringLiteral("Пирог"));

    auto shifts = std::make_unique<ShiftModel>();
    VoidFuture g = shifts->insert(shiftOf(QStringLiteral("s-gone"), Shift::GENERAL_TYPE, 9));
    shifts.reset();
    QVERIFY(waitForModel(g));
    g.waitForFinished();
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT number FROM shift WHERE uuid = 's-gone'")).toInt(), 9);
}

void TstWritableModels::shiftInsertOne()
{
    ShiftModel model;
    QVERIFY(waitForModel(model.update()));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // A new general shift with a lower number goes to the top.
    VoidFuture f = model.insert(shiftOf(QStringLiteral("s-g0"), Shift::GENERAL_TYPE, 0));
    QVERIFY(waitForModel(f));
    f.waitForFinished();
    QCOMPARE(uuids(model), QStringList({"s-g0", "s-p2", "s-p1", "s-g2", "s-g1"}));
    // The last general shift follows row order, not the highest number: number 0 wins because it
    // was inserted at the top.
    QCOMPARE(model.lastGeneral().uuid, QStringLiteral("s-g0"));
    QCOMPARE(reset.count(), 1);

    // A listed uuid is replaced where it stands, whatever its number.
    Shift closed = model.byUuid(QStringLiteral("s-g2"));
    closed.closed_at = 9000;
    closed.number = 50;
    closed.updated_at = 9000;
    QVERIFY(waitForModel(model.insert(closed)));
    QCOMPARE(uuids(model), QStringList({"s-g0", "s-p2", "s-p1", "s-g2", "s-g1"}));
    QCOMPARE(model.byUuid(QStringLiteral("s-g2")).closed_at, qint64(9000));
    QCOMPARE(model.data(model.index(3, 0), ShiftModel::NumberRole), QVariant(50));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT closed_at FROM shift WHERE uuid = 's-g2'")).toLongLong(), 9000);
    // Four seeded shifts plus s-g0; replacing s-g2 adds no row.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM shift")).toInt(), 5);
}

void TstWritableModels::shiftInsertList()
{
    ShiftModel model;
    QVERIFY(waitForModel(model.update()));
    Shift changed = model.byUuid(QStringLiteral("s-p1"));
    changed.closed_comment = QStringLiteral("сдал");
    // The listed shift sits between two new ones, so the list mixes both paths. s-a goes on top,
    // s-p1 is replaced in place, then s-b goes above s-a.
    const QList<Shift> list{shiftOf(QStringLiteral("s-a"), Shift::PERSONAL_TYPE, 7), changed,
                            shiftOf(QStringLiteral("s-b"), Shift::GENERAL_TYPE, 8)};
    VoidFuture f = model.insert(list);
    QVERIFY(waitForModel(f));
    f.waitForFinished();
    // New shifts at the top in reverse order; the listed one in place.
    QCOMPARE(uuids(model), QStringList({"s-b", "s-a", "s-p2", "s-p1", "s-g2", "s-g1"}));
    QCOMPARE(model.byUuid(QStringLiteral("s-p1")).closed_comment, QStringLiteral("сдал"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM shift")).toInt(), 6);

    // A later shift of the list with the uuid of an earlier one wins.
    Shift again = shiftOf(QStringLiteral("s-c"), Shift::PERSONAL_TYPE, 1);
    Shift againLater = again;
    againLater.number = 2;
    QVERIFY(waitForModel(model.insert(QList<Shift>{again, againLater})));
    QCOMPARE(model.indexOf(QStringLiteral("s-c")), 0);
    QCOMPARE(model.byUuid(QStringLiteral("s-c")).number, 2);
    // Six rows before plus one: the second s-c replaced the first instead of adding another.
    QCOMPARE(model.rowCount(), 7);
}

void TstWritableModels::shiftInsertEmptyList()
{
    ShiftModel model;
    QVERIFY(waitForModel(model.update()));
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // An empty list is a successful write that still gives one complete reset, with rows and table
    // unchanged.
    QVERIFY(waitForModel(model.insert(QList<Shift>())));
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM shift")).toInt(), 4);
}

void TstWritableModels::shiftFailedWriteChangesNothing()
{
    ShiftModel model;
    QVERIFY(waitForModel(model.update()));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    LogCapture log;

    // The type is required by the table: the whole list is refused.
    const QList<Shift> list{shiftOf(QStringLiteral("s-ok"), Shift::GENERAL_TYPE, 9),
                            shiftOf(QStringLiteral("s-bad"), QString(), 10)};
    QVERIFY(failsWithDbError(model.insert(list)));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(uuids(model), QStringList({"s-p2", "s-p1", "s-g2", "s-g1"}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM shift")).toInt(), 4);
    // One record for the whole list, not one per shift.
    QCOMPARE(log.matching(QStringLiteral("[MODEL][SHIFT] op=save status=error msg="), 3).size(), 1);
}

void TstWritableModels::shiftInsertFromWorkerIsVisibleAtOnce()
{
    ShiftModel model;
    QVERIFY(waitForModel(model.update()));
    ShiftModel *raw = &model;
    // A flow on a worker waits for the future and reads the shift back.
    const QString seen = runOnPool([raw]() {
        VoidFuture f = raw->insert(shiftOf(QStringLiteral("s-new"), Shift::GENERAL_TYPE, 3));
        // As with the menu, the future is not waited for. The new shift must already be the last
        // general one on the worker, before this thread handles any events.
        return f.isFinished() ? raw->lastGeneral().uuid : QString();
    });
    QCOMPARE(seen, QStringLiteral("s-new"));
    QCoreApplication::sendPostedEvents();
    // After the queued events are delivered, the new shift must still be in row 0.
    QCOMPARE(model.data(model.index(0, 0), ShiftModel::UuidRole), QVariant(QStringLiteral("s-new")));
}

// Creates a QCoreApplication without a GUI, which is enough for the posted events used here.
QTEST_GUILESS_MAIN(TstWritableModels)
#include "tst_writablemodels.moc"
