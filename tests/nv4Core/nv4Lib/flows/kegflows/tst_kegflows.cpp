/*
 * Runs the keg commands (create, edit, delete, attach, detach and spill) by name through one
 * shared Session and compares what they return with what they leave behind. Every test starts from
 * the rows that init() seeds, stores its own kegs with keg(), and then reads the keg and
 * keg_action tables, the queue in sync and the table-change signal. A command that succeeds yields
 * an empty value list, and a refused one yields a list that starts with the message. Refusals and
 * failed writes are checked by taking snapshot() before and after, so a change to the tables or
 * the queue shows up as a different string.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "flowtestsupport.h"

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/user.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/kegflows/ikegflow.h"

using flowtest::announced;
using flowtest::changedKeys;
using flowtest::Session;
using flowtest::values;

namespace {

// One second less than 24 * 60 * 60. The tests expect it on top of the expired_at and rotted_at
// dates passed to create and on the expired_at passed to edit: 400 becomes 86799. A date of 0
// stays 0, and attach stores its rotted_at without it.
const qint64 kDay = 86399;

// String lists are compared position by position, so expected keys written in a readable order are
// sorted before they meet the result of changedKeys().
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The two-value form of a refusal: the message, then an empty description. The spill command
// answers with the message alone, so its rows spell out their own lists instead of using this
// helper.
QVariantList refusal(const QString &message)
{
    return {message, QString()};
}

// Accepts lowercase hex in groups of 8-4-4-4-12 and nothing around them. The braces that
// QUuid::toString() adds by default would fail the match, as would uppercase digits.
bool isBracelessUuid(const QString &text)
{
    // Static, so the pattern is compiled once and reused by later calls.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return form.match(text).hasMatch();
}

} // namespace

// The session is created once in initTestCase() and lives until cleanupTestCase(), so rows would
// leak from one test to the next if init() did not clear the tables. Qt Test runs init() before
// every data row too, which gives each row of a table-driven test the same start.
class TstKegFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void createOnAFreeTap();
    void createWithoutATap();
    void createRefusals_data();
    void createRefusals();
    void editRewritesFromTheArguments();
    void deleteMarksOnly();
    void attachOpensOnFirstUse();
    void attachRefusals_data();
    void attachRefusals();
    void detachNamesTheTapItLeft_data();
    void detachNamesTheTapItLeft();
    void spill_data();
    void spill();
    void failedOutboxWriteRollsBack_data();
    void failedOutboxWriteRollsBack();

private:
    // An openedAt of 0 describes a keg that was never opened; the tests of attach depend on that
    // difference.
    Keg keg(const QString &uuid, const QString &tapId, double quantity, double used, qint64 openedAt = 0) const;
    // Rows of both tables and the outbox count, to compare around a refusal.
    QString snapshot() const;

    std::unique_ptr<Session> s;
    qint64 now = 0;
};

void TstKegFlows::initTestCase()
{
    s = flowtest::sharedSession("tst_kegflows");
}

void TstKegFlows::cleanupTestCase()
{
    // Blocks until the tasks of the global thread pool have finished, so that none of them is
    // still running when the session is destroyed on the next line.
    QThreadPool::globalInstance()->waitForDone();
    s.reset();
}

// Taps 1 ("Кран 1") and 2 ("Кран 2"); menu 5 sold from a keg nomenclature,
// menu 6 from a bottle; user 7 logged in.
void TstKegFlows::init()
{
    // Announcements left by the previous test are delivered before any spy.
    QCoreApplication::processEvents();
    // Taken before any command runs, so a timestamp written by a command cannot be smaller. The
    // clock counts whole seconds and may not have moved on, which is why the tests compare with >=
    // and not with >.
    now = QDateTime::currentSecsSinceEpoch();
    s->clearTables();
    s->logIn(7);
    for (int tap : {1, 2})
        QVERIFY(s->insert(QStringLiteral("tap"), {{"id", tap}, {"name", QStringLiteral("Кран %1").arg(tap)}}));
    QVERIFY(s->insert(QStringLiteral("nomenclature"),
                      {{"id", 50}, {"uuid", "nom-50"}, {"type", "product"}, {"name", "Пиво"},
                       {"sale_specification", "keg_alcohol"}, {"created_at", 1}, {"updated_at", 1}}));
    QVERIFY(s->insert(QStringLiteral("nomenclature"),
                      {{"id", 51}, {"uuid", "nom-51"}, {"type", "product"}, {"name", "Бутылка"},
                       {"sale_specification", "simple"}, {"created_at", 1}, {"updated_at", 1}}));
    // Pairs a menu id with its nomenclature id: 5 goes with 50, the keg_alcohol one, and 6 with
    // 51, the simple one. Create accepts the first and refuses the second.
    for (const auto &[id, nomenclature] : {std::pair{5, 50}, std::pair{6, 51}})
        QVERIFY(s->insert(QStringLiteral("menu"), {{"id", id},
                                                   {"uuid", QStringLiteral("menu-%1").arg(id)},
                                                   {"name", QStringLiteral("Позиция %1").arg(id)},
                                                   {"price", 100},
                                                   {"is_bulk", false},
                                                   {"is_active", true},
                                                   {"is_free_price", false},
                                                   {"sort_position", id},
                                                   {"nomenclature_id", nomenclature},
                                                   {"created_at", 1},
                                                   {"updated_at", 1}}));
}

// Builds a keg in memory; nothing is written until the caller passes it to store(). The timestamps
// are small fixed numbers, so a value written by a command, which is near the current time, cannot
// be confused with a seeded one.
Keg TstKegFlows::keg(const QString &uuid, const QString &tapId, double quantity, double used, qint64 openedAt) const
{
    Keg k;
    k.set_uuid(uuid);
    k.set_menu_id(5);
    k.set_nomenclature_id(50);
    k.set_tap_id(tapId);
    k.set_quantity(quantity);
    k.set_used_quantity(used);
    k.set_markcode(QStringLiteral("CODE"));
    k.set_opened_at(openedAt);
    // An opened keg gets a spoil date 100 seconds after opening, so openedAt 100 gives 200, the
    // value the detach test looks for. An unopened keg keeps 0.
    k.set_rotted_at(openedAt ? openedAt + 100 : 0);
    k.set_created_at(100);
    k.set_updated_at(100);
    return k;
}

// Kegs are written out field by field, while keg_action and sync add only their row counts. With
// one keg, no actions and one queued row the string is the keg's JSON followed by "0/1".
QString TstKegFlows::snapshot() const
{
    QString out;
    // Without a fixed order the same rows could come back in another sequence and make two equal
    // states look different.
    for (const Keg &k : s->rows<Keg>(QStringLiteral("ORDER BY uuid")))
        out += QString::fromUtf8(QJsonDocument(k.toJson()).toJson(QJsonDocument::Compact));
    out += QString::number(s->count(QStringLiteral("keg_action")));
    return out + QLatin1Char('/') + QString::number(s->count(QStringLiteral("sync")));
}

void TstKegFlows::createOnAFreeTap()
{
    // The spy has to exist before the command runs, because it records only the signals emitted
    // after its creation.
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    const qint64 t = 1700000000;
    QCOMPARE(values(s->runCommand(QStringLiteral("create_keg_flow"), {{"menu_id", 5},
                                                             {"quantity", 30},
                                                             {"tap_id", "1"},
                                                             {"produced_at", t - 10},
                                                             {"expired_at", t},
                                                             {"rotted_at", 0},
                                                             {"markcode", "KEG'01"},
                                                             {"rr_status", "ok"},
                                                             {"rr_description", "checked"}})),
             QVariantList());
    QCOMPARE(announced(tables), (TableSet{"keg", "keg_action"}));
    const QList<Keg> kegs = s->rows<Keg>();
    QCOMPARE(kegs.size(), 1);
    const Keg k = kegs.first();
    QVERIFY(isBracelessUuid(k.uuid));
    QCOMPARE(k.menu_id, 5);
    // The nomenclature id is not among the arguments; it follows from menu 5, which init() linked
    // to nomenclature 50.
    QCOMPARE(k.nomenclature_id, 50);
    QCOMPARE(k.quantity, 30.0);
    QCOMPARE(k.tap_id, QStringLiteral("1"));
    QCOMPARE(k.markcode, QStringLiteral("KEG'01"));
    QCOMPARE(k.produced_at, t - 10);
    // With t = 1700000000 the stored expiry is 1700086399. The produced_at date just above is
    // stored as given, and the rotted_at of 0 below stays 0 instead of becoming 86399.
    QCOMPARE(k.expired_at, t + kDay);
    QCOMPARE(k.rotted_at, 0);
    // Creating on a tap also opens the keg, and the three stamps have to be equal, so they must
    // come from one reading of the clock.
    QVERIFY(k.opened_at >= now && k.opened_at == k.created_at && k.created_at == k.updated_at);
    QCOMPARE(k.created_by, 7);

    const QList<KegAction> actions = s->rows<KegAction>();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().type, QStringLiteral("attach"));
    QCOMPARE(actions.first().keg_uuid, k.uuid);
    QCOMPARE(actions.first().tap_id, QStringLiteral("1"));
    QCOMPARE(actions.first().created_at, k.created_at);

    const QList<flowtest::OutboxRow> outbox = s->outbox();
    // The keg is queued ahead of the action that refers to it by keg_uuid. The key lists below
    // include fields that were left empty or 0, such as used_quantity and rotted_at, since both
    // rows are new.
    QCOMPARE(outbox.size(), 2);
    QCOMPARE(outbox.at(0).name, QStringLiteral("keg"));
    QCOMPARE(changedKeys(outbox.at(0)),
             sorted({"menu_id", "nomenclature_id", "markcode", "rr_status", "rr_description", "quantity",
                     "used_quantity", "tap_id", "produced_at", "opened_at", "expired_at", "rotted_at", "created_by"}));
    QCOMPARE(outbox.at(1).name, QStringLiteral("keg_action"));
    QCOMPARE(changedKeys(outbox.at(1)),
             sorted({"keg_uuid", "type", "quantity", "receipt_item_uuid", "tap_id", "created_by"}));

    // The tap now carries a keg.
    QCOMPARE(values(s->runCommand(QStringLiteral("create_keg_flow"), {{"menu_id", 5}, {"tap_id", "1"}})),
             refusal(QStringLiteral("К крану уже подключена кега")));
}

void TstKegFlows::createWithoutATap()
{
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    // No tap_id is given, so the keg is stored unopened and no attach action is written, yet both
    // tables are still expected in the announcement.
    QCOMPARE(values(s->runCommand(QStringLiteral("create_keg_flow"), {{"menu_id", 5}, {"quantity", 30.5}, {"rotted_at", 5}})),
             QVariantList());
    QCOMPARE(announced(tables), (TableSet{"keg", "keg_action"}));
    const Keg k = s->rows<Keg>().first();
    // A fractional quantity is expected to end up as 0, neither 30.5 nor 30, whereas the whole
    // number 30 in the previous test is stored as 30.0.
    QCOMPARE(k.quantity, 0.0);
    QCOMPARE(k.opened_at, 0);
    // 5 + 86399 = 86404: a nonzero spoil date is extended in the same way as the expiry date.
    QCOMPARE(k.rotted_at, 5 + kDay);
    QCOMPARE(s->count(QStringLiteral("keg_action")), 0);
    QCOMPARE(s->outbox().size(), 1);
}

void TstKegFlows::createRefusals_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("message");
    // Both ids are unknown and the tap is the one reported, which fixes the order of the checks:
    // tap first, menu second.
    QTest::newRow("unknown tap and menu") << QJsonObject{{"tap_id", "9"}, {"menu_id", 99}}
                                          << QStringLiteral("Кран не найден");
    // The keg on tap 2 is marked as deleted but still carries its tap_id, and that is enough to
    // keep the tap occupied.
    QTest::newRow("tap with a deleted keg") << QJsonObject{{"tap_id", "2"}, {"menu_id", 5}}
                                            << QStringLiteral("К крану уже подключена кега");
    QTest::newRow("no menu id") << QJsonObject{{"tap_id", "1"}} << QStringLiteral("Номенклатура не найден");
    QTest::newRow("not a keg") << QJsonObject{{"menu_id", 6}} << QStringLiteral("Номенклатура не является кегой");
}

void TstKegFlows::createRefusals()
{
    QFETCH(QJsonObject, args);
    QFETCH(QString, message);
    // Stored for every row, though only the row that asks for tap 2 runs into it.
    Keg gone = keg(QStringLiteral("gone"), QStringLiteral("2"), 30, 0, 100);
    gone.set_deleted_at(200);
    QVERIFY(s->store(gone));
    // Created after the keg has been stored, so the single record counted below belongs to the
    // refused command.
    dbtest::LogCapture capture;
    const QString before = snapshot();
    QCOMPARE(values(s->runCommand(QStringLiteral("create_keg_flow"), args)), refusal(message));
    QCOMPARE(snapshot(), before);
    QCOMPARE(dbtest::LogCapture::records().size(), 1);
    QCOMPARE(dbtest::LogCapture::records().first().level, 2);
    QCOMPARE(dbtest::LogCapture::records().first().text,
             QStringLiteral("[FLOW][CREATEKEG] status=error msg=\"%1\" desc=\"\"").arg(message));
}

// Edit replaces the editable fields as a whole: whatever the arguments leave out is reset and not
// kept. The fields that survive are the ones edit does not own, such as used_quantity and
// created_at.
void TstKegFlows::editRewritesFromTheArguments()
{
    // The apostrophe in the uuid checks that the value reaches the database intact, both when the
    // keg is looked up and when it is updated.
    Keg stored = keg(QStringLiteral("k'1"), QStringLiteral("1"), 30, 12, 100);
    QVERIFY(s->store(stored));
    // Empties the queue so that the size of 1 checked below counts the row queued by the edit and
    // nothing else.
    s->exec(QStringLiteral("DELETE FROM sync"));
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("edit_keg_flow"), {{"keg_uuid", "k'1"},
                                                           {"menu_id", 77},
                                                           {"quantity", 50},
                                                           {"tap_id", "2"},
                                                           {"opened_at", 300},
                                                           {"expired_at", 400}})),
             QVariantList());
    QCOMPARE(announced(tables), TableSet{"keg"});
    const Keg k = s->row<Keg>(QStringLiteral("k'1"));
    // There is no menu 77 in the seeded data, and the edit still goes through. The nomenclature
    // id, which was 50, falls to 0 because it was not passed.
    QCOMPARE(k.menu_id, 77);
    QCOMPARE(k.nomenclature_id, 0);
    QCOMPARE(k.quantity, 50.0);
    QCOMPARE(k.used_quantity, 12.0);
    QCOMPARE(k.tap_id, QStringLiteral("2"));
    QCOMPARE(k.opened_at, 300);
    // 400 + 86399 = 86799, while opened_at is stored exactly as passed.
    QCOMPARE(k.expired_at, 400 + kDay);
    QCOMPARE(k.rotted_at, 0);
    QCOMPARE(k.markcode, QString());
    QCOMPARE(k.created_by, 7);
    QCOMPARE(k.created_at, 100);
    // The keg moved from tap 1 to tap 2, but an edit leaves no attach or detach action behind. The
    // keg count of 1 below shows that the row was updated and not inserted again.
    QCOMPARE(s->count(QStringLiteral("keg_action")), 0);
    QCOMPARE(s->count(QStringLiteral("keg")), 1);
    QCOMPARE(s->outbox().size(), 1);
    QVERIFY(!s->outbox().first().body.contains(QStringLiteral("used_quantity")));

    // "k" is the part of the stored uuid before the apostrophe, so this lookup would succeed if
    // the stored value had been cut off there.
    QCOMPARE(values(s->runCommand(QStringLiteral("edit_keg_flow"), {{"keg_uuid", "k"}})),
             refusal(QStringLiteral("Кега не найдена")));
}

void TstKegFlows::deleteMarksOnly()
{
    QVERIFY(s->store(keg(QStringLiteral("k1"), QStringLiteral("1"), 30, 0, 100)));
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("delete_keg_flow"), {{"keg_uuid", "k1"}})), QVariantList());
    QCOMPARE(announced(tables), TableSet{"keg"});
    const Keg k = s->row<Keg>(QStringLiteral("k1"));
    QVERIFY(k.deleted_at >= now);
    QCOMPARE(k.updated_at, k.deleted_at);
    // The tap is not released by a delete. This agrees with the create refusal in which a deleted
    // keg still occupies its tap.
    QCOMPARE(k.tap_id, QStringLiteral("1"));
    // The row's updated_at changes as well, but the queued change names deleted_at alone.
    QCOMPARE(changedKeys(s->outbox().first()), QStringList{"deleted_at"});
    // Again: still found, deleted anew.
    QCOMPARE(values(s->runCommand(QStringLiteral("delete_keg_flow"), {{"keg_uuid", "k1"}})), QVariantList());
    QCOMPARE(values(s->runCommand(QStringLiteral("delete_keg_flow"), {{"keg_uuid", "k2"}})),
             refusal(QStringLiteral("Не удалось найти кегу")));
}

void TstKegFlows::attachOpensOnFirstUse()
{
    QVERIFY(s->store(keg(QStringLiteral("k1"), QString(), 30, 0)));
    // Tap 2 carries another keg: attach does not look.
    QVERIFY(s->store(keg(QStringLiteral("other"), QStringLiteral("2"), 30, 0, 100)));
    // Must lie in the future, because attach refuses a spoil date that has passed. An hour leaves
    // ample room for the test to run.
    const qint64 rotted = now + 3600;
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("attach_keg_flow"),
                        {{"keg_uuid", "k1"}, {"tap_id", "2"}, {"rotted_at", rotted}})),
             QVariantList());
    QCOMPARE(announced(tables), (TableSet{"keg", "keg_action"}));
    Keg k = s->row<Keg>(QStringLiteral("k1"));
    QCOMPARE(k.tap_id, QStringLiteral("2"));
    QVERIFY(k.opened_at >= now);
    // Stored as passed, without the kDay that create adds.
    QCOMPARE(k.rotted_at, rotted);
    const qint64 opened = k.opened_at;
    QCOMPARE(s->rows<KegAction>().first().type, QStringLiteral("attach"));
    QCOMPARE(s->rows<KegAction>().first().tap_id, QStringLiteral("2"));
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("keg")).first()), sorted({"tap_id", "opened_at", "rotted_at"}));

    // Off and on again: the keg stays opened as it was.
    QCOMPARE(values(s->runCommand(QStringLiteral("detach_keg_flow"), {{"keg_uuid", "k1"}})), QVariantList());
    // The keg already has an opened_at, so the later spoil date in this call must be ignored;
    // otherwise taking a keg off and putting it back would prolong its life.
    QCOMPARE(values(s->runCommand(QStringLiteral("attach_keg_flow"),
                        {{"keg_uuid", "k1"}, {"tap_id", "1"}, {"rotted_at", rotted + 50}})),
             QVariantList());
    k = s->row<Keg>(QStringLiteral("k1"));
    QCOMPARE(k.tap_id, QStringLiteral("1"));
    // Both attaches can fall within the same second, in which case equal times prove little. The
    // key list below is the stronger check: the second attach queues tap_id and nothing else.
    QCOMPARE(k.opened_at, opened);
    QCOMPARE(k.rotted_at, rotted);
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("keg")).last()), QStringList{"tap_id"});
    // Attach, detach and attach again leave one action each.
    QCOMPARE(s->count(QStringLiteral("keg_action")), 3);
}

// The rows fix the order of the checks: the spoil date, then the tap, then the keg, and last
// whether the keg already sits on a tap. Where several arguments are wrong, the message of the
// earliest check is expected.
void TstKegFlows::attachRefusals_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("message");
    // Qt Test builds this table before init() runs for its first row, so the member now would
    // still hold the value of an earlier test.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    QTest::newRow("no spoil date, before any read")
        << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "9"}} << QStringLiteral("Некоректный срок годности после открытия");
    QTest::newRow("spoil date past") << QJsonObject{{"keg_uuid", "free"}, {"tap_id", "1"}, {"rotted_at", 1000}}
                                     << QStringLiteral("Некоректный срок годности после открытия");
    QTest::newRow("unknown tap first") << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "9"}, {"rotted_at", later}}
                                       << QStringLiteral("Неудалось найти кран");
    QTest::newRow("unknown keg") << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "1"}, {"rotted_at", later}}
                                 << QStringLiteral("Неудалось найти кег");
    // The request is for tap 1, but the message has to name tap 2, where the keg is.
    QTest::newRow("keg on a tap: its own tap is named")
        << QJsonObject{{"keg_uuid", "on2"}, {"tap_id", "1"}, {"rotted_at", later}}
        << QStringLiteral("Кег уже присоединина к крану Кран 2");
    // No tap 7 exists, so there is no name to show and the message falls back to the id.
    QTest::newRow("keg on a tap that is gone") << QJsonObject{{"keg_uuid", "on7"}, {"tap_id", "1"}, {"rotted_at", later}}
                                               << QStringLiteral("Кег уже присоединина к крану 7");
}

void TstKegFlows::attachRefusals()
{
    QFETCH(QJsonObject, args);
    QFETCH(QString, message);
    QVERIFY(s->store(keg(QStringLiteral("free"), QString(), 30, 0)));
    QVERIFY(s->store(keg(QStringLiteral("on2"), QStringLiteral("2"), 30, 0, 100)));
    QVERIFY(s->store(keg(QStringLiteral("on7"), QStringLiteral("7"), 30, 0, 100)));
    const QString before = snapshot();
    QCOMPARE(values(s->runCommand(QStringLiteral("attach_keg_flow"), args)), refusal(message));
    QCOMPARE(snapshot(), before);
}

void TstKegFlows::detachNamesTheTapItLeft_data()
{
    QTest::addColumn<QString>("tapId");
    QTest::newRow("from tap 1") << QStringLiteral("1");
    // A keg that is on no tap can be detached as well; the command succeeds and records an action
    // with an empty tap.
    QTest::newRow("from no tap") << QString();
}

void TstKegFlows::detachNamesTheTapItLeft()
{
    QFETCH(QString, tapId);
    QVERIFY(s->store(keg(QStringLiteral("k1"), tapId, 30, 0, 100)));
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("detach_keg_flow"), {{"keg_uuid", "k1"}})), QVariantList());
    QCOMPARE(announced(tables), (TableSet{"keg", "keg_action"}));
    const Keg k = s->row<Keg>(QStringLiteral("k1"));
    QCOMPARE(k.tap_id, QString());
    // Detaching does not close the keg: the opening time and the spoil date of 200 set by keg()
    // stay, so a later attach treats it as already opened.
    QCOMPARE(k.opened_at, 100);
    QCOMPARE(k.rotted_at, 200);
    const KegAction action = s->rows<KegAction>().first();
    QCOMPARE(action.type, QStringLiteral("detach"));
    // The action has to carry the tap the keg was on, so the flow must remember it before clearing
    // the keg's own tap_id.
    QCOMPARE(action.tap_id, tapId);
    QCOMPARE(values(s->runCommand(QStringLiteral("detach_keg_flow"), {{"keg_uuid", "k2"}})),
             refusal(QStringLiteral("Неудалось найти кег")));
}

// Each row starts from a keg of 30 with 9.5 used, so 20.5 remain. Spilling 20.5 gives 30, spilling
// -2 gives 7.5, and 21.5 is refused. The used column always describes k1, also in the row that
// names the unknown k2.
void TstKegFlows::spill_data()
{
    QTest::addColumn<QString>("kegUuid");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<double>("used");
    QTest::newRow("the exact remainder") << "k1" << 20.5 << QVariantList() << 30.0;
    QTest::newRow("nothing") << "k1" << 0.0 << QVariantList() << 9.5;
    QTest::newRow("a negative volume lowers the used one") << "k1" << -2.0 << QVariantList() << 7.5;
    QTest::newRow("one more than remains")
        << "k1" << 21.5 << QVariantList{QStringLiteral("Нельзя списать больше, чем осталось")} << 9.5;
    QTest::newRow("unknown keg") << "k2" << 1.0 << QVariantList{QStringLiteral("Неудалось найти кегу")} << 9.5;
}

void TstKegFlows::spill()
{
    QFETCH(QString, kegUuid);
    QFETCH(double, quantity);
    QFETCH(QVariantList, expected);
    QFETCH(double, used);
    QVERIFY(s->store(keg(QStringLiteral("k1"), QStringLiteral("1"), 30, 9.5, 100)));
    dbtest::LogCapture capture;
    QCOMPARE(values(s->runCommand(QStringLiteral("spill_keg_flow"), {{"keg_uuid", kegUuid}, {"quantity", quantity}})), expected);
    QCOMPARE(s->row<Keg>(QStringLiteral("k1")).used_quantity, used);
    // A refused spill leaves no action, no queued row and no log record, unlike a refused create,
    // which logs one line. The return matters too: the checks after it call first() on lists that
    // are empty here.
    if (!expected.isEmpty()) {
        QCOMPARE(s->count(QStringLiteral("keg_action")), 0);
        QCOMPARE(s->count(QStringLiteral("sync")), 0);
        QVERIFY(dbtest::LogCapture::records().isEmpty());
        return;
    }
    const KegAction action = s->rows<KegAction>().first();
    QCOMPARE(action.type, QStringLiteral("spill"));
    QCOMPARE(action.quantity, quantity);
    // The keg is on tap 1, yet a spill action is stored without a tap and its queued body has no
    // tap_id key.
    QCOMPARE(action.tap_id, QString());
    QVERIFY(!s->outbox(QStringLiteral("keg_action")).first().body.contains(QStringLiteral("tap_id")));
    // Holds for a spill of 0 as well: the keg is queued with used_quantity even though the number
    // is unchanged.
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("keg")).first()), QStringList{"used_quantity"});
}

// The arguments are valid for every command, so each one gets past its own checks and fails at the
// queue.
void TstKegFlows::failedOutboxWriteRollsBack_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    QTest::newRow("create") << "create_keg_flow" << QJsonObject{{"menu_id", 5}, {"tap_id", "2"}};
    QTest::newRow("edit") << "edit_keg_flow" << QJsonObject{{"keg_uuid", "k1"}, {"quantity", 5}};
    QTest::newRow("delete") << "delete_keg_flow" << QJsonObject{{"keg_uuid", "k1"}};
    QTest::newRow("attach") << "attach_keg_flow" << QJsonObject{{"keg_uuid", "k1"}, {"tap_id", "2"}, {"rotted_at", later}};
    QTest::newRow("detach") << "detach_keg_flow" << QJsonObject{{"keg_uuid", "k1"}};
    QTest::newRow("spill") << "spill_keg_flow" << QJsonObject{{"keg_uuid", "k1"}, {"quantity", 1}};
}

void TstKegFlows::failedOutboxWriteRollsBack()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    // With no tap and nothing used, this one keg suits the five commands that name it: it can be
    // edited, deleted, attached, detached or have 1 of its 30 spilled.
    QVERIFY(s->store(keg(QStringLiteral("k1"), QString(), 30, 0)));
    const QString before = snapshot();
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    // The snapshot counts the rows of sync, so it is taken before the table is renamed and again
    // after it has its name back.
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_away")));
    const FlowResult result = s->runCommand(command, args);
    // Restored before the first check, because a failing QCOMPARE returns from the function at
    // once and would leave later tests without the table.
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync_away RENAME TO sync")));
    QCOMPARE(result.size(), 2);
    QVERIFY(result.isError());
    QCOMPARE(snapshot(), before);
    // Listeners must not hear of a change that was rolled back.
    QVERIFY(announced(tables).isEmpty());
}

// The test class is declared in this .cpp file, so the moc output included below is needed for its
// slots to be found.
QTEST_MAIN(TstKegFlows)
#include "tst_kegflows.moc"
