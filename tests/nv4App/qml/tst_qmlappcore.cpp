// The QML-facing core: the application core with the kitchen screens'
// controllers over its own environment, and the new-item flag cleared once
// the dish screen has played its sound. A headless start over a temporary
// data folder; the kitchen is seeded into the database the core made.

#include <QtTest>

#include <QtConcurrent/QtConcurrentRun>

#include "dbtestsupport.h"
#include "entities/receiptitem.h"
#include "kitchensupport.h"
#include "qml/qmlappcore.h"

class TestQmlAppCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<dbtest::DataFolder>();
        m_core = std::make_unique<QmlAppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
        kitchensupport::KitchenRows rows;
        rows.seedKitchen();
        QCOMPARE(rows.failures(), 0);
    }
    void cleanup()
    {
        QTest::qWait(100);
        QThreadPool::globalInstance()->waitForDone();
        m_core.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_folder.reset();
    }

    void controllersOverTheCoreEnvironment()
    {
        QmlAppCore &core = *m_core;
        QVERIFY(core.inherits("AppCore"));
        const QList<QPair<const char *, IPage *>> pages{
            {"departamentpage", core.departamentpage()},
            {"receiptitemspage", core.receiptitemspage()},
            {"orderspage", core.orderspage()},
            {"recipepage", core.recipepage()},
        };
        for (const auto &[name, page] : pages) {
            QObject *published = core.property(name).value<QObject *>();
            QVERIFY2(published, name);
            QCOMPARE(published, static_cast<QObject *>(page));
            QCOMPARE(core.property(name).value<QObject *>(), published);
            QVERIFY(qobject_cast<IPage *>(published));
            QCOMPARE(page->env(), core.env());
        }

        // The lists follow the core's environment and database.
        kitchensupport::openShift(*core.env());
        QTRY_COMPARE(core.orderspage()->allOrdersValue(), 3);
        QTRY_COMPARE(core.departamentpage()->allDepartamentsCount(), 3);
        QTRY_COMPARE(core.receiptitemspage()->allReceiptItemsCount(), 10);
    }

    void effectPlayedClearsTheFlag()
    {
        AppEnv *env = m_core->env();
        ReceiptItemsPage *page = m_core->receiptitemspage();
        QSignalSpy changed(&env->newItem, &PrivateEnvVariable::changed);
        // Clear already: nothing happens.
        Q_EMIT page->effectPlayed();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!env->newItem.value());
        // Set: cleared in one step, announced once.
        env->newItem.set(true);
        QCOMPARE(changed.count(), 1);
        Q_EMIT page->effectPlayed();
        QVERIFY(!env->newItem.value());
        QCOMPARE(changed.count(), 2);
        Q_EMIT page->effectPlayed();
        QCOMPARE(changed.count(), 2);
    }

    // A raise plays the sound once, after the refresh that follows it; a
    // raise from a receiver's pool thread after that plays it again.
    void soundOncePerRaise()
    {
        AppEnv *env = m_core->env();
        ReceiptItemsPage *page = m_core->receiptitemspage();
        QSignalSpy resets(page->receiptItemsViewModel(), &QAbstractItemModel::modelReset);
        QSignalSpy played(page, &ReceiptItemsPage::effectPlayed);
        kitchensupport::openShift(*env);
        QTRY_COMPARE(page->allReceiptItemsCount(), 10);
        QCOMPARE(played.count(), 0);

        env->newItem.set(true);
        env->notifyTablesChanged<ReceiptItem>();
        QTRY_COMPARE(played.count(), 1);
        QVERIFY(!env->newItem.value());
        const qsizetype seen = resets.count();
        env->notifyTablesChanged<ReceiptItem>();
        QTRY_VERIFY(resets.count() > seen);
        QTest::qWait(50);
        QCOMPARE(played.count(), 1);

        auto raised = QtConcurrent::run([env]() {
            env->newItem.set(true);
            env->notifyTablesChanged<ReceiptItem>();
        });
        QVERIFY(testsupport::waitForFinished(raised));
        QTRY_COMPARE(played.count(), 2);
        QTRY_VERIFY(!env->newItem.value());
    }

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QmlAppCore> m_core;
};

QTEST_MAIN(TestQmlAppCore)
#include "tst_qmlappcore.moc"
