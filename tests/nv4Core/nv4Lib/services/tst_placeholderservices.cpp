#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include "testsupport.h"

#include "services/acquiringservice.h"
#include "services/codecheckservice.h"
#include "services/deviceservice.h"
#include "services/docsinboxservices.h"
#include "services/orderscreenappservice.h"
#include "services/scaleservice.h"
#include "services/scanservice.h"

namespace {
// A script function that counts its calls.
struct CallCounter
{
    QJSEngine engine;
    QJSValue fn;
    CallCounter()
    {
        engine.globalObject().setProperty(QStringLiteral("calls"), 0);
        fn = engine.evaluate(QStringLiteral("(function() { calls = calls + 1; })"));
    }
    int calls() { return engine.globalObject().property(QStringLiteral("calls")).toInt(); }
};

// Spies on every signal a service declares below QObject.
std::vector<std::unique_ptr<QSignalSpy>> spyAll(QObject *object)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *mo = object->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(object, m));
    }
    return spies;
}

std::unique_ptr<IService> make(const QString &name)
{
    if (name == QLatin1String("AcquiringService"))
        return std::make_unique<AcquiringService>();
    if (name == QLatin1String("CodeCheckService"))
        return std::make_unique<CodeCheckService>();
    if (name == QLatin1String("ScaleService"))
        return std::make_unique<ScaleService>();
    if (name == QLatin1String("ScanService"))
        return std::make_unique<ScanService>();
    if (name == QLatin1String("OrderScreenAppService"))
        return std::make_unique<OrderScreenAppService>();
    if (name == QLatin1String("DocsInBoxEgaisService"))
        return std::make_unique<DocsInBoxEgaisService>();
    if (name == QLatin1String("DocsInBoxMarkingService"))
        return std::make_unique<DocsInBoxMarkingService>();
    if (name == QLatin1String("DeviceService"))
        return std::make_unique<DeviceService>();
    return {};
}

class PromiseReceiver : public QObject
{
    Q_OBJECT
public:
    QThread *thread = nullptr;
public Q_SLOTS:
    void fulfil(QSharedPointer<QPromise<FlowResult>> promise, QJsonObject data)
    {
        thread = QThread::currentThread();
        promise->start();
        promise->addResult(FlowResult{QJSValue(QString()), QJSValue(data.value("uuid").toString())});
        promise->finish();
    }
};
} // namespace

class TstPlaceholderServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void castsThroughMetaObject_data();
    void castsThroughMetaObject();
    void slotsReturnWithoutCallingBack_data();
    void slotsReturnWithoutCallingBack();
    void executeSqlQueryIsAlreadyFinished();
    void addReceitItemCarriesPromiseAcrossThreads();
    void pushWithoutForceIsForceFalse();
};

void TstPlaceholderServices::castsThroughMetaObject_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("inherits");
    QTest::newRow("acquiring") << "AcquiringService" << "AcquiringService"
                               << QStringList{"IAcquiringService", "IService"};
    QTest::newRow("code check") << "CodeCheckService" << "CodeCheckService"
                                << QStringList{"ICodeCheckService", "IService"};
    QTest::newRow("scale") << "ScaleService" << "ScaleService" << QStringList{"IScaleService", "IService"};
    QTest::newRow("scan") << "ScanService" << "ScanService" << QStringList{"IService"};
    QTest::newRow("order screen") << "OrderScreenAppService" << "OrderScreenAppService" << QStringList{"IService"};
    QTest::newRow("device") << "DeviceService" << "DeviceService" << QStringList{"IService"};
    QTest::newRow("egais inbox") << "DocsInBoxEgaisService" << "IService" << QStringList{"IService"};
    QTest::newRow("marking inbox") << "DocsInBoxMarkingService" << "IService" << QStringList{"IService"};
}

void TstPlaceholderServices::castsThroughMetaObject()
{
    QFETCH(QString, service);
    QFETCH(QString, className);
    QFETCH(QStringList, inherits);
    std::unique_ptr<IService> s = make(service);
    QVERIFY(s);
    QCOMPARE(QString::fromLatin1(s->metaObject()->className()), className);
    for (const QString &base : inherits)
        QVERIFY2(s->qt_metacast(base.toLatin1().constData()), qPrintable(base));
    QVERIFY(qobject_cast<IService *>(s.get()));
    QVERIFY(!s->qt_metacast("ISyncDBService"));
}

void TstPlaceholderServices::slotsReturnWithoutCallingBack_data()
{
    QTest::addColumn<QString>("service");
    QTest::newRow("acquiring") << "AcquiringService";
    QTest::newRow("code check") << "CodeCheckService";
    QTest::newRow("scale") << "ScaleService";
    QTest::newRow("scan") << "ScanService";
    QTest::newRow("order screen") << "OrderScreenAppService";
    QTest::newRow("device") << "DeviceService";
    QTest::newRow("egais inbox") << "DocsInBoxEgaisService";
    QTest::newRow("marking inbox") << "DocsInBoxMarkingService";
}

void TstPlaceholderServices::slotsReturnWithoutCallingBack()
{
    // Every slot of the service, called with a counting callback wherever it
    // takes one: none calls back and no signal is emitted.
    QFETCH(QString, service);
    std::unique_ptr<IService> s = make(service);
    auto spies = spyAll(s.get());
    CallCounter counter;

    const QMetaObject *mo = s->metaObject();
    int called = 0;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Slot)
            continue;
        QVariantList values;
        for (int p = 0; p < m.parameterCount(); ++p) {
            const QMetaType type = m.parameterMetaType(p);
            if (type == QMetaType::fromType<QJSValue>())
                values << QVariant::fromValue(counter.fn);
            else if (type == QMetaType::fromType<QString>())
                values << QVariant(QStringLiteral("uuid-1"));
            else if (type == QMetaType::fromType<bool>())
                values << QVariant(true);
            else
                values << QVariant(type, nullptr);
        }
        QList<QByteArray> typeNames = m.parameterTypes();
        QGenericArgument args[10];
        for (int p = 0; p < values.size(); ++p)
            args[p] = QGenericArgument(typeNames[p].constData(), values[p].constData());
        const bool ok = m.invoke(s.get(), Qt::DirectConnection, QGenericReturnArgument(), args[0], args[1],
                                 args[2], args[3], args[4]);
        if (m.returnMetaType().id() == QMetaType::Void)
            QVERIFY2(ok, m.methodSignature().constData());
        ++called;
    }
    s->run();
    s->stop();
    QVERIFY(called >= 2 || service.startsWith(QLatin1String("DocsInBox")));
    QCOMPARE(counter.calls(), 0);
    for (const auto &spy : spies)
        QVERIFY2(spy->isEmpty(), spy->signal().constData());
}

void TstPlaceholderServices::executeSqlQueryIsAlreadyFinished()
{
    DeviceService s;
    QFuture<void> f = s.executeSqlQuery(QStringLiteral("DELETE FROM anything"));
    QVERIFY(f.isFinished());
    QVERIFY(!f.isCanceled());
}

void TstPlaceholderServices::addReceitItemCarriesPromiseAcrossThreads()
{
    // The core connects this signal to its receipt-item slot; the shared
    // promise has to cross a queued connection.
    CodeCheckService service;
    PromiseReceiver receiver;
    connect(&service, &CodeCheckService::addReceitItem, &receiver, &PromiseReceiver::fulfil, Qt::QueuedConnection);
    QVERIFY(QMetaType::fromName("QSharedPointer<QPromise<FlowResult>>").isValid());
    QVERIFY(QMetaType::fromName("FlowResult").isValid());

    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> future = promise->future();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        Q_EMIT service.addReceitItem(promise, QJsonObject{{"uuid", "item-7"}});
    }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(testsupport::waitForFinished(future));
    QCOMPARE(receiver.thread, QThread::currentThread());
    QCOMPARE(future.result().at(1).toString(), QStringLiteral("item-7"));
}

void TstPlaceholderServices::pushWithoutForceIsForceFalse()
{
    ScanService s;
    QSignalSpy spy(&s, &IService::push);
    Q_EMIT s.push(PushWarning, QStringLiteral("text"));
    Q_EMIT s.push(PushWarning, QStringLiteral("text"), false);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), spy.at(1));
    QCOMPARE(spy.at(0).at(2).toBool(), false);
}

QTEST_GUILESS_MAIN(TstPlaceholderServices)
#include "tst_placeholderservices.moc"
