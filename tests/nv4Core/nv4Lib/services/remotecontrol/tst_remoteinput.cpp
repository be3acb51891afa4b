/*
 * Tests both directions of remote input over JSON: EventFactory turns messages into Qt events and
 * local events into messages, and EventManager feeds received messages to a window and reports
 * local events by signal. The end-to-end tests build an rctest::Scene, hand its window to an
 * EventManager with setQQuickWindow(), pass in a message and then look at signal spies, an
 * InputCounter or the properties of the scene's window. Input reaches the window through the event
 * loop, so its effects are awaited with the QTRY macros. Message coordinates run from 0 to 65535
 * across the window, whatever its size in pixels.
 */
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "remotecontrolsupport.h"
#include "services/remotecontrol/eventfactory.h"
#include "services/remotecontrol/eventmanager.h"

namespace {
QJsonObject remoteMessage(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Counts the input events that reach an object.
class InputCounter : public QObject
{
public:
    int count = 0;
    // Returns false for counted and other events alike, so the window still receives them and the
    // scene can react.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A window also gets expose, paint and timer events, which would make the totals
        // unpredictable, so input types alone are counted.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};
} // namespace

class TstRemoteInput : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain() before it constructs the application object, so settings that
    // the application reads at start-up have to be made here.
    static void initMain() { rctest::useOffscreenSoftwareQuick(); }

private Q_SLOTS:
    void classifies_data();
    void classifies();
    void nothingHappensWithoutWindow();
    void mouseMoveIsScaledAndReported();
    void positionsOffTheScaleStayInTheWindow();
    void wheelTakesWholeNumbersOnly();
    void keyboardClickTypesIntoFocusedInput();
    void mouseClickHitsTheCentre();
    void unknownMessagesPostNothing_data();
    void unknownMessagesPostNothing();
    void relayNoticesArePassedOn();
    void serializesLocalEvents();
    void filterReportsWatchedEventsAndLetsThemPass();
};

// The expected values are the numbers behind EventFactory::EventSource: 0 for mouse, 1 for key and
// 2 for wheel messages, while 1001 and above in this table keep their own number. 65535 answers a
// type that is not recognised, which covers a double click, a missing type, a number sent as text
// and a fraction.
void TstRemoteInput::classifies_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("source");
    QTest::newRow("press") << QByteArray(R"({"type": 2})") << 0;
    QTest::newRow("release") << QByteArray(R"({"type": 3})") << 0;
    QTest::newRow("move") << QByteArray(R"({"type": 5})") << 0;
    QTest::newRow("key press") << QByteArray(R"({"type": 6})") << 1;
    QTest::newRow("key release") << QByteArray(R"({"type": 7})") << 1;
    QTest::newRow("wheel") << QByteArray(R"({"type": 31})") << 2;
    QTest::newRow("double click") << QByteArray(R"({"type": 4})") << 65535;
    QTest::newRow("1000") << QByteArray(R"({"type": 1000})") << 65535;
    QTest::newRow("no type") << QByteArray(R"({"x": 1})") << 65535;
    QTest::newRow("text type") << QByteArray(R"({"type": "5"})") << 65535;
    QTest::newRow("fraction") << QByteArray(R"({"type": 5.5})") << 65535;
    QTest::newRow("mouse click") << QByteArray(R"({"type": 1001})") << 1001;
    QTest::newRow("key click") << QByteArray(R"({"type": 1002})") << 1002;
    QTest::newRow("1003") << QByteArray(R"({"type": 1003})") << 1003;
    QTest::newRow("notice") << QByteArray(R"({"type": 1504})") << 1504;
}

void TstRemoteInput::classifies()
{
    QFETCH(QByteArray, message);
    QFETCH(int, source);
    QCOMPARE(int(EventFactory::sourceEvent(QJsonDocument::fromJson(message).object())), source);
}

void TstRemoteInput::nothingHappensWithoutWindow()
{
    // setQQuickWindow() is not called here. Even the relay notice, which has no position to scale,
    // is dropped in this state.
    EventManager manager({QEvent::MouseMove});
    QSignalSpy notices(&manager, &EventManager::serverEvent);
    QSignalSpy moves(&manager, &EventManager::remoteMouseMove);
    manager.handleRemoteEvent(remoteMessage(R"({"type": 1504})"));
    manager.handleRemoteEvent(remoteMessage(R"({"type": 5, "x": 100, "y": 100})"));
    QCoreApplication::processEvents();
    QVERIFY(notices.isEmpty());
    QVERIFY(moves.isEmpty());
}

void TstRemoteInput::mouseMoveIsScaledAndReported()
{
    rctest::Scene scene;
    QVERIFY(scene.window);
    // Half of 65535 is 32767.5, so x becomes 32767.5 / 65535 * 1280 = 640 in the default scene.
    // Mouse messages accept the fraction, unlike wheel messages.
    const QJsonObject message = remoteMessage(R"({"type": 5, "x": 32767.5, "y": 0})");
    // The factory returns a raw pointer that the caller has to delete.
    std::unique_ptr<QMouseEvent> event(EventFactory::deserializeMouseEvent(message, scene.window));
    QCOMPARE(event->type(), QEvent::MouseMove);
    QCOMPARE(event->position(), QPointF(640.0, 0.0));

    EventManager manager({QEvent::MouseMove});
    manager.setQQuickWindow(scene.window);
    QSignalSpy moves(&manager, &EventManager::remoteMouseMove);
    InputCounter counter;
    scene.window->installEventFilter(&counter);
    manager.handleRemoteEvent(message);
    // The signal is emitted inside handleRemoteEvent() and carries window pixels, not the
    // message's scale.
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.first().first().toPoint(), QPoint(640, 0));
    // Posted, not sent: it arrives from the event loop.
    QCOMPARE(counter.count, 0);
    QTRY_COMPARE(counter.count, 1);
}

void TstRemoteInput::positionsOffTheScaleStayInTheWindow()
{
    rctest::Scene scene(200, 100);
    QVERIFY(scene.window);
    // 1e300 is far outside the range of an int, so it has to be limited before any narrowing. It
    // lands on the right edge, 200, and -7 lands on 0.
    std::unique_ptr<QMouseEvent> mouse(
        EventFactory::deserializeMouseEvent(remoteMessage(R"({"type": 2, "x": 1e300, "y": -7})"), scene.window));
    QCOMPARE(mouse->position(), QPointF(200.0, 0.0));
    // 4000000000 does not fit a signed 32-bit int, yet it must end at the edge, 200, and not at 0.
    // 65535 is the top of the scale and gives the full height, 100.
    std::unique_ptr<QWheelEvent> wheel(EventFactory::deserializeWheelEvent(
        remoteMessage(R"({"type": 31, "x": 4000000000, "y": 65535})"), scene.window));
    QCOMPARE(wheel->position(), QPointF(200.0, 100.0));
}

void TstRemoteInput::wheelTakesWholeNumbersOnly()
{
    rctest::Scene scene;
    QVERIFY(scene.window);
    // A wheel coordinate with a fraction counts as 0, just like the missing y; it is not rounded.
    std::unique_ptr<QWheelEvent> fractional(
        EventFactory::deserializeWheelEvent(remoteMessage(R"({"type": 31, "x": 32767.5})"), scene.window));
    QCOMPARE(fractional->position(), QPointF(0.0, 0.0));
    std::unique_ptr<QWheelEvent> whole(EventFactory::deserializeWheelEvent(
        remoteMessage(R"({"type": 31, "x": 65535, "y": 32767, "delta_x": 3, "delta_y": -4, "angle_x": 0,
                          "angle_y": -120, "phase": 2, "inverted": true})"),
        scene.window));
    // x = 65535 gives the full width. y = 32767 / 65535 * 720 = 359.99, which is cut to 359 and
    // not rounded to 360.
    QCOMPARE(whole->position(), QPointF(1280.0, 359.0));
    QCOMPARE(whole->pixelDelta(), QPoint(3, -4));
    QCOMPARE(whole->angleDelta(), QPoint(0, -120));
    QCOMPARE(whole->phase(), Qt::ScrollUpdate);
    QVERIFY(whole->inverted());
    QCOMPARE(whole->buttons(), Qt::NoButton);
}

void TstRemoteInput::keyboardClickTypesIntoFocusedInput()
{
    rctest::Scene scene;
    QVERIFY(scene.window);
    // One click message yields a press and a release, both owned by the caller. Key 65 is
    // Qt::Key_A.
    const auto pair = EventFactory::deserializeKeyboardClick(remoteMessage(R"({"type": 1002, "key": 65, "text": "a"})"));
    std::unique_ptr<QKeyEvent> press(pair.first);
    std::unique_ptr<QKeyEvent> release(pair.second);
    QCOMPARE(press->type(), QEvent::KeyPress);
    QCOMPARE(release->type(), QEvent::KeyRelease);
    QCOMPARE(press->key(), 65);
    QCOMPARE(release->text(), QStringLiteral("a"));
    QVERIFY(!press->isAutoRepeat());

    EventManager manager({QEvent::MouseMove});
    manager.setQQuickWindow(scene.window);
    manager.handleRemoteEvent(remoteMessage(R"({"type": 1002, "key": 65, "text": "a"})"));
    // Both events of the pair carry the text, but the input must gain one "a", not two.
    QTRY_COMPARE(scene.window->property("typed").toString(), QStringLiteral("a"));
    // A lone press is enough to type a character; no release follows it.
    manager.handleRemoteEvent(remoteMessage(R"({"type": 6, "key": 66, "text": "b"})"));
    QTRY_COMPARE(scene.window->property("typed").toString(), QStringLiteral("ab"));
}

void TstRemoteInput::mouseClickHitsTheCentre()
{
    rctest::Scene scene;
    QVERIFY(scene.window);
    const auto pair = EventFactory::deserializeMouseClick(
        remoteMessage(R"({"type": 1001, "button": 1, "buttons": 1, "x": 0, "y": 0})"), scene.window);
    std::unique_ptr<QMouseEvent> press(pair.first);
    std::unique_ptr<QMouseEvent> release(pair.second);
    QCOMPARE(press->type(), QEvent::MouseButtonPress);
    QCOMPARE(release->type(), QEvent::MouseButtonRelease);
    QCOMPARE(press->position(), QPointF(0, 0));
    // The release repeats the buttons value of the message. In a native release Qt would already
    // leave the released button out.
    QCOMPARE(release->buttons(), Qt::LeftButton);

    EventManager manager({QEvent::MouseMove});
    manager.setQQuickWindow(scene.window);
    manager.handleRemoteEvent(remoteMessage(R"({"type": 1001, "button": 1, "buttons": 1, "x": 32767, "y": 32767})"));
    QTRY_COMPARE(scene.window->property("clicks").toInt(), 1);
    // 32767 / 65535 * 1280 = 639.99, and the height gives 359.99, so the click may be a fraction
    // of a pixel off the centre.
    QVERIFY(qAbs(scene.window->property("clickX").toReal() - 640) < 1);
    QVERIFY(qAbs(scene.window->property("clickY").toReal() - 360) < 1);
}

// 1003 has a class of its own in classifies_data() but must still post nothing. For an array,
// object() of the document is empty, so it acts like a message without a type.
void TstRemoteInput::unknownMessagesPostNothing_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("double click") << QByteArray(R"({"type": 4, "x": 100, "y": 100})");
    QTest::newRow("1003") << QByteArray(R"({"type": 1003})");
    QTest::newRow("no type") << QByteArray(R"({"key": 65, "text": "a"})");
    QTest::newRow("not an object") << QByteArray(R"([5])");
}

void TstRemoteInput::unknownMessagesPostNothing()
{
    QFETCH(QByteArray, message);
    rctest::Scene scene;
    QVERIFY(scene.window);
    EventManager manager({QEvent::MouseMove});
    manager.setQQuickWindow(scene.window);
    QSignalSpy notices(&manager, &EventManager::serverEvent);
    InputCounter counter;
    scene.window->installEventFilter(&counter);
    manager.handleRemoteEvent(QJsonDocument::fromJson(message).object());
    // A message that is posted is delivered on this turn of the loop.
    manager.handleRemoteEvent(remoteMessage(R"({"type": 5, "x": 10, "y": 10})"));
    // Posted events keep their order, so input from the first message would arrive ahead of the
    // move and push the count past 1. The wait after this catches anything later.
    QTRY_COMPARE(counter.count, 1);
    QTest::qWait(20);
    QCOMPARE(counter.count, 1);
    QVERIFY(notices.isEmpty());
    QCOMPARE(scene.window->property("typed").toString(), QString());
}

void TstRemoteInput::relayNoticesArePassedOn()
{
    rctest::Scene scene(100, 100);
    QVERIFY(scene.window);
    EventManager manager({QEvent::MouseMove});
    manager.setQQuickWindow(scene.window);
    QSignalSpy notices(&manager, &EventManager::serverEvent);
    for (int type : {1501, 1502, 1503, 1504, 1505, 1506})
        manager.handleRemoteEvent(QJsonObject{{"type", type}});
    // Six types go in and five signals come out, so one number of this range is not passed on.
    QCOMPARE(notices.size(), 5);
    QCOMPARE(notices.at(0).first().value<EventFactory::EventSource>(), EventFactory::VideoReceiverConnected);
    QCOMPARE(notices.at(4).first().value<EventFactory::EventSource>(), EventFactory::EventReceiverDisconnected);
}

void TstRemoteInput::serializesLocalEvents()
{
    // Positions are rounded to whole pixels before scaling: 640.4 becomes 640 and 359.6 becomes
    // 360. Then 640 / 1280 * 65535 = 32767.5 is cut to 32767, and y gives the same. Scaling 640.4
    // directly would give 32787.
    QMouseEvent move(QEvent::MouseMove, QPointF(640.4, 359.6), QPointF(640.4, 359.6), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(EventFactory::serialize(&move, QSize(1280, 720)),
             (QJsonObject{{"type", 5}, {"button", 0}, {"buttons", 1}, {"x", 32767}, {"y", 32767},
                          {"modifiers", int(Qt::ShiftModifier)}}));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"));
    QCOMPARE(EventFactory::serialize(&key, QSize(1280, 720)),
             (QJsonObject{{"type", 6}, {"key", int(Qt::Key_B)}, {"modifiers", int(Qt::ControlModifier)}, {"text", "b"}}));
    QFocusEvent focus(QEvent::FocusIn);
    // An event type that has no message form gives an empty object.
    QCOMPARE(EventFactory::serialize(&focus, QSize(1280, 720)), QJsonObject());
    // A window without a size must not lead to a division by zero; the coordinate becomes 0.
    QCOMPARE(EventFactory::serialize(&move, QSize(0, 0)).value("x").toInt(), 0);
}

void TstRemoteInput::filterReportsWatchedEventsAndLetsThemPass()
{
    rctest::Scene scene;
    QVERIFY(scene.window);
    EventManager manager({QEvent::MouseMove});
    QSignalSpy local(&manager, &EventManager::newEvent);
    scene.window->installEventFilter(&manager);
    QMouseEvent move(QEvent::MouseMove, QPointF(640, 10), QPointF(640, 10), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Calling the filter directly makes the count exact. It returns false for the watched move and
    // for the unwatched key, so neither is swallowed.
    QVERIFY(!manager.eventFilter(scene.window, &move));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QVERIFY(!manager.eventFilter(scene.window, &key));
    // The constructor was given MouseMove alone, so the key press is not reported.
    QCOMPARE(local.size(), 1);
    QTest::mouseMove(scene.window, QPoint(100, 100));
    // At least two and not exactly two, as one simulated motion may reach the window as more than
    // one move.
    QTRY_VERIFY(local.size() >= 2);
}

QTEST_MAIN(TstRemoteInput)
#include "tst_remoteinput.moc"
