#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "appcore/flowlog.h"

class TstFlowLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void argumentsText_data();
    void argumentsText();
};

namespace {
// {"a":"<n characters>"} is n + 8 bytes of compact JSON for ASCII text.
QJsonObject sized(int bytes, QChar fill = u'x')
{
    return QJsonObject{{"a", QString(bytes - 8, fill)}};
}
} // namespace

void TstFlowLog::argumentsText_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QJsonObject{} << "{}";
    QTest::newRow("sorted keys") << QJsonObject{{"b", 1}, {"a", "x"}} << "{\"a\":\"x\",\"b\":1}";
    QTest::newRow("secrets masked") << QJsonObject{{"code", "1234"}, {"uuid", "u"}, {"nested", QJsonObject{{"pin", 77}}}}
                                    << "{\"code\":\"***\",\"nested\":{\"pin\":\"***\"},\"uuid\":\"u\"}";
    const QJsonObject exact = sized(1024);
    QTest::newRow("1024 bytes whole") << exact << QString::fromUtf8(QJsonDocument(exact).toJson(QJsonDocument::Compact));
    QTest::newRow("1025 bytes cut") << sized(1025) << QStringLiteral("{\"a\":\"") + QString(1017, u'x') + u'"';
    // Two-byte characters from byte 7 on: byte 1024 is the first half of one.
    const QJsonObject cyrillic{{"ab", QString(600, u'ж')}};
    QTest::newRow("cut inside a character") << cyrillic
                                            << QStringLiteral("{\"ab\":\"") + QString(508, u'ж') + QChar(0xFFFD);
    // The cut applies to the masked text: a long secret no longer counts.
    QTest::newRow("cut after masking") << QJsonObject{{"password", QString(2000, u'p')}}
                                       << "{\"password\":\"***\"}";
}

void TstFlowLog::argumentsText()
{
    QFETCH(QJsonObject, args);
    QFETCH(QString, expected);
    QCOMPARE(FlowLog::argumentsText(args), expected);
}

QTEST_APPLESS_MAIN(TstFlowLog)
#include "tst_flowlog.moc"
