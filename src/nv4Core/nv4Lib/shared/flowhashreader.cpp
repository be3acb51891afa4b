#include "flowhashreader.h"

#include <QDebug>
#include <QJsonDocument>

#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

namespace {

const QString kFailedCommands = QStringLiteral(
    "SELECT * FROM flow_commands_hash WHERE flow_name=? AND entity_uuid=? AND is_finished=false;");
const QString kContains = QStringLiteral("SELECT 1 FROM flow_commands_hash WHERE flow_name=? AND entity_uuid=?");

QVariant text(const QString &value)
{
    return QVariant(value.isNull() ? QStringLiteral("") : value);
}

// The reader's failure record: the message and the description, quoted,
// each followed by a space.
QString failureText(const AppException &e)
{
    QString record;
    {
        QDebug stream(&record);
        stream << e.message() << e.description();
    }
    return record;
}

} // namespace

void FlowCommandHash::fromRow(const QSqlRecord &row)
{
    commandName = row.value(QStringLiteral("command_name")).toString();
    const QJsonDocument args = QJsonDocument::fromJson(row.value(QStringLiteral("flow_args")).toByteArray());
    flowArgs = args.isObject() ? args.object() : QJsonObject();
    errorMessage = row.value(QStringLiteral("error_message")).toString();
    errorDescription = row.value(QStringLiteral("error_description")).toString();
    isFinished = row.value(QStringLiteral("is_finished")).toBool();
}

QFuture<QList<FlowCommandHash>> FlowHashReader::getFailedCommands(const QString &flowName,
                                                                   const QString &entityUuid)
{
    return chain(AsyncSQLQuery::exec(kFailedCommands, {text(flowName), text(entityUuid)}))
        .then([](const SqlResult &result) {
            QList<FlowCommandHash> list;
            list.reserve(result.size());
            for (const QSqlRecord &row : result) {
                FlowCommandHash hash;
                hash.fromRow(row);
                list.append(hash);
            }
            return list;
        })
        .onFailed([](const AppException &e) {
            Logger::debugInfo(failureText(e), ::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, 1);
            return QList<FlowCommandHash>();
        });
}

QFuture<bool> FlowHashReader::containsFlowHash(const QString &flowName, const QString &entityUuid)
{
    return chain(AsyncSQLQuery::exec(kContains, {text(flowName), text(entityUuid)}))
        .then([](const SqlResult &result) { return !result.isEmpty(); })
        .onFailed([](const AppException &e) {
            Logger::debugInfo(failureText(e), ::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, 1);
            return false;
        });
}
