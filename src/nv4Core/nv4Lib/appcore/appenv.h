#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

#include "appcore/envvariable.h"
#include "appcore/flowgate.h"
#include "appcore/flowwriter.h"
#include "entities/order.h"
#include "shared/ownerlink.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "models/barcodemodel.h"
#include "models/chzlogmodel.h"
#include "models/departmentmodel.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/financecategorymodel.h"
#include "models/hallmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/promoimagemodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "models/shiftmodel.h"
#include "models/syncmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "models/warehousewriteoffreasonmodel.h"
#include "services/env/commonconfig.h"
#include "services/env/deliveryconfig.h"
#include "services/env/logconfig.h"
#include "services/env/pointconfig.h"
#include "services/env/pointterminalconfig.h"
#include "services/env/terminalconfig.h"
#include "services/printing/printconfig.h"
#include "services/printing/tipsconfig.h"
#include "services/remotecontrol/remotecontrolconfig.h"
#include "services/syncdb/localsyncconfig.h"
#include "services/syncdb/mqttconfig.h"
#include "services/syncdb/syncconfig.h"
#include "services/syncdb/waiterconfig.h"
#include "shared/handoff.h"
#include "shared/localclock.h"

// A set of table names: the argument of AppEnv::tablesChanged.
using TableSet = QSet<QString>;
Q_DECLARE_METATYPE(TableSet)

// The session environment: everything the running terminal knows about
// itself and its session, as observable variables, and the owner of the
// reference list models. The application core builds it first and hands
// its pointer to every service, flow and page controller; they read a value
// with value(), write it with set() and follow it with changed().
//
// The environment, its variables and its models live in the GUI thread.
// Variables may be read and written from any thread; their changed() always
// reaches receivers on the GUI thread (see EnvVariable).
class AppEnv : public QObject
{
    Q_OBJECT
public:
    explicit AppEnv(QObject *parent = nullptr);
    ~AppEnv() override;

    // Constants of the build, read once at construction.
    ConstEnvVariable<QString> version;
    ConstEnvVariable<QString> channel;
    ConstEnvVariable<QString> versionCode;
    ConstEnvVariable<QString> shortAppName;
    ConstEnvVariable<QString> longAppName;
    ConstEnvVariable<QString> sslVersion;

    // The currency sign after amounts on printed documents; follows the
    // common configuration's currency_symbol.
    EnvVariable<QString> currency{QStringLiteral("Р")};
    // The watermark of the server download.
    EnvVariable<long long> lastUpdate;
    EnvVariable<bool> isOnline{true};
    LockEnvVariable<QString> domain;
    EnvVariable<bool> useHttps{true};
    EnvVariable<bool> ignoreSslError;
    LockEnvVariable<QString> host;
    LockEnvVariable<QString> uuid;
    EnvVariable<bool> useVirtualKeyboard;
    EnvVariable<bool> isFullscreen;
    EnvVariable<bool> supportMode;
    EnvVariable<bool> useMockMode;
    EnvVariable<Shift> generalShift;
    EnvVariable<Shift> personalShift;
    EnvVariable<User> user;
    EnvVariable<Order> order;
    EnvVariable<PointConfig> pointConfig;
    EnvVariable<CommonConfig> commonConfig;
    EnvVariable<TermianlConfig> terminalConfig;
    EnvVariable<WaiterConfig> waiterConfig;
    EnvVariable<SyncConfig> syncConfig;
    EnvVariable<LocalSyncConfig> localSyncConfig;
    EnvVariable<MqttConfig> mqttConfig;
    EnvVariable<LogConfig> logConfig;
    // The text of the `config` row "markirovka-cdns", unchanged.
    EnvVariable<QString> markirovkaCdns;
    EnvVariable<DeliveryConfig> deliveryConfig;
    EnvVariable<PointTerminalConfig> pointTerminalConfig;
    EnvVariable<PrintConfig> printConfig;
    EnvVariable<TipsConfig> tipsConfig;
    EnvVariable<RemoteControlConfig> remoteControlConfig;
    // A dish received from another terminal was newly put to work and its
    // sound is still due.
    EnvVariable<bool> newItem;

    // The reference data.
    UserModel userModel;
    ShiftModel shiftModel;
    FinanceCategoryModel financeCategoryModel;
    PaymentTypeModel paymentTypeModel;
    OrderStatusModel orderStatusModel;
    HallModel hallModel;
    TableModel tableModel;
    MenuCategoriesModel menuCategoriesModel;
    MenuModel menuModel;
    BarcodeModel barcodeModel;
    ChzLogModel chzLogModel;
    DepartmentModel departmentModel;
    LegalEntityModel legalEntityModel;
    DiscountModel discountModel;
    DiscountStepModel discountStepModel;
    // The outbox; its rows carry the current user.
    SyncModel syncModel{&user};
    KktTaskModel kktTaskModel;
    KktPaymentObjectModel kktPaymentObjectModel;
    RecipeChangeModel recipeChangeModel;
    RecipeChangeToModel recipeChangeToModel;
    RecipeModel recipeModel;
    // Not a list model: it publishes the order screen's promo images.
    PromoImageModel promoImageModel;
    WarehouseWriteoffReasonModel warehouseWriteoffReasonModel;

    // The flows the core is running; closed while the database reset runs.
    FlowGate flowGate;

    // The thread the flows' write transactions run on (FlowRun::onWriter);
    // the environment's destructor first waits for what was handed to it.
    FlowWriter flowWriter;

    // The terminal's clock: the flows stamp their rows by it and the
    // received rows' times are judged against it. Empty (the default) means
    // the system clock; tests set another. Safe from any thread.
    void setClock(LocalClock clock);
    LocalClock clock() const;
    // Now by that clock, in Unix seconds.
    qint64 nowSeconds() const { return localNow(clock()).toSecsSinceEpoch(); }

    // No per-table refresh runs before the first full refresh has ended.
    // Read and written on the GUI thread only.
    bool modelsLoading = true;

    // Announces that rows of the tables of the given entity types changed:
    // tablesChanged with their table names (a name given twice counts once),
    // always emitted later on the environment's thread, also when called
    // there; dropped when the environment is destroyed first.
    template<typename... Types>
    void notifyTablesChanged()
    {
        static_assert(sizeof...(Types) >= 1, "name at least one entity type");
        const TableSet tables{Types::staticTableName...};
        postQueued(this, [this, tables]() { Q_EMIT tablesChanged(tables); });
    }

    // After a flow has committed a change of an order: when that order is
    // the selected one, the session's copy becomes the stored row (every
    // field, also within the same second); another order selected
    // meanwhile stays (the answer is then false). Safe from any thread.
    bool selectStoredOrder(const Order &stored)
    {
        if (stored.uuid.isEmpty())
            return false;
        return order.replaceIf([&stored](const Order &held) { return held.uuid == stored.uuid; }, stored);
    }

public Q_SLOTS:
    // Brings the session back to its starting values (shifts, order,
    // watermark, domain while unlocked, waiter configuration, online flag)
    // and ends it with logOut(). The user, the other configuration records,
    // host, uuid, the display and mode flags and the models stay.
    void reset();

    // Model refresh (modelrefresh.cpp). Both slots only start work and return
    // at once; they are meant for the GUI thread.
    //
    // A synchronised table was applied: reloads the table's model and then
    // announces the table (tablesChanged; updateEnvEntity for "shift" and
    // "order"; updateEnv() alone for "config"). Does nothing while
    // modelsLoading is true, for a name it does not know (names compare
    // exactly), and for "table" and "order" while no general shift is set.
    // The continuation of a reload runs on the thread that finished it, so
    // its announcements may come from a pool thread.
    void updateModel(const QString &table);
    // Reloads every reference model: the shift list on its own (announcing
    // {"shift_transaction", "order"} when a general shift is stored), all
    // other models one after the other on one worker. A model that fails to
    // load is logged and skipped; when the chain has ended, modelsLoading
    // becomes false on the GUI thread.
    void updateAllModels();

Q_SIGNALS:
    // Rows of these tables changed; views showing them query again.
    void tablesChanged(TableSet tables);
    // The `config` table changed.
    void updateEnv();
    // A synchronised table whose rows feed the environment changed.
    void updateEnvEntity(QString table);
    // The session ended.
    void logOut();

private:
    // After a reload of the user list: the logged-in user takes their
    // current row (or an empty user when the row has no PIN any more).
    void refreshUser();

    // The way back from the model refresh's pool threads to this
    // environment. A step uses the environment under the link's lock; the
    // destructor closes the link before the models go, so a step either
    // finishes with them or finds nothing.
    std::shared_ptr<OwnerLink> m_refreshLink;

    mutable std::mutex m_clockLock;
    LocalClock m_clock;
};
