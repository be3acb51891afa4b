/*
 * Runs the catalogue's list models against a real SQL database and checks what they load, what
 * they answer and what they purge. Rows are inserted with plain SQL, a model is told to update()
 * and its future is waited for, and then its roles, lookups, reset signals and log records are
 * compared with the inserted values. A table of model names drives the tests for behaviour the
 * models share, while rules of a single model have tests of their own. Tables are created before a
 * test and the database is released after it, so a test may drop a table without affecting the
 * next. Purges act on the database only, so the tests read the table and the loaded rows
 * separately and call update() again to bring them together.
 */
#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "catalogschemafixture.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/nomenclaturemodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "modelsupport.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using modelsupport::LogRecord;
using modelsupport::runOnPool;
using modelsupport::waitForModel;
using testsupport::TempDatabase;

namespace {

using ModelFactory = std::function<EntityModel *()>;

// The list models of the catalogue, by class name.
ModelFactory factoryOf(const QString &name)
{
    // Built on the first call and kept for the whole run. A name that is not a key gives an empty
    // std::function, and calling that throws std::bad_function_call, so a model added to
    // models_data() needs an entry here too. The caller owns the object that the factory returns.
    static const QHash<QString, ModelFactory> factories{
        {"DiscountModel", [] { return new DiscountModel; }},
        {"DiscountStepModel", [] { return new DiscountStepModel; }},
        {"KktPaymentObjectModel", [] { return new KktPaymentObjectModel; }},
        {"RecipeModel", [] { return new RecipeModel; }},
        {"RecipeChangeModel", [] { return new RecipeChangeModel; }},
        {"RecipeChangeToModel", [] { return new RecipeChangeToModel; }},
        {"NomenclatureModel", [] { return new NomenclatureModel; }},
    };
    return factories.value(name);
}

// Values of a role for every row of a model, through data().
QVariantList column(const QAbstractItemModel &model, int role)
{
    // A row whose data() gives nothing still adds an invalid QVariant, so the list is as long as
    // rowCount() and entry n belongs to row n.
    QVariantList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row, 0), role));
    return out;
}

// Reads the first selected column by position, so the query has to select the id first.
QList<int> ids(const QList<QSqlRecord> &rows)
{
    QList<int> out;
    for (const QSqlRecord &r : rows)
        out.append(r.value(0).toInt());
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, except init(), cleanup() and slots whose names end in
// _data. init() and cleanup() surround each data row as well, so a test with seven rows gets seven
// databases.
class TstCatalogModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void models_data();
    // Qt Test finds a test's data by its name plus _data, so each test that shares the model table
    // needs a forwarding slot of its own.
    void declaresItself_data() { models_data(); }
    void declaresItself();
    void loadsEveryRowWithAnyUuid_data() { models_data(); }
    void loadsEveryRowWithAnyUuid();
    void failedLoadKeepsRows_data() { models_data(); }
    void failedLoadKeepsRows();
    void failedPurgeIsLogged_data() { models_data(); }
    void failedPurgeIsLogged();

    void discountRoles();
    void discountLookupsAndLocalChanges();
    void discountPurge_data();
    void discountPurge();
    void discountStepRolesAndLookups();
    void paymentObjectMapAndNoPurge();
    void recipeRoles();
    void recipeChangeIndexes();
    void recipeChangeEmptyUuids();
    void recipeChangeToRolesAndIndex();
    void recipePurgesKeepRowsUntilReload_data();
    void recipePurgesKeepRowsUntilReload();
    void nomenclatureRolesAndPurge();
    void lookupsFromPoolThread();

private:
    void exec(const QString &sql, const QVariantList &values = {});
    QList<QSqlRecord> select(const QString &sql);
    // Rows of every table of a model, two of them live and one soft-deleted
    // (ids 1, 2 and 3).
    void fillTable(const QString &model);

    // Held by pointer so that cleanup() can destroy it at a chosen moment and init() can start
    // again with a new one. Models live inside the test methods, so they are gone before it is.
    std::unique_ptr<TempDatabase> m_db;
};

void TstCatalogModels::init()
{
    m_db = std::make_unique<TempDatabase>();
    QStringList tables = catalogschemafixture::allTables();
    // These four tables have a discount_id column that discountPurge() fills to see which
    // references keep a discount alive.
    tables << "receipt" << "receipt_item" << "order" << "client";
    QVERIFY(catalogschemafixture::createTables(m_db->db(), tables));
}

void TstCatalogModels::cleanup()
{
    // The order matters: pool jobs may still use the database, and when they end they may leave
    // events posted to this thread. Waiting first, then delivering the events, and only then
    // releasing the database keeps late work from meeting a closed one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

// The values are bound to the question marks in order, and an invalid QVariant is stored as NULL.
// Dropping a table goes through m_db->exec() instead, whose result the tests verify.
void TstCatalogModels::exec(const QString &sql, const QVariantList &values)
{
    AsyncSQLQuery::run(m_db->db(), sql, values);
}

// Reads the table itself and not a model, which is how the purge tests tell a row deleted in the
// database from one still held in memory.
QList<QSqlRecord> TstCatalogModels::select(const QString &sql)
{
    return AsyncSQLQuery::run(m_db->db(), sql).rows;
}

void TstCatalogModels::fillTable(const QString &model)
{
    // Starting with 3 makes the insertion order differ from the ascending id order that the tests
    // expect of a loaded model.
    for (int id : {3, 1, 2}) {
        const QVariant deleted = id == 3 ? QVariant(1700000000) : QVariant();
        // The same text serves different columns: the uuid where the table gets one, the name of a
        // discount and the system_name of a payment object. That is why the discount with id 1 is
        // later expected to be named u-1.
        const QString uuid = QStringLiteral("u-%1").arg(id);
        if (model == "DiscountModel") {
            // The column called for is quoted because the word is an SQL keyword.
            exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, \"for\", "
                 "deleted_at) VALUES (?, 'simple', ?, 500, 0, 'menu', '', 'percent', 'receipt', ?)",
                 {id, uuid, deleted});
        } else if (model == "DiscountStepModel") {
            // All three steps belong to discount 1, and the step number repeats the id.
            exec("INSERT INTO discount_step (id, discount_id, step, percent, up_amount, deleted_at) "
                 "VALUES (?, 1, ?, 100, 1000, ?)",
                 {id, id, deleted});
        } else if (model == "KktPaymentObjectModel") {
            // The deletion time is not used for this table, so its three rows are all alike, which
            // fits a model whose purge removes nothing.
            exec("INSERT INTO kkt_payment_object (id, system_code, system_name, name) VALUES (?, '1', ?, 'n')",
                 {id, uuid});
        } else if (model == "RecipeModel") {
            exec("INSERT INTO recipe (id, uuid, name, created_at, updated_at, deleted_at) VALUES (?, ?, 'r', 1, 1, ?)",
                 {id, uuid, deleted});
        } else if (model == "RecipeChangeModel") {
            exec("INSERT INTO recipe_change (id, uuid, name, deleted_at) VALUES (?, ?, 'c', ?)", {id, uuid, deleted});
        } else if (model == "RecipeChangeToModel") {
            exec("INSERT INTO recipe_change_to (id, recipe_change_id, price, deleted_at) VALUES (?, 1, 100, ?)",
                 {id, deleted});
        } else if (model == "NomenclatureModel") {
            exec("INSERT INTO nomenclature (id, uuid, name, created_at, updated_at, deleted_at) "
                 "VALUES (?, ?, 'n', 1, 1, ?)",
                 {id, uuid, deleted});
        } else {
            // QFAIL marks the test as failed but returns only from fillTable(); the calling test
            // goes on to its own checks.
            QFAIL(qPrintable(model));
        }
    }
}

void TstCatalogModels::models_data()
{
    // The table column is what the failure tests drop and what the error text has to name. The tag
    // is the class name in capitals without its Model ending and without separators, so
    // RecipeChangeToModel gives RECIPECHANGETO. The file is the source name expected in the log
    // record.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("file");

    QTest::newRow("DiscountModel") << "DiscountModel" << "discount" << "DISCOUNT" << "discountmodel.cpp";
    QTest::newRow("DiscountStepModel") << "DiscountStepModel" << "discount_step" << "DISCOUNTSTEP"
                                       << "discountstepmodel.cpp";
    QTest::newRow("KktPaymentObjectModel") << "KktPaymentObjectModel" << "kkt_payment_object" << "KKTPAYMENTOBJECT"
                                           << "kktpaymentobjectmodel.cpp";
    QTest::newRow("RecipeModel") << "RecipeModel" << "recipe" << "RECIPE" << "recipemodel.cpp";
    QTest::newRow("RecipeChangeModel") << "RecipeChangeModel" << "recipe_change" << "RECIPECHANGE"
                                       << "recipechangemodel.cpp";
    QTest::newRow("RecipeChangeToModel") << "RecipeChangeToModel" << "recipe_change_to" << "RECIPECHANGETO"
                                         << "recipechangetomodel.cpp";
    QTest::newRow("NomenclatureModel") << "NomenclatureModel" << "nomenclature" << "NOMENCLATURE"
                                       << "nomenclaturemodel.cpp";
}

void TstCatalogModels::declaresItself()
{
    QFETCH(QString, model);
    QFETCH(QString, tag);

    std::unique_ptr<EntityModel> m(factoryOf(model)());
    // metaObject() is virtual, so the concrete class is seen through the base pointer. A subclass
    // without Q_OBJECT would report the name of its base here.
    const QMetaObject *mo = m->metaObject();
    QCOMPARE(QString::fromLatin1(mo->className()), model);
    QVERIFY(m->inherits("EntityModel"));
    QCOMPARE(m->tag(), tag);
    // The signatures are written in the normalized form that indexOfSlot() looks up, without
    // spaces or parameter names. A default argument makes moc register the shorter form as a slot
    // too, so both forms can be asked for.
    for (const QByteArray &slot : {QByteArray("update(QString)"), QByteArray("update()"),
                                   QByteArray("removeOldEntity(int)"), QByteArray("removeOldEntity()")}) {
        // Method indexes below methodOffset() belong to base classes, so this demands that the
        // concrete model declares the slot itself. A slot that is missing altogether gives -1 and
        // fails as well.
        QVERIFY2(mo->indexOfSlot(slot) >= mo->methodOffset(), slot.constData());
    }
    QCOMPARE(m->rowCount(), 0);
}

// Every row, the soft-deleted one included, in ascending id order, after one
// reset; the uuid argument changes nothing.
void TstCatalogModels::loadsEveryRowWithAnyUuid()
{
    QFETCH(QString, model);

    fillTable(model);
    std::unique_ptr<EntityModel> m(factoryOf(model)());
    // Follows the model's signals and reports broken model rules as test failures. It is declared
    // after the model, so it is destroyed first and never watches a deleted object.
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);

    QVERIFY(waitForModel(m->update()));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m->rowCount(), 3);
    // Qt::UserRole is 256, so this is role 257, under which each of these models answers the id.
    // The same number is written out in the tests of single models.
    QCOMPARE(column(*m, Qt::UserRole + 1), QVariantList({1, 2, 3}));

    // In the recipe, recipe_change and nomenclature tables u-2 is the uuid of row 2, so a load
    // that filtered by it would leave one row instead of three.
    QVERIFY(waitForModel(m->update(QStringLiteral("u-2"))));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(column(*m, Qt::UserRole + 1), QVariantList({1, 2, 3}));

    // Outside the rows and outside the roles: invalid values.
    QVERIFY(!m->data(m->index(0, 0), Qt::UserRole).isValid());
    QVERIFY(!m->data(m->index(0, 0), Qt::DisplayRole).isValid());
    QVERIFY(!m->index(3, 0).isValid());
}

// A dropped table: the rows stay, no reset, exactly one critical record in
// the form "[MODEL][TAG] op=load status=error msg=\"...\" desc=\"...\"", and
// the future finishes normally.
void TstCatalogModels::failedLoadKeepsRows()
{
    QFETCH(QString, model);
    QFETCH(QString, table);
    QFETCH(QString, tag);
    QFETCH(QString, file);

    fillTable(model);
    std::unique_ptr<EntityModel> m(factoryOf(model)());
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->rowCount(), 3);

    // Dropped only after a successful load, so that there are three rows to lose. A model that
    // cleared itself before querying would show 0 rows below.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE %1").arg(table)));
    // Created after the first load and the drop, so the one record expected below comes from the
    // failing update.
    LogCapture log;
    // The signal before a reset is watched, not the one after it, so a reset that was begun and
    // never ended would be noticed too.
    QSignalSpy aboutToReset(m.get(), &QAbstractItemModel::modelAboutToBeReset);
    VoidFuture f = m->update();
    QVERIFY(waitForModel(f));
    // The failure is reported in the log alone. The future is neither cancelled nor carries an
    // exception, so a caller that merely waits for it cannot tell a failed load from a good one.
    QVERIFY(!f.isCanceled());
    f.waitForFinished();  // rethrows nothing

    QCOMPARE(aboutToReset.count(), 0);
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(column(*m, Qt::UserRole + 1), QVariantList({1, 2, 3}));

    const QList<LogRecord> records = log.records();
    QCOMPARE(records.size(), 1);
    // The quoted parts accept either a character that is no quote or backslash, or a backslash
    // with the character after it, so an unescaped quote inside a message breaks the match. For
    // DiscountModel the text has to begin with [MODEL][DISCOUNT] and its desc has to contain "no
    // such table: discount". The anchors leave no room for anything before or after.
    const QRegularExpression form(
        QStringLiteral(R"(^\[MODEL\]\[%1\] op=load status=error msg="(?:[^"\\]|\\.)+" desc="(?:[^"\\]|\\.)*no such table: %2(?:[^"\\]|\\.)*"$)")
            .arg(tag, table));
    QVERIFY2(form.match(records.first().text).hasMatch(), qPrintable(records.first().text));
    QCOMPARE(records.first().level, 3);
    // The log context is part of the check: the bare name of the model's source file, and
    // operator() as the function, which is the name a lambda body has. Moving the logging into a
    // named function or a shared source file would fail here.
    QCOMPARE(records.first().file, file.toUtf8());
    QCOMPARE(records.first().function, QByteArray("operator()"));
}

// Nothing is loaded first, because the purge works on the table and not on the rows in memory, so
// an empty model is enough to make it fail. The failure ends in one log record, and the future
// still finishes without throwing.
void TstCatalogModels::failedPurgeIsLogged()
{
    QFETCH(QString, model);
    QFETCH(QString, table);
    QFETCH(QString, tag);

    std::unique_ptr<EntityModel> m(factoryOf(model)());
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE %1").arg(table)));
    LogCapture log;
    VoidFuture f = m->removeOldEntity(30);
    QVERIFY(waitForModel(f));
    f.waitForFinished();
    const QList<LogRecord> records = log.records();
    if (model == "KktPaymentObjectModel") {
        // It runs no purge statement.
        QVERIFY(records.isEmpty());
        return;
    }
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().text.startsWith(QStringLiteral("[MODEL][%1] op=remove status=error msg=\"").arg(tag)),
             qPrintable(records.first().text));
    QVERIFY(records.first().text.contains(QStringLiteral("\" desc=\"")));
    QCOMPARE(records.first().level, 3);
}

void TstCatalogModels::discountRoles()
{
    // The sum, 5000000000, is above 2147483647 and so survives only in a 64-bit field. The columns
    // behind the roles that give no value are filled as well, so an invalid answer below comes
    // from data() and not from a NULL.
    exec("INSERT INTO discount (id, type, name, percent, sum, description, entity, entity_io_type, calc_type, "
         "\"for\", is_active, is_default, is_steps, schedule, created_at, updated_at, deleted_at) VALUES "
         "(4, 'simple', 'Lunch', 1000, 5000000000, 'desc', 'menu', 'io', 'sum', 'receipt_item', 1, 1, 1, "
         "'{\"days\":[1]}', 11, 12, 13)");
    DiscountModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    const QHash<int, QByteArray> names = model.roleNames();
    const QList<QByteArray> expectedNames{"idRole",       "typeRole",          "nameRole",       "percentRole",
                                          "sumRole",      "descriptionRole",   "entityRole",     "entityIoTypeRole",
                                          "calcTypeRole", "forEntityRole",     "isActive",       "isDefaultRole",
                                          "isStepsRole",  "createdAtRole",     "updatedAtRole",  "deletedAtRole",
                                          "scheduleRole"};
    // The roles are numbered without gaps from 257 in the order of this list: forEntityRole is
    // entry 9 and so role 266, and scheduleRole is entry 16 and so role 273. Comparing the sizes
    // first rules out extra names that the loop would not notice.
    QCOMPARE(names.size(), expectedNames.size());
    for (int i = 0; i < expectedNames.size(); ++i)
        QCOMPARE(names.value(257 + i), expectedNames.at(i));

    const QModelIndex row = model.index(0);
    const QList<QPair<int, QVariant>> answered{
        {257, 4},        {258, "simple"},  {259, "Lunch"},        {260, 1000},
        {261, 5000000000LL}, {262, "desc"}, {265, "sum"},         {266, "receipt_item"},
        {272, 13LL},     {273, "{\"days\":[1]}"}};
    for (const auto &[role, value] : answered)
        QCOMPARE(model.data(row, role), value);
    // Named, but without a value.
    for (int role : {263, 264, 267, 268, 269, 270, 271})
        QVERIFY2(!model.data(row, role).isValid(), qPrintable(QString::number(role)));
    // One past the last named role, 273.
    QVERIFY(!model.data(row, 274).isValid());
}

void TstCatalogModels::discountLookupsAndLocalChanges()
{
    fillTable("DiscountModel");
    DiscountModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.byId(1).isValid());  // before the first load
    QVERIFY(waitForModel(model.update()));

    QVERIFY(!model.byId(0).isValid());
    QVERIFY(!model.byId(9).isValid());
    QCOMPARE(model.byId(3).deleted_at, 1700000000LL);  // deleted rows are found too
    // The ids 1, 2 and 3 are in rows 0, 1 and 2. An unknown id gives -1 from indexOf() and an
    // object whose isValid() is false from byId(); at() does the same for a row outside 0 to 2.
    QCOMPARE(model.indexOf(2), 1);
    QCOMPARE(model.indexOf(9), -1);
    QCOMPARE(model.at(0).name, QStringLiteral("u-1"));
    QVERIFY(!model.at(-1).isValid());
    QVERIFY(!model.at(3).isValid());

    // Changes made in memory are shown in one reset each.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    Discount extra;
    extra.id = 10;
    extra.name = "Extra";
    // The pointer leads to a local variable, so the model must not take ownership of it. The new
    // row has to be found by byId() as well as counted.
    model.insertToModel(&extra);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.byId(10).name, QStringLiteral("Extra"));
    // A null pointer is ignored without a reset, so both the row count and the signal count stay
    // as they were.
    model.insertToModel(nullptr);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(reset.count(), 1);
    // Clearing is one more reset, the second in total, and empties the byId() lookup along with
    // the rows.
    model.clearModel();
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.byId(1).isValid());
}

// A deleted discount stays while a receipt, a receipt item or a step (deleted
// or not) names it, and goes when only an order or a client does; the steps
// are purged before the discounts, so a discount whose steps were all
// deleted goes in the same pass.
void TstCatalogModels::discountPurge_data()
{
    // A comma-separated list of what refers to discount 5; an empty text means nothing does. The
    // stays column says whether that discount is still in the table after both purges.
    QTest::addColumn<QString>("namedBy");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("stays");

    QTest::newRow("live, named by nothing") << "" << false << true;
    QTest::newRow("deleted, named by nothing") << "" << true << false;
    QTest::newRow("deleted, named by a receipt") << "receipt" << true << true;
    QTest::newRow("deleted, named by a receipt item") << "receipt_item" << true << true;
    QTest::newRow("deleted, named by a live step") << "step" << true << true;
    QTest::newRow("deleted, named by a deleted step") << "deleted step" << true << false;
    QTest::newRow("deleted, named by an order") << "order" << true << false;
    QTest::newRow("deleted, named by a client") << "client" << true << false;
    QTest::newRow("deleted, named by an order and a client") << "order,client" << true << false;
}

void TstCatalogModels::discountPurge()
{
    QFETCH(QString, namedBy);
    QFETCH(bool, deleted);
    QFETCH(bool, stays);

    // Discount 5 is the one each data row is about. Discount 6, inserted next, is a control that
    // has to go in all cases, which proves that the purge really ran when 5 is expected to stay.
    exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, deleted_at) "
         "VALUES (5, 'simple', 'D', 100, 0, 'menu', '', 'percent', ?)",
         {deleted ? QVariant(1700000000) : QVariant()});
    // Another deleted discount that nothing names, and rows that name other ids.
    exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, deleted_at) "
         "VALUES (6, 'simple', 'E', 100, 0, 'menu', '', 'percent', 1)");
    // The NULL is deliberate test data. In SQL, 6 NOT IN (NULL) is not true but NULL, so a purge
    // that compared ids with this column without leaving out NULLs would delete nothing, and the
    // check on discount 6 would fail.
    exec("INSERT INTO receipt (uuid, shift_uuid, order_uuid, discount_id) VALUES ('r-0', 's', 'o', NULL)");
    // Discount 77 does not exist. A reference to some other id must not keep discount 5 or 6.
    exec("INSERT INTO receipt_item (uuid, receipt_uuid, discount_id) VALUES ('ri-0', 'r-0', 77)");

    // Skipping empty parts makes an empty list run no iteration; otherwise it would give one empty
    // name and end in QFAIL. The text order,client gives two iterations and so two references.
    for (const QString &n : namedBy.split(',', Qt::SkipEmptyParts)) {
        if (n == "receipt")
            exec("INSERT INTO receipt (uuid, shift_uuid, order_uuid, discount_id) VALUES ('r-1', 's', 'o', 5)");
        else if (n == "receipt_item")
            exec("INSERT INTO receipt_item (uuid, receipt_uuid, discount_id) VALUES ('ri-1', 'r-1', 5)");
        else if (n == "step")
            exec("INSERT INTO discount_step (id, discount_id, percent) VALUES (1, 5, 100)");
        else if (n == "deleted step")
            exec("INSERT INTO discount_step (id, discount_id, percent, deleted_at) VALUES (1, 5, 100, 9)");
        else if (n == "order")
            exec("INSERT INTO `order` (uuid, discount_id) VALUES ('o-1', 5)");
        else if (n == "client")
            exec("INSERT INTO client (uuid, is_active, is_male, discount_id) VALUES ('c-1', 1, 1, 5)");
        else
            QFAIL(qPrintable(n));
    }

    DiscountModel discounts;
    DiscountStepModel steps;
    QVERIFY(waitForModel(discounts.update()));
    LogCapture log;
    // The rotation's order: steps first, then discounts.
    QVERIFY(waitForModel(steps.removeOldEntity(2)));
    // Started only after the steps' future has finished. With a deleted step naming discount 5,
    // the step goes first and then nothing holds the discount; if the two purges overlapped, the
    // step could still be there and keep it.
    QVERIFY(waitForModel(discounts.removeOldEntity(2)));
    QVERIFY(log.records().isEmpty());

    QCOMPARE(ids(select("SELECT id FROM discount WHERE id = 5")).size(), stays ? 1 : 0);
    QVERIFY(select("SELECT id FROM discount WHERE id = 6").isEmpty());
    QVERIFY(select("SELECT id FROM discount_step WHERE deleted_at IS NOT NULL").isEmpty());
    // The rows in memory stay until the next load.
    QCOMPARE(discounts.rowCount(), 2);
    QVERIFY(waitForModel(discounts.update()));
    // Discount 6 is gone in each case, so the two rows held before the reload become one if
    // discount 5 stays and none if it does not.
    QCOMPARE(discounts.rowCount(), stays ? 1 : 0);
}

void TstCatalogModels::discountStepRolesAndLookups()
{
    // Inserted as 7, 3, 5 and loaded as 3, 5, 7, so id 3 is row 0 and id 7 is row 2. Its up_amount
    // of 3000000000 does not fit a signed 32-bit integer.
    exec("INSERT INTO discount_step (id, discount_id, step, percent, up_amount, created_at, updated_at) VALUES "
         "(7, 2, 1, 500, 100000, 1, 2), (3, 2, 2, 1000, 3000000000, 3, 4), (5, 9, 1, 700, 0, 5, 6)");
    DiscountStepModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    // The whole hash is compared, so a missing, extra or renamed role fails. The parentheses
    // around it are needed because the commas inside the braces would otherwise split it into
    // several macro arguments.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                         {258, "discountIdRole"},
                                                         {259, "stepRole"},
                                                         {260, "percentRole"},
                                                         {261, "upAmountRole"},
                                                         {262, "createdAtRole"},
                                                         {263, "updatedAtRole"}}));
    const QModelIndex row = model.index(0);  // id 3
    QCOMPARE(model.data(row, 257), QVariant(3));
    QCOMPARE(model.data(row, 258), QVariant(2));
    QCOMPARE(model.data(row, 259), QVariant(2));
    QCOMPARE(model.data(row, 260), QVariant(1000));
    QCOMPARE(model.data(row, 261), QVariant(3000000000LL));
    QCOMPARE(model.data(row, 262), QVariant(3LL));
    QCOMPARE(model.data(row, 263), QVariant(4LL));

    QList<int> stepIds;
    // The steps of a discount come in id order, not in the order of their step numbers: id 3 is
    // step 2 and id 7 is step 1, yet 3 comes first. A caller that needs them by step has to sort
    // them.
    for (const DiscountStep &s : model.byDiscountId(2))
        stepIds.append(s.id);
    QCOMPARE(stepIds, QList<int>({3, 7}));
    QVERIFY(model.byDiscountId(4).isEmpty());
    QCOMPARE(model.byId(5).discount_id, 9);
    QVERIFY(!model.byId(0).isValid());
    QCOMPARE(model.indexOf(7), 2);
    QCOMPARE(model.indexOf(1), -1);
    QVERIFY(!model.at(3).isValid());
}

void TstCatalogModels::paymentObjectMapAndNoPurge()
{
    exec("INSERT INTO kkt_payment_object (id, system_code, system_name, name, created_at, updated_at) VALUES "
         "(33, '33', 'payment', 'Payment', 1, 5000000000), (1, '1', 'commodity', 'Goods', 2, 3), "
         "(31, 'x', 'other', NULL, 4, 5)");
    KktPaymentObjectModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The table already holds three rows, so this shows that constructing the model publishes
    // nothing before update().
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(waitForModel(model.update()));

    // Row n is the n-th smallest id.
    QCOMPARE(column(model, 257), QVariantList({1, 31, 33}));
    // system_code is text in the insert but a number in the model. The codes '1' and '33' convert,
    // while 'x' of id 31 does not and becomes 0.
    QCOMPARE(column(model, 258), QVariantList({1, 0, 33}));
    QCOMPARE(column(model, 259), QVariantList({"commodity", "other", "payment"}));
    QCOMPARE(model.data(model.index(0), 260), QVariant("Goods"));
    // Row 2 is id 33, with a created_at of 1 and an updated_at too large for 32 bits.
    QCOMPARE(model.data(model.index(2), 261), QVariant(1LL));
    QCOMPARE(model.data(model.index(2), 262), QVariant(5000000000LL));
    QVERIFY(!model.data(model.index(0), 263).isValid());
    QVERIFY(!model.data(model.index(0), 256).isValid());
    // The base's role names (the standard ones); none of them is answered.
    const QHash<int, QByteArray> names = model.roleNames();
    // This model answers roles 257 to 262 without naming them, so a view that looks roles up by
    // name will not find them; they are reached by number.
    QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        QVERIFY(it.key() < Qt::UserRole && !model.data(model.index(0), it.key()).isValid());

    QCOMPARE(model.byId(33).system_code, 33);
    QVERIFY(!model.byId(2).isValid());

    // Nothing to purge: a finished future, the table and the rows unchanged.
    LogCapture log;
    VoidFuture f = model.removeOldEntity(30);
    // Checked right after the call and without waiting, since no work is started that would have
    // to end.
    QVERIFY(f.isFinished());
    QVERIFY(model.removeOldEntity().isFinished());
    QCOMPARE(select("SELECT id FROM kkt_payment_object").size(), 3);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(log.records().isEmpty());

    // An empty table empties the model.
    exec("DELETE FROM kkt_payment_object");
    // An empty result counts as a successful load and replaces the rows with none, unlike a failed
    // query, which leaves them in place.
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 0);
}

void TstCatalogModels::recipeRoles()
{
    exec("INSERT INTO recipe (id, uuid, nomenclature_id, is_default, name, recipe_size_id, price, quantity, "
         "active_from, active_to, created_at, updated_at, deleted_at, min_quantity_in, quantity_in, "
         "step_quantity_in, process_description) VALUES (8, 'r-8', 4, 1, 'Big', 2, 35000, 0.5, 1.5, 2.5, 10, 11, 12, "
         "0.2, 0.75, 0.05, 'Bake')");
    RecipeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    const QList<QByteArray> names{"idRole",           "uuidRole",           "nomenclatureIdRole",
                                  "isDefaultRole",    "nameRole",           "priceRole",
                                  "quantityRole",     "activeFromRole",     "activeToRole",
                                  "createdAtRole",    "updatedAtRole",      "deletedAtRole",
                                  "quantityInRole",   "minQuantityInRole",  "stepQuantityInRole",
                                  "processDescriptionRole"};
    QCOMPARE(model.roleNames().size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(model.roleNames().value(257 + i), names.at(i));

    // Entry i is the value of role 257 + i. The insert gives min_quantity_in before quantity_in,
    // but the roles run the other way: entry 12, role 269, is quantity_in with 0.75 and entry 13,
    // role 270, is min_quantity_in with 0.2. Three different numbers make a swap visible.
    const QVariantList values{8, "r-8", 4, true, "Big", 35000LL, 0.5, 1.5, 2.5, 10LL, 11LL, 12LL, 0.75, 0.2, 0.05,
                              "Bake"};
    const QModelIndex row = model.index(0);
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(model.data(row, 257 + i), values.at(i));
    QVERIFY(!model.data(row, 273).isValid());

    // The recipe size has no role, so it can be read only from the record that byId() returns.
    QCOMPARE(model.byId(8).recipe_size_id, 2);
    QVERIFY(!model.byId(1).isValid());
    QCOMPARE(model.indexOf(8), 0);
    QCOMPARE(model.indexOf(1), -1);
}

// Two modifiers with one uuid: the uuid index gives the later row (higher
// id), the scan of indexOf still finds the earlier one. A failed load keeps
// the rows and both indexes.
void TstCatalogModels::recipeChangeIndexes()
{
    exec("INSERT INTO recipe_change (id, uuid, name, created_at, updated_at) VALUES "
         "(4, 'same', 'Low', 1, 2), (9, 'same', 'High', 3, 4), (6, 'other', 'Other', 5, 6)");
    RecipeChangeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                         {258, "uuidRole"},
                                                         {259, "priceRole"},
                                                         {260, "nameRole"},
                                                         {261, "createdAtRole"},
                                                         {262, "updatedAtRole"}}));
    // The rows follow the ids, 4, 6, 9, and not the insertion order 4, 9, 6. Row order also
    // settles which of the two rows with the same uuid is the later one.
    QCOMPARE(column(model, 257), QVariantList({4, 6, 9}));
    QCOMPARE(column(model, 258), QVariantList({"same", "other", "same"}));
    QCOMPARE(column(model, 260), QVariantList({"Low", "Other", "High"}));
    QCOMPARE(column(model, 261), QVariantList({1LL, 5LL, 3LL}));
    QCOMPARE(column(model, 262), QVariantList({2LL, 6LL, 4LL}));
    // priceRole has a name but no value in this model; the price belongs to the options in
    // RecipeChangeToModel.
    QVERIFY(!model.data(model.index(0), 259).isValid());

    QCOMPARE(model.byUuid("same").id, 9);
    QCOMPARE(model.indexOf(4), 0);
    // A shared uuid hides row 4 from byUuid() only; its own id still finds it.
    QCOMPARE(model.byId(4).name, QStringLiteral("Low"));
    QCOMPARE(model.byUuid("other").id, 6);
    QVERIFY(!model.byUuid("none").isValid());
    QVERIFY(!model.byId(5).isValid());
    QCOMPARE(model.indexOf(5), -1);
    QCOMPARE(model.at(2).id, 9);
    QVERIFY(!model.at(-1).isValid());
    QVERIFY(!model.at(model.rowCount()).isValid());

    QVERIFY(m_db->exec("DROP TABLE recipe_change"));
    LogCapture log;
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(log.records().size(), 1);
    QCOMPARE(model.byUuid("same").id, 9);
    QCOMPARE(model.byId(6).uuid, QStringLiteral("other"));
    QCOMPARE(model.indexOf(4), 0);
}

void TstCatalogModels::recipeChangeEmptyUuids()
{
    RecipeChangeModel model;
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 0);
    // With no rows loaded, the lookups by uuid and id give invalid objects and indexOf() gives -1,
    // even for keys such as 0 that a default-constructed object might carry.
    QVERIFY(!model.byUuid(QString()).isValid());
    QVERIFY(!model.byId(0).isValid());
    QCOMPARE(model.indexOf(0), -1);

    // NULL and empty uuids share the empty key; the last of them wins.
    exec("INSERT INTO recipe_change (id, uuid, name) VALUES (1, NULL, 'a'), (2, '', 'b'), (3, NULL, 'c'), "
         "(4, 'x', 'd')");
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.byUuid(QString()).id, 3);
    QCOMPARE(model.byUuid(QStringLiteral("")).id, 3);
    // Rows 1 to 3 compete for one key, while row 4 has a uuid of its own and is not touched by
    // that.
    QCOMPARE(model.byUuid("x").id, 4);
}

void TstCatalogModels::recipeChangeToRolesAndIndex()
{
    exec("INSERT INTO recipe_change_to (id, recipe_change_id, nomenclature_id, nomenclature_recipe_id, price, "
         "step_quantity, step_max, step_min, is_sub_free, created_at, updated_at) VALUES "
         "(12, 4, 20, 21, 3000000000, 0.5, 3, 1, 1, 7, 8), (2, 4, 22, 23, 150, 1, 1, 0, 0, 9, 10)");
    RecipeChangeToModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                         {258, "priceRole"},
                                                         {259, "recipeChangeUuidRole"},
                                                         {260, "nomenclatureIdRole"},
                                                         {261, "nomenclatureRecipeIdRole"},
                                                         {262, "createdAtRole"},
                                                         {263, "updatedAtRole"}}));
    const QModelIndex row = model.index(1);  // id 12
    QCOMPARE(model.data(row, 257), QVariant(12));
    QCOMPARE(model.data(row, 258), QVariant(3000000000LL));
    // recipeChangeUuidRole has a name but no value. The table links an option to its modifier by
    // the number in recipe_change_id, which is read through byId().
    QVERIFY(!model.data(row, 259).isValid());
    QCOMPARE(model.data(row, 260), QVariant(20));
    QCOMPARE(model.data(row, 261), QVariant(21));
    QCOMPARE(model.data(row, 262), QVariant(7LL));
    QCOMPARE(model.data(row, 263), QVariant(8LL));

    // The option, then its modifier, as the receipt-item flow looks them up.
    const RecipeChangeTo option = model.byId(12);
    QCOMPARE(option.recipe_change_id, 4);
    QCOMPARE(option.step_max, 3);
    QVERIFY(option.is_sub_free);
    // 4 is the modifier that both options belong to and not the id of an option, so byId() must
    // not find it.
    QVERIFY(!model.byId(4).isValid());
    QCOMPARE(model.indexOf(12), 1);
    QCOMPARE(model.at(0).price, 150);
    QVERIFY(!model.at(2).isValid());
}

// The two other models have their own tests: the purge of DiscountModel depends on rows in other
// tables, and KktPaymentObjectModel has nothing to purge.
void TstCatalogModels::recipePurgesKeepRowsUntilReload_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("table");
    QTest::newRow("RecipeModel") << "RecipeModel" << "recipe";
    QTest::newRow("RecipeChangeModel") << "RecipeChangeModel" << "recipe_change";
    QTest::newRow("RecipeChangeToModel") << "RecipeChangeToModel" << "recipe_change_to";
    QTest::newRow("NomenclatureModel") << "NomenclatureModel" << "nomenclature";
    QTest::newRow("DiscountStepModel") << "DiscountStepModel" << "discount_step";
}

// Every soft-deleted row goes, whatever the day count; the rows in memory
// (and the lookups) keep it until the next load.
void TstCatalogModels::recipePurgesKeepRowsUntilReload()
{
    QFETCH(QString, model);
    QFETCH(QString, table);

    fillTable(model);
    std::unique_ptr<EntityModel> m(factoryOf(model)());
    QVERIFY(waitForModel(m->update()));
    // Created after the first load, so its count starts at zero and a reset caused by the purge
    // would show.
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);

    QVERIFY(waitForModel(m->removeOldEntity(30)));
    QCOMPARE(ids(select(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table))), QList<int>({1, 2}));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m->rowCount(), 3);
    // The byId() lookups are reached through the concrete classes, and the cast gives null for the
    // other models, so this check runs only where it applies. The lookup has to agree with the
    // rows: deleted row 3 is still found until the reload.
    if (auto *changes = qobject_cast<RecipeChangeModel *>(m.get()))
        QVERIFY(changes->byId(3).isValid());
    if (auto *options = qobject_cast<RecipeChangeToModel *>(m.get()))
        QVERIFY(options->byId(3).isValid());

    QVERIFY(waitForModel(m->update()));
    QCOMPARE(m->rowCount(), 2);
    if (auto *changes = qobject_cast<RecipeChangeModel *>(m.get()))
        QVERIFY(!changes->byId(3).isValid());

    // A second purge with day 0 finds nothing more.
    QVERIFY(waitForModel(m->removeOldEntity()));
    QCOMPARE(select(QStringLiteral("SELECT id FROM %1").arg(table)).size(), 2);
}

void TstCatalogModels::nomenclatureRolesAndPurge()
{
    // The table is unique on uuid: two rows with one id both appear.
    exec("INSERT INTO nomenclature (id, uuid, category_id, type, name, description, created_at, updated_at, "
         "deleted_at) VALUES (5, 'n-a', 2, 'product', 'Ale', 'first', 10, 11, NULL), "
         "(5, 'n-b', NULL, 'recipe', 'Bread', NULL, 12, 13, 1700000000)");
    NomenclatureModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));

    // The names are compared by exact spelling: this model says deleteAtRole where DiscountModel
    // and RecipeModel say deletedAtRole. It has no role for updated_at.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "idRole"},
                                                         {258, "uuidRole"},
                                                         {259, "nameRole"},
                                                         {260, "categoryIdRole"},
                                                         {261, "typeRole"},
                                                         {262, "descriptionRole"},
                                                         {263, "createdAtRole"},
                                                         {264, "deleteAtRole"}}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(column(model, 257), QVariantList({5, 5}));
    QCOMPARE(column(model, 258), QVariantList({"n-a", "n-b"}));
    QCOMPARE(column(model, 259), QVariantList({"Ale", "Bread"}));
    // NULL columns come out as plain defaults and not as invalid values: the missing category is
    // 0, the missing description is an empty text, and the deletion time of the live row is 0. A
    // reader can therefore take a deletion time of 0 to mean not deleted.
    QCOMPARE(column(model, 260), QVariantList({2, 0}));
    QCOMPARE(column(model, 261), QVariantList({"product", "recipe"}));
    QCOMPARE(column(model, 262), QVariantList({"first", ""}));
    QCOMPARE(column(model, 263), QVariantList({10LL, 12LL}));
    QCOMPARE(column(model, 264), QVariantList({0LL, 1700000000LL}));
    QVERIFY(!model.data(model.index(0), 256).isValid());
    QVERIFY(!model.data(model.index(0), 265).isValid());
}

void TstCatalogModels::lookupsFromPoolThread()
{
    fillTable("RecipeChangeModel");
    fillTable("DiscountModel");
    RecipeChangeModel changes;
    DiscountModel discounts;
    QVERIFY(waitForModel(changes.update()));
    QVERIFY(waitForModel(discounts.update()));

    // Flows on pool threads read copies of what was published.
    const QStringList seen = runOnPool([&]() {
        return QStringList{changes.byId(2).uuid, changes.byUuid("u-3").name, discounts.byId(1).name,
                           QString::number(discounts.rowCount())};
    });
    // fillTable() gives modifiers the name c and puts the u- text into their uuid, while for
    // discounts that text is the name. Hence c for the modifier found by u-3 and u-1 for discount
    // 1.
    QCOMPARE(seen, QStringList({"u-2", "c", "u-1", "3"}));

    // A reload started on a pool thread runs there and tells the views on
    // this thread.
    exec("INSERT INTO recipe_change (id, uuid, name) VALUES (8, 'u-8', 'late')");
    QSignalSpy reset(&changes, &QAbstractItemModel::modelReset);
    const QString late = runOnPool([&]() {
        // The lookup follows as soon as the future finishes, so the new rows have to be visible to
        // the pool thread by then, whether or not the views have been told.
        changes.update().waitForFinished();
        return changes.byUuid("u-8").name;
    });
    QCOMPARE(late, QStringLiteral("late"));
    // Delivers what the pool thread queued for this one. Without it the reset might still be
    // waiting, and the spy could count 0.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changes.rowCount(), 4);
}

// Gives the tests a QCoreApplication without a GUI, which is enough for posted events and models.
// The class with Q_OBJECT is declared in a .cpp file, so the .moc include below has to come after
// it.
QTEST_GUILESS_MAIN(TstCatalogModels)
#include "tst_catalogmodels.moc"
