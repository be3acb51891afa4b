#include "nvapiservice.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/threadstorage.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("NVApiService", text);
}

QObject *app()
{
    return QCoreApplication::instance();
}

} // namespace

NVApiService::NVApiService(AppEnv *env, NVAPI *api, QObject *parent)
    : IPointService(parent)
    , m_env(env)
    , m_api(api)
{
    connect(&m_checkOnlineTimer, &QTimer::timeout, this, &NVApiService::checkOnline);
    m_api->setVersion(m_env->version.value(), m_env->versionCode.value());
    m_api->setAppName(m_env->shortAppName.value(), m_env->longAppName.value());
    connect(m_api, &NVAPI::errorRequest, this, &NVApiService::increaseApiError);
    // The values held now stay unsent: the client keeps its own defaults
    // until the first change.
    connect(&m_env->host, &PrivateEnvVariable::changed, this, [this] { m_api->setHost(m_env->host.value()); },
            Qt::DirectConnection);
    connect(&m_env->useHttps, &PrivateEnvVariable::changed, this,
            [this] { m_api->useHttps(m_env->useHttps.value()); }, Qt::DirectConnection);
    connect(&m_env->ignoreSslError, &PrivateEnvVariable::changed, this,
            [this] { m_api->useIgnoreSslError(m_env->ignoreSslError.value()); }, Qt::DirectConnection);
}

NVApiService::~NVApiService() = default;

QString NVApiService::applySupportForm(const QString &domain)
{
    if (!domain.contains(QLatin1Char('/')))
        return domain;
    return useSupportMode(domain.split(QLatin1Char('/')));
}

QString NVApiService::useSupportMode(const QList<QString> &parts)
{
    m_env->supportMode.set(true);
    m_api->useSupportMode();
    m_env->uuid.set(parts.value(1));
    m_env->syncModel.setReadOnly(true);
    return parts.value(0);
}

APIFuture NVApiService::requestToken(const QString &domain)
{
    const QString asked = applySupportForm(domain);
    QPointer<NVApiService> self(this);
    return chain(m_api->requestToken(asked, m_env->uuid.value()))
        .then(QtFuture::Launch::Sync,
              [self](const QJsonObject &reply) {
                  if (!self)
                      return reply;
                  if (reply.value(QLatin1String("is_outdated")).toBool())
                      Q_EMIT self->error(tr("У вас устаревшая версия программы"),
                                         tr("Ваша версия устарела и скоро перестанет работать. Обновите программу"));
                  self->m_env->isOnline.set(true);
                  self->m_loggedIn = true;
                  Q_EMIT self->logged();
                  return reply;
              })
        .onFailed(app(), [self](const AppException &e) {
            if (!self)
                return QJsonObject();
            NV_LOG_WARNING("[NETWORK] op=token status=error msg=" << e.message() << " desc=" << e.description());
            self->m_env->isOnline.set(false);
            self->m_loggedIn = true;
            Q_EMIT self->logged();
            Q_EMIT self->error(tr("Не удалось подключиться к серверу"), tr("Работа в режиме онлайн невозможна"));
            self->startCheckOnline();
            return QJsonObject();
        });
}

APIFuture NVApiService::requestRegistration(const QString &domain)
{
    const QString asked = applySupportForm(domain);
    return m_api->requestRegistration(asked, m_env->uuid.value());
}

APIFuture NVApiService::requestSyncOff()
{
    return m_api->requestSyncOff();
}

APIFuture NVApiService::requestPing()
{
    return m_api->requestPing();
}

APIFuture NVApiService::requestSendDb()
{
    auto folder = std::make_shared<QTemporaryDir>();
    QPointer<NVAPI> api(m_api);
    return chain(poolRun([folder] {
               if (!folder->isValid())
                   throw TextException(tr("Не удалось создать временную папку"), folder->errorString());
               const QString path = folder->filePath(QStringLiteral("point.db"));
               QSqlQuery query(ThreadStorage::instance()->database());
               if (!query.prepare(QStringLiteral("VACUUM INTO ?")))
                   throw DBException(query.lastError());
               query.addBindValue(path);
               if (!query.exec())
                   throw DBException(query.lastError());
               return path;
           }))
        .then(QtFuture::Launch::Sync,
              [api](const QString &path) {
                  if (!api)
                      throw TextException(tr("Операция недоступна"), QStringLiteral("NVAPI"));
                  return api->requestUpload(QStringLiteral("db"), path);
              })
        .unwrap()
        .then(QtFuture::Launch::Sync, [folder](QFuture<QJsonObject> uploaded) {
            const auto removeCopy = qScopeGuard([folder] { folder->remove(); });
            return uploaded.result();
        });
}

bool NVApiService::isLogged() const
{
    return m_loggedIn;
}

void NVApiService::useHttps(bool on)
{
    m_api->useHttps(on);
}

void NVApiService::ignoreSslErrors(bool on)
{
    m_api->useIgnoreSslError(on);
}

APIFuture NVApiService::requestGet(const QString &type)
{
    QString endPoint;
    if (type == QLatin1String("writeoff"))
        endPoint = QStringLiteral("/warehouse/writeoffs?expand=createdBy,warehouseWriteoffItems&is_deleted=false&per_page=100");
    if (type == QLatin1String("invoice"))
        endPoint = QStringLiteral("/warehouse/invoices?expand=createdBy,warehouseInvoiceItems&is_deleted=false&per_page=100");
    if (type == QLatin1String("inventory"))
        endPoint = QStringLiteral("/warehouse/inventories?expand=createdBy,warehouseInventoryItems&is_deleted=false&per_page=100");
    return m_api->requestGet(endPoint);
}

APIFuture NVApiService::reqequestClientOrders(int page, const QString &clientUuid)
{
    return m_api->requestClientOrders(page, clientUuid);
}

void NVApiService::run() {}

void NVApiService::stop()
{
    m_loggedIn = false;
}

void NVApiService::sendDb(QJSValue cb)
{
    chain(requestSendDb())
        .then(app(),
              [cb](const QJsonObject &) mutable {
                  if (cb.isCallable())
                      cb.call();
              })
        .onFailed(app(), [cb](const AppException &e) mutable {
            if (cb.isCallable())
                cb.call({QJSValue(e.message()), QJSValue(e.description())});
        })
        .onFailed(app(), [] {});
}

void NVApiService::pingCluster(QJSValue cb)
{
    chain(requestPing())
        .then(app(),
              [cb](const QJsonObject &reply) mutable {
                  if (cb.isCallable())
                      cb.call({QJSValue(false), QJSValue(reply.value(QLatin1String("ping")).toInt())});
              })
        .onFailed(app(), [cb](const AppException &e) mutable {
            if (cb.isCallable())
                cb.call({QJSValue(e.message()), QJSValue(e.description())});
        })
        .onFailed(app(), [] {});
}

void NVApiService::startCheckOnline()
{
    const int interval = m_env->terminalConfig.value().check_online_timeout;
    m_checkOnlineTimer.start(qMax(interval, minCheckIntervalMs));
}

void NVApiService::increaseApiError()
{
    ++m_apiErrorCount;
    if (m_apiErrorCount >= m_env->terminalConfig.value().max_api_error) {
        m_env->isOnline.set(false);
        startCheckOnline();
    }
}

void NVApiService::checkOnline()
{
    if (m_checking)
        return;
    m_checking = true;
    const QString domain = m_env->domain.value().section(QLatin1Char('/'), 0, 0);
    QPointer<NVApiService> self(this);
    chain(m_api->requestToken(domain, m_env->uuid.value()))
        .then(app(), [self](QFuture<QJsonObject> answer) {
            if (!self)
                return;
            self->m_checking = false;
            try {
                answer.waitForFinished();
                if (answer.isCanceled())
                    return;
            } catch (...) {
                // Silent: the next turn of the timer tries again.
                return;
            }
            self->m_apiErrorCount = 0;
            self->m_checkOnlineTimer.stop();
            self->m_env->isOnline.set(true);
        });
}
