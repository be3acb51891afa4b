#include "orderrungate.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QSharedPointer>

#include <atomic>

#include "flows/flowsteps.h"

namespace {

// The last run of a key: others queue behind its `done`.
struct GateTail
{
    QFuture<void> done;
    quint64 ticket = 0;
};

struct GateTable
{
    QMutex mutex;
    QHash<QString, GateTail> tails;
    quint64 tickets = 0;
};

GateTable &gateTable()
{
    static GateTable table;
    return table;
}

// Ends one run: the next run of its key may start, and the key is
// forgotten when no run follows.
class GateRelease
{
public:
    GateRelease(QString key, quint64 ticket)
        : m_key(std::move(key))
        , m_ticket(ticket)
    {
        m_done.start();
    }

    QFuture<void> future() { return m_done.future(); }

    void operator()()
    {
        if (m_released.exchange(true))
            return;
        {
            GateTable &table = gateTable();
            QMutexLocker lock(&table.mutex);
            const auto it = table.tails.find(m_key);
            if (it != table.tails.end() && it->ticket == m_ticket)
                table.tails.erase(it);
        }
        m_done.finish();
    }

private:
    QString m_key;
    quint64 m_ticket;
    QPromise<void> m_done;
    std::atomic_bool m_released{false};
};

} // namespace

namespace OrderRunGate {

QFuture<QList<QJSValue>> run(const QString &command, const QString &orderUuid,
                             std::function<QFuture<QList<QJSValue>>()> start)
{
    const QString key = command + QLatin1Char('\n') + orderUuid;
    QSharedPointer<GateRelease> release;
    QFuture<void> before;
    {
        GateTable &table = gateTable();
        QMutexLocker lock(&table.mutex);
        const auto it = table.tails.constFind(key);
        if (it != table.tails.constEnd())
            before = it->done;
        const quint64 ticket = ++table.tickets;
        release = QSharedPointer<GateRelease>::create(key, ticket);
        table.tails.insert(key, GateTail{release->future(), ticket});
    }

    // Through a future even when nothing runs before, so that a start that
    // throws still lets the runs behind it go.
    if (!before.isValid())
        before = QtFuture::makeReadyFuture();
    QFuture<QList<QJSValue>> running =
        chain(before).then(QtFuture::Launch::Sync, [start] { return start(); }).unwrap();

    return chain(running)
        .then(QtFuture::Launch::Sync,
              [release](QFuture<QList<QJSValue>> finished) {
                  (*release)();
                  return finished.result();
              })
        .onCanceled([release, command]() -> QList<QJSValue> {
            (*release)();
            return QList<QJSValue>{QJSValue(FlowSteps::tr("Команда прервана")), QJSValue(command)};
        });
}

int busyCount()
{
    GateTable &table = gateTable();
    QMutexLocker lock(&table.mutex);
    return int(table.tails.size());
}

} // namespace OrderRunGate
