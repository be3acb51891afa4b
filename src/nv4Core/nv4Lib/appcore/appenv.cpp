#include "appcore/appenv.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {

// A property of the application object as text; empty when it is not set.
QString appProperty(const char *name)
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

QString sslLibraryVersion()
{
    return QSslSocket::supportsSsl() ? QSslSocket::sslLibraryVersionString()
                                     : QStringLiteral("ssl not supported");
}

} // namespace

AppEnv::AppEnv(QObject *parent)
    : QObject(parent)
    , version(QCoreApplication::applicationVersion())
    , channel(QStringLiteral("stable"))
    , versionCode(appProperty("VERSION_CODE"))
    , shortAppName(appProperty("SHORT_APP_NAME"))
    , longAppName(appProperty("LONG_APP_NAME"))
    , sslVersion(sslLibraryVersion())
{
    qRegisterMetaType<TableSet>("TableSet");
    m_refreshLink = OwnerLink::of(this);

    // A general shift that is set makes the order lists query again.
    connect(
        &generalShift, &PrivateEnvVariable::changed, &generalShift,
        [this]() {
            if (!generalShift.value().uuid.isEmpty())
                Q_EMIT tablesChanged(TableSet{Order::staticTableName});
        },
        Qt::DirectConnection);
    // The currency sign follows the common configuration.
    connect(
        &commonConfig, &PrivateEnvVariable::changed, &commonConfig,
        [this]() { currency.set(commonConfig.value().currency_symbol); }, Qt::DirectConnection);
}

AppEnv::~AppEnv()
{
    // A model refresh step running on the pool finishes with the models
    // before they go; the later ones find the environment gone.
    m_refreshLink->close();
    // A flow's last steps (its answer, its release from the gate) may still
    // run on the writer's thread; they use this environment.
    flowWriter.waitForDone();
}

void AppEnv::setClock(LocalClock clock)
{
    std::lock_guard<std::mutex> lock(m_clockLock);
    m_clock = std::move(clock);
}

LocalClock AppEnv::clock() const
{
    std::lock_guard<std::mutex> lock(m_clockLock);
    return m_clock;
}

void AppEnv::reset()
{
    generalShift.set(Shift());
    personalShift.set(Shift());
    order.set(Order());
    lastUpdate.set(0);
    domain.set(QString());
    waiterConfig.set(WaiterConfig());
    isOnline.set(true);
    Q_EMIT logOut();
}
