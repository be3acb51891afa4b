#include "pages/authpage/authpage.h"

#include "appcore/appenv.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "shared/networkutils.h"

AuthPage::AuthPage(const AppEnv *env, const BackSyncDBService *syncService,
                   const LocalSyncDBService *localSyncService, QObject *parent)
    : IPage(env, parent)
    , m_syncService(syncService)
    , m_localSyncService(localSyncService)
{
    // Translated once: the saved language is installed after this
    // controller is built, and a later change of language keeps these.
    m_tableTexts = {
        {QStringLiteral("config"), tr("Обновление настроек")},
        {QStringLiteral("user_general"), tr("Обновление пользователей")},
        {QStringLiteral("shift"), tr("Обновление смен")},
        {QStringLiteral("menu"), tr("Обновление меню")},
        {QStringLiteral("department"), tr("Обновление цехов")},
        {QStringLiteral("receipt"), tr("Обновление чеков")},
        {QStringLiteral("receipt_item"), tr("Обновление позиций заказов")},
        {QStringLiteral("hall"), tr("Обновление залов")},
        {QStringLiteral("table"), tr("Обновление столов")},
        {QStringLiteral("order"), tr("Обновление заказов")},
    };

    // The two connection switches too: the service menu changes them alone
    // and shows them again at its next opening.
    for (const PrivateEnvVariable *variable : std::initializer_list<const PrivateEnvVariable *>{
             &env->commonConfig, &env->terminalConfig, &env->logConfig, &env->pointConfig, &env->supportMode,
             &env->useHttps, &env->ignoreSslError})
        connect(variable, &PrivateEnvVariable::changed, this, &AuthPage::infoChanged);
    connect(&env->syncModel, &SyncModel::inserted, this, &AuthPage::countUnsyncEntityChanged);
    // The synchronisation cycle announces tables on its pool thread; the
    // text changes here, on the controller's thread, in the order announced.
    connect(syncService, &ISyncDBService::tableSyncing, this, &AuthPage::onTableSyncing);

    m_networkInfo = NetworkUtils::selectNetworkParams();
    m_longVersionString = QStringLiteral("%1-%2-%3").arg(env->version.value(), env->versionCode.value(),
                                                         env->channel.value());
    m_shortVersionString = env->channel.value() == QLatin1String("stable") ? QStringLiteral("%1").arg(env->version.value())
                                                                           : m_longVersionString;
}

AuthPage::~AuthPage() = default;

int AuthPage::countUnsyncEntity() const
{
    return m_env->syncModel.rowCount(QModelIndex());
}

QString AuthPage::logo() const
{
    return m_env->commonConfig.value().logo;
}

QString AuthPage::pointName() const
{
    return m_env->pointConfig.value().point_name;
}

QString AuthPage::terminalName() const
{
    if (m_env->supportMode.value())
        return QStringLiteral("#support");
    return m_env->terminalConfig.value().terminal_name;
}

QString AuthPage::domain() const
{
    return m_env->domain.value();
}

QString AuthPage::partner() const
{
    return m_env->commonConfig.value().partner_name;
}

QString AuthPage::email() const
{
    return m_env->commonConfig.value().partner_email;
}

QString AuthPage::supportPhone() const
{
    return m_env->commonConfig.value().support_phone;
}

int AuthPage::lvlPushLog() const
{
    return m_env->logConfig.value().push_lvl;
}

bool AuthPage::useHttps() const
{
    return m_env->useHttps.value();
}

bool AuthPage::ignoreSslErrors() const
{
    return m_env->ignoreSslError.value();
}

void AuthPage::enabled()
{
}

void AuthPage::disabled()
{
}

void AuthPage::onTableSyncing(const QString &table)
{
    m_loadingStatus = m_tableTexts.value(table);
    Q_EMIT loadingStatusChanged();
}
