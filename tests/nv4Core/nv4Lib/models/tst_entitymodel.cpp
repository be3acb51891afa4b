/*
 * Drives a table-backed list model against a real temporary database and checks loads, lookups,
 * purges, failures and use from several threads. Rows travel from a SQL statement through
 * Note::fromRow into a NoteRows, which the model publishes and then announces to its views with a
 * model reset. A test starts an operation, waits for its future and then compares rows, reset
 * signals and log records. Work started on a pool thread changes the rows before the views hear of
 * it, so those tests deliver posted events before they check signals. A fresh database is set up
 * before a test runs and is dropped after the pool has gone idle.
 */
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "entities/baseentity.h"
#include "models/entitymodel.h"
#include "modelsupport.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using modelsupport::LogRecord;
using modelsupport::runOnPool;
using modelsupport::waitForModel;
using testsupport::TempDatabase;

namespace {

// A small record of the test table `note`.
class Note : public BaseEntity
{
public:
    // Zero doubles as the mark of a missing row, so stored test rows use ids from 1 upwards.
    int id = 0;
    QString uuid;
    QString name;
    qint64 deleted_at = 0;

    QString tableName() const override { return QStringLiteral("note"); }
    void fromRow(const QSqlRecord &row) override
    {
        // Columns are read by name, so the column order behind SELECT * does not matter. A name
        // absent from the record yields an invalid variant, which converts to 0 or an empty
        // string.
        id = row.value(QStringLiteral("id")).toInt();
        uuid = row.value(QStringLiteral("uuid")).toString();
        name = row.value(QStringLiteral("name")).toString();
        // NULL converts to 0, so in memory a live row looks like one stamped 0. The purge tells
        // them apart in SQL, where NULL is still visible.
        deleted_at = row.value(QStringLiteral("deleted_at")).toLongLong();
        // A row that cannot be read with an error outside the AppException family.
        if (name == QLatin1String("boom"))
            throw std::runtime_error("unreadable row");
    }
    // Lookups return a default Note when nothing matches, and callers detect that through this
    // check.
    bool isValid() const override { return id != 0; }
};

// The rows with an id index in which the last row with an id wins.
struct NoteRows
{
    // Rows in load order. Positions in this list are the values of byId, so the two must change
    // together; append() keeps them in step.
    QList<Note> list;
    QHash<int, qsizetype> byId;
    void append(const Note &note)
    {
        // The size before the append is the position the new row will take. With ids 1 and 2
        // stored, appending another id 2 changes byId[2] from 1 to 2, while the older row stays in
        // the list.
        byId.insert(note.id, list.size());
        list.append(note);
    }
};

} // namespace

// A concrete model of the family, declared the way the program's models are.
class NoteModel : public EntityListModel<Note, NoteRows>
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, UuidRole, NameRole, DeletedAtRole };

    explicit NoteModel(QObject *parent = nullptr);

    // An invalid index has row -1 and is caught by the bounds check, as is an index made by hand
    // beyond the end. Unknown roles also give an invalid variant.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QList<Note> &list = viewRows().list;
        if (index.row() < 0 || index.row() >= list.size())
            return {};
        const Note &note = list.at(index.row());
        switch (role) {
        case IdRole: return note.id;
        case UuidRole: return note.uuid;
        case NameRole: return note.name;
        case DeletedAtRole: return note.deleted_at;
        default: return {};
        }
    }

    QHash<int, QByteArray> roleNames() const override
    {
        return {{IdRole, "idRole"}, {UuidRole, "uuidRole"}, {NameRole, "nameRole"},
                {DeletedAtRole, "deletedAtRole"}};
    }

    Note byId(int id) const
    {
        // One local copy serves both the index and the list. Calling current() twice could take
        // the position from one load and the row from another when a reload finishes in between.
        const NoteRows rows = current();
        const auto it = rows.byId.constFind(id);
        return it == rows.byId.cend() ? Note() : rows.list.at(*it);
    }

    Note byUuid(const QString &uuid) const
    {
        // A linear scan that returns the first match, or an invalid Note if there is none. The
        // comparison is case-sensitive.
        return firstWhere([&uuid](const Note &n) { return n.uuid == uuid; });
    }

    int indexOf(int id) const
    {
        // Scans for the first row with the id and gives -1 when none has it. With duplicate ids
        // this can name a different row than byId(), which finds the last.
        return indexWhere([id](const Note &n) { return n.id == id; });
    }

    // An index for any row, also outside the rows.
    QModelIndex rawIndex(int row) const { return createIndex(row, 0); }

    // Shows one changed note at once, as the models with insert() do.
    void applyLocal(const Note &note)
    {
        // The lambda owns a copy of the note and so does not depend on the caller's object. It
        // goes through append() to keep the index in step; an id already present gets a second row
        // instead of being replaced.
        modifyRows([note](NoteRows &rows) { rows.append(note); });
    }

public Q_SLOTS:
    // The argument is ignored: whichever uuid is named, the whole table is loaded again. ORDER BY
    // fixes the row order that the tests compare by position.
    VoidFuture update(QString uuid = QString()) override
    {
        Q_UNUSED(uuid);
        return load(QStringLiteral("SELECT * FROM note ORDER BY id ASC"));
    }

    VoidFuture removeOldEntity(int day = 0) override
    {
        // The cast comes before the multiplication because the product outgrows a 32-bit int from
        // 24856 days on (2147558400 seconds). Five days put the limit 432000 seconds before now.
        const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(day) * 86400;
        // The comparison is strict, so a row stamped exactly at the limit stays. Live rows hold
        // NULL and are kept whatever the day count. This changes the table alone; the loaded rows
        // stay until the next update().
        return purge(QStringLiteral("DELETE FROM note WHERE deleted_at IS NOT NULL AND deleted_at < ?"),
                     {before});
    }
};

NoteModel::NoteModel(QObject *parent)
    : EntityListModel(parent)
{
}

class TstEntityModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init() and cleanup() around each test function, and for data-driven tests
    // around each data row, so no rows leak from one case to the next.
    void init();
    void cleanup();

    void declaresItself();
    void loadsEveryRow_data();
    void loadsEveryRow();
    void reloadFollowsTable();
    void emptyTable();
    void lookups();
    void purge_data();
    void purge();
    void failedLoadKeepsRows();
    void failureRecordText_data();
    void failureRecordText();
    void failedPurgeIsLogged();
    void otherExceptionPassesThrough();
    void updateFromPoolThread();
    void localChangeFromPoolThread();
    void modelDestroyedDuringLoad();
    void lookupsDuringReloads();

private:
    void insertNote(int id, const QString &name, const QVariant &deletedAt = QVariant());
    std::unique_ptr<TempDatabase> m_db;
};

void TstEntityModel::init()
{
    m_db = std::make_unique<TempDatabase>();
    // The id column has no uniqueness constraint, which lets lookups() store the same id twice.
    QVERIFY(m_db->exec(QStringLiteral(
        "CREATE TABLE note (id INTEGER, uuid TEXT, name TEXT, deleted_at INTEGER)")));
}

void TstEntityModel::cleanup()
{
    // The order matters: pool tasks may still use the database and post events, so they finish
    // first, then their events are delivered, and the database goes last.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

// The uuid is derived from the id, so id 2 gives "u-2" and two rows with one id also share a uuid.
// Leaving out deletedAt binds a null variant, which stores a live row.
void TstEntityModel::insertNote(int id, const QString &name, const QVariant &deletedAt)
{
    AsyncSQLQuery::run(m_db->db(), QStringLiteral("INSERT INTO note VALUES (?, ?, ?, ?)"),
                       {id, QStringLiteral("u-%1").arg(id), name, deletedAt});
}

void TstEntityModel::declaresItself()
{
    NoteModel model;
    QVERIFY(qobject_cast<EntityModel *>(&model) != nullptr);
    QVERIFY(model.inherits("EntityModel"));
    QCOMPARE(model.tag(), QStringLiteral("NOTE"));

    const QMetaObject *mo = model.metaObject();
    QCOMPARE(QByteArray(mo->className()), QByteArray("NoteModel"));
    // The C++ base is the template EntityListModel, yet the meta-object chain goes straight to
    // EntityModel, because moc does not support class templates and the template adds no level of
    // its own.
    QCOMPARE(QByteArray(mo->superClass()->className()), QByteArray("EntityModel"));
    // A slot with a default argument is registered under two signatures, with and without that
    // argument.
    const QByteArrayList own = {"update(QString)", "update()", "removeOldEntity(int)",
                                "removeOldEntity()"};
    for (const QByteArray &slot : own) {
        // Indexes from methodOffset() on belong to NoteModel itself, so this proves that the
        // override is declared as a slot again and not merely inherited. The next check asks the
        // same name of the base.
        QVERIFY2(mo->indexOfSlot(slot) >= mo->methodOffset(), slot.constData());
        QVERIFY2(EntityModel::staticMetaObject.indexOfSlot(slot) >= 0, slot.constData());
    }

    // Callable through the meta-object, as signals connected by name reach it.
    insertNote(1, QStringLiteral("a"));
    VoidFuture f;
    // The model lives in this thread, so the call is direct and f is filled before invokeMethod()
    // returns.
    QVERIFY(QMetaObject::invokeMethod(&model, "update", Q_RETURN_ARG(VoidFuture, f)));
    QVERIFY(waitForModel(f));
    QCOMPARE(model.rowCount(), 1);
}

void TstEntityModel::loadsEveryRow_data()
{
    // Separates a call that relies on the default argument from one that passes an empty string
    // explicitly.
    QTest::addColumn<bool>("withArgument");
    QTest::addColumn<QString>("uuid");

    QTest::newRow("update()") << false << QString();
    QTest::newRow("update(empty)") << true << QString();
    QTest::newRow("update(some uuid)") << true << QStringLiteral("u-2");
    QTest::newRow("update(unknown uuid)") << true << QStringLiteral("nothing");
}

void TstEntityModel::loadsEveryRow()
{
    QFETCH(bool, withArgument);
    QFETCH(QString, uuid);

    // Inserted as 3, 1, 2, so ascending rows below must come from the statement's ORDER BY and not
    // from insertion order.
    insertNote(3, QStringLiteral("c"));
    insertNote(1, QStringLiteral("a"));
    insertNote(2, QStringLiteral("b"), 1700000000);

    NoteModel model;
    // The tester follows the model's signals and fails the running test when the model breaks the
    // item model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    VoidFuture f = withArgument ? model.update(uuid) : model.update();
    QVERIFY(waitForModel(f));
    // A load is announced as one reset, not as separate row insertions.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    // The order of the statement, every field of the rows.
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model.index(row);
        QCOMPARE(model.data(index, NoteModel::IdRole).toInt(), row + 1);
        QCOMPARE(model.data(index, NoteModel::UuidRole).toString(), QStringLiteral("u-%1").arg(row + 1));
    }
    QCOMPARE(model.data(model.index(1), NoteModel::DeletedAtRole).toLongLong(), 1700000000LL);
    QCOMPARE(model.data(model.index(0), NoteModel::NameRole).toString(), QStringLiteral("a"));
}

void TstEntityModel::reloadFollowsTable()
{
    insertNote(1, QStringLiteral("a"));
    insertNote(2, QStringLiteral("b"));
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QVERIFY(waitForModel(model.update()));
    // A copy of the first load, kept so that the second can be compared with it.
    const QList<Note> first = model.rows();
    QVERIFY(waitForModel(model.update()));
    // Reloading an unchanged table still resets the model; no comparison with the old rows
    // suppresses it.
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rows().size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i)
        QCOMPARE(model.rows().at(i).uuid, first.at(i).uuid);

    insertNote(4, QStringLiteral("d"));
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM note WHERE id = 1")));
    // Naming "u-4" must not narrow the load to that row: ids 2 and 4 are both expected. The failed
    // lookup of id 1 shows that the index was rebuilt along with the list.
    QVERIFY(waitForModel(model.update(QStringLiteral("u-4"))));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.at(0).id, 2);
    QCOMPARE(model.at(1).id, 4);
    QCOMPARE(model.byId(1).isValid(), false);
    QCOMPARE(model.byId(4).name, QStringLiteral("d"));
}

void TstEntityModel::emptyTable()
{
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(waitForModel(model.update()));
    // An empty result is still published with a full pair of reset signals, even though the model
    // was empty before.
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);

    // A table emptied after a load empties the model at the next reload.
    insertNote(1, QStringLiteral("a"));
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM note")));
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.count(), 3);
}

void TstEntityModel::lookups()
{
    NoteModel model;
    // Before the first load.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.byId(1).isValid());
    QVERIFY(!model.at(0).isValid());

    insertNote(1, QStringLiteral("a"));
    insertNote(2, QStringLiteral("first two"));
    insertNote(2, QStringLiteral("second two"));
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 3);

    // The index names the last row of an id; the scans find the first.
    QCOMPARE(model.byId(2).name, QStringLiteral("second two"));
    QCOMPARE(model.byUuid(QStringLiteral("u-2")).name, QStringLiteral("first two"));
    QCOMPARE(model.indexOf(2), 1);
    QCOMPARE(model.indexOf(9), -1);
    QVERIFY(!model.byUuid(QStringLiteral("U-1")).isValid());
    QVERIFY(!model.byId(9).isValid());
    QVERIFY(!model.at(-1).isValid());
    QVERIFY(!model.at(3).isValid());
    QCOMPARE(model.at(2).name, QStringLiteral("second two"));

    // This role and the one in the next check lie just outside the enum on either side.
    QVERIFY(!model.data(model.index(0), Qt::UserRole).isValid());
    QVERIFY(!model.data(model.index(0), NoteModel::DeletedAtRole + 1).isValid());
    // rawIndex() passes rows that index() would refuse, so the bounds check inside data() is what
    // gets tested here, including row 3, which equals the size.
    QVERIFY(!model.data(model.rawIndex(-1), NoteModel::IdRole).isValid());
    QVERIFY(!model.data(model.rawIndex(3), NoteModel::IdRole).isValid());
}

// Rows deleted 1, 10 and 100 days ago and one live row; the purge deletes
// the soft-deleted rows older than the day count.
void TstEntityModel::purge_data()
{
    // The expected ids refer to the rows that purge() inserts: 1 is live, and 2, 3 and 4 were
    // deleted 1, 10 and 100 days ago. A limit of 5 days therefore removes 3 and 4 and leaves 1 and
    // 2.
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("withArgument");
    QTest::addColumn<QList<int>>("remaining");

    QTest::newRow("removeOldEntity()") << 0 << false << QList<int>{1};
    QTest::newRow("0 days") << 0 << true << QList<int>{1};
    QTest::newRow("5 days") << 5 << true << QList<int>{1, 2};
    QTest::newRow("30 days") << 30 << true << QList<int>{1, 2, 3};
    QTest::newRow("365 days") << 365 << true << QList<int>{1, 2, 3, 4};
}

void TstEntityModel::purge()
{
    QFETCH(int, day);
    QFETCH(bool, withArgument);
    QFETCH(QList<int>, remaining);

    // The purge reads the clock again a little later. That shift cannot change the result, since
    // the row ages lie at least a day away from the limits used.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    insertNote(1, QStringLiteral("live"));
    insertNote(2, QStringLiteral("1 day"), now - 86400 - 10);
    insertNote(3, QStringLiteral("10 days"), now - 10 * 86400);
    insertNote(4, QStringLiteral("100 days"), now - 100 * 86400);

    NoteModel model;
    QVERIFY(waitForModel(model.update()));
    // Attached after the first load, so it counts resets caused by the purge alone.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    VoidFuture f = withArgument ? model.removeOldEntity(day) : model.removeOldEntity();
    QVERIFY(waitForModel(f));

    QList<int> left;
    // Asks the table directly, because the model still holds the old rows at this point.
    for (const QSqlRecord &r : AsyncSQLQuery::run(m_db->db(), QStringLiteral("SELECT id FROM note ORDER BY id")))
        left.append(r.value(0).toInt());
    QCOMPARE(left, remaining);

    // The rows in memory stay until the next reload.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), int(remaining.size()));
}

void TstEntityModel::failedLoadKeepsRows()
{
    insertNote(1, QStringLiteral("a"));
    insertNote(2, QStringLiteral("b"));
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(waitForModel(model.update()));
    QCOMPARE(model.rowCount(), 2);

    // The next SELECT now fails in the database, while the model still holds two good rows.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE note")));

    LogCapture log;
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    VoidFuture f = model.update();
    QVERIFY(waitForModel(f));
    // A database error is logged and consumed, so the future ends normally. Callers cannot learn
    // of the failure from it.
    QVERIFY(!f.isCanceled());
    f.waitForFinished(); // carries no exception

    // Not even the start of a reset may be signalled, or views would drop their state for a load
    // that brought nothing.
    QCOMPARE(aboutToReset.count(), 0);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.byId(2).name, QStringLiteral("b"));

    const QList<LogRecord> records = log.records();
    QCOMPARE(records.size(), 1);
    const LogRecord &r = records.first();
    // The message and the description, each quoted with escapes.
    static const QRegularExpression form(QStringLiteral(
        R"(^\[MODEL\]\[NOTE\] op=load status=error msg="(?:[^"\\]|\\.)+" desc="(?:[^"\\]|\\.)*no such table: note(?:[^"\\]|\\.)*"$)"));
    QVERIFY2(form.match(r.text).hasMatch(), qPrintable(r.text));
    QCOMPARE(r.level, 3);
    // The record names the source file in which NoteModel calls load(), not a file of the base
    // class.
    QCOMPARE(r.file, QByteArray("tst_entitymodel.cpp"));
    // The record is written inside the call operator of FailureLog, hence this function name.
    QCOMPARE(r.function, QByteArray("operator()"));
}

// The record's text: the tag, the operation, then message and description
// in Qt's quoted form.
void TstEntityModel::failureRecordText_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // Inner quotes gain a backslash, while Cyrillic letters stay readable and are not turned into
    // escapes.
    QTest::newRow("plain") << QStringLiteral("load") << QStringLiteral("Синтаксическая ошибка SQL")
                           << QStringLiteral("near \"SELEC\": syntax error")
                           << QStringLiteral("[MODEL][LEGALENTITY] op=load status=error msg=\"Синтаксическая ошибка SQL\" desc=\"near \\\"SELEC\\\": syntax error\"");
    // One backslash becomes two, and a line break becomes a backslash and the letter n, which
    // keeps the record on one line.
    QTest::newRow("backslash and newline") << QStringLiteral("save") << QStringLiteral("a\\b")
                                           << QStringLiteral("line1\nline2")
                                           << QStringLiteral("[MODEL][LEGALENTITY] op=save status=error msg=\"a\\\\b\" desc=\"line1\\nline2\"");
    // Null strings still print as a pair of quotes, so both fields are present in the record.
    QTest::newRow("empty") << QStringLiteral("remove") << QString() << QString()
                           << QStringLiteral("[MODEL][LEGALENTITY] op=remove status=error msg=\"\" desc=\"\"");
}

void TstEntityModel::failureRecordText()
{
    QFETCH(QString, op);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(QString, expected);

    LogCapture log;
    // The logger is built from tag, file and operation and then called with the exception, so the
    // text can be tested without a model or a failing statement.
    EntityModel::FailureLog(QStringLiteral("LEGALENTITY"), "legalentitymodel.cpp", op)(
        TextException(message, description));
    const QList<LogRecord> records = log.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, expected);
    QCOMPARE(records.first().file, QByteArray("legalentitymodel.cpp"));
    QCOMPARE(records.first().function, QByteArray("operator()"));
    QCOMPARE(records.first().level, 3);
}

void TstEntityModel::failedPurgeIsLogged()
{
    NoteModel model;
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE note")));
    LogCapture log;
    // Fails the same way as a load would, but the record must carry op=remove.
    VoidFuture f = model.removeOldEntity(3);
    QVERIFY(waitForModel(f));
    f.waitForFinished();
    const QList<LogRecord> records = log.records();
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().text.startsWith(QStringLiteral("[MODEL][NOTE] op=remove status=error msg=\"")));
    QVERIFY(records.first().text.contains(QStringLiteral("\" desc=\"")));
    QCOMPARE(records.first().level, 3);
}

void TstEntityModel::otherExceptionPassesThrough()
{
    insertNote(1, QStringLiteral("a"));
    NoteModel model;
    QVERIFY(waitForModel(model.update()));
    // This name makes Note::fromRow throw std::runtime_error, which is outside the family that
    // gets logged and consumed. It is added after the first load so that one good row is already
    // in place.
    insertNote(2, QStringLiteral("boom"));

    LogCapture log;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // On a pool thread the whole reload runs there, the failure included.
    const bool passed = runOnPool([&model]() {
        VoidFuture f = model.update();
        try {
            // Waiting rethrows the exception stored in the future, and the return value carries
            // the outcome back to the test thread.
            f.waitForFinished();
        } catch (const std::runtime_error &) {
            return true;
        }
        return false;
    });
    QVERIFY(passed);
    // Any notification posted from the pool is delivered first; otherwise a count of zero could
    // just mean that the reset had not arrived yet.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(log.records().isEmpty());
}

void TstEntityModel::updateFromPoolThread()
{
    insertNote(1, QStringLiteral("a"));
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QThread *resetThread = nullptr;
    // A direct connection runs the lambda in whichever thread emits the signal. An automatic one
    // would be queued to the model's thread and so would hide an emission from the wrong thread.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, &model,
            [&resetThread]() { resetThread = QThread::currentThread(); }, Qt::DirectConnection);

    // Holds what the pool thread sees right after update() returns, before this thread has
    // delivered any posted event.
    struct Seen { QThread *thread; bool finishedOnReturn; int rows; QString name; };
    const Seen seen = runOnPool([&model]() {
        VoidFuture f = model.update();
        return Seen{QThread::currentThread(), f.isFinished(), model.rowCount(), model.byId(1).name};
    });
    QVERIFY(seen.thread != QThread::currentThread());
    // Off the GUI thread the statement runs at once and the rows are
    // published before update() returns.
    QVERIFY(seen.finishedOnReturn);
    QCOMPARE(seen.rows, 1);
    QCOMPARE(seen.name, QStringLiteral("a"));

    // The views are told on the model's thread.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(resetThread, QThread::currentThread());
    QCOMPARE(model.rowCount(), 1);
}

void TstEntityModel::localChangeFromPoolThread()
{
    insertNote(1, QStringLiteral("a"));
    NoteModel model;
    QVERIFY(waitForModel(model.update()));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    const QString seen = runOnPool([&model]() {
        Note note;
        note.id = 7;
        note.uuid = QStringLiteral("u-7");
        note.name = QStringLiteral("local");
        model.applyLocal(note);
        // The changed row can be looked up in the calling thread at once; the reset reaches the
        // views later, when posted events are delivered.
        return model.byId(7).name;
    });
    QCOMPARE(seen, QStringLiteral("local"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), NoteModel::NameRole).toString(), QStringLiteral("local"));
}

void TstEntityModel::modelDestroyedDuringLoad()
{
    for (int i = 0; i < 20; ++i)
        insertNote(i + 1, QStringLiteral("n"));
    // How far a load gets before the model is deleted varies with timing, so the case is repeated.
    for (int round = 0; round < 10; ++round) {
        auto *model = new NoteModel;
        VoidFuture f = model->update();
        // The future outlives the model. It must still finish, and without being cancelled.
        delete model;
        QVERIFY(testsupport::waitForFinished(f));
        QVERIFY(!f.isCanceled());
        // Delivers whatever the round left queued, so that a callback still using the deleted
        // model would run here and not in a later test.
        QCoreApplication::sendPostedEvents();
    }
}

// Pool threads look rows up while the model reloads 50 times, from the GUI
// thread and from pool threads, with the table growing in between.
void TstEntityModel::lookupsDuringReloads()
{
    constexpr int readers = 3;
    constexpr int reloads = 50;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int oldMax = pool->maxThreadCount();
    // The three readers hold their threads until stop is set. Reloads started on the pool need a
    // free one besides, or their wait would not end; at least five threads are allowed.
    pool->setMaxThreadCount(std::max(oldMax, readers + 2));

    insertNote(1, QStringLiteral("n1"));
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistencies{0};
    std::atomic<qint64> lookupsDone{0};
    std::atomic<int> readersDone{0};

    QList<QFuture<void>> readerTasks;
    for (int r = 0; r < readers; ++r) {
        readerTasks.append(QtConcurrent::run([&]() {
            while (!stop.load()) {
                // Every copy is one whole load: ids 1..n in order, index in step.
                const NoteRows rows = model.current();
                for (qsizetype i = 0; i < rows.list.size(); ++i) {
                    // Row i must hold id i + 1, and the index must map that id back to i. The
                    // default of -1 makes a missing key count as a mismatch.
                    if (rows.list.at(i).id != i + 1 || rows.byId.value(int(i + 1), -1) != i)
                        ++inconsistencies;
                }
                const int n = model.rowCount();
                // A reload may finish between the two calls, so a miss is not counted; a row that
                // is found must carry the id asked for. Zero rows ask for id 1.
                const Note some = model.byId(n > 0 ? n : 1);
                if (some.isValid() && some.id != (n > 0 ? n : 1))
                    ++inconsistencies;
                const Note first = model.at(0);
                // Before the first load there is no row 0, and that is allowed. Afterwards id 1
                // comes first in each load.
                if (first.isValid() && first.id != 1)
                    ++inconsistencies;
                ++lookupsDone;
            }
            readersDone.fetch_add(1, std::memory_order_release);
        }));
    }

    for (int i = 0; i < reloads; ++i) {
        insertNote(i + 2, QStringLiteral("n%1").arg(i + 2));
        // True for i = 4, 9 and so on up to 49, so ten of the fifty reloads start on the pool and
        // forty on this thread.
        if (i % 5 == 4) {
            // A reload started on a pool thread.
            runOnPool([&model]() { model.update().waitForFinished(); });
        } else {
            QVERIFY(waitForModel(model.update()));
        }
    }
    // Readers loop until they see this flag, so it must be set before their futures are waited
    // for.
    stop = true;
    for (const QFuture<void> &t : readerTasks)
        QVERIFY(testsupport::waitForFinished(t));
    // The acquire load pairs with the release increments, so once the count reaches three,
    // whatever the readers wrote is visible to the lines below.
    while (readersDone.load(std::memory_order_acquire) < readers)
        QThread::yieldCurrentThread();
    pool->setMaxThreadCount(oldMax);

    // The last reload, i = 49, ran on a pool thread, so its notification may still be queued here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(inconsistencies.load(), 0);
    // Without a single completed round of lookups, zero inconsistencies would prove nothing.
    QVERIFY(lookupsDone.load() > 0);
    // One row existed at the start and each of the 50 rounds added one, so the ids end at 51.
    QCOMPARE(model.rowCount(), reloads + 1);
    QCOMPARE(model.byId(reloads + 1).name, QStringLiteral("n%1").arg(reloads + 1));
}

// Creates a QCoreApplication, whose event handling the posted notifications need, without a
// display. The moc include after it is required because classes with Q_OBJECT are defined in this
// source file.
QTEST_GUILESS_MAIN(TstEntityModel)
#include "tst_entitymodel.moc"
