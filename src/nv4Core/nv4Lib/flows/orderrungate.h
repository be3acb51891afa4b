#pragma once

#include <QFuture>
#include <QJSValue>
#include <QList>
#include <QString>

#include <functional>

// Keeps the runs of one command for one order apart: a run starts only once
// every earlier run of the same command for the same order has finished, so
// that it sees what those runs wrote (a second put-to-work of an order finds
// its dishes already in work and prints nothing again). Runs for other
// orders, or of other commands, go side by side. Nothing waits on a thread:
// a run that has to wait is chained after the one before it.
namespace OrderRunGate {

// Starts `start` now, or once the earlier runs of (`command`, `orderUuid`)
// have finished; the future finishes with the run's result. `start` must
// return at once (its work runs on the pool). A run whose future is
// cancelled answers ["Команда прервана", command].
QFuture<QList<QJSValue>> run(const QString &command, const QString &orderUuid,
                             std::function<QFuture<QList<QJSValue>>()> start);

// How many (command, order) pairs have a run in progress or waiting.
int busyCount();

} // namespace OrderRunGate
