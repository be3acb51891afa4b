#include "applybench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <memory>

#include <sched.h>
#include <sys/types.h>

#include "appcore/appenv.h"
#include "kitchengenerator.h"
#include "services/db/dbservice.h"
#include "services/iservice.h"
#include "services/logic/logicservice.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/threadstorage.h"

namespace applybench {

void say(const QString &key, double value)
{
    static QTextStream stream(stdout);
    stream << key << '\t' << QString::number(value, 'f', 3) << '\n';
    stream.flush();
}

// Every thread of the process (and so every thread it starts later) on the
// first processor it may use.
bool onOneProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            first = cpu;
    }
    if (first < 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    bool all = true;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        all = sched_setaffinity(pid_t(task.toInt()), sizeof one, &one) == 0 && all;
    return all;
}

// Waits for the future with the event loop turning, asleep between events
// (a loop that polls would take the one processor from the applier).
bool waitFor(const QFuture<void> &future, int timeoutMs)
{
    if (future.isFinished())
        return true;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.isFinished();
}

// The dishes of a generated kitchen as the server and the peers send them:
// one JSON object a row, every column.
QJsonArray dishRows(const QSqlDatabase &db, int dishes)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM receipt_item LIMIT ?"));
    q.addBindValue(dishes);
    if (!q.exec())
        throw DBException(q.lastError());
    QJsonArray rows;
    while (q.next()) {
        const QSqlRecord record = q.record();
        QJsonObject row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), QJsonValue::fromVariant(record.value(i)));
        rows.append(row);
    }
    return rows;
}

// Points the workers' connections at another file.
void useFile(const QString &path)
{
    const QString name = QStringLiteral("bench-apply-") + QFileInfo(path).baseName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ThreadStorage::instance()->setDatabase(db);
    }
    QSqlDatabase::removeDatabase(name);
}

// The dishes stored in the file, read on a connection of its own.
int storedDishes(const QString &path)
{
    const QString name = QStringLiteral("bench-apply-count");
    int stored = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM receipt_item")) && q.next())
                stored = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return stored;
}

// The server path on a fresh copy of the empty database: the download's
// table upsert of every dish, on a worker as the server pass runs it. The
// time in seconds, or -1 when not every dish was stored.
double serverPath(const QString &path, const QJsonArray &rows)
{
    useFile(path);
    const TablesUpdater updater(QStringLiteral("[SYNC]"), {QStringLiteral("receipt_item")});
    // A thread of its own (a pool task waited for could run on this one,
    // whose connection is another file's).
    double seconds = 0;
    std::unique_ptr<QThread> worker(QThread::create([&updater, &rows, &seconds] {
        QElapsedTimer timer;
        timer.start();
        try {
            updater.updateTable(QStringLiteral("receipt_item"), rows);
        } catch (const AppException &e) {
            std::fprintf(stderr, "the server path failed: %s\n", qPrintable(e.description()));
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
    }));
    worker->start();
    worker->wait();
    const int stored = storedDishes(path);
    if (stored != rows.size()) {
        std::fprintf(stderr, "the server path stored %d of %lld dishes\n", stored, qlonglong(rows.size()));
        return -1;
    }
    return seconds;
}

// The peer path on a fresh copy: the sets handed to the applier from this
// thread, as a link hands them on, timed until the last is stored.
double peerPath(const QString &path, const QList<QJsonArray> &sets, qsizetype dishes)
{
    useFile(path);
    double seconds = -1;
    {
        AppEnv env;
        LogicService logic(&env);
        EntitiesUpdater updater(&env, &logic);
        QList<QFuture<void>> futures;
        QElapsedTimer timer;
        timer.start();
        for (const QJsonArray &set : sets)
            futures.append(updater.update(QJsonObject{{QStringLiteral("receipt_item"), set}}));
        // The sets are stored in order: the last one ends the run.
        bool done = futures.isEmpty() || waitFor(futures.last(), 600000);
        done = done && std::all_of(futures.cbegin(), futures.cend(), [](const QFuture<void> &f) { return f.isFinished(); });
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!done || std::any_of(futures.cbegin(), futures.cend(), [](const QFuture<void> &f) { return f.isCanceled(); })) {
            std::fprintf(stderr, "the peer path did not store every set\n");
            seconds = -1;
        }
        QCoreApplication::processEvents();
    }
    const int stored = storedDishes(path);
    if (stored != dishes) {
        std::fprintf(stderr, "the peer path stored %d of %lld dishes\n", stored, qlonglong(dishes));
        return -1;
    }
    return seconds;
}

int run(int dishes, int setRows)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    say(QStringLiteral("apply.one_processor"), onOneProcessor() ? 1 : 0);
    IService::registerMetaTypes();
    DBService database;
    database.run();
    QSqlDatabase main = ThreadStorage::instance()->database();
    const QString sourcePath = dir.path() + QStringLiteral("/source.db");
    AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {sourcePath});

    QJsonArray rows;
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-apply-source"));
        source.setDatabaseName(sourcePath);
        if (!source.open())
            throw DBException(source.lastError());
        kitchenbench::KitchenVolume volume;
        volume.orders = (dishes + 9) / 10;
        volume.openOrders = std::min(200, volume.orders);
        kitchenbench::generateKitchen(source, volume);
        rows = dishRows(source, dishes);
        source.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-apply-source"));
    say(QStringLiteral("apply.dishes"), double(rows.size()));
    say(QStringLiteral("apply.set_rows"), setRows);
    QList<QJsonArray> sets;
    for (qsizetype start = 0; start < rows.size(); start += setRows) {
        QJsonArray set;
        for (qsizetype i = start; i < std::min(rows.size(), start + setRows); ++i)
            set.append(rows.at(i));
        sets.append(set);
    }

    // Each path three times, in turn, each on a fresh copy of the empty
    // database; the best time of each counts (the machine may be busy with
    // other work meanwhile).
    constexpr int rounds = 3;
    double server = -1;
    double peer = -1;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        const QString serverFile = dir.path() + QStringLiteral("/server-%1.db").arg(round);
        const QString peerFile = dir.path() + QStringLiteral("/peer-%1.db").arg(round);
        for (const QString &path : {serverFile, peerFile})
            AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {path});
        const double s = serverPath(serverFile, rows);
        const double p = peerPath(peerFile, sets, rows.size());
        failed = s < 0 || p < 0;
        server = server < 0 ? s : std::min(server, s);
        peer = peer < 0 ? p : std::min(peer, p);
    }
    if (!failed) {
        say(QStringLiteral("apply.rounds"), rounds);
        say(QStringLiteral("apply.server_ms"), server * 1000);
        say(QStringLiteral("apply.server_per_s"), double(rows.size()) / server);
        say(QStringLiteral("apply.peer_ms"), peer * 1000);
        say(QStringLiteral("apply.peer_per_s"), double(rows.size()) / peer);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return failed ? 1 : 0;
}

} // namespace applybench

int runApplyBench(int dishes, int setRows)
{
    try {
        return applybench::run(dishes, setRows);
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}
