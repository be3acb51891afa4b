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

    m_currentTheme = m_settings.value(themeKey, QStringLiteral("dark")).toString();

    m_langModel = languages();
    const QString lang = savedLanguage();
    // There is no file for Russian: the translator stays empty then.
    loadTranslation(m_translator, lang);
    m_currentLang = findLangAction(lang);
    // In the language just loaded.
    m_themeModel = makeThemeModel();
}

QJsonArray SettingsPage::languages()
{
    return {choice(QStringLiteral("Русский"), russian), choice(QStringLiteral("English"), QStringLiteral("en_US"))};
}

QJsonObject SettingsPage::findIn(const QJsonArray &list, const QString &action)
{
    for (const QJsonValue &element : list) {
        const QJsonObject object = element.toObject();
        if (object.value(QStringLiteral("action")) == QJsonValue(action))
            return object;
    }
    return QJsonObject();
}

QString SettingsPage::savedLanguage()
{
    const QString stored = QSettings().value(langKey, QLocale().name()).toString();
    const QJsonObject found = findIn(languages(), stored);
    return found.isEmpty() ? russian : found.value(QStringLiteral("action")).toString();
}

std::unique_ptr<QTranslator> SettingsPage::installSavedLanguage()
{
    auto translator = std::make_unique<QTranslator>();
    loadTranslation(*translator, savedLanguage());
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

QJsonArray SettingsPage::makeThemeModel() const
{
    return {choice(tr("Светлая"), QStringLiteral("light")), choice(tr("Темная"), QStringLiteral("dark"))};
}

SettingsPage::~SettingsPage()
{
    // Before the list that it fills.
    delete m_searcher;
    QCoreApplication::removeTranslator(&m_translator);
}

QJsonObject SettingsPage::findLangAction(const QString &action) const
{
    return findIn(m_langModel, action);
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
        loadTranslation(m_translator, lang);
        QCoreApplication::installTranslator(&m_translator);
    }
    // The theme names are made here, in C++: made anew in the new language.
    m_themeModel = makeThemeModel();
    Q_EMIT themeModelChanged();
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

void SettingsPage::loadTranslation(QTranslator &translator, const QString &lang)
{
    // A missing file leaves the translator empty (Russian texts).
    [[maybe_unused]] const bool loaded =
        translator.load(QLocale::system(), QStringLiteral(":/i18n/") + lang + QStringLiteral(".qm"), QString(),
                        QString(), QString());
}
