/*
 * Runs a command's forward or reverse operation and keeps the journal row that tells how the
 * forward one ended. A flow calls initializeRecord() first, because the status write is an UPDATE
 * and creates no row. up() then chains the status write behind the operation, while down() only
 * passes the answer on. The journal methods share the key of command name, flow name and entity
 * uuid, and catch an AppException themselves, so a journal failure of that kind does not replace
 * the operation's result.
 */
#include "iflowcommand.h"

#include <QJsonDocument>
#include <QSqlRecord>

#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/threadstorage.h"

namespace {

// Command name comes first here but second in the INSERT below; the values are bound by position,
// so each caller must follow the order of its own statement.
const QString kFindRow = QStringLiteral(
    "SELECT 1 FROM flow_commands_hash WHERE command_name = ? AND flow_name=? AND entity_uuid=?");
const QString kInsertRow = QStringLiteral(
    "INSERT INTO flow_commands_hash(flow_name, command_name,entity_uuid,flow_args) VALUES(?, ?, ?, ?)");
const QString kWriteStatus = QStringLiteral(
    "UPDATE flow_commands_hash SET error_message=?, error_description=?, is_finished=? "
    "WHERE command_name=? AND flow_name=? AND entity_uuid=?");
// The flow name is left out of the condition on purpose of scope: rows that several flows wrote
// for one command and entity go together.
const QString kDeleteRows = QStringLiteral("DELETE FROM flow_commands_hash WHERE command_name=? AND entity_uuid=?");

// A text as it is bound: never NULL (a null text is the empty text).
QVariant text(const QString &value)
{
    // A null QString would be bound as SQL NULL, and "= NULL" matches no row, so a key with an
    // empty part could be inserted but never found, updated or deleted again.
    return QVariant(value.isNull() ? QStringLiteral("") : value);
}

// An error text as it is stored: NULL when empty.
QVariant errorText(const QString &value)
{
    // Lets a successful run clear the error columns: its empty result gives two empty texts,
    // stored as NULL.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Runs one statement at once on the calling thread's own connection.
SqlResult runHere(const QString &sql, const QVariantList &values)
{
    return AsyncSQLQuery::run(ThreadStorage::instance()->database(), sql, values);
}

QFuture<QList<QJSValue>> readyEmptyList()
{
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}

} // namespace

IFlowCommand::IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                           const QString &flowName, const QString &entityUuid)
    : env(env)
    , userAccessService(services.userAccessService)
    , businessAccessService(services.businessAccessService)
    , kktService(services.kktService)
    , printService(services.printService)
    , acquiringService(services.acquiringService)
    , args(args)
    , entityUuid(entityUuid)
    , flowName(flowName)
{
}

IFlowCommand::~IFlowCommand() = default;

QFuture<QList<QJSValue>> IFlowCommand::up()
{
    // The continuation uses this command, so it has to outlive the returned future. When the
    // operation throws, the continuation is skipped and control goes straight to the failure
    // handler, which is why no status is written then.
    return chain(templateRun())
        .then([this](const QList<QJSValue> &result) {
            // An empty result stores is_finished true and no error; ["No link", "Timeout"] stores
            // false with those two texts as message and description.
            writeStatusRecord(result, result.isEmpty());
            return result;
        })
        .onFailed([](const AppException &e) {
            NV_LOG_WARNING("[FLOW_CMD] op=up status=error msg=" << e.message() << " desc=" << e.description());
            return QList<QJSValue>{QJSValue(false), QJSValue(e.message()), QJSValue(e.description())};
        });
}

QFuture<QList<QJSValue>> IFlowCommand::down()
{
    return chain(templateDown())
        .then([](const QList<QJSValue> &result) { return result; })
        .onFailed([](const AppException &e) {
            NV_LOG_WARNING("[FLOW_CMD] op=down status=error msg=" << e.message() << " desc=" << e.description());
            return QList<QJSValue>{QJSValue(false), QJSValue(QString::fromLatin1(e.what()))};
        });
}

void IFlowCommand::initializeRecord()
{
    try {
        const QString name = getName();
        // An existing row is kept with its arguments and status, so calling this again for the
        // same key neither duplicates the row nor resets its outcome.
        if (!runHere(kFindRow, {text(name), text(flowName), text(entityUuid)}).isEmpty())
            return;
        const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        runHere(kInsertRow, {text(flowName), text(getName()), text(entityUuid), json});
    } catch (const AppException &e) {
        NV_LOG_WARNING("[FLOW_CMD] op=initializeRecord status=error msg=" << e.message()
                                                                          << " desc=" << e.description());
    }
}

void IFlowCommand::writeStatusRecord(const QList<QJSValue> &result, bool finished)
{
    // The sizes are checked because a result may hold no elements or just one; what is missing
    // becomes an empty text.
    const QString message = result.size() >= 1 ? result.at(0).toString() : QString();
    const QString description = result.size() >= 2 ? result.at(1).toString() : QString();
    try {
        // The three new values come first, then the key, in the order of the marks in
        // kWriteStatus.
        runHere(kWriteStatus, {errorText(message), errorText(description), finished, text(getName()),
                               text(flowName), text(entityUuid)});
    } catch (const AppException &e) {
        NV_LOG_WARNING("[FLOW_CMD] op=writeStatusRecord status=error msg=" << e.message()
                                                                           << " desc=" << e.description());
    }
}

void IFlowCommand::deleteCommandRecord()
{
    try {
        runHere(kDeleteRows, {text(getName()), text(entityUuid)});
    } catch (const AppException &e) {
        NV_LOG_WARNING("[FLOW_CMD] op=deleteCommandRecord status=error msg=" << e.message()
                                                                             << " desc=" << e.description());
    }
}

QString UnknownFlowCommand::getName() const
{
    // This text is the command_name part of the journal key; rows stored under it would not be
    // found after a change of spelling.
    return QStringLiteral("UnknowFlowCommand");
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateRun()
{
    // An empty list counts as success, so up() marks an existing row of this command as finished.
    return readyEmptyList();
}

QFuture<QList<QJSValue>> UnknownFlowCommand::templateDown()
{
    return readyEmptyList();
}
