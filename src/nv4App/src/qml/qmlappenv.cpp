#include "qml/qmlappenv.h"

#include "appcore/appenv.h"
#include "services/logs/logger.h"

QmlAppEnv::QmlAppEnv(AppEnv *env, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_domain(env->domain.value())
    , m_isOnline(env->isOnline.value())
    , m_lastUpdate(env->lastUpdate.value())
    , m_isFullscreen(env->isFullscreen.value())
    , m_useVirtualKeyboard(env->useVirtualKeyboard.value())
{
    // The variables emit changed() on the GUI thread (their own); this
    // object is the receiving context, so every update runs there too.
    const auto follow = [this](const PrivateEnvVariable &variable, auto update) {
        connect(&variable, &PrivateEnvVariable::changed, this, update);
    };
    follow(env->domain, [this]() { setDomain(m_env->domain.value()); });
    follow(env->generalShift, [this]() { setIsGeneralShiftOpened(m_env->generalShift.value().isOpened()); });
    follow(env->lastUpdate, [this]() { setLastUpdate(m_env->lastUpdate.value()); });
    follow(env->isOnline, [this]() { setIsOnline(m_env->isOnline.value()); });
    follow(env->isFullscreen, [this]() { setIsFullscreen(m_env->isFullscreen.value()); });
    follow(env->useVirtualKeyboard, [this]() { setUseVirtualKeyboard(m_env->useVirtualKeyboard.value()); });

    connect(&env->userModel, &QAbstractItemModel::modelReset, this, &QmlAppEnv::invalidateUser);
    connect(&env->userModel, &QAbstractItemModel::dataChanged, this, &QmlAppEnv::invalidateUser);
    connect(&env->user, &PrivateEnvVariable::changed, this, &QmlAppEnv::invalidateUser);
}

QmlAppEnv::~QmlAppEnv() = default;

void QmlAppEnv::invalidateUser()
{
    NV_TRACE();
    const User user = m_env->userModel.byId(m_env->user.value().id);
    m_userRoleName = user.role_description;
    m_userFirstname = user.firstname;
    m_userLastname = user.lastname;
    Q_EMIT userRoleNameChanged();
    Q_EMIT userFirstnameChanged();
    Q_EMIT userLastnameChanged();
}
