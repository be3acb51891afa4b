#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "appcore/appenv.h"
#include "logictestsupport.h"
#include "services/logic/logicservice.h"
#include "services/syncdb/clockrefusalwarning.h"
#include "services/syncdb/entitiesupdater.h"
#include "testsupport.h"

using logictest::LogicDatabase;

// A terminal that refuses received rows for being dated too far ahead of its
// clock says so: the updater reports the sender and both clocks, judged by
// the terminal's own clock (AppEnv::clock), and the warning the cook and
// owner see comes once per server pass interval.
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
    void warningComesOncePerServerPassInterval();

private:
    void setClock(qint64 seconds);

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

void TstClockRefusalWarning::warningComesOncePerServerPassInterval()
{
    SyncConfig sync = m_env->syncConfig.value();
    sync.http_sync_ms = 30000;
    m_env->syncConfig.set(sync);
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
    setClock(m_clock + 29);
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

QTEST_GUILESS_MAIN(TstClockRefusalWarning)
#include "tst_clockrefusalwarning.moc"
