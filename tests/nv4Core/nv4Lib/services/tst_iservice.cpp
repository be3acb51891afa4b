/*
 * Checks that the slots of IService can be called by name and that its signals, emitted on a pool
 * thread, reach a receiver on the test's own thread. FakeService counts the calls of its slots;
 * Receiver keeps the arguments and the thread of delivery.
 */
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "services/iservice.h"

namespace {
class FakeService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
    int runs = 0;
    int stops = 0;
public Q_SLOTS:
    void run() override { ++runs; }
    void stop() override { ++stops; }
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<std::tuple<int, QString, bool>> pushes;
    QThread *pushThread = nullptr;
    std::function<void(bool)> callback;
public Q_SLOTS:
    void onPush(PushType type, QString text, bool force)
    {
        pushThread = QThread::currentThread();
        pushes.append({int(type), text, force});
    }
    void onRequest(QString, QString, std::function<void(bool)> cb) { callback = cb; }
};
} // namespace

class TstIService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slotsAreInvokable();
    void signalsCrossThreads();
};

void TstIService::slotsAreInvokable()
{
    FakeService s;
    // Both objects live on this thread, so the call by name is direct and the counters are already
    // raised when it returns.
    QVERIFY(QMetaObject::invokeMethod(&s, "run"));
    QVERIFY(QMetaObject::invokeMethod(&s, "stop"));
    QCOMPARE(s.runs, 1);
    QCOMPARE(s.stops, 1);
    QVERIFY(s.inherits("IService"));
}

void TstIService::signalsCrossThreads()
{
    FakeService s;
    Receiver r;
    connect(&s, &IService::push, &r, &Receiver::onPush);
    connect(&s, &IService::request, &r, &Receiver::onRequest);
    QSignalSpy errors(&s, &IService::error);

    // Receiver belongs to the test's thread, so these emissions are queued for it. They arrive
    // while QTRY_COMPARE runs the event loop, not before.
    QtConcurrent::run([&s] {
        Q_EMIT s.push(PushWarning, QStringLiteral("two-argument form"));
        Q_EMIT s.push(PushError, QStringLiteral("forced"), true);
        Q_EMIT s.error(QStringLiteral("t"), QStringLiteral("m"));
        Q_EMIT s.request(QStringLiteral("t"), QStringLiteral("q"), [](bool) {});
    }).waitForFinished();
    QTRY_COMPARE(r.pushes.size(), 2);
    QCOMPARE(r.pushThread, QThread::currentThread());
    // The two-argument form must deliver false for force.
    QCOMPARE(r.pushes[0], std::make_tuple(2, QStringLiteral("two-argument form"), false));
    QCOMPARE(r.pushes[1], std::make_tuple(3, QStringLiteral("forced"), true));
    QTRY_VERIFY(bool(r.callback));
    QCOMPARE(errors.size(), 1);
}

QTEST_GUILESS_MAIN(TstIService)
#include "tst_iservice.moc"
