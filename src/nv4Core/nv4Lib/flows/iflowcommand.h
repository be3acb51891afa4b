#pragma once

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "appcore/appservices.h"

class AppEnv;

// A command with a forward operation (templateRun) and a reverse one
// (templateDown) whose outcome is kept in the journal table
// `flow_commands_hash`, one row per journal key (flow name, command name,
// entity uuid). A flow that runs such commands creates the row with
// initializeRecord() before up(); up() then records whether the forward
// operation succeeded (an empty result) or what it answered; the flow can
// later ask FlowHashReader which of its commands for an entity have not
// finished, and drop the rows with deleteCommandRecord().
//
// The journal operations run their statements on the calling thread's own
// connection (inside any transaction open there) and return when they have
// run; a failure is logged and swallowed. up() and down() hand on the
// result list of the operation; their continuations call the command, which
// must therefore live until their futures have finished.
class IFlowCommand
{
public:
    IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args, const QString &flowName,
                 const QString &entityUuid);
    virtual ~IFlowCommand();

    // The command's name as kept in `command_name`.
    virtual QString getName() const = 0;
    // The forward and the reverse operation; each answers a flow result list.
    virtual QFuture<QList<QJSValue>> templateRun() = 0;
    virtual QFuture<QList<QJSValue>> templateDown() = 0;

    // Runs the forward operation and records its outcome in the command's
    // row (finished exactly when the result is empty, else the result's
    // first two elements as error message and description). An AppException
    // of the operation becomes [false, message, description] and leaves the
    // row as it was; any other exception stays in the future.
    QFuture<QList<QJSValue>> up();
    // Runs the reverse operation; the journal is not touched. An
    // AppException becomes [false, what()].
    QFuture<QList<QJSValue>> down();

    // Creates the command's row (arguments as compact JSON, not finished, no
    // error) unless a row with its journal key exists.
    void initializeRecord();
    // Writes the outcome into the command's row; changes nothing when the
    // row does not exist. Empty texts are stored as NULL.
    void writeStatusRecord(const QList<QJSValue> &result, bool finished);
    // Deletes the command's rows for its entity, whichever flow wrote them.
    void deleteCommandRecord();

protected:
    AppEnv *env = nullptr;
    UserAccessService *userAccessService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    AcquiringService *acquiringService = nullptr;
    QJsonObject args;
    QString entityUuid;
    QString flowName;

private:
    Q_DISABLE_COPY(IFlowCommand)
};

// What the factory gives for a name that no command is registered under:
// "UnknowFlowCommand", whose operations answer an empty list at once.
class UnknownFlowCommand : public IFlowCommand
{
public:
    using IFlowCommand::IFlowCommand;

    QString getName() const override;
    QFuture<QList<QJSValue>> templateRun() override;
    QFuture<QList<QJSValue>> templateDown() override;
};
