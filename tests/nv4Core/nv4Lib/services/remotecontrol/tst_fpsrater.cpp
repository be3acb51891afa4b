#include <QSignalSpy>
#include <QTest>

#include "logtestsupport.h"
#include "services/remotecontrol/fpsrater.h"
#include "services/remotecontrol/iconnectionstrategy.h"

namespace {
// A transport that reports each picture written from inside sendImage().
class ImmediateTransport : public IConnectionStrategy
{
public:
    void configure(const QString &, unsigned short, const QString &, const QString &, const QString &) override {}
    void initialize() override {}
    void sendImage(const QByteArray &) override { Q_EMIT imageSent(); }
    void cleanup() override {}
    bool isConnected() const override { return true; }
};

void tick(FpsRater &rater)
{
    QVERIFY(QMetaObject::invokeMethod(&rater, "trySendFrame"));
}

void written(FpsRater &rater)
{
    QVERIFY(QMetaObject::invokeMethod(&rater, "onBytesWritten"));
}

// Three ticks while a picture is in flight: one slowdown.
void busyTicks(FpsRater &rater)
{
    tick(rater);
    tick(rater);
    tick(rater);
}
} // namespace

class TstFpsRater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstTickAsksForBestPicture();
    void busyTicksSlowDownAndWrittenPicturesSpeedUp();
    void boundsOfIntervalAndQuality();
    void restartRestoresPace();
    void transportThatWritesAtOnceKeepsFullPace();
    void timerTicksOnItsOwn();
};

void TstFpsRater::firstTickAsksForBestPicture()
{
    FpsRater rater;
    QVERIFY(!rater.isActive());
    QCOMPARE(rater.timerInterval(), 100);
    QSignalSpy frames(&rater, &FpsRater::sendFrame);
    rater.start();
    QVERIFY(rater.isActive());
    QCOMPARE(rater.timerInterval(), 33);
    tick(rater);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().first().toInt(), 90);
}

void TstFpsRater::busyTicksSlowDownAndWrittenPicturesSpeedUp()
{
    logtest::LogRecords records;
    FpsRater rater;
    QSignalSpy frames(&rater, &FpsRater::sendFrame);
    rater.start();
    tick(rater);
    tick(rater);
    tick(rater);
    QCOMPARE(rater.timerInterval(), 33);
    QCOMPARE(rater.quality(), 90);
    tick(rater);
    QCOMPARE(rater.timerInterval(), 83);
    QCOMPARE(rater.quality(), 80);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(records.take(), (QStringList{"[REMOTECONTROL] op=adjustFps status=slowdown fps=12.0482",
                                          "[REMOTECONTROL] op=adjustQuality status=reduce quality=80"}));
    // The busy count restarted: two more busy ticks change nothing.
    tick(rater);
    tick(rater);
    QCOMPARE(rater.timerInterval(), 83);

    written(rater);
    QCOMPARE(rater.timerInterval(), 73);
    QCOMPARE(rater.quality(), 85);
    QCOMPARE(records.take(), (QStringList{"[REMOTECONTROL] op=adjustFps status=speedup fps=13.6986",
                                          "[REMOTECONTROL] op=adjustQuality status=improve quality=85"}));
    tick(rater);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.last().first().toInt(), 85);

    // At full pace a written picture changes nothing and logs nothing.
    rater.start();
    written(rater);
    QCOMPARE(rater.timerInterval(), 33);
    QCOMPARE(rater.quality(), 90);
    QVERIFY(records.take().isEmpty());
}

void TstFpsRater::boundsOfIntervalAndQuality()
{
    FpsRater rater;
    rater.start();
    tick(rater);
    for (int i = 0; i < 19; ++i)
        busyTicks(rater);
    QCOMPARE(rater.timerInterval(), 983);
    QCOMPARE(rater.quality(), 30);
    busyTicks(rater);
    QCOMPARE(rater.timerInterval(), 1033);
    QCOMPARE(rater.quality(), 30);
    for (int i = 0; i < 4; ++i)
        written(rater);
    QCOMPARE(rater.timerInterval(), 993);
    QCOMPARE(rater.quality(), 50);
    tick(rater);
    busyTicks(rater);
    QCOMPARE(rater.timerInterval(), 1043);
    QCOMPARE(rater.quality(), 40);
    for (int i = 0; i < 4; ++i)
        written(rater);
    QCOMPARE(rater.timerInterval(), 1003);
    QCOMPARE(rater.quality(), 60);
    tick(rater);
    for (int i = 0; i < 5; ++i)
        busyTicks(rater);
    QCOMPARE(rater.timerInterval(), 1003);
    QCOMPARE(rater.quality(), 30);
    QCOMPARE(rater.interval(), rater.timerInterval());
}

void TstFpsRater::restartRestoresPace()
{
    FpsRater rater;
    QSignalSpy frames(&rater, &FpsRater::sendFrame);
    rater.start();
    tick(rater);
    busyTicks(rater);
    QCOMPARE(rater.timerInterval(), 83);
    tick(rater);
    tick(rater);
    rater.stop();
    QVERIFY(!rater.isActive());
    rater.start();
    QCOMPARE(rater.timerInterval(), 33);
    QCOMPARE(rater.quality(), 90);
    // The in-flight mark is cleared, the busy count of two is kept.
    tick(rater);
    QCOMPARE(frames.size(), 2);
    tick(rater);
    QCOMPARE(rater.timerInterval(), 83);
}

void TstFpsRater::transportThatWritesAtOnceKeepsFullPace()
{
    FpsRater rater;
    ImmediateTransport transport;
    rater.setSocket(&transport);
    QSignalSpy frames(&rater, &FpsRater::sendFrame);
    connect(&rater, &FpsRater::sendFrame, &transport, [&] { transport.sendImage(QByteArray()); });
    rater.start();
    for (int i = 0; i < 10; ++i)
        tick(rater);
    QCOMPARE(frames.size(), 10);
    QCOMPARE(rater.timerInterval(), 33);
    QCOMPARE(rater.quality(), 90);
}

void TstFpsRater::timerTicksOnItsOwn()
{
    FpsRater rater;
    QSignalSpy frames(&rater, &FpsRater::sendFrame);
    rater.start();
    QVERIFY(frames.wait(5000));
    QCOMPARE(frames.first().first().toInt(), 90);
    rater.stop();
}

QTEST_GUILESS_MAIN(TstFpsRater)
#include "tst_fpsrater.moc"
