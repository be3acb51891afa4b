/*
 * Checks a tree of settings in which a menu holds items, an item holds named variants, and each
 * variant is a sub-menu with a stored value of its own. Most tests build a small tree, change it
 * through pointers into it, and compare names in walk order with what they expect. The tree is
 * then sent through JSON, QDataStream and QVariant to see what survives and what is dropped as
 * editor state. A second build of the same classes, in KktPrintingShared, goes through the same
 * templated helpers so that both can be held to one stored form.
 */
#include <QBuffer>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "settingstree/amenu.h"

namespace {

// Root A (variants x: [A1, A2], y: [A3]) and B without variants.
template<typename Menu>
Menu sampleTree()
{
    // A gets its value "x" before the variant x exists, so its stored value stays "x" and does not
    // become 10 until setValue runs again; the JSON round trip relies on this. B is given no key,
    // so its key is its name.
    Menu root;
    auto *a = root.addMenuItem(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("a_key"));
    auto *x = a->addMenuVariant(QStringLiteral("x"), 10);
    x->addMenuItem(QStringLiteral("A1"), 1);
    x->addMenuItem(QStringLiteral("A2"), 2);
    auto *y = a->addMenuVariant(QStringLiteral("y"), 20);
    y->addMenuItem(QStringLiteral("A3"), 3);
    root.addMenuItem(QStringLiteral("B"), true);
    return root;
}

// Takes the iterator by value, so it starts from the caller's position and leaves the caller's own
// iterator where it was. Being a template, it serves the depth-first and the level iterators of
// both builds.
template<typename Iterator>
QStringList walk(Iterator it)
{
    QStringList names;
    while (it.hasNext())
        names << it.next()->name();
    return names;
}

// Gives shown names, not stored keys: the item found by "a_key" appears in the expected lists as
// "A".
template<typename Item>
QStringList names(const QList<Item *> &items)
{
    QStringList out;
    for (const Item *item : items)
        out << item->name();
    return out;
}

// Uses the default QDataStream version, as the readers in these tests do; a version set on one
// side alone could make the bytes unreadable to the other.
template<typename Menu>
QByteArray streamed(const Menu &menu)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << menu;
    return bytes;
}

} // namespace

// Holds no fields and has no init or cleanup: each test builds its own tree, so the tests do not
// depend on their order. Qt Test runs a slot ending in _data first, to supply the rows for the
// slot of the same name without the suffix.
class TestAMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemConstructorFillsStoredKeyAndValue_data();
    void itemConstructorFillsStoredKeyAndValue();
    void titleAndLevels();
    void sameVariantTwiceReplacesSubMenu();
    void setValueTakesVariantStoredValue_data();
    void setValueTakesVariantStoredValue();
    void valueByRealValue();
    void currentPathFollowsSelectedVariant();
    void currentSettingsMaps();
    void jsonRoundTripKeepsTree();
    void jsonRoundTripKktBuild();
    void jsonMenuWithoutItems();
    void equalityComparesNames();
    void widgetTypeStrings_data();
    void widgetTypeStrings();
    void depthFirstAndLevelWalks();
    void walksOfNestedAndEmptyVariants();
    void byNameComparesStoredKey();
    void byNameWritesIntoTheTreeNotIntoCopies();
    void levelWalkWritesOnlyItsCopies();
    void streamRoundTripKeepsTree();
    void streamReadAppendsToExistingItems();
    void streamReaderStopsOnBadStream_data();
    void streamReaderStopsOnBadStream();
    void variantCarriesTree();
};

// The two fallbacks are independent: an empty key is replaced by the item's name, and an invalid
// stored value by the shown value. The last row needs both at once.
void TestAMenu::itemConstructorFillsStoredKeyAndValue_data()
{
    QTest::addColumn<QString>("realName");
    QTest::addColumn<QVariant>("realValue");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QVariant>("expectedValue");

    QTest::newRow("both given") << "key" << QVariant(7) << "key" << QVariant(7);
    QTest::newRow("empty key") << "" << QVariant(7) << "Порт" << QVariant(7);
    QTest::newRow("invalid stored value") << "key" << QVariant() << "key" << QVariant(QStringLiteral("COM1"));
    QTest::newRow("neither") << "" << QVariant() << "Порт" << QVariant(QStringLiteral("COM1"));
}

void TestAMenu::itemConstructorFillsStoredKeyAndValue()
{
    QFETCH(QString, realName);
    QFETCH(QVariant, realValue);
    QFETCH(QString, expectedName);
    QFETCH(QVariant, expectedValue);

    const AMenuItem item(QStringLiteral("Порт"), QStringLiteral("COM1"), realName, realValue, Expert,
                         false, QStringLiteral("c"), Switch);
    QCOMPARE(item.realName(), expectedName);
    QCOMPARE(item.realValue(), expectedValue);
    QCOMPARE(item.usefulLevel(), Expert);
    QCOMPARE(item.isRequired(), false);
    QCOMPARE(item.comment(), QStringLiteral("c"));
    QCOMPARE(item.widgetType(), QStringLiteral("switch"));
    QVERIFY(!item.isTitle());
    QCOMPARE(item.level(), 0);
    QVERIFY(item.errorText().isEmpty());
    QVERIFY(!item.loading());
    QVERIFY(!item.onlyVariants());
    QVERIFY(item.variantsIsEmpty());
    // The type follows the shown value, not the stored one: in the row "both given" the stored
    // value is the int 7, yet the type is still QString because "COM1" is shown.
    QCOMPARE(item.dtype(), QMetaType::QString);
}

// A sub-menu is one level deeper than the item it hangs on, and items take the level of the menu
// they are added to. Here the root is 0, "tcp" is 1 and "v" is 2, and titles count like other
// items.
void TestAMenu::titleAndLevels()
{
    AMenu root;
    root.addTitle(QStringLiteral("Связь"), Extended);
    AMenuItem *item = root.addMenuItem(QStringLiteral("Тип"), QStringLiteral("tcp"));
    AMenu *sub = item->addMenuVariant(QStringLiteral("tcp"), QStringLiteral("TCP"));
    sub->addTitle(QStringLiteral("Сеть"));
    AMenuItem *host = sub->addMenuItem(QStringLiteral("Хост"), QStringLiteral("10.0.0.1"));
    AMenu *deeper = host->addMenuVariant(QStringLiteral("v"), 1);
    deeper->addMenuItem(QStringLiteral("Глубже"), 1);

    // The list is kept in a local so that the reference to the title stays valid through the
    // checks below.
    const QList<AMenuItem> items = root.items();
    const AMenuItem &title = items.at(0);
    QVERIFY(title.isTitle());
    QVERIFY(!title.isRequired());
    QCOMPARE(title.realName(), QStringLiteral("Связь"));
    QVERIFY(!title.value().isValid());
    QVERIFY(!title.realValue().isValid());
    // A title has no value, so its type is 0, the id of an invalid QVariant.
    QCOMPARE(title.dtype(), 0);
    QCOMPARE(title.usefulLevel(), Extended);
    QCOMPARE(title.level(), 0);
    QCOMPARE(items.at(1).level(), 0);

    const AMenu tcp = items.at(1).subMenu(QStringLiteral("tcp"));
    QCOMPARE(tcp.level(), 1);
    QCOMPARE(tcp.realValue(), QVariant(QStringLiteral("TCP")));
    QCOMPARE(tcp.items().at(0).level(), 1);
    QVERIFY(tcp.items().at(0).isTitle());
    QCOMPARE(tcp.items().at(1).level(), 1);
    QCOMPARE(tcp.items().at(1).subMenu(QStringLiteral("v")).level(), 2);
    QCOMPARE(tcp.items().at(1).subMenu(QStringLiteral("v")).items().at(0).level(), 2);

    // Asking for an unknown variant is not an error: it gives an empty menu at level 0. Emptiness
    // alone therefore does not tell a missing variant from one that has no items.
    const AMenu missing = items.at(1).subMenu(QStringLiteral("nope"));
    QVERIFY(missing.isEmpty());
    QCOMPARE(missing.level(), 0);
    QVERIFY(!missing.realValue().isValid());
}

// Adding a name again drops the sub-menu built for it, here the one with "Скорость", and takes the
// new stored value 2. The list of names is not deduplicated, so "COM1" is in it twice while there
// is one sub-menu behind both.
void TestAMenu::sameVariantTwiceReplacesSubMenu()
{
    AMenu root;
    AMenuItem *item = root.addMenuItem(QStringLiteral("Порт"), QStringLiteral("COM1"));
    item->addMenuVariant(QStringLiteral("COM1"), 1)->addMenuItem(QStringLiteral("Скорость"), 9600);
    item->addMenuVariant(QStringLiteral("COM1"), 2);

    QCOMPARE(item->variantNames(), QStringList({QStringLiteral("COM1"), QStringLiteral("COM1")}));
    const AMenu sub = item->subMenu(QStringLiteral("COM1"));
    QVERIFY(sub.isEmpty());
    QCOMPARE(sub.realValue(), QVariant(2));

    item->clearVariants();
    QVERIFY(item->variantsIsEmpty());
    QVERIFY(item->subMenu(QStringLiteral("COM1")).isEmpty());
    QCOMPARE(item->valueByRealValue(2), QVariant());
}

// A value equal to a variant's name takes that variant's stored value, so "x" gives 10 and "y"
// gives 20. Anything else is stored as it is; the match is case-sensitive, so "X" stays "X".
void TestAMenu::setValueTakesVariantStoredValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expectedRealValue");

    QTest::newRow("first variant") << QVariant(QStringLiteral("x")) << QVariant(10);
    QTest::newRow("second variant") << QVariant(QStringLiteral("y")) << QVariant(20);
    QTest::newRow("other text") << QVariant(QStringLiteral("X")) << QVariant(QStringLiteral("X"));
    QTest::newRow("number") << QVariant(5) << QVariant(5);
    QTest::newRow("bool") << QVariant(true) << QVariant(true);
}

void TestAMenu::setValueTakesVariantStoredValue()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expectedRealValue);

    AMenu root = sampleTree<AMenu>();
    AMenuItem *a = root.byName(QStringLiteral("a_key"));
    QVERIFY(a);
    a->setValue(value);
    QCOMPARE(a->value(), value);
    QCOMPARE(a->realValue(), expectedRealValue);
}

// The reverse of the lookup in setValue: from a stored value to the variant's name, so 20 gives
// "y". An unmatched value gives an invalid QVariant.
void TestAMenu::valueByRealValue()
{
    const AMenu root = sampleTree<AMenu>();
    const AMenuItem a = root.items().at(0);
    QCOMPARE(a.valueByRealValue(20), QVariant(QStringLiteral("y")));
    QCOMPARE(a.valueByRealValue(10), QVariant(QStringLiteral("x")));
    QCOMPARE(a.valueByRealValue(30), QVariant());
    // B's own stored value is true, but the search goes through variants and B has none, so
    // nothing is found.
    QCOMPARE(root.items().at(1).valueByRealValue(true), QVariant());
}

// The current path lists each item followed by the items of the variant whose name equals its
// value. If no variant matches, the item stands alone, so "none of them" leaves just A and B.
void TestAMenu::currentPathFollowsSelectedVariant()
{
    AMenu root = sampleTree<AMenu>();
    QCOMPARE(names(root.currMenu()), QStringList({"A", "A1", "A2", "B"}));

    root.byName(QStringLiteral("a_key"))->setValue(QStringLiteral("y"));
    QCOMPARE(names(root.currMenu()), QStringList({"A", "A3", "B"}));

    root.byName(QStringLiteral("a_key"))->setValue(QStringLiteral("none of them"));
    QCOMPARE(names(root.currMenu()), QStringList({"A", "B"}));

    // Nested choices follow recursively, before the item's next sibling.
    root.byName(QStringLiteral("a_key"))->setValue(QStringLiteral("x"));
    AMenuItem *a1 = root.byName(QStringLiteral("A1"));
    // The value is set before its variant exists. That is enough here because the path looks the
    // variant up by the shown value when currMenu is called; the stored value would not follow.
    a1->setValue(QStringLiteral("deep"));
    a1->addMenuVariant(QStringLiteral("deep"), 0)->addMenuItem(QStringLiteral("A1a"), 0);
    QCOMPARE(names(root.currMenu()), QStringList({"A", "A1", "A1a", "A2", "B"}));

    // The pointers point into the menu itself.
    const QList<AMenuItem *> path = root.currMenu();
    // Index 4 is B in the path A, A1, A1a, A2, B, while in the root's own items B is at index 1.
    path.at(4)->setErrorText(QStringLiteral("нет"));
    QCOMPARE(root.items().at(1).errorText(), QStringLiteral("нет"));
}

void TestAMenu::currentSettingsMaps()
{
    AMenu root;
    root.addTitle(QStringLiteral("Заголовок"));
    root.addMenuItem(QStringLiteral("Имя"), QStringLiteral("Касса"), QStringLiteral("name"));
    AMenuItem *type = root.addMenuItem(QStringLiteral("Тип"), QStringLiteral("tcp"), QStringLiteral("type"));
    type->setValue(QStringLiteral("tcp"));
    AMenu *tcp = type->addMenuVariant(QStringLiteral("tcp"), QStringLiteral("TCP"));
    // Repeated on purpose after the variant is added: the first call found no variant and stored
    // "tcp", and adding one does not refresh it. Without this call the map below would hold "tcp"
    // instead of "TCP".
    type->setValue(QStringLiteral("tcp"));
    tcp->addMenuItem(QStringLiteral("Повтор"), QStringLiteral("Вторая"), QStringLiteral("name"));
    type->addMenuVariant(QStringLiteral("com"), QStringLiteral("COM"))
        ->addMenuItem(QStringLiteral("Порт"), QStringLiteral("COM1"), QStringLiteral("port"));

    // Keyed by stored key, so the two items with the key "name" share one entry and the later one
    // on the path wins. That leaves "name" and "type": the title is left out, and "port" belongs
    // to the variant com, which is not selected.
    const QMap<QString, QVariant> real = root.currRealSettings();
    QCOMPARE(real.size(), 2);
    QCOMPARE(real.value(QStringLiteral("name")), QVariant(QStringLiteral("Вторая")));
    QCOMPARE(real.value(QStringLiteral("type")), QVariant(QStringLiteral("TCP")));
    QVERIFY(!real.contains(QStringLiteral("Заголовок")));
    QVERIFY(!real.contains(QStringLiteral("port")));

    // Keyed by shown name instead, so "Имя" and "Повтор" do not collide although their stored keys
    // do. Titles are included here.
    const QMap<QString, QVariant> shown = root.currSettings();
    QVERIFY(shown.contains(QStringLiteral("Заголовок")));
    QCOMPARE(shown.value(QStringLiteral("Тип")), QVariant(QStringLiteral("tcp")));
    QCOMPARE(shown.value(QStringLiteral("Повтор")), QVariant(QStringLiteral("Вторая")));
    QVERIFY(!shown.contains(QStringLiteral("Порт")));
}

void TestAMenu::jsonRoundTripKeepsTree()
{
    AMenu root = sampleTree<AMenu>();
    root.addTitle(QStringLiteral("Заголовок"), Expert);
    AMenuItem *a = root.byName(QStringLiteral("a_key"));
    a->setComment(QStringLiteral("комментарий"));
    a->setIsRequired(false);
    a->setUsefulLevel(Extended);
    a->setWidgetType(Switch);
    a->setErrorText(QStringLiteral("ошибка"));
    a->setLoading(true);
    a->setOnlyVariants(true);

    // Through text, as the editors store it.
    const QByteArray text = QJsonDocument(root.toJson()).toJson(QJsonDocument::Compact);
    AMenu back;
    QVERIFY(back.fromJson(QJsonDocument::fromJson(text).object()));

    // Equality looks at names, so it would pass even with lost values; the field checks that
    // follow are what prove the content.
    QCOMPARE(back, root);
    QCOMPARE(walk(back.menuIterator()), walk(root.menuIterator()));
    const AMenuItem *b = back.byName(QStringLiteral("a_key"));
    QVERIFY(b);
    QCOMPARE(b->name(), QStringLiteral("A"));
    QCOMPARE(b->value(), QVariant(QStringLiteral("x")));
    // Still "x" and not 10, because the tree was built with the value set before the variant.
    // Reading back keeps the stored value as written and does not work it out again from the
    // variants.
    QCOMPARE(b->realValue(), QVariant(QStringLiteral("x")));
    QCOMPARE(b->variantNames(), QStringList({"x", "y"}));
    QCOMPARE(b->subMenu(QStringLiteral("y")).realValue(), QVariant(20));
    QCOMPARE(b->subMenu(QStringLiteral("y")).level(), 1);
    QCOMPARE(b->subMenu(QStringLiteral("x")).items().at(1).value(), QVariant(2));
    QCOMPARE(b->comment(), QStringLiteral("комментарий"));
    QVERIFY(!b->isRequired());
    QCOMPARE(b->usefulLevel(), Extended);
    QCOMPARE(back.byName(QStringLiteral("B"))->value(), QVariant(true));
    QCOMPARE(back.byName(QStringLiteral("A3"))->level(), 1);

    const AMenuItem *title = back.byName(QStringLiteral("Заголовок"));
    QVERIFY(title->isTitle());
    QCOMPARE(title->usefulLevel(), Expert);
    // The title's invalid value is written as null and read back as Qt's
    // JSON conversion gives it: a variant holding nullptr.
    QCOMPARE(title->value().typeId(), int(QMetaType::Nullptr));
    QVERIFY(title->value().isNull());

    // Editor state is not part of the stored form.
    QCOMPARE(b->widgetType(), QString());
    QVERIFY(b->errorText().isEmpty());
    QVERIFY(!b->loading());
    QVERIFY(!b->onlyVariants());
    QCOMPARE(back.currRealSettings(), root.currRealSettings());
}

// The second build is a separate type with the same interface. Comparing the JSON objects is
// stricter than comparing menus, since it covers values, keys and levels as well as names.
void TestAMenu::jsonRoundTripKktBuild()
{
    using KMenu = KktPrintingShared::AMenu;
    const KMenu root = sampleTree<KMenu>();
    KMenu back;
    QVERIFY(back.fromJson(root.toJson()));
    QCOMPARE(walk(back.menuIterator()), QStringList({"A", "A1", "A2", "A3", "B"}));
    QCOMPARE(back.toJson(), root.toJson());
    // Both builds write the same form.
    QCOMPARE(back.toJson(), sampleTree<AMenu>().toJson());
}

void TestAMenu::jsonMenuWithoutItems()
{
    AMenu menu;
    QJsonObject obj;
    obj.insert(QStringLiteral("items"), QJsonArray());
    obj.insert(QStringLiteral("level"), 3);
    obj.insert(QStringLiteral("real_value"), QStringLiteral("rv"));
    // False here means that no items were read, not that the object was refused: the level and the
    // stored value are still taken from it.
    QVERIFY(!menu.fromJson(obj));
    QVERIFY(menu.isEmpty());
    QCOMPARE(menu.level(), 3);
    QCOMPARE(menu.realValue(), QVariant(QStringLiteral("rv")));

    // A missing "real_value" gives an invalid variant, a null one a variant
    // holding nullptr.
    AMenu missing;
    QVERIFY(!missing.fromJson(QJsonObject{{"items", QJsonArray()}}));
    QVERIFY(!missing.realValue().isValid());
    AMenu null;
    QVERIFY(!null.fromJson(QJsonObject{{"items", QJsonArray()}, {"real_value", QJsonValue()}}));
    QCOMPARE(null.realValue().typeId(), int(QMetaType::Nullptr));

    // An empty variant keeps its place in its item.
    AMenu root;
    root.addMenuItem(QStringLiteral("Тип"), QStringLiteral("none"))->addMenuVariant(QStringLiteral("none"), 0);
    AMenu back;
    // The empty sub-menu inside does not make the whole read fail; the result is true because the
    // root itself has an item.
    QVERIFY(back.fromJson(root.toJson()));
    QCOMPARE(back.items().at(0).variantNames(), QStringList({"none"}));
    QCOMPARE(back.items().at(0).subMenu(QStringLiteral("none")).level(), 1);
    QCOMPARE(back.items().at(0).subMenu(QStringLiteral("none")).realValue(), QVariant(0));
}

// Values and stored keys play no part in equality, and names are compared with case. For menus the
// level is ignored too, but one more item makes them differ.
void TestAMenu::equalityComparesNames()
{
    QVERIFY(AMenuItem(QStringLiteral("a"), 1) == AMenuItem(QStringLiteral("a"), 2, QStringLiteral("k")));
    QVERIFY(AMenuItem(QStringLiteral("a"), 1) != AMenuItem(QStringLiteral("A"), 1));

    AMenu left;
    left.addMenuItem(QStringLiteral("a"), 1);
    left.addMenuItem(QStringLiteral("b"), 1);
    AMenu right(QStringLiteral("other"));
    right.setLevel(4);
    right.addMenuItem(QStringLiteral("a"), 5);
    right.addMenuItem(QStringLiteral("b"), 6);
    QVERIFY(left == right);
    right.addMenuItem(QStringLiteral("c"), 6);
    QVERIFY(left != right);
}

// The types are plain ints so that a row can hold a number without a widget, such as 7, which
// gives an empty string. The camera picker has a string in the core build and none in the kkt one.
void TestAMenu::widgetTypeStrings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("core");
    QTest::addColumn<QString>("kkt");

    QTest::newRow("none") << 0 << "" << "";
    QTest::newRow("switch") << 1 << "switch" << "switch";
    QTest::newRow("file picker") << 2 << "filePicker" << "filePicker";
    QTest::newRow("camera picker") << 3 << "cameraPicker" << "";
    QTest::newRow("unknown") << 7 << "" << "";
}

void TestAMenu::widgetTypeStrings()
{
    QFETCH(int, type);
    QFETCH(QString, core);
    QFETCH(QString, kkt);

    AMenuItem item(QStringLiteral("w"), 1);
    item.setWidgetType(EDataWidgetTypes(type));
    QCOMPARE(item.widgetType(), core);

    KktPrintingShared::AMenuItem kktItem(QStringLiteral("w"), 1);
    kktItem.setWidgetType(EDataWidgetTypes(type));
    QCOMPARE(kktItem.widgetType(), kkt);

    // A file picker keeps its value and offers the filters as stored value.
    if (type == FilePicker) {
        const QJsonArray filters{QStringLiteral("Сертификаты (*.pem *.crt)")};
        item.setFilePicker(filters);
        QCOMPARE(item.value(), QVariant(1));
        QCOMPARE(item.realValue().toJsonArray(), filters);
        // The filters last until the next setValue: no variant is named like the path, so the path
        // itself becomes the stored value and replaces them.
        item.setValue(QStringLiteral("/tmp/a.pem"));
        QCOMPARE(item.realValue(), QVariant(QStringLiteral("/tmp/a.pem")));
    }
}

// Both walks enter every variant, selected or not: A3 is listed although A's value is "x", unlike
// in currMenu. Depth-first finishes A's sub-menus before B; the level walk gives A and B before
// going deeper.
void TestAMenu::depthFirstAndLevelWalks()
{
    const AMenu root = sampleTree<AMenu>();
    QCOMPARE(walk(root.menuIterator()), QStringList({"A", "A1", "A2", "A3", "B"}));
    QCOMPARE(walk(root.devideByLevelIteratorBegin()), QStringList({"A", "B", "A1", "A2", "A3"}));

    const KktPrintingShared::AMenu kkt = sampleTree<KktPrintingShared::AMenu>();
    QCOMPARE(walk(kkt.menuIterator()), QStringList({"A", "A1", "A2", "A3", "B"}));
    QCOMPARE(walk(kkt.devideByLevelIteratorBegin()), QStringList({"A", "B", "A1", "A2", "A3"}));

    const AMenu empty;
    QVERIFY(!empty.menuIterator().hasNext());
    QVERIFY(!empty.devideByLevelIteratorBegin().hasNext());
}

void TestAMenu::walksOfNestedAndEmptyVariants()
{
    AMenu root = sampleTree<AMenu>();
    // An empty variant on B adds nothing; a variant of A1 nests one deeper;
    // a sub-menu of A3 comes after A2's level-mates.
    AMenuItem *b = root.byName(QStringLiteral("B"));
    b->addMenuVariant(QStringLiteral("empty"), 0);
    root.byName(QStringLiteral("A1"))->addMenuVariant(QStringLiteral("z"), 0)->addMenuItem(QStringLiteral("A1a"), 0);
    root.byName(QStringLiteral("A3"))->addMenuVariant(QStringLiteral("w"), 0)->addMenuItem(QStringLiteral("A3a"), 0);
    root.addMenuItem(QStringLiteral("C"), 0);

    QCOMPARE(walk(root.menuIterator()), QStringList({"A", "A1", "A1a", "A2", "A3", "A3a", "B", "C"}));
    // The level walk finishes a depth across all branches before the next one, so A1a and A3a come
    // last even though their parents sit in different variants of A.
    QCOMPARE(walk(root.devideByLevelIteratorBegin()),
             QStringList({"A", "B", "C", "A1", "A2", "A3", "A1a", "A3a"}));
}

void TestAMenu::byNameComparesStoredKey()
{
    AMenu root = sampleTree<AMenu>();
    // A's key is "a_key", so a search for its shown name finds nothing. A2 was given no key and is
    // found by its name, which serves as the key.
    QCOMPARE(root.byName(QStringLiteral("A")), nullptr);
    QVERIFY(root.byName(QStringLiteral("a_key")));
    QCOMPARE(root.byName(QStringLiteral("a_key"))->name(), QStringLiteral("A"));
    QCOMPARE(root.byName(QStringLiteral("A2"))->name(), QStringLiteral("A2"));
    QCOMPARE(root.byName(QStringLiteral("nope")), nullptr);
    QVERIFY(root.byNames(QStringLiteral("nope")).isEmpty());

    // The same key in two variants: depth-first order.
    root.byName(QStringLiteral("A1"))->setRealName(QStringLiteral("port"));
    // Renaming the key changes what byName finds from then on, so both items are looked up by
    // their old keys before the shared key "port" is searched.
    root.byName(QStringLiteral("A3"))->setRealName(QStringLiteral("port"));
    QCOMPARE(root.byName(QStringLiteral("port"))->name(), QStringLiteral("A1"));
    QCOMPARE(names(root.byNames(QStringLiteral("port"))), QStringList({"A1", "A3"}));
}

void TestAMenu::byNameWritesIntoTheTreeNotIntoCopies()
{
    AMenu root = sampleTree<AMenu>();
    // The copy is taken before the first write, so the writes through byName must separate the two
    // trees at each depth: A3 lies inside a variant and B at the top.
    const AMenu before = root; // shares storage until written
    root.byName(QStringLiteral("A3"))->setValue(33);
    root.byName(QStringLiteral("B"))->setValue(false);

    QCOMPARE(root.byName(QStringLiteral("A3"))->value(), QVariant(33));
    QCOMPARE(root.byName(QStringLiteral("B"))->value(), QVariant(false));
    QCOMPARE(before.items().at(0).subMenu(QStringLiteral("y")).items().at(0).value(), QVariant(3));
    QCOMPARE(before.items().at(1).value(), QVariant(true));

    // Writing through the iterator of a const menu changes that menu.
    AMenuIterator it = before.menuIterator();
    while (it.hasNext()) {
        AMenuItem *item = it.next();
        item->setErrorText(QStringLiteral("e"));
    }
    QCOMPARE(before.items().at(0).subMenu(QStringLiteral("x")).items().at(1).errorText(), QStringLiteral("e"));
    // The byName writes above touched A3 and B but not A2, so this also shows that the untouched
    // variant x is not shared with the copy being written through the iterator.
    QVERIFY(root.byName(QStringLiteral("A2"))->errorText().isEmpty());
}

// The pointers from the level iterator lead to copies, so a comment set through them is lost. To
// edit a tree, use menuIterator or byName, whose pointers reach the items themselves.
void TestAMenu::levelWalkWritesOnlyItsCopies()
{
    const AMenu root = sampleTree<AMenu>();
    AMenuDevideByLevelIterator it = root.devideByLevelIteratorBegin();
    while (it.hasNext())
        it.next()->setComment(QStringLiteral("changed"));
    AMenuIterator all = root.menuIterator();
    while (all.hasNext())
        QVERIFY(all.next()->comment().isEmpty());
}

void TestAMenu::streamRoundTripKeepsTree()
{
    AMenu root = sampleTree<AMenu>();
    root.addTitle(QStringLiteral("Заголовок"), Expert);
    root.setLevel(2);
    AMenuItem *a = root.byName(QStringLiteral("a_key"));
    a->setValue(QStringLiteral("y"));
    a->setComment(QStringLiteral("комментарий"));
    a->setWidgetType(FilePicker);
    a->setErrorText(QStringLiteral("ошибка"));
    a->setLoading(true);
    a->setOnlyVariants(true);
    a->setIsRequired(false);
    // The cast puts an arbitrary number in the field, to show that the stream carries it back
    // unchanged.
    root.byName(QStringLiteral("A2"))->setUsefulLevel(EUsefulTypes(999));

    const QByteArray bytes = streamed(root);
    QDataStream in(bytes);
    AMenu back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    // The reader must take exactly the bytes the writer gave. Sub-menus are streamed inside their
    // items, so one byte too many or too few would shift everything read after them.
    QVERIFY(in.atEnd());

    QCOMPARE(back, root);
    QCOMPARE(back.level(), 2);
    QCOMPARE(walk(back.menuIterator()), QStringList({"A", "A1", "A2", "A3", "B", "Заголовок"}));
    const AMenuItem *b = back.byName(QStringLiteral("a_key"));
    QCOMPARE(b->value(), QVariant(QStringLiteral("y")));
    // Here setValue ran after the variants existed, so "y" took the stored value 20, unlike in the
    // JSON test, where the value from construction was kept.
    QCOMPARE(b->realValue(), QVariant(20));
    QCOMPARE(b->variantNames(), QStringList({"x", "y"}));
    QCOMPARE(b->subMenu(QStringLiteral("x")).realValue(), QVariant(10));
    // The sub-menu keeps the level it was built with: raising the root to 2 afterwards does not
    // renumber what is below it.
    QCOMPARE(b->subMenu(QStringLiteral("x")).level(), 1);
    QCOMPARE(b->comment(), QStringLiteral("комментарий"));
    QVERIFY(!b->isRequired());
    QCOMPARE(back.byName(QStringLiteral("A2"))->usefulLevel(), EUsefulTypes(999));
    QVERIFY(back.byName(QStringLiteral("Заголовок"))->isTitle());
    QCOMPARE(back.currRealSettings(), root.currRealSettings());

    QCOMPARE(b->widgetType(), QString());
    QVERIFY(b->errorText().isEmpty());
    QVERIFY(!b->loading());
    QVERIFY(!b->onlyVariants());

    // The kkt build writes the same bytes for the same tree.
    QCOMPARE(streamed(sampleTree<KktPrintingShared::AMenu>()), streamed(sampleTree<AMenu>()));
}

// Reading adds to the items already there and does not clear them first, so a caller who wants
// just the streamed tree has to read into an empty menu.
void TestAMenu::streamReadAppendsToExistingItems()
{
    const QByteArray bytes = streamed(sampleTree<AMenu>());
    AMenu menu;
    menu.addMenuItem(QStringLiteral("Z"), 0);
    QDataStream in(bytes);
    in >> menu;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(walk(menu.menuIterator()), QStringList({"Z", "A", "A1", "A2", "A3", "B"}));
}

void TestAMenu::streamReaderStopsOnBadStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expectedItems");

    const QByteArray whole = streamed(sampleTree<AMenu>());
    // A is whole in the remaining bytes and B is not, so one item is expected: an item read in
    // part is not added.
    QTest::newRow("cut inside the second item") << whole.left(whole.size() - 20) << 1;
    QTest::newRow("cut inside the first item") << whole.left(30) << 0;
    QTest::newRow("count only") << whole.left(8) << 0;

    // Writes a false count followed by no more than the beginning of one item. A reader that
    // trusted 1 << 40 for a loop or an allocation would hang or run out of memory, and -5 must be
    // reported as an error rather than taken for an empty menu.
    auto withCount = [](qint64 count) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << count;
        out << QStringLiteral("A") << QVariant(1);
        return bytes;
    };
    QTest::newRow("huge count") << withCount(Q_INT64_C(1) << 40) << 0;
    QTest::newRow("negative count") << withCount(-5) << 0;

    // A variant-name list that claims four billion names.
    QByteArray names;
    {
        QDataStream out(&names, QIODevice::WriteOnly);
        // The fields before the list are well formed and the map is empty, so the reader gets as
        // far as the list's size, 0xFFFFFFF0, which no names follow.
        out << qint64(1) << QStringLiteral("A") << QVariant(1) << QStringLiteral("A") << QVariant(1)
            << QMap<QString, AMenu>() << quint32(0xFFFFFFF0);
    }
    QTest::newRow("huge name list") << names << 0;
}

void TestAMenu::streamReaderStopsOnBadStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expectedItems);

    QDataStream in(bytes);
    AMenu menu;
    in >> menu;
    // A failure shows in the stream's status, not in the menu, which keeps the items read before
    // it. Callers have to check the status before they use the result.
    QVERIFY(in.status() != QDataStream::Ok);
    QCOMPARE(int(menu.size()), expectedItems);
}

void TestAMenu::variantCarriesTree()
{
    const AMenu root = sampleTree<AMenu>();
    const QVariant v = QVariant::fromValue(root);
    QCOMPARE(v.metaType(), QMetaType::fromType<AMenu>());
    // The two builds are distinct types to QVariant, so a variant holding one is not taken for the
    // other.
    QVERIFY(v.metaType() != QMetaType::fromType<KktPrintingShared::AMenu>());
    // Without registered stream operators QDataStream could not save or load a QVariant that holds
    // a menu, as is done below.
    QVERIFY(v.metaType().hasRegisteredDataStreamOperators());

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << v;
    }
    QDataStream in(bytes);
    QVariant back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(back, v);
    // Comparing the variants compares menus by name, so the walk confirms that the nested items
    // arrived too. The temporary menu lives until the end of the full expression, long enough for
    // the walk.
    QCOMPARE(walk(back.value<AMenu>().menuIterator()), QStringList({"A", "A1", "A2", "A3", "B"}));
}

// Runs the tests with QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestAMenu)
#include "tst_amenu.moc"
