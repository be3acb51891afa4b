/*
 * Feeds the login and loading screens with values taken from the environment. Most getters read
 * the environment on every call and store nothing, so the constructor's connections are what tell
 * QML to read again. The network addresses and both version strings are computed once in the
 * constructor. The loading text takes a different path: the synchronisation service names a table,
 * onTableSyncing() looks up its source text, translates it and announces it.
 */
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
    // Translated when a table is announced, in the language of the moment.
    m_tableTexts = {
        {QStringLiteral("config"), QT_TR_NOOP("Обновление настроек")},
        {QStringLiteral("user_general"), QT_TR_NOOP("Обновление пользователей")},
        {QStringLiteral("shift"), QT_TR_NOOP("Обновление смен")},
        {QStringLiteral("menu"), QT_TR_NOOP("Обновление меню")},
        {QStringLiteral("department"), QT_TR_NOOP("Обновление цехов")},
        {QStringLiteral("receipt"), QT_TR_NOOP("Обновление чеков")},
        {QStringLiteral("receipt_item"), QT_TR_NOOP("Обновление позиций заказов")},
        {QStringLiteral("hall"), QT_TR_NOOP("Обновление залов")},
        {QStringLiteral("table"), QT_TR_NOOP("Обновление столов")},
        {QStringLiteral("order"), QT_TR_NOOP("Обновление заказов")},
    };

    // The two connection switches too: the service menu changes them alone
    // and shows them again at its next opening.
    for (const PrivateEnvVariable *variable : std::initializer_list<const PrivateEnvVariable *>{
             &env->commonConfig, &env->terminalConfig, &env->logConfig, &env->pointConfig, &env->supportMode,
             &env->useHttps, &env->ignoreSslError})
        connect(variable, &PrivateEnvVariable::changed, this, &AuthPage::infoChanged);
    // The count is announced when rows are inserted into the model of unsent changes; the getter
    // then reads the model's current row count.
    connect(&env->syncModel, &SyncModel::inserted, this, &AuthPage::countUnsyncEntityChanged);
    // The synchronisation cycle announces tables on its pool thread; the
    // text changes here, on the controller's thread, in the order announced.
    connect(syncService, &ISyncDBService::tableSyncing, this, &AuthPage::onTableSyncing);

    // Taken once, so the addresses shown are those found when the page was built.
    m_networkInfo = NetworkUtils::selectNetworkParams();
    // Version "1.2", code "34" and channel "beta" give "1.2-34-beta".
    m_longVersionString = QStringLiteral("%1-%2-%3").arg(env->version.value(), env->versionCode.value(),
                                                         env->channel.value());
    // Only the exact channel name "stable" shortens the string, to "1.2" in that example; with
    // another channel both strings are equal. It copies the long string, which therefore has to be
    // built first.
    m_shortVersionString = env->channel.value() == QLatin1String("stable") ? QStringLiteral("%1").arg(env->version.value())
                                                                           : m_longVersionString;
}

AuthPage::~AuthPage() = default;

int AuthPage::countUnsyncEntity() const
{
    // The invalid index asks for the number of top-level rows.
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
    // Support mode takes precedence over the configured name. Its variable is among those
    // connected to infoChanged, so entering or leaving the mode refreshes the name on screen.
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

// Nothing to start or pause when the screen is shown or hidden: values are read on demand and the
// connections stay active.
void AuthPage::enabled()
{
}

void AuthPage::disabled()
{
}

void AuthPage::onTableSyncing(const QString &table)
{
    // A table missing from the hash yields a null pointer, which becomes an empty text below
    // instead of being passed to tr().
    const char *text = m_tableTexts.value(table);
    // Translation happens here and not in the constructor, so a language chosen later applies from
    // the next announced table.
    m_loadingStatus = text ? tr(text) : QString();
    Q_EMIT loadingStatusChanged();
}
