// The QML-facing core: the application core with the kitchen screens'
// controllers over its own environment, and the new-item flag cleared once
// the dish screen has played its sound. A headless start over a temporary
// data folder; the kitchen is seeded into the database the core made.

#include <QSignalSpy>
#include <QTest>

#include <QtConcurrent/QtConcurrentRun>

#include "dbtestsupport.h"
#include "entities/receiptitem.h"
#include "kktlistsupport.h"
#include "services/kkt/kktservice.h"
#include "services/printing/printservice.h"
#include "kitchensupport.h"
#include "qmlcoresupport.h"

class TestQmlAppCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_core = m_fixture.start();
        kitchensupport::KitchenRows rows;
        rows.seedKitchen();
        QCOMPARE(rows.failures(), 0);
    }
    void cleanup()
    {
        QTest::qWait(100);
        m_fixture.stop();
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

    // QML's boundary: the twelve constant pointers in their order, the
    // services being the core's own objects.
    void publishedObjects()
    {
        QmlAppCore &core = *m_core;
        const QMetaObject *meta = core.metaObject();
        QStringList names;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            QVERIFY(meta->property(i).isConstant());
            QVERIFY(!meta->property(i).isWritable());
            names << QString::fromLatin1(meta->property(i).name());
        }
        QCOMPARE(names, QStringList({"qmlEnv", "env", "syncDBService", "localSyncDBService", "kktService",
                                     "printService", "authPage", "departamentpage", "receiptitemspage",
                                     "orderspage", "recipepage", "settingspage"}));
        QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
        QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("retranslateUI()"));

        const AppServices &services = core.services();
        const QList<QPair<const char *, QObject *>> objects{
            {"qmlEnv", core.qmlEnv()},
            {"env", core.env()},
            {"syncDBService", services.syncDBService},
            {"localSyncDBService", services.localSyncDBService},
            {"kktService", services.kktService},
            {"printService", services.printService},
            {"authPage", core.authPage()},
            {"settingspage", core.settingspage()},
        };
        for (const auto &[name, object] : objects) {
            QVERIFY2(object, name);
            QCOMPARE(core.property(name).value<QObject *>(), object);
            QCOMPARE(core.property(name).value<QObject *>(), object);
        }
        QCOMPARE(core.authPage()->env(), core.env());
        QCOMPARE(core.settingspage()->env(), core.env());
        QVERIFY(qobject_cast<IPage *>(core.authPage()));
        QVERIFY(qobject_cast<IPage *>(core.settingspage()));
    }

    // One change of language, one request to translate the window.
    void retranslateOncePerLanguageChange()
    {
        QSignalSpy retranslate(m_core, &QmlAppCore::retranslateUI);
        m_core->settingspage()->setLang(QStringLiteral("en_US"));
        QCOMPARE(retranslate.count(), 1);
        m_core->settingspage()->setLang(QStringLiteral("ru_RU"));
        QCOMPARE(retranslate.count(), 2);
    }

    // The saved language is in place before the core builds its services:
    // the register and printer editors read English from the start, every
    // item of every family and type, every choice and default. A change of
    // language makes them anew in the language chosen.
    void editorsInTheSavedLanguage()
    {
        m_fixture.stop();
        m_core = m_fixture.start(QStringLiteral("en_US"));
        QCOMPARE(russianIn(m_core->kktService()->settings()->settings()), QStringList());
        QCOMPARE(russianIn(m_core->printService()->settings()->settings()), QStringList());
        QCOMPARE(nameOf(m_core->kktService()->settings()->settings(), "name"), QStringLiteral("Name"));
        QCOMPARE(m_core->kktService()->settings()->commonDefaults().value("type").toString(), QStringLiteral("OSTREL"));

        QSignalSpy kktRows(m_core->kktService()->settings(), &QAbstractItemModel::modelReset);
        QSignalSpy printerRows(m_core->printService()->settings(), &QAbstractItemModel::modelReset);
        m_core->settingspage()->setLang(QStringLiteral("ru_RU"));
        QCOMPARE(nameOf(m_core->kktService()->settings()->settings(), "name"), QStringLiteral("Название"));
        QCOMPARE(nameOf(m_core->printService()->settings()->settings(), "type_print"), QStringLiteral("Тип печати"));
        QCOMPARE(kktRows.count(), 1);
        QCOMPARE(printerRows.count(), 1);

        m_core->settingspage()->setLang(QStringLiteral("en_US"));
        QCOMPARE(russianIn(m_core->kktService()->settings()->settings()), QStringList());
        QCOMPARE(russianIn(m_core->printService()->settings()->settings()), QStringList());
        // A new register's form, as the editor loads it.
        m_core->kktService()->settings()->load();
        QCOMPARE(m_core->kktService()->settings()->data(m_core->kktService()->settings()->index(0),
                                                        Kkt::KktSettings::NameRole).toString(),
                 QStringLiteral("Name"));
    }

    // The register list's translated words are read again after a change of
    // language.
    void registerListInTheLanguageChosen()
    {
        m_fixture.stop();
        m_core = m_fixture.start(QStringLiteral("ru_RU"));
        kktlisttest::FakeFamily family;
        Kkt::KktFactory *registers = m_core->kktService()->factory();
        registers->upsert(QJsonObject{{"type", "ostrel"}, {"name", "Till 1"}});
        QTRY_COMPARE(registers->rowCount(), 1);
        const auto user = [registers] { return registers->data(registers->index(0), Kkt::KktFactory::UserNameRole); };
        QCOMPARE(user().toString(), QStringLiteral("Текущий пользователь"));
        QSignalSpy changed(registers, &QAbstractItemModel::dataChanged);
        m_core->settingspage()->setLang(QStringLiteral("en_US"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.first().at(2).value<QList<int>>().contains(Kkt::KktFactory::UserNameRole));
        QCOMPARE(user().toString(), QStringLiteral("Current user"));
        m_core->settingspage()->setLang(QStringLiteral("ru_RU"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(user().toString(), QStringLiteral("Текущий пользователь"));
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
    // Every name, text value, choice and comment of the tree, all variants
    // included, that holds a Cyrillic letter.
    static QStringList russianIn(const KktPrintingShared::AMenu &tree)
    {
        const auto cyrillic = [](const QString &text) {
            return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QChar(0x0400) && c <= QChar(0x04FF); });
        };
        QStringList found;
        for (auto walk = tree.menuIterator(); walk.hasNext();) {
            const KktPrintingShared::AMenuItem *item = walk.next();
            QStringList texts{item->name(), item->comment()};
            if (item->value().typeId() == QMetaType::QString)
                texts << item->value().toString();
            texts << item->variantNames();
            for (const QString &text : texts)
                if (cyrillic(text))
                    found << QStringLiteral("%1: %2").arg(item->realName(), text);
        }
        return found;
    }
    static QString nameOf(const KktPrintingShared::AMenu &tree, const char *key)
    {
        const KktPrintingShared::AMenuItem *item = tree.byName(QLatin1String(key));
        return item ? item->name() : QString();
    }

    qmlcore::Fixture m_fixture;
    QmlAppCore *m_core = nullptr;
};

QTEST_MAIN(TestQmlAppCore)
#include "tst_qmlappcore.moc"
