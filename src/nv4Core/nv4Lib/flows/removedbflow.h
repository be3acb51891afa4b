#pragma once

#include "appcore/appservices.h"
#include "flows/iflow.h"

// "remove_db": wipes the terminal's local data on the calling thread (the
// interface's); the future run() returns gives the answer once the log's
// tables have been dropped on the log writer's thread, which this thread
// does not wait for:
//  1. stops the 24 services in the record's order, then waits (turning the
//     event loop, at most flowWaitMs) for the flows still running; no new
//     flow starts meanwhile, nor a second reset (AppEnv::flowGate);
//  2. empties the session (AppEnv::reset(), which emits logOut());
//  3. drops the log database's tables (on the log writer's thread, waited
//     for within its bound, the busy time-out), then the main database's,
//     each all or nothing: unsent outbox rows go too, the one place where
//     they do;
//  4. tells the server that this terminal stops synchronising (not
//     awaited: the answer and its failure are not looked at);
//  5. starts the log, database, configuration, user-rights and business-rule
//     services again, which rebuild both databases and reload the empty
//     configuration; the other nineteen stay stopped.
// Answers [false]. A step that fails (flows that do not end in time, a drop
// that fails, a rebuild that fails) ends the wiping there, is logged and
// answers [message, description]; the five services are started again all
// the same, so that the program keeps working on the data it still has.
// Never run for another terminal.
class RemoveDbFlow : public IFlow
{
public:
    RemoveDbFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // How long the reset waits for the flows still running (a server
    // request may take 30 s).
    static constexpr int flowWaitMs = 35000;

private:
    AppServices m_services;
};
