#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include "models/modelswap.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

// The result of the reload and purge slots of the list models.
using VoidFuture = FutureChain<void>;

// Base of the list models of the reference data (legal entities, order
// statuses, departments, menu, users, shifts, discounts, recipes, ...).
// Each model holds the rows of one table as entity records, serves them to
// views through named roles and to the rest of the program through lookups,
// reloads itself with update() and purges old rows of its table with
// removeOldEntity().
//
// Both operations return a VoidFuture that finishes normally also when the
// statement fails: the failure is logged as one critical record
//   [MODEL][<TAG>] op=<load|remove|save> status=error msg="..." desc="..."
// and the model keeps its rows. Exceptions outside the AppException family
// pass through to the caller's chain.
//
// Concrete models derive from EntityListModel<Record> below, not from this
// class directly.
class EntityModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit EntityModel(QObject *parent = nullptr);
    ~EntityModel() override;

    // The class name without its "Model" ending, in capitals
    // (LEGALENTITY for LegalEntityModel).
    QString tag() const;

public Q_SLOTS:
    virtual VoidFuture update(QString uuid) = 0;
    VoidFuture update();
    virtual VoidFuture removeOldEntity(int day) = 0;
    VoidFuture removeOldEntity();

public:
    // The failure handler of the model's futures: writes the error record
    // for one operation ("load", "remove", "save"). It holds no pointer to
    // the model, so it can outlive it. Use with QFuture::onFailed.
    class FailureLog
    {
    public:
        FailureLog(QString tag, QByteArray sourceFile, QString op);
        void operator()(const AppException &e) const;

    private:
        QString m_tag;
        QByteArray m_sourceFile;
        QString m_op;
    };

    // The failure handler for `op` of this model.
    FailureLog failureLog(const QString &op) const;

protected:
    // Runs a purge statement (values bound in order). Nothing in memory
    // changes; the future finishes when the statement has run or its
    // failure has been logged as op=remove.
    VoidFuture purge(const QString &sql, const QVariantList &values = {});

    // The base name of the concrete model's source file, as log records
    // carry it.
    void setSourceFile(const char *path);

private:
    QByteArray m_sourceFile;
};

// The rows of a model without an index: the records in the order of the
// model's statement. A model that keeps an index beside the list declares
// its own rows type with the same members and fills the index in append();
// for example, an id index in which the last row with an id wins:
//
//     struct DepartmentRows {
//         QList<Department> list;
//         QHash<int, qsizetype> byId;
//         void append(const Department &d) { byId.insert(d.id, list.size()); list.append(d); }
//     };
template<typename Record>
struct EntityRows
{
    QList<Record> list;
    void append(const Record &record) { list.append(record); }
};

// The family's list model over one record type.
//
// A concrete model declares itself like this:
//
//     class LegalEntityModel : public EntityListModel<LegalEntity>
//     {
//         Q_OBJECT
//     public:
//         explicit LegalEntityModel(QObject *parent = nullptr);  // defined in the .cpp
//         QVariant data(const QModelIndex &index, int role) const override;
//         QHash<int, QByteArray> roleNames() const override;
//         LegalEntity byId(int id) const
//         { return firstWhere([id](const LegalEntity &e) { return e.id == id; }); }
//     public Q_SLOTS:
//         VoidFuture update(QString uuid = QString()) override
//         { Q_UNUSED(uuid); return load(QStringLiteral("SELECT * FROM legal_entity ...")); }
//         VoidFuture removeOldEntity(int day = 0) override
//         { Q_UNUSED(day); return purge(QStringLiteral("DELETE FROM legal_entity WHERE ...")); }
//     };
//
// - The constructor of the base records the source file of the code that
//   calls it (the concrete constructor): define that constructor in the
//   model's .cpp so that log records name that file.
// - The tag of the log records comes from the class name.
// - data() reads viewRows() (the model's thread, where views call it);
//   lookups use rows(), at(), firstWhere(), indexWhere() or current(),
//   which are safe from any thread and return copies.
// - load() runs the statement through AsyncSQLQuery (on the pool when called
//   on the GUI thread, at once on any other thread), builds the new rows on
//   the thread that ran it with Record::fromRow and Rows::append, publishes
//   them (lookups see them when the future finishes) and replaces the
//   views' rows on the model's thread inside one beginResetModel/
//   endResetModel. A failed statement logs op=load, sends no reset and keeps
//   the rows.
// - Models that change single rows (insert) use modifyRows(), which takes
//   the same path.
template<typename Record, typename Rows = EntityRows<Record>>
class EntityListModel : public EntityModel
{
public:
    using RecordType = Record;
    using RowsType = Rows;

    // `callerFile` defaults to the file of the derived model's constructor.
    explicit EntityListModel(QObject *parent = nullptr, const char *callerFile = __builtin_FILE())
        : EntityModel(parent)
        , m_rows(this, [this](const Rows &, const Rows &, const std::function<void()> &commit) {
            beginResetModel();
            commit();
            endResetModel();
        })
    {
        setSourceFile(callerFile);
    }

    // The number of rows: on the model's thread as the views were told,
    // elsewhere as last published.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        Q_UNUSED(parent);
        return int(m_rows.current().list.size());
    }

    // A copy of the rows (and index), from any thread.
    Rows current() const { return m_rows.current(); }
    QList<Record> rows() const { return m_rows.current().list; }

    // A copy of the record at `row`; a default record outside the rows.
    Record at(int row) const
    {
        const QList<Record> list = rows();
        if (row < 0 || row >= list.size())
            return Record();
        return list.at(row);
    }

    // A copy of the first record, from row 0, that `match` accepts; a
    // default record when none does.
    template<typename Predicate>
    Record firstWhere(Predicate match) const
    {
        const QList<Record> list = rows();
        for (const Record &record : list) {
            if (match(record))
                return record;
        }
        return Record();
    }

    // The row of the first record that `match` accepts, or -1.
    template<typename Predicate>
    int indexWhere(Predicate match) const
    {
        const QList<Record> list = rows();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (match(list.at(i)))
                return int(i);
        }
        return -1;
    }

protected:
    // The rows the views see. The model's thread only (data()).
    const Rows &viewRows() const { return m_rows.view(); }

    // Reloads every row with the statement (values bound in order).
    VoidFuture load(const QString &sql, const QVariantList &values = {})
    {
        return chain(m_rows
            .load(AsyncSQLQuery::exec(sql, values),
                  [](const SqlResult &result) {
                      Rows rows;
                      for (const QSqlRecord &row : result) {
                          Record record;
                          record.fromRow(row);
                          rows.append(record);
                      }
                      return rows;
                  }))
            .onFailed(failureLog(QStringLiteral("load")));
    }

    // Applies `change` (called with a Rows&) to the latest rows, under the
    // model's lock, and shows the result in one reset. Any thread.
    template<typename Change>
    void modifyRows(Change &&change)
    {
        m_rows.modify(std::forward<Change>(change));
    }

    ModelSwap<Rows> &swap() { return m_rows; }

private:
    ModelSwap<Rows> m_rows;
};
