#pragma once

// The settings list model: one settings tree shown to a view as a flat list
// (the items of the tree's current path whose useful level is at most the
// level the view selects), with the person's edits written back into the
// tree. The register and printer editors derive from it, build the tree,
// load a saved device with setValueByName, and save currRealSettings().
//
// Both builds come from one source: `NVRecursiveSettingsModel` over `AMenu`
// for the core library and `KktPrintingShared::NVRecursiveSettingsModel`
// over `KktPrintingShared::AMenu` for the fiscal-register and printing
// library, whose setValueByName loads a stored value into every item of the
// key instead of stopping at the first choice that took it.
//
// The model is used from the thread that owns it; it takes no lock.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>

#include "settingstree/amenu.h"

// The shared part of both builds. `Derived` is the build's Q_OBJECT class,
// which declares the signal, the property and the invokable methods.
template<typename Build, typename Derived>
class BasicRecursiveSettingsModel : public QAbstractListModel
{
public:
    using Menu = BasicAMenu<Build>;
    using Item = BasicAMenuItem<Build>;

    enum Roles {
        NameRole = Qt::UserRole + 1,
        ValueRole,
        AdditionalDataRole,
        DataTypeRole,
        OptionsRole,
        LevelRole,
        IsTitleRole,
        IsRequiredRole,
        CommentRole,
        ErrorTextRole,
        IsLoadingRole,
        OnlyVariantsRole,
        WidgetTypeRole,
    };

    explicit BasicRecursiveSettingsModel(const Menu &settings, QObject *parent);

    EUsefulTypes minUsefulLevel() const { return m_minUsefulLevel; }
    // Stores another level, rebuilds the rows and announces it; the same
    // level changes nothing.
    void setMinUsefulLevel(EUsefulTypes level);

    // Rebuilds the rows from the tree's current path. Call it after a change
    // that adds or removes items or selects another variant.
    void updateCurrMenu();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Loads a stored value by its stored key into the items of that key
    // (selected and unselected variants alike). True when an item with
    // variants took the value as a choice. Emits nothing; rebuild the rows
    // with updateCurrMenu() after loading.
    bool setValueByName(const QString &name, const QVariant &value);
    // Clears the error text of every item of the current path, hidden rows
    // included. Emits nothing.
    void resetError();
    // Tells the view that the rows whose choices are filled at run time
    // changed (their choices or loading flag).
    void updateVariants();

protected:
    // A copy of the tree that shares nothing with the model's own.
    Menu settingsCopy() const;
    void replaceSettings(const Menu &settings);
    // Empties the tree and has `build` fill it again, as one reset of the
    // rows: an editor whose texts come from the translation of the moment
    // makes its tree anew when the language changes.
    void rebuildSettings(const std::function<void()> &build);

    Menu m_settings;
    QList<Item *> m_currMenu;
    EUsefulTypes m_minUsefulLevel = Extended;

private:
    // The rows of the current path at the level shown, without notice.
    void fillCurrMenu();
};

class NVRecursiveSettingsModel
    : public BasicRecursiveSettingsModel<CoreSettingsBuild, NVRecursiveSettingsModel>
{
    Q_OBJECT
    Q_PROPERTY(EUsefulTypes minUsefulLevel READ minUsefulLevel WRITE setMinUsefulLevel NOTIFY
                   minUsefulLevelChanged FINAL)
public:
    explicit NVRecursiveSettingsModel(const AMenu &settings = AMenu(), QObject *parent = nullptr);

    Q_INVOKABLE AMenu settings() const { return settingsCopy(); }
    Q_INVOKABLE void setSettings(AMenu newSettings) { replaceSettings(newSettings); }

Q_SIGNALS:
    void minUsefulLevelChanged();
};

namespace KktPrintingShared {

class NVRecursiveSettingsModel
    : public BasicRecursiveSettingsModel<KktSettingsBuild, KktPrintingShared::NVRecursiveSettingsModel>
{
    Q_OBJECT
    Q_PROPERTY(EUsefulTypes minUsefulLevel READ minUsefulLevel WRITE setMinUsefulLevel NOTIFY
                   minUsefulLevelChanged FINAL)
public:
    explicit NVRecursiveSettingsModel(const AMenu &settings = AMenu(), QObject *parent = nullptr);

    Q_INVOKABLE KktPrintingShared::AMenu settings() const { return settingsCopy(); }
    Q_INVOKABLE void setSettings(KktPrintingShared::AMenu newSettings) { replaceSettings(newSettings); }

Q_SIGNALS:
    void minUsefulLevelChanged();
};

} // namespace KktPrintingShared
