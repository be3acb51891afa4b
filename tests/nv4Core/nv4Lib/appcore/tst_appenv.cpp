#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <thread>

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/shiftamount.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"
#include "entities/shifttransaction.h"
#include "modelsupport.h"

using modelsupport::runOnPool;

namespace {

// Every variable of the environment that can announce a change, by name.
QList<QPair<QString, PrivateEnvVariable *>> variables(AppEnv &env)
{
    return {
        {"currency", &env.currency},
        {"lastUpdate", &env.lastUpdate},
        {"isOnline", &env.isOnline},
        {"domain", &env.domain},
        {"useHttps", &env.useHttps},
        {"ignoreSslError", &env.ignoreSslError},
        {"host", &env.host},
        {"uuid", &env.uuid},
        {"useVirtualKeyboard", &env.useVirtualKeyboard},
        {"isFullscreen", &env.isFullscreen},
        {"supportMode", &env.supportMode},
        {"useMockMode", &env.useMockMode},
        {"generalShift", &env.generalShift},
        {"personalShift", &env.personalShift},
        {"user", &env.user},
        {"order", &env.order},
        {"pointConfig", &env.pointConfig},
        {"commonConfig", &env.commonConfig},
        {"terminalConfig", &env.terminalConfig},
        {"waiterConfig", &env.waiterConfig},
        {"syncConfig", &env.syncConfig},
        {"localSyncConfig", &env.localSyncConfig},
        {"mqttConfig", &env.mqttConfig},
        {"logConfig", &env.logConfig},
        {"markirovkaCdns", &env.markirovkaCdns},
        {"deliveryConfig", &env.deliveryConfig},
        {"pointTerminalConfig", &env.pointTerminalConfig},
        {"printConfig", &env.printConfig},
        {"tipsConfig", &env.tipsConfig},
        {"remoteControlConfig", &env.remoteControlConfig},
        {"newItem", &env.newItem},
    };
}

// Counts the changed() of every variable.
class ChangeCounter
{
public:
    explicit ChangeCounter(AppEnv &env)
    {
        for (const auto &[name, variable] : variables(env))
            m_spies.insert(name, std::make_shared<QSignalSpy>(variable, &PrivateEnvVariable::changed));
    }

    // The names of the variables that announced, with their counts.
    QMap<QString, int> counts() const
    {
        QMap<QString, int> out;
        for (auto it = m_spies.cbegin(); it != m_spies.cend(); ++it) {
            if (it.value()->count() > 0)
                out.insert(it.key(), int(it.value()->count()));
        }
        return out;
    }

private:
    QMap<QString, std::shared_ptr<QSignalSpy>> m_spies;
};

Shift shiftWith(const QString &uuid, qint64 updatedAt = 1)
{
    Shift s;
    s.uuid = uuid;
    s.type = Shift::GENERAL_TYPE;
    s.updated_at = updatedAt;
    return s;
}

TableSet tablesOf(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<TableSet>();
}

} // namespace

class TstAppEnv : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void freshEnvironment();
    void missingApplicationProperties();
    void resetRightAfterConstruction();
    void resetRestoresTheSession();
    void resetKeepsLockedDomain();
    void generalShiftRule();
    void currencyFollowsCommonConfig();
    void notifyTablesChangedIsAlwaysQueued();
    void notifyTablesChangedFromWorker();
    void notifyTablesChangedDroppedWithEnvironment();
    void variablesWrittenOnWorkersAnnounceOnGuiThread();
    void destructionWaitsForTheFlowWriter();
};

void TstAppEnv::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    qApp->setProperty("VERSION_CODE", 174);
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    qApp->setProperty("LONG_APP_NAME", QStringLiteral("kitchen"));
}

void TstAppEnv::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

void TstAppEnv::freshEnvironment()
{
    AppEnv env;
    QCOMPARE(env.version.value(), QStringLiteral("2.0.0"));
    QCOMPARE(env.channel.value(), QStringLiteral("stable"));
    QCOMPARE(env.versionCode.value(), QStringLiteral("174"));
    QCOMPARE(env.shortAppName.value(), QStringLiteral("kt"));
    QCOMPARE(env.longAppName.value(), QStringLiteral("kitchen"));
    QVERIFY(!env.sslVersion.value().isEmpty());
    if (!QSslSocket::supportsSsl())
        QCOMPARE(env.sslVersion.value(), QStringLiteral("ssl not supported"));

    QCOMPARE(env.currency.value(), QStringLiteral("Р"));
    QCOMPARE(env.currency.value().size(), 1);
    QCOMPARE(env.currency.value().at(0).unicode(), char16_t(0x0420));
    QCOMPARE(env.lastUpdate.value(), 0LL);
    QVERIFY(env.isOnline.value());
    QVERIFY(env.useHttps.value());
    for (EnvVariable<bool> *flag : {&env.ignoreSslError, &env.useVirtualKeyboard, &env.isFullscreen,
                                    &env.supportMode, &env.useMockMode, &env.newItem})
        QVERIFY(!flag->value());
    for (LockEnvVariable<QString> *text : {&env.domain, &env.host, &env.uuid}) {
        QVERIFY(text->value().isEmpty());
        QVERIFY(!text->locked);
    }
    QVERIFY(env.markirovkaCdns.value().isEmpty());
    QVERIFY(env.modelsLoading);
    QCOMPARE(env.user.value().id, 0);
    QVERIFY(env.generalShift.value().uuid.isEmpty());
    QVERIFY(env.personalShift.value().uuid.isEmpty());
    QVERIFY(env.order.value().uuid.isEmpty());

    QCOMPARE(env.pointConfig.value().toJSON(), PointConfig().toJSON());
    QCOMPARE(env.commonConfig.value().toJSON(), CommonConfig().toJSON());
    QCOMPARE(env.terminalConfig.value().toJSON(), TermianlConfig().toJSON());
    QCOMPARE(env.waiterConfig.value().toJSON(), WaiterConfig().toJSON());
    QCOMPARE(env.syncConfig.value().toJSON(), SyncConfig().toJSON());
    QCOMPARE(env.localSyncConfig.value().toJSON(), LocalSyncConfig().toJSON());
    QCOMPARE(env.mqttConfig.value().toJSON(), MqttConfig().toJSON());
    QCOMPARE(env.logConfig.value().toJSON(), LogConfig().toJSON());
    QCOMPARE(env.deliveryConfig.value().toJSON(), DeliveryConfig().toJSON());
    QCOMPARE(env.pointTerminalConfig.value().toJSON(), PointTerminalConfig().toJSON());
    QCOMPARE(env.printConfig.value().toJSON(), PrintConfig().toJSON());
    QCOMPARE(env.tipsConfig.value().toJSON(), TipsConfig().toJSON());
    QCOMPARE(env.remoteControlConfig.value().toJSON(), RemoteControlConfig().toJSON());

    // The models start empty, without parent, in the environment's thread.
    const QList<EntityModel *> models{&env.userModel,        &env.shiftModel,        &env.financeCategoryModel,
                                      &env.paymentTypeModel, &env.orderStatusModel,  &env.hallModel,
                                      &env.tableModel,       &env.menuCategoriesModel, &env.menuModel,
                                      &env.barcodeModel,     &env.chzLogModel,       &env.departmentModel,
                                      &env.legalEntityModel, &env.discountModel,     &env.discountStepModel,
                                      &env.kktTaskModel,     &env.kktPaymentObjectModel, &env.recipeChangeModel,
                                      &env.recipeChangeToModel, &env.recipeModel,    &env.warehouseWriteoffReasonModel};
    for (EntityModel *model : models) {
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->parent(), nullptr);
        QCOMPARE(model->thread(), env.thread());
    }

    QCOMPARE(env.syncModel.rowCount(), 0);
    QCOMPARE(env.syncModel.parent(), nullptr);
    QVERIFY(!env.syncModel.isReadOnly());
    // The outbox stamps its rows with the session's user.
    QCOMPARE(env.syncModel.makeRow(QStringLiteral("e"), QStringLiteral("menu"), {}).updated_by, 0);
    User cook;
    cook.id = 5;
    env.user.set(cook);
    QCOMPARE(env.syncModel.makeRow(QStringLiteral("e"), QStringLiteral("menu"), {}).updated_by, 5);
    QCOMPARE(env.promoImageModel.parent(), nullptr);
    QCOMPARE(env.promoImageModel.thread(), env.thread());

    QVERIFY(QMetaType::fromName("TableSet").isValid());
}

void TstAppEnv::missingApplicationProperties()
{
    const QVariant code = qApp->property("VERSION_CODE");
    qApp->setProperty("VERSION_CODE", QVariant());
    AppEnv env;
    QCOMPARE(env.versionCode.value(), QString());
    QCOMPARE(env.shortAppName.value(), QStringLiteral("kt"));
    qApp->setProperty("VERSION_CODE", code);
}

void TstAppEnv::resetRightAfterConstruction()
{
    AppEnv env;
    ChangeCounter changes(env);
    QSignalSpy logOut(&env, &AppEnv::logOut);
    QSignalSpy tables(&env, &AppEnv::tablesChanged);
    QSignalSpy updateEnv(&env, &AppEnv::updateEnv);

    env.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changes.counts(), (QMap<QString, int>{{"domain", 1}}));
    QCOMPARE(logOut.count(), 1);
    QCOMPARE(tables.count(), 0);
    QCOMPARE(updateEnv.count(), 0);
}

void TstAppEnv::resetRestoresTheSession()
{
    AppEnv env;
    User user;
    user.id = 5;
    user.updated_at = 2;
    env.user.set(user);
    env.generalShift.set(shiftWith(QStringLiteral("s-g")));
    env.personalShift.set(shiftWith(QStringLiteral("s-p")));
    Order order;
    order.uuid = QStringLiteral("o-1");
    env.order.set(order);
    env.lastUpdate.set(1700000000);
    env.domain.set(QStringLiteral("cafe"));
    env.host.set(QStringLiteral("api.example"));
    env.isOnline.set(false);
    env.isFullscreen.set(true);
    WaiterConfig waiter;
    waiter.ip_hosts = QStringList{QStringLiteral("10.1.1.1")};
    env.waiterConfig.set(waiter);
    QCoreApplication::sendPostedEvents();

    ChangeCounter changes(env);
    QSignalSpy logOut(&env, &AppEnv::logOut);
    env.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(changes.counts(), (QMap<QString, int>{{"generalShift", 1},
                                                    {"personalShift", 1},
                                                    {"order", 1},
                                                    {"lastUpdate", 1},
                                                    {"domain", 1},
                                                    {"waiterConfig", 1},
                                                    {"isOnline", 1}}));
    QCOMPARE(logOut.count(), 1);
    QVERIFY(env.generalShift.value().uuid.isEmpty());
    QVERIFY(env.order.value().uuid.isEmpty());
    QCOMPARE(env.lastUpdate.value(), 0LL);
    QVERIFY(env.domain.value().isEmpty());
    QVERIFY(env.isOnline.value());
    QCOMPARE(env.waiterConfig.value().toJSON(), WaiterConfig().toJSON());
    // Left alone.
    QCOMPARE(env.user.value().id, 5);
    QCOMPARE(env.host.value(), QStringLiteral("api.example"));
    QVERIFY(env.isFullscreen.value());
}

void TstAppEnv::resetKeepsLockedDomain()
{
    AppEnv env;
    env.domain.set(QStringLiteral("cafe"));
    env.domain.locked = true;
    QCoreApplication::sendPostedEvents();
    ChangeCounter changes(env);
    env.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(env.domain.value(), QStringLiteral("cafe"));
    QVERIFY(!changes.counts().contains(QStringLiteral("domain")));
}

void TstAppEnv::generalShiftRule()
{
    AppEnv env;
    QSignalSpy tables(&env, &AppEnv::tablesChanged);
    QSignalSpy changed(&env.generalShift, &PrivateEnvVariable::changed);

    env.generalShift.set(shiftWith(QStringLiteral("s-1")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tables.count(), 1);
    QCOMPARE(tablesOf(tables, 0), TableSet({QStringLiteral("order")}));

    // The same shift again announces nothing; a newer state of it does.
    env.generalShift.set(shiftWith(QStringLiteral("s-1")));
    QCOMPARE(tables.count(), 1);
    env.generalShift.set(shiftWith(QStringLiteral("s-1"), 2));
    QCOMPARE(tables.count(), 2);

    // An empty shift: only the variable's own announcement.
    env.generalShift.set(Shift());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(tables.count(), 2);
}

void TstAppEnv::currencyFollowsCommonConfig()
{
    AppEnv env;
    QSignalSpy currency(&env.currency, &PrivateEnvVariable::changed);

    CommonConfig same;
    same.currency_symbol = QStringLiteral("Р");
    same.partner_name = QStringLiteral("Партнёр");
    env.commonConfig.set(same);
    QCOMPARE(currency.count(), 0);

    CommonConfig tenge = same;
    tenge.currency_symbol = QStringLiteral("₸");
    env.commonConfig.set(tenge);
    QCOMPARE(currency.count(), 1);
    QCOMPARE(env.currency.value(), QStringLiteral("₸"));

    // An empty sign empties the currency.
    CommonConfig none = same;
    none.currency_symbol.clear();
    env.commonConfig.set(none);
    QCOMPARE(currency.count(), 2);
    QVERIFY(env.currency.value().isEmpty());
}

void TstAppEnv::notifyTablesChangedIsAlwaysQueued()
{
    AppEnv env;
    QSignalSpy tables(&env, &AppEnv::tablesChanged);

    env.notifyTablesChanged<Receipt, ReceiptItem, Order>();
    QCOMPARE(tables.count(), 0); // not before the event loop turns
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tables.count(), 1);
    QCOMPARE(tablesOf(tables, 0), TableSet({"receipt", "receipt_item", "order"}));

    env.notifyTablesChanged<Receipt, ReceiptItem, Order>();
    env.notifyTablesChanged<Shift, Shift, Menu, Shift>();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tables.count(), 3);
    QCOMPARE(tablesOf(tables, 2), TableSet({"shift", "menu"}));

    env.notifyTablesChanged<Table, Hall, Client, WarehouseWriteoffReason, OrderStatus, Menu>();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tablesOf(tables, 3),
             TableSet({"table", "hall", "client", "warehouse_writeoff_reason", "order_status", "menu"}));

    env.notifyTablesChanged<Keg, KegAction, ReceiptFiscal, ReceiptItemRecipeChange, ShiftAmount, ShiftTransaction>();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tablesOf(tables, 4), TableSet({"keg", "keg_action", "receipt_fiscal", "receipt_item_recipe_change",
                                            "shift_amount", "shift_transaction"}));
}

void TstAppEnv::notifyTablesChangedFromWorker()
{
    AppEnv env;
    QThread *emittedOn = nullptr;
    TableSet received;
    connect(&env, &AppEnv::tablesChanged, &env, [&](const TableSet &t) {
        emittedOn = QThread::currentThread();
        received = t;
    }, Qt::DirectConnection);

    // A plain thread joined without turning this thread's event loop: the
    // announcement can only arrive once the loop turns below.
    AppEnv *raw = &env;
    std::thread worker([raw]() { raw->notifyTablesChanged<ReceiptItem>(); });
    worker.join();
    QCOMPARE(emittedOn, nullptr);
    QTRY_COMPARE(emittedOn, QThread::currentThread());
    QCOMPARE(received, TableSet({"receipt_item"}));
}

void TstAppEnv::notifyTablesChangedDroppedWithEnvironment()
{
    int emitted = 0;
    {
        AppEnv env;
        connect(&env, &AppEnv::tablesChanged, [&emitted]() { ++emitted; });
        env.notifyTablesChanged<Order>();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(emitted, 0);
}

void TstAppEnv::variablesWrittenOnWorkersAnnounceOnGuiThread()
{
    AppEnv env;
    QThread *shiftAnnouncedOn = nullptr;
    QThread *tablesOn = nullptr;
    QThread *currencyOn = nullptr;
    connect(&env.generalShift, &PrivateEnvVariable::changed, &env.generalShift,
            [&]() { shiftAnnouncedOn = QThread::currentThread(); }, Qt::DirectConnection);
    connect(&env, &AppEnv::tablesChanged, &env, [&]() { tablesOn = QThread::currentThread(); },
            Qt::DirectConnection);
    connect(&env.currency, &PrivateEnvVariable::changed, &env.currency,
            [&]() { currencyOn = QThread::currentThread(); }, Qt::DirectConnection);

    AppEnv *raw = &env;
    runOnPool([raw]() {
        raw->generalShift.set(shiftWith(QStringLiteral("s-pool")));
        CommonConfig common;
        common.currency_symbol = QStringLiteral("$");
        raw->commonConfig.set(common);
        raw->isOnline.set(false);
    });
    // The values are there at once; the announcements come on this thread.
    QCOMPARE(env.generalShift.value().uuid, QStringLiteral("s-pool"));
    QVERIFY(!env.isOnline.value());
    QTRY_COMPARE(shiftAnnouncedOn, QThread::currentThread());
    QTRY_COMPARE(tablesOn, QThread::currentThread());
    QTRY_COMPARE(currencyOn, QThread::currentThread());
    QCOMPARE(env.currency.value(), QStringLiteral("$"));
}

// A flow's last steps may still run on the writer's thread when the
// environment goes: its destructor waits for them.
void TstAppEnv::destructionWaitsForTheFlowWriter()
{
    auto env = std::make_unique<AppEnv>();
    std::atomic<int> steps{0};
    (void)env->flowWriter.run([&steps] {
        QThread::msleep(50);
        ++steps;
    });
    (void)env->flowWriter.run([&steps] { ++steps; });
    env.reset();
    QCOMPARE(steps.load(), 2);
}

QTEST_GUILESS_MAIN(TstAppEnv)
#include "tst_appenv.moc"
