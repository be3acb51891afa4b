#include "pages/settingspage/settingspage.h"

#include <QCoreApplication>
#include <QLocale>

#include "shared/devicesearch/devicesearcher.h"

namespace {

const QString themeKey = QStringLiteral("theme");
const QString langKey = QStringLiteral("lang");
const QString russian = QStringLiteral("ru_RU");

QJsonObject choice(const QString &name, const QString &action)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("action"), action}};
}

} // namespace

SettingsPage::SettingsPage(const AppEnv *env, QObject *parent)
    : IPage(env, parent)
{
    QCoreApplication::installTranslator(&m_translator);

    m_themeModel = {choice(tr("Светлая"), QStringLiteral("light")), choice(tr("Темная"), QStringLiteral("dark"))};
    m_currentTheme = m_settings.value(themeKey, QStringLiteral("dark")).toString();

    // Each language is named in itself.
    m_langModel = {choice(QStringLiteral("Русский"), russian), choice(QStringLiteral("English"), QStringLiteral("en_US"))};
    const QString stored = m_settings.value(langKey, QLocale().name()).toString();
    const QJsonObject found = findLangAction(stored);
    const QString lang = found.isEmpty() ? russian : found.value(QStringLiteral("action")).toString();
    // There is no file for Russian: the translator stays empty then.
    loadTranslation(lang);
    m_currentLang = findLangAction(lang);
}

SettingsPage::~SettingsPage()
{
    // Before the list that it fills.
    delete m_searcher;
    QCoreApplication::removeTranslator(&m_translator);
}

QJsonObject SettingsPage::findLangAction(const QString &action) const
{
    for (const QJsonValue &element : m_langModel) {
        const QJsonObject object = element.toObject();
        if (object.value(QStringLiteral("action")) == QJsonValue(action))
            return object;
    }
    return QJsonObject();
}

void SettingsPage::setTheme(QString theme)
{
    m_currentTheme = theme;
    m_settings.setValue(themeKey, theme);
    Q_EMIT currentThemeChanged();
}

void SettingsPage::setLang(QString lang)
{
    m_currentLang = findLangAction(lang);
    Q_EMIT currentLangChanged();
    m_settings.setValue(langKey, lang);
    if (lang == russian) {
        QCoreApplication::removeTranslator(&m_translator);
    } else {
        loadTranslation(lang);
        QCoreApplication::installTranslator(&m_translator);
    }
    Q_EMIT retranslateUI();
}

DeviceSearcher *SettingsPage::deviceSearcher()
{
    if (!m_searcher) {
        m_searcher = new DeviceSearcher(this);
        connect(m_searcher, &DeviceSearcher::deviceSearched, &m_deviceSearchModel, &DeviceSearchModel::addFind);
    }
    return m_searcher;
}

void SettingsPage::startDeviceSearch()
{
    DeviceSearcher *searcher = deviceSearcher();
    // A second start would add scanners to the running ones.
    searcher->stop();
    m_deviceSearchModel.clear();
    searcher->start();
}

void SettingsPage::stopDeviceSearch()
{
    if (m_searcher)
        m_searcher->stop();
}

void SettingsPage::enabled()
{
}

void SettingsPage::disabled()
{
}

void SettingsPage::loadTranslation(const QString &lang)
{
    // A missing file leaves the translator empty (Russian texts).
    [[maybe_unused]] const bool loaded =
        m_translator.load(QLocale::system(), QStringLiteral(":/i18n/") + lang + QStringLiteral(".qm"), QString(),
                          QString(), QString());
}
