#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include "appcore/appenv.h"
#include "logictestsupport.h"
#include "logtestsupport.h"
#include "services/logic/logicservice.h"
#include "services/syncdb/clockrefusalwarning.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/shared/synclater.h"
#include "testsupport.h"

using logictest::LogicDatabase;

// A terminal that refuses received rows for being dated too far ahead of its
// clock and of the copy it holds says so: the updater reports the sender (cut
// short) and both clocks, judged by the terminal's own clock (AppEnv::clock),
// and the warning the cook and owner see comes once per server pass interval,
// at most once a minute. A refused row is kept, across a restart, and
// applied once the clock comes near it; only a row more than a day ahead is
// dropped. A kept row is handed on once, by the decision its set was given
// when it arrived, named by its sender's whole id.
class TstClockRefusalWarning : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void refusalIsReportedWithTheSenderAndBothClocks_data();
    void refusalIsReportedWithTheSenderAndBothClocks();
    void warningComesOncePerServerPassInterval_data();
    void warningComesOncePerServerPassInterval();
    void rowAheadIsJudgedAgainstTheHeldCopy_data();
    void rowAheadIsJudgedAgainstTheHeldCopy();
    void keptRowIsAppliedOnceDue_data();
    void keptRowIsAppliedOnceDue();
    void keptRowsSurviveARestart();
    void keptRowIsHandedOnByItsSetsDecision_data();
    void keptRowIsHandedOnByItsSetsDecision();
    void keptRowsOfAnEarlierStoreAreHandedOn();
    void keptCopyTakenWithItsRecordIsHandedOnOnce_data();
    void keptCopyTakenWithItsRecordIsHandedOnOnce();
    void twoUpdatersHandOnAKeptRowOnce();
    void keptRowsAreBounded();
    void longSenderNameIsCut();
    void refusalsInASecondRaiseOneWarning();

private:
    void setClock(qint64 seconds);
    void setPassInterval(int ms);
    QString comment(const QString &uuid) const;
    // How many copies of the record the signals' sets carry (needBackSync's
    // or lateRowsApplied's, the set first).
    static int copiesOf(const QSignalSpy &spy, const QString &uuid);

    std::unique_ptr<LogicDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
    qint64 m_clock = 0;
};

void TstClockRefusalWarning::initTestCase()
{
    logictest::setApplicationNames("tst_clockrefusalwarning");
    m_db = std::make_unique<LogicDatabase>();
}

void TstClockRefusalWarning::cleanupTestCase()
{
    m_db.reset();
}

void TstClockRefusalWarning::init()
{
    m_db->clear();
    m_env = std::make_unique<AppEnv>();
    m_logic = std::make_unique<LogicService>(m_env.get());
    // A terminal whose clock stands an hour behind the system's.
    setClock(QDateTime::currentSecsSinceEpoch() - 3600);
}

void TstClockRefusalWarning::cleanup()
{
    m_logic.reset();
    QCoreApplication::processEvents();
    m_env.reset();
}

void TstClockRefusalWarning::setClock(qint64 seconds)
{
    m_clock = seconds;
    m_env->setClock([seconds] { return QDateTime::fromSecsSinceEpoch(seconds); });
}

void TstClockRefusalWarning::setPassInterval(int ms)
{
    SyncConfig sync = m_env->syncConfig.value();
    sync.http_sync_ms = ms;
    m_env->syncConfig.set(sync);
}

QString TstClockRefusalWarning::comment(const QString &uuid) const
{
    return m_db->scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = '%1'").arg(uuid)).toString();
}

int TstClockRefusalWarning::copiesOf(const QSignalSpy &spy, const QString &uuid)
{
    int copies = 0;
    for (const QList<QVariant> &signal : spy) {
        const QJsonObject set = signal.first().toJsonObject();
        for (auto table = set.begin(); table != set.end(); ++table) {
            for (const QJsonValue &row : table.value().toArray())
                copies += row.toObject().value("uuid").toString() == uuid ? 1 : 0;
        }
    }
    return copies;
}

void TstClockRefusalWarning::refusalIsReportedWithTheSenderAndBothClocks_data()
{
    QTest::addColumn<qint64>("ahead");
    QTest::addColumn<bool>("refused");
    // Ten minutes ahead are still taken; a second more is not.
    QTest::newRow("ten minutes ahead") << qint64(600) << false;
    QTest::newRow("a second more") << qint64(601) << true;
    QTest::newRow("a day ahead") << qint64(86400) << true;
}

void TstClockRefusalWarning::refusalIsReportedWithTheSenderAndBothClocks()
{
    QFETCH(qint64, ahead);
    QFETCH(bool, refused);
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    QSignalSpy reports(&updater, &EntitiesUpdater::futureRowsRefused);
    const qint64 rowTime = m_clock + ahead;
    const QJsonObject set{{"order", QJsonArray{QJsonObject{{"uuid", "o-1"}, {"comment", "x"}, {"updated_at", rowTime}},
                                               QJsonObject{{"uuid", "o-2"}, {"updated_at", m_clock}}}}};
    QVERIFY(testsupport::waitForFinished(updater.update(set, nullptr, nullptr, QStringLiteral("kt-pc2"))));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM `order`")).toInt(), refused ? 1 : 2);
    QCOMPARE(reports.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(reports.first(), (QList<QVariant>{QStringLiteral("kt-pc2"), rowTime, m_clock}));
}

void TstClockRefusalWarning::warningComesOncePerServerPassInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("shownAfter");
    // A pass interval above a minute is the bound; below it, a minute is.
    QTest::newRow("ninety seconds") << 90000 << 90;
    QTest::newRow("thirty seconds") << 30000 << 60;
    QTest::newRow("none") << 0 << 60;
}

void TstClockRefusalWarning::warningComesOncePerServerPassInterval()
{
    QFETCH(int, interval);
    QFETCH(int, shownAfter);
    setPassInterval(interval);
    ClockRefusalWarning warning(m_env.get());
    warning.setNames([](const QString &from) {
        return from == QLatin1String("kt-pc2") ? QStringLiteral("Бар (kt-pc2)") : QString();
    });
    QSignalSpy shown(&warning, &ClockRefusalWarning::warning);

    const qint64 rowTime = m_clock + 900;
    warning.report(QStringLiteral("kt-pc2"), rowTime, m_clock);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Неправильно установлено время!"));
    const QString text = shown.at(0).at(1).toString();
    QVERIFY2(text.contains(QStringLiteral("Бар (kt-pc2)")), qPrintable(text));
    QVERIFY2(text.contains(QDateTime::fromSecsSinceEpoch(rowTime).toString(Qt::TextDate)), qPrintable(text));
    QVERIFY2(text.contains(QDateTime::fromSecsSinceEpoch(m_clock).toString(Qt::TextDate)), qPrintable(text));

    // Within the interval: every further refusal, of any terminal, stays
    // in the log only.
    setClock(m_clock + shownAfter - 1);
    warning.report(QStringLiteral("kt-pc2"), rowTime, m_clock);
    warning.report(QStringLiteral("kt-pc3"), rowTime, m_clock);
    QCOMPARE(shown.size(), 1);

    // Once the interval has passed it comes again, naming a terminal the
    // list does not know by its id.
    setClock(m_clock + 1);
    warning.report(QStringLiteral("kt-pc3"), rowTime, m_clock);
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(1).at(1).toString().contains(QStringLiteral("kt-pc3")));

    // A clock set back shows it at once.
    setClock(m_clock - 3600);
    warning.report(QStringLiteral("kt-pc3"), rowTime, m_clock);
    QCOMPARE(shown.size(), 3);
}

void TstClockRefusalWarning::rowAheadIsJudgedAgainstTheHeldCopy_data()
{
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("ahead");
    QTest::addColumn<QString>("outcome");
    // `held`: the stored copy's updated_at off the clock (0: none stored);
    // `ahead`: the received change's.
    QTest::newRow("true-clock change of a row held an hour ahead") << qint64(3600) << qint64(3601) << "applied";
    QTest::newRow("ten minutes past the held copy") << qint64(3600) << qint64(4200) << "applied";
    QTest::newRow("change of a row held two days ahead") << qint64(172800) << qint64(172801) << "applied";
    QTest::newRow("twelve minutes ahead, none held") << qint64(0) << qint64(720) << "kept";
    QTest::newRow("an hour past the held copy") << qint64(-100) << qint64(3600) << "kept";
    QTest::newRow("a day ahead") << qint64(0) << qint64(86400) << "kept";
    QTest::newRow("two days ahead") << qint64(0) << qint64(172800) << "dropped";
    QTest::newRow("two days ahead of an old copy") << qint64(-100) << qint64(172800) << "dropped";
}

void TstClockRefusalWarning::rowAheadIsJudgedAgainstTheHeldCopy()
{
    QFETCH(qint64, held);
    QFETCH(qint64, ahead);
    QFETCH(QString, outcome);
    if (held != 0)
        QVERIFY(logictest::seedOrder(*m_db, "o-1", {{"updated_at", m_clock + held}, {"comment", "held"}}));
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    QSignalSpy reports(&updater, &EntitiesUpdater::futureRowsRefused);
    QSignalSpy back(&updater, &EntitiesUpdater::needBackSync);
    QSignalSpy late(&updater, &EntitiesUpdater::lateRowsApplied);
    const QJsonObject change{{"uuid", "o-1"}, {"shift_uuid", "s-1"}, {"comment", "moved"}, {"updated_at", m_clock + ahead}};
    const QJsonObject near{{"uuid", "o-2"}, {"shift_uuid", "s-1"}, {"comment", "near"}, {"updated_at", m_clock}};
    QJsonObject accepted;
    bool trimmed = false;
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", QJsonArray{change, near}}}, &accepted,
                                                        &trimmed, QStringLiteral("kt-pc1"))));
    // The row ahead is judged after the set is taken: it never goes on with it.
    QVERIFY(trimmed);
    QCOMPARE(accepted, (QJsonObject{{"order", QJsonArray{near}}}));
    QCOMPARE(comment("o-2"), QStringLiteral("near"));

    const bool applied = outcome == QLatin1String("applied");
    QCOMPARE(comment("o-1"), applied ? QStringLiteral("moved") : held != 0 ? QStringLiteral("held") : QString());
    QCOMPARE(reports.size(), applied ? 0 : 1);
    QCOMPARE(updater.keptCount(), outcome == QLatin1String("kept") ? 1 : 0);
    // Applied at once, it is handed on with its set, named as applied late.
    QCOMPARE(back.size(), 1);
    const QJsonArray handedOn = applied ? QJsonArray{near, change} : QJsonArray{near};
    QCOMPARE(back.at(0).at(0).toJsonObject(), (QJsonObject{{"order", handedOn}}));
    QCOMPARE(late.size(), applied ? 1 : 0);
    if (applied)
        QCOMPARE(late.at(0), (QList<QVariant>{QJsonObject{{"order", QJsonArray{change}}}, QStringLiteral("kt-pc1"),
                                              QVariant::fromValue(EntitiesUpdater::HandOn::None)}));
}

void TstClockRefusalWarning::keptRowIsAppliedOnceDue_data()
{
    QTest::addColumn<qint64>("storedMeanwhile");
    QTest::addColumn<QString>("shown");
    // The kept row, twelve minutes ahead, is applied as if just received:
    // over a copy changed meanwhile at the present time, not over one the
    // server pass stored later than it.
    QTest::newRow("over an older copy") << qint64(30) << "kept";
    QTest::newRow("not over a newer copy") << qint64(800) << "server";
}

void TstClockRefusalWarning::keptRowIsAppliedOnceDue()
{
    QFETCH(qint64, storedMeanwhile);
    QFETCH(QString, shown);
    QVERIFY(logictest::seedOrder(*m_db, "o-1", {{"updated_at", m_clock - 100}, {"comment", "held"}}));
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    updater.setKeptCheckInterval(20);
    QSignalSpy back(&updater, &EntitiesUpdater::needBackSync);
    QSignalSpy late(&updater, &EntitiesUpdater::lateRowsApplied);
    const QJsonObject kept{{"uuid", "o-1"}, {"comment", "kept"}, {"updated_at", m_clock + 720}};
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", QJsonArray{kept}}}, nullptr, nullptr,
                                                        QStringLiteral("kt-pc2"), nullptr,
                                                        EntitiesUpdater::HandOn::AsTerminal)));
    QCOMPARE(updater.keptCount(), 1);
    QVERIFY(m_db->exec(QStringLiteral("UPDATE `order` SET comment = '%1', updated_at = %2 WHERE uuid = 'o-1'")
                           .arg(storedMeanwhile > 600 ? "server" : "now")
                           .arg(m_clock + storedMeanwhile)));

    QCOMPARE(back.size(), 1);

    // Two minutes on the row is ten minutes ahead: applied without a
    // restart, and handed on.
    setClock(m_clock + 120);
    QTRY_COMPARE(updater.keptCount(), 0);
    QTRY_COMPARE(back.size(), 2);
    QCOMPARE(comment("o-1"), shown);
    QCOMPARE(back.at(1).at(0).toJsonObject(), (QJsonObject{{"order", QJsonArray{kept}}}));
    // In the outbox already: nothing is left to the caller.
    QCOMPARE(late.size(), 1);
    QCOMPARE(late.at(0), (QList<QVariant>{QJsonObject{{"order", QJsonArray{kept}}}, QStringLiteral("kt-pc2"),
                                          QVariant::fromValue(EntitiesUpdater::HandOn::None)}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-1'")).toInt(), 1);
}

void TstClockRefusalWarning::keptRowsSurviveARestart()
{
    const QJsonObject order{{"uuid", "o-1"}, {"shift_uuid", "s-1"}, {"comment", "new"}, {"updated_at", m_clock + 660}};
    const QJsonObject dish{{"uuid", "ri-1"}, {"receipt_uuid", "r-1"}, {"menu_id", 5}, {"status", "pending"},
                           {"updated_at", m_clock + 660}};
    {
        EntitiesUpdater updater(m_env.get(), m_logic.get());
        QVERIFY(testsupport::waitForFinished(updater.update(
            QJsonObject{{"order", QJsonArray{order}}, {"receipt_item", QJsonArray{dish}}}, nullptr, nullptr,
            QStringLiteral("kt-pc2"))));
        QCOMPARE(updater.keptCount(), 2);
    }
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM `order`")).toInt(), 0);
    setClock(m_clock + 60);
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    QTRY_COMPARE(comment("o-1"), QStringLiteral("new"));
    QTRY_COMPARE(m_db->scalar(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = 'ri-1'")).toString(),
                 QStringLiteral("pending"));
    QTRY_COMPARE(updater.keptCount(), 0);
}

void TstClockRefusalWarning::keptRowIsHandedOnByItsSetsDecision_data()
{
    QTest::addColumn<EntitiesUpdater::HandOn>("decision");
    QTest::addColumn<bool>("restart");
    QTest::newRow("a device's, due in the same run") << EntitiesUpdater::HandOn::AsDevice << false;
    QTest::newRow("a device's, due after a restart") << EntitiesUpdater::HandOn::AsDevice << true;
    QTest::newRow("a terminal's, due after a restart") << EntitiesUpdater::HandOn::AsTerminal << true;
    QTest::newRow("not to be handed on") << EntitiesUpdater::HandOn::None << true;
}

// The decision given with the set is kept with its row (and the sender's
// whole id, 70 characters here): once due, the row is named with both and
// handed on by it, once, whatever the updater that finds it due.
void TstClockRefusalWarning::keptRowIsHandedOnByItsSetsDecision()
{
    QFETCH(EntitiesUpdater::HandOn, decision);
    QFETCH(bool, restart);
    const QString device = QStringLiteral("wt-") + QString(67, QLatin1Char('d'));
    const QJsonObject kept{{"uuid", "o-1"}, {"shift_uuid", "s-1"}, {"comment", "kept"}, {"updated_at", m_clock + 720}};
    auto updater = std::make_unique<EntitiesUpdater>(m_env.get(), m_logic.get());
    QVERIFY(testsupport::waitForFinished(
        updater->update(QJsonObject{{"order", QJsonArray{kept}}}, nullptr, nullptr, device, nullptr, decision)));
    QCOMPARE(updater->keptCount(), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT sender FROM sync_later")).toString(), device);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT hand_on FROM sync_later")).toInt(), int(decision));
    if (restart)
        updater.reset();
    setClock(m_clock + 120);
    if (restart)
        updater = std::make_unique<EntitiesUpdater>(m_env.get(), m_logic.get());
    QSignalSpy back(updater.get(), &EntitiesUpdater::needBackSync);
    QSignalSpy late(updater.get(), &EntitiesUpdater::lateRowsApplied);
    updater->setKeptCheckInterval(20);
    QTRY_COMPARE(comment("o-1"), QStringLiteral("kept"));
    QTRY_COMPARE(updater->keptCount(), 0);
    // Nothing comes due again: a set taken after the due one finds the
    // signals as they were.
    QVERIFY(testsupport::waitForFinished(updater->update(QJsonObject{{"order", QJsonArray()}})));
    // Handed on by the decision into the outbox, in the commit that took it
    // out of the store: nothing is left to the caller.
    QCOMPARE(late.size(), 1);
    QCOMPARE(late.at(0), (QList<QVariant>{QJsonObject{{"order", QJsonArray{kept}}}, device,
                                          QVariant::fromValue(EntitiesUpdater::HandOn::None)}));
    QCOMPARE(copiesOf(back, "o-1"), decision == EntitiesUpdater::HandOn::None ? 0 : 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-1'")).toInt(),
             decision == EntitiesUpdater::HandOn::None ? 0 : 1);
}

// A store kept by the version before the decision was kept gets its column
// with the first row kept now; its rows, answered "ok" long ago, are handed
// on as a terminal's set.
void TstClockRefusalWarning::keptRowsOfAnEarlierStoreAreHandedOn()
{
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE IF EXISTS sync_later")));
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE sync_later (seq INTEGER PRIMARY KEY, table_name TEXT NOT NULL, "
                                      "uuid TEXT NOT NULL, body TEXT NOT NULL, updated_at INTEGER NOT NULL, "
                                      "sender TEXT, UNIQUE (table_name, uuid))")));
    const QJsonObject old{{"uuid", "o-old"}, {"shift_uuid", "s-1"}, {"comment", "old"}, {"updated_at", m_clock + 700}};
    QVERIFY(m_db->insert(QStringLiteral("sync_later"),
                         {{"table_name", "order"},
                          {"uuid", "o-old"},
                          {"body", QString::fromUtf8(QJsonDocument(old).toJson(QJsonDocument::Compact))},
                          {"updated_at", m_clock + 700},
                          {"sender", "wt-device"}}));
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    QSignalSpy late(&updater, &EntitiesUpdater::lateRowsApplied);
    const QJsonObject fresh{{"uuid", "o-new"}, {"shift_uuid", "s-1"}, {"comment", "new"}, {"updated_at", m_clock + 720}};
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", QJsonArray{fresh}}}, nullptr, nullptr,
                                                        QStringLiteral("kt-pc2"))));
    QCOMPARE(updater.keptCount(), 2);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT hand_on FROM sync_later WHERE uuid = 'o-old'")).toInt(),
             int(EntitiesUpdater::HandOn::AsTerminal));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT hand_on FROM sync_later WHERE uuid = 'o-new'")).toInt(),
             int(EntitiesUpdater::HandOn::None));
    QSignalSpy back(&updater, &EntitiesUpdater::needBackSync);
    setClock(m_clock + 120);
    updater.setKeptCheckInterval(20);
    QTRY_COMPARE(updater.keptCount(), 0);
    QTRY_COMPARE(late.size(), 2);
    QCOMPARE(comment("o-old"), QStringLiteral("old"));
    QCOMPARE(comment("o-new"), QStringLiteral("new"));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).at(0).toJsonObject(), (QJsonObject{{"order", QJsonArray{old}}}));
}

void TstClockRefusalWarning::keptCopyTakenWithItsRecordIsHandedOnOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("covered");
    QTest::newRow("the same set sent again") << "same" << true;
    QTest::newRow("a newer copy with every key") << "newer" << true;
    QTest::newRow("a newer copy lacking a key") << "lacking" << false;
}

// A device whose answer was lost sends its set again after the terminal
// restarted, its kept row due by then: the row is applied and handed on
// with the set, and the kept copy it covers goes with it, so that it does
// not come due and go to the back office a second time. A kept copy that
// holds more than the row stays, and comes due as before.
void TstClockRefusalWarning::keptCopyTakenWithItsRecordIsHandedOnOnce()
{
    QFETCH(QString, kind);
    QFETCH(bool, covered);
    const QJsonObject kept{{"uuid", "o-1"}, {"shift_uuid", "s-1"}, {"comment", "kept"}, {"updated_at", m_clock + 720}};
    QJsonObject again = kept;
    if (kind != QLatin1String("same")) {
        again.insert("updated_at", m_clock + 730);
        if (kind == QLatin1String("newer"))
            again.insert("comment", "newer");
        else
            again.remove("comment");
    }
    const auto set = [](const QJsonObject &row) { return QJsonObject{{"order", QJsonArray{row}}}; };
    const QString device = QStringLiteral("wt-pad");
    {
        EntitiesUpdater updater(m_env.get(), m_logic.get());
        QVERIFY(testsupport::waitForFinished(
            updater.update(set(kept), nullptr, nullptr, device, nullptr, EntitiesUpdater::HandOn::AsDevice)));
        QCOMPARE(updater.keptCount(), 1);
    }
    setClock(m_clock + 180);
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    QSignalSpy back(&updater, &EntitiesUpdater::needBackSync);
    QSignalSpy late(&updater, &EntitiesUpdater::lateRowsApplied);
    // Sent again before the restarted terminal's event loop runs: the set
    // is applied before the kept rows are found due.
    QJsonObject accepted;
    QVERIFY(testsupport::waitForFinished(
        updater.update(set(again), &accepted, nullptr, device, nullptr, EntitiesUpdater::HandOn::AsDevice)));
    QCOMPARE(accepted, set(again));
    // A covered copy went in the set's own transaction. One that is not
    // covered stays kept (it is due, so the updater may apply it as soon as
    // the set is done: that it came late is checked below).
    if (covered)
        QCOMPARE(updater.keptCount(), 0);
    updater.setKeptCheckInterval(20);
    QTRY_COMPARE(updater.keptCount(), 0);
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", QJsonArray()}})));
    QCOMPARE(late.size(), covered ? 0 : 1);
    QCOMPARE(copiesOf(back, "o-1"), covered ? 1 : 2);
    // The newest copy holds the record (a kept copy older than it changes
    // nothing of it).
    QCOMPARE(comment("o-1"), again.value("comment").toString());
}

// Two updaters over one database (a transport made anew while the old one
// still runs, or two transports) both read the kept row as due before
// either has applied it: it is applied, and handed on by the one that took
// it out of the store only.
void TstClockRefusalWarning::twoUpdatersHandOnAKeptRowOnce()
{
    const QJsonObject kept{{"uuid", "o-1"}, {"shift_uuid", "s-1"}, {"comment", "kept"}, {"updated_at", m_clock + 720}};
    EntitiesUpdater first(m_env.get(), m_logic.get());
    QVERIFY(testsupport::waitForFinished(first.update(QJsonObject{{"order", QJsonArray{kept}}}, nullptr, nullptr,
                                                      QStringLiteral("wt-pad"), nullptr,
                                                      EntitiesUpdater::HandOn::AsDevice)));
    EntitiesUpdater second(m_env.get(), m_logic.get());
    QSignalSpy firstLate(&first, &EntitiesUpdater::lateRowsApplied);
    QSignalSpy secondLate(&second, &EntitiesUpdater::lateRowsApplied);
    QSignalSpy firstBack(&first, &EntitiesUpdater::needBackSync);
    QSignalSpy secondBack(&second, &EntitiesUpdater::needBackSync);
    logtest::LogRecords log;
    // Another connection holds the write lock: both read the row, neither
    // writes it yet.
    QSqlQuery hold(m_db->db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    setClock(m_clock + 120);
    first.setKeptCheckInterval(1);
    second.setKeptCheckInterval(1);
    QStringList records;
    QTRY_VERIFY((records += log.take(), records.filter(QStringLiteral("op=update status=due rows=1")).size() == 2));
    QVERIFY(hold.exec(QStringLiteral("COMMIT")));
    QTRY_COMPARE(first.keptCount(), 0);
    QTRY_COMPARE(firstLate.size() + secondLate.size(), 1);
    QVERIFY(testsupport::waitForFinished(first.update(QJsonObject{{"order", QJsonArray()}}), 30000));
    QVERIFY(testsupport::waitForFinished(second.update(QJsonObject{{"order", QJsonArray()}}), 30000));
    QCOMPARE(firstLate.size() + secondLate.size(), 1);
    QCOMPARE(copiesOf(firstBack, "o-1") + copiesOf(secondBack, "o-1"), 1);
    QCOMPARE(comment("o-1"), QStringLiteral("kept"));
}

void TstClockRefusalWarning::keptRowsAreBounded()
{
    // As many rows as are kept, one more, and one too large to keep: the
    // oldest goes, the large one is not kept, each with a warning.
    QJsonArray rows;
    for (qsizetype i = 0; i <= SyncLater::maxRows; ++i)
        rows.append(QJsonObject{{"uuid", QStringLiteral("o-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                {"updated_at", m_clock + 900}});
    rows.append(QJsonObject{{"uuid", "o-large"},
                            {"comment", QString(SyncLater::maxBodyBytes, QLatin1Char('c'))},
                            {"updated_at", m_clock + 900}});
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    logtest::LogRecords log;
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", rows}}, nullptr, nullptr,
                                                        QStringLiteral("kt-pc2")),
                                         60000));
    QCOMPARE(updater.keptCount(), SyncLater::maxRows);
    const QStringList records = log.take();
    const QStringList tooMany = records.filter(QStringLiteral("op=keepLater status=dropped reason=too-many-rows"));
    QCOMPARE(tooMany.size(), 1);
    QVERIFY2(tooMany.first().contains(QStringLiteral("o-00000")), qPrintable(tooMany.first()));
    const QStringList tooLarge = records.filter(QStringLiteral("op=keepLater status=dropped reason=too-large"));
    QCOMPARE(tooLarge.size(), 1);
    QVERIFY2(tooLarge.first().contains(QStringLiteral("o-large")), qPrintable(tooLarge.first()));
}

void TstClockRefusalWarning::longSenderNameIsCut()
{
    setPassInterval(0);
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    ClockRefusalWarning warning(m_env.get());
    connect(&updater, &EntitiesUpdater::futureRowsRefused, &warning, &ClockRefusalWarning::report);
    QSignalSpy shown(&warning, &ClockRefusalWarning::warning);
    logtest::LogRecords log;
    const QString name = QStringLiteral("kt-") + QString(4 * 1024 * 1024, QLatin1Char('n'));
    const QJsonObject row{{"uuid", "o-1"}, {"comment", "x"}, {"updated_at", m_clock + 900}};
    QVERIFY(testsupport::waitForFinished(updater.update(QJsonObject{{"order", QJsonArray{row}}}, nullptr, nullptr, name)));
    QTRY_COMPARE(shown.size(), 1);
    const QString text = shown.at(0).at(1).toString();
    QVERIFY2(text.toUtf8().size() < 4096, qPrintable(QString::number(text.size())));
    QVERIFY(text.contains(name.left(64)));
    const QStringList refusals = log.take().filter(QStringLiteral("reason=future-updated_at"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.first().toUtf8().size() < 4096, qPrintable(QString::number(refusals.first().size())));
    QVERIFY(refusals.first().contains(name.left(64)));
    // The row is kept all the same, named by the sender cut short.
    QCOMPARE(updater.keptCount(), 1);
    const QString sender = m_db->scalar(QStringLiteral("SELECT sender FROM sync_later")).toString();
    QVERIFY2(sender.size() < 1024 && sender.startsWith(name.left(64)), qPrintable(QString::number(sender.size())));
}

void TstClockRefusalWarning::refusalsInASecondRaiseOneWarning()
{
    // The pass interval at 0: four refused sets in one second raise one warning.
    setPassInterval(0);
    EntitiesUpdater updater(m_env.get(), m_logic.get());
    ClockRefusalWarning warning(m_env.get());
    connect(&updater, &EntitiesUpdater::futureRowsRefused, &warning, &ClockRefusalWarning::report);
    QSignalSpy reports(&updater, &EntitiesUpdater::futureRowsRefused);
    QSignalSpy shown(&warning, &ClockRefusalWarning::warning);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject row{{"uuid", QStringLiteral("o-%1").arg(i)}, {"updated_at", m_clock + 900}};
        QVERIFY(testsupport::waitForFinished(
            updater.update(QJsonObject{{"order", QJsonArray{row}}}, nullptr, nullptr, QStringLiteral("kt-pc2"))));
    }
    QTRY_COMPARE(reports.size(), 4);
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), 1);
}

QTEST_GUILESS_MAIN(TstClockRefusalWarning)
#include "tst_clockrefusalwarning.moc"
