/*
 * Exercises the print service end to end: printers are put in through its editor or written as
 * table rows, and the checks look at the database, the factory's list, the script callbacks and
 * the bytes received by fake printers on local ports. Most tests follow one path: fill the printer
 * table, build a service on the shared environment, load its list, start an operation and wait for
 * its callback or future. Database and environment are made anew for each test, with the tables in
 * place before a service reads them. Saving, printing and loading finish later, so results are
 * awaited, and an expected silence is checked after a fixed pause.
 */
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "outboxtestsupport.h"
#include "scriptcallbacks.h"
#include "tcpsinksupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "kkt/printing/barcoderenderer.h"
#include "kkt/printing/cp866.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "services/printing/documents/printtestdocument.h"
#include "services/printing/printservice.h"
#include "shared/appexception.h"
#include "shared/handoff.h"

using namespace kktlisttest;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Gives a complete printer description that a test adjusts through extra. Extra keys are applied
// last, so they win over the defaults: {"type_print", "image"} replaces "text", while
// {"for_x_report", true} is added.
QJsonObject textPrinter(const QString &name, quint16 port, const QJsonObject &extra = {})
{
    QJsonObject json{{"type", "pos"},         {"name", name},        {"ip_address", "127.0.0.1"},
                     {"ip_port", int(port)},  {"type_print", "text"}, {"tape_width_pix", 512},
                     {"tape_width", 80},      {"chunks_delay_ms", 5}, {"connect_timeout_ms", 300},
                     {"is_have_cashdraw", true}};
    // QJsonObject::insert() replaces the value of a key that is already there, which is what lets
    // extra override a default.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

// Builds the text for the data column. The uuid, name and type have columns of their own, so they
// are taken out here and addRow() writes them separately.
QString dataText(const QJsonObject &json)
{
    QJsonObject data = json;
    data.remove("uuid");
    data.remove("name");
    data.remove("type");
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Indented));
}

// A document of given type bits with one line.
class LineDocument : public Printing::AbstractPrintableDocument
{
public:
    explicit LineDocument(Printing::DocType type)
        : AbstractPrintableDocument(type, QStringLiteral("Р"))
    {
        appendPrimitive(new Printing::Text(QStringLiteral("строка")));
    }
    // There is nothing to prepare, so the future is already finished and printing need not wait
    // for the document.
    QFuture<void> init() override { return QtFuture::makeReadyFuture(); }
};

// Turns the outcome of a future into texts that can be compared: an empty list for success,
// message and description for a TextException, and a marker for any other exception or for a
// future still running after 15 seconds.
template<typename T>
QStringList failureTexts(QFuture<T> future)
{
    // The bounded wait comes first, so that a future that hangs gives a marker instead of blocking
    // in the unbounded wait below.
    if (!waitForFinished(future, 15000))
        return {"<not finished>"};
    try {
        // The future has finished by now; this call is made because it rethrows the exception
        // stored in it.
        future.waitForFinished();
    } catch (const TextException &e) {
        return {e.message(), e.description()};
    } catch (...) {
        return {"<other>"};
    }
    return {};
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so no test
// sees rows or settings left by another. A slot ending in _data supplies the rows for the slot of
// the same name.
class TstPrintService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savesAPrinterWithItsOutboxRecordAndRenamesIt();
    void aFailedOutboxWriteStoresNothing();
    void savesAndPrintsTheTestPage_data();
    void savesAndPrintsTheTestPage();
    void theTestPagePrintsOnlyWhenTaken();
    void removesAPrinter();
    void opensTheCashDrawer_data();
    void opensTheCashDrawer();
    void loadsThisTerminalsPrinters();
    void reportsAListThatCannotBeRead();
    void printsOnEveryAcceptingPrinter();
    void printsFromAPoolThreadWhileReloading();
    void aRegisterPrintOutlivesTheTableReadAgain();
    void printsAcquiringSlips();
    void editorShowsTheDepartments();

private:
    QSqlDatabase db() const { return m_db->db(); }
    void addRow(const QString &uuid, const QString &name, const QVariant &owner, const QJsonObject &json);
    // Reads the printer table into the factory without run(), and is true only if the update
    // finished in time and without an exception. Tests call it again to see what a later reload
    // makes of the stored rows.
    bool load(Printing::PrintService &service)
    {
        const QFuture<void> f = service.factory()->update();
        return waitForFinished(f) && failureOf(f) == QLatin1String("<ok>");
    }

    // Declared before the environment, so that it is destroyed after it, the same order that
    // cleanup() keeps.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
};

// The tables are created before the environment. A failed check here makes Qt Test skip the test
// function instead of running it on an incomplete database.
void TstPrintService::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "printer", "department"}));
    m_env = std::make_unique<AppEnv>();
}

void TstPrintService::cleanup()
{
    // Pool tasks may still be using the database, so they are waited for first. Events they posted
    // to this thread are then delivered while the environment and the database still exist;
    // resetting either one earlier would pull it away from running work.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_db.reset();
}

// Writes the row straight into the table, past the service, so no sync record is made and the
// factory doesn't know the printer until the next load. A null owner is stored as NULL, which
// marks a printer shared by the terminals. A failed check here leaves only this helper; the
// calling test goes on.
void TstPrintService::addRow(const QString &uuid, const QString &name, const QVariant &owner, const QJsonObject &json)
{
    QVERIFY(testsupport::insertRow(db(), "printer",
                                   {{"uuid", uuid},
                                    {"terminal_user_id", owner},
                                    {"type", json.value("type").toString()},
                                    {"name", name},
                                    {"data", dataText(json)},
                                    {"created_at", 100},
                                    {"updated_at", 100}}));
}

// Puts a printer of that JSON into the editor as a new one.
void editNew(Printing::PrintService &service, const QJsonObject &json)
{
    // The device lives only until this function returns, so the later save() has to work from what
    // the settings model took over in load().
    std::unique_ptr<Printing::IPrinterDevice> device(service.factory()->createDevice(json));
    device->name = json.value("name").toString();
    device->uuid.clear();
    service.settings()->load(device.get());
}

// Follows one printer through save, reload, edit and rename. The row must stay the same
// throughout, with its uuid and creation time, while each save adds one record to the outbox.
void TstPrintService::savesAPrinterWithItsOutboxRecordAndRenamesIt()
{
    Printing::PrintService service(m_env.get(), nullptr);
    // Watches the factory's model signals for the whole test, so an inconsistent insert, reset or
    // change during a save or reload fails the test.
    QAbstractItemModelTester tester(service.factory(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    testsupport::ScriptCallbacks cb;
    // The apostrophe is deliberate: a statement with the name pasted between single quotes would
    // break on it.
    editNew(service, textPrinter("Chef's", 9, {{"for_department", true}}));
    service.save(false, cb.fn);
    // The expected value is one call without arguments, not the absence of calls; that is how a
    // save without a test page reports success.
    QTRY_COMPARE(cb.calls(), QList<QStringList>{QStringList{}});

    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM printer");
    QCOMPARE(row.value("name").toString(), QStringLiteral("Chef's"));
    QVERIFY(row.value("terminal_user_id").isNull());
    const QString data = row.value("data").toString();
    // The line break and four spaces show that the data is stored indented, with the key at the
    // top level. The key is expected although the JSON given to the editor had none.
    QVERIFY2(data.contains("\n    \"dapartment_ids\": ["), qPrintable(data));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'printer'"), 1);
    const QString uuid = row.value("uuid").toString();
    const qint64 createdAt = row.value("created_at").toLongLong();

    // A reload gives it back whole.
    QVERIFY(load(service));
    QCOMPARE(service.factory()->rowCount(), 1);
    const Printing::IPrinterDevice *loaded = service.factory()->at(0);
    QCOMPARE(loaded->uuid, uuid);
    QCOMPARE(loaded->name, QStringLiteral("Chef's"));
    QCOMPARE(loaded->data.value("ip_address").toString(), QStringLiteral("127.0.0.1"));

    // Edited and renamed: the same row.
    testsupport::ScriptCallbacks edited;
    service.edit(uuid, edited.fn);
    QCOMPARE(edited.calls(), QList<QStringList>{QStringList{}});
    // Finds the name setting by its title, so the test doesn't depend on the order of the
    // settings. With no such title the result is -1 and the check below stops the test.
    const int nameRow = [&] {
        auto *model = service.settings();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), Printing::BasePrintSettings::NameRole).toString() == "Название")
                return r;
        return -1;
    }();
    QVERIFY(nameRow >= 0);
    QVERIFY(service.settings()->setData(service.settings()->index(nameRow), "Бар", Printing::BasePrintSettings::ValueRole));
    // Created after the value was edited, so it counts what the save does to the factory's list:
    // one change of the existing row and no second printer.
    QSignalSpy changed(service.factory(), &QAbstractItemModel::dataChanged);
    testsupport::ScriptCallbacks saved;
    service.save(false, saved.fn);
    QTRY_COMPARE(saved.calls(), QList<QStringList>{QStringList{}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 1);
    const QSqlRecord renamed = firstRow(db(), "SELECT * FROM printer");
    QCOMPARE(renamed.value("uuid").toString(), uuid);
    QCOMPARE(renamed.value("name").toString(), QStringLiteral("Бар"));
    QCOMPARE(renamed.value("created_at").toLongLong(), createdAt);
    QCOMPARE(service.factory()->at(0)->name, QStringLiteral("Бар"));
    // One record comes from the first save and one from the rename.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'printer'"), 2);
}

// The printer row and its outbox record must be stored together or not at all. Renaming the sync
// table makes the outbox write fail while the printer table stays writable, so a printer row left
// behind would show that the two writes had come apart.
void TstPrintService::aFailedOutboxWriteStoresNothing()
{
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(m_db->exec("ALTER TABLE sync RENAME TO sync_away"));
    testsupport::ScriptCallbacks cb;
    editNew(service, textPrinter("Касса", 9));
    service.save(false, cb.fn);
    QTRY_COMPARE(cb.calls().size(), 1);
    // value(0) gives an empty string when the call had no arguments, so a success answer fails
    // this check instead of reading past the end.
    QVERIFY2(!cb.calls().first().value(0).isEmpty(), qPrintable(cb.calls().first().join('|')));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 0);
    QCOMPARE(service.factory()->rowCount(), 0);

    // A removal that cannot be queued leaves the printer listed and stored.
    addRow("p1", "Бар", QVariant(), textPrinter("Бар", 9));
    // The outbox table is back while the list loads and away again before the removal, so that the
    // removal is the step that meets the missing table.
    QVERIFY(m_db->exec("ALTER TABLE sync_away RENAME TO sync"));
    QVERIFY(load(service));
    QVERIFY(m_db->exec("ALTER TABLE sync RENAME TO sync_away"));
    testsupport::ScriptCallbacks removed;
    service.remove("p1", removed.fn);
    QTRY_COMPARE(removed.calls().size(), 1);
    // A successful removal answers "false" as its first argument, as removesAPrinter() shows;
    // anything else means the removal was not done.
    QVERIFY(removed.calls().first().value(0) != QStringLiteral("false"));
    QCOMPARE(service.factory()->rowCount(), 1);
    QCOMPARE(service.factory()->at(0)->deleted_at, 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer WHERE deleted_at IS NULL"), 1);
}

// The printed column also chooses the print type: true sends text and false sends an image. In the
// second row the sink drops the connection early, and in the last one the empty name stops the
// save before any printing.
void TstPrintService::savesAndPrintsTheTestPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dropAfter");
    QTest::addColumn<bool>("printed");
    QTest::newRow("printed") << "Касса" << -1 << true;
    QTest::newRow("printer drops") << "Касса" << 10 << false;
    QTest::newRow("empty name") << "" << -1 << false;
}

// Saves with the test page requested. Saving and printing are separate outcomes: a page that fails
// to print is reported, but the printer stays stored.
void TstPrintService::savesAndPrintsTheTestPage()
{
    QFETCH(QString, name);
    QFETCH(int, dropAfter);
    QFETCH(bool, printed);
    printtest::TcpSink sink;
    sink.dropAfter = dropAfter;
    Printing::PrintService service(m_env.get(), nullptr);
    QSignalSpy errors(&service, &IService::error);
    testsupport::ScriptCallbacks cb;
    // A printer that cuts the connection fails while its picture is sent.
    editNew(service, textPrinter(name, sink.port(), {{"type_print", printed ? "text" : "image"}}));
    service.save(true, cb.fn);
    // An empty name gets no callback and no row. Silence can't be awaited, so the test gives the
    // service 100 ms and then checks that nothing happened.
    if (name.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(cb.calls().size(), 0);
        QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 0);
        return;
    }
    // A printed test page is confirmed; a failed one is answered plainly and
    // reported by the error signal.
    const QStringList answer =
        printed ? QStringList{"false", "Принтер сохранён, тестовая страница напечатана"} : QStringList{};
    QTRY_COMPARE_WITH_TIMEOUT(cb.calls(), QList<QStringList>{answer}, 10000);
    // The received bytes are looked at only after the connection has closed, when they are
    // complete.
    QVERIFY(sink.waitForClosed(1));
    if (printed) {
        QVERIFY(sink.connections().first().contains(Printing::toCp866(QStringLiteral("ТЕСТОВЫЙ ЧЕК"))));
        QCOMPARE(errors.size(), 0);
    } else {
        // The error signal is awaited separately, so the test doesn't depend on whether it comes
        // before or after the callback.
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first(), (QVariantList{"Ошибка", "Не удалось напечатать документ"}));
    }
    // Holds for both remaining rows: the failed test page doesn't undo the save.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 1);
}

// A printer that reads part of the test page and closes has not printed it
// (its buffer is too small to have taken the rest of the page's picture).
void TstPrintService::theTestPagePrintsOnlyWhenTaken()
{
    printtest::RawSink sink(1024);
    sink.mode = printtest::RawSink::ReadThenClose;
    sink.closeAfter = 100;
    Printing::PrintService service(m_env.get(), nullptr);
    QSignalSpy errors(&service, &IService::error);
    testsupport::ScriptCallbacks cb;
    // The image type makes the page far larger than a few lines of text, so that much of it is
    // still unsent when the sink closes.
    editNew(service, textPrinter("Касса", sink.port(), {{"type_print", "image"}}));
    service.save(true, cb.fn);
    QTRY_COMPARE_WITH_TIMEOUT(cb.calls(), QList<QStringList>{QStringList{}}, 10000);
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first(), (QVariantList{"Ошибка", "Не удалось напечатать документ"}));
    // A single connection shows that the failed page was not sent a second time.
    QCOMPARE(sink.count(), 1);
    QCOMPARE(sink.connections().first().size(), qsizetype(100));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 1);
}

// Removal has two stages: remove() marks the row with deleted_at and queues a sync record, and the
// next load deletes the marked row from the table.
void TstPrintService::removesAPrinter()
{
    addRow("p1", "Касса", QVariant(), textPrinter("Касса", 9));
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(load(service));
    testsupport::ScriptCallbacks cb;
    service.remove("p1", cb.fn);
    // Here "false" is the answer for success.
    QTRY_COMPARE(cb.calls(), QList<QStringList>{QStringList{"false"}});
    QCOMPARE(service.factory()->rowCount(), 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer WHERE uuid = 'p1' AND deleted_at IS NOT NULL"), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'printer'"), 1);
    QVERIFY(load(service));
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM printer"), 0);

    // Capturing starts after the successful removal, so the one record expected below belongs to
    // the unknown uuid.
    dbtest::LogCapture capture;
    testsupport::ScriptCallbacks unknown;
    service.remove("nope", unknown.fn);
    QTRY_COMPARE(unknown.calls(), QList<QStringList>{(QStringList{"Устройство не найдено", ""})});
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[PRINT] op=remove status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 2);
}

// The calls column holds the exact callback calls expected. An empty list means that the callback
// isn't called at all, as in the row where only the capital letter of the action differs: action
// names are matched with case.
void TstPrintService::opensTheCashDrawer_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<QStringList>>("calls");
    QTest::newRow("opened") << "sink" << "cashdrawer" << QList<QStringList>{{"false", "Денежный ящик открыт"}};
    QTest::newRow("unreachable") << "stalled" << "cashdrawer"
                                 << QList<QStringList>{{"Ошибка", "Не удалось открыть денежный ящик"}};
    QTest::newRow("label printer") << "zpl" << "cashdrawer"
                                   << QList<QStringList>{{"true", "Действие не поддерживается"}};
    QTest::newRow("other case") << "sink" << "Cashdrawer" << QList<QStringList>{};
    QTest::newRow("unknown printer") << "none" << "cashdrawer" << QList<QStringList>{{"Устройство не найдено"}};
}

void TstPrintService::opensTheCashDrawer()
{
    QFETCH(QString, printer);
    QFETCH(QString, action);
    QFETCH(QList<QStringList>, calls);
    printtest::TcpSink sink;
    printtest::StalledPort stalled;
    // Both fake printers exist in every row; the port chosen here decides which one the stored
    // printer would connect to.
    const quint16 port = printer == "stalled" ? stalled.port() : sink.port();
    QJsonObject json = textPrinter("Касса", port);
    // addRow() takes the type column from this JSON, so changing the key here is enough to store a
    // label printer.
    if (printer == "zpl")
        json.insert("type", "zpl");
    if (printer != "none")
        addRow("p1", "Касса", QVariant(), json);
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(load(service));
    testsupport::ScriptCallbacks cb;
    bool turned = false;
    QTimer::singleShot(20, &service, [&turned] { turned = true; });
    service.runAction("p1", action, cb.fn);
    // No call is expected, so there is nothing to wait for but a fixed pause.
    if (calls.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(cb.calls().size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(cb.calls(), calls, 10000);
    if (printer == "sink") {
        QVERIFY(sink.waitForClosed(1));
        // The whole stream is compared, so opening the drawer must send these five bytes and
        // nothing else.
        QCOMPARE(sink.connections().first(), QByteArray::fromHex("1b700019fa"));
    }
    if (printer == "stalled")
        QVERIFY(turned); // the event loop turned while the printer was awaited
}

// The terminal belongs to user 5, so of owners 5, NULL and 7 the first two are listed: its own
// printer and the shared one. The test also follows the barcode renderer from run() to stop().
void TstPrintService::loadsThisTerminalsPrinters()
{
    addRow("a", "Своя", 5, textPrinter("Своя", 9));
    addRow("b", "Общая", QVariant(), textPrinter("Общая", 9));
    addRow("c", "Чужая", 7, textPrinter("Чужая", 9));
    TermianlConfig terminal;
    terminal.user_id = 5;
    m_env->terminalConfig.set(terminal);
    // The renderer registry is global to the process. Clearing it first shows that the renderer
    // found later was set by run().
    Printing::BarcodeRendererRegistry::setRenderer(nullptr);
    Printing::PrintService service(m_env.get(), nullptr);
    service.run();
    QTRY_COMPARE(service.factory()->rowCount(), 2);
    Printing::IBarcodeRenderer *renderer = Printing::BarcodeRendererRegistry::renderer();
    QVERIFY(renderer);
    QCOMPARE(service.factory()->at(0)->uuid, QStringLiteral("a"));
    QCOMPARE(service.factory()->at(1)->uuid, QStringLiteral("b"));
    // The row count would be 2 before and after the second run, so the model reset is what tells
    // that the list was read again. The renderer must still be the same object.
    QSignalSpy resets(service.factory(), &QAbstractItemModel::modelReset);
    service.run();
    QTRY_COMPARE(resets.size(), 1);
    QCOMPARE(Printing::BarcodeRendererRegistry::renderer(), renderer);
    service.stop();
    QCOMPARE(Printing::BarcodeRendererRegistry::renderer(), nullptr);
}

void TstPrintService::reportsAListThatCannotBeRead()
{
    // Without the table each attempt to read the list fails, so the service goes through all its
    // retries.
    QVERIFY(m_db->exec("DROP TABLE printer"));
    dbtest::LogCapture capture;
    Printing::PrintService service(m_env.get(), nullptr);
    QSignalSpy pushes(&service, &IService::push);
    QElapsedTimer clock;
    clock.start();
    service.run();
    QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 1, 5000);
    // Five attempts, 10 ms apart.
    QVERIFY(clock.elapsed() >= 40);
    QCOMPARE(pushes.first().at(0).toInt(), 1);
    QVERIFY2(pushes.first().at(1).toString().startsWith("Неудалось прочесть настройки принтеров: "),
             qPrintable(pushes.first().at(1).toString()));
    const auto records = dbtest::LogCapture::matching(QStringLiteral("[PRINT] op=run status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    // Waits longer than several retry pauses, to see that the failure is reported once and not
    // again by a late attempt.
    QTest::qWait(50);
    QCOMPARE(pushes.size(), 1);
    service.stop();
}

// Sends one document to two printers that both accept it, one of which drops the connection. The
// failure must name the bad printer alone, and the good one must still get its document.
void TstPrintService::printsOnEveryAcceptingPrinter()
{
    printtest::TcpSink good;
    printtest::TcpSink bad;
    bad.dropAfter = 10;
    addRow("a", "Один", QVariant(), textPrinter("Один", good.port(), {{"for_x_report", true}}));
    addRow("b", "Два", QVariant(), textPrinter("Два", bad.port(), {{"for_x_report", true}, {"type_print", "image"}}));
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(load(service));

    // No printer takes a pre-check: refused at once.
    const QFuture<void> none = service.print(QSharedPointer<LineDocument>::create(Printing::DocPredCheck));
    // Checked without waiting: the future must already be finished when print() returns.
    QVERIFY(none.isFinished());
    QCOMPARE(failureTexts(none), (QStringList{"Не удалось напечатать документ", ""}));

    // The printer that failed is named, with its address and the reason.
    const QFuture<void> report = service.print(QSharedPointer<LineDocument>::create(Printing::DocXReport));
    // The description is made of the printer's name, its address and the reason. The exception
    // checked below carries the same three parts as separate fields.
    QCOMPARE(failureTexts(report),
             (QStringList{"Не удалось напечатать документ",
                          QStringLiteral("Принтер «Два» (127.0.0.1:%1): соединение закрыто до того, как принтер "
                                         "принял документ.")
                              .arg(bad.port())}));
    // waitForFinished() isn't const, hence the temporary copy of the future. The report has
    // already finished, so this rethrows its exception at once.
    try {
        QFuture<void>(report).waitForFinished();
        QFAIL("printed");
    } catch (const Printing::PrintFailedException &e) {
        QCOMPARE(e.failures(),
                 (QList<Printing::PrinterFailure>{
                     {"Два", QStringLiteral("127.0.0.1:%1").arg(bad.port()),
                      QStringLiteral("соединение закрыто до того, как принтер принял документ")}}));
    }
    // Both printers had reported by then.
    QCOMPARE(good.count(), 1);
    QCOMPARE(bad.count(), 1);
    QVERIFY(good.waitForClosed(1));
    QVERIFY(good.connections().first().contains(Printing::toCp866(QStringLiteral("строка"))));
}

// Calls the service from pool threads while this thread reloads the list. The order in which they
// meet differs from run to run, so the test accepts each legitimate outcome instead of forcing
// one.
void TstPrintService::printsFromAPoolThreadWhileReloading()
{
    printtest::TcpSink sink;
    addRow("a", "Один", QVariant(), textPrinter("Один", sink.port(), {{"for_x_report", true}}));
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(load(service));
    // The reload must not show the pool a moment without printers: this has to answer true whether
    // it sees the old list or the new one.
    QFuture<bool> checked = poolRun([&service] {
        return service.factory()->canPrintDoc(QSharedPointer<LineDocument>::create(Printing::DocXReport));
    });
    // The outer future ends when print() returns on the pool thread and the inner one when the
    // printing itself ends, so both are waited for, one after the other.
    QFuture<QFuture<void>> printed = poolRun([&service]() -> QFuture<void> {
        return service.print(QSharedPointer<LineDocument>::create(Printing::DocXReport));
    });
    service.run();
    QVERIFY(waitForFinished(checked));
    QVERIFY(checked.result());
    QVERIFY(waitForFinished(printed));
    const QStringList texts = failureTexts(printed.result());
    // Either printed, or the reload replaced the printer while it printed.
    const QStringList interrupted{"Не удалось напечатать документ",
                                  QStringLiteral("Принтер «Один» (127.0.0.1:%1): печать прервана.").arg(sink.port())};
    QVERIFY2(texts.isEmpty() || texts == interrupted, qPrintable(texts.join('|')));
    QTRY_COMPARE(service.factory()->rowCount(), 1);
    service.stop();
}

// A register used as a printer holds a pre-check (it has taken it and not
// answered) while the printers' table is read again, as a sync does: the
// print waits for the register and ends printed, the register got it once,
// and the next pre-check goes to the printer read from the table now.
void TstPrintService::aRegisterPrintOutlivesTheTableReadAgain()
{
    QVERIFY(outboxtest::createTables(db(), {"kkt", "kkt_task", "legal_entity", "user_general"}));
    FakeFamily family;
    QVERIFY(insertKktRow(db(), "k-1", "ККТ 1", QVariant()));
    addRow("p-kkt", "На кассе", QVariant(),
           {{"type", "kkt"}, {"kkt_uuid", "k-1"}, {"type_print", "text"}, {"for_predcheck", true}});
    // Created before the print service, which holds a pointer to it, and so destroyed after it.
    // The services are stopped in that order too.
    Kkt::Service registers(m_env.get());
    Printing::PrintService service(m_env.get(), &registers);
    registers.run();
    service.run();
    QTRY_COMPARE(registers.kktCount(), 1);
    QTRY_COMPARE(service.factory()->rowCount(), 1);
    TestKkt *kkt = testKkt(registers.getKktFactory()->byUuid(QStringLiteral("k-1")));
    QVERIFY(kkt);
    const QString print = Kkt::PrintTask().getNameTask();
    // Set before printing, so that the register takes the document but keeps its answer back until
    // releaseHeld().
    kkt->holdAnswers = true;

    const QFuture<void> first = service.print(QSharedPointer<LineDocument>::create(Printing::DocPredCheck));
    QTRY_COMPARE(kkt->heldCount(), 1);
    // Kept only to be compared with the address of the new device. The reload may have destroyed
    // the old one, so it must not be dereferenced afterwards.
    Printing::IPrinterDevice *before = service.factory()->byUuid(QStringLiteral("p-kkt"));
    QVERIFY(load(service));
    QVERIFY(service.factory()->byUuid(QStringLiteral("p-kkt")) != before);
    // Delivers whatever the reload left queued, so that a print ended by it would show in the next
    // check.
    QCoreApplication::processEvents();
    QVERIFY2(!first.isFinished(), "the print ended before the register answered");

    kkt->releaseHeld();
    QCOMPARE(failureTexts(first), QStringList());
    QCOMPARE(kkt->executed().count(print), 1);

    const QFuture<void> next = service.print(QSharedPointer<LineDocument>::create(Printing::DocPredCheck));
    QCOMPARE(failureTexts(next), QStringList());
    // The count covers both documents: one from the held print and one from this.
    QCOMPARE(kkt->executed().count(print), 2);
    service.stop();
    registers.stop();
}

// Covers a slip with no printer set for slips, which is skipped as a success, and the way slip
// text is cut into lines and changed before printing.
void TstPrintService::printsAcquiringSlips()
{
    Printing::PrintService service(m_env.get(), nullptr);
    dbtest::LogCapture capture;
    // Without a slip printer: finished at once, nothing logged.
    const QFuture<void> skipped = service.printAcquiringSlip("A\r\n");
    QVERIFY(skipped.isFinished());
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[PRINT]")).size(), 0);

    printtest::TcpSink sink;
    addRow("s", "Слипы", QVariant(), textPrinter("Слипы", sink.port(), {{"for_acquring", true}}));
    QVERIFY(load(service));
    // Splitting at the line ends gives four pieces: "A", "x~S", a B and C joined by one backslash,
    // and an empty one after the last line end. The piece with "~S" is dropped, the backslash is
    // doubled and the empty piece is printed as a blank line, which leaves three.
    const QFuture<void> slip = service.printAcquiringSlip("A\r\nx~S\r\nB\\C\r\n");
    QVERIFY(waitForFinished(slip, 10000));
    QVERIFY(sink.waitForClosed(1));
    const QByteArray bytes = sink.connections().first();
    // Three centred lines in order: "A", "B\\C" and an empty one.
    const QByteArray centred = QByteArray::fromHex("1b61011b47001d2100");
    QCOMPARE(bytes.count(centred), 3);
    const qsizetype a = bytes.indexOf(centred + "A");
    const qsizetype b = bytes.indexOf(centred + "B\\\\C");
    QVERIFY2(a >= 0 && b > a, bytes.toHex(' ').constData());
    // The last prefix lies after the line with B, so the blank line was printed at the end.
    QVERIFY(bytes.lastIndexOf(centred) > b);
    QVERIFY(!bytes.contains("x~S"));
    QVERIFY(!bytes.contains("\r"));
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[PRINT] op=printAcquiringSlip")).size(), 0);
}

// Checks how stored department ids become switches in the editor and how the switches are stored
// again.
void TstPrintService::editorShowsTheDepartments()
{
    QVERIFY(testsupport::insertRow(db(), "department", {{"id", 3}, {"name", "Горячий"}}));
    QVERIFY(testsupport::insertRow(db(), "department", {{"id", 7}, {"name", "Бар"}}));
    // The departments are loaded before a printer is opened, as the editor offers a switch for
    // each department it knows.
    QVERIFY(waitForFinished(m_env->departmentModel.update()));
    QTRY_COMPARE(m_env->departmentModel.rowCount(), 2);
    // Id 99 has no department, and the second printer holds its id as the text "3" instead of a
    // number.
    addRow("n", "Числа", QVariant(), textPrinter("Числа", 9, {{"for_department", true}, {"dapartment_ids", QJsonArray{3, 7, 99}}}));
    addRow("t", "Текст", QVariant(), textPrinter("Текст", 9, {{"for_department", true}, {"dapartment_ids", QJsonArray{"3"}}}));
    Printing::PrintService service(m_env.get(), nullptr);
    QVERIFY(load(service));
    // Opens the printer in the editor and returns the keys of the department switches that are on.
    // A switch that is missing and one that is off look the same here.
    const auto checkedOf = [&service](const QString &uuid) {
        testsupport::ScriptCallbacks cb;
        service.edit(uuid, cb.fn);
        QStringList on;
        const KktPrintingShared::AMenu menu = service.settings()->settings();
        for (const QString &key : {"for_department_id_3", "for_department_id_7"}) {
            const auto *item = menu.byName(key);
            if (item && item->value().toBool())
                on << key;
        }
        return on;
    };
    QCOMPARE(checkedOf("n"), (QStringList{"for_department_id_3", "for_department_id_7"}));
    // The text "3" isn't taken for the number 3, so no switch is on.
    QCOMPARE(checkedOf("t"), QStringList{});

    // The editor still holds the printer opened last, so the first one is opened again; otherwise
    // the save would write the other printer.
    checkedOf("n");
    testsupport::ScriptCallbacks cb;
    service.save(false, cb.fn);
    QTRY_COMPARE(cb.calls().size(), 1);
    const QJsonObject data = QJsonDocument::fromJson(firstRow(db(), "SELECT data FROM printer WHERE uuid = 'n'")
                                                         .value("data").toByteArray()).object();
    // The ids are rebuilt from the switches: 3 and 7 come back as numbers, and 99, which has no
    // switch, is gone.
    QCOMPARE(data.value("dapartment_ids").toArray(), (QJsonArray{3, 7}));
}

// Creates the application object that the event loop needs and runs the slots. The test class is
// defined in a .cpp file, so its moc output is included below; without it the class would have no
// meta-object code to link.
QTEST_MAIN(TstPrintService)
#include "tst_printservice.moc"
