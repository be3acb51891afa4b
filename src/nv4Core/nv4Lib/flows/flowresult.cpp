/*
 * Reads a flow's result list by position; the accessors check the length first, so a short list
 * yields empty text or no error instead of an out-of-range access.
 */
#include "flowresult.h"

QString FlowResult::errorMessage() const
{
    return isEmpty() ? QString() : at(0).toString();
}

QString FlowResult::errorDescription() const
{
    return size() < 2 ? QString() : at(1).toString();
}

bool FlowResult::isError() const
{
    return !isEmpty() && at(0).toBool();
}

void FlowResult::registerMetaTypes()
{
    static const bool once = [] {
        qRegisterMetaType<FlowResult>("FlowResult");
        qRegisterMetaType<QSharedPointer<QPromise<FlowResult>>>(
            "QSharedPointer<QPromise<FlowResult>>");
        return true;
    }();
    Q_UNUSED(once);
}
