#pragma once

#include <QObject>
#include <QString>

class AppEnv;

// QML's bindable view of the session: copies of nine values of the
// environment as properties with change signals. Each copy is refreshed, and
// its signal emitted, whenever the environment reports a change of the value
// (also when the value stays the same). Writing a property from QML changes
// only the copy; the next change the environment reports overwrites it.
//
// Lives on the GUI thread; changes reported on pool threads reach it there.
class QmlAppEnv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged FINAL)
    Q_PROPERTY(bool isGeneralShiftOpened READ isGeneralShiftOpened WRITE setIsGeneralShiftOpened NOTIFY isGeneralShiftOpenedChanged FINAL)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged FINAL)
    Q_PROPERTY(qlonglong lastUpdate READ lastUpdate WRITE setLastUpdate NOTIFY lastUpdateChanged FINAL)
    Q_PROPERTY(QString userRoleName READ userRoleName WRITE setUserRoleName NOTIFY userRoleNameChanged FINAL)
    Q_PROPERTY(QString userFirstname READ userFirstname WRITE setUserFirstname NOTIFY userFirstnameChanged FINAL)
    Q_PROPERTY(QString userLastname READ userLastname WRITE setUserLastname NOTIFY userLastnameChanged FINAL)
    Q_PROPERTY(bool isFullscreen READ isFullscreen WRITE setIsFullscreen NOTIFY isFullscreenChanged FINAL)
    Q_PROPERTY(bool useVirtualKeyboard READ useVirtualKeyboard WRITE setUseVirtualKeyboard NOTIFY useVirtualKeyboardChanged FINAL)
public:
    explicit QmlAppEnv(AppEnv *env, QObject *parent = nullptr);
    ~QmlAppEnv() override;

    QString domain() const { return m_domain; }
    bool isGeneralShiftOpened() const { return m_isGeneralShiftOpened; }
    bool isOnline() const { return m_isOnline; }
    qlonglong lastUpdate() const { return m_lastUpdate; }
    QString userRoleName() const { return m_userRoleName; }
    QString userFirstname() const { return m_userFirstname; }
    QString userLastname() const { return m_userLastname; }
    bool isFullscreen() const { return m_isFullscreen; }
    bool useVirtualKeyboard() const { return m_useVirtualKeyboard; }

    // Writers for QML: the copy only, and the signal every time.
    void setDomain(const QString &value)
    {
        m_domain = value;
        Q_EMIT domainChanged();
    }
    void setIsGeneralShiftOpened(bool value)
    {
        m_isGeneralShiftOpened = value;
        Q_EMIT isGeneralShiftOpenedChanged();
    }
    void setIsOnline(bool value)
    {
        m_isOnline = value;
        Q_EMIT isOnlineChanged();
    }
    void setLastUpdate(qlonglong value)
    {
        m_lastUpdate = value;
        Q_EMIT lastUpdateChanged();
    }
    void setUserRoleName(const QString &value)
    {
        m_userRoleName = value;
        Q_EMIT userRoleNameChanged();
    }
    void setUserFirstname(const QString &value)
    {
        m_userFirstname = value;
        Q_EMIT userFirstnameChanged();
    }
    void setUserLastname(const QString &value)
    {
        m_userLastname = value;
        Q_EMIT userLastnameChanged();
    }
    void setIsFullscreen(bool value)
    {
        m_isFullscreen = value;
        Q_EMIT isFullscreenChanged();
    }
    void setUseVirtualKeyboard(bool value)
    {
        m_useVirtualKeyboard = value;
        Q_EMIT useVirtualKeyboardChanged();
    }

Q_SIGNALS:
    void domainChanged();
    void isGeneralShiftOpenedChanged();
    void isOnlineChanged();
    void lastUpdateChanged();
    void userRoleNameChanged();
    void userFirstnameChanged();
    void userLastnameChanged();
    void isFullscreenChanged();
    void useVirtualKeyboardChanged();

private Q_SLOTS:
    // The three user names, looked up in the users list by the current
    // user's id (empty when the list has no such user); all three signals
    // every time.
    void invalidateUser();

private:
    AppEnv *m_env;
    QString m_domain;
    // Open until the environment first reports its general shift.
    bool m_isGeneralShiftOpened = true;
    bool m_isOnline = true;
    qlonglong m_lastUpdate = 0;
    QString m_userRoleName;
    QString m_userFirstname;
    QString m_userLastname;
    bool m_isFullscreen = false;
    bool m_useVirtualKeyboard = false;
};
