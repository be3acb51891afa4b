#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <memory>

#include "pages/ipage.h"
#include "pages/settingspage/models/devicesearchmodel.h"

class DeviceSearcher;

// Controller of the settings page: the theme and language choices and the
// search for devices on the local networks. Keeps the user's choices in
// the per-user settings store ("theme", "lang") and owns the application's
// translator: built at the end of the core's start, it installs the saved
// language before any window text exists (what the core builds before it
// is built under installSavedLanguage()). A change of language installs or
// removes the translator, makes the theme list anew in that language and
// asks the window to translate itself again (retranslateUI()).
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

    // The language the store names under "lang" (by default the locale's
    // name), "ru_RU" when the list has no such language.
    static QString savedLanguage();
    // A translator of the saved language, installed in the application
    // (empty for Russian, the sources' language): the core's start builds
    // its texts under it, before this controller exists. It leaves the
    // application when it is destroyed.
    static std::unique_ptr<QTranslator> installSavedLanguage();

Q_SIGNALS:
    void currentThemeChanged();
    // After every change of language: the theme names are made anew.
    void themeModelChanged();
    // Never emitted: the languages are named in themselves.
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
    // nothing). Then the theme list in that language, and retranslateUI().
    void setLang(QString lang);
    // Empties the list of finds and starts a search (a search already
    // running is stopped first).
    void startDeviceSearch();
    // Stops the search; the finds stay listed. Nothing when none runs.
    void stopDeviceSearch();
    void enabled() override;
    void disabled() override;

private:
    // The language list: each language named in itself.
    static QJsonArray languages();
    static QJsonObject findIn(const QJsonArray &list, const QString &action);
    // Loads the catalogue of `lang` into `translator`; a missing file
    // leaves it empty (Russian texts).
    static void loadTranslation(QTranslator &translator, const QString &lang);
    QJsonArray makeThemeModel() const;

    QString m_currentTheme;
    QJsonArray m_themeModel;
    QJsonArray m_langModel;
    QJsonObject m_currentLang;
    QSettings m_settings;
    QTranslator m_translator;
    DeviceSearchModel m_deviceSearchModel;
    DeviceSearcher *m_searcher = nullptr;
};
