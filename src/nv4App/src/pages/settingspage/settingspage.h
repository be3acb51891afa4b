#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include "pages/ipage.h"
#include "pages/settingspage/models/devicesearchmodel.h"

class DeviceSearcher;

// Controller of the settings page: the theme and language choices and the
// search for devices on the local networks. Keeps the user's choices in
// the per-user settings store ("theme", "lang") and owns the application's
// one translator: built during the core's start, it installs the saved
// language before any window text exists. A change of language installs or
// removes the translator and asks the window to translate itself again
// (retranslateUI()).
//
// The device search runs the core's DeviceSearcher (built at the first
// search, over the machine's interfaces unless the searcher was given
// others) and lists its finds in deviceSearchModel, each device once.
//
// GUI thread only.
class SettingsPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(QString currentTheme READ currentTheme NOTIFY currentThemeChanged FINAL)
    Q_PROPERTY(QJsonArray themeModel READ themeModel NOTIFY themeModelChanged FINAL)
    Q_PROPERTY(QJsonArray langModel READ langModel NOTIFY langModelChanged FINAL)
    Q_PROPERTY(QJsonObject currentLang READ currentLang NOTIFY currentLangChanged FINAL)
    Q_PROPERTY(DeviceSearchModel *deviceSearchModel READ deviceSearchModel CONSTANT FINAL)
public:
    explicit SettingsPage(const AppEnv *env, QObject *parent = nullptr);
    ~SettingsPage() override;

    QString currentTheme() const { return m_currentTheme; }
    QJsonArray themeModel() const { return m_themeModel; }
    QJsonArray langModel() const { return m_langModel; }
    QJsonObject currentLang() const { return m_currentLang; }
    DeviceSearchModel *deviceSearchModel() { return &m_deviceSearchModel; }
    // The searcher behind the device search, built on first use.
    DeviceSearcher *deviceSearcher();

    // The language list's element with this action, or an empty object.
    QJsonObject findLangAction(const QString &action) const;

Q_SIGNALS:
    void currentThemeChanged();
    // Never emitted: both lists are fixed at construction.
    void themeModelChanged();
    void langModelChanged();
    void currentLangChanged();
    // After every change of language.
    void retranslateUI();

public Q_SLOTS:
    // Publishes and stores a theme name as given (no check against the list).
    void setTheme(QString theme);
    // Publishes (an empty object for a language not in the list) and stores
    // a language, then switches the translator: removed for "ru_RU", the
    // sources' language; otherwise loaded from ":/i18n/<lang>.qm" and
    // installed, also when there is no such file (it then translates
    // nothing).
    void setLang(QString lang);
    // Empties the list of finds and starts a search (a search already
    // running is stopped first).
    void startDeviceSearch();
    // Stops the search; the finds stay listed. Nothing when none runs.
    void stopDeviceSearch();
    void enabled() override;
    void disabled() override;

private:
    void loadTranslation(const QString &lang);

    QString m_currentTheme;
    QJsonArray m_themeModel;
    QJsonArray m_langModel;
    QJsonObject m_currentLang;
    QSettings m_settings;
    QTranslator m_translator;
    DeviceSearchModel m_deviceSearchModel;
    DeviceSearcher *m_searcher = nullptr;
};
