#pragma once

#include <QJSValue>
#include <QList>
#include <QMetaType>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

// The result list of a flow.
//   element 0: the error message shown to the user; an empty string, any
//              other value that is false in script terms (false, 0, null,
//              undefined) or a missing element means success;
//   element 1: the error's description, when there is an error;
//   further:   the flow's result values, if any.
// Registered as a meta-type so that futures and shared promises of it can
// cross queued signal connections.
class FlowResult : public QList<QJSValue>
{
public:
    FlowResult() = default;
    FlowResult(const QList<QJSValue> &list) // NOLINT: converts from the plain list
        : QList<QJSValue>(list)
    {
    }
    FlowResult(std::initializer_list<QJSValue> values)
        : QList<QJSValue>(values)
    {
    }

    // Element 0 as text, or empty when the list is empty.
    QString errorMessage() const;
    // Element 1 as text, or empty when the list has fewer than two elements.
    QString errorDescription() const;
    // True when element 0 exists and is truthy in script terms.
    bool isError() const;

    // Registers FlowResult and the shared promise of it by name (idempotent).
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(FlowResult)
Q_DECLARE_METATYPE(QSharedPointer<QPromise<FlowResult>>)
