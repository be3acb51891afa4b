// The kitchen at a busy restaurant's volume: how long a cook's dish status
// command takes through the application core (beside a plain SQLite
// transaction doing the same row work on a copy of the file), how long each
// kitchen list takes to refresh after a change, the orders screen's first
// fill, and whether memory grows over many commands (after a warm-up, the
// least-squares slope of readings taken along the way: resident memory, the
// allocator's pages, the heap in use and SQLite's part of it).
//
// Without arguments the program runs itself once per volume (10,000 and
// 100,000 dishes) and prints one table, then the other measurements (key to
// screen, terminal to terminal, the first synchronisation, received dishes
// applied a second, the host's initDB answer to five devices) and their
// goals. `--orders N` runs one volume and
// prints "key<TAB>value" lines (each memory reading among them);
// `--commands N`, `--memory-warmup N`, `--memory-commands N` and
// `--memory-step N` change the number of commands.

#include <QAbstractProxyModel>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>
#include <sqlite3.h>

#include "appcore/appcore.h"
#include "entities/shift.h"
#include "flows/flowresult.h"
#include "kitchengenerator.h"
#include "keybench.h"
#include "rushbench.h"
#include "syncbench.h"
#include "applybench.h"
#include "initdbbench.h"
#include "viewmodeltree.h"
#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"
#include "pages/recipepage/models/recipewithrecipechangemodel.h"
#include "services/db/messagepresenter.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/threadstorage.h"

using namespace kitchenbench;

namespace {

// Per-model time budget for the refresh samples.
constexpr qint64 kRefreshBudgetMs = 20000;
constexpr int kRefreshSamples = 30;
constexpr int kMinRefreshSamples = 3;
constexpr int kSettleTimeoutMs = 300000;

class BenchPresenter : public IMessagePresenter
{
public:
    void critical(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "database error: %s: %s\n", qPrintable(title), qPrintable(text));
    }
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void report(const QString &key, double value)
{
    out() << key << '\t' << QString::number(value, 'f', 3) << '\n';
    out().flush();
}

double quantile(QList<double> values, double q)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(q * double(values.size() - 1) + 0.5));
    return values.at(i);
}

void reportTimes(const QString &key, const QList<double> &ms)
{
    report(key + QStringLiteral(".p50"), quantile(ms, 0.5));
    report(key + QStringLiteral(".p95"), quantile(ms, 0.95));
    report(key + QStringLiteral(".n"), double(ms.size()));
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The number of a "Name:   123 kB" line of /proc/self/status (KiB for the
// sizes), 0 when missing.
qint64 statusValue(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name) && line.size() > name.size() && line.at(name.size()) == ':')
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QByteArray processStatus()
{
    QFile status(QStringLiteral("/proc/self/status"));
    return status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
}

// The bytes the allocator has handed out and not taken back: glibc's
// ordinary chunks of every arena (mallinfo2() walks them all, whatever its
// manual page says) and its directly mapped blocks.
double heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

// What SQLite holds of it (page caches, statements, schemas) over all
// connections.
double sqliteInUseKiB()
{
    return double(sqlite3_memory_used()) / 1024.0;
}

// The pages the allocator has taken from the system for its arenas and
// mapped blocks, in use or not.
double heapFootprintKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.arena + info.hblkhd) / 1024.0;
}

struct MemoryReading
{
    int commands = 0;
    double residentKiB = 0;
    // Of it: private memory (heap, stacks), mapped files (code, SQLite's
    // shared WAL index), shared memory.
    double anonKiB = 0;
    double fileKiB = 0;
    double shmemKiB = 0;
    double heapKiB = 0;
    double footprintKiB = 0;
    double sqliteKiB = 0;
    // The process's threads and the database connections registered.
    int threads = 0;
    int connections = 0;
};

// A least-squares line through (x, y) points: its slope, and the slope's
// standard error (how far the readings scatter about the line, for the
// spread of x); both 0 for fewer than three points or a single x.
struct Fit
{
    double slope = 0;
    double error = 0;
};

Fit leastSquares(const QList<std::pair<double, double>> &points)
{
    const qsizetype n = points.size();
    if (n < 3)
        return {};
    double mx = 0, my = 0;
    for (const auto &[x, y] : points) {
        mx += x / double(n);
        my += y / double(n);
    }
    double sxy = 0, sxx = 0;
    for (const auto &[x, y] : points) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    if (sxx <= 0)
        return {};
    Fit fit;
    fit.slope = sxy / sxx;
    double residuals = 0;
    for (const auto &[x, y] : points) {
        const double r = y - (my + fit.slope * (x - mx));
        residuals += r * r;
    }
    fit.error = std::sqrt(residuals / double(n - 2) / sxx);
    return fit;
}

// Spins the event loop until the future has finished.
template<typename T>
bool finishOf(const QFuture<T> &future, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (future.isFinished())
            break;
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::usleep(20);
    }
    return true;
}

class KitchenBench
{
public:
    KitchenBench(const KitchenVolume &volume, int commands, int memoryWarmup, int memoryCommands, int memoryStep,
                 QString savePath)
        : m_volume(volume)
        , m_commands(commands)
        , m_memoryWarmup(memoryWarmup)
        , m_memoryCommands(memoryCommands)
        , m_memoryStep(std::max(1, memoryStep))
        , m_savePath(std::move(savePath))
    {
    }

    int run()
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        m_core = std::make_unique<AppCore>(nullptr, std::make_shared<BenchPresenter>());
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        m_data = generateKitchen(QSqlDatabase::database(), m_volume);
        report(QStringLiteral("dishes"), double(m_data.dishes));
        report(QStringLiteral("open_dishes"), double(m_data.openDishes.size()));
        report(QStringLiteral("generate_s"), elapsedMs(timer) / 1000);

        Shift shift;
        shift.uuid = m_data.currentShift;
        shift.type = QStringLiteral("general");
        shift.number = 11;
        shift.created_at = 1;
        m_core->env()->generalShift.set(shift);
        QCoreApplication::processEvents();
        if (!m_savePath.isEmpty()) {
            // A copy of the generated database, for looking at the plans of
            // the statements.
            QFile::remove(m_savePath);
            AsyncSQLQuery::run(QSqlDatabase::database(), QStringLiteral("VACUUM INTO ?"), {m_savePath});
            return 0;
        }

        rawCopy();
        if (!commands())
            return 1;
        rawCommands();
        models();
        if (m_memoryCommands > 0 && !memory())
            return 1;

        QThreadPool::globalInstance()->waitForDone();
        m_core.reset();
        return 0;
    }

private:
    // The dish of the n-th command: every open dish twice in a row, to
    // "preparing", then to "ready"; after the last dish all are reset to
    // "pending" (a round).
    int roundLength() const { return int(m_data.openDishes.size()) * 2; }
    const OpenDish &dishOf(int n) const { return m_data.openDishes.at((n % roundLength()) / 2); }

    QFuture<FlowResult> startStatus(const OpenDish &dish)
    {
        const QJsonObject args{{"uuid", dish.uuid}, {"receipt_uuid", dish.receiptUuid}, {"menu_id", dish.menuId}};
        return m_core->dispatch(QStringLiteral("receipt_item_status"), args);
    }

    static bool finishedWell(const QFuture<FlowResult> &future)
    {
        if (!finishOf(future)) {
            std::fprintf(stderr, "the status command did not finish\n");
            return false;
        }
        try {
            future.result();
        } catch (const AppException &e) {
            std::fprintf(stderr, "the status command failed: %s %s\n", qPrintable(e.message()),
                         qPrintable(e.description()));
            return false;
        }
        return true;
    }

    // Runs the commands numbered [first, first + count) in dish order; each
    // round restarts from "pending" (not timed). Appends each command's time
    // when `times`.
    bool runCommands(int first, int count, QList<double> *times)
    {
        const int round = roundLength();
        for (int n = first; n < first + count; ++n) {
            if (n % round == 0)
                resetOpenDishes(QSqlDatabase::database(), m_data);
            QElapsedTimer timer;
            timer.start();
            if (!finishedWell(startStatus(dishOf(n))))
                return false;
            if (times)
                times->append(elapsedMs(timer));
        }
        return true;
    }

    bool commands()
    {
        // Warm-up: the caches of the connections and the statements.
        if (!runCommands(0, 200, nullptr))
            return false;
        QList<double> times;
        if (!runCommands(0, m_commands, &times))
            return false;
        reportTimes(QStringLiteral("command"), times);
        return true;
    }

    // Memory over many commands. A warm-up first brings every pool thread's
    // connections (their page caches, statements and schema), the log
    // writer's connections and the allocator's arenas to their working
    // size: at the smaller volume the heap in use, SQLite's part of it and
    // the allocator's pages level off within about 10,000 commands, hence
    // 12,000 by default. Then a reading is taken every `m_memoryStep`
    // commands, and the growth is the least-squares slope through all
    // readings (with its standard error), so that one reading caught at a
    // high or a low point does not make the figure. Beside resident memory
    // (which moves in whole pages, with every arena that keeps or returns
    // free pages) stand the bytes the allocator has handed out and not
    // taken back, and of those the ones SQLite holds: a real leak grows the
    // heap in use, page-level settling does not. (The heap in use counts
    // the chunks each thread's allocator cache keeps for reuse, up to some
    // hundred KiB a thread: single readings scatter by that much.)
    bool memory()
    {
        const int round = roundLength();
        // The warm-up: first every pool thread comes up with its main and its
        // log connection open (in the program each thread opens them on its
        // first statement and first log record, and keeps them while it
        // lives); then whole rounds of commands, which also bring up the
        // flows' writer thread and its connections. The measured commands
        // begin at the start of a round, so every reading is taken at the
        // same point of the rounds when the step divides the round.
        //
        // A pool thread ends after 30 s without work. The commands run on
        // the writer thread, so the global pool's threads get only the log
        // writer's work and would end one by one during the measurement,
        // taking their connections along: the readings would show memory
        // given back, not what the commands keep. They are kept for the
        // measurement.
        //
        // Every page the process has mapped is brought in and locked in
        // memory before the warm-up (the libraries' code and data whole,
        // the threads' stacks): code that runs for the first time during the
        // measurement would otherwise fault in its pages and move resident
        // memory by hundreds of KiB that the program did not allocate, and a
        // system that pages out idle memory (a DAMON "pageout" scheme, as on
        // some virtual machines) could take pages away between readings.
        // What the program allocates later still counts. Where locking is not allowed (a locked-memory limit) the
        // measurement goes on without it, and the table says so.
        const bool locked = ::mlockall(MCL_CURRENT) == 0;
        const auto unlock = qScopeGuard([locked] {
            if (locked)
                ::munlockall();
        });
        report(QStringLiteral("memory_locked"), locked ? 1.0 : 0.0);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int expiry = pool->expiryTimeout();
        pool->setExpiryTimeout(-1);
        const auto restoreExpiry = qScopeGuard([pool, expiry] { pool->setExpiryTimeout(expiry); });
        openPoolConnections();
        const int warmup = (m_memoryWarmup + round - 1) / round * round;
        if (!runCommands(0, warmup, nullptr))
            return false;
        QList<MemoryReading> readings{readMemory(0)};
        for (int done = 0; done < m_memoryCommands;) {
            const int count = std::min(m_memoryStep, m_memoryCommands - done);
            if (!runCommands(warmup + done, count, nullptr))
                return false;
            done += count;
            readings.append(readMemory(done));
        }
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const MemoryReading &r = readings.at(i);
            const QString key = QStringLiteral("memory.%1.").arg(r.commands, 6, 10, QLatin1Char('0'));
            report(key + QStringLiteral("rss_kib"), r.residentKiB);
            report(key + QStringLiteral("rss_anon_kib"), r.anonKiB);
            report(key + QStringLiteral("rss_file_kib"), r.fileKiB);
            report(key + QStringLiteral("rss_shmem_kib"), r.shmemKiB);
            report(key + QStringLiteral("heap_kib"), r.heapKiB);
            report(key + QStringLiteral("heap_footprint_kib"), r.footprintKiB);
            report(key + QStringLiteral("sqlite_kib"), r.sqliteKiB);
            report(key + QStringLiteral("threads"), r.threads);
            report(key + QStringLiteral("connections"), r.connections);
        }
        report(QStringLiteral("memory_warmup"), double(warmup));
        report(QStringLiteral("memory_commands"), double(m_memoryCommands));
        report(QStringLiteral("memory_readings"), double(readings.size()));
        report(QStringLiteral("memory_step"), double(m_memoryStep));
        const MemoryReading &first = readings.first();
        const MemoryReading &last = readings.last();
        report(QStringLiteral("memory_threads_first"), first.threads);
        report(QStringLiteral("memory_threads_last"), last.threads);
        report(QStringLiteral("memory_connections_first"), first.connections);
        report(QStringLiteral("memory_connections_last"), last.connections);
        report(QStringLiteral("rss_before_kib"), first.residentKiB);
        report(QStringLiteral("rss_after_kib"), last.residentKiB);
        report(QStringLiteral("heap_before_kib"), first.heapKiB);
        report(QStringLiteral("heap_after_kib"), last.heapKiB);
        // Growth per 1,000 commands: "<key>_per_1000" and its standard
        // error "<key>_per_1000_se".
        for (const auto &[key, field] : {std::pair{"rss_kib", &MemoryReading::residentKiB},
                                         std::pair{"rss_anon_kib", &MemoryReading::anonKiB},
                                         std::pair{"rss_file_kib", &MemoryReading::fileKiB},
                                         std::pair{"heap_footprint_kib", &MemoryReading::footprintKiB},
                                         std::pair{"heap_kib", &MemoryReading::heapKiB},
                                         std::pair{"sqlite_kib", &MemoryReading::sqliteKiB}}) {
            QList<std::pair<double, double>> points;
            for (const MemoryReading &r : std::as_const(readings))
                points.append({double(r.commands), r.*field});
            const Fit fit = leastSquares(points);
            const QString name = QString::fromLatin1(key) + QStringLiteral("_per_1000");
            report(name, fit.slope * 1000);
            report(name + QStringLiteral("_se"), fit.error * 1000);
        }
        return true;
    }

    // Opens the main and the log connection of every pool thread, with its
    // schema read: as many tasks at once as the pool has threads, each held
    // until all have started, so that each has a thread of its own.
    static void openPoolConnections()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore started;
        QSemaphore go;
        QList<QFuture<void>> tasks;
        for (int i = 0; i < threads; ++i) {
            tasks.append(QtConcurrent::run(pool, [&started, &go]() {
                started.release();
                go.acquire();
                ThreadStorage *storage = ThreadStorage::instance();
                const QString sql = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
                AsyncSQLQuery::run(storage->database(), sql);
                AsyncSQLQuery::run(storage->logDatabase(), sql);
            }));
        }
        started.acquire(threads);
        go.release(threads);
        for (QFuture<void> &task : tasks)
            task.waitForFinished();
    }

    // Reads the memory once the commands' work has finished: the pool's
    // tasks (log records being stored among them) and the events they
    // posted to this thread. Not by QThreadPool::waitForDone(): that ends
    // every pool thread, and with each thread its connections, caches and
    // statements, which are part of what is measured.
    static MemoryReading readMemory(int commands)
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        QElapsedTimer timer;
        timer.start();
        for (int idleTurns = 0; idleTurns < 3 && timer.elapsed() < kSettleTimeoutMs;) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (pool->activeThreadCount() == 0) {
                ++idleTurns;
            } else {
                idleTurns = 0;
                QThread::usleep(200);
            }
        }
        const QByteArray status = processStatus();
        MemoryReading reading;
        reading.commands = commands;
        reading.residentKiB = double(statusValue(status, "VmRSS"));
        reading.anonKiB = double(statusValue(status, "RssAnon"));
        reading.fileKiB = double(statusValue(status, "RssFile"));
        reading.shmemKiB = double(statusValue(status, "RssShmem"));
        reading.heapKiB = heapInUseKiB();
        reading.footprintKiB = heapFootprintKiB();
        reading.sqliteKiB = sqliteInUseKiB();
        reading.threads = int(statusValue(status, "Threads"));
        reading.connections = int(QSqlDatabase::connectionNames().size());
        return reading;
    }

    // A copy of the generated file for the plain transactions, with the
    // indexes of the lookups they make.
    void rawCopy()
    {
        m_rawPath = m_dir.path() + QStringLiteral("/raw-copy.db");
        AsyncSQLQuery::run(QSqlDatabase::database(), QStringLiteral("VACUUM INTO ?"), {m_rawPath});
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-raw"));
        raw.setDatabaseName(m_rawPath);
        raw.open();
        for (const char *sql : {"PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 5000",
                                "CREATE INDEX IF NOT EXISTS bench_ri_receipt ON receipt_item (receipt_uuid)",
                                "CREATE INDEX IF NOT EXISTS bench_risa_item ON receipt_item_status_at "
                                "(receipt_item_uuid)"}) {
            QSqlQuery q(raw);
            if (!q.exec(QString::fromLatin1(sql)))
                std::fprintf(stderr, "raw copy: %s\n", qPrintable(q.lastError().text()));
        }
    }

    // The same row work as the status command, as one plain transaction:
    // the dish, its menu item's grouping data, the receipt's dishes, the
    // status-time record, the dishes and their outbox rows.
    void rawCommand(QSqlDatabase &db, const OpenDish &dish)
    {
        auto run = [&db](const QString &sql, const QVariantList &values) {
            return AsyncSQLQuery::run(db, sql, values);
        };
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        run(QStringLiteral("BEGIN IMMEDIATE"), {});
        const SqlResult selected = run(QStringLiteral("SELECT * FROM receipt_item WHERE uuid = ?"), {dish.uuid});
        run(QStringLiteral("SELECT m.is_bulk, n.sale_specification, k.system_code FROM menu m LEFT JOIN "
                           "nomenclature n ON n.id = m.nomenclature_id LEFT JOIN kkt_payment_object k ON "
                           "k.id = m.kkt_payment_object_id WHERE m.id = ?"),
            {dish.menuId});
        const QString status = selected.isEmpty() ? QString() : selected.at(0).value(QStringLiteral("status")).toString();
        const SqlResult listed = run(QStringLiteral("SELECT * FROM receipt_item WHERE receipt_uuid = ?"), {dish.receiptUuid});
        for (const QSqlRecord &item : listed) {
            if (item.value(QStringLiteral("menu_id")).toInt() != dish.menuId
                || item.value(QStringLiteral("status")).toString() != status)
                continue;
            const QString uuid = item.value(QStringLiteral("uuid")).toString();
            QString next = status;
            if (status == QStringLiteral("pending")) {
                next = QStringLiteral("preparing");
                const QString record = QUuid::createUuid().toString(QUuid::WithoutBraces);
                run(QStringLiteral("INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, preparing_at, "
                                   "created_by, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)"),
                    {record, uuid, now, now, now});
                run(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_at) "
                                   "VALUES (?, ?, 'receipt_item_status_at', ?, 0, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), record, QStringLiteral("{}"), now});
            } else if (status == QStringLiteral("preparing")) {
                next = QStringLiteral("ready");
                const SqlResult last = run(QStringLiteral("SELECT uuid FROM receipt_item_status_at WHERE "
                                                          "receipt_item_uuid = ? AND deleted_at IS NULL "
                                                          "ORDER BY created_at DESC LIMIT 1"),
                                           {uuid});
                if (!last.isEmpty()) {
                    run(QStringLiteral("UPDATE receipt_item_status_at SET ready_at = ?, updated_at = ? WHERE uuid = ?"),
                        {now, now, last.at(0).value(0)});
                    run(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_at) "
                                       "VALUES (?, ?, 'receipt_item_status_at', ?, 0, ?)"),
                        {QUuid::createUuid().toString(QUuid::WithoutBraces), last.at(0).value(0), QStringLiteral("{}"),
                         now});
                }
            }
            run(QStringLiteral("UPDATE receipt_item SET status = ?, updated_at = ? WHERE uuid = ?"), {next, now, uuid});
            run(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_at) "
                               "VALUES (?, ?, 'receipt_item', ?, 0, ?)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), uuid, QStringLiteral("{}"), now});
        }
        run(QStringLiteral("COMMIT"), {});
    }

    void rawCommands()
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench-raw"));
        const int round = int(m_data.openDishes.size()) * 2;
        QList<double> times;
        for (int n = 0; n < m_commands + 200; ++n) {
            if (n % round == 0)
                resetOpenDishes(db, m_data);
            QElapsedTimer timer;
            timer.start();
            rawCommand(db, m_data.openDishes.at((n % round) / 2));
            if (n >= 200)
                times.append(elapsedMs(timer));
        }
        reportTimes(QStringLiteral("raw"), times);
    }

    // One dish of the open orders changes status (not timed), then the
    // model hears that dishes changed; the time until it and its lists hold
    // the new rows.
    void refreshes(const QString &key, QAbstractItemModel *model)
    {
        QList<double> times;
        QElapsedTimer budget;
        budget.start();
        for (int n = 0; n < kRefreshSamples; ++n) {
            if (n >= kMinRefreshSamples && budget.elapsed() > kRefreshBudgetMs)
                break;
            const OpenDish &dish = m_data.openDishes.at((n * 37) % m_data.openDishes.size());
            AsyncSQLQuery::run(QSqlDatabase::database(),
                               QStringLiteral("UPDATE receipt_item SET status = CASE status WHEN 'pending' THEN "
                                              "'preparing' ELSE 'pending' END WHERE uuid = ?"),
                               {dish.uuid});
            QElapsedTimer timer;
            timer.start();
            Q_EMIT m_core->env()->tablesChanged(TableSet{QStringLiteral("receipt_item")});
            const qsizetype lists = viewmodeltree::settle(model, kSettleTimeoutMs);
            if (lists < 0) {
                std::fprintf(stderr, "%s did not settle\n", qPrintable(key));
                break;
            }
            times.append(elapsedMs(timer));
            report(key + QStringLiteral(".lists"), double(lists));
        }
        reportTimes(key, times);
    }

    // Fills a fresh model and waits until it and its lists are filled.
    template<typename Model>
    std::unique_ptr<Model> firstFill(const QString &key, std::function<Model *()> make)
    {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<Model> model(make());
        model->update();
        viewmodeltree::settle(model.get(), kSettleTimeoutMs);
        report(key + QStringLiteral(".first_fill_ms"), elapsedMs(timer));
        return model;
    }

    void models()
    {
        AppEnv *env = m_core->env();
        {
            auto orders = firstFill<SqlOrdersViewModel>(QStringLiteral("orders"),
                                                        [env]() { return new SqlOrdersViewModel(env); });
            refreshes(QStringLiteral("orders"), orders.get());
            orders.reset();
            drain();
        }
        {
            auto departments = firstFill<DepartmentsViewModel>(QStringLiteral("departments"),
                                                               [env]() { return new DepartmentsViewModel(env); });
            refreshes(QStringLiteral("departments"), departments.get());
            departments.reset();
            drain();
        }
        {
            auto grid = firstFill<SqlReceiptItemsModel>(QStringLiteral("dishes"),
                                                        [env]() { return new SqlReceiptItemsModel(env); });
            refreshes(QStringLiteral("dishes"), grid.get());
            grid.reset();
            drain();
        }
        {
            // The recipe screen follows the selected dish.
            QList<QString> changed;
            for (const OpenDish &dish : std::as_const(m_data.openDishes)) {
                if (dish.hasModifications)
                    changed.append(dish.uuid);
            }
            RecipeWithRecipeChangeModel recipe;
            QList<double> times;
            for (int n = 0; n < kRefreshSamples && !changed.isEmpty(); ++n) {
                QElapsedTimer timer;
                timer.start();
                recipe.updateByReceiptItemUuid(changed.at(n % changed.size()));
                viewmodeltree::settle(&recipe, kSettleTimeoutMs);
                times.append(elapsedMs(timer));
            }
            reportTimes(QStringLiteral("recipe"), times);
        }
        drain();
    }

    // Lets retired lists go.
    static void drain()
    {
        QThreadPool::globalInstance()->waitForDone();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    KitchenVolume m_volume;
    int m_commands;
    int m_memoryWarmup;
    int m_memoryCommands;
    int m_memoryStep;
    QTemporaryDir m_dir;
    std::unique_ptr<AppCore> m_core;
    KitchenData m_data;
    QString m_rawPath;
    QString m_savePath;
};

// "key<TAB>value" lines of one run.
QMap<QString, double> readReport(const QByteArray &text)
{
    QMap<QString, double> values;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            values.insert(QString::fromUtf8(parts.at(0)), parts.at(1).toDouble());
    }
    return values;
}

QString number(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}

// One run of this program in a child process: its report lines, or none
// when it failed.
std::optional<QMap<QString, double>> runChild(const QStringList &args, const char *what)
{
    QProcess child;
    // Only the report lines of standard output are read; of standard error
    // (the program's own log, "[LEVEL] ..." lines, and the run's messages)
    // the run's messages are shown when the run fails.
    std::fprintf(stderr, "running %s...\n", what);
    child.start(QCoreApplication::applicationFilePath(), args);
    QByteArray messages;
    QByteArray pending;
    const auto readMessages = [&](bool all) {
        pending += child.readAllStandardError();
        qsizetype end = pending.lastIndexOf('\n');
        if (all)
            end = pending.size();
        if (end < 0)
            return;
        for (const QByteArray &line : pending.left(end).split('\n')) {
            if (!line.isEmpty() && !line.startsWith('['))
                messages += line + '\n';
        }
        pending.remove(0, std::min(end + 1, pending.size()));
    };
    while (!child.waitForFinished(200) && child.state() != QProcess::NotRunning)
        readMessages(false);
    readMessages(true);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%sthe run of %s failed\n", messages.right(4096).constData(), what);
        return std::nullopt;
    }
    return readReport(child.readAllStandardOutput());
}

// "GOAL <name> <value> <limit> <met|missed>" lines, printed last.
struct Goal
{
    QString name;
    double value = 0;
    double limit = 0;
    // False when the figure could not be measured: then missed.
    bool measured = true;
    // Met when the value is at least the limit (a rate), not at most.
    bool atLeast = false;
};

QList<Goal> &goals()
{
    static QList<Goal> list;
    return list;
}

void addGoal(const QString &name, double value, double limit, bool measured = true, bool atLeast = false)
{
    goals().append(Goal{name, value, limit, measured, atLeast});
}

void printGoals()
{
    QTextStream &o = out();
    for (const Goal &goal : std::as_const(goals())) {
        const bool met = goal.measured && (goal.atLeast ? goal.value >= goal.limit : goal.value <= goal.limit);
        o << QStringLiteral("GOAL %1 %2 %3 %4\n")
                 .arg(goal.name, goal.measured ? QString::number(goal.value, 'f', 2) : QStringLiteral("-"),
                      QString::number(goal.limit, 'g', 6), met ? QStringLiteral("met") : QStringLiteral("missed"));
    }
    o.flush();
}

void firstSyncTable(const std::optional<QMap<QString, double>> &result)
{
    QTextStream &o = out();
    const QMap<QString, double> r = result.value_or(QMap<QString, double>());
    const auto line = [&](const QString &label, const QString &key, int decimals) {
        o << QStringLiteral("%1").arg(label, -58)
          << QStringLiteral("%1").arg(r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-"), 14)
          << '\n';
    };
    const auto ratio = [&](const QString &a, const QString &b) {
        return r.value(b) > 0 && r.contains(a) ? r.value(a) / r.value(b) : -1.0;
    };
    o << '\n' << QStringLiteral("%1").arg(QStringLiteral("First synchronisation (times in ms)"), -58) << '\n';
    line(QStringLiteral("dishes of the point"), QStringLiteral("sync.dishes"), 0);
    line(QStringLiteral("rows in the server's reply"), QStringLiteral("sync.rows"), 0);
    line(QStringLiteral("reply size (MiB) / gzip (MiB)"), QStringLiteral("sync.reply_mib"), 1);
    line(QStringLiteral("  gzip (MiB)"), QStringLiteral("sync.gzip_mib"), 1);
    line(QStringLiteral("first request to firstSyncFinished"), QStringLiteral("sync.first_ms"), 1);
    line(QStringLiteral("raw insert (prepared per table, one transaction)"), QStringLiteral("sync.raw_ms"), 1);
    const double first = ratio(QStringLiteral("sync.first_ms"), QStringLiteral("sync.raw_ms"));
    o << QStringLiteral("%1").arg(QStringLiteral("first synchronisation / raw"), -58)
      << QStringLiteral("%1").arg(first >= 0 ? number(first) : QStringLiteral("-"), 14) << '\n';
    line(QStringLiteral("upload pass: rows sent"), QStringLiteral("upload.rows"), 0);
    line(QStringLiteral("upload pass (read, send, mark sent)"), QStringLiteral("upload.ms"), 1);
    line(QStringLiteral("raw upload (read, build the body, mark sent)"), QStringLiteral("upload.raw_ms"), 1);
    const double upload = ratio(QStringLiteral("upload.ms"), QStringLiteral("upload.raw_ms"));
    o << QStringLiteral("%1").arg(QStringLiteral("upload pass / raw"), -58)
      << QStringLiteral("%1").arg(upload >= 0 ? number(upload) : QStringLiteral("-"), 14) << '\n';
    o.flush();
    addGoal(QStringLiteral("first-sync-vs-raw"), first, 3, first >= 0);
    addGoal(QStringLiteral("upload-pass-vs-raw"), upload, 3, upload >= 0);
}

// Received dishes applied a second on one processor: the peer path beside
// the server path; the goal is the peer path at half the server path's rate
// or more.
void applyTable(const std::optional<QMap<QString, double>> &result)
{
    QTextStream &o = out();
    const QMap<QString, double> r = result.value_or(QMap<QString, double>());
    const auto line = [&](const QString &label, const QString &key, int decimals) {
        o << QStringLiteral("%1").arg(label, -58)
          << QStringLiteral("%1").arg(r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-"), 14)
          << '\n';
    };
    o << '\n' << QStringLiteral("%1").arg(QStringLiteral("Received dishes applied, one processor"), -58) << '\n';
    line(QStringLiteral("dishes"), QStringLiteral("apply.dishes"), 0);
    line(QStringLiteral("whole process on one processor (1: yes)"), QStringLiteral("apply.one_processor"), 0);
    line(QStringLiteral("rounds (each path's best time counts)"), QStringLiteral("apply.rounds"), 0);
    line(QStringLiteral("server path: table upsert, one call (ms)"), QStringLiteral("apply.server_ms"), 1);
    line(QStringLiteral("server path: dishes a second"), QStringLiteral("apply.server_per_s"), 0);
    line(QStringLiteral("peer path: dishes in a received set"), QStringLiteral("apply.set_rows"), 0);
    line(QStringLiteral("peer path: first set handed on to last stored (ms)"), QStringLiteral("apply.peer_ms"), 1);
    line(QStringLiteral("peer path: dishes a second"), QStringLiteral("apply.peer_per_s"), 0);
    o.flush();
    const double server = r.value(QStringLiteral("apply.server_per_s"));
    addGoal(QStringLiteral("peer-apply-dishes-per-s"), r.value(QStringLiteral("apply.peer_per_s")), server / 2,
            result.has_value() && server > 0, true);
}

void initDbTable(const std::optional<QMap<QString, double>> &result)
{
    QTextStream &o = out();
    const QMap<QString, double> r = result.value_or(QMap<QString, double>());
    const auto line = [&](const QString &label, const QString &key, int decimals) {
        o << QStringLiteral("%1").arg(label, -58)
          << QStringLiteral("%1").arg(r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-"), 14)
          << '\n';
    };
    o << '\n' << QStringLiteral("%1").arg(QStringLiteral("The host's initDB answer"), -58) << '\n';
    line(QStringLiteral("dishes"), QStringLiteral("initdb.dishes"), 0);
    line(QStringLiteral("devices asking at once"), QStringLiteral("initdb.devices"), 0);
    line(QStringLiteral("answer (MiB)"), QStringLiteral("initdb.answer-mb"), 1);
    line(QStringLiteral("builds"), QStringLiteral("initdb.builds"), 0);
    line(QStringLiteral("asked to answer built (ms)"), QStringLiteral("initdb.built-ms"), 0);
    line(QStringLiteral("asked to taken by every device (ms)"), QStringLiteral("initdb.taken-ms"), 0);
    line(QStringLiteral("host's event loop, longest stall meanwhile (ms)"), QStringLiteral("initdb.longest-stall-ms"), 1);
    line(QStringLiteral("host's peak memory before asked (MB)"), QStringLiteral("initdb.peak-before-mb"), 0);
    line(QStringLiteral("host's peak memory (MB)"), QStringLiteral("initdb.peak-mb"), 0);
    o.flush();
    addGoal(QStringLiteral("initdb-longest-stall-ms"), r.value(QStringLiteral("initdb.longest-stall-ms")), 500,
            result.has_value());
    addGoal(QStringLiteral("initdb-builds"), r.value(QStringLiteral("initdb.builds")), 1, result.has_value());
    addGoal(QStringLiteral("initdb-peak-mb"), r.value(QStringLiteral("initdb.peak-mb")), 1500, result.has_value());
}

void keyTable(const std::optional<QMap<QString, double>> &small, const std::optional<QMap<QString, double>> &large)
{
    QTextStream &o = out();
    const QMap<QString, double> a = small.value_or(QMap<QString, double>());
    const QMap<QString, double> b = large.value_or(QMap<QString, double>());
    const auto cell = [](const QMap<QString, double> &r, const QString &key, int decimals) {
        return r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-");
    };
    const auto line = [&](const QString &label, const QString &key, int decimals) {
        o << QStringLiteral("%1").arg(label, -58) << QStringLiteral("%1").arg(cell(a, key, decimals), 14)
          << QStringLiteral("%1").arg(cell(b, key, decimals), 14) << '\n';
    };
    o << '\n' << QStringLiteral("%1").arg(QStringLiteral("Key to screen on the dishes page (times in ms)"), -58)
      << QStringLiteral("%1").arg(QStringLiteral("%1 dishes").arg(cell(a, QStringLiteral("dishes"), 0)), 14)
      << QStringLiteral("%1").arg(QStringLiteral("%1 dishes").arg(cell(b, QStringLiteral("dishes"), 0)), 14) << '\n';
    line(QStringLiteral("open dishes"), QStringLiteral("open_dishes"), 0);
    for (const auto &[key, label] : {std::pair{"status", "digit + Enter: the card's new status"},
                                     std::pair{"tab", "\"/\": the next page"},
                                     std::pair{"page", "\"+\" / \"-\": the next page of dishes"}}) {
        const QString k = QString::fromLatin1(key);
        o << QString::fromUtf8(label) << '\n';
        line(QStringLiteral("  key to frame p50"), k + QStringLiteral(".p50"), 1);
        line(QStringLiteral("  key to frame p95"), k + QStringLiteral(".p95"), 1);
        line(QStringLiteral("  presses timed"), k + QStringLiteral(".n"), 0);
        const double base = a.value(k + QStringLiteral(".p95"));
        const double p95 = b.value(k + QStringLiteral(".p95"));
        const bool measured = large.has_value() && b.value(k + QStringLiteral(".n")) > 0;
        addGoal(QStringLiteral("key-to-screen-%1-p95-ms").arg(k), p95, 50, measured);
        addGoal(QStringLiteral("key-to-screen-%1-vs-small").arg(k), base > 0 ? p95 / base : 0, 1.5,
                measured && small.has_value() && base > 0);
    }
    o.flush();
}

void rushTable(const std::optional<QMap<QString, double>> &result)
{
    QTextStream &o = out();
    const QMap<QString, double> r = result.value_or(QMap<QString, double>());
    const auto line = [&](const QString &label, const QString &key, int decimals) {
        o << QStringLiteral("%1").arg(label, -58)
          << QStringLiteral("%1").arg(r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-"), 14)
          << '\n';
    };
    o << '\n' << QStringLiteral("%1").arg(QStringLiteral("Terminal to terminal in a rush (times in ms)"), -58) << '\n';
    line(QStringLiteral("dish status commands answered (3 terminals)"), QStringLiteral("rush.commands"), 0);
    line(QStringLiteral("  commands that failed"), QStringLiteral("rush.failed_commands"), 0);
    line(QStringLiteral("changes stored on another terminal"), QStringLiteral("rush.deliveries"), 0);
    line(QStringLiteral("changes seen only inside a newer row (not timed)"), QStringLiteral("rush.overtaken"), 0);
    line(QStringLiteral("commands that found their dish already moved on"), QStringLiteral("rush.unchanged_commands"), 0);
    line(QStringLiteral("changes that never arrived"), QStringLiteral("rush.lost"), 0);
    line(QStringLiteral("answer to stored elsewhere p50"), QStringLiteral("rush.p50"), 1);
    line(QStringLiteral("answer to stored elsewhere p95"), QStringLiteral("rush.p95"), 1);
    line(QStringLiteral("answer to stored elsewhere max"), QStringLiteral("rush.max"), 1);
    line(QStringLiteral("baseline: the protocol's publish interval"), QStringLiteral("rush.baseline"), 0);
    o.flush();
    addGoal(QStringLiteral("terminal-to-terminal-p95-ms"), r.value(QStringLiteral("rush.p95")), 2000,
            result.has_value() && r.value(QStringLiteral("rush.deliveries")) > 0);
    addGoal(QStringLiteral("terminal-to-terminal-lost"), r.value(QStringLiteral("rush.lost")), 0,
            result.has_value() && r.value(QStringLiteral("rush.deliveries")) > 0);
}

// The goals of the kitchen's commands, lists and memory: the command and the
// lists at the larger volume, memory at the smaller one (where it is
// measured).
void kitchenGoals(const QList<QMap<QString, double>> &results)
{
    const QMap<QString, double> none;
    const QMap<QString, double> &small = results.size() == 2 ? results.at(0) : none;
    const QMap<QString, double> &large = results.size() == 2 ? results.at(1) : none;
    const auto goal = [](const QString &name, const QMap<QString, double> &r, const QString &key, double limit) {
        addGoal(name, r.value(key), limit, r.contains(key));
    };
    const auto ratioGoal = [](const QString &name, const QMap<QString, double> &a, const QString &aKey,
                              const QMap<QString, double> &b, const QString &bKey, double limit) {
        const double below = b.value(bKey);
        addGoal(name, below > 0 ? a.value(aKey) / below : 0, limit, a.contains(aKey) && below > 0);
    };
    goal(QStringLiteral("dish-status-p95-ms"), large, QStringLiteral("command.p95"), 2);
    ratioGoal(QStringLiteral("dish-status-vs-raw-p95"), large, QStringLiteral("command.p95"), large,
              QStringLiteral("raw.p95"), 5);
    ratioGoal(QStringLiteral("dish-status-100k-vs-10k-p50"), large, QStringLiteral("command.p50"), small,
              QStringLiteral("command.p50"), 1.5);
    goal(QStringLiteral("orders-first-fill-ms"), large, QStringLiteral("orders.first_fill_ms"), 300);
    for (const char *list : {"orders", "departments", "dishes"}) {
        const QString k = QString::fromLatin1(list);
        goal(QStringLiteral("%1-refresh-p95-ms").arg(k), large, k + QStringLiteral(".p95"), 100);
    }
    goal(QStringLiteral("memory-kib-per-1000-commands"), small, QStringLiteral("rss_kib_per_1000"), 20);
}

// The table of the kitchen's commands, lists and memory at two volumes.
bool kitchenTable(const QStringList &extra)
{
    const QList<int> volumes{1000, 10000};
    QList<QMap<QString, double>> results;
    for (int orders : volumes) {
        QProcess child;
        // The program's own log goes to the console; only the report lines
        // are read.
        child.setStandardErrorFile(QProcess::nullDevice());
        QStringList args{QStringLiteral("--orders"), QString::number(orders)};
        args << extra;
        // Memory is measured at the smaller volume.
        if (orders != volumes.first())
            args << QStringLiteral("--memory-commands") << QStringLiteral("0");
        std::fprintf(stderr, "running %d orders (%d dishes)...\n", orders, orders * 10);
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the run of %d orders failed\n", orders);
            return false;
        }
        results.append(readReport(child.readAllStandardOutput()));
    }

    QTextStream &o = out();
    auto row = [&](const QString &label, const std::function<QString(const QMap<QString, double> &)> &cell) {
        o << QStringLiteral("%1").arg(label, -58);
        for (const auto &r : results)
            o << QStringLiteral("%1").arg(cell(r), 14);
        o << '\n';
    };
    auto value = [](const QString &key, int decimals = 2) {
        return [key, decimals](const QMap<QString, double> &r) {
            return r.contains(key) ? number(r.value(key), decimals) : QStringLiteral("-");
        };
    };
    o << QStringLiteral("%1").arg(QStringLiteral("Kitchen benchmark (times in ms)"), -58);
    for (const auto &r : results)
        o << QStringLiteral("%1").arg(QStringLiteral("%1 dishes").arg(r.value(QStringLiteral("dishes")), 0, 'f', 0), 14);
    o << '\n';
    row(QStringLiteral("open dishes (200 open orders)"), value(QStringLiteral("open_dishes"), 0));
    row(QStringLiteral("dish status command p50"), value(QStringLiteral("command.p50"), 3));
    row(QStringLiteral("dish status command p95"), value(QStringLiteral("command.p95"), 3));
    row(QStringLiteral("  commands timed"), value(QStringLiteral("command.n"), 0));
    row(QStringLiteral("raw indexed transaction p50"), value(QStringLiteral("raw.p50"), 3));
    row(QStringLiteral("raw indexed transaction p95"), value(QStringLiteral("raw.p95"), 3));
    row(QStringLiteral("command / raw (p50)"), [](const QMap<QString, double> &r) {
        const double raw = r.value(QStringLiteral("raw.p50"));
        return raw > 0 ? number(r.value(QStringLiteral("command.p50")) / raw) : QStringLiteral("-");
    });
    row(QStringLiteral("command / raw (p95)"), [](const QMap<QString, double> &r) {
        const double raw = r.value(QStringLiteral("raw.p95"));
        return raw > 0 ? number(r.value(QStringLiteral("command.p95")) / raw) : QStringLiteral("-");
    });
    for (const auto &[key, label] : {std::pair{"orders", "orders screen (order cards + dishes + modifications)"},
                                     std::pair{"departments", "departments screen (columns + dishes)"},
                                     std::pair{"dishes", "dish grid (dishes + modifications)"}}) {
        const QString k = QString::fromLatin1(key);
        row(QString::fromLatin1(label), [](const QMap<QString, double> &) { return QString(); });
        row(QStringLiteral("  first fill"), value(k + QStringLiteral(".first_fill_ms"), 1));
        row(QStringLiteral("  refresh after tablesChanged p50"), value(k + QStringLiteral(".p50"), 1));
        row(QStringLiteral("  refresh after tablesChanged p95"), value(k + QStringLiteral(".p95"), 1));
        row(QStringLiteral("  refreshes timed / lists"), [k](const QMap<QString, double> &r) {
            return QStringLiteral("%1 / %2")
                .arg(r.value(k + QStringLiteral(".n")), 0, 'f', 0)
                .arg(r.value(k + QStringLiteral(".lists")), 0, 'f', 0);
        });
    }
    row(QStringLiteral("recipe screen, another dish p50"), value(QStringLiteral("recipe.p50"), 1));
    row(QStringLiteral("recipe screen, another dish p95"), value(QStringLiteral("recipe.p95"), 1));
    // The memory over the dish status commands (measured at the smaller
    // volume).
    const auto pair = [](const char *firstKey, const char *lastKey, const char *arrow) {
        return [=](const QMap<QString, double> &r) {
            const QString a = QString::fromLatin1(firstKey), b = QString::fromLatin1(lastKey);
            if (!r.contains(a) || !r.contains(b))
                return QStringLiteral("-");
            return QStringLiteral("%1%2%3").arg(r.value(a), 0, 'f', 0).arg(QString::fromLatin1(arrow)).arg(r.value(b), 0, 'f', 0);
        };
    };
    const auto growth = [](const QString &key) {
        return [key](const QMap<QString, double> &r) {
            const QString se = key + QStringLiteral("_se");
            if (!r.contains(key))
                return QStringLiteral("-");
            return QStringLiteral("%1 ± %2").arg(r.value(key), 0, 'f', 1).arg(r.value(se), 0, 'f', 1);
        };
    };
    row(QStringLiteral("memory over dish status commands"), [](const QMap<QString, double> &) { return QString(); });
    row(QStringLiteral("  warm-up commands / measured commands"), pair("memory_warmup", "memory_commands", " / "));
    row(QStringLiteral("  readings / commands between two readings"), pair("memory_readings", "memory_step", " / "));
    row(QStringLiteral("  pages locked in memory while measured"), [](const QMap<QString, double> &r) {
        if (!r.contains(QStringLiteral("memory_locked")))
            return QStringLiteral("-");
        return r.value(QStringLiteral("memory_locked")) > 0 ? QStringLiteral("yes") : QStringLiteral("no");
    });
    row(QStringLiteral("  threads, first -> last reading"), pair("memory_threads_first", "memory_threads_last", " -> "));
    row(QStringLiteral("  database connections, first -> last reading"),
        pair("memory_connections_first", "memory_connections_last", " -> "));
    row(QStringLiteral("  resident memory (VmRSS), first reading (KiB)"), value(QStringLiteral("rss_before_kib"), 0));
    row(QStringLiteral("  resident memory (VmRSS), last reading (KiB)"), value(QStringLiteral("rss_after_kib"), 0));
    row(QStringLiteral("  heap in use (malloc), first reading (KiB)"), value(QStringLiteral("heap_before_kib"), 0));
    row(QStringLiteral("  heap in use (malloc), last reading (KiB)"), value(QStringLiteral("heap_after_kib"), 0));
    row(QStringLiteral("  growth per 1,000 commands (KiB), fit ± std. error:"),
        [](const QMap<QString, double> &) { return QString(); });
    row(QStringLiteral("    resident memory (VmRSS)"), growth(QStringLiteral("rss_kib_per_1000")));
    row(QStringLiteral("      of it private pages (RssAnon)"), growth(QStringLiteral("rss_anon_kib_per_1000")));
    row(QStringLiteral("    allocator's pages from the system (malloc arenas)"),
        growth(QStringLiteral("heap_footprint_kib_per_1000")));
    row(QStringLiteral("    heap in use (malloc, all arenas)"), growth(QStringLiteral("heap_kib_per_1000")));
    row(QStringLiteral("      of it SQLite's (page caches, statements, schemas)"),
        growth(QStringLiteral("sqlite_kib_per_1000")));
    if (results.size() == 2) {
        const double small = results.at(0).value(QStringLiteral("command.p50"));
        const double large = results.at(1).value(QStringLiteral("command.p50"));
        o << QStringLiteral("%1").arg(QStringLiteral("command p50 at 100,000 / at 10,000 dishes"), -58)
          << QStringLiteral("%1").arg(small > 0 ? number(large / small) : QStringLiteral("-"), 28) << '\n';
    }
    o.flush();
    kitchenGoals(results);
    return true;
}

int runAll(const QStringList &extra, const QStringList &syncArgs, const QStringList &rushArgs,
           const QStringList &applyArgs, int presses, bool roadOnly)
{
    if (!roadOnly && !kitchenTable(extra))
        return 1;
    QTextStream &o = out();
    const std::optional<QMap<QString, double>> keysSmall =
        runChild({QStringLiteral("--keys"), QStringLiteral("5"), QString::number(presses)}, "key to screen, 50 dishes");
    const std::optional<QMap<QString, double>> keysLarge = runChild(
        {QStringLiteral("--keys"), QStringLiteral("10000"), QString::number(presses)}, "key to screen, 100,000 dishes");
    keyTable(keysSmall, keysLarge);
    const std::optional<QMap<QString, double>> sync = runChild(syncArgs, "the first synchronisation");
    firstSyncTable(sync);
    const std::optional<QMap<QString, double>> rush = runChild(rushArgs, "the rush of three terminals");
    rushTable(rush);
    const std::optional<QMap<QString, double>> apply = runChild(applyArgs, "received dishes applied");
    applyTable(apply);
    const std::optional<QMap<QString, double>> initDb =
        runChild({QStringLiteral("--initdb"), QStringLiteral("10000"), QStringLiteral("--initdb-devices"),
                  QStringLiteral("5")},
                 "the host's initDB answer, 100,000 dishes, five devices");
    initDbTable(initDb);
    o << '\n';
    printGoals();
    return sync && rush && apply && keysSmall && keysLarge && initDb ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Key to screen: "--keys <orders> [<presses>]", with an application
    // object of its own on a virtual display.
    if (argc > 2 && qstrcmp(argv[1], "--keys") == 0)
        return runKeyBench(argc, argv, QByteArray(argv[2]).toInt(), argc > 3 ? QByteArray(argv[3]).toInt() : 200);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("kitchenbench"));

    // A terminal of the rush, started by the rush itself.
    if (argc > 1 && qstrcmp(argv[1], "--rush-node") == 0)
        return runRushNode(app.arguments().mid(2));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption orders(QStringLiteral("orders"), QStringLiteral("Run one volume of N orders."),
                              QStringLiteral("N"));
    QCommandLineOption commands(QStringLiteral("commands"), QStringLiteral("Timed status commands."),
                                QStringLiteral("N"), QStringLiteral("2000"));
    QCommandLineOption warmup(QStringLiteral("memory-warmup"),
                              QStringLiteral("Commands before the first memory reading (rounded up to whole "
                                             "pending/ready rounds)."),
                              QStringLiteral("N"), QStringLiteral("12000"));
    QCommandLineOption memory(QStringLiteral("memory-commands"),
                              QStringLiteral("Commands from the first to the last memory reading."),
                              QStringLiteral("N"), QStringLiteral("20000"));
    QCommandLineOption step(QStringLiteral("memory-step"), QStringLiteral("Commands between two memory readings."),
                            QStringLiteral("N"), QStringLiteral("2000"));
    QCommandLineOption save(QStringLiteral("save-database"),
                            QStringLiteral("With --orders: only generate, and copy the database to PATH."),
                            QStringLiteral("PATH"));
    QCommandLineOption firstSync(QStringLiteral("first-sync"),
                                 QStringLiteral("Only the first synchronisation of a point of N orders (ten dishes "
                                                "each) and the upload pass."),
                                 QStringLiteral("N"));
    QCommandLineOption uploadRows(QStringLiteral("upload-rows"),
                                  QStringLiteral("Unsent rows of the upload pass (0: none)."), QStringLiteral("N"),
                                  QStringLiteral("10000"));
    QCommandLineOption syncOrders(QStringLiteral("sync-orders"),
                                  QStringLiteral("Orders of the point of the first synchronisation in the whole run."),
                                  QStringLiteral("N"), QStringLiteral("10000"));
    QCommandLineOption rush(QStringLiteral("rush"),
                            QStringLiteral("Only the rush of three terminals for N seconds."), QStringLiteral("N"));
    QCommandLineOption rushSeconds(QStringLiteral("rush-seconds"),
                                   QStringLiteral("Length of the rush in the whole run."), QStringLiteral("N"),
                                   QStringLiteral("60"));
    QCommandLineOption keyPresses(QStringLiteral("key-presses"),
                                  QStringLiteral("Enter presses of the key-to-screen runs (\"--keys <orders> "
                                                 "[<presses>]\" runs one kitchen alone)."),
                                  QStringLiteral("N"), QStringLiteral("200"));
    QCommandLineOption roadOnly(QStringLiteral("road-only"),
                                QStringLiteral("Leave out the table of the kitchen's commands, lists and memory."));
    QCommandLineOption applyRate(QStringLiteral("apply-rate"),
                                 QStringLiteral("Only received dishes applied a second, N dishes, peer path beside "
                                                "server path, on one processor."),
                                 QStringLiteral("N"));
    QCommandLineOption applyDishes(QStringLiteral("apply-dishes"),
                                   QStringLiteral("Dishes of the apply rate in the whole run."), QStringLiteral("N"),
                                   QStringLiteral("20000"));
    QCommandLineOption initDb(QStringLiteral("initdb"),
                              QStringLiteral("Only the host's initDB answer at N orders (ten dishes each)."),
                              QStringLiteral("N"));
    QCommandLineOption initDbDevices(QStringLiteral("initdb-devices"),
                                     QStringLiteral("Devices asking for the initDB answer at once."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({orders, commands, warmup, memory, step, save, firstSync, uploadRows, syncOrders, rush,
                       rushSeconds, keyPresses, roadOnly, applyRate, applyDishes, initDb, initDbDevices});
    parser.process(app);

    if (parser.isSet(initDb))
        return runInitDbBench(parser.value(initDb).toInt(), parser.value(initDbDevices).toInt());

    // Received in sets of 200 dishes, as a busy till sends them.
    if (parser.isSet(applyRate))
        return runApplyBench(parser.value(applyRate).toInt(), 200);

    if (parser.isSet(rush))
        return runRushBench(parser.value(rush).toInt(), 200, 200);

    if (parser.isSet(firstSync))
        return runFirstSyncBench(parser.value(firstSync).toInt(), parser.value(uploadRows).toInt());

    if (!parser.isSet(orders)) {
        QStringList extra{QStringLiteral("--commands"), parser.value(commands)};
        for (const QCommandLineOption &option : {warmup, memory, step}) {
            if (parser.isSet(option))
                extra << QStringLiteral("--") + option.names().first() << parser.value(option);
        }
        return runAll(extra,
                      {QStringLiteral("--first-sync"), parser.value(syncOrders), QStringLiteral("--upload-rows"),
                       parser.value(uploadRows)},
                      {QStringLiteral("--rush"), parser.value(rushSeconds)},
                      {QStringLiteral("--apply-rate"), parser.value(applyDishes)}, parser.value(keyPresses).toInt(),
                      parser.isSet(roadOnly));
    }
    KitchenVolume volume;
    volume.orders = parser.value(orders).toInt();
    volume.openOrders = std::min(200, volume.orders);
    try {
        KitchenBench bench(volume, parser.value(commands).toInt(), parser.value(warmup).toInt(),
                           parser.value(memory).toInt(), parser.value(step).toInt(), parser.value(save));
        return bench.run();
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}
