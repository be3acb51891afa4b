/*
 * Implements a tree of settings: a menu holds items, and an item may hold one sub-menu for each
 * named variant, the active one being that named by the item's value. currMenu(), currSettings()
 * and currRealSettings() follow active variants only, while the two iterators walk all variants,
 * depth first or level by level. The tree is saved as JSON or through QDataStream, and each form
 * has its own reader. The containers share storage between copies until written, so code that
 * hands out item pointers unshares them first, and such a pointer lasts only until its list
 * changes.
 */
#include "settingstree/amenu.h"

#include <QJsonValue>

namespace {

// Member names of the JSON form, used by both toJson() and fromJson(); if one is changed, trees
// saved before read back without that member.
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
const QString kRealName = QStringLiteral("real_name");
const QString kRealValue = QStringLiteral("real_value");
const QString kLevel = QStringLiteral("level");
const QString kMenuNames = QStringLiteral("m_menu_names");
const QString kUsefulLevel = QStringLiteral("usefulLevel");
const QString kIsTitle = QStringLiteral("isTitle");
const QString kIsRequired = QStringLiteral("isRequired");
const QString kComment = QStringLiteral("comment");
const QString kOptions = QStringLiteral("options");
const QString kItems = QStringLiteral("items");

// A JSON value as a variant, by Qt's own conversion: a missing member gives
// an invalid variant, a JSON null a variant holding nullptr.
QVariant jsonToVariant(const QJsonValue &v)
{
    return v.toVariant();
}

// Reads a list of texts in Qt's stream form of a list (the count, then each
// text), refusing a count beyond the reader's cap instead of reserving room
// for it. False when the stream went bad.
bool readNames(QDataStream &in, QList<QString> &names)
{
    names.clear();
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    if (count > quint32(kSettingsStreamMaxItems)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // Names are appended as they arrive, so memory grows with the data really present and not with
    // the count that the stream claims.
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        in >> name;
        if (in.status() != QDataStream::Ok) {
            names.clear();
            return false;
        }
        names.append(name);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- item

template<typename Build>
BasicAMenuItem<Build>::BasicAMenuItem(const QString &name, const QVariant &value,
                                      const QString &realName, const QVariant &realValue,
                                      EUsefulTypes usefulLevel, bool isRequired,
                                      const QString &comment, EDataWidgetTypes widgetType)
    : m_name(name)
    , m_value(value)
    , m_realName(realName.isEmpty() ? name : realName)
    , m_realValue(realValue == QVariant() ? value : realValue)
    , m_widgetType(widgetType)
    , m_usefulLevel(usefulLevel)
    , m_isRequired(isRequired)
    , m_comment(comment)
{
}

// Keeps the shown value and the real value in step. If v names a variant, the real value is taken
// from that variant's menu: with a variant "On" whose menu holds 1, setValue("On") gives the value
// "On" and the real value 1. Any other v becomes both.
template<typename Build>
void BasicAMenuItem<Build>::setValue(const QVariant &v)
{
    m_value = v;
    const QString text = v.toString();
    if (m_menu_names.contains(text))
        m_realValue = m_menus.value(text).realValue();
    else
        m_realValue = v;
}

template<typename Build>
QString BasicAMenuItem<Build>::widgetType() const
{
    switch (m_widgetType) {
    case Switch:
        return QStringLiteral("switch");
    case FilePicker:
        return QStringLiteral("filePicker");
    case CameraPicker:
        // Only a build that knows the camera picker reports it; in the other the item looks like
        // one without a widget, which also gives an empty text.
        return Build::knowsCameraPicker ? QStringLiteral("cameraPicker") : QString();
    default:
        return QString();
    }
}

// The reverse of the lookup in setValue(). Names are tried in the order they were added, so the
// first wins when two variants have the same real value; no match gives an invalid variant.
template<typename Build>
QVariant BasicAMenuItem<Build>::valueByRealValue(const QVariant &rv) const
{
    for (const QString &name : m_menu_names) {
        const auto it = m_menus.constFind(name);
        const QVariant stored = it == m_menus.constEnd() ? QVariant() : it->realValue();
        if (stored == rv)
            return QVariant(name);
    }
    return QVariant();
}

// Returns a copy, so changes to it do not reach the tree; an unknown name gives a default-built
// menu.
template<typename Build>
typename BasicAMenuItem<Build>::Menu BasicAMenuItem<Build>::subMenu(const QString &name) const
{
    return m_menus.value(name);
}

// The name goes into both the list, which keeps the order, and the map, which holds the menu. The
// pointer returned leads into m_menus, so the caller can fill the sub-menu in place but must not
// keep it past clearVariants().
template<typename Build>
typename BasicAMenuItem<Build>::Menu *BasicAMenuItem<Build>::addMenuVariant(const QString &name,
                                                                            const QVariant &realValue)
{
    m_menu_names.append(name);
    Menu sub(realValue);
    // Set before the sub-menu is handed out, because addMenuItem() and addTitle() copy the menu's
    // level into each item they add.
    sub.setLevel(m_level + 1);
    auto it = m_menus.insert(name, sub);
    return &it.value();
}

// List and map are emptied together, as the walks look up each listed name in the map. The item's
// value and real value stay as they were.
template<typename Build>
void BasicAMenuItem<Build>::clearVariants()
{
    m_menu_names.clear();
    m_menus.clear();
}

template<typename Build>
void BasicAMenuItem<Build>::setFilePicker(const QJsonArray &filters)
{
    m_widgetType = FilePicker;
    // The filters are kept in the real value, so they are what currRealSettings() reports for this
    // item until setValue() replaces them.
    m_realValue = QVariant::fromValue(filters);
}

// The widget type is not written, here or in the stream form, so an item read back has the type it
// was built with.
template<typename Build>
QJsonObject BasicAMenuItem<Build>::toJson() const
{
    QJsonObject options;
    for (auto it = m_menus.constBegin(); it != m_menus.constEnd(); ++it)
        options.insert(it.key(), it.value().toJson());
    QJsonObject obj;
    obj.insert(kName, m_name);
    obj.insert(kValue, QJsonValue::fromVariant(m_value));
    obj.insert(kRealName, m_realName);
    obj.insert(kRealValue, QJsonValue::fromVariant(m_realValue));
    obj.insert(kLevel, m_level);
    // QJsonObject orders its members by key, so the order of the variants survives only in this
    // array.
    obj.insert(kMenuNames, QJsonArray::fromStringList(m_menu_names));
    obj.insert(kUsefulLevel, int(m_usefulLevel));
    obj.insert(kIsTitle, m_isTitle);
    obj.insert(kIsRequired, m_isRequired);
    obj.insert(kComment, m_comment);
    obj.insert(kOptions, options);
    return obj;
}

// Missing members take Qt's defaults (empty text, 0, false, invalid variant), and the result is
// true whatever the input.
template<typename Build>
bool BasicAMenuItem<Build>::fromJson(const QJsonObject &obj)
{
    m_name = obj.value(kName).toString();
    m_value = jsonToVariant(obj.value(kValue));
    m_realName = obj.value(kRealName).toString();
    m_realValue = jsonToVariant(obj.value(kRealValue));
    m_level = obj.value(kLevel).toInt();
    m_usefulLevel = EUsefulTypes(obj.value(kUsefulLevel).toInt());
    m_isTitle = obj.value(kIsTitle).toBool();
    m_isRequired = obj.value(kIsRequired).toBool();
    m_comment = obj.value(kComment).toString();

    m_menu_names.clear();
    const QJsonArray names = obj.value(kMenuNames).toArray();
    for (const QJsonValue &name : names)
        m_menu_names.append(name.toString());

    const QJsonObject options = obj.value(kOptions).toObject();
    // Goes by the list of names, so an option that is not listed is ignored and a listed name
    // without an option gets an empty menu. Sub-menus already present are kept and appended to, so
    // the item should be a new one, as it is when BasicAMenu::fromJson() calls this.
    for (const QString &name : std::as_const(m_menu_names))
        m_menus[name].fromJson(options.value(name).toObject());
    return true;
}

// ---------------------------------------------------------------- menu

template<typename Build>
void BasicAMenu<Build>::addTitle(const QString &name, EUsefulTypes usefulLevel)
{
    Item item(name, QVariant(), name, QVariant(), usefulLevel, false, QString(), NoWidget);
    // This flag keeps the title out of currRealSettings(); currSettings() still lists it, with an
    // invalid value.
    item.m_isTitle = true;
    item.m_level = m_level;
    m_items.append(item);
}

template<typename Build>
typename BasicAMenu<Build>::Item *
BasicAMenu<Build>::addMenuItem(const QString &name, const QVariant &value, const QString &realName,
                               const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
                               const QString &comment, EDataWidgetTypes widgetType)
{
    Item item(name, value, realName, realValue, usefulLevel, isRequired, comment, widgetType);
    item.m_level = m_level;
    m_items.append(item);
    // Points into the list, so the next item added may move the storage and leave this pointer
    // dangling; use it before adding more.
    return &m_items.last();
}

template<typename Build>
void BasicAMenu<Build>::addCurrMenuItems(BasicAMenu *menu, QList<Item *> &out) const
{
    // Non-const iteration unshares the storage first, so the pointers refer
    // to `menu` itself.
    for (Item &item : menu->m_items) {
        out.append(&item);
        if (item.m_menus.isEmpty())
            continue;
        // The value must be among the listed names, not just a key of the map, for its sub-menu to
        // count as active.
        bool selected = false;
        for (const QString &name : std::as_const(item.m_menu_names)) {
            if (QVariant(name) == item.m_value) {
                selected = true;
                break;
            }
        }
        if (!selected)
            continue;
        // The non-const find() unshares the map, so the pointers collected further down also
        // belong to this tree and not to a copy.
        auto it = item.m_menus.find(item.m_value.toString());
        if (it != item.m_menus.end())
            addCurrMenuItems(&it.value(), out);
    }
}

template<typename Build>
QList<typename BasicAMenu<Build>::Item *> BasicAMenu<Build>::currMenu()
{
    QList<Item *> out;
    addCurrMenuItems(this, out);
    return out;
}

// Follows the same path as addCurrMenuItems(), but only reads and so unshares nothing. The rule
// for the active variant stands in both, and a change to one must be made in the other, or
// currMenu() and the settings maps would disagree.
template<typename Build>
template<typename Visit>
void BasicAMenu<Build>::visitPath(const BasicAMenu &menu, Visit &&visit)
{
    for (const Item &item : menu.m_items) {
        visit(item);
        if (item.m_menus.isEmpty())
            continue;
        for (const QString &name : item.m_menu_names) {
            if (QVariant(name) == item.m_value) {
                const auto it = item.m_menus.constFind(item.m_value.toString());
                if (it != item.m_menus.constEnd())
                    visitPath(it.value(), visit);
                break;
            }
        }
    }
}

template<typename Build>
QMap<QString, QVariant> BasicAMenu<Build>::currSettings() const
{
    QMap<QString, QVariant> map;
    // An item comes before those of its active sub-menu, and insert() overwrites, so when a name
    // occurs twice on the path the later value stays.
    visitPath(*this, [&map](const Item &item) { map.insert(item.m_name, item.m_value); });
    return map;
}

template<typename Build>
QMap<QString, QVariant> BasicAMenu<Build>::currRealSettings() const
{
    QMap<QString, QVariant> map;
    // Keyed by real name and real value, unlike currSettings(), which gives the shown ones.
    visitPath(*this, [&map](const Item &item) {
        if (!item.m_isTitle)
            map.insert(item.m_realName, item.m_realValue);
    });
    return map;
}

template<typename Build>
QJsonObject BasicAMenu<Build>::toJson() const
{
    QJsonArray items;
    for (const Item &item : m_items)
        items.append(item.toJson());
    QJsonObject obj;
    obj.insert(kItems, items);
    obj.insert(kLevel, m_level);
    obj.insert(kRealValue, QJsonValue::fromVariant(m_realValue));
    return obj;
}

template<typename Build>
bool BasicAMenu<Build>::fromJson(const QJsonObject &obj)
{
    const QJsonArray items = obj.value(kItems).toArray();
    // True only when there was at least one item. An empty menu gives false although its level and
    // real value are still read below, and BasicAMenuItem::fromJson() ignores the result for that
    // reason or any other.
    bool result = false;
    if (!items.isEmpty()) {
        for (const QJsonValue &value : items) {
            Item item;
            item.fromJson(value.toObject());
            // Appends to what the menu already holds, so reading into a filled menu adds to it.
            m_items.append(item);
        }
        result = true;
    }
    m_level = obj.value(kLevel).toInt();
    m_realValue = jsonToVariant(obj.value(kRealValue));
    return result;
}

// The iterator keeps raw pointers into this menu's lists, so the tree must outlive it and must not
// gain or lose items during the walk.
template<typename Build>
typename BasicAMenu<Build>::Iterator BasicAMenu<Build>::menuIterator() const
{
    return Iterator(this);
}

// This walk runs on a copy of the menu, so writing to an item it returns does not change the tree,
// unlike with menuIterator().
template<typename Build>
typename BasicAMenu<Build>::LevelIterator BasicAMenu<Build>::devideByLevelIteratorBegin() const
{
    return LevelIterator(*this);
}

// Compares the real name, not the shown one, and searches every variant, active or not. The first
// match in depth-first order is returned, or nullptr when there is none.
template<typename Build>
typename BasicAMenu<Build>::Item *BasicAMenu<Build>::byName(const QString &name) const
{
    Iterator it(this);
    while (it.hasNext()) {
        Item *item = it.next();
        if (item->m_realName == name)
            return item;
    }
    return nullptr;
}

template<typename Build>
QList<typename BasicAMenu<Build>::Item *> BasicAMenu<Build>::byNames(const QString &name) const
{
    QList<Item *> found;
    Iterator it(this);
    while (it.hasNext()) {
        Item *item = it.next();
        if (item->m_realName == name)
            found.append(item);
    }
    return found;
}

// Unsharing a container copies its elements, whose own containers are then shared with the old
// ones, so one detach at the top is not enough. The walk goes down and unshares each list and map
// in turn; here the non-const loop and begin() do it.
template<typename Build>
void BasicAMenu<Build>::detachAll()
{
    for (Item &item : m_items) {
        for (auto it = item.m_menus.begin(); it != item.m_menus.end(); ++it)
            it.value().detachAll();
    }
}

// ---------------------------------------------------------------- depth-first walk

template<typename Build>
BasicAMenuIterator<Build>::BasicAMenuIterator(const Menu *menu)
    : menu(menu)
{
    // The items are handed out for writing: unshare the root's storage.
    QList<Item> &items = const_cast<Menu *>(menu)->m_items;
    // Taken through non-const data(), which copies shared storage, so that writing to a returned
    // item does not change other copies of the menu.
    Item *begin = items.data();
    Menus root;
    root.ranges.append(BeginEnd{begin, begin + items.size()});
    stack.append(root);
}

template<typename Build>
bool BasicAMenuIterator<Build>::hasNext() const
{
    // next() never pushes an empty entry and removes one as soon as it is used up, so anything
    // above the root still holds an item.
    if (stack.size() > 1)
        return true;
    const Menus &root = stack.first();
    // The root is not removed, so it needs its own test: an empty menu has begin equal to end, and
    // a finished one has its index past the last range.
    return root.index < root.ranges.size() && root.ranges.at(root.index).begin != root.ranges.at(root.index).end;
}

// Call only after hasNext() gave true. With root items A and B, and A having the variants x with C
// and y with D, the order is A, C, D, B.
template<typename Build>
typename BasicAMenuIterator<Build>::Item *BasicAMenuIterator<Build>::next()
{
    Menus &top = stack.last();
    BeginEnd &range = top.ranges[top.index];
    Item *item = range.begin;
    ++range.begin;
    // The position moves on before the children are pushed, so the entry is ready to resume after
    // them, or is already gone if this was its last item. After that `top` and `range` may no
    // longer be valid, which is why the item was taken first.
    if (range.begin == range.end) {
        ++top.index;
        if (top.index >= top.ranges.size() && stack.size() > 1)
            stack.removeLast();
    }

    if (!item->m_menus.isEmpty()) {
        QList<BeginEnd> ranges;
        for (const QString &name : std::as_const(item->m_menu_names)) {
            auto it = item->m_menus.find(name);
            // An empty sub-menu would leave a range without items, and the dereference of
            // range.begin in a later call would go past its end.
            if (it == item->m_menus.end() || it->m_items.isEmpty())
                continue;
            Item *begin = it->m_items.data();
            ranges.append(BeginEnd{begin, begin + it->m_items.size()});
        }
        if (!ranges.isEmpty()) {
            Menus entry;
            entry.ranges = ranges;
            stack.append(entry);
        }
    }
    return item;
}

// ---------------------------------------------------------------- level walk

template<typename Build>
BasicAMenuDevideByLevelIterator<Build>::BasicAMenuDevideByLevelIterator(const Menu &menu)
    : menu(&menu)
{
    levels.append(menu);
}

template<typename Build>
bool BasicAMenuDevideByLevelIterator<Build>::hasNext() const
{
    // Items may be left in the current level or already gathered for the next one; those gathered
    // become a level only when next() needs them.
    return itemIndex < levels.at(levelIndex).m_items.size() || !nextLevel.m_items.isEmpty();
}

// With root items A and B, and A having a variant with C, the order is A, B, C, where the
// depth-first walk gives A, C, B. It must be called only after hasNext() gave true.
template<typename Build>
typename BasicAMenuDevideByLevelIterator<Build>::Item *BasicAMenuDevideByLevelIterator<Build>::next()
{
    if (itemIndex >= levels.at(levelIndex).m_items.size()) {
        // Finished levels stay in `levels`, so items handed out from them remain valid while the
        // iterator lives.
        levels.append(nextLevel);
        nextLevel.m_items.clear();
        ++levelIndex;
        itemIndex = 0;
    }
    // Non-const access unshares the level from the walked tree.
    Item *item = &levels[levelIndex].m_items[itemIndex];
    // Sub-menus of all items in this level run together into one list, in the order of the items
    // and, within an item, of its variant names.
    for (const QString &name : std::as_const(item->m_menu_names)) {
        const auto it = item->m_menus.constFind(name);
        if (it != item->m_menus.constEnd())
            nextLevel.m_items.append(it->m_items);
    }
    ++itemIndex;
    return item;
}

// ---------------------------------------------------------------- stream form

template<typename Build>
QDataStream &operator<<(QDataStream &out, const BasicAMenuItem<Build> &item)
{
    // The order and widths here are the stored format, and operator>> reads the same sequence; the
    // sub-menus go out through m_menus, so the writing recurses down the tree.
    out << item.m_name << item.m_value << item.m_realName << item.m_realValue << item.m_menus
        << item.m_menu_names << qint32(item.m_level) << qint32(item.m_usefulLevel) << item.m_isTitle
        << item.m_isRequired << item.m_comment;
    return out;
}

template<typename Build>
QDataStream &operator>>(QDataStream &in, BasicAMenuItem<Build> &item)
{
    qint32 level = 0;
    qint32 usefulLevel = 0;
    in >> item.m_name >> item.m_value >> item.m_realName >> item.m_realValue >> item.m_menus;
    // On failure the item stays partly filled; the reader of the menu checks the stream and does
    // not append it.
    if (!readNames(in, item.m_menu_names))
        return in;
    in >> level >> usefulLevel >> item.m_isTitle >> item.m_isRequired >> item.m_comment;
    item.m_level = level;
    item.m_usefulLevel = EUsefulTypes(usefulLevel);
    return in;
}

template<typename Build>
QDataStream &operator<<(QDataStream &out, const BasicAMenu<Build> &menu)
{
    // The count comes first because the reader needs it to know where the items end and the level
    // begins.
    out << qint64(menu.m_items.size());
    for (const auto &item : menu.m_items)
        out << item;
    out << qint32(menu.m_level) << menu.m_realValue;
    return out;
}

template<typename Build>
QDataStream &operator>>(QDataStream &in, BasicAMenu<Build> &menu)
{
    qint64 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return in;
    // Checked before the loop, so a negative or huge count marks the stream as corrupt instead of
    // being worked through.
    if (count < 0 || count > kSettingsStreamMaxItems) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    for (qint64 i = 0; i < count; ++i) {
        BasicAMenuItem<Build> item;
        in >> item;
        // A stream that went bad (cut short or corrupt) yields nothing more.
        if (in.status() != QDataStream::Ok)
            return in;
        menu.m_items.append(item);
    }
    // The state after these last reads is not tested here, so the caller has to check in.status()
    // before using the menu.
    qint32 level = 0;
    in >> level >> menu.m_realValue;
    menu.m_level = level;
    return in;
}

// The template bodies are in this source file, so other units can link only to the builds
// instantiated here; a further build type needs the same set of lines.
template class BasicAMenuItem<CoreSettingsBuild>;
template class BasicAMenu<CoreSettingsBuild>;
template class BasicAMenuIterator<CoreSettingsBuild>;
template class BasicAMenuDevideByLevelIterator<CoreSettingsBuild>;
template class BasicAMenuItem<KktSettingsBuild>;
template class BasicAMenu<KktSettingsBuild>;
template class BasicAMenuIterator<KktSettingsBuild>;
template class BasicAMenuDevideByLevelIterator<KktSettingsBuild>;

// The stream operators are free function templates, which instantiating the classes does not
// cover, so each needs a line for each build.
template QDataStream &operator<<(QDataStream &, const BasicAMenu<CoreSettingsBuild> &);
template QDataStream &operator>>(QDataStream &, BasicAMenu<CoreSettingsBuild> &);
template QDataStream &operator<<(QDataStream &, const BasicAMenuItem<CoreSettingsBuild> &);
template QDataStream &operator>>(QDataStream &, BasicAMenuItem<CoreSettingsBuild> &);
template QDataStream &operator<<(QDataStream &, const BasicAMenu<KktSettingsBuild> &);
template QDataStream &operator>>(QDataStream &, BasicAMenu<KktSettingsBuild> &);
template QDataStream &operator<<(QDataStream &, const BasicAMenuItem<KktSettingsBuild> &);
template QDataStream &operator>>(QDataStream &, BasicAMenuItem<KktSettingsBuild> &);
