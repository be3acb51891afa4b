/*
 * Runs a printer list against printers held in memory and against real printer types, with a fresh
 * SQLite file for each test. A document goes in through printDocument(), the list hands it to the
 * printers whose switches match, and the returned future finishes when their printingFinished
 * signals have come back. Stored printers take another path: upsert() and remove() end in the
 * overridden hooks, which write a row first and change the list second. update() reads those rows
 * back into new printers. The tests compare three views of the same state: the list, the table row
 * and the future.
 */
#include <QTest>

#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "kkt/printing/baseprintfactory.h"
#include "kkt/printing/printingexception.h"
#include "kkt/printing/sposprinter.h"
#include "kkt/shared/appexception.h"
#include "printingtestdocument.h"
#include "tcpsinksupport.h"

using namespace Printing;

namespace {

using Doc = QSharedPointer<AbstractPrintableDocument>;

// A printer that keeps the documents it was given; the test reports them.
class ManualPrinter : public IPrinterDevice
{
public:
    // The uuid serves as the name too, so a test can address the printer and predict its error
    // text from one short string. With reportAtOnce the failure is emitted while print() is still
    // running.
    explicit ManualPrinter(const QString &uuid, const QJsonObject &json, bool reportAtOnce = false)
        : IPrinterDevice(json)
        , reportAtOnce(reportAtOnce)
    {
        this->uuid = uuid;
        name = uuid;
    }
    int actions() const override { return NoAction; }
    void print(QSharedPointer<AbstractPrintableDocument> doc) override
    {
        // The shared pointer keeps the document alive until the test reports it, and the list
        // shows exactly which object was handed over.
        printed << doc;
        if (reportAtOnce)
            emit printingFinished(doc, false);
    }
    bool openCashdrawer() override { return false; }
    // Any document may be reported, also one this printer was not given; the tests use that for
    // stray and late reports.
    void report(const Doc &doc, bool ok) { emit printingFinished(doc, ok); }
    void fail(const QString &message) { emit error(message); }
    void change(bool needSave) { emit changed(needSave); }
    bool reportAtOnce;
    QList<Doc> printed;
};

// The printer list over a `printer` table in an SQLite file of its own.
class TestPrintFactory : public BasePrintFactory
{
public:
    explicit TestPrintFactory(const QString &path)
        : BasePrintFactory(nullptr)
    {
        // The connection is named, so the other methods can fetch it by that name and the default
        // connection stays untouched. The name is fixed, which means one such list at a time: a
        // second one would replace the connection of the first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("printers"));
        db.setDatabaseName(path);
        db.open();
        // The order of the columns matters, because store() inserts its values by position and
        // names no columns.
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE printer (uuid TEXT PRIMARY KEY, terminal_user_id INTEGER, type TEXT, name TEXT, data TEXT, "
            "created_at INTEGER, updated_at INTEGER, deleted_at INTEGER)"));
    }
    ~TestPrintFactory() override
    {
        // Emptied here and not left to the base destructor: the connection is still open, and a
        // virtual call made meanwhile still reaches the overrides of this class.
        resetDevices({});
        QSqlDatabase::database(QStringLiteral("printers")).close();
        // Qt wants no QSqlDatabase object or query on the connection alive at this point. The
        // temporary of the line above is already gone, and the other methods keep theirs local.
        QSqlDatabase::removeDatabase(QStringLiteral("printers"));
    }

    void add(IPrinterDevice *device)
    {
        // Puts a ready-made printer into the list past upsert(), so it has no row in the table
        // until updateDevice() writes one. The signals are connected first, in the same order as
        // in update().
        makeConnections(device);
        appendDevice(device);
    }
    // The number of print jobs still being collected. It has to return to 0 once a job is over,
    // otherwise finished jobs would pile up.
    int collections() const { return int(inspectors.size()); }
    QSqlRecord row(const QString &uuid) const
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("printers")));
        q.prepare(QStringLiteral("SELECT * FROM printer WHERE uuid = ?"));
        q.addBindValue(uuid);
        // A new query stands before its first row, hence next(). An unknown uuid gives an empty
        // record, whose value() is an invalid QVariant.
        return q.exec() && q.next() ? q.record() : QSqlRecord();
    }
    // The uuids passed to updateDevice(), in call order, so a test can tell a change that was
    // saved from one that was merely shown.
    QStringList updated;

    QFuture<void> update() override
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("printers")));
        // Rows marked as deleted stay out. The uuid settles the order of rows with an equal
        // created_at, so the list comes back in the same order on each load.
        q.exec(QStringLiteral("SELECT * FROM printer WHERE deleted_at IS NULL ORDER BY created_at, uuid"));
        QList<IPrinterDevice *> loaded;
        while (q.next()) {
            QJsonObject json = QJsonDocument::fromJson(q.value("data").toByteArray()).object();
            // The type has a column of its own and is not part of the data JSON, yet
            // createDevice() needs it to choose the class.
            json.insert(QStringLiteral("type"), q.value("type").toString());
            IPrinterDevice *device = createDevice(json);
            // A row of an unknown type is passed over and stays in the table; the other printers
            // still load.
            if (!device)
                continue;
            // Brings back what the data JSON does not hold, such as the uuid and the name. Without
            // it a reloaded printer could not be found by its old uuid.
            device->fromRow(q.record());
            makeConnections(device);
            loaded << device;
        }
        resetDevices(loaded);
        return QtFuture::makeReadyFuture();
    }
    // Storing fails (a full disk) while set; the printer refused is kept here.
    bool failStore = false;
    // A QPointer turns null when its object is destroyed, which is how a test sees that the
    // refused printer was deleted.
    QPointer<IPrinterDevice> refused;
    QFuture<IPrinterDevice *> refuse(IPrinterDevice *device)
    {
        refused = device;
        QPromise<IPrinterDevice *> promise;
        promise.start();
        // The exception has to come before finish(), since a finished promise accepts nothing
        // more. The future taken afterwards still carries it, because both share one state.
        promise.setException(KktPrintingShared::TextException(QStringLiteral("Нет места"), QString()));
        promise.finish();
        return promise.future();
    }

    QFuture<IPrinterDevice *> upsertInsert(IPrinterDevice *device) override
    {
        if (failStore)
            return refuse(device);
        // Writing comes before listing, and a refusal returns before both, so a failed insert
        // leaves the list as it was.
        store(device);
        appendDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    QFuture<IPrinterDevice *> upsertUpdate(IPrinterDevice *device, int) override
    {
        if (failStore)
            return refuse(device);
        store(device);
        // The new printer carries the uuid of the old one, so store() has overwritten the same row
        // and the list swaps the entry. The int argument is not needed for that.
        replaceDevice(device);
        return QtFuture::makeReadyFuture(device);
    }
    void updateDevice(IPrinterDevice *device) override
    {
        updated << device->uuid;
        store(device);
    }
    QFuture<void> removeDevice(IPrinterDevice *device) override
    {
        // A removed printer is written once more and its row is kept; the deleted_at it carries by
        // now is what hides it from update().
        store(device);
        takeDevice(device->uuid);
        return QtFuture::makeReadyFuture();
    }

private:
    void store(IPrinterDevice *device)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("printers")));
        // The uuid is the primary key, so one statement serves insert, update and removal. REPLACE
        // drops the whole old row, therefore toRow() has to deliver every column, created_at
        // included.
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO printer VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &value : device->toRow())
            q.addBindValue(value);
        if (!q.exec())
            qWarning("printer row: %s", qPrintable(q.lastError().text()));
    }
};

// Each call makes a new document. Jobs are told apart by the document, so a test that reports one
// has to keep the pointer it printed.
Doc doc(int type = DocPredCheck)
{
    return Doc(new PrintingTestDocument(DocType(type)));
}

const QJsonObject predcheck{{"for_predcheck", true}};

// Waiting on a failed future rethrows its exception here. The template accepts futures with and
// without a value, and "<ok>" cannot be confused with one of the expected messages.
template<typename T>
QString failureText(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const KktPrintingShared::AppException &e) {
        return e.message();
    }
    return QStringLiteral("<ok>");
}

} // namespace

class TstBasePrintFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void oneOfTwoFailsAfterBoth();
    void bothSucceed();
    void reportFromInsidePrint();
    void nothingTakesTheDocument();
    void testPageByUuid();
    void secondPrintOfAPendingDocument();
    void printerRemovedMidJob();
    void drawers();
    void upsertAndRemove();
    void failedStoringKeepsTheList();
    void reloadFromRows();
    void modelRoles();
    void printerErrorsAndChanges();

private:
    // Declared before the list and so destroyed after it: the database file is closed before its
    // directory goes.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestPrintFactory> list;
};

void TstBasePrintFactory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    list = std::make_unique<TestPrintFactory>(dir->filePath("point.db"));
}

void TstBasePrintFactory::cleanup()
{
    // The list goes first because its destructor closes the SQLite file; on Windows a file that is
    // still open could not be deleted with the directory.
    list.reset();
    dir.reset();
}

// A job for two printers ends with the last report and succeeds only if both did. Here b reports
// false and the job stays open; then a reports true, and the result is false.
void TstBasePrintFactory::oneOfTwoFailsAfterBoth()
{
    auto *a = new ManualPrinter("a", predcheck);
    auto *b = new ManualPrinter("b", predcheck);
    auto *other = new ManualPrinter("c", QJsonObject{{"for_x_report", true}});
    list->add(a);
    list->add(other);
    list->add(b);
    const Doc document = doc();
    QFuture<bool> result = list->printDocument(document);
    QCOMPARE(a->printed, QList<Doc>{document});
    QCOMPARE(b->printed, QList<Doc>{document});
    QVERIFY(other->printed.isEmpty());
    b->report(document, false);
    other->report(document, true); // never started for it: changes nothing
    QVERIFY(!result.isFinished());
    a->report(document, true);
    // No event loop runs between the last report and this check, so the future has to finish
    // inside the signal itself.
    QVERIFY(result.isFinished());
    QCOMPARE(result.result(), false);
    QCOMPARE(list->collections(), 0);
}

// The counterpart with two good reports: one true leaves the future open, the second finishes it
// with true.
void TstBasePrintFactory::bothSucceed()
{
    auto *a = new ManualPrinter("a", predcheck);
    auto *b = new ManualPrinter("b", predcheck);
    list->add(a);
    list->add(b);
    const Doc document = doc();
    QFuture<bool> result = list->printDocument(document);
    a->report(document, true);
    QVERIFY(!result.isFinished());
    b->report(document, true);
    QVERIFY(result.isFinished());
    QCOMPARE(result.result(), true);
    QCOMPARE(list->collections(), 0);
    // A late report of a finished document changes nothing.
    a->report(document, false);
    QCOMPARE(list->collections(), 0);
}

// The report arrives before print() returns. The job must therefore be registered before the
// printer is called, otherwise the report would find no job and the future would stay open.
void TstBasePrintFactory::reportFromInsidePrint()
{
    list->add(new ManualPrinter("a", predcheck, true));
    QFuture<bool> result = list->printDocument(doc());
    QVERIFY(result.isFinished());
    QCOMPARE(result.result(), false);
}

// Both an empty list and a printer with other switches give a finished future with false, not an
// exception and not a job that waits for nobody. canPrintDoc() has to agree with the routing in
// both cases.
void TstBasePrintFactory::nothingTakesTheDocument()
{
    QFuture<bool> empty = list->printDocument(doc());
    QVERIFY(empty.isFinished());
    QCOMPARE(empty.result(), false);
    QVERIFY(!list->canPrintDoc(doc()));

    list->add(new ManualPrinter("a", predcheck));
    QFuture<bool> untaken = list->printDocument(doc(DocXReport));
    QVERIFY(untaken.isFinished());
    QCOMPARE(untaken.result(), false);
    QCOMPARE(list->collections(), 0);
    QVERIFY(list->canPrintDoc(doc()));
    QVERIFY(!list->canPrintDoc(doc(DocXReport)));
}

// A test page is not routed by switches: even with all six set the printer does not get it. It
// goes to a printer named by uuid, and that overload asks for no switch.
void TstBasePrintFactory::testPageByUuid()
{
    auto *a = new ManualPrinter("a", QJsonObject{{"for_predcheck", true}, {"for_department", true}, {"for_x_report", true},
                                                 {"for_acquring", true}, {"for_fake_fiscal", true}, {"for_egais", true}});
    list->add(a);
    const Doc page = doc(DocTest);
    QFuture<bool> routed = list->printDocument(page);
    QVERIFY(routed.isFinished());
    QCOMPARE(routed.result(), false);
    QVERIFY(a->printed.isEmpty());

    QFuture<bool> direct = list->printDocument(QStringLiteral("a"), page);
    QCOMPARE(a->printed, QList<Doc>{page});
    QVERIFY(!direct.isFinished());
    a->report(page, true);
    QCOMPARE(direct.result(), true);

    // An unknown uuid throws from the call itself, not through the future. QFAIL returns from the
    // function, so the catch below does not swallow it.
    try {
        list->printDocument(QStringLiteral("nobody"), page);
        QFAIL("no exception");
    } catch (const PrintingException &e) {
        QCOMPARE(int(e.code()), 0);
        QCOMPARE(e.message(), QStringLiteral("Принтер не выбран"));
    }
}

// Printing a document again while it is pending gives up the first job with false. The one report
// that follows belongs to the second job.
void TstBasePrintFactory::secondPrintOfAPendingDocument()
{
    auto *a = new ManualPrinter("a", predcheck);
    list->add(a);
    const Doc document = doc();
    QFuture<bool> first = list->printDocument(document);
    QFuture<bool> second = list->printDocument(document);
    QVERIFY(first.isFinished());
    QCOMPARE(first.result(), false);
    QVERIFY(!second.isFinished());
    a->report(document, true);
    QCOMPARE(second.result(), true);
}

// Removing a printer must end its jobs, both the one in progress and the one waiting behind it, or
// their callers would wait forever.
void TstBasePrintFactory::printerRemovedMidJob()
{
    printtest::StalledPort stalled;
    IPrinterDevice *pos = nullptr;
    // The timeout of 10000 ms is far above the 50 ms waited below, so the job cannot end by itself
    // before the printer is removed.
    QFuture<IPrinterDevice *> added = list->upsert(QJsonObject{
        {"uuid", ""}, {"type", "pos"}, {"name", "Касса"}, {"ip_address", "127.0.0.1"}, {"ip_port", stalled.port()},
        {"type_print", "text"}, {"tape_width_pix", 512}, {"connect_timeout_ms", 10000}, {"for_predcheck", true}});
    pos = added.result();
    QFuture<bool> result = list->printDocument(doc());
    QFuture<bool> waiting = list->printDocument(doc());
    // Lets the event loop run, so the printer can start on the connection before it is removed.
    QTest::qWait(50);
    QVERIFY(!result.isFinished());
    QFuture<void> removed = list->remove(pos->uuid);
    QVERIFY(removed.isFinished());
    // Checked without another turn of the event loop: remove() itself has to finish the jobs.
    QVERIFY(result.isFinished());
    QCOMPARE(result.result(), false);
    QCOMPARE(waiting.result(), false);
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(list->collections(), 0);
}

// With no drawer in the list the call throws code 2. With two, both must get the command, while
// the third printer has no is_have_cashdraw and leaves the outcome alone.
void TstBasePrintFactory::drawers()
{
    try {
        list->openCashdrawer();
        QFAIL("no exception");
    } catch (const PrintingException &e) {
        QCOMPARE(int(e.code()), 2);
    }
    QVERIFY(!list->canOpenCashdraw());

    printtest::TcpSink first;
    printtest::TcpSink second;
    for (quint16 port : {first.port(), second.port()})
        list->upsert(QJsonObject{{"type", "pos"}, {"name", QString::number(port)}, {"ip_address", "127.0.0.1"},
                                 {"ip_port", port}, {"connect_timeout_ms", 2000}, {"is_have_cashdraw", true}});
    list->upsert(QJsonObject{{"type", "system"}, {"name", "Офис"}, {"printer_name", "Нет"}});
    QCOMPARE(list->rowCount(), 3);
    QVERIFY(list->canOpenCashdraw());
    QFuture<void> opened = list->openCashdrawer();
    QVERIFY(opened.isFinished());
    // The future says that the call is done, not that the other side has read the bytes, so each
    // sink is awaited before its data is compared.
    QVERIFY(first.waitForClosed(1));
    QVERIFY(second.waitForClosed(1));
    // One connection with exactly these five bytes; a repeated command or extra output would fail
    // the comparison.
    QCOMPARE(first.connections(), QList<QByteArray>{QByteArray::fromHex("1B700019FA")});
    QCOMPARE(second.connections(), QList<QByteArray>{QByteArray::fromHex("1B700019FA")});
}

// Follows printers through insert, replacement, refused changes and removal, checking the object
// and its row side by side.
void TstBasePrintFactory::upsertAndRemove()
{
    list->setTerminalUserId(7);
    IPrinterDevice *pos = list->upsert(QJsonObject{{"uuid", ""}, {"type", "pos"}, {"name", "Касса"}}).result();
    IPrinterDevice *zpl = list->upsert(QJsonObject{{"type", "zpl"}, {"name", "Этикетки"}}).result();
    QVERIFY(!pos->uuid.isEmpty() && !pos->uuid.contains('{'));
    // The terminal user is set to 7 for the list, but the receipt printer keeps 0, stored as NULL,
    // while the label printer takes 7.
    QCOMPARE(pos->terminal_user_id, 0);
    QCOMPARE(zpl->terminal_user_id, 7);
    QVERIFY(list->row(pos->uuid).value("terminal_user_id").isNull());
    QCOMPARE(list->row(zpl->uuid).value("terminal_user_id").toInt(), 7);
    // These three have columns of their own; keeping them in the data as well would give two
    // sources for one value.
    QVERIFY(!pos->data.contains("name") && !pos->data.contains("type") && !pos->data.contains("uuid"));

    // Stored as created long ago: the replacement keeps uuid and created_at.
    pos->created_at = 1000;
    // Writes the old created_at to the row, so the check below can tell a kept 1000 from a newly
    // set time.
    list->updateDevice(pos);
    const QString uuid = pos->uuid;
    IPrinterDevice *replaced =
        list->upsert(QJsonObject{{"uuid", uuid}, {"type", "pos"}, {"name", "Касса 2"}, {"tape_width_pix", 384}}).result();
    QCOMPARE(list->indexOf(uuid), 0);
    QCOMPARE(list->at(0), replaced);
    QCOMPARE(replaced->uuid, uuid);
    const QSqlRecord row = list->row(uuid);
    QCOMPARE(row.value("created_at").toLongLong(), 1000);
    QVERIFY(row.value("updated_at").toLongLong() > 1000);
    QCOMPARE(row.value("name").toString(), QStringLiteral("Касса 2"));

    // An unknown type is refused for an existing uuid and for a new printer alike, and neither
    // attempt may disturb the two printers listed.
    QCOMPARE(failureText(list->upsert(QJsonObject{{"uuid", uuid}, {"type", "laser"}, {"name", "X"}})),
             QStringLiteral("Неизвестный тип устройства"));
    QCOMPARE(failureText(list->upsert(QJsonObject{{"type", "laser"}, {"name", "X"}})),
             QStringLiteral("Неизвестный тип устройства"));
    QCOMPARE(list->at(0), replaced);
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(failureText(list->upsert(QJsonObject{{"uuid", "nobody"}, {"type", "pos"}})),
             QStringLiteral("Устройство не найдено"));
    QCOMPARE(failureText(list->remove(QStringLiteral("nobody"))), QStringLiteral("Устройство не найдено"));

    QCOMPARE(failureText(list->remove(uuid)), QStringLiteral("<ok>"));
    QCOMPARE(list->rowCount(), 1);
    QVERIFY(list->row(uuid).value("deleted_at").toLongLong() > 0);
}

// A printer that could not be stored must be neither listed nor leaked, whether it was new or
// meant to replace another.
void TstBasePrintFactory::failedStoringKeepsTheList()
{
    IPrinterDevice *pos = list->upsert(QJsonObject{{"type", "pos"}, {"name", "Касса"}}).result();
    list->failStore = true;
    QCOMPARE(failureText(list->upsert(QJsonObject{{"type", "zpl"}, {"name", "Этикетки"}})), QStringLiteral("Нет места"));
    // Proves that a printer really was refused. Without this check the null below could also mean
    // that the pointer had not been set at all.
    QVERIFY(list->refused);
    // The deletion may come after the future has failed, so the event loop is given time to carry
    // it out.
    QTRY_VERIFY(list->refused.isNull());
    QCOMPARE(failureText(list->upsert(QJsonObject{{"uuid", pos->uuid}, {"type", "pos"}, {"name", "Касса 2"}})),
             QStringLiteral("Нет места"));
    QTRY_VERIFY(list->refused.isNull());
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->at(0), pos);
    QCOMPARE(pos->name, QStringLiteral("Касса"));
}

void TstBasePrintFactory::reloadFromRows()
{
    list->upsert(QJsonObject{{"type", "pos"}, {"name", "Касса"}, {"for_department", true},
                             {"dapartment_ids", QJsonArray{3}}, {"is_have_cashdraw", true}});
    list->upsert(QJsonObject{{"type", "kkt"}, {"name", "На кассе"}, {"kkt_uuid", "k1"}});
    // Noted before the reload, which builds new objects; the printer is then looked up again by
    // uuid.
    const QString uuid = list->at(0)->uuid;
    QVERIFY(list->update().isFinished());
    QCOMPARE(list->rowCount(), 2);
    IPrinterDevice *pos = list->byUuid(uuid);
    QVERIFY(qobject_cast<SPosPrinter *>(pos));
    QCOMPARE(pos->name, QStringLiteral("Касса"));
    QCOMPARE(pos->departments(), QSet<int>{3});
    QCOMPARE(pos->actions(), 1);
}

void TstBasePrintFactory::modelRoles()
{
    list->upsert(QJsonObject{{"type", "pos"}, {"name", "Касса"}, {"ip_port", 9100}, {"is_have_cashdraw", true}});
    const QHash<int, QByteArray> roles = list->roleNames();
    // Qt::UserRole is 256, so the six roles run from 257 to 262, and 256 itself yields no value,
    // as the last check shows.
    QCOMPARE(roles.size(), 6);
    QCOMPARE(roles.value(257), QByteArray("uuid"));
    QCOMPARE(roles.value(262), QByteArray("info"));
    const QModelIndex first = list->index(0, 0);
    QCOMPARE(list->data(first, 258).toString(), QStringLiteral("Касса"));
    QCOMPARE(list->data(first, 259).toString(), QStringLiteral("pos"));
    QCOMPARE(list->data(first, 260).toJsonObject(), (QJsonObject{{"ip_port", 9100}, {"is_have_cashdraw", true}}));
    QCOMPARE(list->data(first, 261).toJsonObject(), (QJsonObject{{"cashdrawer", true}}));
    QCOMPARE(list->data(first, 262).toJsonArray(), QJsonArray());
    QVERIFY(!list->data(list->index(1, 0), 257).isValid());
    QVERIFY(!list->data(first, 256).isValid());
}

// A printer error is passed on with the printer's name in front. Either change refreshes the view,
// but only change(true) also reaches updateDevice() and so the table.
void TstBasePrintFactory::printerErrorsAndChanges()
{
    auto *a = new ManualPrinter("a", predcheck);
    list->add(a);
    QSignalSpy errors(list.get(), &BasePrintFactory::error);
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    a->fail(QStringLiteral("нет бумаги"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("\"a\" произошла ошибка: нет бумаги"));
    a->change(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(list->updated.isEmpty());
    a->change(true);
    QCOMPARE(list->updated, QStringList{"a"});
}

// Supplies main() with an application object, which the sockets and timed waits above need. The
// moc output is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstBasePrintFactory)
#include "tst_baseprintfactory.moc"
