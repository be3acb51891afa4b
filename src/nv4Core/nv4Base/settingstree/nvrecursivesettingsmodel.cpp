/*
 * Presents a settings tree as a flat list of rows for an editor. The model owns its tree and keeps
 * a list of pointers into it, one for each item on the current path whose level passes the filter.
 * Reads and edits go through those pointers straight to the tree. The pointers hold only while the
 * tree's shape stays put, so a changed choice, level or tree means collecting them again inside a
 * model reset. Both builds share this code and differ in how a stored value is loaded.
 */
#include "settingstree/nvrecursivesettingsmodel.h"

template<typename Build, typename Derived>
BasicRecursiveSettingsModel<Build, Derived>::BasicRecursiveSettingsModel(const Menu &settings,
                                                                         QObject *parent)
    : QAbstractListModel(parent)
    , m_settings(settings)
{
    // The member starts as a copy that may share its data with the caller's tree. Unsharing comes
    // before the rows are collected, so edits through them never reach the caller's copy.
    m_settings.detachAll();
    updateCurrMenu();
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::setMinUsefulLevel(EUsefulTypes level)
{
    if (level == m_minUsefulLevel)
        return;
    m_minUsefulLevel = level;
    updateCurrMenu();
    // The signal belongs to the derived class, hence the cast. It goes out after the rows are
    // rebuilt, so a listener already sees the new list.
    Q_EMIT static_cast<Derived *>(this)->minUsefulLevelChanged();
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::updateCurrMenu()
{
    beginResetModel();
    fillCurrMenu();
    endResetModel();
}

// Filters the current path by level. With Extended (1) chosen, items of level 0 and 1 stay, while
// 2 and 999 drop out. Each item is judged by its own level, so a sub-menu's items can show
// although the item that opens them is hidden. Emits nothing itself: the caller brackets it with a
// model reset.
template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::fillCurrMenu()
{
    m_currMenu.clear();
    const QList<Item *> path = m_settings.currMenu();
    for (Item *item : path) {
        if (qint32(item->usefulLevel()) <= qint32(m_minUsefulLevel))
            m_currMenu.append(item);
    }
}

template<typename Build, typename Derived>
int BasicRecursiveSettingsModel<Build, Derived>::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return int(m_currMenu.size());
}

template<typename Build, typename Derived>
QVariant BasicRecursiveSettingsModel<Build, Derived>::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_currMenu.size())
        return QVariant();
    const Item *item = m_currMenu.at(row);
    switch (role) {
    case NameRole:
        return item->name();
    case ValueRole:
        return item->value();
    case AdditionalDataRole:
        return item->realValue();
    case DataTypeRole: {
        const QVariant value = item->value();
        return value.isValid() ? QString::fromLatin1(value.typeName()) : QString();
    }
    case OptionsRole:
        return QStringList(item->variantNames());
    case LevelRole:
        return item->level();
    case IsTitleRole:
        return item->isTitle();
    case IsRequiredRole:
        return item->isRequired();
    case CommentRole:
        return item->comment();
    case ErrorTextRole:
        return item->errorText();
    case IsLoadingRole:
        return item->loading();
    case OnlyVariantsRole:
        return item->onlyVariants();
    case WidgetTypeRole:
        return item->widgetType();
    default:
        return QVariant();
    }
}

template<typename Build, typename Derived>
bool BasicRecursiveSettingsModel<Build, Derived>::setData(const QModelIndex &index,
                                                          const QVariant &value, int role)
{
    if (role != ValueRole)
        return true;
    const int row = index.row();
    if (row < 0 || row >= m_currMenu.size())
        return false;
    Item *item = m_currMenu.at(row);
    item->setValue(value);
    item->setErrorText(QString());
    if (!item->variantsIsEmpty()) {
        const bool namesChoice = item->variantNames().contains(value.toString());
        const bool isBool = value.metaType() == QMetaType::fromType<bool>();
        // Another choice puts another sub-menu in force, so rows may come and go and the whole
        // list is rebuilt. A bool counts too, since its text, "true" or "false", need not be a
        // variant's name.
        if (namesChoice || isBool) {
            updateCurrMenu();
            return true;
        }
    }
    // The row's view reads what the row now holds: a view that shows a
    // value only as the model gives it would go on showing the old one.
    Q_EMIT dataChanged(index, index, {ValueRole, AdditionalDataRole, DataTypeRole, ErrorTextRole});
    return true;
}

template<typename Build, typename Derived>
QHash<int, QByteArray> BasicRecursiveSettingsModel<Build, Derived>::roleNames() const
{
    return {
        {NameRole, "name"},
        {ValueRole, "value"},
        {AdditionalDataRole, "additionalData"},
        {DataTypeRole, "dataType"},
        {OptionsRole, "options"},
        {LevelRole, "level"},
        {IsTitleRole, "isTitle"},
        {IsRequiredRole, "isRequired"},
        {CommentRole, "comment"},
        {ErrorTextRole, "errorText"},
        {IsLoadingRole, "isLoading"},
        {OnlyVariantsRole, "onlyVariants"},
        {WidgetTypeRole, "widgetType"},
    };
}

// Loads a stored value into the items with this key, those under unselected variants included. If
// variant "On" stores 1, the value 1 is turned into "On", and setting that restores the stored 1.
// The result tells whether an item with variants took the value that way; a plain write does not
// count. Nothing is emitted and the rows stay as they are, so a new choice's sub-menu appears only
// after updateCurrMenu().
template<typename Build, typename Derived>
bool BasicRecursiveSettingsModel<Build, Derived>::setValueByName(const QString &name,
                                                                 const QVariant &value)
{
    bool tookChoice = false;
    const QList<Item *> items = m_settings.byNames(name);
    for (Item *item : items) {
        if (!item)
            continue;
        const bool isBool = value.metaType() == QMetaType::fromType<bool>();
        if (!item->variantsIsEmpty() && !isBool) {
            const QVariant choice = item->valueByRealValue(value);
            // No variant stores this value, so the item keeps its present choice.
            if (!choice.isValid())
                continue;
            item->setValue(choice);
            if (Build::valueByNameStopsAtChoice)
                return true;
            tookChoice = true;
            continue;
        }
        item->setValue(value);
    }
    return tookChoice;
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::resetError()
{
    // Walks the tree's path, not the rows, so items hidden by the level filter lose their error
    // text too.
    const QList<Item *> path = m_settings.currMenu();
    for (Item *item : path)
        item->setErrorText(QString());
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::updateVariants()
{
    for (int row = 0; row < m_currMenu.size(); ++row) {
        if (m_currMenu.at(row)->onlyVariants()) {
            const QModelIndex at = index(row);
            // An empty role list tells views that every role may have changed.
            Q_EMIT dataChanged(at, at, {});
        }
    }
}

template<typename Build, typename Derived>
typename BasicRecursiveSettingsModel<Build, Derived>::Menu
BasicRecursiveSettingsModel<Build, Derived>::settingsCopy() const
{
    Menu copy = m_settings;
    // Without this, later edits through the row pointers could show in the copy handed out.
    copy.detachAll();
    return copy;
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::replaceSettings(const Menu &settings)
{
    m_settings = settings;
    m_settings.detachAll();
    updateCurrMenu();
}

template<typename Build, typename Derived>
void BasicRecursiveSettingsModel<Build, Derived>::rebuildSettings(const std::function<void()> &build)
{
    // The reset spans the whole rebuild, so the rows are filled directly: updateCurrMenu() would
    // open a second reset inside this one. `build` must hold a callable; it runs at once, starting
    // from an empty menu.
    beginResetModel();
    // The rows point into the tree that goes.
    m_currMenu.clear();
    m_settings = Menu();
    build();
    fillCurrMenu();
    endResetModel();
}

NVRecursiveSettingsModel::NVRecursiveSettingsModel(const AMenu &settings, QObject *parent)
    : BasicRecursiveSettingsModel(settings, parent)
{
}

KktPrintingShared::NVRecursiveSettingsModel::NVRecursiveSettingsModel(const AMenu &settings,
                                                                      QObject *parent)
    : BasicRecursiveSettingsModel(settings, parent)
{
}

// The member bodies are visible only in this source file, so each build used elsewhere needs its
// instantiation here.
template class BasicRecursiveSettingsModel<CoreSettingsBuild, NVRecursiveSettingsModel>;
template class BasicRecursiveSettingsModel<KktSettingsBuild, KktPrintingShared::NVRecursiveSettingsModel>;
