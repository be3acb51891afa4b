/*
 * Feeds hand-built JSON answers to LirionAnswereParser and compares the fields of the
 * SellAnswerData it returns: the total, the fiscal numbers and sign, and the time. Missing or
 * wrongly typed values are expected to come out as zero or empty, not as an error. The last test
 * checks that the device family lookup leads to this parser and to the matching device.
 */
#include <QJsonObject>
#include <QTest>

#include "kkt/device/kktfamilies.h"
#include "kkt/lirion/lirionanswereparser.h"
#include "kkt/lirion/lirionkktdevice.h"

class TstLirionAnswereParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void totals_data();
    void totals();
    void fiscalData();
    void timeIsLocal();
    void emptyAnswers();
    void familyLine();
};

// Many decimal fractions have no exact double: 19.99 * 100 comes to slightly less than 1999, so
// cutting it to a whole number would give 1998 and lose a kopeck. 1.15 and 0.57 behave the same
// way; 200.5 and 12 are exact.
void TstLirionAnswereParser::totals_data()
{
    QTest::addColumn<double>("roubles");
    QTest::addColumn<double>("kopecks");
    QTest::newRow("19.99") << 19.99 << 1999.0;
    QTest::newRow("1.15") << 1.15 << 115.0;
    QTest::newRow("0.57") << 0.57 << 57.0;
    QTest::newRow("200.5") << 200.5 << 20050.0;
    QTest::newRow("12") << 12.0 << 1200.0;
}

void TstLirionAnswereParser::totals()
{
    QFETCH(double, roubles);
    QFETCH(double, kopecks);
    LirionAnswereParser parser;
    QCOMPARE(parser.sellAnswereParser(QJsonObject{{"fiscalParams", QJsonObject{{"total", roubles}}}}).total, kopecks);
}

void TstLirionAnswereParser::fiscalData()
{
    const QJsonObject answer{{"status", "completed"},
                             {"fiscalParams", QJsonObject{{"fiscalDocumentNumber", 42},
                                                          {"fiscalDocumentSign", "3445691587"},
                                                          {"fiscalReceiptNumber", 7},
                                                          {"shiftNumber", 3},
                                                          {"total", 150.5}}}};
    const SellAnswerData data = LirionAnswereParser().sellAnswereParser(answer);
    QCOMPARE(data.documentNumber, 42);
    QCOMPARE(data.fiscalSign, QStringLiteral("3445691587"));
    QCOMPARE(data.receiptNumber, 7);
    QCOMPARE(data.shiftNumber, 3);
    QCOMPARE(data.total, 15050.0);

    // A sign sent as a number is no sign; a fraction is no document number.
    const SellAnswerData odd = LirionAnswereParser().sellAnswereParser(
        QJsonObject{{"fiscalParams", QJsonObject{{"fiscalDocumentSign", 3445691587.0}, {"fiscalDocumentNumber", 4.5}}}});
    QCOMPARE(odd.fiscalSign, QString());
    QCOMPARE(odd.documentNumber, 0);
    QVERIFY(!data.signUnread);

    // A lost closing settled from the register: with its sign read back it
    // reads as any closing; without, the number stays and the sign is unread.
    QJsonObject lost = answer;
    lost.insert("warnings", QJsonObject{{"answerLost", true}});
    QCOMPARE(LirionAnswereParser().sellAnswereParser(lost).fiscalSign, QStringLiteral("3445691587"));
    QVERIFY(!LirionAnswereParser().sellAnswereParser(lost).signUnread);
    // toObject() gives a copy, so the reduced params have to be inserted back into lost, where
    // they replace the old ones; answer itself keeps its sign.
    QJsonObject params = answer.value("fiscalParams").toObject();
    params.remove("fiscalDocumentSign");
    lost.insert("fiscalParams", params);
    lost.insert("warnings", QJsonObject{{"answerLost", true}, {"signUnknown", true}});
    const SellAnswerData unread = LirionAnswereParser().sellAnswereParser(lost);
    QCOMPARE(unread.documentNumber, 42);
    QVERIFY(unread.fiscalSign.isEmpty());
    QVERIFY(unread.signUnread);
}

void TstLirionAnswereParser::timeIsLocal()
{
    // The same clock time is expected with or without the Z, read in the zone of the machine, and
    // the .250 is dropped. At UTC+3 honouring the Z would put the result 10800 seconds later; on a
    // machine set to UTC both readings agree.
    const qint64 local = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime).toSecsSinceEpoch();
    for (const char *text : {"2024-03-05T14:07:09Z", "2024-03-05T14:07:09", "2024-03-05T14:07:09.250Z"}) {
        const SellAnswerData data = LirionAnswereParser().sellAnswereParser(
            QJsonObject{{"fiscalParams", QJsonObject{{"fiscalDocumentDateTime", text}}}});
        QCOMPARE(data.dateTime, local);
    }
}

void TstLirionAnswereParser::emptyAnswers()
{
    // The second answer has a string where an object belongs; it must read the same as no
    // fiscalParams at all.
    for (const QJsonObject &answer : {QJsonObject(), QJsonObject{{"fiscalParams", "x"}}}) {
        const SellAnswerData data = LirionAnswereParser().sellAnswereParser(answer);
        QCOMPARE(data.documentNumber, 0);
        QCOMPARE(data.receiptNumber, 0);
        QCOMPARE(data.shiftNumber, 0);
        QCOMPARE(data.total, 0.0);
        QCOMPARE(data.dateTime, qint64(0));
        QVERIFY(data.fiscalSign.isEmpty());
    }
}

void TstLirionAnswereParser::familyLine()
{
    // The parser comes back by its interface, so the cast is what proves that the lookup picked
    // the Lirion one; another type would give null.
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(Kkt::IDevice::Lirion);
    QVERIFY(dynamic_cast<LirionAnswereParser *>(parser.get()));

    const QJsonObject settings{{"type", "lirion"}, {"IPAddress", "192.0.2.1"}};
    QVERIFY(Kkt::DeviceFamilies::isKnown(settings));
    std::unique_ptr<Kkt::IDevice> device(Kkt::DeviceFamilies::create(settings));
    auto *lirion = dynamic_cast<Lirion::KktDevice *>(device.get());
    QVERIFY(lirion);
    QCOMPARE(lirion->deviceType, Kkt::IDevice::Lirion);
    QVERIFY(!lirion->constConnection());
}

QTEST_GUILESS_MAIN(TstLirionAnswereParser)
#include "tst_lirionanswereparser.moc"
