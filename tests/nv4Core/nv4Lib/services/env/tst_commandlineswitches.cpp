/*
 * Checks how a list of program arguments becomes an ordered list of switches with their values,
 * and how the MQTT port text becomes a number. Both tests are table driven: the _data slots supply
 * input and expected result, and the test slots compare them with what the parser returns.
 */
#include <QTest>

#include "services/env/commandlineswitches.h"

using Switch = CommandLineSwitches::Switch;
using Switches = QList<Switch>;
// Qt Test stores column values as QVariant, so the list type has to be known to the metatype
// system.
Q_DECLARE_METATYPE(Switches)

class TstCommandLineSwitches : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void mqttPort_data();
    void mqttPort();
};

void TstCommandLineSwitches::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Switches>("expected");

    using C = CommandLineSwitches;
    QTest::newRow("program only") << QStringList{"app"} << Switches{};
    // The first argument is the program itself, so it yields nothing even when it reads like a
    // switch.
    QTest::newRow("program name is not scanned") << QStringList{"--use-http"} << Switches{};
    QTest::newRow("flags") << QStringList{"app", "--use-virtual-keyboard", "--use-fullscreen", "--use-http", "--ignore-ssl-error"}
                           << Switches{{C::UseVirtualKeyboard, {}}, {C::UseFullscreen, {}}, {C::UseHttp, {}}, {C::IgnoreSslError, {}}};
    // A switch that lacks its value is dropped without a trace in the result.
    QTest::newRow("host only argument") << QStringList{"app", "--host"} << Switches{};
    QTest::newRow("-h, host, fullscreen") << QStringList{"app", "-h", "srv.local", "--use-fullscreen"}
                                          << Switches{{C::Host, {"srv.local"}}, {C::UseFullscreen, {}}};
    // The argument after --host is taken as its value whatever it looks like. T-1 is then left
    // over as an unknown argument and ignored.
    QTest::newRow("value that looks like a switch") << QStringList{"app", "--host", "--uuid", "T-1"}
                                                    << Switches{{C::Host, {"--uuid"}}};
    // Only three arguments follow where four are needed, so --mqtt is dropped. None of them is
    // used up, and --use-http is still recognised.
    QTest::newRow("mqtt with three values") << QStringList{"app", "--mqtt", "h", "1883", "--use-http"}
                                            << Switches{{C::UseHttp, {}}};
    // The port stays text at this stage, so "x" is accepted here; mqttPort() does the conversion.
    QTest::newRow("mqtt whole") << QStringList{"app", "--mqtt", "h", "x", "login", "pw", "--uuid", "T-1"}
                                << Switches{{C::Mqtt, {"h", "x", "login", "pw"}}, {C::Uuid, {"T-1"}}};
    QTest::newRow("uuid last") << QStringList{"app", "--use-fullscreen", "--uuid"} << Switches{{C::UseFullscreen, {}}};
    // Names are matched with regard to case, and unknown arguments do not stop the scan.
    QTest::newRow("unknown and case") << QStringList{"app", "--USE-HTTP", "x", "--use-http"} << Switches{{C::UseHttp, {}}};
    QTest::newRow("update address") << QStringList{"app", "--update-url", "https://upd.local", "--use-http"}
                                    << Switches{{C::UpdateUrl, {"https://upd.local"}}, {C::UseHttp, {}}};
    QTest::newRow("update address last") << QStringList{"app", "--use-http", "--update-url"} << Switches{{C::UseHttp, {}}};
    // Repeated switches are all kept in the order given, and -h counts as the same kind as --host.
    QTest::newRow("twice") << QStringList{"app", "--use-http", "--host", "a", "--use-http", "-h", "b"}
                           << Switches{{C::UseHttp, {}}, {C::Host, {"a"}}, {C::UseHttp, {}}, {C::Host, {"b"}}};
}

void TstCommandLineSwitches::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Switches, expected);
    const Switches actual = CommandLineSwitches::parse(arguments);
    // Ends the test on a length mismatch, before the loop reads both lists by the same index.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(int(actual.at(i).kind), int(expected.at(i).kind));
        QCOMPARE(actual.at(i).values, expected.at(i).values);
    }
}

void TstCommandLineSwitches::mqttPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("number") << "1883" << 1883;
    QTest::newRow("not a number") << "x" << 0;
    // Does not fit into an int, so the result is 0, the same as for text that is no number.
    QTest::newRow("too large") << "99999999999" << 0;
    // No range check takes place: a negative number passes through unchanged.
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("empty") << "" << 0;
}

void TstCommandLineSwitches::mqttPort()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(CommandLineSwitches::mqttPort(text), port);
}

// Runs without an application object, since the parser receives its arguments as a parameter.
QTEST_APPLESS_MAIN(TstCommandLineSwitches)
#include "tst_commandlineswitches.moc"
