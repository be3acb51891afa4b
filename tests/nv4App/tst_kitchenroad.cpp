// The kitchen screen worked from the keypad in the real window: the
// program's start (AppShell) in this process on a virtual X display of its
// own, over a data folder seeded with the test kitchen, offline (nothing
// listens on the configured server's port), with real key events. After
// the offline notice is dismissed and the PIN 1234 typed, the departments
// page is current; the tests go from there.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSqlQuery>


#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kitchensupport.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "pages/orderspage/orderspage.h"
#include "pages/receiptitemspage/models/sqlreceiptitemsmodel.h"
#include "pages/receiptitemspage/receiptitemspage.h"
#include "qml/qmlappcore.h"
#include "qml/qmlappenv.h"
#include "services/db/dbservice.h"
#include "services/syncdb/localsyncconfig.h"
#include "sessionflowsupport.h"
#include "windowdriver.h"

namespace {

struct Seed
{
    bool closedShift = false;
    int extraDepartments = 0;
    // Pending soups of one more order "N" of S1, a minute apart.
    int extraDishes = 0;
};

QVariant stored(const QString &sql, const QVariantList &values)
{
    const QList<QSqlRecord> rows = sessionflowtest::rows(sql, values);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

QString itemStatus(const QString &uuid)
{
    return stored(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = ?"), {uuid}).toString();
}

QString orderStatus(const QString &uuid)
{
    return stored(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {uuid}).toString();
}

// Waits until the model has gone 400 ms without a reset (at most 8 s): the
// lists load again after the sign-in and when their page is shown.
void settle(QAbstractItemModel *model)
{
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 20; ++i) {
        resets.clear();
        QTest::qWait(400);
        if (resets.isEmpty())
            return;
    }
}

int outboxRows(const QString &entityUuid)
{
    return sessionflowtest::count(QStringLiteral("sync"), QStringLiteral("entity_uuid = ?"), {entityUuid});
}

} // namespace

// Starts the program signed in; the test ends when that fails.
#define START(...)                                                                                                    \
    do {                                                                                                              \
        start(__VA_ARGS__);                                                                                           \
        if (QTest::currentTestFailed())                                                                               \
            return;                                                                                                   \
    } while (false)

class TstKitchenRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void pinOpensTheDepartments();
    void closedGeneralShift();
    void dishesFromTheKeypad();
    void dishCardHints();
    void failingCommandShowsItsMessage();
    void ordersFromTheKeypad();
    void orderDishOnTheDishesPage();
    void departmentsPaging();
    void headerKeys();
    void recipeFromTheDishesPage();
    void cardsReadRight();

private:
    // Seeds the kitchen, starts the program, dismisses the offline notice
    // and signs in with 1234.
    void start(const Seed &seed = Seed());
    QObject *item(const char *name) const { return m_window.item(name); }
    QObject *page() const { return m_window.currentPage(); }
    // The program starts (and signs in) within this bound on a loaded machine
    // too: it is long, a page that comes at all comes well before it.
    bool waitForPage(const char *name) const
    {
        return httptest::waitFor([&] { return page() && page()->objectName() == QLatin1String(name); }, 60000);
    }
    QList<int> tabNumbers() const;
    void setPackaging(bool packaged, bool given);
    // Turns to the page by "/" presses.
    void slashTo(const char *name);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
    windowtest::WindowDriver m_window;
};

void TstKitchenRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TstKitchenRoad::cleanup()
{
    // Lists re-created after the last change finish their cards first.
    QTest::qWait(500);
    windowtest::endProgram(m_shell, m_core, m_window);
    m_folder.reset();
    m_config.reset();
}

void TstKitchenRoad::start(const Seed &seed)
{
    windowtest::seedSignInKitchen([&seed](const kitchensupport::KitchenRows &rows) {
        if (seed.closedShift)
            rows.run(QStringLiteral("UPDATE shift SET closed_at = 10 WHERE uuid = 'S1'"));
        for (int i = 0; i < seed.extraDepartments; ++i)
            rows.department(20 + i, QStringLiteral("Цех %1").arg(i + 1), QStringLiteral("#64CC64"), 400 + i);
        if (seed.extraDishes > 0) {
            kitchensupport::KitchenRows::Order more{QStringLiteral("N"), QStringLiteral("S1"), QStringLiteral("20")};
            more.createdAt = 1700;
            rows.order(more);
            for (int i = 0; i < seed.extraDishes; ++i)
                rows.item({QStringLiteral("n%1").arg(i), QStringLiteral("N"), 31, QStringLiteral("pending"), 1,
                           3000 + 60 * i});
        }
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(windowtest::startProgram(m_shell, m_window));
    m_core = m_shell->core();

    // Offline: the notice over the PIN page goes first.
    windowtest::acceptOfflineNotice(m_window);
    if (QTest::currentTestFailed())
        return;
    windowtest::enterPin(m_window, m_core);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_window.depth(), 4);
}

QList<int> TstKitchenRoad::tabNumbers() const
{
    QList<int> numbers;
    for (const QVariant &tab : item("headerWidget")->property("toolBarModel").toList())
        numbers << tab.toMap().value(QStringLiteral("number")).toInt();
    return numbers;
}

void TstKitchenRoad::setPackaging(bool packaged, bool given)
{
    kitchensupport::changeTerminal(*m_core->env(), [=](TermianlConfig &config) {
        config.is_packaged = packaged;
        config.is_given = given;
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_core->orderspage()->isEnabledPackaged(), packaged, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->orderspage()->isEnabledGiven(), given, windowtest::kPoolWait);
}

void TstKitchenRoad::slashTo(const char *name)
{
    for (int i = 0; i < 3 && page()->objectName() != QLatin1String(name); ++i) {
        m_window.keypad(Qt::Key_Slash);
        QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    }
    QCOMPARE(page()->objectName(), QString::fromLatin1(name));
}

void TstKitchenRoad::pinOpensTheDepartments()
{
    START();
    QObject *header = item("headerWidget");
    QVERIFY(header->property("visible").toBool());
    auto *departments = m_core->departamentpage()->departmentsViewModel();
    auto *orders = m_core->orderspage()->ordersViewModel();
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(departments->rowCount() > 0 && orders->rowCount() > 0 && dishes->rowCount() > 0, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(tabNumbers(), (QList<int>{departments->rowCount(), orders->rowCount(), dishes->rowCount()}), windowtest::kPoolWait);
    QCOMPARE(item("toolBar")->property("currentIndex").toInt(), 0);
    QCOMPARE(item("nameLabel")->property("text").toString(), QStringLiteral("Иван Петров"));
    QVERIFY(item("departmentList")->property("visible").toBool());
    QVERIFY(!header->property("isNeedBloor").toBool());
    QCOMPARE(item("pageLabel")->property("text").toString(), QStringLiteral("стр 1/1"));
}

void TstKitchenRoad::closedGeneralShift()
{
    START(Seed{true});
    QObject *header = item("headerWidget");
    QVERIFY(!m_core->qmlEnv()->isGeneralShiftOpened());
    QCOMPARE(tabNumbers(), (QList<int>{0, 0, 0}));
    QVERIFY(header->property("isNeedBloor").toBool());
    QVERIFY(item("blur")->property("visible").toBool());
    const auto shiftDialog = [this]() -> QObject * {
        for (QObject *o : m_window.window()->findChildren<QObject *>()) {
            if (QByteArray(o->metaObject()->className()).startsWith("GeneralShiftClosedDialog"))
                return o;
        }
        return nullptr;
    };
    QVERIFY(shiftDialog() && shiftDialog()->property("opened").toBool());
    QVERIFY(!item("departmentList")->property("visible").toBool());
    // The closed shift reported again keeps the one notice and the blur.
    Shift closed = m_core->env()->generalShift.value();
    QVERIFY(!closed.isOpened());
    closed.updated_at += 1;
    QSignalSpy reported(m_core->qmlEnv(), SIGNAL(isGeneralShiftOpenedChanged()));
    m_core->env()->generalShift.set(closed);
    QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), windowtest::kPoolWait);
    QVERIFY(shiftDialog() && shiftDialog()->property("opened").toBool());
    QVERIFY(header->property("isNeedBloor").toBool());
    int notices = 0;
    for (QObject *o : m_window.window()->findChildren<QObject *>())
        notices += QByteArray(o->metaObject()->className()).startsWith("GeneralShiftClosedDialog") ? 1 : 0;
    QCOMPARE(notices, 1);
    slashTo("ordersPage");
    QVERIFY(!item("orderList")->property("visible").toBool());
    slashTo("receiptItemsPage");
    QVERIFY(item("receiptItemGrid")->property("visible").toBool());

    // Opening the general shift removes the notice and the blur.
    const FlowResult opened = m_core->dispatch(QStringLiteral("open_shift"), QJsonObject()).result();
    QVERIFY2(!opened.isError(), qPrintable(opened.errorMessage()));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->qmlEnv()->isGeneralShiftOpened(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!shiftDialog(), windowtest::kPoolWait);
    QVERIFY(!header->property("isNeedBloor").toBool());
    QVERIFY(!item("blur")->property("visible").toBool());
    slashTo("departamentPage");
    QVERIFY(item("departmentList")->property("visible").toBool());
}

void TstKitchenRoad::dishesFromTheKeypad()
{
    START(Seed{false, 0, 10});
    slashTo("receiptItemsPage");
    QObject *dishesPage = page();
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(dishes->rowCount() > 9, windowtest::kPoolWait);
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), dishes->rowCount(), windowtest::kPoolWait);
    const int pages = (dishes->rowCount() + 8) / 9;
    QCOMPARE(dishesPage->property("allPages").toInt(), pages);
    QCOMPARE(dishesPage->property("currentPage").toInt(), 1);

    // The digits follow the keypad: 7 4 1 down the left column, then 8 5 2
    // and 9 6 3. A digit again clears.
    const QList<Qt::Key> keys{Qt::Key_7, Qt::Key_4, Qt::Key_1, Qt::Key_8, Qt::Key_5,
                              Qt::Key_2, Qt::Key_9, Qt::Key_6, Qt::Key_3};
    for (int place = 0; place < keys.size(); ++place) {
        m_window.keypad(keys.at(place));
        QCOMPARE(dishesPage->property("selectedIndex").toInt(), place);
        m_window.keypad(keys.at(place));
        QCOMPARE(dishesPage->property("selectedIndex").toInt(), -1);
    }

    // Plus pages by nine, minus back.
    m_window.keypad(Qt::Key_Plus);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("currentIndex").toInt(), 9, windowtest::kPoolWait);
    QCOMPARE(dishesPage->property("currentPage").toInt(), 2);
    m_window.keypad(Qt::Key_Minus);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("currentIndex").toInt(), 0, windowtest::kPoolWait);

    // With a card picked, plus and minus scroll its modifier chips instead
    // of paging.
    const int withChips = dishes->indexByUuid(QStringLiteral("b3"));
    QVERIFY(withChips >= 0);
    for (int i = 0; i < withChips / 9; ++i)
        m_window.keypad(Qt::Key_Plus);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("currentIndex").toInt(), withChips - withChips % 9, windowtest::kPoolWait);
    m_window.keypad(keys.at(withChips % 9));
    QCOMPARE(dishesPage->property("selectedIndex").toInt(), withChips);
    QObject *chips = dishesPage->property("selectedItem").value<QObject *>()->property("modifierList").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(chips->property("count").toInt() > 1, windowtest::kPoolWait);
    QCOMPARE(chips->property("currentIndex").toInt(), 0);
    m_window.keypad(Qt::Key_Plus);
    QCOMPARE(chips->property("currentIndex").toInt(), 1);
    m_window.keypad(Qt::Key_Minus);
    QCOMPARE(chips->property("currentIndex").toInt(), 0);
    QCOMPARE(grid->property("currentIndex").toInt(), withChips - withChips % 9);
    m_window.keypad(keys.at(withChips % 9));
    for (int i = 0; i < withChips / 9; ++i)
        m_window.keypad(Qt::Key_Minus);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("currentIndex").toInt(), 0, windowtest::kPoolWait);

    // Enter moves the first dish on: preparing with its outbox row, ready,
    // and the card leaves; the place stays selected.
    const QString first = dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::UuidRole).toString();
    QCOMPARE(itemStatus(first), QStringLiteral("pending"));
    const int queued = outboxRows(first);
    // The grid may still be sliding back to the first page.
    m_window.keypad(Qt::Key_7);
    QCOMPARE(dishesPage->property("selectedIndex").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(itemStatus(first), QStringLiteral("preparing"), windowtest::kPoolWait);
    QVERIFY(outboxRows(first) > queued);
    QTRY_COMPARE_WITH_TIMEOUT(dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::StatusRole).toString(),
                 QStringLiteral("preparing"), windowtest::kPoolWait);
    QTest::qWait(300);
    QCOMPARE(dishesPage->property("selectedIndex").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(itemStatus(first), QStringLiteral("ready"), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(dishes->indexByUuid(first), -1, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::UuidRole).toString() != first, windowtest::kPoolWait);
    QCOMPARE(dishesPage->property("selectedIndex").toInt(), 0);
    QCOMPARE(m_window.openDialogs().size(), 0);
}

// A held Backspace shows the key hints over the dish cards on the page:
// each card's keypad digit and "Enter" over its button. The cards a refresh
// brings show them too; the next hold takes them all away.
void TstKitchenRoad::dishCardHints()
{
    START(Seed{false, 0, 10});
    slashTo("receiptItemsPage");
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(dishes->rowCount() > 9, windowtest::kPoolWait);
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), dishes->rowCount(), windowtest::kPoolWait);
    settle(dishes);
    const auto shownHints = [grid] {
        QStringList texts;
        auto *cards = grid->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *card : cards->childItems()) {
            if (!card->isVisible())
                continue;
            for (const char *name : {"numberTip", "enterTip"}) {
                QObject *loader = card->findChild<QObject *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
                QObject *tip = loader ? loader->property("item").value<QObject *>() : nullptr;
                if (tip && tip->property("visible").toBool())
                    texts << tip->property("toolTipText").toString();
            }
        }
        texts.sort();
        return texts;
    };
    QStringList all;
    for (int digit = 1; digit <= 9; ++digit)
        all << QString::number(digit) << QStringLiteral("Enter");
    all.sort();

    QCOMPARE(shownHints(), QStringList());
    m_window.holdBackSpace(3);
    QTRY_COMPARE_WITH_TIMEOUT(shownHints(), all, windowtest::kPoolWait);

    const QString first = dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::UuidRole).toString();
    QSignalSpy resets(dishes, &QAbstractItemModel::modelReset);
    m_window.keypad(Qt::Key_7);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(itemStatus(first), QStringLiteral("preparing"), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!resets.isEmpty(), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::StatusRole).toString(),
                 QStringLiteral("preparing"), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(shownHints(), all, windowtest::kPoolWait);

    m_window.holdBackSpace(3);
    QTRY_COMPARE_WITH_TIMEOUT(shownHints(), QStringList(), windowtest::kPoolWait);
    QCOMPARE(m_window.openDialogs().size(), 0);
}

void TstKitchenRoad::failingCommandShowsItsMessage()
{
    START();
    slashTo("receiptItemsPage");
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(dishes->rowCount() > 0, windowtest::kPoolWait);
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    QTRY_VERIFY_WITH_TIMEOUT(grid->property("count").toInt() > 0, windowtest::kPoolWait);
    m_window.keypad(Qt::Key_7);
    QCOMPARE(page()->property("selectedIndex").toInt(), 0);
    // The dish goes away behind the screen's back.
    const QString first = dishes->data(dishes->index(0, 0), SqlReceiptItemsModel::UuidRole).toString();
    QVERIFY(sessionflowtest::exec(QStringLiteral("DELETE FROM receipt_item WHERE uuid = ?"), {first}));
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_window.openDialogs(page()).size(), 1, windowtest::kPoolWait);
    QObject *dialog = m_window.openDialogs(page()).first();
    QVERIFY(!dialog->property("text").toString().isEmpty());
    QCOMPARE(dialog->property("body").toString(), QString());
    QCOMPARE(outboxRows(first), 0);
}

void TstKitchenRoad::ordersFromTheKeypad()
{
    START();
    setPackaging(false, true);
    slashTo("ordersPage");
    QObject *ordersPage = page();
    auto *orders = m_core->orderspage()->ordersViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(orders->rowCount() > 0, windowtest::kPoolWait);
    auto *list = qobject_cast<QQuickItem *>(item("orderList"));
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), orders->rowCount(), windowtest::kPoolWait);
    const QString first = orders->data(orders->index(0, 0), SqlOrdersViewModel::UuidRole).toString();
    const QString before = orderStatus(first);
    QVERIFY(before != QLatin1String("packaged"));

    // Packing switched off: nothing is sent.
    const int queued = outboxRows(first);
    m_window.keypad(Qt::Key_1);
    QCOMPARE(ordersPage->property("selectedIndex").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QTest::qWait(500);
    QCOMPARE(orderStatus(first), before);
    QCOMPARE(outboxRows(first), queued);

    // Packing and handing out on: packaged, then given, and the card leaves.
    setPackaging(true, true);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(orderStatus(first), QStringLiteral("packaged"), windowtest::kPoolWait);
    QVERIFY(outboxRows(first) > queued);
    QTRY_COMPARE_WITH_TIMEOUT(orders->data(orders->index(0, 0), SqlOrdersViewModel::StatusNameRole).toString(),
                 QStringLiteral("packaged"), windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), orders->rowCount(), windowtest::kPoolWait);
    QCOMPARE(ordersPage->property("selectedIndex").toInt(), 0);
    m_window.keypad(Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(orderStatus(first), QStringLiteral("given"), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(orders->rowCount() == 0
                || orders->data(orders->index(0, 0), SqlOrdersViewModel::UuidRole).toString() != first, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), orders->rowCount(), windowtest::kPoolWait);
    QCOMPARE(m_window.openDialogs().size(), 0);
}

void TstKitchenRoad::orderDishOnTheDishesPage()
{
    START();
    slashTo("ordersPage");
    auto *orders = m_core->orderspage()->ordersViewModel();
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(orders->rowCount() > 0 && dishes->rowCount() > 0, windowtest::kPoolWait);
    auto *list = qobject_cast<QQuickItem *>(item("orderList"));
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), orders->rowCount(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_1);
    QObject *card = page()->property("selectedItem").value<QObject *>();
    QVERIFY(card);
    // "+" puts the cursor on the order's first dish, which is not ready.
    m_window.keypad(Qt::Key_Plus);
    QCOMPARE(card->property("selectedItemIndex").toInt(), 0);
    auto *line = qobject_cast<QQuickItem *>(
        card->property("listView").value<QQuickItem *>()->property("currentItem").value<QObject *>());
    QVERIFY(line);
    const QString uuid = line->property("uuid").toString();
    QVERIFY(itemStatus(uuid) != QLatin1String("ready"));
    const int index = dishes->indexByUuid(uuid);
    QVERIFY(index >= 0);
    m_window.keypad(Qt::Key_Period);
    QVERIFY(waitForPage("receiptItemsPage"));
    QCOMPARE(item("toolBar")->property("currentIndex").toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(page()->property("selectedIndex").toInt(), index, windowtest::kPoolWait);
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("currentIndex").toInt(), index - index % 3, windowtest::kPoolWait);
    QCOMPARE(card->property("selectedItemIndex").toInt(), -1);
}

void TstKitchenRoad::departmentsPaging()
{
    START(Seed{false, 4});
    QObject *departmentsPage = page();
    auto *departments = m_core->departamentpage()->departmentsViewModel();
    QTRY_COMPARE_WITH_TIMEOUT(departments->rowCount(), 7, windowtest::kPoolWait);
    auto *list = qobject_cast<QQuickItem *>(item("departmentList"));
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 7, windowtest::kPoolWait);
    settle(departments);
    QCOMPARE(departmentsPage->property("viewMaxVisibleCount").toInt(), 3);
    QCOMPARE(departmentsPage->property("allPages").toInt(), 3);
    QCOMPARE(departmentsPage->property("currentPage").toInt(), 1);

    // A digit picks the column at its place; "." switches its tab; the digit
    // again clears it. (A refresh of the list that re-creates the columns
    // leaves only the index picked: the key is pressed again then.)
    const auto picked = [&] {
        if (!departmentsPage->property("selectedItem").value<QObject *>())
            m_window.keypad(Qt::Key_1);
        return departmentsPage->property("selectedItem").value<QObject *>();
    };
    QTRY_VERIFY_WITH_TIMEOUT(picked(), windowtest::kPoolWait);
    QCOMPARE(departmentsPage->property("selectedIndex").toInt(), 0);
    QObject *column = picked();
    QCOMPARE(column->property("selectedStatus").toString(), QStringLiteral("pending"));
    m_window.keypad(Qt::Key_Period);
    QVERIFY(column->property("selectedStatus").toString() != QLatin1String("pending"));
    m_window.keypad(Qt::Key_1);
    QCOMPARE(departmentsPage->property("selectedIndex").toInt(), -1);
    m_window.keypad(Qt::Key_5);
    QCOMPARE(departmentsPage->property("selectedIndex").toInt(), -1);

    // With nothing picked "+" turns the page: row 3 at the left edge.
    m_window.keypad(Qt::Key_Plus);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("currentIndex").toInt(), 3, windowtest::kPoolWait);
    QCOMPARE(departmentsPage->property("currentPage").toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(qRound(list->property("contentX").toDouble()),
                 qRound(qobject_cast<QQuickItem *>(departmentsPage)->property("delegateWidth").toDouble() * 3
                        + 3 * 14), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_2);
    QCOMPARE(departmentsPage->property("selectedIndex").toInt(), 4);
    QCOMPARE(item("pageLabel")->property("text").toString(), QStringLiteral("стр 2/3"));

    // From row 2 (a flick's stop) "-" goes back to row 0.
    m_window.keypad(Qt::Key_2);
    QCOMPARE(departmentsPage->property("selectedIndex").toInt(), -1);
    list->setProperty("currentIndex", 2);
    QTRY_COMPARE_WITH_TIMEOUT(departmentsPage->property("currentPage").toInt(), 2, windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Minus);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("currentIndex").toInt(), 0, windowtest::kPoolWait);
    QCOMPARE(departmentsPage->property("currentPage").toInt(), 1);
    m_window.keypad(Qt::Key_Minus);
    QTest::qWait(300);
    QCOMPARE(list->property("currentIndex").toInt(), 0);
}

void TstKitchenRoad::headerKeys()
{
    START();
    QObject *header = item("headerWidget");
    QObject *menu = item("userMenu");

    // "/" cycles the three pages, the tab following.
    const QStringList cycle{"ordersPage", "receiptItemsPage", "departamentPage"};
    for (int i = 0; i < cycle.size(); ++i) {
        m_window.keypad(Qt::Key_Slash);
        QVERIFY(waitForPage(qPrintable(cycle.at(i))));
        QCOMPARE(item("toolBar")->property("currentIndex").toInt(), (i + 1) % 3);
        QCOMPARE(m_window.depth(), 4);
    }

    // "*" opens the user menu; "/" moves its highlight, Enter reaches the
    // menu, not the page; a short Backspace closes it.
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    QCOMPARE(menu->property("selected").toInt(), -1);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(menu->property("selected").toInt(), 0);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(menu->property("selected").toInt(), 1);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(menu->property("selected").toInt(), 0);
    QCOMPARE(page()->objectName(), QStringLiteral("departamentPage"));
    m_window.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    QCOMPARE(menu->property("selected").toInt(), -1);
    QCOMPARE(m_window.depth(), 4);

    // Enter chooses the highlighted entry instead of reaching the page:
    // "Настройки" opens the settings page; a short Backspace comes back.
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Slash);
    m_window.keypad(Qt::Key_Slash);
    QSignalSpy settings(header, SIGNAL(settingsClicked()));
    m_window.keypad(Qt::Key_Enter);
    QCOMPARE(settings.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    QVERIFY(waitForPage("settingsPage"));
    QCOMPARE(m_window.depth(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    m_window.key(Qt::Key_Backspace);
    QVERIFY(waitForPage("departamentPage"));
    QCOMPARE(m_window.depth(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(!header->property("isPopupOpened").toBool(), windowtest::kPoolWait);

    // Five taps on the logo call the service menu once; Escape closes it
    // and gives the keypad back.
    QSignalSpy secret(header, SIGNAL(secretMenuCalled()));
    for (int i = 0; i < 5; ++i)
        m_window.click(m_window.quickItem("logo"));
    QCOMPARE(secret.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(item("secretMenuDialog")->property("opened").toBool(), windowtest::kPoolWait);
    m_window.key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!item("secretMenuDialog")->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);

    // The connection popup, opened by touch, takes the keys: digits do not
    // pick a column behind it, a short Backspace closes it.
    QObject *connect = item("connectPopup");
    m_window.click(m_window.quickItem("statusConnect"));
    QTRY_VERIFY_WITH_TIMEOUT(connect->property("opened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_1);
    m_window.keypad(Qt::Key_Slash);
    QCOMPARE(page()->property("selectedIndex").toInt(), -1);
    QCOMPARE(page()->objectName(), QStringLiteral("departamentPage"));
    m_window.key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!connect->property("visible").toBool(), windowtest::kPoolWait);
    QCOMPARE(page()->objectName(), QStringLiteral("departamentPage"));
    QCOMPARE(m_window.depth(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    m_window.keypad(Qt::Key_1);
    QCOMPARE(page()->property("selectedIndex").toInt(), 0);
    m_window.keypad(Qt::Key_1);

    // 0 locks: the PIN page, the first tab, an empty code.
    m_window.keypad(Qt::Key_Slash);
    QVERIFY(waitForPage("ordersPage"));
    m_window.keypad(Qt::Key_1);
    m_window.keypad(Qt::Key_0);
    QVERIFY(waitForPage("blockPage"));
    QCOMPARE(m_window.depth(), 3);
    QVERIFY(!header->property("visible").toBool());
    QCOMPARE(item("toolBar")->property("currentIndex").toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(item("codeWidget")->property("code").toString(), QString(), windowtest::kPoolWait);
    // And back in on the departments page with its tab.
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        m_window.keypad(k);
    QVERIFY(waitForPage("departamentPage"));
    QCOMPARE(item("toolBar")->property("currentIndex").toInt(), 0);

    // The lock button: the selection goes, then the PIN page.
    QObject *departments = page();
    m_window.keypad(Qt::Key_1);
    QCOMPARE(departments->property("selectedIndex").toInt(), 0);
    m_window.click(m_window.quickItem("lockButton"));
    QVERIFY(waitForPage("blockPage"));
    QCOMPARE(departments->property("selectedIndex").toInt(), -1);
    QVERIFY(!departments->property("selectedItem").value<QObject *>());
    QCOMPARE(m_window.depth(), 3);
}

void TstKitchenRoad::recipeFromTheDishesPage()
{
    START();
    slashTo("receiptItemsPage");
    QObject *dishesPage = page();
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(dishes->rowCount() > 0, windowtest::kPoolWait);
    const int b3 = dishes->indexByUuid(QStringLiteral("b3"));
    QVERIFY(b3 >= 0 && b3 < 9);
    const QList<Qt::Key> keys{Qt::Key_7, Qt::Key_4, Qt::Key_1, Qt::Key_8, Qt::Key_5,
                              Qt::Key_2, Qt::Key_9, Qt::Key_6, Qt::Key_3};
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), dishes->rowCount(), windowtest::kPoolWait);
    m_window.keypad(keys.at(b3));
    QCOMPARE(dishesPage->property("selectedIndex").toInt(), b3);

    // The decimal key opens the dish's card over the dishes page.
    m_window.keypad(Qt::Key_Period);
    QVERIFY(waitForPage("recipePage"));
    QCOMPARE(m_window.depth(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(!item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    QObject *header = item("headerWidget");
    // The header's own title: dialogs have titles of that name too.
    QCOMPARE(header->findChild<QObject *>(QStringLiteral("title"))->property("text").toString(),
             QStringLiteral("Технологическая карта"));
    QVERIFY(item("backButton")->property("visible").toBool());
    QVERIFY(!item("toolBar")->property("visible").toBool());
    QVERIFY(header->property("visible").toBool());
    QCOMPARE(page()->property("receiptItemName").toString(), QStringLiteral("Суп(Большой)"));

    // One card per recipe row, the modifications' first.
    auto *recipes = m_core->recipepage()->recipeWithRecipeChangeModel();
    QTRY_VERIFY_WITH_TIMEOUT(recipes->rowCount() > 1, windowtest::kPoolWait);
    QObject *cards = item("recipeCards");
    QTRY_COMPARE_WITH_TIMEOUT(cards->property("count").toInt(), recipes->rowCount(), windowtest::kPoolWait);
    QCOMPARE(item("modifierChips")->property("count").toInt() > 0, true);

    // Digits and Enter do nothing here; a short Backspace goes back.
    m_window.keypad(Qt::Key_7);
    m_window.keypad(Qt::Key_Enter);
    QCOMPARE(page()->objectName(), QStringLiteral("recipePage"));
    m_window.key(Qt::Key_Backspace);
    QVERIFY(waitForPage("receiptItemsPage"));
    QCOMPARE(m_window.depth(), 4);
    QCOMPARE(m_window.openDialogs().size(), 0);
}

namespace {

// The items named `name` below `root` in the item tree (a view's delegates
// are its content item's children in that tree only).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

// Where a label paints its text, in scene coordinates: a text wider than
// its label spills over as its alignment puts it.
QRectF paintedRect(const QQuickItem *item)
{
    QRectF rect(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    const qreal content = item->property("contentWidth").isValid() ? item->property("contentWidth").toReal() : 0;
    if (content > item->width()) {
        const int alignment = item->property("horizontalAlignment").toInt();
        if (alignment & Qt::AlignHCenter)
            rect.translate(-(content - item->width()) / 2, 0);
        else if (alignment & Qt::AlignRight)
            rect.translate(-(content - item->width()), 0);
        rect.setWidth(content);
    }
    return rect;
}

// The first line of every card header below `root` (order and dish
// cards): its visible parts never overlap, and all stay inside the header.
// Returns the number of headers checked.
int checkHeaders(QQuickItem *root)
{
    const QStringList parts{"numberBadge", "kindIcon", "orderNumber", "orderTime", "tableLabel", "hallLabel",
                            "workTimeBox"};
    int checked = 0;
    for (QQuickItem *line : itemsNamed(root, QStringLiteral("line1"))) {
        if (!line->isVisible() || line->width() <= 0)
            continue;
        QList<QPair<QString, QRectF>> rects;
        for (const QString &name : parts) {
            QQuickItem *part = itemsNamed(line, name).value(0);
            if (part && part->isVisible() && part->width() > 0)
                rects.append({name, paintedRect(part)});
        }
        const QRectF box(line->mapToScene(QPointF(0, 0)), QSizeF(line->width(), line->height()));
        for (int i = 0; i < rects.size(); ++i) {
            const QRectF &a = rects.at(i).second;
            if (a.left() < box.left() - 0.5 || a.right() > box.right() + 0.5) {
                qWarning() << rects.at(i).first << a << "outside" << box;
                return -1;
            }
            for (int j = i + 1; j < rects.size(); ++j) {
                const QRectF &b = rects.at(j).second;
                // Horizontal spans; the badge's text lies inside the badge.
                if (rects.at(i).first == QLatin1String("numberBadge") || rects.at(j).first == QLatin1String("numberBadge"))
                    continue;
                if (a.left() < b.right() - 0.5 && b.left() < a.right() - 0.5) {
                    qWarning() << rects.at(i).first << a << "overlaps" << rects.at(j).first << b;
                    return -1;
                }
            }
        }
        ++checked;
    }
    return checked;
}

} // namespace

// In the C locale (the short time has seconds) the card headers' texts do
// not overlap; order "x9" shows its own number; a department's name reads
// on its colour (white on blue).
void TstKitchenRoad::cardsReadRight()
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    START();

    // The blue department's name is white; the green one's dark.
    auto *departments = m_core->departamentpage()->departmentsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(departments->rowCount() >= 3, windowtest::kPoolWait);
    auto *list = qobject_cast<QQuickItem *>(item("departmentList"));
    const auto nameColour = [&](const QString &name) {
        for (QQuickItem *label : itemsNamed(list, QStringLiteral("name"))) {
            if (label->property("text").toString() == name && label->property("visible").toBool())
                return label->property("color").value<QColor>();
        }
        return QColor();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(nameColour(QStringLiteral("Кондитерская")).isValid(), qPrintable([&] {
                     QStringList names;
                     for (QQuickItem *label : itemsNamed(list, QStringLiteral("name")))
                         names << label->property("text").toString() + QLatin1Char('/')
                                      + label->property("visible").toString();
                     return names.join(u' ');
                 }()), windowtest::kPoolWait);
    QCOMPARE(nameColour(QStringLiteral("Кондитерская")), QColor(Qt::white));
    QCOMPARE(nameColour(QStringLiteral("Бар")), QColor(QStringLiteral("#252525")));

    slashTo("ordersPage");
    auto *orders = m_core->orderspage()->ordersViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(orders->rowCount() > 0, windowtest::kPoolWait);
    auto *orderList = qobject_cast<QQuickItem *>(item("orderList"));
    QTRY_COMPARE_WITH_TIMEOUT(orderList->property("count").toInt(), orders->rowCount(), windowtest::kPoolWait);
    settle(orders);
    QStringList numbers;
    for (QQuickItem *label : itemsNamed(orderList, QStringLiteral("orderNumber")))
        numbers << label->property("text").toString();
    QVERIFY2(numbers.contains(QStringLiteral("#x9")), qPrintable(numbers.join(u' ')));
    QVERIFY2(!numbers.contains(QStringLiteral("#0")), qPrintable(numbers.join(u' ')));
    // A time with seconds.
    QQuickItem *time = itemsNamed(orderList, QStringLiteral("orderTime")).value(0);
    QVERIFY(time);
    QCOMPARE(time->property("text").toString().count(u':'), 2);
    QVERIFY(checkHeaders(orderList) > 0);

    slashTo("receiptItemsPage");
    auto *grid = qobject_cast<QQuickItem *>(item("receiptItemGrid"));
    auto *dishes = m_core->receiptitemspage()->receiptItemsViewModel();
    QTRY_VERIFY_WITH_TIMEOUT(dishes->rowCount() > 0, windowtest::kPoolWait);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), dishes->rowCount(), windowtest::kPoolWait);
    settle(dishes);
    QVERIFY(checkHeaders(grid) > 0);
}

// Nothing listens on the configured port: the program works offline.
int main(int argc, char **argv)
{
    return windowtest::runWindowTests(argv[0], [&](quint16) {
        TstKitchenRoad test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_kitchenroad.moc"
