#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSqlRecord>
#include <QString>

// One row of the do/undo journal `flow_commands_hash` as the reader gives
// it. NULL error texts read as empty; a `flow_args` text that is not a JSON
// object reads as an empty object.
class FlowCommandHash
{
public:
    QString errorMessage;
    QString errorDescription;
    QString commandName;
    QJsonObject flowArgs;
    bool isFinished = false;

    void fromRow(const QSqlRecord &row);
};

// The questions a flow asks the do/undo journal. Called on the GUI thread
// the query runs on the global pool; on any other thread at once on that
// thread's connection. A failing query is logged and answers as an empty
// journal would.
class FlowHashReader
{
public:
    FlowHashReader() = default;

    // The rows of that flow and entity that have not finished (never run to
    // success, or whose last run answered an error), in database order.
    static QFuture<QList<FlowCommandHash>> getFailedCommands(const QString &flowName, const QString &entityUuid);
    // Whether that flow has any row, finished or not, for that entity.
    static QFuture<bool> containsFlowHash(const QString &flowName, const QString &entityUuid);
};
