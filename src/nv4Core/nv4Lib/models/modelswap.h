#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// Runs a model's pending view replacements on the model's thread. A child of
// the model, so it follows the model's thread; the queued call carries no
// data (the replacements wait in the swap's locked state).
class ModelSwapRelay : public QObject
{
    Q_OBJECT
public:
    ModelSwapRelay(QObject *model, std::function<void()> drain);

    // Any thread: asks the model's thread to drain the pending replacements.
    void post();

private Q_SLOTS:
    void drainPending();

private:
    std::function<void()> m_drain;
};

// Thread-safe replacement of a list model's data.
//
// Every list model of the program (the reference lists of the environment,
// the kitchen view models) loads its rows off the GUI thread and must never
// let a view see a half-built list, nor let a lookup from a pool thread read
// a list while it is being replaced. ModelSwap<Data> is the one mechanism
// they share. `Data` is everything the model serves, built together: the
// rows and any index beside them (for example a struct holding a QList and a
// QHash from id to row). It must be copyable; Qt's implicitly shared
// containers make the copies cheap.
//
// Two copies of the data are kept:
//
// - the published copy, guarded by a mutex: replaced at once, on the thread
//   that loaded the rows, by replace(), modify() and load();
// - the view copy, owned by the model's thread: replaced only there, inside
//   the notifications that views must see (beginResetModel/endResetModel by
//   default, or whatever the notifier sends), in the order of publication.
//
// When the writer already runs on the model's thread, the view copy is
// replaced inline, before the call returns. Otherwise the replacement waits
// in the locked state and a queued call on a small relay object (a child of
// the model, so it follows the model's thread) has the model's thread apply
// the waiting replacements in order; the call goes with the model when the
// model is destroyed first.
//
// Readers:
// - current(): on the model's thread the view copy (so rowCount(), data()
//   and lookups there agree with what the views were told); on any other
//   thread a copy of the published data taken under the lock.
// - view(): the view copy by reference, without a copy; model thread only
//   (rowCount() and data() of the model).
// - published(): a copy of the latest published data, from any thread.
//
// Futures: load() returns a future that finishes when the loaded data has
// been published (lookups on other threads already see it). It never waits
// for the model's thread, so a thread that blocks on it cannot deadlock the
// GUI event loop, at start-up or at quit. The view copy follows on the
// model's next turn of its event loop; a continuation bound to the model's
// thread (QFuture::then(context, ...)) runs after it, because the
// replacement was posted first. Code on the model's thread that blocks on
// such a future (it should not) still reads the old view copy until its
// event loop turns; published() gives it the new data at once.
//
// Lifetime: continuations hold only the shared state, never the model. Once
// the model (and with it its ModelSwap member) is destroyed, publications
// are dropped and the futures still finish normally.
//
// Overlapping loads: every write takes a ticket when it starts (load() when
// it is called, replace() and modify() at once). A load that finishes after
// a write that started later is dropped: the later write already reflects
// every change the earlier load was started for.
//
// Usage inside a QAbstractListModel subclass:
//
//     struct Rows { QList<Dish> list; QHash<int, qsizetype> byId; };
//
//     class DishModel : public QAbstractListModel {
//         ModelSwap<Rows> m_rows{this, [this](const Rows &, const Rows &,
//                                             const std::function<void()> &commit) {
//             beginResetModel();
//             commit();
//             endResetModel();
//         }};
//     public:
//         int rowCount(const QModelIndex & = {}) const override
//         { return m_rows.current().list.size(); }
//         QFuture<void> reload()
//         {
//             return m_rows.load(AsyncSQLQuery::exec(sql), [](const SqlResult &r) {
//                 Rows rows;              // runs on the thread that ran the query
//                 for (const QSqlRecord &rec : r) { ... }
//                 return rows;
//             });
//         }
//     };
//
// The notifier runs on the model's thread with the data before and after;
// it must call commit() exactly once, between the notifications it sends
// (a model announcing row insertions and removals instead of a reset
// compares the two). It must not be empty. The builders of load() and the
// change functions of modify() must not touch the model object: they may
// run after it is gone.
template<typename Data>
class ModelSwap
{
public:
    using Commit = std::function<void()>;
    using Notifier = std::function<void(const Data &before, const Data &after, const Commit &commit)>;

    // Construct on the model's thread.
    ModelSwap(QObject *model, Notifier notifier, Data initial = Data())
        : m_state(std::make_shared<State>())
    {
        m_state->notifier = std::move(notifier);
        m_state->published = initial;
        m_state->view = std::move(initial);
        std::weak_ptr<State> weak = m_state;
        m_state->relay = new ModelSwapRelay(model, [weak]() {
            if (std::shared_ptr<State> state = weak.lock())
                drain(state);
        });
        m_state->model.store(model);
    }

    // Destroyed on the model's thread, before the model's QObject part.
    ~ModelSwap()
    {
        ModelSwapRelay *relay = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->model.store(nullptr);
            relay = std::exchange(m_state->relay, nullptr);
            m_state->pending.clear();
        }
        // Takes any queued call with it.
        delete relay;
    }

    ModelSwap(const ModelSwap &) = delete;
    ModelSwap &operator=(const ModelSwap &) = delete;

    // The view copy on the model's thread, the published copy elsewhere.
    Data current() const
    {
        if (onModelThread())
            return m_state->view;
        return published();
    }

    // The view copy, by reference. Model thread only.
    const Data &view() const { return m_state->view; }

    // A copy of the latest published data, from any thread.
    Data published() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->published;
    }

    // Publishes `next` and has the model's thread show it. Any thread.
    void replace(Data next, Notifier notifier = {})
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        const quint64 ticket = ++m_state->lastTicket;
        publishLocked(m_state, std::move(lock), ticket, std::move(next), std::move(notifier));
    }

    // Applies `change` (called with a Data&) to a copy of the latest
    // published data and publishes the result. The change runs under the
    // lock: it must not call the model's readers. Any thread.
    template<typename Change>
    void modify(Change &&change, Notifier notifier = {})
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        Data next = m_state->published;
        std::forward<Change>(change)(next);
        const quint64 ticket = ++m_state->lastTicket;
        publishLocked(m_state, std::move(lock), ticket, std::move(next), std::move(notifier));
    }

    // When `source` finishes, runs `build` (callable with the source's
    // result, returning Data) on the thread that finished it and publishes
    // the result. A failure or cancellation of `source` passes into the
    // returned future and publishes nothing.
    template<typename T, typename Build>
    QFuture<void> load(QFuture<T> source, Build build, Notifier notifier = {})
    {
        quint64 ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            ticket = ++m_state->lastTicket;
        }
        std::shared_ptr<State> state = m_state;
        return chain(source).then([state, ticket, build = std::move(build),
                            notifier = std::move(notifier)](const T &result) {
            Data next = build(result);
            std::unique_lock<std::mutex> lock(state->mutex);
            publishLocked(state, std::move(lock), ticket, std::move(next), notifier);
        });
    }

private:
    struct Pending
    {
        quint64 seq;
        Data data;
        Notifier notifier;
    };

    struct State
    {
        mutable std::mutex mutex;
        // Cleared, under the mutex, when the model goes.
        std::atomic<QObject *> model{nullptr};
        // Guarded by the mutex.
        ModelSwapRelay *relay = nullptr;
        std::deque<Pending> pending;
        Data published;
        quint64 lastTicket = 0;      // last ticket handed out
        quint64 publishedTicket = 0; // ticket of the published data
        quint64 publishedSeq = 0;    // count of publications
        // Set once at construction.
        Notifier notifier;
        // The model's thread only.
        Data view;
        quint64 viewSeq = 0;
    };

    bool onModelThread() const
    {
        QObject *model = m_state->model.load();
        return model && QThread::currentThread() == model->thread();
    }

    static void publishLocked(const std::shared_ptr<State> &state, std::unique_lock<std::mutex> lock,
                              quint64 ticket, Data next, Notifier notifier)
    {
        QObject *model = state->model.load();
        if (!model || ticket < state->publishedTicket)
            return;
        state->publishedTicket = ticket;
        state->published = next;
        const quint64 seq = ++state->publishedSeq;
        state->pending.push_back(Pending{seq, std::move(next), std::move(notifier)});
        if (QThread::currentThread() == model->thread()) {
            lock.unlock();
            drain(state);
            return;
        }
        // Posted while the lock is held, so the relay cannot be deleted in
        // between.
        state->relay->post();
    }

    // On the model's thread: applies the pending replacements in order.
    static void drain(const std::shared_ptr<State> &state)
    {
        std::deque<Pending> pending;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            pending.swap(state->pending);
        }
        for (const Pending &p : pending)
            apply(state, p.seq, p.data, p.notifier);
    }

    static void apply(const std::shared_ptr<State> &state, quint64 seq, const Data &next,
                      const Notifier &notifier)
    {
        if (seq <= state->viewSeq)
            return;
        const Data before = state->view;
        bool committed = false;
        const Commit commit = [&]() {
            if (committed)
                return;
            committed = true;
            // A newer replacement applied from inside the notifier wins.
            if (seq > state->viewSeq) {
                state->view = next;
                state->viewSeq = seq;
            }
        };
        const Notifier &notify = notifier ? notifier : state->notifier;
        notify(before, next, commit);
        commit();
    }

    std::shared_ptr<State> m_state;
};
