#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QStringList>

namespace testsupport {

// A script callback (`fn`) that records the arguments of each of its calls,
// as texts.
struct ScriptCallbacks
{
    QJSEngine engine;
    QJSValue fn;

    ScriptCallbacks()
    {
        engine.evaluate(QStringLiteral("var calls = [];"));
        fn = engine.evaluate(QStringLiteral(
            "(function() { calls.push(Array.prototype.slice.call(arguments).map(String)); })"));
    }

    // The argument lists of the calls so far, in order.
    QList<QStringList> calls()
    {
        QList<QStringList> out;
        const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
        const int n = calls.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i)
            out << engine.fromScriptValue<QStringList>(calls.property(quint32(i)));
        return out;
    }
};

} // namespace testsupport
