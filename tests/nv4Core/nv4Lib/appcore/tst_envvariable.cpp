/*
 * Checks when a session variable takes a written value, how often it fires changed() and on which
 * thread the signal arrives. Table-driven tests cover plain types, a record compared by
 * envEquals() and one compared by its toJSON() result; the others cover starting values, the
 * locking and constant variants, and exchange(). The threaded tests write from pool threads or a
 * separate QThread, while the variable belongs to the test's thread, so those announcements arrive
 * only once this thread processes events.
 */
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

#include "appcore/envvariable.h"
#include "testsupport.h"

// A stand-in for the session records compared by identity and change time.
struct StandInShift
{
    QString uuid;
    qint64 updated_at = 0;
    QString status;
};

// Leaves status out: two records with the same uuid and time are equal even if one is open and the
// other closed.
inline bool envEquals(const StandInShift &a, const StandInShift &b)
{
    return a.uuid == b.uuid && a.updated_at == b.updated_at;
}

// A stand-in for a configuration record: compared by its JSON form, which
// leaves `cache` out.
struct StandInConfig
{
    QString host;
    int port = 0;
    int cache = 0;

    QJsonObject toJSON() const { return {{"host", host}, {"port", port}}; }
};

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot named without that ending.
class TstEnvVariable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainValues_data();
    void plainValues();
    void recordWithOwnRule_data();
    void recordWithOwnRule();
    void configByJson_data();
    void configByJson();
    void startingValues();
    void lockVariable();
    void constVariable();
    void poolWriteAnnouncesOnOwnThread();
    void concurrentWritesEmitOncePerAssignment();
    void destroyedBeforeQueuedAnnouncement();
    void exchangeTestsAndClears();
};

// Each row: a starting value, the value written, whether it differs.
void TstEnvVariable::plainValues_data()
{
    QTest::addColumn<QVariant>("held");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("differs");

    QTest::newRow("QString equal") << QVariant(QStringLiteral("Р")) << QVariant(QStringLiteral("Р")) << false;
    QTest::newRow("QString other") << QVariant(QStringLiteral("Р")) << QVariant(QStringLiteral("$")) << true;
    QTest::newRow("QString empty over text") << QVariant(QStringLiteral("a")) << QVariant(QString()) << true;
    QTest::newRow("bool equal") << QVariant(true) << QVariant(true) << false;
    QTest::newRow("bool other") << QVariant(true) << QVariant(false) << true;
    QTest::newRow("long long equal") << QVariant(qlonglong(1700000000123)) << QVariant(qlonglong(1700000000123)) << false;
    QTest::newRow("long long other") << QVariant(qlonglong(1700000000123)) << QVariant(qlonglong(0)) << true;
}

// Gives the variable its first value through the constructor, so no write comes before the spy.
// For 1700000000123 overwritten by 0 the count is 1 after the first write and still 1 after the
// second; for an equal pair it stays 0 throughout.
template<typename T>
static void checkPlain(const T &held, const T &written, bool differs)
{
    EnvVariable<T> var(held);
    QSignalSpy spy(&var, &PrivateEnvVariable::changed);
    var.set(written);
    QCOMPARE(spy.count(), differs ? 1 : 0);
    QCOMPARE(var.value(), written);
    // Writing the same value again never emits.
    var.set(written);
    QCOMPARE(spy.count(), differs ? 1 : 0);
}

void TstEnvVariable::plainValues()
{
    QFETCH(QVariant, held);
    QFETCH(QVariant, written);
    QFETCH(bool, differs);

    // The row's type is known only at run time, while EnvVariable needs it at compile time, so
    // each case picks one instantiation. A row of a type without a case fails instead of passing
    // unchecked.
    switch (held.typeId()) {
    case QMetaType::QString:
        checkPlain<QString>(held.toString(), written.toString(), differs);
        break;
    case QMetaType::Bool:
        checkPlain<bool>(held.toBool(), written.toBool(), differs);
        break;
    case QMetaType::LongLong:
        checkPlain<long long>(held.toLongLong(), written.toLongLong(), differs);
        break;
    default:
        QFAIL("unexpected type");
    }
}

void TstEnvVariable::recordWithOwnRule_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<qint64>("updatedAt");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("same uuid and time, other status") << QStringLiteral("s-1") << qint64(100) << false;
    QTest::newRow("newer time") << QStringLiteral("s-1") << qint64(101) << true;
    QTest::newRow("other uuid") << QStringLiteral("s-2") << qint64(100) << true;
    // Clearing counts as a change like any other: an empty uuid and time 0 differ from "s-1" and
    // 100.
    QTest::newRow("empty record") << QString() << qint64(0) << true;
}

void TstEnvVariable::recordWithOwnRule()
{
    QFETCH(QString, uuid);
    QFETCH(qint64, updatedAt);
    QFETCH(bool, replaced);

    // The held record is open and every written one is closed, so the status read back tells which
    // of the two was kept.
    EnvVariable<StandInShift> var(StandInShift{QStringLiteral("s-1"), 100, QStringLiteral("open")});
    QSignalSpy spy(&var, &PrivateEnvVariable::changed);
    var.set(StandInShift{uuid, updatedAt, QStringLiteral("closed")});

    QCOMPARE(spy.count(), replaced ? 1 : 0);
    const StandInShift held = var.value();
    QCOMPARE(held.uuid, replaced ? uuid : QStringLiteral("s-1"));
    QCOMPARE(held.updated_at, replaced ? updatedAt : qint64(100));
    // A write the rule finds equal keeps every field of the held record.
    QCOMPARE(held.status, replaced ? QStringLiteral("closed") : QStringLiteral("open"));
}

void TstEnvVariable::configByJson_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("cache");
    QTest::addColumn<bool>("replaced");

    // Host and port match the held record, so both JSON forms are equal although cache is 9
    // against 1; the write is dropped and cache reads back as 1.
    QTest::newRow("only a field outside the JSON") << QStringLiteral("h") << 80 << 9 << false;
    QTest::newRow("identical") << QStringLiteral("h") << 80 << 1 << false;
    QTest::newRow("other port") << QStringLiteral("h") << 443 << 1 << true;
    QTest::newRow("other host") << QStringLiteral("g") << 80 << 1 << true;
}

void TstEnvVariable::configByJson()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, cache);
    QFETCH(bool, replaced);

    EnvVariable<StandInConfig> var(StandInConfig{QStringLiteral("h"), 80, 1});
    QSignalSpy spy(&var, &PrivateEnvVariable::changed);
    var.set(StandInConfig{host, port, cache});

    QCOMPARE(spy.count(), replaced ? 1 : 0);
    const StandInConfig held = var.value();
    QCOMPARE(held.port, replaced ? port : 80);
    // The whole record is copied when it is taken.
    QCOMPARE(held.cache, replaced ? cache : 1);
}

void TstEnvVariable::startingValues()
{
    // Declared without an argument, even bool and long long must start with a defined value, false
    // and 0, and not with whatever the memory held.
    EnvVariable<bool> flag;
    EnvVariable<long long> number;
    EnvVariable<QString> text;
    EnvVariable<StandInConfig> config;
    QCOMPARE(flag.value(), false);
    QCOMPARE(number.value(), 0LL);
    QVERIFY(text.value().isEmpty());
    QCOMPARE(config.value().port, 0);

    EnvVariable<bool> online(true);
    QCOMPARE(online.value(), true);
    // Q_OBJECT does not work in a class template, so the signal and the meta-object come from the
    // non-template base. That is why the spies and connections here name
    // PrivateEnvVariable::changed whatever the value type.
    QCOMPARE(QByteArray(online.metaObject()->className()), QByteArray("PrivateEnvVariable"));
}

void TstEnvVariable::lockVariable()
{
    LockEnvVariable<QString> domain;
    QSignalSpy spy(&domain, &PrivateEnvVariable::changed);

    // Unlocked: every write assigns and emits, also the same text twice.
    domain.set(QStringLiteral("cafe"));
    domain.set(QStringLiteral("cafe"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(domain.value(), QStringLiteral("cafe"));
    domain.set(QString());
    QCOMPARE(spy.count(), 3);
    QVERIFY(domain.value().isEmpty());

    // This write brings the count from 3 to 4. The two writes after locking, a new text and an
    // empty one, must leave both the count and the value alone.
    domain.set(QStringLiteral("bar"));
    domain.locked = true;
    domain.set(QStringLiteral("other"));
    domain.set(QString());
    QCOMPARE(spy.count(), 4);
    QCOMPARE(domain.value(), QStringLiteral("bar"));
}

void TstEnvVariable::constVariable()
{
    ConstEnvVariable<QString> channel(QStringLiteral("stable"));
    QSignalSpy spy(&channel, &PrivateEnvVariable::changed);
    QCOMPARE(channel.value(), QStringLiteral("stable"));
    // Gives a queued announcement the chance to arrive, so the zero below covers late signals as
    // well as immediate ones.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TstEnvVariable::poolWriteAnnouncesOnOwnThread()
{
    EnvVariable<long long> lastUpdate;
    QThread *receiverThread = nullptr;
    long long seen = -1;
    int emissions = 0;
    // No context object: a direct connection, run by the emitting thread.
    connect(&lastUpdate, &PrivateEnvVariable::changed, [&]() {
        receiverThread = QThread::currentThread();
        seen = lastUpdate.value();
        ++emissions;
    });

    // Atomic because the pool thread stores it and this thread reads it. The plain variables above
    // are touched only by the lambda, which is expected to run on this thread.
    std::atomic<QThread *> writerThread{nullptr};
    auto task = QtConcurrent::run([&lastUpdate, &writerThread]() {
        writerThread = QThread::currentThread();
        lastUpdate.set(42);
        // The writer reads its own write at once.
        return lastUpdate.value();
    });
    // Polling (not waitForFinished, which may run the task here).
    QVERIFY(testsupport::waitForFinished(task));
    QVERIFY(writerThread.load() != QThread::currentThread());
    QCOMPARE(task.result(), 42LL);

    // The new value is readable at once, but its announcement waits in this thread's event queue;
    // QTRY_COMPARE processes events until it has run.
    QTRY_COMPARE(emissions, 1);
    QCOMPARE(receiverThread, QThread::currentThread());
    QCOMPARE(seen, 42LL);

    // A write on the variable's own thread announces at once.
    lastUpdate.set(43);
    // No events are processed between the write and this check, so a queued announcement would
    // still leave the count at 1.
    QCOMPARE(emissions, 2);
}

void TstEnvVariable::concurrentWritesEmitOncePerAssignment()
{
    EnvVariable<long long> var;
    // Both are atomic because the directly connected lambda would run on a pool thread if a signal
    // were ever emitted there, which is the very case offThread records.
    std::atomic<int> emissions{0};
    std::atomic<bool> offThread{false};
    QThread *own = QThread::currentThread();
    connect(&var, &PrivateEnvVariable::changed, [&]() {
        if (QThread::currentThread() != own)
            offThread = true;
        ++emissions;
    });

    constexpr int writers = 4;
    constexpr int writes = 500;
    QList<QFuture<void>> tasks;
    for (int w = 0; w < writers; ++w) {
        // Writer w stores (w + 1) * 1000000 + i, so writer 0 covers 1000001 to 1000500 and writer
        // 3 covers 4000001 to 4000500. No value occurs twice, and the remainder by 1000000 gives
        // the step. The index is captured by value because the loop moves on while the task runs.
        tasks.append(QtConcurrent::run([&var, w]() {
            // Every value is new, so every write assigns.
            for (int i = 1; i <= writes; ++i)
                var.set(qint64(w + 1) * 1000000 + i);
        }));
    }
    // Reads on this thread while the writers run always see a whole value.
    while (std::any_of(tasks.cbegin(), tasks.cend(), [](const QFuture<void> &f) { return !f.isFinished(); })) {
        const long long v = var.value();
        // Zero is the starting value, seen until the first write lands; after that the remainder
        // must be a step from 1 to 500.
        QVERIFY(v == 0 || (v % 1000000 >= 1 && v % 1000000 <= writes));
        QThread::yieldCurrentThread();
    }
    // All 4 * 500 = 2000 announcements must arrive singly; merging queued ones would leave the
    // count short.
    QTRY_COMPARE(emissions.load(), writers * writes);
    QVERIFY(!offThread.load());
    const long long last = var.value();
    // The last write overall is also the last write of some writer, and each writer ends at step
    // 500, so the final value must end in 500 whichever thread finished last.
    QVERIFY(last % 1000000 == writes);
}

void TstEnvVariable::exchangeTestsAndClears()
{
    EnvVariable<bool> flag;
    QSignalSpy changed(&flag, &PrivateEnvVariable::changed);
    // exchange() returns the value held before the call and, like set(), emits only if the value
    // changes; false over false does neither.
    QCOMPARE(flag.exchange(false), false);
    QCOMPARE(changed.count(), 0);
    flag.set(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(flag.exchange(false), true);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(flag.value(), false);
    QCOMPARE(flag.exchange(false), false);
    QCOMPARE(changed.count(), 2);

    // Raises from pool threads while this thread clears: every raise that
    // set the flag is seen by exactly one clear.
    std::atomic<int> raised{0};
    QList<QFuture<void>> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks << QtConcurrent::run([&flag, &raised]() {
            for (int i = 0; i < 500; ++i) {
                // A false result means this call turned the flag on. A true result means it was
                // already up, so the raise joins an earlier one and is not counted.
                if (!flag.exchange(true))
                    ++raised;
            }
        });
    }
    int cleared = 0;
    while (std::any_of(tasks.cbegin(), tasks.cend(), [](const QFuture<void> &f) { return !f.isFinished(); })) {
        if (flag.exchange(false))
            ++cleared;
    }
    // A task can raise the flag after the loop's last clear and then finish. Without this extra
    // clear, cleared could end one below raised.
    if (flag.exchange(false))
        ++cleared;
    QCOMPARE(cleared, raised.load());
}

void TstEnvVariable::destroyedBeforeQueuedAnnouncement()
{
    auto *var = new EnvVariable<QString>();
    int emissions = 0;
    connect(var, &PrivateEnvVariable::changed, [&]() { ++emissions; });
    QThread *writer = QThread::create([var]() { var->set(QStringLiteral("x")); });
    writer->start();
    // wait() blocks without processing this thread's events, so the announcement is still queued
    // when the variable is deleted.
    QVERIFY(writer->wait(5000));
    delete writer;
    // The announcement is queued for this thread and dropped with the variable.
    delete var;
    QCoreApplication::processEvents();
    QCOMPARE(emissions, 0);
}

// Supplies a QCoreApplication without any GUI, which the queued announcements need for their
// delivery.
QTEST_GUILESS_MAIN(TstEnvVariable)
#include "tst_envvariable.moc"
