#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "settingstree/nvrecursivesettingsmodel.h"

namespace {

// A register-editor-like tree:
//   title "Подключение" (basic)
//   "Тип" = "tcp"  (basic; variants tcp: [Хост basic, Порт extended], com: [COM-порт basic])
//   "Пароль" (expert)
//   "Отладка" = false (extended; variant "extra": [Лог expert])
//   "uuid" (useful level 999)
template<typename Menu>
Menu editorTree()
{
    Menu root;
    root.addTitle(QStringLiteral("Подключение"));
    auto *type = root.addMenuItem(QStringLiteral("Тип"), QStringLiteral("tcp"), QStringLiteral("type"));
    auto *tcp = type->addMenuVariant(QStringLiteral("tcp"), 1);
    tcp->addMenuItem(QStringLiteral("Хост"), QStringLiteral("127.0.0.1"), QStringLiteral("host"));
    tcp->addMenuItem(QStringLiteral("Порт"), 5555, QStringLiteral("port"), QVariant(), Extended);
    auto *com = type->addMenuVariant(QStringLiteral("com"), 2);
    com->addMenuItem(QStringLiteral("COM-порт"), QStringLiteral("COM1"), QStringLiteral("com_port"));
    type->setValue(QStringLiteral("tcp"));
    root.addMenuItem(QStringLiteral("Пароль"), QStringLiteral("30"), QStringLiteral("password"), QVariant(), Expert);
    auto *debug = root.addMenuItem(QStringLiteral("Отладка"), false, QStringLiteral("debug"), QVariant(), Extended);
    debug->addMenuVariant(QStringLiteral("extra"), 9)
        ->addMenuItem(QStringLiteral("Лог"), QStringLiteral("all"), QStringLiteral("log"), QVariant(), Expert);
    root.addMenuItem(QStringLiteral("uuid"), QStringLiteral("u-1"), QStringLiteral("uuid"), QVariant(),
                     EUsefulTypes(999));
    return root;
}

QStringList rowNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0), Qt::UserRole + 1).toString();
    return names;
}

int rowOf(const QAbstractItemModel &model, const QString &name)
{
    return int(rowNames(model).indexOf(name));
}

} // namespace

class TestNVRecursiveSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyModel();
    void rowsByUsefulLevel_data();
    void rowsByUsefulLevel();
    void sameLevelChangesNothing();
    void levelThroughProperty();
    void rolesAndData();
    void dataTypeNames_data();
    void dataTypeNames();
    void choosingAnotherVariantRebuildsRows();
    void setDataWithoutChoice_data();
    void setDataWithoutChoice();
    void setValueByName_data();
    void setValueByName();
    void kktBuildLoadsEveryItemOfAKey();
    void resetErrorClearsTheCurrentPath();
    void updateVariantsSignalsOnlyVariantRows();
    void settingsAreCopies();
    void underModelTester();
};

void TestNVRecursiveSettingsModel::emptyModel()
{
    NVRecursiveSettingsModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.minUsefulLevel(), Extended);
    QVERIFY(model.settings().isEmpty());
    QVERIFY(!model.data(model.index(0, 0), Qt::UserRole + 1).isValid());
    QCOMPARE(model.roleNames().size(), 13);

    KktPrintingShared::NVRecursiveSettingsModel kkt;
    QCOMPARE(kkt.rowCount(), 0);
    QCOMPARE(kkt.minUsefulLevel(), Extended);
}

void TestNVRecursiveSettingsModel::rowsByUsefulLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("basic") << 0 << QStringList({"Подключение", "Тип", "Хост"});
    QTest::newRow("extended") << 1 << QStringList({"Подключение", "Тип", "Хост", "Порт", "Отладка"});
    QTest::newRow("expert") << 2
                            << QStringList({"Подключение", "Тип", "Хост", "Порт", "Пароль", "Отладка"});
    QTest::newRow("beyond expert") << 998
                                   << QStringList({"Подключение", "Тип", "Хост", "Порт", "Пароль", "Отладка"});
}

void TestNVRecursiveSettingsModel::rowsByUsefulLevel()
{
    QFETCH(int, level);
    QFETCH(QStringList, rows);

    NVRecursiveSettingsModel model(editorTree<AMenu>());
    model.setMinUsefulLevel(EUsefulTypes(level));
    QCOMPARE(rowNames(model), rows);

    // The hidden uuid stays part of the saved settings.
    QCOMPARE(model.settings().currRealSettings().value(QStringLiteral("uuid")), QVariant(QStringLiteral("u-1")));
}

void TestNVRecursiveSettingsModel::sameLevelChangesNothing()
{
    NVRecursiveSettingsModel model(editorTree<AMenu>());
    QSignalSpy levelSpy(&model, &NVRecursiveSettingsModel::minUsefulLevelChanged);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

    model.setMinUsefulLevel(Extended);
    QCOMPARE(levelSpy.count(), 0);
    QCOMPARE(resetSpy.count(), 0);

    model.setMinUsefulLevel(Basic);
    QCOMPARE(levelSpy.count(), 1);
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(model.minUsefulLevel(), Basic);
}

void TestNVRecursiveSettingsModel::levelThroughProperty()
{
    NVRecursiveSettingsModel model(editorTree<AMenu>());
    QVERIFY(qobject_cast<NVRecursiveSettingsModel *>(&model));
    QVERIFY(model.inherits("NVRecursiveSettingsModel"));
    QSignalSpy levelSpy(&model, SIGNAL(minUsefulLevelChanged()));

    QVERIFY(model.setProperty("minUsefulLevel", 2));
    QCOMPARE(model.minUsefulLevel(), Expert);
    QCOMPARE(levelSpy.count(), 1);
    QCOMPARE(model.property("minUsefulLevel").toInt(), 2);

    // The tree travels through the invokable methods.
    AMenu tree;
    QVERIFY(QMetaObject::invokeMethod(&model, "settings", Q_RETURN_ARG(AMenu, tree)));
    QCOMPARE(tree, editorTree<AMenu>());
    AMenu other;
    other.addMenuItem(QStringLiteral("Одна"), 1);
    QVERIFY(QMetaObject::invokeMethod(&model, "setSettings", Q_ARG(AMenu, other)));
    QCOMPARE(rowNames(model), QStringList({"Одна"}));

    KktPrintingShared::NVRecursiveSettingsModel kkt(editorTree<KktPrintingShared::AMenu>());
    QVERIFY(kkt.inherits("KktPrintingShared::NVRecursiveSettingsModel"));
    QVERIFY(kkt.setProperty("minUsefulLevel", 0));
    QCOMPARE(rowNames(kkt), QStringList({"Подключение", "Тип", "Хост"}));
}

void TestNVRecursiveSettingsModel::rolesAndData()
{
    AMenu root = editorTree<AMenu>();
    AMenuItem *type = root.byName(QStringLiteral("type"));
    type->setComment(QStringLiteral("тип связи"));
    type->setErrorText(QStringLiteral("обязательно"));
    type->setLoading(true);
    type->setOnlyVariants(true);
    type->setWidgetType(CameraPicker);
    type->setIsRequired(false);

    NVRecursiveSettingsModel model(root);
    const QHash<int, QByteArray> roles = model.roleNames();
    const QList<QByteArray> expected{"name", "value", "additionalData", "dataType", "options",
                                     "level", "isTitle", "isRequired", "comment", "errorText",
                                     "isLoading", "onlyVariants", "widgetType"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(roles.value(Qt::UserRole + 1 + i), expected.at(i));

    const QModelIndex typeRow = model.index(1, 0);
    const QList<QVariant> values{QStringLiteral("Тип"), QStringLiteral("tcp"), 1, QStringLiteral("QString"),
                                 QStringList({"tcp", "com"}), 0, false, false,
                                 QStringLiteral("тип связи"), QStringLiteral("обязательно"), true,
                                 true, QStringLiteral("cameraPicker")};
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(model.data(typeRow, Qt::UserRole + 1 + i), values.at(i));

    const QModelIndex host = model.index(2, 0);
    QCOMPARE(model.data(host, Qt::UserRole + 6), QVariant(1)); // level of a variant's item
    QVERIFY(model.data(model.index(0, 0), Qt::UserRole + 7).toBool()); // title

    QVERIFY(!model.data(typeRow, Qt::DisplayRole).isValid());
    QVERIFY(!model.data(typeRow, Qt::UserRole + 14).isValid());
    QVERIFY(!model.data(model.index(-1, 0), Qt::UserRole + 1).isValid());

    // The fiscal-register build knows no camera picker.
    KktPrintingShared::AMenu kktRoot = editorTree<KktPrintingShared::AMenu>();
    kktRoot.byName(QStringLiteral("type"))->setWidgetType(CameraPicker);
    KktPrintingShared::NVRecursiveSettingsModel kkt(kktRoot);
    QCOMPARE(kkt.data(kkt.index(1, 0), Qt::UserRole + 13), QVariant(QString()));
}

void TestNVRecursiveSettingsModel::dataTypeNames_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("typeName");

    QTest::newRow("bool") << QVariant(true) << "bool";
    QTest::newRow("int") << QVariant(5) << "int";
    QTest::newRow("long long") << QVariant(qlonglong(5)) << "qlonglong";
    QTest::newRow("text") << QVariant(QStringLiteral("a")) << "QString";
    QTest::newRow("invalid") << QVariant() << "";
}

void TestNVRecursiveSettingsModel::dataTypeNames()
{
    QFETCH(QVariant, value);
    QFETCH(QString, typeName);

    AMenu root;
    root.addMenuItem(QStringLiteral("x"), value);
    NVRecursiveSettingsModel model(root);
    QCOMPARE(model.data(model.index(0, 0), Qt::UserRole + 4), QVariant(typeName));
}

void TestNVRecursiveSettingsModel::choosingAnotherVariantRebuildsRows()
{
    NVRecursiveSettingsModel model(editorTree<AMenu>());
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    const QModelIndex type = model.index(rowOf(model, QStringLiteral("Тип")), 0);

    QVERIFY(model.setData(type, QStringLiteral("com"), Qt::UserRole + 2));
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(rowNames(model), QStringList({"Подключение", "Тип", "COM-порт", "Отладка"}));
    const AMenu tree = model.settings();
    const AMenuItem *typeItem = tree.byName(QStringLiteral("type"));
    QCOMPARE(typeItem->value(), QVariant(QStringLiteral("com")));
    QCOMPARE(typeItem->realValue(), QVariant(2));
    QCOMPARE(tree.currRealSettings().value(QStringLiteral("type")), QVariant(2));
    QVERIFY(!tree.currRealSettings().contains(QStringLiteral("host")));

    // A bool on an item with variants rebuilds the rows too.
    const int debugRow = rowOf(model, QStringLiteral("Отладка"));
    QVERIFY(model.setData(model.index(debugRow, 0), true, Qt::UserRole + 2));
    QCOMPARE(resetSpy.count(), 2);
    QCOMPARE(model.data(model.index(debugRow, 0), Qt::UserRole + 2), QVariant(true));
}

void TestNVRecursiveSettingsModel::setDataWithoutChoice_data()
{
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("changes");

    QTest::newRow("text naming no variant") << "Тип" << QVariant(QStringLiteral("usb")) << Qt::UserRole + 2 << true;
    QTest::newRow("plain item") << "Хост" << QVariant(QStringLiteral("10.0.0.2")) << Qt::UserRole + 2 << true;
    QTest::newRow("other role") << "Хост" << QVariant(QStringLiteral("10.0.0.2")) << Qt::UserRole + 1 << false;
    QTest::newRow("display role") << "Тип" << QVariant(QStringLiteral("com")) << int(Qt::DisplayRole) << false;
}

void TestNVRecursiveSettingsModel::setDataWithoutChoice()
{
    QFETCH(QString, rowName);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, changes);

    AMenu root = editorTree<AMenu>();
    for (AMenuItem *item : root.currMenu())
        item->setErrorText(QStringLiteral("ошибка"));
    NVRecursiveSettingsModel model(root);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    const QStringList before = rowNames(model);
    const QModelIndex index = model.index(rowOf(model, rowName), 0);
    const QVariant oldValue = model.data(index, Qt::UserRole + 2);

    QVERIFY(model.setData(index, value, role));
    QCOMPARE(resetSpy.count(), 0);
    QCOMPARE(rowNames(model), before);
    if (changes) {
        // The row alone is announced, with its value, what is stored and
        // its message.
        QCOMPARE(changedSpy.count(), 1);
        QCOMPARE(changedSpy.first().at(0).toModelIndex(), index);
        QCOMPARE(changedSpy.first().at(1).toModelIndex(), index);
        const QList<int> roles = changedSpy.first().at(2).value<QList<int>>();
        for (const int announced : {Qt::UserRole + 2, Qt::UserRole + 3, Qt::UserRole + 10})
            QVERIFY2(roles.contains(announced), qPrintable(QString::number(announced)));
        QCOMPARE(model.data(index, Qt::UserRole + 2), value);
        QCOMPARE(model.data(index, Qt::UserRole + 3), value);
        QCOMPARE(model.data(index, Qt::UserRole + 10), QVariant(QString()));
    } else {
        QCOMPARE(changedSpy.count(), 0);
        QCOMPARE(model.data(index, Qt::UserRole + 2), oldValue);
        QCOMPARE(model.data(index, Qt::UserRole + 10), QVariant(QStringLiteral("ошибка")));
    }
}

void TestNVRecursiveSettingsModel::setValueByName_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("realValue");

    QTest::newRow("unknown key") << "nope" << QVariant(1) << false << QVariant() << QVariant();
    QTest::newRow("second choice") << "type" << QVariant(2) << true << QVariant(QStringLiteral("com")) << QVariant(2);
    QTest::newRow("stored value of no choice") << "type" << QVariant(7) << false
                                               << QVariant(QStringLiteral("tcp")) << QVariant(1);
    QTest::newRow("plain item") << "host" << QVariant(QStringLiteral("10.1.1.1")) << false
                                << QVariant(QStringLiteral("10.1.1.1")) << QVariant(QStringLiteral("10.1.1.1"));
    QTest::newRow("item in unselected variant") << "com_port" << QVariant(QStringLiteral("COM3")) << false
                                                << QVariant(QStringLiteral("COM3")) << QVariant(QStringLiteral("COM3"));
    QTest::newRow("bool on item with variants") << "debug" << QVariant(true) << false << QVariant(true)
                                                << QVariant(true);
}

void TestNVRecursiveSettingsModel::setValueByName()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, result);
    QFETCH(QVariant, value);
    QFETCH(QVariant, realValue);

    NVRecursiveSettingsModel model(editorTree<AMenu>());
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    const AMenu before = model.settings();
    QCOMPARE(model.setValueByName(key, stored), result);
    QCOMPARE(resetSpy.count(), 0);

    const AMenu after = model.settings();
    const AMenuItem *item = after.byName(key);
    if (!item) {
        QVERIFY(!value.isValid());
        QCOMPARE(after.toJson(), before.toJson());
        return;
    }
    QCOMPARE(item->value(), value);
    QCOMPARE(item->realValue(), realValue);

    // Same for the fiscal-register build when the key names one item.
    KktPrintingShared::NVRecursiveSettingsModel kkt(editorTree<KktPrintingShared::AMenu>());
    QCOMPARE(kkt.setValueByName(key, stored), result);
    QCOMPARE(kkt.settings().byName(key)->value(), value);
}

void TestNVRecursiveSettingsModel::kktBuildLoadsEveryItemOfAKey()
{
    // The stored key "mode" names two items with variants, in two variants
    // of "Тип", and a plain item.
    auto build = [](auto root) {
        auto *tcpMode = root.byName(QStringLiteral("host"));
        tcpMode->setRealName(QStringLiteral("mode"));
        tcpMode->addMenuVariant(QStringLiteral("быстро"), 1);
        tcpMode->addMenuVariant(QStringLiteral("медленно"), 2);
        auto *comMode = root.byName(QStringLiteral("com_port"));
        comMode->setRealName(QStringLiteral("mode"));
        comMode->addMenuVariant(QStringLiteral("fast"), 1);
        comMode->addMenuVariant(QStringLiteral("slow"), 2);
        root.byName(QStringLiteral("password"))->setRealName(QStringLiteral("mode"));
        return root;
    };

    NVRecursiveSettingsModel core(build(editorTree<AMenu>()));
    QVERIFY(core.setValueByName(QStringLiteral("mode"), 2));
    const AMenu coreTree = core.settings();
    const QList<AMenuItem *> coreItems = coreTree.byNames(QStringLiteral("mode"));
    QCOMPARE(coreItems.size(), 3);
    QCOMPARE(coreItems.at(0)->value(), QVariant(QStringLiteral("медленно")));
    QCOMPARE(coreItems.at(1)->value(), QVariant(QStringLiteral("COM1")));
    QCOMPARE(coreItems.at(2)->value(), QVariant(QStringLiteral("30")));

    KktPrintingShared::NVRecursiveSettingsModel kkt(build(editorTree<KktPrintingShared::AMenu>()));
    QVERIFY(kkt.setValueByName(QStringLiteral("mode"), 2));
    const KktPrintingShared::AMenu kktTree = kkt.settings();
    const QList<KktPrintingShared::AMenuItem *> kktItems = kktTree.byNames(QStringLiteral("mode"));
    QCOMPARE(kktItems.size(), 3);
    QCOMPARE(kktItems.at(0)->value(), QVariant(QStringLiteral("медленно")));
    QCOMPARE(kktItems.at(1)->value(), QVariant(QStringLiteral("slow")));
    QCOMPARE(kktItems.at(1)->realValue(), QVariant(2));
    QCOMPARE(kktItems.at(2)->value(), QVariant(2));

    // No choice takes the value: plain items are still set, the result is false.
    QVERIFY(!kkt.setValueByName(QStringLiteral("mode"), 7));
    QCOMPARE(kkt.settings().byNames(QStringLiteral("mode")).at(2)->value(), QVariant(7));
}

void TestNVRecursiveSettingsModel::resetErrorClearsTheCurrentPath()
{
    AMenu root = editorTree<AMenu>();
    AMenuIterator all = root.menuIterator();
    while (all.hasNext())
        all.next()->setErrorText(QStringLiteral("ошибка"));
    NVRecursiveSettingsModel model(root);
    model.setMinUsefulLevel(Basic);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);

    model.resetError();
    QCOMPARE(resetSpy.count(), 0);
    QCOMPARE(changedSpy.count(), 0);
    const AMenu tree = model.settings();
    QVERIFY(tree.byName(QStringLiteral("password"))->errorText().isEmpty()); // hidden by the level
    QVERIFY(tree.byName(QStringLiteral("port"))->errorText().isEmpty());
    QVERIFY(tree.byName(QStringLiteral("host"))->errorText().isEmpty());
    QCOMPARE(tree.byName(QStringLiteral("com_port"))->errorText(), QStringLiteral("ошибка"));
    QCOMPARE(tree.byName(QStringLiteral("log"))->errorText(), QStringLiteral("ошибка"));
}

void TestNVRecursiveSettingsModel::updateVariantsSignalsOnlyVariantRows()
{
    NVRecursiveSettingsModel plain(editorTree<AMenu>());
    QSignalSpy none(&plain, &QAbstractItemModel::dataChanged);
    plain.updateVariants();
    QCOMPARE(none.count(), 0);

    AMenu root = editorTree<AMenu>();
    root.byName(QStringLiteral("type"))->setOnlyVariants(true);
    root.byName(QStringLiteral("port"))->setOnlyVariants(true);
    root.byName(QStringLiteral("com_port"))->setOnlyVariants(true); // not a row
    NVRecursiveSettingsModel model(root);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    model.updateVariants();
    QCOMPARE(spy.count(), 2);
    QList<int> rows;
    for (const QList<QVariant> &args : spy) {
        const QModelIndex from = args.at(0).toModelIndex();
        QCOMPARE(args.at(1).toModelIndex(), from);
        QVERIFY(args.at(2).value<QList<int>>().isEmpty());
        rows << from.row();
    }
    QCOMPARE(rows, QList<int>({rowOf(model, QStringLiteral("Тип")), rowOf(model, QStringLiteral("Порт"))}));
}

void TestNVRecursiveSettingsModel::settingsAreCopies()
{
    AMenu given = editorTree<AMenu>();
    NVRecursiveSettingsModel model(given);
    const AMenu taken = model.settings();

    const int host = rowOf(model, QStringLiteral("Хост"));
    QVERIFY(model.setData(model.index(host, 0), QStringLiteral("10.9.9.9"), Qt::UserRole + 2));
    QVERIFY(!model.setValueByName(QStringLiteral("port"), 1234));

    QCOMPARE(given.byName(QStringLiteral("host"))->value(), QVariant(QStringLiteral("127.0.0.1")));
    QCOMPARE(taken.byName(QStringLiteral("host"))->value(), QVariant(QStringLiteral("127.0.0.1")));
    QCOMPARE(taken.byName(QStringLiteral("port"))->value(), QVariant(5555));
    QCOMPARE(model.settings().byName(QStringLiteral("host"))->value(), QVariant(QStringLiteral("10.9.9.9")));
    // The rows still point into the model's own tree.
    QCOMPARE(model.data(model.index(rowOf(model, QStringLiteral("Порт")), 0), Qt::UserRole + 2), QVariant(1234));

    // Writing into a taken copy leaves the model alone.
    AMenu copy = model.settings();
    copy.byName(QStringLiteral("host"))->setValue(QStringLiteral("1.1.1.1"));
    QCOMPARE(model.data(model.index(host, 0), Qt::UserRole + 2), QVariant(QStringLiteral("10.9.9.9")));

    // setSettings takes a copy too.
    model.setSettings(given);
    given.byName(QStringLiteral("host"))->setValue(QStringLiteral("2.2.2.2"));
    QVERIFY(model.setData(model.index(host, 0), QStringLiteral("3.3.3.3"), Qt::UserRole + 2));
    QCOMPARE(given.byName(QStringLiteral("host"))->value(), QVariant(QStringLiteral("2.2.2.2")));
    QCOMPARE(model.settings().byName(QStringLiteral("host"))->value(), QVariant(QStringLiteral("3.3.3.3")));
}

void TestNVRecursiveSettingsModel::underModelTester()
{
    NVRecursiveSettingsModel model(editorTree<AMenu>());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int level : {0, 2, 1, 999}) {
        model.setMinUsefulLevel(EUsefulTypes(level));
        const int type = rowOf(model, QStringLiteral("Тип"));
        model.setData(model.index(type, 0), QStringLiteral("com"), Qt::UserRole + 2);
        model.setData(model.index(rowOf(model, QStringLiteral("Тип")), 0), QStringLiteral("tcp"), Qt::UserRole + 2);
        model.updateVariants();
        model.resetError();
    }
    model.setSettings(AMenu());
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestNVRecursiveSettingsModel)
#include "tst_nvrecursivesettingsmodel.moc"
