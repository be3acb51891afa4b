#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include "pages/ipage.h"

// Controller of the theme and language choices. Keeps the user's choices in
// the per-user settings store ("theme", "lang") and owns the application's
// one translator: built during the core's start, it installs the saved
// language before any window text exists. A change of language installs or
// removes the translator and asks the window to translate itself again
// (retranslateUI()).
//
// GUI thread only.
class SettingsPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(QString currentTheme READ currentTheme NOTIFY currentThemeChanged FINAL)
    Q_PROPERTY(QJsonArray themeModel READ themeModel NOTIFY themeModelChanged FINAL)
    Q_PROPERTY(QJsonArray langModel READ langModel NOTIFY langModelChanged FINAL)
    Q_PROPERTY(QJsonObject currentLang READ currentLang NOTIFY currentLangChanged FINAL)
public:
    explicit SettingsPage(const AppEnv *env, QObject *parent = nullptr);
    ~SettingsPage() override;

    QString currentTheme() const { return m_currentTheme; }
    QJsonArray themeModel() const { return m_themeModel; }
    QJsonArray langModel() const { return m_langModel; }
    QJsonObject currentLang() const { return m_currentLang; }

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
};
