// The kitchen at a busy restaurant's volume: how long a cook's dish status
// command takes through the application core (beside a plain SQLite
// transaction doing the same row work on a copy of the file), how long each
// kitchen list takes to refresh after a change, the orders screen's first
// fill, and whether resident memory grows over many commands.
//
// Without arguments the program runs itself once per volume (10,000 and
// 100,000 dishes) and prints one table. `--orders N` runs one volume and
// prints "key<TAB>value" lines; `--commands N` and `--memory-commands N`
// change the number of commands.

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
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "appcore/appcore.h"
#include "entities/shift.h"
#include "flows/flowresult.h"
#include "kitchengenerator.h"
#include "viewmodeltree.h"
#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"
#include "pages/recipepage/models/recipewithrecipechangemodel.h"
#include "services/db/messagepresenter.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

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

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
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
    KitchenBench(const KitchenVolume &volume, int commands, int memoryCommands, QString savePath)
        : m_volume(volume)
        , m_commands(commands)
        , m_memoryCommands(memoryCommands)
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
    // The dish of the n-th command: every open dish once to "preparing",
    // then once more to "ready"; then all are reset to "pending".
    const OpenDish &dishOf(int n) const { return m_data.openDishes.at((n / 2) % m_data.openDishes.size()); }

    bool dispatchStatus(const OpenDish &dish)
    {
        const QJsonObject args{{"uuid", dish.uuid}, {"receipt_uuid", dish.receiptUuid}, {"menu_id", dish.menuId}};
        QFuture<FlowResult> future = m_core->dispatch(QStringLiteral("receipt_item_status"), args);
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

    // Runs `count` commands in dish order; the pending/ready rounds restart
    // from "pending" (not timed). Appends each command's time when `times`.
    bool runCommands(int count, QList<double> *times)
    {
        const int round = int(m_data.openDishes.size()) * 2;
        for (int n = 0; n < count; ++n) {
            if (n % round == 0)
                resetOpenDishes(QSqlDatabase::database(), m_data);
            // Each dish twice in a row: to "preparing", then to "ready".
            const OpenDish &dish = m_data.openDishes.at((n % round) / 2);
            QElapsedTimer timer;
            timer.start();
            if (!dispatchStatus(dish))
                return false;
            if (times)
                times->append(elapsedMs(timer));
        }
        return true;
    }

    bool commands()
    {
        // Warm-up: the caches of the connections and the statements.
        if (!runCommands(200, nullptr))
            return false;
        QList<double> times;
        if (!runCommands(m_commands, &times))
            return false;
        reportTimes(QStringLiteral("command"), times);
        return true;
    }

    bool memory()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const qint64 before = residentKiB();
        if (!runCommands(m_memoryCommands, nullptr))
            return false;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const qint64 after = residentKiB();
        report(QStringLiteral("rss_before_kib"), double(before));
        report(QStringLiteral("rss_after_kib"), double(after));
        report(QStringLiteral("memory_commands"), double(m_memoryCommands));
        report(QStringLiteral("rss_kib_per_1000"), double(after - before) * 1000.0 / m_memoryCommands);
        return true;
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
    int m_memoryCommands;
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

int runAll(const QStringList &extra)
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
            return 1;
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
    row(QStringLiteral("resident memory before commands (KiB)"), value(QStringLiteral("rss_before_kib"), 0));
    row(QStringLiteral("resident memory after commands (KiB)"), value(QStringLiteral("rss_after_kib"), 0));
    row(QStringLiteral("  commands between"), value(QStringLiteral("memory_commands"), 0));
    row(QStringLiteral("  growth per 1,000 commands (KiB)"), value(QStringLiteral("rss_kib_per_1000"), 1));
    if (results.size() == 2) {
        const double small = results.at(0).value(QStringLiteral("command.p50"));
        const double large = results.at(1).value(QStringLiteral("command.p50"));
        o << QStringLiteral("%1").arg(QStringLiteral("command p50 at 100,000 / at 10,000 dishes"), -58)
          << QStringLiteral("%1").arg(small > 0 ? number(large / small) : QStringLiteral("-"), 28) << '\n';
    }
    o.flush();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("kitchenbench"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption orders(QStringLiteral("orders"), QStringLiteral("Run one volume of N orders."),
                              QStringLiteral("N"));
    QCommandLineOption commands(QStringLiteral("commands"), QStringLiteral("Timed status commands."),
                                QStringLiteral("N"), QStringLiteral("2000"));
    QCommandLineOption memory(QStringLiteral("memory-commands"),
                              QStringLiteral("Commands between the two memory readings."), QStringLiteral("N"),
                              QStringLiteral("20000"));
    QCommandLineOption save(QStringLiteral("save-database"),
                            QStringLiteral("With --orders: only generate, and copy the database to PATH."),
                            QStringLiteral("PATH"));
    parser.addOptions({orders, commands, memory, save});
    parser.process(app);

    if (!parser.isSet(orders)) {
        QStringList extra{QStringLiteral("--commands"), parser.value(commands)};
        if (parser.isSet(memory))
            extra << QStringLiteral("--memory-commands") << parser.value(memory);
        return runAll(extra);
    }
    KitchenVolume volume;
    volume.orders = parser.value(orders).toInt();
    volume.openOrders = std::min(200, volume.orders);
    try {
        KitchenBench bench(volume, parser.value(commands).toInt(), parser.value(memory).toInt(),
                           parser.value(save));
        return bench.run();
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}
