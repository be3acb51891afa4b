/*
 * Tests how flow commands record their runs in the flow_commands_hash table, how FlowHashReader
 * reads those rows back and how the command factory picks a class. A scripted command stands in
 * for real ones: initializeRecord() writes its row, up() runs it and updates that row with the
 * outcome, and down() runs it without touching the row. The journal is looked at both directly,
 * through journal(), and through the reader. Failures of a command or of the table itself are
 * expected as log records and ordinary answers, not as exceptions that reach the caller.
 */
#include <QJSValue>
#include <QJsonObject>
#include <QPromise>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "dbtestsupport.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

#include "flows/flowcommandsfactory.h"
#include "flows/iflowcommand.h"
#include "shared/appexception.h"
#include "shared/flowhashreader.h"

namespace {

// Only init() uses this constant; the SQL in journal() and in the tests spells the name out, so a
// rename has to change both.
const QString kTable = QStringLiteral("flow_commands_hash");

// A command whose operations answer what the test set: a result list, an
// AppException, optionally finished later on a pool thread.
class ScriptedCommand : public IFlowCommand
{
public:
    // The environment is null and the services are empty, so nothing a test calls on this command
    // may depend on them.
    ScriptedCommand(const QString &name, const QString &flowName, const QString &entityUuid,
                    const QJsonObject &args = {})
        : IFlowCommand(nullptr, AppServices{}, args, flowName, entityUuid)
        , m_name(name)
    {
    }

    QString getName() const override { return m_name; }
    QFuture<QList<QJSValue>> templateRun() override { return answer(); }
    QFuture<QList<QJSValue>> templateDown() override { return answer(); }

    // Read at the start of each operation, so a test can change them between two runs of the same
    // command.
    QList<QJSValue> result;
    bool fail = false;
    bool onPool = false;

private:
    QFuture<QList<QJSValue>> answer()
    {
        // The body works on copies, so on a pool thread it does not touch the command, which the
        // test may change or destroy meanwhile.
        const QList<QJSValue> list = result;
        const bool failing = fail;
        auto body = [list, failing]() -> QList<QJSValue> {
            if (failing)
                throw TextException(QStringLiteral("Сбой"), QStringLiteral("подробно \"так\""));
            return list;
        };
        // QtConcurrent carries an exception thrown by the body over to the future by itself; the
        // immediate path below has to do so by hand.
        if (onPool)
            return QtConcurrent::run(QThreadPool::globalInstance(), body);
        QPromise<QList<QJSValue>> promise;
        QFuture<QList<QJSValue>> future = promise.future();
        // The promise has to be started before it takes a result and finished after it, even when
        // the body throws, or whoever waits on the future would never be released. The future is
        // therefore already finished when it is returned.
        promise.start();
        try {
            promise.addResult(body());
        } catch (const AppException &e) {
            promise.setException(e);
        }
        promise.finish();
        return future;
    }

    QString m_name;
};

// One row of the table as read. The outcome columns stay QVariant, so that a NULL can be told from
// an empty text or a false.
struct JournalRow
{
    QString flow;
    QString command;
    QString entity;
    QString args;
    QVariant finished;
    QVariant message;
    QVariant description;
};

// Rows come in the order of their ids, which is the order of insertion; tests rely on this when
// they index the list.
QList<JournalRow> journal()
{
    QList<JournalRow> list;
    const SqlResult result = AsyncSQLQuery::run(QSqlDatabase::database(),
                                                QStringLiteral("SELECT * FROM flow_commands_hash ORDER BY id"));
    for (const QSqlRecord &r : result) {
        list << JournalRow{r.value("flow_name").toString(),   r.value("command_name").toString(),
                           r.value("entity_uuid").toString(), r.value("flow_args").toString(),
                           r.value("is_finished"),            r.value("error_message"),
                           r.value("error_description")};
    }
    return list;
}

// result() rethrows an exception stored in the future, so a command whose failure was not turned
// into an answer would not pass through here unnoticed. A timeout gives a text that no test
// expects.
QList<QJSValue> run(QFuture<QList<QJSValue>> future)
{
    if (!testsupport::waitForFinished(future, 10000))
        return {QJSValue(QStringLiteral("timeout"))};
    return future.result();
}

// Only booleans get a prefix: the value false becomes "bool:false", while the string "false" stays
// as it is. A plain toString() would make the two look alike.
QStringList texts(const QList<QJSValue> &list)
{
    QStringList out;
    for (const QJSValue &v : list)
        out << (v.isBool() ? QStringLiteral("bool:") + v.toString() : v.toString());
    return out;
}

QString quoted(const QString &text)
{
    QString out;
    // QDebug adds the quotes and escapes inner ones, so a"b becomes "a\"b". The temporary stream
    // ends with this statement, which completes the text before it is returned.
    QDebug(&out).nospace() << text;
    return out;
}

// Like run(), for futures of other types, such as the reader's lists and flags.
template<typename T>
T waited(QFuture<T> future)
{
    testsupport::waitForFinished(future, 10000);
    return future.result();
}

} // namespace

class TstFlowCommandJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void upRecordsTheOutcome_data();
    void upRecordsTheOutcome();
    void upWithoutRowChangesNothing();
    void initializeRecordKeepsOneRowPerKey();
    void deleteCommandRecordIgnoresTheFlowName();
    void readerListsUnfinishedRows();
    void failingOperationsAnswerWithoutJournal();
    void journalFailuresAreLoggedAndSwallowed();
    void factoryFallsBackToTheUnknownCommand();
    void factoryUsesARegisteredCreator();

private:
    std::unique_ptr<testsupport::TempDatabase> m_db;
};

void TstFlowCommandJournal::init()
{
    // Each test and each data row starts with an empty table, so counts and positions can be
    // compared as absolute numbers.
    m_db = std::make_unique<testsupport::TempDatabase>();
    QVERIFY(outboxtest::createTables(m_db->db(), {kTable}));
}

void TstFlowCommandJournal::cleanup()
{
    // Commands may have run on the pool; it is drained before the database they could still use
    // goes away.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstFlowCommandJournal::upRecordsTheOutcome_data()
{
    QTest::addColumn<QList<QJSValue>>("result");
    QTest::addColumn<bool>("onPool");
    QTest::addColumn<bool>("finished");
    // An invalid QVariant in this column or the next stands for an expected NULL.
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QVariant>("description");

    // An empty list is the only answer that counts as finished.
    QTest::newRow("empty result") << QList<QJSValue>() << false << true << QVariant() << QVariant();
    QTest::newRow("empty result from the pool") << QList<QJSValue>() << true << true << QVariant() << QVariant();
    QTest::newRow("message and description")
        << QList<QJSValue>{QJSValue("Нет связи"), QJSValue("it's \"down\"")} << false << false
        << QVariant("Нет связи") << QVariant("it's \"down\"");
    // The first value is the message and the second the description; the 3 behind them is not
    // recorded.
    QTest::newRow("message and description from the pool")
        << QList<QJSValue>{QJSValue("m"), QJSValue("d"), QJSValue(3)} << true << false << QVariant("m")
        << QVariant("d");
    QTest::newRow("message only") << QList<QJSValue>{QJSValue("m")} << false << false << QVariant("m")
                                  << QVariant();
    // An empty message is stored as NULL, yet the row stays unfinished and keeps its description:
    // the length of the list decides, not the text.
    QTest::newRow("empty message") << QList<QJSValue>{QJSValue(QString()), QJSValue("d")} << false << false
                                   << QVariant() << QVariant("d");
    // A lone false is no success here: its text becomes the message.
    QTest::newRow("false") << QList<QJSValue>{QJSValue(false)} << false << false << QVariant("false")
                           << QVariant();
}

void TstFlowCommandJournal::upRecordsTheOutcome()
{
    QFETCH(QList<QJSValue>, result);
    QFETCH(bool, onPool);
    QFETCH(bool, finished);
    QFETCH(QVariant, message);
    QFETCH(QVariant, description);

    ScriptedCommand command("pay", "order_flow", "E1", {{"sum", 5}, {"name", "x'y"}});
    command.initializeRecord();
    QList<JournalRow> rows = journal();
    QCOMPARE(rows.size(), 1);
    // QJsonObject sorts its keys, so "name" comes before "sum" although it was passed second. The
    // apostrophe has to survive the way into the table.
    QCOMPARE(rows.first().args, QStringLiteral("{\"name\":\"x'y\",\"sum\":5}"));
    QCOMPARE(rows.first().finished.toBool(), false);
    // A row that has not run yet is unfinished and has no message, which tells it from a failed
    // one.
    QVERIFY(rows.first().message.isNull());

    command.result = result;
    command.onPool = onPool;
    QCOMPARE(texts(run(command.up())), texts(result));

    // The list is a snapshot, so it is read again after up().
    rows = journal();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().finished.toBool(), finished);
    QCOMPARE(rows.first().message.isNull(), message.isNull());
    QCOMPARE(rows.first().message.toString(), message.toString());
    QCOMPARE(rows.first().description.isNull(), description.isNull());
    QCOMPARE(rows.first().description.toString(), description.toString());

    // down() hands on the result and leaves the journal alone.
    command.result = {QJSValue("other")};
    QCOMPARE(texts(run(command.down())), QStringList{"other"});
    QCOMPARE(journal().first().finished.toBool(), finished);
    QCOMPARE(journal().first().message.toString(), message.toString());
}

// up() updates an existing row but does not insert one: without initializeRecord() the answer
// still arrives, and the row of another entity stays as it was.
void TstFlowCommandJournal::upWithoutRowChangesNothing()
{
    ScriptedCommand other("pay", "order_flow", "E2");
    other.initializeRecord();
    ScriptedCommand command("pay", "order_flow", "E1");
    command.result = {QJSValue("m")};
    QCOMPARE(texts(run(command.up())), QStringList{"m"});
    const QList<JournalRow> rows = journal();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().entity, QStringLiteral("E2"));
    QVERIFY(rows.first().message.isNull());
}

// Flow, command and entity form the key together. A second initializeRecord() with the same key
// neither adds a row nor replaces the arguments, so the first {"n":1} remains.
void TstFlowCommandJournal::initializeRecordKeepsOneRowPerKey()
{
    ScriptedCommand first("pay", "order_flow", "E1", {{"n", 1}});
    ScriptedCommand second("pay", "order_flow", "E1", {{"n", 2}});
    first.initializeRecord();
    second.initializeRecord();
    first.initializeRecord();
    QList<JournalRow> rows = journal();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().args, QStringLiteral("{\"n\":1}"));
    QCOMPARE(rows.first().flow, QStringLiteral("order_flow"));
    QCOMPARE(rows.first().command, QStringLiteral("pay"));

    // Other flow, other command, other entity, or a quote in a key: rows of
    // their own.
    ScriptedCommand otherFlow("pay", "shift_flow", "E1");
    ScriptedCommand otherCommand("refund", "order_flow", "E1");
    ScriptedCommand otherEntity("pay", "order_flow", "E2");
    ScriptedCommand quoted("pay", "order_flow", "E1' OR '1'='1");
    // Each of the four is initialized twice and adds one row, which with the first makes five. The
    // entity with quotes must be treated as plain data: taken as SQL, its condition would match
    // rows that are already there.
    for (ScriptedCommand *c : {&otherFlow, &otherCommand, &otherEntity, &quoted}) {
        c->initializeRecord();
        c->initializeRecord();
    }
    rows = journal();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.last().entity, QStringLiteral("E1' OR '1'='1"));
}

// Deletion goes by command and entity alone. Deleting "a" therefore also removes "b", which
// differs only in its flow; of the four rows, the other command and the other entity remain.
void TstFlowCommandJournal::deleteCommandRecordIgnoresTheFlowName()
{
    ScriptedCommand a("pay", "order_flow", "E1");
    ScriptedCommand b("pay", "shift_flow", "E1");
    ScriptedCommand keepCommand("refund", "order_flow", "E1");
    ScriptedCommand keepEntity("pay", "order_flow", "E2");
    for (ScriptedCommand *c : {&a, &b, &keepCommand, &keepEntity})
        c->initializeRecord();
    QCOMPARE(journal().size(), 4);

    a.deleteCommandRecord();
    const QList<JournalRow> rows = journal();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).command + "/" + rows.at(0).entity, QStringLiteral("refund/E1"));
    QCOMPARE(rows.at(1).command + "/" + rows.at(1).entity, QStringLiteral("pay/E2"));
}

// The reader lists rows of one flow and entity that have not finished, whether they failed or
// never ran.
void TstFlowCommandJournal::readerListsUnfinishedRows()
{
    ScriptedCommand done("pay", "order_flow", "E1", {{"a", 1}});
    ScriptedCommand failed("print", "order_flow", "E1", {{"b", 2}});
    ScriptedCommand never("close", "order_flow", "E1");
    ScriptedCommand elsewhere("pay", "shift_flow", "E1");
    for (ScriptedCommand *c : {&done, &failed, &never, &elsewhere})
        c->initializeRecord();
    QCOMPARE(texts(run(done.up())), QStringList());
    failed.result = {QJSValue("Принтер"), QJSValue("нет бумаги")};
    run(failed.up());
    // Arguments that are not valid JSON must not hide the row: it is still listed, with an empty
    // object in their place.
    QVERIFY(outboxtest::exec("UPDATE flow_commands_hash SET flow_args = 'not json' WHERE command_name = 'close'"));

    const QList<FlowCommandHash> list = waited(FlowHashReader::getFailedCommands("order_flow", "E1"));
    // "done" has finished and "elsewhere" belongs to another flow, so "print" and "close" remain,
    // in the order of insertion.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).commandName, QStringLiteral("print"));
    QCOMPARE(list.at(0).errorMessage, QStringLiteral("Принтер"));
    QCOMPARE(list.at(0).errorDescription, QStringLiteral("нет бумаги"));
    QCOMPARE(list.at(0).flowArgs, (QJsonObject{{"b", 2}}));
    QCOMPARE(list.at(0).isFinished, false);
    QCOMPARE(list.at(1).commandName, QStringLiteral("close"));
    // This command never ran, so its NULL message is read as an empty string.
    QCOMPARE(list.at(1).errorMessage, QString());
    QCOMPARE(list.at(1).flowArgs, QJsonObject());

    // A flow whose rows have all finished has none to list, but is present.
    ScriptedCommand onlyDone("pay", "menu_flow", "E9");
    onlyDone.initializeRecord();
    run(onlyDone.up());
    QCOMPARE(waited(FlowHashReader::getFailedCommands("menu_flow", "E9")).size(), 0);
    QCOMPARE(waited(FlowHashReader::containsFlowHash("menu_flow", "E9")), true);
    QCOMPARE(waited(FlowHashReader::containsFlowHash("menu_flow", "E1")), false);
    QCOMPARE(waited(FlowHashReader::containsFlowHash("order_flow", "E1' OR '1'='1")), false);

    // The same from a pool thread.
    auto onPool = QtConcurrent::run(QThreadPool::globalInstance(), [] {
        QFuture<QList<FlowCommandHash>> f = FlowHashReader::getFailedCommands("order_flow", "E1");
        return f.isFinished() ? f.result().size() : -1;
    });
    QCOMPARE(waited(onPool), 2);
}

void TstFlowCommandJournal::failingOperationsAnswerWithoutJournal()
{
    ScriptedCommand command("pay", "order_flow", "E1");
    command.initializeRecord();
    command.result = {};
    // A completed run first, so that the row holds a success which the failures below could
    // overwrite.
    run(command.up());
    QCOMPARE(journal().first().finished.toBool(), true);

    dbtest::LogCapture capture;
    command.fail = true;
    // A thrown AppException becomes a list of three: boolean false, the message and the
    // description.
    QCOMPARE(texts(run(command.up())),
             (QStringList{"bool:false", QStringLiteral("Сбой"), QStringLiteral("подробно \"так\"")}));
    // The row keeps the outcome of the last completed run.
    QCOMPARE(journal().first().finished.toBool(), true);
    QVERIFY(journal().first().message.isNull());

    // down() answers with the generic exception text instead of the message, though its log record
    // below carries the message and description as up() does.
    QCOMPARE(texts(run(command.down())), (QStringList{"bool:false", QStringLiteral("std::exception")}));

    command.onPool = true;
    // The same three values are expected when the exception is thrown on a pool thread.
    QCOMPARE(texts(run(command.up())).size(), 3);

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[FLOW_CMD]");
    // One record for each failing call, in the order up, down, up; the successful run came before
    // the capture and without a failure to log.
    QCOMPARE(records.size(), 3);
    const QString tail = "msg=" + quoted(QStringLiteral("Сбой")) + " desc=" + quoted(QStringLiteral("подробно \"так\""));
    QCOMPARE(records.at(0).text, "[FLOW_CMD] op=up status=error " + tail);
    QCOMPARE(records.at(1).text, "[FLOW_CMD] op=down status=error " + tail);
    QCOMPARE(records.at(2).text, "[FLOW_CMD] op=up status=error " + tail);
    for (const dbtest::LogRecord &r : records) {
        QCOMPARE(r.level, 2);
        QCOMPARE(r.file, QStringLiteral("iflowcommand.cpp"));
    }
}

// With the table dropped, every journal operation fails, but the command still answers with its
// own result, and the reader reports an empty list and false, as if there were no rows.
void TstFlowCommandJournal::journalFailuresAreLoggedAndSwallowed()
{
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE flow_commands_hash")));
    dbtest::LogCapture capture;
    ScriptedCommand command("pay", "order_flow", "E1");
    command.initializeRecord();
    command.writeStatusRecord({QJSValue("m")}, false);
    command.deleteCommandRecord();
    QCOMPARE(texts(run(command.up())), QStringList());
    QCOMPARE(waited(FlowHashReader::getFailedCommands("order_flow", "E1")).size(), 0);
    QCOMPARE(waited(FlowHashReader::containsFlowHash("order_flow", "E1")), false);

    // The second writeStatusRecord comes from up(), which records its outcome itself; the first is
    // the direct call. With the two reader calls that makes six records.
    const QStringList ops = {"initializeRecord", "writeStatusRecord", "deleteCommandRecord", "writeStatusRecord"};
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 6);
    for (int i = 0; i < ops.size(); ++i) {
        QVERIFY2(records.at(i).text.startsWith("[FLOW_CMD] op=" + ops.at(i) + " status=error msg=\""),
                 qPrintable(records.at(i).text));
        QVERIFY(records.at(i).text.contains(" desc=\""));
        QCOMPARE(records.at(i).level, 2);
    }
    // The reader's records: the quoted message and description, each
    // followed by a space.
    for (int i = 4; i < 6; ++i) {
        QVERIFY2(records.at(i).text.startsWith('"') && records.at(i).text.endsWith("\" "),
                 qPrintable(records.at(i).text));
        QVERIFY(records.at(i).text.contains("no such table"));
        QCOMPARE(records.at(i).level, 1);
        QCOMPARE(records.at(i).file, QStringLiteral("flowhashreader.cpp"));
    }
}

// An unregistered name gives a working command instead of null, so callers can run what they get
// without a check for it.
void TstFlowCommandJournal::factoryFallsBackToTheUnknownCommand()
{
    dbtest::LogCapture capture;
    const QJsonObject args{{"pin", "1234"}, {"n", 1}};
    std::unique_ptr<IFlowCommand> command(
        FlowCommandsFactory::create("refund", nullptr, AppServices{}, args, "order_flow", "E1"));
    QVERIFY(command);
    QVERIFY(dynamic_cast<UnknownFlowCommand *>(command.get()));
    QCOMPARE(command->getName(), QStringLiteral("UnknowFlowCommand"));

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 1);
    // The arguments are logged with the pin masked, while the journal row further down has them as
    // passed. Keys are sorted, so "n" comes first, and the blank at the end is the one QDebug puts
    // after each item.
    QCOMPARE(records.first().text,
             QStringLiteral("unknown command type \"refund\" QJsonObject({\"n\":1,\"pin\":\"***\"}) \"order_flow\" \"E1\" "));
    QCOMPARE(records.first().level, 2);
    QCOMPARE(records.first().file, QStringLiteral("flowcommandsfactory.cpp"));

    // Its operations answer empty lists; up() journals success under its name.
    command->initializeRecord();
    QCOMPARE(run(command->up()).size(), 0);
    QCOMPARE(run(command->down()).size(), 0);
    const QList<JournalRow> rows = journal();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().command, QStringLiteral("UnknowFlowCommand"));
    QCOMPARE(rows.first().args, QStringLiteral("{\"n\":1,\"pin\":\"1234\"}"));
    QCOMPARE(rows.first().finished.toBool(), true);
}

// The registry is shared by the whole process and nothing here removes an entry. The check for
// emptiness holds only as long as no test before this one registers a command; Qt Test runs the
// slots in the order of declaration, and this one is last.
void TstFlowCommandJournal::factoryUsesARegisteredCreator()
{
    QVERIFY(FlowCommandRegistry::instance().isEmpty());
    FlowCommandRegistry::add("scripted", [](AppEnv *, const AppServices &, const QJsonObject &args,
                                            const QString &flowName, const QString &entityUuid) -> IFlowCommand * {
        // The factory passes the new object on as a raw pointer, and the caller owns it, here
        // through a unique_ptr.
        return new ScriptedCommand("scripted", flowName, entityUuid, args);
    });
    // A creator that returns null is treated like an unknown name: the caller gets the fallback
    // command, and one record is logged.
    FlowCommandRegistry::add("null", [](AppEnv *, const AppServices &, const QJsonObject &, const QString &,
                                        const QString &) -> IFlowCommand * { return nullptr; });

    dbtest::LogCapture capture;
    std::unique_ptr<IFlowCommand> command(
        FlowCommandsFactory::create("scripted", nullptr, AppServices{}, {{"a", 1}}, "order_flow", "E1"));
    QVERIFY(dynamic_cast<ScriptedCommand *>(command.get()));
    command->initializeRecord();
    QCOMPARE(journal().first().flow + "/" + journal().first().entity + "/" + journal().first().args,
             QStringLiteral("order_flow/E1/{\"a\":1}"));
    // A registered creator is used without any log record, so the single record counted at the end
    // belongs to the null creator.
    QVERIFY(dbtest::LogCapture::records().isEmpty());

    std::unique_ptr<IFlowCommand> fallback(
        FlowCommandsFactory::create("null", nullptr, AppServices{}, {}, "order_flow", "E1"));
    QVERIFY(dynamic_cast<UnknownFlowCommand *>(fallback.get()));
    QCOMPARE(dbtest::LogCapture::records().size(), 1);
}

QTEST_GUILESS_MAIN(TstFlowCommandJournal)
#include "tst_flowcommandjournal.moc"
