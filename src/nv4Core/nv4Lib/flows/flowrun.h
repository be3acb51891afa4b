#pragma once

#include "appcore/flowwriter.h"
#include "flows/flowsteps.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/sqltransaction.h"

// The run step every writing flow shares: its work in one transaction on
// the calling thread's connection (BEGIN IMMEDIATE), then what follows a
// commit, or, when anything in between fails, the flow's own failure step
// after the rollback.
namespace FlowRun {

using FlowSteps::Result;

// Begins the transaction and runs `body()`; commits. After the commit,
// `committed()` announces the flow's tables, updates the session and
// answers the flow's result. An AppException from the begin, the body or
// the commit rolls the transaction back, and `failed(e)` writes the flow's
// tagged record and answers (see NV_FLOW_FAILED).
template<typename Body, typename Committed, typename Failed>
Result inTransaction(Body &&body, Committed &&committed, Failed &&failed)
{
    {
        SqlTransaction transaction;
        try {
            transaction.begin();
            body();
            transaction.commit();
        } catch (const AppException &e) {
            // A failed commit has rolled back already; a failed begin has
            // nothing of this flow to roll back.
            if (transaction.isActive())
                transaction.rollback();
            return failed(e);
        }
    }
    return committed();
}

// For flows that ask the server before they write: `prepare()` runs first,
// outside any transaction (its reads and the server's answer, which may take
// as long as the request's time-out), so no write lock is held while the
// server is asked; then `body()` runs in the transaction as above. A failure
// of `prepare()` writes nothing and goes to `failed(e)`.
template<typename Prepare, typename Body, typename Committed, typename Failed>
Result afterPreparing(Prepare &&prepare, Body &&body, Committed &&committed, Failed &&failed)
{
    try {
        prepare();
    } catch (const AppException &e) {
        return failed(e);
    }
    return inTransaction(body, committed, failed);
}

// The same as one task on the environment's flow writer (see FlowWriter),
// after the flows handed to it before; the future is returned at once.
// Only for bodies that wait for nothing but the database.
template<typename Body, typename Committed, typename Failed>
QFuture<Result> onWriter(FlowWriter &writer, Body body, Committed committed, Failed failed)
{
    return writer.run([body = std::move(body), committed = std::move(committed),
                       failed = std::move(failed)]() mutable {
        return inTransaction(body, committed, failed);
    });
}

} // namespace FlowRun

// A flow's failure step, written where it is used so that its record
// carries the flow's own file and function: the record
//   [FLOW][<tag>] status=error msg="..." desc="..."
// at the given level (WARNING, CRITICAL), and the answer
// [message, description].
#define NV_FLOW_FAILED(LEVEL, TAG)                                                                 \
    [](const AppException &nvFlowError_) -> FlowSteps::Result {                                   \
        NV_LOG_##LEVEL("[FLOW][" TAG "] status=error msg=" << nvFlowError_.message()             \
                                                          << " desc=" << nvFlowError_.description()); \
        return FlowSteps::failure(nvFlowError_);                                                   \
    }
