// The recipe page: its component list and the recipe lists of the
// components, announced by the change in the number of rows.

#include <QSignalSpy>
#include <QTest>

#include <QPointer>

#include "kitchensupport.h"
#include "modelsupport.h"
#include "pages/recipepage/recipepage.h"

using kitchensupport::KitchenDatabase;

class TestRecipeModels : public QObject
{
    Q_OBJECT

    // Asks for a receipt item and waits until its card is shown.
    static bool show(RecipeWithRecipeChangeModel &model, const QString &uuid, int expectedRows)
    {
        model.updateByReceiptItemUuid(uuid);
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QTest::qWait(5);
            if (!model.isUpdating() && model.rowCount() == expectedRows)
                break;
        }
        QTest::qWait(20);
        return model.rowCount() == expectedRows;
    }

    static int traces(const modelsupport::LogCapture &capture)
    {
        int n = 0;
        for (const modelsupport::LogRecord &r : capture.records()) {
            if (r.level == 0 && r.function == "templateUpdate"
                && r.file == "recipewithrecipechangemodel.cpp")
                ++n;
        }
        return n;
    }

    struct Announcements
    {
        explicit Announcements(QAbstractItemModel *m)
            : inserted(m, &QAbstractItemModel::rowsInserted)
            , removed(m, &QAbstractItemModel::rowsRemoved)
            , reset(m, &QAbstractItemModel::modelReset)
            , changed(m, &QAbstractItemModel::dataChanged)
        {
        }
        QSignalSpy inserted, removed, reset, changed;
        void clear()
        {
            inserted.clear();
            removed.clear();
            reset.clear();
            changed.clear();
        }
    };

private Q_SLOTS:
    void init()
    {
        m_db.reset(new KitchenDatabase());
        m_db->seedKitchen();
        // x2: the two items of recipe 12; x4: recipe 10 and one
        // modification.
        KitchenDatabase::Item x2{QStringLiteral("x2"), QStringLiteral("B"), 31};
        x2.recipeId = 12;
        m_db->item(x2);
        KitchenDatabase::Item x4{QStringLiteral("x4"), QStringLiteral("B"), 31};
        x4.recipeId = 10;
        m_db->item(x4);
        m_db->modification(QStringLiteral("m5"), QStringLiteral("x4"), 100, 1);
        QCOMPARE(m_db->failures(), 0);
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void modificationsFirstThenRecipe()
    {
        AppEnv env;
        RecipePage page(&env);
        RecipeWithRecipeChangeModel &model = *page.recipeWithRecipeChangeModel();
        QVERIFY(show(model, QStringLiteral("b3"), 5));
        QStringList first;
        for (int row = 0; row < 2; ++row)
            first << model.data(model.index(row, 0), RecipeWithRecipeChangeModel::NomenclatureNameRole).toString();
        first.sort();
        QCOMPARE(first, (QStringList{"Лимон", "Сахар"}));
        QHash<QString, int> rowOf;
        for (int row = 0; row < 5; ++row)
            rowOf.insert(model.data(model.index(row, 0), 0).toString(), row);
        const int potato = rowOf.value(QStringLiteral("Картофель"));
        QCOMPARE(model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::NomenclatureIdRole).toInt(), 6);
        QCOMPARE(model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::RecipeNameRole).toString(),
                 QStringLiteral("Пюре"));
        QCOMPARE(model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::RecipeIdRole).toInt(), 12);
        QCOMPARE(model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::ProcessDescriptionRole).toString(),
                 QStringLiteral("Чистить"));
        QCOMPARE(model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::QuantityRole).toDouble(), 0.2);
        // The component's own recipe, loaded before the row was shown.
        auto *items = model.data(model.index(potato, 0), RecipeWithRecipeChangeModel::RecipeItemModelRole)
                          .value<RecipeItemsModel *>();
        QVERIFY(items);
        QCOMPARE(items->thread(), QCoreApplication::instance()->thread());
        QCOMPARE(items->rowCount(), 2);
        QCOMPARE(items->data(items->index(0, 0), RecipeItemsModel::MinQuantityInRole).toDouble(), 2.0);
        QCOMPARE(items->data(items->index(0, 0), RecipeItemsModel::StepQuantityInRole).toDouble(), 1.0);
        QVERIFY(!items->data(items->index(0, 0), 10).isValid());
        QVERIFY(!items->data(items->index(2, 0), 0).isValid());
        // Rows without a recipe share one empty list.
        auto *none1 = model.data(model.index(rowOf.value(QStringLiteral("Сахар")), 0), 6).value<RecipeItemsModel *>();
        auto *none2 = model.data(model.index(rowOf.value(QStringLiteral("Вода")), 0), 6).value<RecipeItemsModel *>();
        QVERIFY(none1 && none1 == none2);
        QCOMPARE(none1->rowCount(), 0);
        QVERIFY(!model.data(model.index(0, 0), 7).isValid());
        QVERIFY(!model.data(model.index(5, 0), 0).isValid());
        QCOMPARE(model.roleNames().value(6), QByteArray("recipeItemModelRole"));
        QCOMPARE(items->roleNames().value(9), QByteArray("stepQuantityInRole"));
    }

    void sameUuidRunsOneQuery()
    {
        RecipeWithRecipeChangeModel model;
        modelsupport::LogCapture capture;
        QVERIFY(show(model, QStringLiteral("b3"), 5));
        model.updateByReceiptItemUuid(QStringLiteral("b3"));
        QTest::qWait(30);
        QCOMPARE(traces(capture), 1);
        // An empty uuid leaves the rows.
        model.updateByReceiptItemUuid(QString());
        QTest::qWait(30);
        QCOMPARE(model.rowCount(), 5);
    }

    void announcedByRowCountChange()
    {
        RecipeWithRecipeChangeModel model;
        QVERIFY(show(model, QStringLiteral("x2"), 2));
        Announcements a(&model);
        QVERIFY(show(model, QStringLiteral("b3"), 5));
        QCOMPARE(a.inserted.count(), 1);
        QCOMPARE(a.inserted.first().at(1).toInt(), 0);
        QCOMPARE(a.inserted.first().at(2).toInt(), 2);
        QCOMPARE(a.changed.count(), 1);
        QCOMPARE(a.changed.first().at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(a.changed.first().at(1).value<QModelIndex>().row(), 4);
        QCOMPARE(a.reset.count() + a.removed.count(), 0);

        a.clear();
        QVERIFY(show(model, QStringLiteral("x2"), 2));
        QCOMPARE(a.removed.count(), 1);
        QCOMPARE(a.removed.first().at(1).toInt(), 0);
        QCOMPARE(a.removed.first().at(2).toInt(), 2);
        QCOMPARE(a.changed.count(), 1);
        QCOMPARE(a.reset.count() + a.inserted.count(), 0);

        QVERIFY(show(model, QStringLiteral("b3"), 5));
        a.clear();
        QVERIFY(show(model, QStringLiteral("x4"), 4));
        QCOMPARE(a.reset.count(), 1);
        QCOMPARE(a.changed.count(), 1);
        QCOMPARE(a.inserted.count() + a.removed.count(), 0);

        // A list that ends empty marks nothing changed.
        a.clear();
        model.updateByReceiptItemUuid(QStringLiteral("a6"));
        QTRY_COMPARE(a.removed.count(), 1);
        QTest::qWait(20);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(a.changed.count(), 0);
    }

    void requestDuringRefreshRunsAfterIt()
    {
        RecipeWithRecipeChangeModel model;
        bool asked = false;
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model, [&]() {
            if (asked)
                return;
            asked = true;
            QVERIFY(model.isUpdating());
            model.updateByReceiptItemUuid(QStringLiteral("x2"));
        });
        model.updateByReceiptItemUuid(QStringLiteral("b3"));
        QTRY_VERIFY(asked);
        QTRY_COMPARE(model.rowCount(), 2);
        QTRY_VERIFY(!model.isUpdating());
        QStringList names{model.data(model.index(0, 0), 0).toString(),
                          model.data(model.index(1, 0), 0).toString()};
        names.sort();
        QCOMPARE(names, (QStringList{"Картофель", "Соль"}));
        QCOMPARE(model.receiptItemUuid(), QStringLiteral("x2"));
    }

    void recipeListsKeptOrRetired()
    {
        RecipeWithRecipeChangeModel model;
        QVERIFY(show(model, QStringLiteral("b3"), 5));
        QPointer<RecipeItemsModel> puree;
        QPointer<RecipeItemsModel> slice;
        for (int row = 0; row < model.rowCount(); ++row) {
            auto *items = model.data(model.index(row, 0), 6).value<RecipeItemsModel *>();
            if (items->recipeId() == 12)
                puree = items;
            if (items->recipeId() == 11)
                slice = items;
        }
        QVERIFY(puree && slice);
        // x4 lists recipe 12 (Картофель) again but not recipe 11.
        QVERIFY(show(model, QStringLiteral("x4"), 4));
        bool kept = false;
        for (int row = 0; row < model.rowCount(); ++row)
            kept |= model.data(model.index(row, 0), 6).value<RecipeItemsModel *>() == puree.data();
        QVERIFY(kept);
        QVERIFY(slice);
        QVERIFY(!slice->isEnabled());
        QTest::qWait(600);
        QVERIFY(slice);
        QTRY_VERIFY_WITH_TIMEOUT(!slice, 2000);
        QVERIFY(puree);
        QCOMPARE(puree->rowCount(), 2);
    }

    void failureKeepsRowsAndLogs()
    {
        RecipeWithRecipeChangeModel model;
        QVERIFY(show(model, QStringLiteral("b3"), 5));
        m_db->exec(QStringLiteral("DROP TABLE recipe_change_to"));
        modelsupport::LogCapture capture;
        model.updateByReceiptItemUuid(QStringLiteral("x2"));
        QTRY_COMPARE(capture.matching(QStringLiteral("\""), 2).size(), 1);
        const modelsupport::LogRecord record = capture.matching(QStringLiteral("\""), 2).first();
        QCOMPARE(record.file, QByteArray("recipewithrecipechangemodel.cpp"));
        QCOMPARE(record.function, QByteArray("operator()"));
        QTest::qWait(30);
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!model.isUpdating());
        // The same uuid again does nothing; another one runs again.
        model.updateByReceiptItemUuid(QStringLiteral("x2"));
        QTest::qWait(30);
        QCOMPARE(capture.matching(QStringLiteral("\""), 2).size(), 1);
    }

    void pageIsAPage()
    {
        AppEnv env;
        RecipePage page(&env);
        QVERIFY(qobject_cast<IPage *>(&page));
        QVERIFY(page.metaObject()->inherits(&IPage::staticMetaObject));
        QCOMPARE(page.property("recipeWithRecipeChangeModel").value<RecipeWithRecipeChangeModel *>(),
                 page.recipeWithRecipeChangeModel());
        page.enabled();
        page.disabled();
        QVERIFY(page.recipeWithRecipeChangeModel()->isEnabled());
    }

private:
    std::unique_ptr<KitchenDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestRecipeModels)
#include "tst_recipemodels.moc"
