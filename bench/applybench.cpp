#include "applybench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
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
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <functional>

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

bool turnUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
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

int storedDishes()
{
    // Counted on a worker, on the file the workers use now.
    return QtConcurrent::run([] {
               QSqlQuery q(ThreadStorage::instance()->database());
               return q.exec(QStringLiteral("SELECT COUNT(*) FROM receipt_item")) && q.next() ? q.value(0).toInt() : -1;
           })
        .result();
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
    const QString serverPath = dir.path() + QStringLiteral("/server.db");
    const QString peerPath = dir.path() + QStringLiteral("/peer.db");
    for (const QString &path : {sourcePath, serverPath, peerPath})
        AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {path});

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
    bool failed = false;

    // The server path: the download's table upsert, on a worker as the
    // server pass runs it.
    useFile(serverPath);
    {
        const TablesUpdater updater(QStringLiteral("[SYNC]"), {QStringLiteral("receipt_item")});
        QElapsedTimer timer;
        timer.start();
        QtConcurrent::run([&updater, &rows] { updater.updateTable(QStringLiteral("receipt_item"), rows); }).waitForFinished();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        say(QStringLiteral("apply.server_ms"), seconds * 1000);
        say(QStringLiteral("apply.server_per_s"), double(rows.size()) / seconds);
        const int stored = storedDishes();
        if (stored != rows.size()) {
            std::fprintf(stderr, "the server path stored %d of %lld dishes\n", stored, qlonglong(rows.size()));
            failed = true;
        }
    }

    // The peer path: sets of `setRows` dishes handed to the applier from
    // this thread, as a link hands them on, timed until the last is stored.
    useFile(peerPath);
    {
        AppEnv env;
        LogicService logic(&env);
        EntitiesUpdater updater(&env, &logic);
        QList<QJsonArray> sets;
        for (qsizetype start = 0; start < rows.size(); start += setRows) {
            QJsonArray set;
            for (qsizetype i = start; i < std::min(rows.size(), start + setRows); ++i)
                set.append(rows.at(i));
            sets.append(set);
        }
        QList<QFuture<void>> futures;
        QElapsedTimer timer;
        timer.start();
        for (const QJsonArray &set : std::as_const(sets))
            futures.append(updater.update(QJsonObject{{QStringLiteral("receipt_item"), set}}));
        const bool done = turnUntil(
            [&futures] { return std::all_of(futures.cbegin(), futures.cend(), [](const QFuture<void> &f) { return f.isFinished(); }); },
            600000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!done || std::any_of(futures.cbegin(), futures.cend(), [](const QFuture<void> &f) { return f.isCanceled(); })) {
            std::fprintf(stderr, "the peer path did not store every set\n");
            failed = true;
        }
        say(QStringLiteral("apply.peer_ms"), seconds * 1000);
        say(QStringLiteral("apply.peer_per_s"), double(rows.size()) / seconds);
        const int stored = storedDishes();
        if (stored != rows.size()) {
            std::fprintf(stderr, "the peer path stored %d of %lld dishes\n", stored, qlonglong(rows.size()));
            failed = true;
        }
        QCoreApplication::processEvents();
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
