#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QThread>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "appcore/appenv.h"
#include "models/modelswap.h"
#include "pages/kitchenfilter.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/resultcolumns.h"

// The lists of the kitchen screens (department columns and their dishes,
// order cards and their dishes, the dish grid, modifications, recipes) are
// list models filled from one SQL statement each. They share this template.
//
// Flags:
// - enabled: a refresh request starts a refresh at once; when clear, the
//   request only marks the model as needing an update, and switching it on
//   again runs that one refresh (the child lists of a hidden screen wait so);
// - needs-update: a request arrived while the model was off;
// - updating: a refresh is being filled or announced (the recipe models
//   only); a request is then postponed by the model.
//
// Threads. A model lives on the GUI thread. A refresh asked for there runs
// its statement and builds the new rows together on one thread of the
// global pool, and ModelSwap swaps them in on the GUI thread inside the
// notifications the model sends (a reset by default), so that data() and
// rowCount() there never see a list being rebuilt. The rows are never built
// on the GUI thread, however fast the statement ends: the notifications
// always come on a later turn of the GUI event loop, never inside update(),
// and a request made from inside them (the recipe list's postponed one)
// never meets the model's mutex still held by the fill that sent them. A
// model created inside another model's fill step, on a pool thread, runs its
// first statement and fills itself at once on that thread, before it is
// moved to the GUI thread.
//
// Lifetime. The continuations of a statement hold the model's core (its
// mutex and an alive flag), never the model alone: a fill runs under the
// mutex and only while the model is alive, and the model's destructor marks
// it dead under the same mutex, so a query still in flight when the model
// goes is dropped. A fill whose statement was issued before the last filled
// one is dropped too: the later one already reflects every change.
//
// Lock order: a parent model's mutex before its children's.
struct ViewModelCore
{
    QMutex mutex;
    // Guarded by the mutex.
    bool alive = true;
    quint64 filled = 0;
    // Tickets of the statements issued.
    std::atomic<quint64> issued{0};
};

// The log record of a failed statement: the exception's message and
// description, each quoted, at the model's level, with the model's source
// file name.
class ViewModelFailure
{
public:
    ViewModelFailure(const char *sourcePath, int level);
    void operator()(const AppException &e) const;

private:
    QByteArray m_file;
    int m_level;
};

// The part of the template that does not depend on the row type.
class ViewModelBase : public QAbstractListModel
{
public:
    ~ViewModelBase() override;

    // The refresh request: runs templateUpdate() when the model is on and
    // not updating; marks it as needing an update when it is off.
    void update();

    // The model's refresh: builds its statement and starts it.
    virtual void templateUpdate() = 0;

    // Switching on runs the one refresh that was asked for while the model
    // was off; switching off does not stop a refresh already running.
    void switchOn();
    void switchOff();

    bool isEnabled() const { return m_enabled.load(); }
    bool needsUpdate() const { return m_needsUpdate.load(); }
    bool isUpdating() const { return m_updating.load(); }
    // Whether every statement issued so far has been filled in (waits for a
    // fill in progress). Any thread.
    bool isSettled() const;

    // Refreshes the model, on its own thread, when the environment's
    // tablesChanged names the table of one of the entity types.
    template<typename... Types>
    void watchTables(const AppEnv *env)
    {
        static const TableSet watched{Types::staticTableName...};
        QObject::connect(env, &AppEnv::tablesChanged, this, [this](const TableSet &tables) {
            if (tables.intersects(watched))
                update();
        });
    }

    // Retires a child model: switched off at once, deleted on its own
    // thread by a timer there no sooner than one second later, and not
    // while it is updating. Any thread.
    static void retire(ViewModelBase *child);

    // Moves an object made on a pool thread to the application's thread.
    static void moveToAppThread(QObject *object);

    // Runs `work` on the global thread pool when called on the
    // application's thread, at once on the calling thread otherwise (a child
    // model built inside its parent's fill step).
    static void runOffGuiThread(std::function<void()> work);

protected:
    ViewModelBase(bool enabled, QObject *parent);

    // After it returns no continuation touches the model any more. Every
    // instance calls it first in its destructor.
    void shutdown();

    std::shared_ptr<ViewModelCore> m_core;
    std::atomic<bool> m_enabled;
    std::atomic<bool> m_needsUpdate{false};
    std::atomic<bool> m_updating{false};

private:
    void deleteWhenIdle();
};

// The child models of a model, one per key of its rows (a department's
// dishes, an order's dishes, a dish's modifications, a recipe's items).
// Used under the owning model's mutex: the fill step creates and retires
// them, the switches walk them.
template<typename Key, typename Child>
class ChildModels
{
public:
    // The child of `key`; made by `make` on first use and moved to the
    // application's thread.
    template<typename Make>
    Child *get(const Key &key, Make make)
    {
        const auto it = m_children.constFind(key);
        if (it != m_children.cend())
            return it.value();
        Child *child = make();
        ViewModelBase::moveToAppThread(child);
        m_children.insert(key, child);
        return child;
    }

    Child *value(const Key &key) const { return m_children.value(key, nullptr); }
    bool contains(const Key &key) const { return m_children.contains(key); }
    qsizetype size() const { return m_children.size(); }
    QList<Child *> all() const { return m_children.values(); }

    // Retires every child whose key is not in `keep`; returns their keys.
    QList<Key> retireExcept(const QSet<Key> &keep)
    {
        QList<Key> gone;
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (keep.contains(it.key())) {
                ++it;
                continue;
            }
            gone.append(it.key());
            ViewModelBase::retire(it.value());
            it = m_children.erase(it);
        }
        return gone;
    }

    // Deletes every child (the owner's destructor, on the children's
    // thread).
    void deleteAll()
    {
        const QHash<Key, Child *> children = std::exchange(m_children, {});
        for (Child *child : children)
            delete child;
    }

private:
    QHash<Key, Child *> m_children;
};

// List model template over a row record.
template<typename Row>
class AbstractViewModel : public ViewModelBase
{
public:
    using Rows = QList<Row>;
    using Swap = ModelSwap<Rows>;
    using Notifier = typename Swap::Notifier;
    using Commit = typename Swap::Commit;

    ~AbstractViewModel() override { shutdown(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        Q_UNUSED(parent);
        return int(m_rows.current().size());
    }

    // A copy of the rows, from any thread (the views' rows on the model's
    // thread, the latest filled rows elsewhere).
    Rows rows() const { return m_rows.current(); }

protected:
    explicit AbstractViewModel(bool enabled, QObject *parent = nullptr)
        : ViewModelBase(enabled, parent)
        , m_rows(this, [this](const Rows &, const Rows &, const Commit &commit) {
            beginResetModel();
            commit();
            endResetModel();
        })
    {
    }

    // The row of a valid index into the views' rows, or nullptr (data()).
    const Row *viewRow(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() < 0 || index.column() < 0)
            return nullptr;
        const Rows &list = m_rows.view();
        if (index.row() >= list.size())
            return nullptr;
        return &list.at(index.row());
    }

    const Rows &viewRows() const { return m_rows.view(); }

    // Announces a refresh by the change in the number of rows instead of a
    // reset: rows added or removed at the top (a list that shrank by one
    // row is reset), then every row marked changed; `finished` runs last.
    Notifier countChangeNotifier(std::function<void()> finished)
    {
        return [this, finished = std::move(finished)](const Rows &before, const Rows &after,
                                                      const Commit &commit) {
            const int d = int(after.size()) - int(before.size());
            if (d > 0) {
                beginInsertRows(QModelIndex(), 0, d - 1);
                commit();
                endInsertRows();
            } else if (d < -1) {
                beginRemoveRows(QModelIndex(), 0, -d - 1);
                commit();
                endRemoveRows();
            } else if (d == -1) {
                beginResetModel();
                commit();
                endResetModel();
            } else {
                commit();
            }
            const int n = int(after.size());
            if (n > 0)
                Q_EMIT dataChanged(index(0, 0), index(n - 1, 0));
            if (finished)
                finished();
        };
    }

    // Runs the statement (values bound in order). Off the GUI thread (see
    // runOffGuiThread()) and under the model's mutex, `build` makes the new rows
    // from the result (creating child models as needed); the rows are swapped in on
    // the model's thread inside `notifier` (a reset when empty); then
    // `after` runs, still under the mutex, with the new rows (retiring the
    // children no longer listed: their retirement is posted after the swap,
    // so the views never hold a retired child). A failure is logged by
    // `failure` and changes nothing.
    template<typename Build>
    void runQuery(const QString &sql, const QVariantList &values, Build build,
                  const ViewModelFailure &failure, Notifier notifier = {},
                  std::function<void(const Rows &)> after = {})
    {
        auto fill = fillStep(std::move(build), std::move(notifier), std::move(after));
        // Off the GUI thread the statement ends before exec() returns, so the
        // fill step follows at once on the same thread.
        runOffGuiThread([sql, values, fill = std::move(fill), failure]() {
            chain(AsyncSQLQuery::exec(sql, values)).then(fill).onFailed([failure](const AppException &e) {
                failure(e);
            });
        });
    }

    // The fill step of runQuery() with records already read (a parent that
    // read its new children's rows together with its own): takes a ticket
    // and fills at once on the calling thread.
    template<typename Build>
    void fillWithRecords(const SqlResult &records, Build build, Notifier notifier = {},
                         std::function<void(const Rows &)> after = {})
    {
        fillStep(std::move(build), std::move(notifier), std::move(after))(records);
    }

    // The fill step of refreshRows() with records already read.
    template<typename RowOf>
    void fillRowsWith(const SqlResult &records, RowOf rowOf, Notifier notifier = {},
                      std::function<void(const Rows &)> after = {}, std::function<void()> filling = {})
    {
        fillWithRecords(records, rowBuilder(std::move(rowOf), std::move(filling)), std::move(notifier),
                        std::move(after));
    }

    // The one refresh step of the kitchen lists: runs the statement and,
    // off the GUI thread, makes each record a row with `rowOf` (a record it
    // answers no row for is left out; it may create the row's child model;
    // it may take the result's ResultColumns as a second argument),
    // then swaps the rows in and runs `after` as runQuery() does. `filling`
    // runs first in the fill step, before any row is made.
    template<typename RowOf>
    void refreshRows(const KitchenStatement &statement, RowOf rowOf, const ViewModelFailure &failure,
                     Notifier notifier = {}, std::function<void(const Rows &)> after = {},
                     std::function<void()> filling = {})
    {
        runQuery(statement.sql, statement.values, rowBuilder(std::move(rowOf), std::move(filling)), failure,
                 std::move(notifier), std::move(after));
    }

private:
    // The step that makes the rows of a result and swaps them in, under the
    // model's mutex and only while the model is alive; a fill whose ticket
    // is older than the last filled one is dropped.
    template<typename Build>
    std::function<void(const SqlResult &)> fillStep(Build build, Notifier notifier,
                                                    std::function<void(const Rows &)> after)
    {
        const quint64 ticket = ++m_core->issued;
        std::shared_ptr<ViewModelCore> core = m_core;
        return [this, core, ticket, build = std::move(build), notifier = std::move(notifier),
                after = std::move(after)](const SqlResult &result) {
            QMutexLocker lock(&core->mutex);
            if (!core->alive || ticket < core->filled)
                return;
            core->filled = ticket;
            Rows next = build(result);
            m_rows.replace(next, notifier);
            if (after)
                after(next);
        };
    }

    template<typename RowOf>
    static auto rowBuilder(RowOf rowOf, std::function<void()> filling)
    {
        return [rowOf = std::move(rowOf), filling = std::move(filling)](const SqlResult &result) {
            if (filling)
                filling();
            Rows rows;
            rows.reserve(result.size());
            ResultColumns columns;
            for (const QSqlRecord &record : result) {
                std::optional<Row> row;
                if constexpr (std::is_invocable_v<RowOf &, const QSqlRecord &, ResultColumns &>)
                    row = rowOf(record, columns);
                else
                    row = rowOf(record);
                if (row)
                    rows.append(std::move(*row));
            }
            return rows;
        };
    }

private:
    Swap m_rows;
};

// The keys of a list of rows.
template<typename Key, typename Row, typename KeyOf>
QSet<Key> keysOf(const QList<Row> &rows, KeyOf keyOf)
{
    QSet<Key> keys;
    keys.reserve(rows.size());
    for (const Row &row : rows)
        keys.insert(keyOf(row));
    return keys;
}
