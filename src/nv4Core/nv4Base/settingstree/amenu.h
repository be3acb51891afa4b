#pragma once

// The device-settings tree: typed settings items in the order in which an
// editor shows them, with named variants (the choices of a drop-down list)
// that carry sub-menus of further items, to any depth.
//
// One source serves two builds of the same classes:
// - the core library's `AMenu`, `AMenuItem`, `AMenuIterator`,
//   `AMenuDevideByLevelIterator` (and `NVRecursiveSettingsModel`);
// - the fiscal-register and printing library's build in namespace
//   `KktPrintingShared`, which knows no camera picker (its widgetType() gives
//   "" for CameraPicker) and whose list model loads a stored value into
//   every item of a key (setValueByName goes on after the first choice).
// The builds differ only in their `Build` traits; they are distinct types.
//
// Pointers handed out by addMenuItem, addMenuVariant, currMenu, byName,
// byNames and the depth-first iterator point into the tree itself, so
// callers change items in place. Such a pointer stays valid while the list
// or map that holds its target is not changed and while the tree is not
// copied and then written.

#include <QDataStream>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// How advanced a setting is. The list model shows an item when its level is
// at most the level the editor selects; a larger value (the register editor
// uses 999 for the device's uuid) keeps an item out of every list while it
// stays part of the settings.
enum EUsefulTypes : qint32 {
    Basic = 0,
    Extended = 1,
    Expert = 2,
};

// The special editor widget of an item.
enum EDataWidgetTypes : qint32 {
    NoWidget = 0,
    Switch = 1,
    FilePicker = 2,
    CameraPicker = 3,
};

// The core library's build.
struct CoreSettingsBuild
{
    static constexpr bool knowsCameraPicker = true;
    // setValueByName returns as soon as an item with variants took the value.
    static constexpr bool valueByNameStopsAtChoice = true;
};

// The fiscal-register and printing library's build.
struct KktSettingsBuild
{
    static constexpr bool knowsCameraPicker = false;
    static constexpr bool valueByNameStopsAtChoice = false;
};

template<typename Build> class BasicAMenu;
template<typename Build> class BasicAMenuItem;
template<typename Build> class BasicAMenuIterator;
template<typename Build> class BasicAMenuDevideByLevelIterator;

template<typename Build> QDataStream &operator<<(QDataStream &out, const BasicAMenu<Build> &menu);
template<typename Build> QDataStream &operator>>(QDataStream &in, BasicAMenu<Build> &menu);
template<typename Build> QDataStream &operator<<(QDataStream &out, const BasicAMenuItem<Build> &item);
template<typename Build> QDataStream &operator>>(QDataStream &in, BasicAMenuItem<Build> &item);

// One setting: a display name and value for the person who edits, a stored
// key and value for the saved settings, and optional variants.
template<typename Build>
class BasicAMenuItem
{
public:
    using Menu = BasicAMenu<Build>;

    // When `realName` is empty the stored key is `name`; when `realValue` is
    // invalid the stored value is `value`.
    BasicAMenuItem(const QString &name = QString(), const QVariant &value = QVariant(),
                   const QString &realName = QString(), const QVariant &realValue = QVariant(),
                   EUsefulTypes usefulLevel = Basic, bool isRequired = true,
                   const QString &comment = QString(), EDataWidgetTypes widgetType = NoWidget);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QVariant value() const { return m_value; }
    // Sets the display value; when it names a variant, the stored value
    // becomes that variant's stored value, otherwise the value itself.
    void setValue(const QVariant &v);
    QString realName() const { return m_realName; }
    void setRealName(const QString &realName) { m_realName = realName; }
    QVariant realValue() const { return m_realValue; }
    void setRealValue(const QVariant &realValue) { m_realValue = realValue; }

    // "", "switch", "filePicker" or "cameraPicker".
    QString widgetType() const;
    void setWidgetType(const EDataWidgetTypes &type) { m_widgetType = type; }

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    EUsefulTypes usefulLevel() const { return m_usefulLevel; }
    void setUsefulLevel(EUsefulTypes level) { m_usefulLevel = level; }
    bool isTitle() const { return m_isTitle; }
    void setIsTitle(bool isTitle) { m_isTitle = isTitle; }
    bool isRequired() const { return m_isRequired; }
    void setIsRequired(bool isRequired) { m_isRequired = isRequired; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }
    QString errorText() const { return m_errorText; }
    void setErrorText(const QString &text) { m_errorText = text; }
    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }
    bool onlyVariants() const { return m_onlyVariants; }
    void setOnlyVariants(bool onlyVariants) { m_onlyVariants = onlyVariants; }

    bool variantsIsEmpty() const { return m_menu_names.isEmpty(); }
    // The variant names in the order of the choices.
    QStringList variantNames() const { return m_menu_names; }
    // The meta-type id of the value; 0 when it is invalid.
    int dtype() const { return m_value.metaType().id(); }

    // The name of the first variant whose stored value equals `rv`, as a
    // text variant; an invalid variant when none does.
    QVariant valueByRealValue(const QVariant &rv) const;
    // A copy of the variant's sub-menu; an empty menu when there is none.
    Menu subMenu(const QString &name) const;
    // Adds a choice with an empty sub-menu one level deeper than this item
    // (replacing a sub-menu of the same name) and returns that sub-menu.
    Menu *addMenuVariant(const QString &name, const QVariant &realValue = QVariant());
    void clearVariants();
    // Makes the item a file picker offering Qt file-dialog name filters.
    void setFilePicker(const QJsonArray &filters);

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject &obj);

    // Items are equal when their names are.
    friend bool operator==(const BasicAMenuItem &a, const BasicAMenuItem &b)
    {
        return a.m_name == b.m_name;
    }
    friend bool operator!=(const BasicAMenuItem &a, const BasicAMenuItem &b) { return !(a == b); }

private:
    friend class BasicAMenu<Build>;
    friend class BasicAMenuIterator<Build>;
    friend class BasicAMenuDevideByLevelIterator<Build>;
    friend QDataStream &operator<< <Build>(QDataStream &out, const BasicAMenuItem<Build> &item);
    friend QDataStream &operator>> <Build>(QDataStream &in, BasicAMenuItem<Build> &item);

    QString m_name;
    QVariant m_value;
    QString m_realName;
    QVariant m_realValue;
    EDataWidgetTypes m_widgetType = NoWidget;
    QMap<QString, Menu> m_menus;
    QList<QString> m_menu_names;
    EUsefulTypes m_usefulLevel = Basic;
    bool m_isTitle = false;
    bool m_isRequired = true;
    QString m_comment;
    QString m_errorText;
    bool m_loading = false;
    bool m_onlyVariants = false;
    int m_level = 0;
};

// A menu: a list of items. A root menu has level 0; a variant's sub-menu has
// the level of its item plus 1 and carries the variant's stored value.
template<typename Build>
class BasicAMenu
{
public:
    using Item = BasicAMenuItem<Build>;
    using Iterator = BasicAMenuIterator<Build>;
    using LevelIterator = BasicAMenuDevideByLevelIterator<Build>;

    explicit BasicAMenu(const QVariant &realValue = QVariant()) : m_realValue(realValue) {}

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    QVariant realValue() const { return m_realValue; }

    QList<Item> items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    void addTitle(const QString &name, EUsefulTypes usefulLevel = Basic);
    Item *addMenuItem(const QString &name, const QVariant &value, const QString &realName = QString(),
                      const QVariant &realValue = QVariant(), EUsefulTypes usefulLevel = Basic,
                      bool isRequired = true, const QString &comment = QString(),
                      EDataWidgetTypes widgetType = NoWidget);

    // Appends to `out` the items of `menu` that are in force: each item,
    // followed (depth first) by the items of its selected variant.
    void addCurrMenuItems(BasicAMenu *menu, QList<Item *> &out) const;
    QList<Item *> currMenu();
    // Name -> value over the current path, titles included.
    QMap<QString, QVariant> currSettings() const;
    // Stored key -> stored value over the current path, titles left out:
    // the saved form of the settings.
    QMap<QString, QVariant> currRealSettings() const;

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject &obj);

    Iterator menuIterator() const;
    LevelIterator devideByLevelIteratorBegin() const;
    // The first item, depth first over every variant, whose stored key is
    // `name`; null when there is none.
    Item *byName(const QString &name) const;
    // Every such item, in depth-first order.
    QList<Item *> byNames(const QString &name) const;

    // Unshares the whole tree from every copy, so that writing through
    // pointers into this tree never shows in a copy taken before.
    void detachAll();

    // Menus are equal when their items have the same names in the same order.
    friend bool operator==(const BasicAMenu &a, const BasicAMenu &b) { return a.m_items == b.m_items; }
    friend bool operator!=(const BasicAMenu &a, const BasicAMenu &b) { return !(a == b); }

private:
    // Calls `visit` with each item of the current path, read-only.
    template<typename Visit>
    static void visitPath(const BasicAMenu &menu, Visit &&visit);

    friend class BasicAMenuItem<Build>;
    friend class BasicAMenuIterator<Build>;
    friend class BasicAMenuDevideByLevelIterator<Build>;
    friend QDataStream &operator<< <Build>(QDataStream &out, const BasicAMenu<Build> &menu);
    friend QDataStream &operator>> <Build>(QDataStream &in, BasicAMenu<Build> &menu);

    QList<Item> m_items;
    int m_level = 0;
    QVariant m_realValue;
};

// Depth-first walk over every item of a tree, the items of unselected
// variants included: each item, then the items of the sub-menus of all its
// variants (variant by variant, recursively), then its next sibling. The
// items returned lie in the walked tree.
template<typename Build>
class BasicAMenuIterator
{
public:
    using Menu = BasicAMenu<Build>;
    using Item = BasicAMenuItem<Build>;

    // The part of one menu's items still to be visited.
    struct BeginEnd
    {
        Item *begin = nullptr;
        Item *end = nullptr;
    };
    // One step of nesting: one range per sub-menu of the item that opened it.
    struct Menus
    {
        QList<BeginEnd> ranges;
        int index = 0;
    };

    explicit BasicAMenuIterator(const Menu *menu);

    bool hasNext() const;
    // Only while hasNext() is true.
    Item *next();

private:
    const Menu *menu;
    QList<Menus> stack;
};

// Breadth-first walk by nesting depth: the root's items, then for each of
// them the items of the sub-menus of all its variants, and so on. The items
// returned lie in the iterator's own copies of the levels.
template<typename Build>
class BasicAMenuDevideByLevelIterator
{
public:
    using Menu = BasicAMenu<Build>;
    using Item = BasicAMenuItem<Build>;

    explicit BasicAMenuDevideByLevelIterator(const Menu &menu);

    bool hasNext() const;
    // Only while hasNext() is true.
    Item *next();

private:
    const Menu *menu;
    Menu nextLevel;
    QList<Menu> levels;
    int levelIndex = 0;
    int itemIndex = 0;
};

// The stream reader refuses a menu that claims more items than this.
inline constexpr qint64 kSettingsStreamMaxItems = 100000;

extern template class BasicAMenuItem<CoreSettingsBuild>;
extern template class BasicAMenu<CoreSettingsBuild>;
extern template class BasicAMenuIterator<CoreSettingsBuild>;
extern template class BasicAMenuDevideByLevelIterator<CoreSettingsBuild>;
extern template class BasicAMenuItem<KktSettingsBuild>;
extern template class BasicAMenu<KktSettingsBuild>;
extern template class BasicAMenuIterator<KktSettingsBuild>;
extern template class BasicAMenuDevideByLevelIterator<KktSettingsBuild>;

using AMenuItem = BasicAMenuItem<CoreSettingsBuild>;
using AMenu = BasicAMenu<CoreSettingsBuild>;
using AMenuIterator = BasicAMenuIterator<CoreSettingsBuild>;
using AMenuDevideByLevelIterator = BasicAMenuDevideByLevelIterator<CoreSettingsBuild>;

namespace KktPrintingShared {
using ::EDataWidgetTypes;
using ::EUsefulTypes;
using AMenuItem = BasicAMenuItem<KktSettingsBuild>;
using AMenu = BasicAMenu<KktSettingsBuild>;
using AMenuIterator = BasicAMenuIterator<KktSettingsBuild>;
using AMenuDevideByLevelIterator = BasicAMenuDevideByLevelIterator<KktSettingsBuild>;
} // namespace KktPrintingShared

Q_DECLARE_METATYPE(AMenu)
Q_DECLARE_METATYPE(KktPrintingShared::AMenu)
