/*
 * Checks a family of database-backed list models against a freshly seeded temporary database. One
 * table of cases drives the generic tests, which run once per model and cover slots, loading, role
 * names, out-of-range reads, a dropped table and a call from a pool thread. The remaining tests
 * pin down the lookups, ordering and filtering of particular models. Every test follows the same
 * path: init() seeds the database, a model's update() returns a future, and rows may be read only
 * after that future has been waited for. cleanup() drains the workers before the database goes
 * away, so no load outlives its tables.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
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
using modelsupport::runOnPool;
using modelsupport::waitForModel;
using testsupport::TempDatabase;

namespace {

using Roles = QList<QPair<int, QByteArray>>;

// Expected facts about one model, shared by all the generic tests. A new model needs one entry in
// cases() and is then covered by each of them.
struct ModelCase
{
    // Returns a new, unowned object on each call, so the caller must take ownership; the tests
    // wrap it in a unique_ptr at once. A default ModelCase, as QMap::value() gives for an unknown
    // key, has an empty function here, and calling it throws.
    std::function<EntityModel *()> make;
    // Compared with tag() and built into the expected log heads: MENU gives "[MODEL][MENU] op=load
    // status=error msg=".
    QString tag;
    // Put between backticks wherever a statement is built from it, because one of the names is
    // `table`, which is an SQL keyword.
    QString table;
    // Counts the rows the model lists, not the rows stored: order_status holds 3 after seeding but
    // its model lists 2. Change it together with the seed data.
    int rows = 0; // after a load of the seeded database
    // Numbers are written out instead of taken from the model enums, so a shifted enum fails the
    // test. Qt::UserRole is 256, so 257 is Qt::UserRole + 1. A skipped number, such as 260 for
    // LegalEntityModel or 262 for ShiftModel, is itself checked to return no data.
    Roles roles;  // empty: Qt's default role names
};

// Built on the first call and shared afterwards. The key must equal the C++ class name, since it
// is compared with the meta-object's className() and, in lower case, with the source file name
// found in log records. QMap sorts by key, so the data rows run alphabetically and not in the
// order written here.
const QMap<QString, ModelCase> &cases()
{
    // The lambdas only describe how to create a model; none exists until a test calls make(), so
    // each data row gets its own instance on its own database.
    static const QMap<QString, ModelCase> all{
        {"LegalEntityModel",
         {[] { return new LegalEntityModel; }, "LEGALENTITY", "legal_entity", 2,
          {{257, "idRole"}, {258, "uuidRole"}, {259, "parentIdRole"}, {261, "taxationRole"},
           {262, "reverseNameRole"}, {263, "nameRole"}, {264, "innRole"}, {265, "kppRole"},
           {266, "legalAdressRole"}, {267, "postAdressRole"}, {268, "createdAtRole"},
           {269, "updatedAtRole"}, {270, "deletedAtRole"}}}},
        {"OrderStatusModel",
         {[] { return new OrderStatusModel; }, "ORDERSTATUS", "order_status", 2,
          {{257, "nameRole"}, {258, "textRole"}, {259, "colorRole"}, {260, "activeRole"}}}},
        {"ChzLogModel",
         {[] { return new ChzLogModel; }, "CHZLOG", "chz_logs", 0,
          {{257, "reqIdRole"}, {258, "reqTimestampRole"}, {259, "codeRole"}, {260, "isSyncRole"}}}},
        {"BarcodeModel",
         {[] { return new BarcodeModel; }, "BARCODE", "barcode", 3,
          {{257, "idRole"}, {258, "menuIdRole"}, {259, "barcodeRole"}, {260, "createdAtRole"},
           {261, "updatedAtRole"}, {262, "deletedAtRole"}}}},
        {"DepartmentModel",
         {[] { return new DepartmentModel; }, "DEPARTMENT", "department", 4,
          {{257, "idRole"}, {258, "nameRole"}, {259, "createdAtRole"}, {260, "updatedAtRole"},
           {261, "deletedAtRole"}}}},
        {"TableModel",
         {[] { return new TableModel; }, "TABLE", "table", 2,
          {{257, "idRole"}, {258, "uuidRole"}, {259, "hallUuidRole"}, {260, "nameRole"}, {261, "xRole"},
           {262, "yRole"}, {263, "widthRole"}, {264, "heightRole"}, {265, "shapeRole"},
           {266, "maxGuestRole"}}}},
        {"HallModel",
         {[] { return new HallModel; }, "HALL", "hall", 2,
          {{257, "idRole"}, {258, "uuidRole"}, {259, "textRole"}}}},
        {"FinanceCategoryModel",
         {[] { return new FinanceCategoryModel; }, "FINANCECATEGORY", "finance_category", 2,
          {{257, "idRole"}, {258, "parentIdRole"}, {259, "nameRole"}, {260, "isActiveRole"},
           {261, "allowReplenishmentRole"}, {262, "allowExpenseRole"}, {263, "allowTransferRole"},
           {264, "createdAtRole"}, {265, "updatedAtRole"}, {266, "deletedAtRole"}}}},
        {"MenuModel", {[] { return new MenuModel; }, "MENU", "menu", 2, {}}},
        {"MenuCategoriesModel",
         {[] { return new MenuCategoriesModel; }, "MENUCATEGORIES", "menu_category", 3,
          {{257, "menuId"}, {258, "menuUuid"}, {259, "parentId"}, {260, "name"}, {261, "image"},
           {262, "icon"}, {263, "iconColor"}, {264, "backgroundColor"}, {265, "sortPosition"},
           {266, "createdAt"}, {267, "updatedAt"}, {268, "deletedAt"}}}},
        {"ShiftModel",
         {[] { return new ShiftModel; }, "SHIFT", "shift", 4,
          {{257, "idRole"}, {258, "uuidRole"}, {259, "parentUuidRole"}, {260, "typeRole"},
           {261, "numberRole"}, {263, "userIdRole"}, {264, "createdByRole"}, {265, "createdAtRole"},
           {266, "updatedAtRole"}, {267, "closedAtRole"}}}},
        {"UserModel",
         {[] { return new UserModel; }, "USER", "user_general", 5,
          {{257, "idRole"}, {258, "firstnameRole"}, {259, "lastnameRole"}, {260, "usernameRole"},
           {261, "pinRole"}, {262, "rolenameRole"}, {263, "accessRole"}, {264, "emailRole"},
           {265, "phoneRole"}}}},
        {"KktTaskModel",
         {[] { return new KktTaskModel; }, "KKTTASK", "kkt_task", 2,
          {{257, "uuid"}, {258, "kktUuid"}, {259, "kktName"}, {260, "taskName"}, {261, "jsonTask"},
           {262, "jsonAnswer"}, {263, "isCompleted"}, {264, "errorCode"}, {265, "errorMessage"},
           {266, "completedAt"}, {267, "createdBy"}, {268, "createdAt"}, {269, "updatedAt"},
           {270, "taskState"}, {271, "errorText"}}}},
        {"PaymentTypeModel",
         {[] { return new PaymentTypeModel; }, "PAYMENTTYPE", "payment_type", 2,
          {{257, "idRole"}, {258, "typeRole"}, {259, "nameRole"}, {260, "isFiscalRole"}, {261, "iconRole"},
           {262, "imageRole"}}}},
        {"WarehouseWriteoffReasonModel",
         {[] { return new WarehouseWriteoffReasonModel; }, "WAREHOUSEWRITEOFFREASON",
          "warehouse_writeoff_reason", 2,
          {{257, "idRole"}, {258, "uuidRole"}, {259, "nameRole"}, {260, "forWriteoffRole"},
           {261, "forReceiptItemRole"}}}},
    };
    return all;
}

void addModelRows()
{
    // The column name must match the variable in QFETCH(QString, model) of each generic test, as
    // Qt Test looks the value up by that name.
    QTest::addColumn<QString>("model");
    for (auto it = cases().cbegin(); it != cases().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

// An index of any row, as views may pass one (data() looks at the row only).
QModelIndex anyRow(int row)
{
    // Holds 100 rows, so the helper gives a valid index for rows 0 to 99 and an invalid one beyond
    // that. It is static because an index points to its model, which must outlive it.
    static QStringListModel wide(QStringList(100, QStringLiteral("x")));
    return wide.index(row, 0);
}

// Creates a model and waits for its first load, so the caller can read rows at once. It needs the
// seeded database, hence a call from within a test and not from a _data function, which runs
// before init().
template<typename Model>
std::unique_ptr<Model> loaded()
{
    auto model = std::make_unique<Model>();
    waitForModel(model->update());
    return model;
}

// Collects one role from top to bottom. Comparing the whole list checks the number of rows, their
// order and their values in a single step.
QList<QVariant> column(const QAbstractItemModel &model, int role)
{
    // A role without data still adds an invalid QVariant, so the list length stays equal to
    // rowCount().
    QList<QVariant> values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role);
    return values;
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a test with its rows through the
// _data suffix. init() and cleanup() surround each data row, not just each function, so rows
// cannot affect one another through the database.
class TstReferenceModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void declaresItsSlots_data() { addModelRows(); }
    void declaresItsSlots();
    void loadsSeededRowsUnderTester_data() { addModelRows(); }
    void loadsSeededRowsUnderTester();
    void roleNames_data() { addModelRows(); }
    void roleNames();
    void dataOutsideRowsAndRoles_data() { addModelRows(); }
    void dataOutsideRowsAndRoles();
    void droppedTableKeepsRows_data() { addModelRows(); }
    void droppedTableKeepsRows();
    void updateFromPoolThread_data() { addModelRows(); }
    void updateFromPoolThread();

    void legalEntities();
    void orderStatuses();
    void barcodes();
    void departments();
    void tablesAndHalls();
    void financeCategories();
    void menuCategories();
    void shifts();
    void usersAndPins_data();
    void usersAndPins();
    void kktTasks();
    void paymentTypesAndWriteoffReasons();
    void chzLogInsert();

private:
    // Replaced in init() and released in cleanup(). Models are local to the test functions, so
    // they are already destroyed when it is released.
    std::unique_ptr<TempDatabase> m_db;
};

// Creates the database before any model is made. A failed seed fails the test here instead of
// showing up later as wrong row counts.
void TstReferenceModels::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(referencemodels::seed(m_db->db()));
}

void TstReferenceModels::cleanup()
{
    // The order matters: first the workers finish, then whatever they posted to this thread is
    // delivered, and only then is the database removed. Releasing it first could leave a running
    // query without its tables.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

// Pins the slots each class declares itself, including their order, since they form the interface
// for callers that use names instead of C++ calls.
void TstReferenceModels::declaresItsSlots()
{
    QFETCH(QString, model);
    std::unique_ptr<EntityModel> m(cases().value(model).make());
    QVERIFY(qobject_cast<EntityModel *>(m.get()));
    // inherits() compares meta-object names, so a subclass without its own Q_OBJECT would report
    // only its base's name and fail here.
    QVERIFY(m->inherits(model.toLatin1().constData()));

    // moc lists a slot with a default argument twice, first with the full signature and then
    // without the argument, which is how one declaration can yield update(QString) and update().
    // The list below follows that order.
    QByteArrayList expected{"update(QString)", "update()", "removeOldEntity(int)", "removeOldEntity()"};
    if (model == QLatin1String("ChzLogModel"))
        expected << "insert(ChzLog)";
    if (model == QLatin1String("MenuModel"))
        expected = {"update(QString)", "update()", "insert(Menu)", "removeOldEntity(int)", "removeOldEntity()"};
    // Only the form with an int is expected for this class. The call without an argument elsewhere
    // in these tests goes through an EntityModel pointer and so resolves against the base
    // declaration.
    if (model == QLatin1String("ShiftModel"))
        expected = {"update(QString)", "update()", "insert(QList<Shift>)", "insert(Shift)", "removeOldEntity(int)"};
    const QMetaObject *mo = m->metaObject();
    QByteArrayList own;
    // methodOffset() skips inherited methods, so a slot that is declared only in a base class does
    // not count as the model's own.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            own << mo->method(i).methodSignature();
    }
    // Compares order as well as content, so moving a slot declaration within a class makes this
    // fail.
    QCOMPARE(own, expected);
    // Through the meta-object, as callers connected by name reach them.
    VoidFuture f;
    // The call by name without arguments needs the "update()" entry in the meta-object. Model and
    // caller share a thread, so the call is direct and f is already filled in when invokeMethod()
    // returns.
    QVERIFY(QMetaObject::invokeMethod(m.get(), "update", Q_RETURN_ARG(VoidFuture, f)));
    QVERIFY(waitForModel(f));
    QCOMPARE(m->rowCount(), cases().value(model).rows);
}

void TstReferenceModels::loadsSeededRowsUnderTester()
{
    QFETCH(QString, model);
    const ModelCase c = cases().value(model);
    std::unique_ptr<EntityModel> m(c.make());
    QCOMPARE(QByteArray(m->metaObject()->className()), model.toLatin1());
    QCOMPARE(m->tag(), c.tag);
    // Attached before the first load so that it watches the whole change from empty to filled. In
    // QtTest mode a broken model rule is reported as a test failure.
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToReset(m.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);

    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->rowCount(), c.rows);
    // One load must cause exactly one reset pair. Further resets would make views rebuild and lose
    // their selection for nothing.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(aboutToReset.count(), 1);
    const QModelIndex valid = m->index(0, 0);
    // These models return their full count even for a valid parent, where a flat list would
    // usually return 0. Code that relies on the parent being ignored is covered by this line.
    QCOMPARE(m->rowCount(valid), c.rows);

    // Any uuid reloads everything; the rows are not appended twice.
    QVERIFY(waitForModel(m->update(QStringLiteral("some-uuid"))));
    QCOMPARE(m->rowCount(), c.rows);
    QCOMPARE(reset.count(), 2);

    // An emptied table leaves an empty model after one more reset.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM `%1`").arg(c.table)));
    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(reset.count(), 3);
}

void TstReferenceModels::roleNames()
{
    QFETCH(QString, model);
    const ModelCase c = cases().value(model);
    std::unique_ptr<EntityModel> m(c.make());
    QHash<int, QByteArray> expected;
    for (const auto &role : c.roles)
        expected.insert(role.first, role.second);
    // Only MenuModel has no roles in the table. The qualified call bypasses QStringListModel's own
    // override, if there is one, and reads the defaults of the base class.
    if (expected.isEmpty())
        expected = QStringListModel().QAbstractItemModel::roleNames();
    QCOMPARE(m->roleNames(), expected);
}

void TstReferenceModels::dataOutsideRowsAndRoles()
{
    QFETCH(QString, model);
    const ModelCase c = cases().value(model);
    std::unique_ptr<EntityModel> m(c.make());
    QVERIFY(waitForModel(m->update()));
    const int rows = m->rowCount();

    // With 2 rows loaded this passes row 2 in an index that is itself valid, so data() must
    // compare the row with its count; checking isValid() on the index alone would not be enough.
    QVERIFY(!m->data(anyRow(rows), Qt::UserRole + 1).isValid());
    QVERIFY(!m->data(m->index(-1, 0), Qt::UserRole + 1).isValid());
    // ChzLogModel stops here, since it lists nothing after a load and has no first row to ask.
    if (rows == 0)
        return;
    const QModelIndex first = m->index(0, 0);
    // Qt::UserRole itself is 256, one below the first role in use, and must stay unanswered.
    QVERIFY(!m->data(first, Qt::UserRole).isValid());
    QVERIFY(!m->data(first, Qt::DisplayRole).isValid());
    // Every role of the table answers; the numbers around them do not.
    int last = Qt::UserRole;
    for (const auto &role : c.roles) {
        // A stored 0 or an empty string still passes, because only a QVariant without a type is
        // invalid. What fails is a role that is named but has no branch in data().
        QVERIFY2(m->data(first, role.first).isValid(), role.second.constData());
        last = qMax(last, role.first);
    }
    // MenuModel has no listed roles, so its last would still be Qt::UserRole and last + 1 could be
    // a role it really answers.
    if (!c.roles.isEmpty()) {
        QVERIFY(!m->data(first, last + 1).isValid());
        // Looks for answers in gaps between the named roles. For ShiftModel last is 267 and the
        // loop from 257 to 266 finds only 262 unnamed, so only 262 must return nothing.
        for (int r = Qt::UserRole + 1; r < last; ++r) {
            const bool named = std::any_of(c.roles.cbegin(), c.roles.cend(),
                                           [r](const auto &role) { return role.first == r; });
            if (!named)
                QVERIFY2(!m->data(first, r).isValid(), qPrintable(QString::number(r)));
        }
    }
}

// Describes how a failed query behaves: the rows shown before stay, no reset is sent, one error is
// logged and the caller's future finishes without an exception.
void TstReferenceModels::droppedTableKeepsRows()
{
    QFETCH(QString, model);
    const ModelCase c = cases().value(model);
    std::unique_ptr<EntityModel> m(c.make());
    QVERIFY(waitForModel(m->update()));
    const int rows = m->rowCount();
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    // Dropped only after a good load, so there are rows to lose, and after the spy was set up, so
    // the count below covers the failing reload alone.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE `%1`").arg(c.table)));

    // Starts after the successful load, so the records counted below belong to the failing
    // operations.
    LogCapture log;
    VoidFuture load = m->update();
    QVERIFY(waitForModel(load));
    load.waitForFinished(); // throws if the failure was passed on
    const QString loadHead = QStringLiteral("[MODEL][%1] op=load status=error msg=").arg(c.tag);
    if (model == QLatin1String("ChzLogModel")) {
        // Its reload reads nothing: an empty reset.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(log.matching(QStringLiteral("[MODEL]"), 3).size(), 0);
    } else {
        // A reset here would mean the model had already begun replacing its rows before it knew
        // that the query had worked.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(m->rowCount(), rows);
        const auto records = log.matching(loadHead, 3);
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().text.contains(QStringLiteral("\" desc=\"")));
        // The record must be written inside a lambda in the model's own source file: MenuModel has
        // to log from menumodel.cpp. Moving the logging into a shared helper would change both
        // values and fail these two lines.
        QCOMPARE(records.first().function, QByteArray("operator()"));
        QCOMPARE(records.first().file, QStringLiteral("%1.cpp").arg(model.toLower()).toLatin1());
    }

    // The purge runs against the same missing table and must also swallow its error after logging
    // it once.
    VoidFuture purge = m->removeOldEntity();
    QVERIFY(waitForModel(purge));
    purge.waitForFinished();
    const QString removeHead = QStringLiteral("[MODEL][%1] op=remove status=error msg=").arg(c.tag);
    // OrderStatusModel expects no record because its purge never reaches the database. ChzLogModel
    // does expect one: its reload reads nothing, but its purge uses the table.
    QCOMPARE(log.matching(removeHead, 3).size(), model == QLatin1String("OrderStatusModel") ? 0 : 1);
    QCOMPARE(m->rowCount(), rows);
}

void TstReferenceModels::updateFromPoolThread()
{
    QFETCH(QString, model);
    const ModelCase c = cases().value(model);
    std::unique_ptr<EntityModel> m(c.make());
    // The lambda takes a plain pointer because a unique_ptr cannot be copied into it. The model
    // stays alive throughout, as runOnPool() hands back the lambda's result before this function
    // goes on.
    EntityModel *raw = m.get();
    QSignalSpy reset(raw, &QAbstractItemModel::modelReset);
    // A worker's call runs at once: the future is finished on return.
    const bool finished = runOnPool([raw]() { return raw->update().isFinished(); });
    QVERIFY(finished);
    // The model lives in this thread, so anything the worker posted to it is delivered here,
    // before the rows and resets are counted.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m->rowCount(), c.rows);
    QCOMPARE(reset.count(), 1);
}

void TstReferenceModels::legalEntities()
{
    auto m = loaded<LegalEntityModel>();
    // Id 2 is marked deleted in the table and is left out, so id 3 sits in row 1. The row lookups
    // below depend on that shift.
    QCOMPARE(column(*m, LegalEntityModel::IdRole), QList<QVariant>({1, 3}));
    QCOMPARE(m->byId(3).name, QStringLiteral("Третье"));
    QCOMPARE(m->byUuid(QStringLiteral("le-1")).inn, QStringLiteral("7700000001"));
    QVERIFY(!m->byUuid(QStringLiteral("le-2")).isValid()); // deleted
    // Uuids are compared with case: "le-1" is found and "LE-1" is not.
    QVERIFY(!m->byUuid(QStringLiteral("LE-1")).isValid());
    QVERIFY(!m->byId(2).isValid());
    QCOMPARE(m->at(1).uuid, QStringLiteral("le-3"));
    QVERIFY(!m->at(-1).isValid());
    QVERIFY(!m->at(2).isValid());
    QCOMPARE(m->indexOf(3), 1);
    QCOMPARE(m->indexOf(2), -1);
    const QModelIndex first = m->index(0, 0);
    QCOMPARE(m->data(first, LegalEntityModel::LegalAdressRole), QVariant(QStringLiteral("Москва")));
    QCOMPARE(m->data(first, LegalEntityModel::CreatedAtRole), QVariant(qlonglong(10)));
    QVERIFY(!m->data(first, Qt::UserRole + 4).isValid()); // the type has no role

    // Two records of one id: the first in list order answers.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-1b', 'Двойник')")));
    QVERIFY(waitForModel(m->update()));
    // The insert above only works because the table accepts a repeated id. The lookup and
    // indexOf() must agree on the same record, here le-1 in row 0.
    QCOMPARE(m->byId(1).uuid, QStringLiteral("le-1"));
    QCOMPARE(m->indexOf(1), 0);
}

void TstReferenceModels::orderStatuses()
{
    auto m = loaded<OrderStatusModel>();
    QCOMPARE(column(*m, OrderStatusModel::NameRole), QList<QVariant>({"new", "done"}));
    QCOMPARE(column(*m, OrderStatusModel::ActiveRole), QList<QVariant>({true, true}));
    QCOMPARE(m->byName(QStringLiteral("done")).title, QStringLiteral("Готов"));
    QVERIFY(!m->byName(QStringLiteral("cooking")).isValid());
    QCOMPARE(m->indexOf(QStringLiteral("done")), 1);
    QCOMPARE(m->indexOf(QStringLiteral("NEW")), -1);
    // Follows list order, so it gives the first entry of the column checked above.
    QCOMPARE(m->getFirstActive(), QStringLiteral("new"));

    // Nothing is purged, and the future is finished at once.
    VoidFuture purge = m->removeOldEntity(30);
    QVERIFY(purge.isFinished());
    QVERIFY(m->removeOldEntity().isFinished());
    // All 3 stored rows survive both purge calls, including the one the model does not list.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM order_status")).toInt(), 3);

    QVERIFY(m_db->exec(QStringLiteral("UPDATE order_status SET is_active = 0")));
    QVERIFY(waitForModel(m->update()));
    // Only active statuses are listed, so switching them all off empties the model although the
    // table keeps its rows.
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(m->getFirstActive(), QString());
}

void TstReferenceModels::barcodes()
{
    // Never loaded, so this checks that a lookup with no rows returns an invalid record.
    BarcodeModel empty;
    QVERIFY(!empty.byBarcode("4600001").isValid());

    auto m = loaded<BarcodeModel>();
    QCOMPARE(m->byBarcode("4600001").id, 1);
    // Deleted barcodes stay in the list and can be found, unlike deleted legal entities. Callers
    // have to look at deleted_at themselves.
    QCOMPARE(m->byBarcode("4600002").deleted_at, qint64(5));
    // Only a full match counts: "460000" is a prefix of all the codes used here and finds nothing.
    QVERIFY(!m->byBarcode("460000").isValid());
    QVERIFY(!m->byBarcode(QByteArray()).isValid());
    QCOMPARE(column(*m, BarcodeModel::IdRole), QList<QVariant>({1, 2, 3})); // the table's order
    QCOMPARE(m->data(m->index(1, 0), BarcodeModel::DeletedAtRole), QVariant(qlonglong(5)));
    const QVariant bytes = m->data(m->index(0, 0), BarcodeModel::BarcodeRole);
    // The type is checked separately because toByteArray() would also convert a string, and the
    // next line would then pass for the wrong type.
    QCOMPARE(bytes.metaType(), QMetaType::fromType<QByteArray>());
    QCOMPARE(bytes.toByteArray(), QByteArray("4600001"));
}

void TstReferenceModels::departments()
{
    DepartmentModel empty;
    QVERIFY(!empty.byId(1).isValid());
    QCOMPARE(empty.at(0).name, QString());

    auto m = loaded<DepartmentModel>();
    QCOMPARE(m->byId(1).name, QStringLiteral("Кухня"));
    QCOMPARE(m->byId(2).deleted_at, qint64(50)); // deleted ones are listed
    // A NULL id is read as 0, so both such rows share one key and the last one wins. This is the
    // opposite of LegalEntityModel, where the first of two equal ids answers.
    QCOMPARE(m->byId(0).name, QStringLiteral("Без номера Б")); // the later of two NULL ids
    QVERIFY(!m->byId(99).isValid());
    QCOMPARE(m->at(0).name, QStringLiteral("Кухня"));
    // A row outside the list gives a blank record, both for -1 and for the row just past the end.
    QVERIFY(m->at(-1).name.isEmpty());
    QVERIFY(m->at(m->rowCount()).name.isEmpty());
    QCOMPARE(m->data(m->index(1, 0), DepartmentModel::DeletedAtRole), QVariant(qlonglong(50)));
}

void TstReferenceModels::tablesAndHalls()
{
    auto tables = loaded<TableModel>();
    QCOMPARE(tables->byUuid(QStringLiteral("t-3")).max_guests, 6);
    QVERIFY(!tables->byUuid(QStringLiteral("t-2")).isValid()); // deleted
    QVERIFY(!tables->byUuid(QStringLiteral("T-1")).isValid());
    QCOMPARE(column(*tables, TableModel::UuidRole), QList<QVariant>({"t-1", "t-3"}));
    const QModelIndex t1 = tables->index(0, 0);
    QCOMPARE(tables->data(t1, TableModel::ShapeRole), QVariant(QStringLiteral("circle")));
    QCOMPARE(tables->data(t1, TableModel::MaxGuestRole), QVariant(4));
    // Coordinates keep their fraction; an integer conversion would turn 1.5 into 1 or 2.
    QCOMPARE(tables->data(t1, TableModel::XRole), QVariant(1.5));

    HallModel empty;
    // Asks for a null string, which is stricter than an empty one.
    QVERIFY(empty.firstHall().isNull());
    QCOMPARE(empty.indexOf(1), -1);

    auto halls = loaded<HallModel>();
    QCOMPARE(column(*halls, HallModel::UuidRole), QList<QVariant>({"h-2", "h-1"})); // oldest first
    QCOMPARE(halls->firstHall(), QStringLiteral("h-2"));
    // indexOf() takes an id and returns a row. Hall 1 is the newer of the two and therefore sits
    // in row 1, behind h-2.
    QCOMPARE(halls->indexOf(1), 1);
    QCOMPARE(halls->indexOf(3), -1);
    QCOMPARE(halls->byUuid(QStringLiteral("h-1")).name, QStringLiteral("Основной"));
    QVERIFY(!halls->byUuid(QStringLiteral("h-3")).isValid());
    QCOMPARE(halls->data(halls->index(0, 0), HallModel::TextRole), QVariant(QStringLiteral("Веранда")));
}

void TstReferenceModels::financeCategories()
{
    auto m = loaded<FinanceCategoryModel>();
    // A category must be allowed on the terminal and not deleted to be listed. A NULL allowance
    // counts as not allowed, which is why only 1 and 5 of the five ids tested remain.
    QCOMPARE(column(*m, FinanceCategoryModel::IdRole), QList<QVariant>({1, 5}));
    QVERIFY(!m->byId(2).isValid()); // not allowed on the terminal
    QVERIFY(!m->byId(3).isValid()); // allowance NULL
    QVERIFY(!m->byId(4).isValid()); // deleted
    const FinanceCategory tips = m->byId(5);
    QCOMPARE(tips.parent_id, 1);
    QVERIFY(tips.allow_expense);
    QVERIFY(!tips.allow_transfer);
    QCOMPARE(m->at(0).name, QStringLiteral("Размен"));
    QVERIFY(!m->at(2).isValid());
    QCOMPARE(m->data(m->index(0, 0), FinanceCategoryModel::AllowTransferRole), QVariant(true));
}

void TstReferenceModels::menuCategories()
{
    auto m = loaded<MenuCategoriesModel>();
    // Listed: 1 (menu rows), 2 (only an inactive menu row), 4 (a live child
    // that is not listed itself); not 3 (deleted), 5 and 6 (leaves without
    // menu rows). The fresh schema keeps sort_position as text: "10" < "2".
    QCOMPARE(column(*m, MenuCategoriesModel::MenuIdRole), QList<QVariant>({2, 1, 4}));
    QCOMPARE(m->byId(4).name, QStringLiteral("Бар"));
    QVERIFY(!m->byId(5).isValid());
    QCOMPARE(m->at(1).uuid, QStringLiteral("mc-1"));
    QVERIFY(!m->at(3).isValid());
    QCOMPARE(m->parentIdById(2), 1);
    // An unknown id gives 0, the same value that a top-level category has as its parent, so 0
    // alone does not prove that the id exists.
    QCOMPARE(m->parentIdById(99), 0);
    // Row 2 (a child of 1) comes before its parent: a walk from 0 misses it.
    QCOMPARE(m->childIds(0), QList<int>({1, 4}));
    // Starting from 1, row 0 (id 2) matches directly, so its place before its parent does no harm
    // here.
    QCOMPARE(m->childIds(1), QList<int>({2}));
    QCOMPARE(m->childIds(2), QList<int>());
    QCOMPARE(m->childIds(3), QList<int>()); // deleted id: its listed children (none)
    // Returns direct children only, as whole records in list order, while childIds() also collects
    // deeper levels.
    const QList<MenuCategories> roots = m->byParentId(0);
    QCOMPARE(roots.size(), 2);
    QCOMPARE(roots.at(0).id, 1);
    QCOMPARE(roots.at(1).id, 4);
    QVERIFY(m->byParentId(7).isEmpty());
    // The text "10" from the table comes back as the number 10, although the sorting compared it
    // as text.
    QCOMPARE(m->data(m->index(0, 0), MenuCategoriesModel::SortPositionRole), QVariant(10));

    // Children listed after their parents are found at any depth.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE menu_category SET sort_position = '11' WHERE id = 2")));
    // Category 7 is a child of 2 and sorts after it, since "11" < "12" as text. One pass starting
    // from 1 collects 2 first and can then accept 7 through it.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO menu_category (id, uuid, parent_id, name, sort_position) VALUES (7, 'mc-7', '2', 'Внук', '12')")));
    // Category 7 has no children, so without a menu row of its own it would not be listed and
    // childIds(1) would return only 2.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, sort_position, "
        "created_at, updated_at) VALUES (20, 'm-20', 7, 'Внучатое', 1, 0, 1, 0, 9, 1, 1)")));
    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->childIds(1), QList<int>({2, 7}));
}

void TstReferenceModels::shifts()
{
    auto m = loaded<ShiftModel>();
    QCOMPARE(column(*m, ShiftModel::UuidRole), QList<QVariant>({"s-p2", "s-p1", "s-g2", "s-g1"}));
    // Personal shifts fill rows 0 and 1, so the answer is the first general shift in the list, row
    // 2, and not simply the first row.
    QCOMPARE(m->lastGeneral().uuid, QStringLiteral("s-g2"));
    QVERIFY(m->lastGeneral().isOpened());
    QCOMPARE(m->byUuid(QStringLiteral("s-p1")).user_id, 5);
    QVERIFY(!m->byUuid(QStringLiteral("nope")).isValid());
    QCOMPARE(m->indexOf(QStringLiteral("s-g1")), 3);
    QCOMPARE(m->indexOf(QStringLiteral("nope")), -1);
    QVERIFY(!m->at(4).isValid());
    const QModelIndex p1 = m->index(1, 0);
    QCOMPARE(m->data(p1, ShiftModel::ParentUuidRole), QVariant(QStringLiteral("s-g1")));
    QCOMPARE(m->data(p1, ShiftModel::TypeRole), QVariant(QStringLiteral("personal")));
    QCOMPARE(m->data(p1, ShiftModel::ClosedAtRole), QVariant(qlonglong(1900)));
    QCOMPARE(m->data(p1, ShiftModel::NumberRole), QVariant(3));

    // Personal shifts remain in the list, and lastGeneral() must give a blank record instead of
    // falling back to one of them.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM shift WHERE type = 'general'")));
    QVERIFY(waitForModel(m->update()));
    QVERIFY(m->lastGeneral().uuid.isEmpty());
}

void TstReferenceModels::usersAndPins_data()
{
    QTest::addColumn<QString>("pin");
    // 0 stands for "no user found", matching the id of the blank record that a failed lookup
    // returns.
    QTest::addColumn<int>("userId");

    QTest::newRow("first user") << "1111" << 5;
    QTest::newRow("second user") << "2222" << 6;
    QTest::newRow("deleted user") << "3333" << 0;
    QTest::newRow("inactive user") << "4444" << 0;
    QTest::newRow("empty pin") << "" << 0;
    // Kept apart from the empty PIN because a null and an empty QString compare equal but are not
    // the same value; neither may log anyone in.
    QTest::newRow("null pin") << QString() << 0;
    // PINs are compared as typed, with no trimming at either end.
    QTest::newRow("leading space") << " 1111" << 0;
    QTest::newRow("trailing space") << "1111 " << 0;
    QTest::newRow("unknown") << "9999" << 0;
}

void TstReferenceModels::usersAndPins()
{
    QFETCH(QString, pin);
    QFETCH(int, userId);

    auto m = loaded<UserModel>();
    const User user = m->byPinCode(pin);
    QCOMPARE(user.id, userId);
    // Ties isValid() to the id: the record is valid exactly when a user was found.
    QCOMPARE(user.isValid(), userId != 0);

    // From here on the checks do not depend on the PIN and repeat for each data row.
    QVERIFY(!m->byId(7).isValid()); // no PIN: not listed
    QCOMPARE(m->byId(8).id, 8);     // deleted users are listed, not found by PIN
    QCOMPARE(m->at(0).firstname, QStringLiteral("Анна"));
    QVERIFY(!m->at(m->rowCount()).isValid());
    QCOMPARE(m->data(m->index(0, 0), UserModel::UsernameRole), QVariant(QStringLiteral("Ивановна")));
    QCOMPARE(m->data(m->index(0, 0), UserModel::PhoneRole), QVariant(QStringLiteral("+7900")));

    // Two users with one PIN: the earlier in list order.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO user_general (id, firstname, pin, is_active) VALUES (11, 'Двойник', '1111', 1)")));
    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->byPinCode(QStringLiteral("1111")).id, 5);
}

void TstReferenceModels::kktTasks()
{
    auto m = loaded<KktTaskModel>();
    QCOMPARE(column(*m, KktTaskModel::UuidRole), QList<QVariant>({"task-2", "task-1"}));
    QCOMPARE(m->byUuid(QStringLiteral("task-1")).answer, QStringLiteral("{}"));
    // The lookup keeps case, and a miss is recognised by an empty uuid.
    QVERIFY(m->byUuid(QStringLiteral("TASK-1")).uuid.isEmpty());
    const QModelIndex first = m->index(0, 0);
    QCOMPARE(m->data(first, KktTaskModel::JsonAnswerRole), QVariant(QStringLiteral("{\"ok\":true}")));
    QCOMPARE(m->data(first, KktTaskModel::ErrorCodeRole), QVariant(12));
    // Row 0 carries error code 12 but is not marked completed, which is the combination that leads
    // to the "unknown" state below.
    QCOMPARE(m->data(first, KktTaskModel::IsCompletedRole), QVariant(false));
    QCOMPARE(m->data(first, KktTaskModel::UpdatedAtRole), QVariant(qlonglong(700)));
    QCOMPARE(m->data(first, KktTaskModel::CreatedByRole), QVariant(6));
    // A failure with no end stored reads as unknown; a completed row as done.
    QCOMPARE(m->data(first, KktTaskModel::StateRole), QVariant(QStringLiteral("unknown")));
    QCOMPARE(m->data(m->index(1, 0), KktTaskModel::StateRole), QVariant(QStringLiteral("done")));
    QCOMPARE(m->data(first, KktTaskModel::ErrorTextRole), QVariant(QStringLiteral("Ошибка")));

    KktTaskModel empty;
    QVERIFY(empty.byUuid(QStringLiteral("task-1")).uuid.isEmpty());
}

void TstReferenceModels::paymentTypesAndWriteoffReasons()
{
    PaymentTypeModel empty;
    QVERIFY(empty.getList().isEmpty());

    auto payments = loaded<PaymentTypeModel>();
    // Held across the reload further down to show that callers own their copy and need not fear a
    // later reset.
    const QList<PaymentType> list = payments->getList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).id, 2); // oldest first
    QCOMPARE(payments->at(1).name, QStringLiteral("Наличные"));
    QVERIFY(!payments->at(-1).isValid());
    QVERIFY(!payments->at(2).isValid());
    QCOMPARE(payments->data(payments->index(1, 0), PaymentTypeModel::ImageRole), QVariant(QStringLiteral("cash.png")));
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM payment_type")));
    QVERIFY(waitForModel(payments->update()));
    QCOMPARE(payments->rowCount(), 0);
    QCOMPARE(list.size(), 2); // a list already returned keeps its rows

    auto reasons = loaded<WarehouseWriteoffReasonModel>();
    QCOMPARE(column(*reasons, WarehouseWriteoffReasonModel::IdRole), QList<QVariant>({1, 3}));
    // Reasons that are not meant for write-offs are listed too, so a caller has to filter by this
    // role.
    QCOMPARE(column(*reasons, WarehouseWriteoffReasonModel::ForWriteoffRole), QList<QVariant>({false, true}));
    QCOMPARE(reasons->at(1).uuid, QStringLiteral("w-3"));
}

void TstReferenceModels::chzLogInsert()
{
    ChzLogModel m;
    QSignalSpy aboutToReset(&m, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    // update() reads nothing: an empty reset, a finished future.
    QVERIFY(m.update().isFinished());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(aboutToReset.count(), 1);

    // The code has a space at each end on purpose: it must be stored as "0104", without them.
    const ChzLog log(QStringLiteral("r-2"), qint64(1700000000), QStringLiteral(" 0104 "), QStringLiteral("i"),
                     QStringLiteral("v"));
    VoidFuture stored;
    // Q_ARG must name the type exactly as in the slot signature insert(ChzLog), or the call by
    // name finds no match and returns false.
    QVERIFY(QMetaObject::invokeMethod(&m, "insert", Q_RETURN_ARG(VoidFuture, stored), Q_ARG(ChzLog, log)));
    QVERIFY(waitForModel(stored));
    stored.waitForFinished();
    // A successful insert triggers a reload and with it the second reset, yet the model stays
    // empty because its reload reads nothing.
    QCOMPARE(reset.count(), 2);
    QCOMPARE(m.rowCount(), 0);
    QVERIFY(!m.data(m.index(0, 0), ChzLogModel::ReqIdRole).isValid());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT code FROM chz_logs WHERE req_id = 'r-2'")).toString(),
             QStringLiteral("0104"));

    // A stored req_id is refused: the caller gets the error, unlogged.
    LogCapture capture;
    VoidFuture again = m.insert(log);
    QVERIFY(waitForModel(again));
    bool failed = false;
    try {
        // Waiting on a future rethrows the exception stored in it. Only DBException is caught, so
        // a different error type escapes and fails the test.
        again.waitForFinished();
    } catch (const DBException &) {
        failed = true;
    }
    QVERIFY(failed);
    // Still 2: a refused insert must not reset the model.
    QCOMPARE(reset.count(), 2);
    QVERIFY(capture.matching(QStringLiteral("[MODEL]"), 3).isEmpty());
}

// Provides a QCoreApplication without a GUI, which is enough for these models and is needed for
// posted events. The moc include below is required because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TstReferenceModels)
#include "tst_referencemodels.moc"
